// Render objects from models: options, factory choice, vertex preparation on
// a copy, level-of-detail lists and morph streams, through a recording maker.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "render/CMParser.h"
#include "support/TestSupport.h"
#include "tests/render/CMTestModel.h"

using cmtest::ModelBytes;

namespace {

// Stands in for the renderer: it copies each setup it is given and hands back a dummy object, so
// the tests can inspect what a tree asked for without a graphics device.
class RecordingMaker : public ICMRenderObjectMaker {
 public:
  TRenderObject* MakeRenderObject(const CMROSetup& s) override {
    setups.push_back(s);
    return Next();
  }
  TRenderObject* MakeMorphRenderObject(const CMMorphSetup& s) override {
    morphs.push_back(s);
    return Next();
  }
  void ReleaseRenderObject(TRenderObject* ro) override { released.push_back(ro); }

  // The setups are copies, but their object pointer still leads into the tree, so it may be used
  // only while that tree lives.
  std::vector<CMROSetup> setups;
  std::vector<CMMorphSetup> morphs;
  std::vector<TRenderObject*> released;

 private:
  // Returns an address inside slots_ as a handle. It is non-null, is never dereferenced here and
  // differs between calls until 64 have been handed out, after which addresses repeat.
  TRenderObject* Next() { return reinterpret_cast<TRenderObject*>(&slots_[made_++ % sizeof slots_]); }
  char slots_[64] = {};
  size_t made_ = 0;
};

// An object of n vertices (vertex i at (i, 2i, 3i), normal (0, 1, 0), uv (i, i/2)).
void Object(ModelBytes& m, const std::string& name, uint32_t n, bool texCoords2 = false,
            std::initializer_list<float> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) {
  CMHeaderClass& g = m.Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, name);
  // The box is fixed at -1 to 1 and does not enclose the vertices: vertex 2 lies at (2, 4, 6). A
  // test that finds these numbers knows they came from the file and were not computed.
  ModelBytes::Floats(g, 40, {-1, -1, -1, 1, 1, 1});
  ModelBytes::Floats(g, 88, matrix);
  std::vector<float> v;
  for (uint32_t i = 0; i < n; ++i) v.insert(v.end(), {float(i), 2.0f * i, 3.0f * i, 0, 1, 0, float(i), i / 2.0f});
  CMHeaderClass& vl = m.WithData(CHUNK_VERTEX_LIST, CM_HDR_VERTEX_LIST, v);
  vl.SetU32(20, n);
  vl.SetU32(24, 32);
  if (texCoords2) {
    // The same pair for each vertex, with 0.75 as v, so second-channel values can be told from the
    // first channel's u of i and v of i/2.
    std::vector<float> t;
    for (uint32_t i = 0; i < n; ++i) t.insert(t.end(), {0.25f, 0.75f});
    CMHeaderClass& tc = m.WithData(CHUNK_TEXCOORD_LIST, CM_HDR_TEXCOORD_LIST, t);
    tc.SetU32(20, n);
    tc.SetU32(24, 8);
    tc.SetU32(28, 1);
  }
  m.Chunk(CHUNK_GEOMOBJECT_END);
}

class CMRenderObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::ThrowOnHalt();
    // The accessor returns a reference to the global maker, so assigning to it installs the
    // recorder for trees used in the test.
    CMRenderObjectMaker() = &maker;
  }
  // The recorder is a member of the fixture, so the global pointer has to be cleared before it
  // dies. Trees local to a test body are gone by then, and their releases still reach it.
  void TearDown() override { CMRenderObjectMaker() = nullptr; }
  // Every call overwrites the same file, which works because a tree has read its data by the time
  // it is returned. The check is EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::unique_ptr<CMTreeClass> Load(ModelBytes& m) {
    dir.Write("m.cm", m.Bytes());
    auto t = std::make_unique<CMTreeClass>();
    EXPECT_TRUE(t->LoadFromFile(dir.File("m.cm")));
    return t;
  }
  RecordingMaker maker;
  vltest::TempDir dir;
};

// Counts in floats, not bytes: index 3 reads bytes 12 to 15. Copying the bytes avoids any
// alignment demand on the buffer. The index is not checked, so the caller must stay inside it.
float F(const std::vector<uint8_t>& b, size_t floatIndex) {
  float f;
  std::memcpy(&f, b.data() + 4 * floatIndex, 4);
  return f;
}

}  // namespace

