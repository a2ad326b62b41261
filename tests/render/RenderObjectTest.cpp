// Render objects on the recording device: the kinds, hidden objects, the
// material loop with indexed and non-indexed draws, queued constants, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Paths.h"
#include "render/RE_Buffers.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureMan.h"
#include "render/RecordingD3DD.h"
#include "render/RE_Morph.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

namespace {

using platform::CallText;

// Builds render objects through Make, reads back their vertex buffer, materials and state lists,
// then draws them and compares the device calls written to log_. Tests that compare draw calls
// clear log_ just before Draw, so calls made while building the object do not count. Objects from
// Make stay in made_ and live until TearDown, so a test must not free them itself.
// VertexShaderObjectTest builds on the same helper and adds a shader directory, a vertex
// declaration and a vertex stream.
class RenderObjectTest : public vltest::RecordingD3DD {
 protected:
  void TearDown() override {
    // Objects go first, then the destroy queue runs, and only then are the shared buffers and
    // textures released. The base TearDown comes last because those resources belong to its
    // device.
    for (auto* ro : made_) ro->Free();
    DestroyManager().Process();
    BuffersManager().ReleaseAll();
    TextureManager().FreeAll();
    RecordingD3DD::TearDown();
  }
  TRenderObject* Make(uint64_t kind, uint32_t n, uint64_t setFlags = 0, uint64_t restoreFlags = 0) {
    auto* ro = new TRenderObject();
    // Init takes the two flag words before the kind, while Make takes them last so that a test can
    // leave them out. All three are uint64_t, so a swapped order would still compile.
    ro->Init(D3DPOOL_MANAGED, setFlags, restoreFlags, kind, 0, n, 0);
    made_.push_back(ro);
    return ro;
  }
  std::vector<TRenderObject*> made_;
};

TEST_F(RenderObjectTest, KindsPickFormatPrimitiveTypeAndCounts) {
  // Each row gives a kind, the count passed to Init and what must come out. List quads take 6
  // vertices and 2 triangles each, so 3 quads give 18 and 6. Indexed quads share corners, so 100
  // give 400 vertices and 200 triangles. The single-quad kinds ignore the count: 5 still gives 6
  // vertices, 7 still gives 4. RO_SCREENQUADS starts with 0 primitives, and its caller sets the
  // number to draw.
  const struct {
    uint64_t kind;
    uint32_t n;
    D3DPRIMITIVETYPE type;
    UINT vertices;
    DWORD fvf;
    int32_t primitives;
  } cases[] = {
      {RO_QUADS, 3, D3DPT_TRIANGLELIST, 18, 0x242, 6},
      {RO_QUAD, 5, D3DPT_TRIANGLELIST, 6, 0x242, 2},
      {RO_SCREENQUADS, 10, D3DPT_TRIANGLELIST, 60, 0x1C4, 0},
      {RO_SCREENQUAD, 7, D3DPT_TRIANGLESTRIP, 4, 0x1C4, 2},
      {RO_POINTS, 9, D3DPT_POINTLIST, 9, 0x242, 9},
      {RO_SCREENPOINTS, 9, D3DPT_POINTLIST, 9, 0x144, 9},
      {RO_LINES, 4, D3DPT_LINELIST, 8, 0x242, 4},
      {RO_SCREENLINES, 4, D3DPT_LINELIST, 8, 0x1C4, 4},
      {RO_SCREENSTRIP, 5, D3DPT_TRIANGLESTRIP, 5, 0x1C4, 5},
      {RO_SCREENFAN, 5, D3DPT_TRIANGLEFAN, 5, 0x1C4, 5},
      {RO_SCREENLINESTRIP, 3, D3DPT_LINESTRIP, 6, 0x1C4, 3},
      {RO_LINESTRIP, 3, D3DPT_LINESTRIP, 6, 0x242, 3},
      {RO_INDEXEDQUADS, 100, D3DPT_TRIANGLELIST, 400, 0x142, 200},
      {RO_POINTSPRITES, 8, D3DPT_POINTLIST, 8, 0x62, 8},
      // The first kind in the table order wins.
      {RO_LINES | RO_QUADS, 2, D3DPT_TRIANGLELIST, 12, 0x242, 4},
  };
  for (const auto& c : cases) {
    // Adds the kind to each failure message, since the checks below do not say which row they
    // belong to.
    SCOPED_TRACE(c.kind);
    TRenderObject* ro = Make(c.kind, c.n);
    EXPECT_EQ(ro->PrimitiveType, c.type);
    IVertexBuffer* vb = nullptr;
    ro->GetVertexBuffer(vb);
    // Stops the test before the null pointer would be used; the remaining rows are then not run.
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->GetVertCount(), c.vertices);
    EXPECT_EQ(vb->GetFVF(), c.fvf);
    ASSERT_EQ(ro->GetMaterialCount(), 1);
    EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), c.primitives);
  }
}

