// The model file writer: what it writes reads back; its errors are logged.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Errors.h"
#include "platform/Platform.h"
#include "render/CMParser.h"
#include "render/CM_Scene.h"
#include "support/TestSupport.h"
#include "tests/render/CMTestModel.h"

namespace {

CMGeomObjClass* NewObject(CMSceneClass& scene, const std::string& name, const std::string& name2, uint32_t n) {
  auto* o = new CMGeomObjClass;
  o->Init(scene.GetStrings());
  o->SetNames(name, name2, "third");
  o->SetVertices(n);
  o->SetIndices(n);
  for (uint32_t i = 0; i < n; ++i) {
    o->SetVertex(i, D3DXVECTOR3(float(i), 1, 2), D3DXVECTOR3(0, 0, 1), 0.5f, float(i) / n);
    o->SetIndex(i, n - 1 - i);
  }
  scene.AddGeomObj(o);
  return o;
}

class CMWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::ThrowOnHalt();
    platform::SetMessageBoxHook([this](const std::string&, const std::string&) { ++boxes; });
  }
  // The hook captures the fixture, so it has to go before the fixture does; a later message box
  // would count into a dead object.
  void TearDown() override { platform::SetMessageBoxHook(nullptr); }
  vltest::TempDir dir;
  int boxes = 0;
};

}  // namespace

TEST_F(CMWriter, WrittenModelReadsBack) {
  CMSceneClass scene;
  scene.sceneName = "ship";
  scene.sceneColor = 0x80FF4000;
  CMGeomObjClass* a = NewObject(scene, "hull", "h2", 6);
  // Entries 1, 2 and 3 come back as bboxMin, bboxMax and helperPos.
  a->vectors[1] = D3DXVECTOR3(-1, -2, -3);
  a->vectors[2] = D3DXVECTOR3(1, 2, 3);
  a->vectors[3] = D3DXVECTOR3(0, 5, 0);
  a->matrix.m[0][0] = 2;
  a->matrix.m[1][2] = 0.5f;
  a->matrix.m[3][0] = 100;  // translations are not written
  a->color = 0xFF336699;
  NewObject(scene, "hull", "", 3);
  std::string path = dir.File("ship.cm");
  ASSERT_TRUE(scene.SaveToFile(path));
  // The save goes through path + ".tmp", and a finished one leaves no such file.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  CMTreeClass t;
  ASSERT_TRUE(t.LoadFromFile(path));
  EXPECT_EQ(t.GetSceneName(), "ship");
  EXPECT_EQ(t.GetSceneColor(), 0x80FF4000u);
  // Ids: the empty string, the scene name, then each object's names; equal
  // texts are not merged.
  EXPECT_EQ(t.Strings(), (std::vector<std::string>{"", "ship", "hull", "h2", "hull"}));
  ASSERT_EQ(t.GeomObjects().size(), 2u);
  const GeomObjStruct& g = t.GeomObjects()[0];
  EXPECT_EQ(g.name, "hull");
  EXPECT_EQ(g.name2, "h2");
  EXPECT_EQ(g.name3, "");  // the third name is not written
  EXPECT_EQ(g.bboxMin, D3DXVECTOR3(-1, -2, -3));
  EXPECT_EQ(g.bboxMax, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(g.helperPos, D3DXVECTOR3(0, 5, 0));
  EXPECT_EQ(g.matrix.m[0][0], 2.0f);
  EXPECT_EQ(g.matrix.m[1][2], 0.5f);
  EXPECT_EQ(g.matrix.m[3][0], 0.0f);
  EXPECT_EQ(g.matrix.m[3][3], 1.0f);
  EXPECT_EQ(g.color, 0xFF336699u);
  ASSERT_EQ(g.vertexCount, 6u);
  EXPECT_EQ(g.vertices[5].x, 5.0f);
  EXPECT_EQ(g.vertices[5].nz, 1.0f);
  EXPECT_EQ(g.vertices[3].v, 0.5f);
  EXPECT_EQ(g.indices, (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
  EXPECT_FALSE(g.materials);
  EXPECT_FALSE(g.HasTexCoords2());
  EXPECT_EQ(t.GeomObjects()[1].name2, "");
  EXPECT_EQ(t.GeomObjects()[1].vertexCount, 3u);
  EXPECT_EQ(boxes, 0);
}

TEST_F(CMWriter, ChunkLayoutOfAWrittenFile) {
  CMSceneClass scene;
  NewObject(scene, "a", "", 3);
  std::string path = dir.File("one.cm");
  ASSERT_TRUE(scene.SaveToFile(path));
  std::string b = dir.Read("one.cm");
  // Scene, object, vertex list, index list, object end, string table, end of file.
  std::vector<uint32_t> kinds;
  // Each chunk opens with header size, data size and type, so h + d leads to the next one. The
  // 12-byte bound keeps the three reads inside the file.
  for (size_t pos = 0; pos + 12 <= b.size();) {
    uint32_t h, d, t;
    std::memcpy(&h, b.data() + pos, 4);
    std::memcpy(&d, b.data() + pos + 4, 4);
    std::memcpy(&t, b.data() + pos + 8, 4);
    kinds.push_back(t);
    pos += h + d;
  }
  // Two strings are listed: the empty one, string 0, and "a". The unnamed scene and the empty
  // second name add none.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{CHUNK_SCENE, CHUNK_GEOMOBJECT, CHUNK_VERTEX_LIST, CHUNK_INDEX_LIST,
                                          CHUNK_GEOMOBJECT_END, CHUNK_STRING_LIST_BEGIN, CHUNK_STRING, CHUNK_STRING,
                                          CHUNK_STRING_LIST_END, CHUNK_END_OF_FILE}));
  long g = cmtest::ChunkOffset(b, CHUNK_GEOMOBJECT);
  uint32_t name2;
  std::memcpy(&name2, b.data() + g + 24, 4);
  EXPECT_EQ(name2, 0u);  // an empty second name is string 0
  // After the four headers, with 3 vertices of 32 bytes and 3 indices of 4, come 20 for the object
  // end, 20 for the string list begin, 20 + 1 and 20 + 2 for "" and "a" (text length plus one
  // byte), and 20 each for list end and file end.
  size_t expected = CM_HDR_SCENE + CM_HDR_GEOMOBJECT + CM_HDR_VERTEX_LIST + 3 * 32 + CM_HDR_INDEX_LIST + 3 * 4 + 20 +
                    20 + (20 + 1) + (20 + 2) + 20 + 20;
  EXPECT_EQ(b.size(), expected);
}