TEST(CMROOptions, PoolUsageAndRenderStatesFollowTheOptions) {
  struct Case {
    uint64_t options;
    uint32_t pool, usage;
    uint64_t rs1, rs2;
  } cases[] = {
      {0, CM_D3DPOOL_MANAGED, 0, 0, 0x10015},
      {16, CM_D3DPOOL_MANAGED, 0, 0, 0x10019},
      {32, CM_D3DPOOL_MANAGED, 0, 0, 0x10025},
      {64, CM_D3DPOOL_MANAGED, 0, 0x800, 0x10415},
      {16 | 32 | 64, CM_D3DPOOL_MANAGED, 0, 0x800, 0x10429},
      {128, CM_D3DPOOL_DEFAULT, 0, 0, 0x10015},
      {256, CM_D3DPOOL_SYSTEMMEM, 0, 0, 0x10015},
      {128 | 256, CM_D3DPOOL_DEFAULT, 0, 0, 0x10015},
      {512, CM_D3DPOOL_MANAGED, 0x200, 0, 0x10015},
      {512 | 1024, CM_D3DPOOL_MANAGED, 0x208, 0, 0x10015},
      {0xFFFFFFFF00000000ull, CM_D3DPOOL_MANAGED, 0, 0, 0x10015},
  };
  // Relative to options 0, 16 adds 4 to the second state word, 32 adds 0x10 and 64 adds 0x400:
  // together 0x10015 becomes 0x10429. When 128 and 256 are both set, 128 decides the pool. Bits
  // above the lower 32 change nothing.
  for (const auto& c : cases) {
    CMROCreation r = CMROCreationFromOptions(c.options);
    EXPECT_EQ(r.pool, c.pool) << c.options;
    EXPECT_EQ(r.usage, c.usage) << c.options;
    EXPECT_EQ(r.renderStates1, c.rs1) << c.options;
    EXPECT_EQ(r.renderStates2, c.rs2) << c.options;
  }
}

TEST_F(CMRenderObjects, MadeOncePerNameWithTheFirstOptions) {
  ModelBytes m;
  m.Scene();
  Object(m, "hull", 3);
  auto t = Load(m);
  TRenderObject* a = t->CreateRO("hull", 7, 128);
  ASSERT_TRUE(a);
  // The name is matched without regard to case, and the second call's flags and options are
  // ignored. The recorded setup keeps the flags 7 and the pool chosen by 128.
  EXPECT_EQ(t->CreateRO("HULL", 0, 256 | 8), a);
  ASSERT_EQ(maker.setups.size(), 1u);
  const CMROSetup& s = maker.setups[0];
  EXPECT_EQ(s.materialFlags, 7);
  EXPECT_EQ(s.creation.pool, CM_D3DPOOL_DEFAULT);
  EXPECT_EQ(s.sourceFile, dir.File("m.cm"));
  EXPECT_EQ(s.objectName, "hull");
  EXPECT_EQ(s.primitiveType, 4u);
  EXPECT_EQ(s.bboxMin, D3DXVECTOR3(-1, -1, -1));
  EXPECT_EQ(s.bboxMax, D3DXVECTOR3(1, 1, 1));
  EXPECT_EQ(s.vertexCount, 3u);
  EXPECT_EQ(s.object, t->GetGeomobject("hull"));
  EXPECT_EQ(t->RegisteredRenderObjects(), 1u);

  EXPECT_THROW(t->CreateRO("missing", 0, 0), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "CM.CreateRO: Object not found: missing");
  // Destroying the tree releases the objects it registered, so the caller must not keep using
  // them.
  t.reset();
  EXPECT_EQ(maker.released, (std::vector<TRenderObject*>{a}));
}

// Cube mode wins over a second set of texture coordinates, and that wins over the generic factory.
// "lit" has the second set and still gets the cube factory from the third tree.
TEST_F(CMRenderObjects, FactoryIsCubeModeThenLightMapThenGeneric) {
  ModelBytes m;
  m.Scene();
  Object(m, "plain", 3);
  Object(m, "lit", 3, true);
  auto t = Load(m);
  t->CreateRO("plain", 0, 0);
  t->CreateRO("lit", 0, 0);
  SpVars().Put("vis.cubemode", int32_t(1));
  auto cube = Load(m);
  // Set back before the object is made: the tree took its mode when it was constructed.
  SpVars().Put("vis.cubemode", int32_t(0));
  cube->CreateRO("lit", 0, 0);
  ASSERT_EQ(maker.setups.size(), 3u);
  EXPECT_EQ(maker.setups[0].factory, CMROFactoryKind::Generic);
  EXPECT_EQ(maker.setups[1].factory, CMROFactoryKind::LightMap);
  EXPECT_EQ(maker.setups[2].factory, CMROFactoryKind::CubeMode);
}