TEST_F(RenderObjectTest, ZeroKindHasNothingAndOtherFlagsGiveOneMaterial) {
  // The count of 4 has no effect without a kind: no buffer is made and the material list stays
  // empty. Asking for material 0 is then out of range and gives null, or false from GetMaterialEx.
  TRenderObject* empty = Make(0, 4);
  IVertexBuffer* vb = nullptr;
  empty->GetVertexBuffer(vb);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(empty->GetMaterialCount(), 0);
  EXPECT_EQ(empty->GetMaterial(0), nullptr);
  ROMaterialClass* m = nullptr;
  EXPECT_FALSE(empty->GetMaterialEx(0, m));

  // A kind that allocates no vertices still gets one material, so the two do not depend on each
  // other.
  TRenderObject* morph = Make(RO_MORPHRESULT, 4);
  morph->GetVertexBuffer(vb);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(morph->GetMaterialCount(), 1);
  EXPECT_TRUE(morph->TestFlags(RO_MORPHRESULT));
  EXPECT_FALSE(morph->TestFlags(RO_HIDDEN));
}

TEST_F(RenderObjectTest, IndexedQuadsDrawWithTheIndexRange) {
  TRenderObject* ro = Make(RO_INDEXEDQUADS, 100);
  ROMaterialClass* m = ro->GetMaterial(0);
  ASSERT_NE(m->GetIB(), nullptr);
  void* data = nullptr;
  // 100 quads with 6 indices each need 600 indices.
  ASSERT_EQ(m->LockIndices(data, 600), D3D_OK);
  for (UINT q = 0; q < 100; ++q) {
    const UINT quad[6] = {0, 1, 2, 2, 1, 3};
    // The two triangles 0,1,2 and 2,1,3 share the edge 1-2. The added 10 makes the lowest index
    // differ from 0, so a draw that passed a fixed 0 would fail. The values run from 10 to 99 * 4
    // + 3 + 10 = 409.
    for (UINT k = 0; k < 6; ++k) m->GetIB()->SetIndex(data, q * 6 + k, q * 4 + quad[k] + 10);
  }
  m->UnlockIndices();
  // Must follow the index writes, because the draw takes its vertex range from here: lowest index
  // 10 and 409 - 10 + 1 = 400 vertices.
  m->GetIB()->UpdateMinMax();
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  log_->Clear();
  ro->Draw();
  EXPECT_EQ(log_->Count("SetIndices("), 1u);
  // The arguments are type, base vertex, lowest index, vertex count, first index and triangle
  // count. The base vertex and first index come from the buffers' own start positions, so the
  // indices are relative to the object's part of the vertex buffer.
  EXPECT_TRUE(log_->Contains(CallText("DrawIndexedPrimitive", D3DPT_TRIANGLELIST, vb->GetStartIndex(), 10, 400,
                                      m->GetIB()->GetStartIndex(), 200)))
      << testing::PrintToString(log_->calls);
  EXPECT_EQ(log_->Count("DrawPrimitive("), 0u);
}