TEST_F(CMWriter, EmptySceneWritesSceneStringsAndEnd) {
  CMSceneClass scene;
  ASSERT_TRUE(scene.SaveToFile(dir.File("empty.cm")));
  CMTreeClass t;
  ASSERT_TRUE(t.LoadFromFile(dir.File("empty.cm")));
  EXPECT_EQ(t.Strings(), (std::vector<std::string>{""}));
  EXPECT_TRUE(t.GeomObjects().empty());
  // The 21 is the empty string's chunk, a header of 20 and one byte; the 20s are list begin, list
  // end and file end.
  EXPECT_EQ(dir.Read("empty.cm").size(), size_t(CM_HDR_SCENE + 20 + 21 + 20 + 20));
}

TEST_F(CMWriter, ErrorsAreLoggedNotShownAndWritingGoesOn) {
  struct Case {
    std::function<void(CMGeomObjClass&)> act;
    std::string text;
  } cases[] = {
      {[](CMGeomObjClass& o) { o.SetVertices(4); }, "CMGeomObjClass.SetVertices: pverts<>nil"},
      {[](CMGeomObjClass& o) { o.SetIndices(4); }, "CMGeomObjClass.SetIndices: pinds<>nil"},
      {[](CMGeomObjClass& o) { o.SetVertex(4, {}, {}, 0, 0); }, "CMGeomObjClass.SetVertex: index 4 beyond 3"},
      {[](CMGeomObjClass& o) { o.SetIndex(3, 0); }, "CMGeomObjClass.SetIndex: index 3 beyond 3"},
  };
  // The fresh object of a case already has 3 vertices and 3 indices, so a second SetVertices or
  // SetIndices is refused, and index 3 is the first one out of range. The report count carries
  // over from earlier work, so it is compared with its value just before the act.
  for (const auto& c : cases) {
    CMSceneClass scene;
    CMGeomObjClass* o = NewObject(scene, "x", "", 3);
    int before = ReportedErrors().reports;
    c.act(*o);
    EXPECT_EQ(ReportedErrors().reports, before + 1);
    EXPECT_EQ(ReportedErrors().lastText, c.text);
    EXPECT_EQ(ReportedErrors().lastFlags, "");
  }
  CMHeaderClass h;
  // Without a string table Init reports and returns false; WriteToFile without a stream has to do
  // the same instead of stopping the program.
  EXPECT_FALSE(h.Init(nullptr, 1, "", 0, 20, CHUNK_SCENE));
  EXPECT_EQ(ReportedErrors().lastText, "CMHeaderClass.Init: _fStr= nil");
  EXPECT_FALSE(h.WriteToFile(nullptr));
  EXPECT_EQ(ReportedErrors().lastText, "CMHeaderClass.WriteToFile: error writing data");
  EXPECT_EQ(boxes, 0);
}

TEST_F(CMWriter, AFailedSaveLeavesTheOldFileAlone) {
  dir.Write("keep.cm", "old");
  CMSceneClass scene;
  NewObject(scene, "x", "", 3);
  // The temporary file cannot be made where a folder of its name stands.
  std::filesystem::create_directory(dir.File("keep.cm.tmp"));
  EXPECT_FALSE(scene.SaveToFile(dir.File("keep.cm")));
  EXPECT_EQ(dir.Read("keep.cm"), "old");
  EXPECT_EQ(ReportedErrors().lastFlags, "");
  EXPECT_FALSE(scene.SaveToFile(dir.File("no/such/folder/x.cm")));
  EXPECT_NE(ReportedErrors().lastText.find("CMSceneClass.SaveToFile: cannot create"), std::string::npos);
}