TEST_F(CMRenderObjects, VertexPreparationWorksOnACopy) {
  // Local point (1, 2, 3) under scale 2, a quarter turn about z and a move
  // by (10, 20, 30) is stored at (6, 22, 36).
  const std::initializer_list<float> matrix = {0, 2, 0, -2, 0, 0, 0, 0, 2, 10, 20, 30};
  struct Case {
    uint64_t options;
    D3DXVECTOR3 position, normal;
  } cases[] = {
      {0, {6, 22, 36}, {0, 1, 0}},
      {8, {1, 2, 3}, {0, 1, 0}},
      {8 | 4 | 2 | 1, {1, 2, 3}, {0, 1, 0}},
      {2, {-4, 2, 6}, {0, 1, 0}},
      {1, {3, 11, 18}, {0, 1, 0}},
      {4, {22, -6, 36}, {1, 0, 0}},
  };
  // From the stored (6, 22, 36), option 2 subtracts the move and gives (-4, 2, 6). Option 1
  // divides by the scale and gives (3, 11, 18). Option 4 undoes the turn and gives (22, -6, 36),
  // turning the normal as well. Option 8 undoes everything for the position, leaves the normal
  // alone and overrides the other three.
  for (const auto& c : cases) {
    ModelBytes m;
    m.Scene();
    CMHeaderClass& g = m.Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, "o");
    ModelBytes::Floats(g, 88, matrix);
    CMHeaderClass& vl = m.WithData(CHUNK_VERTEX_LIST, CM_HDR_VERTEX_LIST, std::vector<float>{6, 22, 36, 0, 1, 0, 0, 0});
    vl.SetU32(20, 1);
    vl.SetU32(24, 32);
    m.Chunk(CHUNK_GEOMOBJECT_END);
    auto t = Load(m);
    // Each case loads a new tree, so the list is emptied to keep the current setup at index 0.
    maker.setups.clear();
    t->CreateRO("o", 0, c.options);
    ASSERT_EQ(maker.setups.size(), 1u);
    const CMVertex& v = maker.setups[0].vertices.at(0);
    // The results pass through float matrix arithmetic, so a small tolerance is allowed. The copy
    // kept in the tree is compared exactly below because it must not have been touched.
    EXPECT_NEAR(v.x, c.position.x, 1e-4) << c.options;
    EXPECT_NEAR(v.y, c.position.y, 1e-4) << c.options;
    EXPECT_NEAR(v.z, c.position.z, 1e-4) << c.options;
    EXPECT_NEAR(v.nx, c.normal.x, 1e-5) << c.options;
    EXPECT_NEAR(v.ny, c.normal.y, 1e-5) << c.options;
    // The tree keeps the vertex as stored, for whoever asks next.
    const CMVertex& kept = t->GetGeomobject("o")->vertices[0];
    EXPECT_EQ(kept.x, 6.0f);
    EXPECT_EQ(kept.ny, 1.0f);
    // The setup still carries the object's full matrix, whatever was removed from the vertices.
    EXPECT_EQ(maker.setups[0].matrix.m[3][0], 10.0f);
  }
}

// A name counts if it equals "hull" or contains "hull_lod_", with exact case. So "myhull_lod_50"
// is taken and "HULL_lod_50" is not. The number after the marker is the distance, letters behind
// it are ignored, and the plain name gets 100. The list is not sorted by distance.
TEST_F(CMRenderObjects, LevelsOfDetailByNameInFileOrder) {
  ModelBytes m;
  m.Scene();
  for (const char* n : {"hull_lod_500", "hull", "engine", "myhull_lod_50", "HULL_lod_50", "hull_lod_2000x"})
    Object(m, n, 3);
  auto t = Load(m);
  std::vector<LodStruct> lods = t->CreateLODs("hull", 0);
  ASSERT_EQ(lods.size(), 4u);
  EXPECT_EQ(lods[0].name, "hull_lod_500");
  EXPECT_EQ(lods[0].distance, 500.0f);
  EXPECT_EQ(lods[1].name, "hull");
  EXPECT_EQ(lods[1].distance, 100.0f);
  EXPECT_EQ(lods[2].name, "myhull_lod_50");
  EXPECT_EQ(lods[2].distance, 50.0f);
  EXPECT_EQ(lods[3].name, "hull_lod_2000x");
  EXPECT_EQ(lods[3].distance, 2000.0f);
  for (const auto& l : lods) EXPECT_TRUE(l.ro);
  EXPECT_EQ(maker.setups.size(), 4u);
  EXPECT_TRUE(t->CreateLODs("wing", 0).empty());

  ModelBytes bad;
  bad.Scene();
  // A marker without digits gives a distance of 0, which is an error and halts.
  Object(bad, "hull_lod_", 3);
  auto b = Load(bad);
  EXPECT_THROW(b->CreateLODs("hull", 0), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "count=0 in lod name: hull_lod_");
}