TEST_F(RenderObjectTest, MaterialLoopSkipsEmptyMaterialsAndRestoresStates) {
  TRenderObject* ro = Make(RO_SCREENQUADS, 10, /*set*/ 0, 0);
  // The set list is sent before the materials and the restore list after them; the opposite values
  // 0 and 1 tell the two apart in the log.
  ro->StateManager()->AddSetState(D3DRS_ZENABLE, 0, "");
  ro->StateManager()->AddRestoreState(D3DRS_ZENABLE, 1, "");
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  log_->Clear();
  ro->Draw();  // the material's primitive count is still 0
  // The shorter text covers indexed and non-indexed draws alike.
  EXPECT_EQ(log_->Count("Draw"), 0u);
  EXPECT_EQ(log_->Count("SetMaterial("), 0u);

  ro->GetMaterial(0)->SetPrimitiveCount(3);
  // An added material draws from the same vertex buffer and start position; only its primitive
  // count and its own settings differ.
  ROMaterialClass* second = ro->AddMaterial();
  second->SetPrimitiveCount(7);
  second->SetTwoSided(true);
  log_->Clear();
  ro->Draw();
  const auto& calls = log_->calls;
  ASSERT_FALSE(calls.empty());
  // The object's own states enclose the whole material loop: nothing may be sent before the first
  // set state or after the last restore state.
  EXPECT_EQ(calls.front(), CallText("SetRenderState", D3DRS_ZENABLE, 0));
  EXPECT_EQ(calls.back(), CallText("SetRenderState", D3DRS_ZENABLE, 1));
  EXPECT_EQ(log_->Matching("DrawPrimitive("),
            (std::vector<std::string>{CallText("DrawPrimitive", D3DPT_TRIANGLELIST, vb->GetStartIndex(), 3),
                                      CallText("DrawPrimitive", D3DPT_TRIANGLELIST, vb->GetStartIndex(), 7)}));
  // The cull mode is sent once for each drawn material, so a two-sided material does not pass its
  // setting on to the next.
  EXPECT_EQ(log_->Matching("SetRenderState(" + std::to_string(D3DRS_CULLMODE)),
            (std::vector<std::string>{CallText("SetRenderState", D3DRS_CULLMODE, D3DCULL_CW),
                                      CallText("SetRenderState", D3DRS_CULLMODE, D3DCULL_NONE)}));
}

TEST_F(RenderObjectTest, HiddenObjectChangesNoDeviceState) {
  // All state flags are set in both lists and the quads have primitives to draw, so one missed
  // hidden check would leave calls in the log.
  TRenderObject* ro = Make(RO_QUADS, 2, 0xFFFFFFFF, 0xFFFFFFFF);
  // The hidden flag lies in the high word, which is the second argument; TestFlags takes it as one
  // 64-bit value.
  ro->SetFlags(0u, RO_HIDDEN_HI);
  EXPECT_TRUE(ro->TestFlags(RO_HIDDEN));
  log_->Clear();
  ro->Draw();
  EXPECT_TRUE(log_->calls.empty()) << testing::PrintToString(log_->calls);
}

TEST_F(RenderObjectTest, PointSpritesAddTheirStates) {
  TRenderObject* ro = Make(RO_POINTSPRITES, 4);
  const auto& set = ro->StateManager()->SetList();
  // Make passed no state flags, so these entries come from the kind alone.
  ASSERT_EQ(set.size(), 5u);
  EXPECT_EQ(set[0].state, D3DRS_POINTSPRITEENABLE);
  EXPECT_EQ(set[0].value, 0xFFFFFFFFu);
  EXPECT_EQ(set[4].state, D3DRS_POINTSCALE_C);
  // Float render states travel as their bit pattern; 0x3F800000 is 1.0f.
  EXPECT_EQ(set[4].value, 0x3F800000u);
  EXPECT_EQ(ro->StateManager()->RestoreList().size(), 2u);
}

