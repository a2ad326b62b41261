// The .cm reader: every chunk kind, the string table, lookups, names and the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "core/Paths.h"
#include "core/VarManager.h"
#include "core/logFile.h"
#include "render/CMParser.h"
#include "render/CM_Reader.h"
#include "support/TestSupport.h"
#include "tests/render/CMTestModel.h"

using cmtest::ModelBytes;

namespace {

// A model with one chunk of every kind the reader knows.
std::string RichModel() {
  // Each header reference is filled in before the next chunk is added, so nothing here depends on
  // a reference surviving later additions. Chunks land in the file in call order, and a begin
  // chunk and its end chunk enclose the members in between.
  ModelBytes m;
  m.Scene("station");

  CMHeaderClass& g = m.Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, "Hull", "hull2");
  // Strings are stored by id: the header holds the number that Str returns, and the reader looks
  // the text up. For an object, offset 16 becomes name3, 20 name and 24 name2.
  g.SetU32(16, m.Str("hull3"));
  // Fifteen floats fill five vectors in a row: vector1 at 28, bboxMin at 40, bboxMax at 52,
  // helperPos at 64 and vector5 at 76. They end at 88, where the matrix starts.
  ModelBytes::Floats(g, 28, {1, 2, 3, -1, -2, -3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The file keeps four rows of three floats, so the block ends at 136. The reader has to supply
  // the fourth column itself: 0, 0, 0, 1.
  ModelBytes::Floats(g, 88, {2, 0, 0, 0, 3, 0, 0, 0, 4, 10, 20, 30});
  // The order in the file is r, g, b, a. The alpha of 2 is out of range on purpose, to show that
  // it is limited to 1.
  ModelBytes::Floats(g, 136, {1.0f, 0.5f, 0.0f, 2.0f});
  std::vector<float> verts;
  // Eight floats make one vertex: position, normal, then u and v. The x and u values grow with i,
  // so a vertex read from the wrong place shows up in the test.
  for (int i = 0; i < 4; ++i) verts.insert(verts.end(), {float(i), 0, 0, 0, 0, 1, 0.25f * i, 0.5f});
  CMHeaderClass& vl = m.WithData(CHUNK_VERTEX_LIST, CM_HDR_VERTEX_LIST, verts);
  // Offset 20 holds the vertex count and 24 the size of one vertex. They must agree with the data:
  // 4 vertices of 32 bytes are the 32 floats above.
  vl.SetU32(20, 4);
  vl.SetU32(24, 32);
  m.WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, std::vector<uint32_t>{0, 1, 2, 2, 3, 0}).SetU32(20, 6);
  CMHeaderClass& tc = m.WithData(CHUNK_TEXCOORD_LIST, CM_HDR_TEXCOORD_LIST, std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1});
  tc.SetU32(20, 4);
  tc.SetU32(24, 8);
  tc.SetU32(28, 1);
  m.Chunk(CHUNK_MATERIAL_LIST_BEGIN);
  {
    // From here to the material's end chunk, members belong to the material and not to the object.
    CMHeaderClass& mat = m.Named(CHUNK_MATERIAL, CM_HDR_MATERIAL, "metal", "m2");
    mat.SetU32(28, 77);
    // Three r, g, b, a colours take 48 bytes from offset 32, which puts the first map id at 80.
    ModelBytes::Floats(mat, 32, {0.1f, 0.2f, 0.3f, 1, 1, 1, 1, 1, 1, 1, 0, 0});
    mat.SetU32(80, m.Str("hull.dds"));
    mat.SetU32(84, m.Str("hull_b.dds"));
    mat.SetU32(136, m.Str("glow.dds"));  // the second id is 0: no map
    // The same chunk kind as the object's own index list. The enclosing chunk decides the owner,
    // so these three indices must not replace the object's six.
    m.WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, std::vector<uint32_t>{0, 1, 2}).SetU32(20, 3);
    m.Chunk(CHUNK_SCENE, CM_COMMON_HEADER, 8);  // an unexpected member: its data is skipped
    m.Chunk(CHUNK_MATERIAL_END);
    m.Named(CHUNK_MATERIAL, CM_HDR_MATERIAL, "unused");  // no index list: dropped
    m.Chunk(CHUNK_MATERIAL_END);
  }
  m.Chunk(CHUNK_MATERIAL_LIST_END);
  // It joins the same list as the materials read from the list chunk and follows "metal" there, at
  // index 1.
  m.Named(CHUNK_MATERIAL, CM_HDR_MATERIAL, "glass");  // a material directly in the object
  m.WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, std::vector<uint32_t>{2, 3, 0}).SetU32(20, 3);
  m.Chunk(CHUNK_MATERIAL_END);
  ModelBytes::Floats(m.Named(CHUNK_ANIMATION_ROOT, CM_HDR_ANIMATION_ROOT, "objroot"), 28, {0, 30});
  {
    // One animation key is 22 words of 4 bytes, 88 in all. Word 2 is the scaled value, words 5 to
    // 16 the matrix, word 17 the first colour component and word 21 the final value.
    std::vector<float> key(22, 0.0f);
    key[2] = 250.0f;
    for (int i = 0; i < 12; ++i) key[5 + i] = float(i + 1);
    key[17] = 0.5f;
    key[21] = 9.0f;
    // The key mixes floats and integers. Copying the raw bytes keeps the float bit patterns, after
    // which 41 and 43 can be stored as true integers instead of as 41.0f and 43.0f.
    std::vector<uint32_t> words(22);
    std::memcpy(words.data(), key.data(), 88);
    words[1] = 41;
    words[3] = 43;
    uint32_t a = m.Str("objtrack");
    CMHeaderClass& t = m.WithData(CHUNK_ANIMATION_TRACK, CM_HDR_ANIMATION_TRACK, words);
    t.SetU32(20, a);
    ModelBytes::Floats(t, 28, {5, 65});
    t.SetU32(36, 36);
    // The key count. It has to match the data, here one key of 88 bytes.
    t.SetU32(40, 1);
    m.Chunk(CHUNK_SCENE, CM_COMMON_HEADER, 4);  // member with data, skipped
    m.Chunk(CHUNK_ANIMATION_TRACK_END);
  }
  m.Chunk(CHUNK_GEOMOBJECT_END);

  m.Chunk(CHUNK_HELPER_LIST_BEGIN);
  ModelBytes::Floats(m.Named(CHUNK_HELPER, CM_HDR_HELPER, "gun_1"), 28, {1, 2, 3});
  // A track between a helper's begin and end belongs to that helper. The next helper has none,
  // which shows that the track is not carried over.
  m.Named(CHUNK_ANIMATION_TRACK, CM_HDR_ANIMATION_TRACK, "gun_track");
  m.Chunk(CHUNK_ANIMATION_TRACK_END);
  m.Chunk(CHUNK_HELPER_END);
  m.Named(CHUNK_HELPER, CM_HDR_HELPER, "nozzle");
  m.Chunk(CHUNK_HELPER_END);
  m.Chunk(CHUNK_HELPER_LIST_END);

  m.Chunk(CHUNK_LIGHT_LIST_BEGIN);
  CMHeaderClass& l = m.Named(CHUNK_LIGHT, CM_HDR_LIGHT, "Lamp");
  ModelBytes::Floats(l, 28, {4, 5, 6});
  l.SetU32(40, 40);
  ModelBytes::Floats(l, 44, {0.25f, 0.5f, 0.75f, 1});
  m.Chunk(CHUNK_LIGHT_END);
  m.Chunk(CHUNK_LIGHT_LIST_END);

  m.Chunk(CHUNK_CAMERA_LIST_BEGIN);
  CMHeaderClass& cam = m.Named(CHUNK_CAMERA, CM_HDR_CAMERA, "cam1");
  cam.SetU32(28, m.Str("target"));
  cam.SetU32(32, 32);
  // Offset 104 is the first word after the camera's matrix, whose twelve floats start at 56 and
  // take 48 bytes.
  cam.SetU32(104, 104);
  cam.SetF32(116, 0.8f);
  ModelBytes::Floats(cam, 56, {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9});
  m.Named(CHUNK_ANIMATION_TRACK, CM_HDR_ANIMATION_TRACK, "cam_track");
  m.Chunk(CHUNK_ANIMATION_TRACK_END);
  m.Chunk(CHUNK_CAMERA_END);
  m.Chunk(CHUNK_CAMERA_LIST_END);

  CMHeaderClass& bs = m.Named(CHUNK_BOUNDING_SPHERE, CM_HDR_BOUNDING_SPHERE, "Sphere_A");
  // Centre and radius. The matrix on the next line moves to (3, 3, 3) while the centre is (1, 1,
  // 1), so a test can tell which of them a lookup uses.
  ModelBytes::Floats(bs, 28, {1, 1, 1, 5});
  ModelBytes::Floats(bs, 44, {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 3, 3});

  m.Chunk(CHUNK_SHAPE_LIST_BEGIN);
  std::vector<float> pts;
  // Twelve points take the numbering of point names past 9. Point i lies at (i, 2i, 0), so its
  // coordinates reveal its index.
  for (int i = 0; i < 12; ++i) pts.insert(pts.end(), {float(i), float(2 * i), 0});
  CMHeaderClass& sh = m.WithData(CHUNK_SHAPE, CM_HDR_SHAPE, pts);
  sh.SetU32(20, m.Str("s"));
  sh.SetU32(28, m.Str("s4"));
  sh.SetU32(32, 1);
  sh.SetU32(52, 6);
  // The point count, matching the 36 floats of data. The words checked as words[0] and words[5]
  // sit at offsets 32 and 52.
  sh.SetU32(104, 12);
  m.Chunk(CHUNK_SHAPE_END);
  m.Chunk(CHUNK_SHAPE_LIST_END);

  // This root and the track after it stand outside any object, so they belong to the scene. The
  // object's "objroot" and "objtrack" must stay apart from them.
  ModelBytes::Floats(m.Named(CHUNK_ANIMATION_ROOT, CM_HDR_ANIMATION_ROOT, "root"), 28, {10, 70});
  m.Named(CHUNK_ANIMATION_TRACK, CM_HDR_ANIMATION_TRACK, "Spin");
  m.Chunk(CHUNK_ANIMATION_TRACK_END);
  return m.Bytes();
}

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder and
// file names may repeat between tests.
class CMParser : public ::testing::Test {
 protected:
  // A halting error is turned into a HaltCalled exception, which lets the tests expect it and then
  // read the reported text and flags.
  void SetUp() override { vltest::ThrowOnHalt(); }
  std::string Put(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    return dir.File(name);
  }
  vltest::TempDir dir;
};