TEST_F(CMRenderObjects, MorphStreamsFromObjectsOfTheSameVertexCount) {
  ModelBytes m;
  m.Scene();
  // The base has an x axis of length 2 and its pivot at x = 5; "smile" has its pivot at y = 7. The
  // two differ so that each stream shows whose pivot was subtracted.
  Object(m, "base", 100, false, {2, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0});
  Object(m, "smile", 100, false, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 7, 0});
  Object(m, "small", 90);
  Object(m, "BASE", 100);  // the same name in another case is not a target
  Object(m, "frown", 100);
  auto t = Load(m);
  TRenderObject* a = t->CreateMorphRO("base", 3, 0);
  TRenderObject* b = t->CreateMorphRO("base", 3, 0);
  EXPECT_NE(a, b);  // a new one every time, owned by the caller
  // Morph objects are not registered in the tree, so destroying the tree does not release them.
  EXPECT_EQ(t->RegisteredRenderObjects(), 0u);
  const CMMorphSetup& s = maker.morphs.at(0);
  EXPECT_EQ(s.kindFlags, CM_RO_KIND_MORPH_DECL);
  EXPECT_TRUE(s.useDeclaration);
  EXPECT_EQ(CMMorphDeclaration().size(), 23u);
  EXPECT_EQ(s.creation.pool, CM_D3DPOOL_MANAGED);
  EXPECT_EQ(s.creation.usage, 0u);
  EXPECT_EQ(s.creation.renderStates2, 0x10015u);
  EXPECT_EQ(s.materialFlags, 3);
  EXPECT_EQ(s.vertexDataSize, 0xABCDEF00u);
  EXPECT_EQ(s.matrix.m[0][0], 1.0f);  // axes normalised
  EXPECT_EQ(s.matrix.m[3][0], 5.0f);
  ASSERT_EQ(s.streams.size(), 4u);
  std::vector<std::string> names;
  for (const auto& st : s.streams) names.push_back(st.name + ":" + std::to_string(st.index));
  // The object's own stream comes first, then the targets in file order, and the texture
  // coordinates last. "small" is left out for its 90 vertices and "BASE" for its name.
  EXPECT_EQ(names, (std::vector<std::string>{"base:0", "smile:1", "frown:2", "base:3"}));
  const CMMorphStream& own = s.streams[0];
  EXPECT_EQ(own.fvf, 0x16u);
  // Seven floats: position, w and normal. Float n of vertex i is therefore at 7 * i + n.
  EXPECT_EQ(own.stride, 28u);
  ASSERT_EQ(own.bytes.size(), 100u * 28);
  // Only the pivot is subtracted: 2 - 5 = -3. The axis length of 2 is not divided out.
  EXPECT_EQ(F(own.bytes, 7 * 2 + 0), 2.0f - 5.0f);  // vertex 2, x relative to the pivot
  EXPECT_EQ(F(own.bytes, 7 * 2 + 3), 1.0f);         // w
  EXPECT_EQ(F(own.bytes, 7 * 2 + 5), 1.0f);         // normal y
  EXPECT_EQ(F(s.streams[1].bytes, 7 * 2 + 1), 4.0f - 7.0f);  // against its own pivot
  const CMMorphStream& tex = s.streams[3];
  EXPECT_EQ(tex.fvf, 0x100u);
  EXPECT_EQ(tex.stride, 8u);
  EXPECT_EQ(F(tex.bytes, 2 * 3 + 1), -1.5f);  // v negated

  ModelBytes m2;
  m2.Scene();
  Object(m2, "lit", 4, true);
  auto t2 = Load(m2);
  t2->CreateMorphRO("lit", 0, CMRO_MORPH_RESULT);
  // Index 2, because the two calls for "base" were recorded first.
  const CMMorphSetup& r = maker.morphs.at(2);
  EXPECT_EQ(r.kindFlags, CM_RO_KIND_MORPH_RESULT);
  EXPECT_FALSE(r.useDeclaration);
  EXPECT_EQ(r.factory, CMROFactoryKind::LightMap);
  ASSERT_EQ(r.streams.size(), 3u);
  EXPECT_EQ(r.streams[0].index, -1);
  EXPECT_EQ(r.streams[0].name, "Result");
  EXPECT_EQ(r.streams[0].fvf, 0x216u);
  // Eleven floats: position, w, normal and two texture pairs. The second pair is at positions 9
  // and 10, and its v is negated like the first.
  EXPECT_EQ(r.streams[0].stride, 44u);
  EXPECT_EQ(F(r.streams[0].bytes, 11 * 1 + 9), 0.25f);    // second-channel u
  EXPECT_EQ(F(r.streams[0].bytes, 11 * 1 + 10), -0.75f);  // minus second-channel v
  EXPECT_EQ(r.streams[2].index, 1);
  EXPECT_EQ(r.streams[2].fvf, 0x200u);
  // Two texture pairs of 8 bytes each, against 8 bytes in all for an object with a single set.
  EXPECT_EQ(r.streams[2].stride, 16u);

  EXPECT_THROW(t->CreateMorphRO("none", 0, 0), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, "CM.CreateRO: Object not found: none");
}