TEST_F(RenderObjectTest, QueuedConstantsAreCopiesAndEmptiedByTheDraw) {
  TRenderObject* ro = Make(RO_QUADS, 1);
  {
    float values[4] = {1, 2, 3, 4};
    ro->QueueShaderConstant(SC_FLOAT, 0, values, 1);
    values[0] = 99;  // the queue holds its own copy
  }
  // An unknown kind with no data is still queued and counted, and the draw removes it with the
  // rest.
  ro->QueueShaderConstant(3, 1, nullptr, 1);
  EXPECT_EQ(ro->QueuedConstants(), 2u);
  ro->Draw();
  EXPECT_EQ(ro->QueuedConstants(), 0u);
}

// A render object drawn through a vertex shader: the shader file under the
// data root's "shaders/", its declaration and the morpher's stream.
class VertexShaderObjectTest : public RenderObjectTest {
 protected:
  void SetUp() override {
    RenderObjectTest::SetUp();
    // DataRoot is shared by the whole program, so it is saved here and put back in TearDown. The
    // slash is needed because shader paths are made by plain joining.
    savedRoot_ = DataRoot;
    DataRoot = dir_.Path() + "/";
    dir_.Write("shaders/plain.vsh", "vs_1_1\ndcl_position v0\ndcl_color v1\nm4x4 oPos, v0, c0\nmov oD0, v1\n");
    // The file exists but holds an unknown instruction, so loading gets as far as the assembler
    // and fails there.
    dir_.Write("shaders/broken.vsh", "vs_1_1\nfrobnicate oPos, v0\n");
  }
  void TearDown() override {
    // The buffer must go before the base TearDown gives up the device.
    SafeRelease(vb_);
    DataRoot = savedRoot_;
    RenderObjectTest::TearDown();
  }
  // A triangle object with the declaration and one stream of three vertices.
  TRenderObject* MakeShaded(const std::string& file) {
    TRenderObject* ro = Make(RO_VERTEXSHADER, 1);
    // This kind does not fix the geometry, so the primitive type and count are set by hand.
    ro->PrimitiveType = D3DPT_TRIANGLELIST;
    ro->GetMaterial(0)->SetPrimitiveCount(1);
    // Three floats take bytes 0 to 11 and the colour bytes 12 to 15, which gives the stride of 16
    // used for the stream. The 0xFF entry ends the list.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    ro->SetVertexDeclaration(elements);
    ro->SetVertexShaderFile(file);
    // Made once and shared by the objects of one test; it holds 3 vertices of 16 bytes.
    if (!vb_) dev_->CreateVertexBuffer(3 * 16, 0, 0, D3DPOOL_MANAGED, &vb_, nullptr);
    ro->Morpher()->AddVertexStream(0, 3, "tri", nullptr, vb_, 16);
    return ro;
  }
  vltest::TempDir dir_;
  std::string savedRoot_;
  IDirect3DVertexBuffer9* vb_ = nullptr;
};

TEST_F(VertexShaderObjectTest, DrawSetsConstantsDeclarationShaderAndStream) {
  TRenderObject* ro = MakeShaded("plain.vsh");
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int loops[4] = {2, 0, 1, 0};
  const BOOL flag = TRUE;
  // The count is in registers of four values, so 16 floats make 4, which the shader's m4x4 reads
  // from c0 onward.
  ro->QueueShaderConstant(SC_FLOAT, 0, matrix, 4);
  ro->QueueShaderConstant(SC_INT, 3, loops, 1);
  ro->QueueShaderConstant(SC_BOOL, 5, &flag, 1);
  ro->QueueShaderConstant(3, 7, matrix, 1);  // another kind: skipped
  log_->Clear();
  EXPECT_EQ(vltest::Reports([&] { ro->Draw(); }), std::vector<std::string>{});
  const std::vector<std::string> expected = {
      "CreateVertexShader()",
      CallText("SetVertexShaderConstantF", 0, 4),
      CallText("SetVertexShaderConstantI", 3, 1),
      CallText("SetVertexShaderConstantB", 5, 1),
      CallText("SetVertexDeclaration", 1),
      CallText("SetVertexShader", 1),
      CallText("SetStreamSource", 0, 1, 0, 16),
      CallText("DrawPrimitive", D3DPT_TRIANGLELIST, 0, 1),
  };
  std::vector<std::string> got;
  // Keeps the logged calls that appear in the expected list, in log order and with repeats, so a
  // wrong order or a doubled call still fails.
  for (const std::string& c : log_->calls)
    for (const std::string& e : expected)
      if (c == e) got.push_back(c);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ro->QueuedConstants(), 0u);
  EXPECT_EQ(BoundStreamCount(), 1);
  // The shader is made once; constants must be queued again for every draw.
  log_->Clear();
  ro->Draw();
  EXPECT_EQ(log_->Count("CreateVertexShader("), 0u);
  EXPECT_EQ(log_->Count("SetVertexShaderConstantF("), 0u);
  EXPECT_TRUE(log_->Contains(CallText("SetVertexShader", 1)));
  // Written back by hand so that the stream bound here is not counted later.
  BoundStreamCount() = 0;
}

