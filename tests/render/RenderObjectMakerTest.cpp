// Render objects made from a model's geometry objects: the vertex data, the
// material groups with their index chunks, morph streams on the device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "render/CM_RenderObjects.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "render/RecordingD3DD.h"
#include "render/RE_Morph.h"
#include "support/ReportCapture.h"

namespace {

using platform::CallText;

// Turns a four-vertex geometry object into render objects through the registered maker and checks
// the vertex bytes, material groups, recorded draw calls and state lists. SetUp fills g_, a test
// may alter it, RoSetup then describes it to the maker, and Make remembers the result for
// TearDown. The order matters because RoSetup takes the vertices at the time of the call but
// passes the rest of g_ by pointer. Objects made without Make have to be added to made_ by the
// test if they are to be released.
class RenderObjectMakerTest : public vltest::RecordingD3DD {
 protected:
  void SetUp() override {
    RecordingD3DD::SetUp();
    LuaInit();
    LuaMachine()->RunCommand(
        "materials = { checker = { id = 1, texture_technique = 10, diffuse_color = 'FFFFFF', specular_color = "
        "'000000', ambient_color = '808080', emissive_color = '000000', power = 0 },"
        " red = { id = 2, diffuse_color = 'FF0000', power = 3 } }");
    RegisterRenderComponentMakers();
    g_.name = "hull";
    g_.vertexCount = 4;
    // Position x and the second texture coordinate depend on i, so a vertex read back from the
    // buffer can be told apart from its neighbours.
    for (int i = 0; i < 4; ++i) g_.vertices.push_back({float(i), 1, 2, 0, 0, 1, 0.5f, 0.25f * i});
    g_.materials = std::make_unique<std::vector<CMMaterialStruct>>();
    CMMaterialStruct a;
    a.name = "red";
    a.indices = {0, 1, 2};
    a.indexCount = 3;
    CMMaterialStruct b;  // no name: the checker stands in
    b.indices = {2, 1, 3, 3, 1, 0};
    b.indexCount = 6;
    g_.materials->push_back(std::move(a));
    g_.materials->push_back(std::move(b));
  }
  void TearDown() override {
    // The objects are released through the maker, so this has to come before the maker pointer is
    // cleared. The buffers and textures follow while the recording device still exists.
    for (auto* ro : made_) CMRenderObjectMaker()->ReleaseRenderObject(ro);
    CMRenderObjectMaker() = nullptr;
    BRUMakers().renderObject = nullptr;
    DestroyManager().Process();
    BuffersManager().ReleaseAll();
    TextureManager().FreeAll();
    RecordingD3DD::TearDown();
  }
  CMROSetup RoSetup() {
    CMROSetup s;
    // The pointer gives the maker access to the materials and the second texture set, which are
    // not copied here; g_ must therefore stay alive until the object is made.
    s.object = &g_;
    s.sourceFile = "ship.cm";
    s.objectName = "hull";
    s.vertices = g_.vertices;
    s.vertexCount = 4;
    s.bboxMin = D3DXVECTOR3(-1, -2, -3);
    s.bboxMax = D3DXVECTOR3(1, 2, 3);
    return s;
  }
  TRenderObject* Make(const CMROSetup& s) {
    made_.push_back(CMRenderObjectMaker()->MakeRenderObject(s));
    return made_.back();
  }