// The caller must pass sixteen values, row by row, because the iterator is advanced without an end
// check. The comparison is exact, which suits values that floats hold without rounding.
bool SameMatrix(const D3DMATRIX& a, std::initializer_list<float> rows) {
  auto it = rows.begin();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.m[r][c] != *it++) return false;
  return true;
}

}  // namespace

TEST_F(CMParser, ReadsEveryChunkKind) {
  CMTreeClass t;
  ASSERT_TRUE(t.LoadFromFile(Put("rich.cm", RichModel())));
  EXPECT_EQ(t.GetSceneName(), "station");
  // Sizes and pointers are checked with ASSERT before they are used. A wrong count then ends the
  // test instead of reading past a list.
  ASSERT_EQ(t.GeomObjects().size(), 1u);
  const GeomObjStruct& g = t.GeomObjects()[0];
  EXPECT_EQ(g.name, "Hull");
  EXPECT_EQ(g.name2, "hull2");
  EXPECT_EQ(g.name3, "hull3");
  EXPECT_EQ(g.vector1, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(g.bboxMin, D3DXVECTOR3(-1, -2, -3));
  EXPECT_EQ(g.bboxMax, D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(g.helperPos, D3DXVECTOR3(7, 8, 9));
  EXPECT_EQ(g.vector5, D3DXVECTOR3(10, 11, 12));
  // The twelve stored floats with the fourth column added. The move (10, 20, 30) is in the last
  // row.
  EXPECT_TRUE(SameMatrix(g.matrix, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}));
  EXPECT_EQ(g.color, 0xFFFF8000u);  // a above 1 gives 255; 0.5 * 255 + 0.5 truncates to 128
  ASSERT_EQ(g.vertexCount, 4u);
  EXPECT_EQ(g.vertices[3].x, 3.0f);
  EXPECT_EQ(g.vertices[2].u, 0.5f);
  EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  ASSERT_TRUE(g.HasTexCoords2());
  EXPECT_EQ(g.texCoords2[2].u, 1.0f);
  ASSERT_TRUE(g.materials);
  ASSERT_EQ(g.materials->size(), 2u);  // "unused" had no index list
  const CMMaterialStruct& metal = (*g.materials)[0];
  EXPECT_EQ(metal.name, "metal");
  EXPECT_EQ(metal.word28, 77u);
  // Each component becomes value * 255 + 0.5, cut to an integer: 0.1 gives 26 (1A), 0.2 gives 51
  // (33), 0.3 gives 77 (4D). Alpha goes into the top byte.
  EXPECT_EQ(metal.ambient, 0xFF1A334Du);
  EXPECT_EQ(metal.diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(metal.specular, 0x00FFFF00u);
  ASSERT_TRUE(metal.diffuseMap);
  EXPECT_EQ(metal.diffuseMap->name, "hull.dds");
  EXPECT_EQ(metal.diffuseMap->name2, "hull_b.dds");
  EXPECT_FALSE(metal.selfillumMap);
  EXPECT_FALSE(metal.opacityMap);
  EXPECT_EQ(metal.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ((*g.materials)[1].name, "glass");
  ASSERT_TRUE(g.animationRoot);
  EXPECT_EQ(g.animationRoot->endFrame, 30.0f);
  ASSERT_TRUE(g.animationTrack);
  const CMAnimationTrackStruct& tr = *g.animationTrack;
  EXPECT_EQ(tr.name, "objtrack");
  EXPECT_EQ(tr.startFrame, 5.0f);
  EXPECT_EQ(tr.endFrame, 65.0f);
  EXPECT_EQ(tr.word36, 36u);
  ASSERT_EQ(tr.keyCount, 1u);
  const CMAnimationKEY& k = tr.AnimationKeys[0];
  EXPECT_EQ(k.word4, 41u);
  EXPECT_EQ(k.word12, 43u);
  // The file holds 250 and memory holds 2.5, a hundredth of it.
  for (float s : k.scaled) EXPECT_FLOAT_EQ(s, 2.5f);
  EXPECT_TRUE(SameMatrix(k.matrix, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
  EXPECT_EQ(k.color[0], 0.5f);
  EXPECT_EQ(k.value, 9.0f);

  ASSERT_EQ(t.Helpers().size(), 2u);
  EXPECT_EQ(t.Helpers()[0].position, D3DXVECTOR3(1, 2, 3));
  ASSERT_TRUE(t.Helpers()[0].animationTrack);
  EXPECT_EQ(t.Helpers()[0].animationTrack->name, "gun_track");
  EXPECT_FALSE(t.Helpers()[1].animationTrack);
  ASSERT_EQ(t.Lights().size(), 1u);
  EXPECT_EQ(t.Lights()[0].word40, 40u);
  EXPECT_EQ(t.Lights()[0].color[2], 0.75f);
  ASSERT_EQ(t.Cameras().size(), 1u);
  const CMCameraStruct& c = t.Cameras()[0];
  EXPECT_EQ(c.name4, "target");
  EXPECT_EQ(c.words32[0], 32u);
  EXPECT_EQ(c.words104[0], 104u);
  EXPECT_FLOAT_EQ(c.fov, 0.8f);
  EXPECT_EQ(c.matrix.m[3][2], 9.0f);
  ASSERT_TRUE(c.animationTrack);
  ASSERT_EQ(t.BoundingSpheres().size(), 1u);
  EXPECT_EQ(t.BoundingSpheres()[0].radius, 5.0f);
  ASSERT_EQ(t.Shapes().size(), 1u);
  const CMShapeStruct& s = t.Shapes()[0];
  EXPECT_EQ(s.name4, "s4");
  EXPECT_EQ(s.words[0], 1u);
  EXPECT_EQ(s.words[5], 6u);
  ASSERT_EQ(s.pointCount, 12u);
  EXPECT_EQ(s.points[11], D3DXVECTOR3(11, 22, 0));
  ASSERT_TRUE(t.GetAnimationRoot());
  EXPECT_EQ(t.GetAnimationRoot()->name, "root");
  EXPECT_EQ(t.GetAnimationRoot()->startFrame, 10.0f);
  // Just "Spin" counts here. The tracks of the object, the helpers and the camera are reached
  // through their owners.
  ASSERT_EQ(t.AnimationTracks().size(), 1u);
  EXPECT_EQ(t.FindAnimationTrack("spin"), &t.AnimationTracks()[0]);
  EXPECT_FALSE(t.FindAnimationTrack("objtrack"));  // tracks of objects are not top-level
}

// The combined list keeps a fixed order of sources: 2 helpers, 1 sphere, 1 object and 12 shape
// points, 16 names in all. The light and the camera add nothing. The first shape point keeps the
// plain name and the later ones get a two-digit number.
TEST_F(CMParser, UniversalHelpersComeFromHelpersSpheresObjectsAndShapePoints) {
  CMTreeClass t;
  ASSERT_TRUE(t.LoadFromFile(Put("rich.cm", RichModel())));
  std::vector<std::string> names;
  for (const auto& u : t.UniversalHelpers()) names.push_back(u.name);
  EXPECT_EQ(names, (std::vector<std::string>{"gun_1", "nozzle", "Sphere_A", "Hull", "s", "s01", "s02", "s03", "s04",
                                             "s05", "s06", "s07", "s08", "s09", "s10", "s11"}));
  const auto& helper = t.UniversalHelpers()[0];
  // The model gives this helper a position and no rotation, and the list shows it as an identity
  // matrix with the position in the last row.
  EXPECT_TRUE(SameMatrix(helper.matrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  D3DXVECTOR3 p;
  // Starts at a value that no lookup returns, so an untouched output would be noticed.
  float v = -1;
  ASSERT_TRUE(t.GetUniversalHelper("sphere_a", p, v));
  // The point is the sphere's centre and not the move in its matrix, and the value is its radius.
  EXPECT_EQ(p, D3DXVECTOR3(1, 1, 1));
  EXPECT_EQ(v, 5.0f);
  ASSERT_TRUE(t.GetUniversalHelper("HULL", p, v));
  // An object's point is its helperPos, not the (10, 20, 30) of its matrix. Its value is 0, which
  // also overwrites the 5 left by the sphere.
  EXPECT_EQ(p, D3DXVECTOR3(7, 8, 9));
  EXPECT_EQ(v, 0.0f);
  ASSERT_TRUE(t.GetUniversalHelper("s10", p, v));
  EXPECT_EQ(p, D3DXVECTOR3(10, 20, 0));
  // Twelve points end at s11, so s12 is the first name past the list. An unknown name halts.
  EXPECT_THROW(t.GetUniversalHelper("s12", p, v), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "CMTreeClass.GetUniversalHelper(): unknown helper [s12]!!!");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
}

// Two rules live side by side. Lookups that return an item ignore case and give null when nothing
// matches, while those that copy out a position, colour or matrix need the exact case and halt on
// a miss.
TEST_F(CMParser, LookupsFollowTheirCaseRules) {
  CMTreeClass t;
  ASSERT_TRUE(t.LoadFromFile(Put("rich.cm", RichModel())));
  EXPECT_TRUE(t.GetGeomobject("HULL"));
  EXPECT_TRUE(t.GetHelper("GUN_1"));
  EXPECT_EQ(t.FindHelper("Nozzle"), &t.Helpers()[1]);
  EXPECT_TRUE(t.FindCamera("CAM1"));
  EXPECT_TRUE(t.FindBoundingSphere("sphere_a"));
  // The whole name has to match; the beginning of "Hull" is not enough.
  EXPECT_FALSE(t.GetGeomobject("hul"));

  // The light of another letter case is found by name, not by position or colour.
  EXPECT_TRUE(t.GetLight("lamp"));
  D3DXVECTOR3 pos;
  ASSERT_TRUE(t.GetLightPosition("Lamp", pos));
  EXPECT_EQ(pos, D3DXVECTOR3(4, 5, 6));
  EXPECT_THROW(t.GetLightPosition("lamp", pos), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "Light not found: lamp");
  // Filled with 9 so that the next check can see the failed lookup write to it: the first
  // component is already 0 when the halt comes.
  float color[4] = {9, 9, 9, 9};
  EXPECT_THROW(t.GetLightColor("LAMP", color), vltest::HaltCalled);
  EXPECT_EQ(color[0], 0.0f);
  ASSERT_TRUE(t.GetLightColor("Lamp", color));
  EXPECT_EQ(color[1], 0.5f);

  D3DXMATRIX m;
  ASSERT_TRUE(t.GetObjectMatrix("Hull", m));
  EXPECT_EQ(m.m[3][0], 10.0f);
  EXPECT_THROW(t.GetObjectMatrix("hull", m), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "Object not found: hull");

  EXPECT_EQ(t.GetStrByID(0), "");
  // Valid ids run from 0 to n - 1, so n itself is the smallest id that must be refused. Id 0 is
  // the empty string.
  uint32_t n = static_cast<uint32_t>(t.Strings().size());
  EXPECT_THROW(t.GetStrByID(n), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "CMTreeClass.GetStrByID: str_id>=StringsList.Count in " + t.GetFileName() +
                                           ", count: " + std::to_string(n) + ", id: " + std::to_string(n));
}

TEST_F(CMParser, StringTableRules) {
  {  // A string chunk without data is the empty string.
    ModelBytes m;
    m.Scene();
    CMHeaderClass& g = m.Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, "a");
    // At this point the table holds "" as 0 and "a" as 1. Id 2 refers to the string inserted into
    // the bytes below.
    g.SetU32(24, 2);
    m.Chunk(CHUNK_GEOMOBJECT_END);
    std::string bytes = m.Bytes();
    // Inserting just before the end of the list makes the new string the last one, which gives it
    // id 2. The check that follows keeps a failed search from being used as a position.
    long s = cmtest::ChunkOffset(bytes, CHUNK_STRING_LIST_END);
    ASSERT_GT(s, 0);
    // The length 20 is needed because the text contains NUL bytes; without it the string would
    // stop at the first one.
    bytes.insert(static_cast<size_t>(s), std::string("\x14\0\0\0\0\0\0\0\x40\0\0\0\1\0\0\0\0\0\0\0", 20));
    CMTreeClass t;
    ASSERT_TRUE(t.LoadFromFile(Put("empty_string.cm", bytes)));
    EXPECT_EQ(t.Strings(), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(t.GeomObjects()[0].name2, "");
  }
  {  // Text ends at its first NUL.
    ModelBytes m;
    m.Scene();
    // The explicit length 5 keeps the NUL and the "cd" after it in the file, so it is the reader
    // that has to cut the text to "ab".
    m.Chunk(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT).SetU32(20, m.Str(std::string("ab\0cd", 5)));
    m.Chunk(CHUNK_GEOMOBJECT_END);
    CMTreeClass t;
    ASSERT_TRUE(t.LoadFromFile(Put("nul.cm", m.Bytes())));
    EXPECT_EQ(t.GeomObjects()[0].name, "ab");
  }
  {  // A string table standing first in the file is not found.
    // The two parts of a model are written separately here, so that the string table can be put
    // ahead of the scene.
    std::string bytes = ModelBytes().Bytes(true, false);
    ModelBytes rest;
    rest.Scene();
    bytes += rest.Bytes(false, true);
    CMTreeClass t;
    std::string error;
    // The Try form returns false and fills in the text, where LoadFromFile halts.
    EXPECT_FALSE(t.TryLoadFromFile(Put("first.cm", bytes), error));
    EXPECT_EQ(error, "not SeekChunk(CHUNK_STRING_LIST_BEGIN) in " + dir.File("first.cm"));
  }
}

TEST_F(CMParser, SixteenMaterialsGiveOneWarningFifteenNone) {
  // Both log settings are global and outlive the test, so they are kept here and put back after
  // the loop.
  bool wasEnabled = LogEnabled;
  std::string oldFolder = LogFolder;
  LogEnabled = true;
  // A folder inside the temporary one, so the log read below starts out empty.
  LogFolder = dir.File("logs");
  // Both sides of the limit write to the same log. Exactly one warning at the end shows that 16
  // gives one and 15 gives none.
  for (int count : {15, 16}) {
    ModelBytes m;
    m.Scene();
    m.Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, "obj" + std::to_string(count));
    CMHeaderClass& v = m.WithData(CHUNK_VERTEX_LIST, CM_HDR_VERTEX_LIST, cmtest::Triangle());
    v.SetU32(20, 3);
    v.SetU32(24, 32);
    for (int i = 0; i < count; ++i) {
      m.Named(CHUNK_MATERIAL, CM_HDR_MATERIAL, "mat" + std::to_string(i));
      // Every material needs its own index list, because one without it is dropped and would not
      // count towards the limit.
      m.WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, std::vector<uint32_t>{0, 1, 2}).SetU32(20, 3);
      m.Chunk(CHUNK_MATERIAL_END);
    }
    m.Chunk(CHUNK_GEOMOBJECT_END);
    CMTreeClass t;
    ASSERT_TRUE(t.LoadFromFile(Put("m" + std::to_string(count) + ".cm", m.Bytes())));
  }
  LogEnabled = wasEnabled;
  LogFolder = oldFolder;
  std::istringstream log(dir.Read("logs/errlog.txt"));
  std::vector<std::string> warnings;
  for (std::string line; std::getline(log, line);)
    if (line.find("CMParser warning: ") != std::string::npos) warnings.push_back(line);
  ASSERT_EQ(warnings.size(), 1u);
  // A search inside the line, so text that the log puts around the message does not matter.
  EXPECT_NE(warnings[0].find("CMParser warning: " + dir.File("m16.cm") + ", obj16: materials count=16"),
            std::string::npos);
}

TEST_F(CMParser, FileNamesGetTheirExtensionOnlyWhenTheyHaveNone) {
  std::string bytes = RichModel();
  // The three files have the same content, so only GetFileName can tell which one was opened.
  Put("ship.cm", bytes);
  Put("ship.cma", bytes);
  Put("ship.cm2", bytes);
  struct Case {
    std::string asked, loaded;
  } cases[] = {{"ship", "ship.cm"}, {"ship.cm", "ship.cm"}, {"ship.cma", "ship.cma"}, {"ship.cm2", "ship.cm2"}};
  for (const auto& c : cases) {
    CMTreeClass t;
    ASSERT_TRUE(t.LoadFromFile(dir.File(c.asked))) << c.asked;
    EXPECT_EQ(t.GetFileName(), dir.File(c.loaded));
    EXPECT_EQ(t.GetFileSize(), bytes.size());
  }
  EXPECT_EQ(CMAnimationFileName("data/models/ship"), "data/models/ship.cma");
  EXPECT_EQ(CMCollisionCacheName("data/models/ship.cm"), "data/models/ship.cm2");
}

TEST_F(CMParser, GameModelsAreFoundInTheGameFolderWhateverTheCaseOfFoldersAndExtension) {
  // Data written for a file system that ignores case names "data/models/ship.cm".
  std::filesystem::create_directories(dir.File("data/Models"));
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // looked up.
  std::ofstream(dir.File("data/Models/Ship.CM"), std::ios::binary) << RichModel();
  const std::string saved = GameFolder;
  GameFolder = dir.Path();
  CMTreeClass* tree = GameModel("data/models/ship.cm");
  ASSERT_NE(tree, nullptr);
  // The tree carries the name as spelled on disk, not as it was asked for.
  EXPECT_EQ(tree->GetFileName(), dir.File("data/Models/Ship.CM"));
  // Backslashes, a missing extension and dot steps lead to the same model. The folder data/x was
  // never created, so the x/.. step has to be removed from the text of the path.
  for (const char* name : {"DATA\\MODELS\\SHIP.cm", "data/models/ship", "./data/x/../Models/Ship.CM"})
    EXPECT_EQ(GameModel(name), tree) << name;  // one cached model
  EXPECT_TRUE(GameFileExists("Data/models/ship.cm"));
  EXPECT_FALSE(GameFileExists("data/models/ship.cma"));
  // This path leaves the game folder and comes back in through the folder's own name. It would
  // reach an existing file, yet it is refused because of the step outside.
  EXPECT_THROW(GameModel("../" + std::filesystem::path(dir.Path()).filename().string() + "/data/models/ship.cm"),
               vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "CMTreeClass.LoadFromFile: not a file of the game folder: ../" +
                                           std::filesystem::path(dir.Path()).filename().string() +
                                           "/data/models/ship.cm");
  // The manager used here is shared and outlives the test, so the model is taken out again. The
  // tree pointer must not be used after this.
  CMTreeManager().ReleaseCMTree(tree->GetFileName());
  GameFolder = saved;
}

TEST_F(CMParser, MissingFileIsReportedAndRefused) {
  CMTreeClass t;
  std::string name = dir.File("nothing");
  EXPECT_THROW(t.LoadFromFile(name), vltest::HaltCalled);
  // The message joins the current folder, a slash and the name as given, with the extension
  // already added.
  EXPECT_EQ(ReportedErrors().lastText, "CMTreeClass.LoadFromFile: File not found: " +
                                           std::filesystem::current_path().string() + "/" + name + ".cm");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  EXPECT_TRUE(t.GeomObjects().empty());
}

TEST_F(CMParser, FileDateIsTakenAtLoadAndCanBeStampedOnACache) {
  std::string cm = Put("ship.cm", RichModel());
  // The DOS format packs date and time into 32 bits: years since 1980 from bit 25, month from 21,
  // day from 16, hour from 11, minute from 5, and seconds in steps of two in the low five bits, so
  // 10 stands for 20 seconds.
  CMSetFileDosDate(cm, static_cast<int32_t>((44u << 25) | (3u << 21) | (7u << 16) | (12u << 11) | (30u << 5) | 10u));
  CMTreeClass t;
  // -1 means no date, both for a tree that has loaded nothing and for a missing file.
  EXPECT_EQ(t.GetFileDate(), -1);
  ASSERT_TRUE(t.LoadFromFile(cm));
  EXPECT_EQ(t.GetFileDate(), static_cast<int32_t>((44u << 25) | (3u << 21) | (7u << 16) | (12u << 11) | (30u << 5) | 10u));
  std::string cache = Put(CMCollisionCacheName("ship.cm"), "x");
  // A newly written file carries the present time. Only after stamping does the cache have the
  // same date as its model, and that equality ties the two together.
  EXPECT_NE(CMFileDosDate(cache), t.GetFileDate());
  ASSERT_TRUE(CMSetFileDosDate(cache, t.GetFileDate()));
  EXPECT_EQ(CMFileDosDate(cache), t.GetFileDate());
  EXPECT_EQ(CMFileDosDate(dir.File("missing")), -1);
}

// The variable is read when a tree is constructed. The first tree stays in cube mode although the
// variable is back at 0 before it is asked.
TEST_F(CMParser, CubeModeFollowsTheVariable) {
  SpVars().Put("vis.cubemode", int32_t(1));
  CMTreeClass on;
  SpVars().Put("vis.cubemode", int32_t(0));
  CMTreeClass off;
  EXPECT_TRUE(on.CubeMode());
  EXPECT_FALSE(off.CubeMode());
}

TEST_F(CMParser, CacheLoadsEachFileOnceByNameIgnoringCase) {
  std::string path = Put("Ship.cm", RichModel());
  CMTreeManagerClass cache;
  CMTreeClass* a = cache.GetCMTree(path);
  ASSERT_TRUE(a);
  // With the file gone, the next lookup can succeed only from memory.
  std::filesystem::remove(path);  // a second read would fail now
  std::string upper = dir.File("SHIP.CM");
  EXPECT_EQ(cache.GetCMTree(upper), a);
  EXPECT_EQ(cache.Count(), 1u);

  // The key is the name as asked: without the extension it is another entry.
  Put("Ship.cm", RichModel());
  // The same file is loaded a second time under the shorter name and gives a separate tree, so
  // callers share a model only if they ask for it in the same way.
  CMTreeClass* b = cache.GetCMTree(dir.File("Ship"));
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  EXPECT_EQ(cache.Count(), 2u);

  // Release ignores case just like lookup, so this removes the entry made as "Ship.cm". A second
  // release finds nothing and halts.
  cache.ReleaseCMTree(upper);
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_THROW(cache.ReleaseCMTree(upper), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "CMTreeManagerClass.ReleaseCMTree: cm not found: " + upper);

  // A file that cannot be loaded is not cached.
  EXPECT_THROW(cache.GetCMTree(dir.File("none.cm")), vltest::HaltCalled);
  EXPECT_EQ(cache.Count(), 1u);
}