TEST_F(VertexShaderObjectTest, FailuresAreReportedWithTheirTexts) {
  const std::string missing = DataRoot + "shaders/missing.vsh";
  struct Case {
    std::string file;
    std::string report;  // the beginning of the first report
  } cases[] = {
      {"missing.vsh", missing + " not found"},
      {"broken.vsh", "D3DXAssembleShaderFromFile(PAnsiChar(fname),nil,nil,D3DXSHADER_DEBUG,@pCode,@pErrorMsgs)"},
  };
  for (const Case& c : cases) {
    TRenderObject* ro = MakeShaded(c.file);
    // Only the beginning is compared, because more text may follow it.
    EXPECT_EQ(vltest::FirstReport([&] { ro->Draw(); }).substr(0, c.report.size()), c.report) << c.file;
  }
  TRenderObject* ro = MakeShaded("plain.vsh");
  // The file itself is good, so the missing device is the only cause of failure. The pointer is
  // put back below because TearDown works with the device.
  d3dd = nullptr;
  EXPECT_EQ(vltest::FirstReport([&] { ro->LoadVertexShader("plain.vsh"); }),
            "Can not create vertex shader while d3dd=nil");
  d3dd = dev_;
}

TEST_F(RenderObjectTest, CopyIsAnEmptyObject) {
  TRenderObject* ro = Make(RO_QUADS, 3);
  ro->SetMaxName("hull");
  auto* copy = dynamic_cast<TRenderObject*>(ro->CreateCopy());
  ASSERT_NE(copy, nullptr);
  // The copy is a separate object, so it joins made_ to be freed with the others.
  made_.push_back(copy);
  EXPECT_EQ(copy->KindFlags(), 0u);
  IVertexBuffer* vb = nullptr;
  copy->GetVertexBuffer(vb);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(copy->GetMaterialCount(), 0);
  EXPECT_EQ(copy->GetName(), "");
  EXPECT_EQ(copy->GetSortValue(), 1.0f);
}

TEST_F(RenderObjectTest, FogIsMadeOnceAndServesTheObjectName) {
  TRenderObject* ro = Make(RO_QUADS, 1);
  ro->SetName("canopy");
  IFogOperationsInterface* a = nullptr;
  IFogOperationsInterface* b = nullptr;
  ro->GetFog(a);
  ro->GetFog(b);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Only SetName was called, yet GetMaxName gives that name as well.
  EXPECT_EQ(ro->GetMaxName(), "canopy");
}

TEST_F(RenderObjectTest, UnitMakerMakesAnEmptyObjectWithStateFlags) {
  RegisterRenderComponentMakers();
  IBRURenderObject* ro = BRUMakers().renderObject(0, 0);
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(ro->GetMaterialCount(), 0);
  EXPECT_NE(ro->GetRenderStates(), nullptr);
  // This object did not come from Make, so it is released here. The maker table is program-wide,
  // and its entry is cleared for later tests.
  ro->ReleaseRenderObject();
  BRUMakers().renderObject = nullptr;
}

}  // namespace