  GeomObjStruct g_;
  std::vector<TRenderObject*> made_;
};

TEST_F(RenderObjectMakerTest, GeometryObjectBecomesADrawableRenderObject) {
  TRenderObject* ro = Make(RoSetup());
  EXPECT_EQ(ro->GetName(), "hull");
  EXPECT_EQ(ro->SourceFile, "ship.cm");
  EXPECT_EQ(ro->PrimitiveType, D3DPT_TRIANGLELIST);
  EXPECT_EQ(ro->BBoxMax, D3DXVECTOR3(1, 2, 3));
  // A vertex is eight floats, or 32 bytes: position, normal and one texture pair.
  EXPECT_EQ(ro->DataSizeWord, 4u * 32);
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  ASSERT_NE(vb, nullptr);
  // 274 is 0x112, the sum of D3DFVF_XYZ (0x002), D3DFVF_NORMAL (0x010) and D3DFVF_TEX1 (0x100).
  EXPECT_EQ(vb->GetFVF(), 274u);
  void* data = nullptr;
  ASSERT_EQ(ro->LockVertices(data, 0, 4, 0), D3D_OK);
  float v3[8];
  std::memcpy(v3, static_cast<uint8_t*>(data) + 3 * 32, 32);
  ro->UnlockVertices();
  // Vertex 3 starts at byte 96. Its second texture coordinate was given as 0.25 * 3 = 0.75 and is
  // stored negated.
  EXPECT_EQ(std::vector<float>(v3, v3 + 8), (std::vector<float>{3, 1, 2, 0, 0, 1, 0.5f, -0.75f}));

  ASSERT_EQ(ro->GetMaterialCount(), 2);
  EXPECT_EQ(ro->GetMaterialName(0), "red");
  EXPECT_EQ(ro->GetMaterialName(1), "checker");
  // Triangle lists use three indices per primitive, so 3 indices give 1 and 6 give 2.
  EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), 1);
  EXPECT_EQ(ro->GetMaterial(1)->GetPrimitiveCount(), 2);
  EXPECT_EQ(ro->GetMaterial(1)->GetIB()->GetMaxIndex(), 3u);
  // Making the object also writes to the log, so it is cleared to leave only what Draw sends.
  log_->Clear();
  ro->Draw();
  EXPECT_EQ(log_->Count("DrawIndexedPrimitive("), 2u);
  // The start positions are read from the buffers instead of being taken as 0, since an object may
  // occupy a chunk in the middle of a shared buffer. The 4 is the vertex count and the 2 the
  // primitives of the second group.
  EXPECT_TRUE(log_->Contains(CallText("DrawIndexedPrimitive", D3DPT_TRIANGLELIST, vb->GetStartIndex(), 0, 4,
                                      ro->GetMaterial(1)->GetIB()->GetStartIndex(), 2)));
}

TEST_F(RenderObjectMakerTest, LightMapObjectsCarryTheSecondSet) {
  // Filled before Make, because the maker reads this second set through the object pointer.
  for (int i = 0; i < 4; ++i) g_.texCoords2.push_back({0.1f * i, 0.2f});
  CMROSetup s = RoSetup();
  s.factory = CMROFactoryKind::LightMap;
  TRenderObject* ro = Make(s);
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  // 530 is 0x212: position and normal as before, but D3DFVF_TEX2 (0x200) for two texture pairs.
  // That makes ten floats, or 40 bytes, per vertex.
  EXPECT_EQ(vb->GetFVF(), 530u);
  void* data = nullptr;
  ASSERT_EQ(ro->LockVertices(data, 0, 4, 0), D3D_OK);
  float v1[10];
  std::memcpy(v1, static_cast<uint8_t*>(data) + 40, 40);
  ro->UnlockVertices();
  // Floats 8 and 9 of vertex 1 are the second pair: 0.1 * 1, and 0.2 negated just like the first
  // set's coordinate.
  EXPECT_FLOAT_EQ(v1[8], 0.1f);
  EXPECT_FLOAT_EQ(v1[9], -0.2f);
}

TEST_F(RenderObjectMakerTest, CubeModeDrawsTheBox) {
  CMROSetup s = RoSetup();
  s.factory = CMROFactoryKind::CubeMode;
  TRenderObject* ro = Make(s);
  // The source vertices and both material groups are replaced by a box: 6 faces of 2 triangles
  // with 3 vertices each make 36 vertices and 12 primitives in one group. Technique 10 is the one
  // the checker material names.
  EXPECT_EQ(ro->VertexCount, 36u);
  ASSERT_EQ(ro->GetMaterialCount(), 1);
  EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), 12);
  EXPECT_EQ(ro->GetMaterial(0)->GetTexturingTechnique(), 10);
}

TEST_F(RenderObjectMakerTest, MorphStreamsGoToTheMorpherAndDrawTheResult) {
  CMMorphSetup s;
  s.object = &g_;
  s.objectName = "hull";
  s.sourceFile = "ship.cm";
  s.vertexCount = 4;
  s.kindFlags = CM_RO_KIND_MORPH_RESULT;
  // The result layout joins the two sources: 0x16 (28 bytes) holds position, one blend weight and
  // normal, 0x100 (8 bytes) one texture pair, and together they give 0x116 with 36 bytes. Stream
  // number -1 marks the result.
  s.streams.push_back({-1, "Result", 0x116, 36, std::vector<uint8_t>(4 * 36, 0)});
  s.streams.push_back({0, "hull", 0x16, 28, std::vector<uint8_t>(4 * 28, 0)});
  s.streams.push_back({1, "hull", 0x100, 8, std::vector<uint8_t>(4 * 8, 0)});
  log_->Clear();
  TRenderObject* ro = CMRenderObjectMaker()->MakeMorphRenderObject(s);
  // This object does not come from Make, so it is added by hand for TearDown to release.
  made_.push_back(ro);
  EXPECT_EQ(log_->Count("CreateVertexBuffer("), 3u);
  EXPECT_TRUE(ro->TestFlags(RO_MORPHRESULT));
  EXPECT_EQ(ro->Morpher()->GetStreamCount(), 3);
  // For a morph object this field holds a marker and not a byte size, so it must not be used as a
  // length.
  EXPECT_EQ(ro->DataSizeWord, CM_MORPH_VERTEX_DATA_MARKER);
  VertexStreamDataClass* r = nullptr;
  // Index 0 is the position in the morpher's list, not the stream number, which is -1 for this
  // entry.
  ASSERT_TRUE(ro->Morpher()->GetVertexData(0, r));
  EXPECT_EQ(r->GetStream(), -1);
  EXPECT_EQ(r->GetFVF(), 0x116u);
  log_->Clear();
  ro->Draw();
  // The result stream on stream 0, through the cache; then each material's draw.
  EXPECT_TRUE(log_->Contains(CallText("SetFVF", 0x116)));
  // Stream 0 is bound with a stride of 36, the size of a result vertex, and not with the 28 or 8
  // bytes of a source stream.
  EXPECT_TRUE(log_->Contains(CallText("SetStreamSource", 0, 1, 0, 36)));
  EXPECT_EQ(log_->Count("DrawIndexedPrimitive("), 2u);
}

}  // namespace

namespace {

// Four vertices allow the indices 0 to 3, so 4 is the smallest value that must be refused. Reports
// halt at once in this fixture, which lets FirstReport pick up the message.
TEST_F(RenderObjectMakerTest, IndexBeyondTheVerticesIsReported) {
  (*g_.materials)[1].indices[4] = 4;
  EXPECT_EQ(vltest::FirstReport([&] { CMRenderObjectMaker()->MakeRenderObject(RoSetup()); }),
            "CMParser.CreateRO: index 4 beyond the 4 vertices of hull");
}

}  // namespace

namespace {

// A group whose index count is no multiple of three draws its whole triangles only.
TEST_F(RenderObjectMakerTest, APartialTriangleIsNotCountedAsAPrimitive) {
  CMMaterialStruct& b = (*g_.materials)[1];
  // The eight indices stay within 0 to 3, so the range check does not step in; 8 / 3 leaves two
  // whole triangles, and the last pair 0, 1 is not drawn.
  b.indices = {2, 1, 3, 3, 1, 0, 0, 1};
  b.indexCount = 8;
  TRenderObject* ro = Make(RoSetup());
  EXPECT_EQ(ro->GetMaterial(1)->GetPrimitiveCount(), 2);
}

// What a model's render object turns on while it draws and puts back after:
// plain geometry draws lit with z-writes, option 64 adds the specular
// highlight, and an emitter's options (z-writes and lighting off) hold while
// the emitter draws, so whatever draws next is not left unlit.
TEST_F(RenderObjectMakerTest, ModelObjectsSetTheStatesTheyDrawWithAndRestoreTheRest) {
  using States = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;
  const DWORD on = 0xFFFFFFFF, off = 0;  // the flag table's TRUE is -1
  // The four states that appear in each set list are written by the next model object anyway, so
  // they need no restore entry. The specular highlight is set only with option 64 and would carry
  // over to later objects, so it alone is switched off again.
  const struct {
    uint64_t options;
    States set, restore;
  } cases[] = {
      {0, {{D3DRS_ZENABLE, TRUE}, {D3DRS_LIGHTING, on}, {D3DRS_ZWRITEENABLE, on}, {D3DRS_CLIPPING, on}}, {}},
      {64,
       {{D3DRS_ZENABLE, TRUE}, {D3DRS_LIGHTING, on}, {D3DRS_ZWRITEENABLE, on}, {D3DRS_SPECULARENABLE, on},
        {D3DRS_CLIPPING, on}},
       {{D3DRS_SPECULARENABLE, off}}},
      {0xB8, {{D3DRS_ZENABLE, TRUE}, {D3DRS_LIGHTING, off}, {D3DRS_ZWRITEENABLE, off}, {D3DRS_CLIPPING, on}}, {}},
  };
  // Reduces the entries to state and value, so the comparison covers those two and the order in
  // which they are applied.
  auto pairs = [](const std::vector<TRSType>& list) {
    States out;
    for (const TRSType& e : list) out.emplace_back(e.state, e.value);
    return out;
  };
  for (const auto& c : cases) {
    CMROSetup s = RoSetup();
    s.creation = CMROCreationFromOptions(c.options);
    TRenderObject* ro = Make(s);
    ASSERT_NE(ro->StateManager(), nullptr);
    EXPECT_EQ(pairs(ro->StateManager()->SetList()), c.set) << c.options;
    EXPECT_EQ(pairs(ro->StateManager()->RestoreList()), c.restore) << c.options;
  }
}

}  // namespace
