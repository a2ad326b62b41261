// Sprite and quad batches on the recording device: family of each render
// mode, texture runs, the back-to-front runs of the distance-sorted renderer,
// full lists and batches, the class checks, and renderers that go away.
#include "render/RE_QuadsRenderer.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

// A client that logs its id each time its quad is written.
class LogSprite final : public ISpriteRender {
 public:
  LogSprite(int id, D3DXVECTOR3 p, int32_t mode, std::vector<int>* log, ITextureNode* tex = nullptr)
      : id_(id), pos_(p), mode_(mode), log_(log), tex_(tex) {}
  float GetSize() override { return 1; }
  ITextureNode* GetTexture() override { return tex_; }
  D3DXVECTOR3 GetPosition() override { return pos_; }
  D3DCOLOR GetColor() override {
    log_->push_back(id_);
    return 0xFFFFFFFF;
  }
  const D3DXMATRIX& GetMatrix() override { return m_; }
  void SetDistance(float d) override { distance = d; }
  float GetDistance() override { return distance; }
  int32_t GetRenderMode() override { return mode_; }
  int Id() const { return id_; }
  float distance = -1;

 private:
  int id_;
  D3DXVECTOR3 pos_;
  int32_t mode_;
  std::vector<int>* log_;
  ITextureNode* tex_;
  D3DXMATRIX m_;
};

class SpriteBatchTest : public RenderUnitTest {
 protected:
  void SetUp() override {
    RenderUnitTest::SetUp();
    camera->SetPosAndTarget(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  }
  void TearDown() override {
    RenderUnitTest::TearDown();
    BuffersManager().ReleaseAll();
    TextureManager().FreeAll();
  }
  // The primitive counts of the batch draws since the last clear.
  std::vector<int> DrawnPrimitives() const {
    std::vector<int> n;
    for (const std::string& c : log->Matching("DrawIndexedPrimitive("))
      n.push_back(std::stoi(c.substr(c.rfind(',') + 1)));
    return n;
  }
  std::vector<int> order;
};

TEST(SpriteFamilyTest, RenderModesPickTheirFamily) {
  const std::pair<int32_t, SpriteFamily> cases[] = {{1, kFamilyBurst},      {2, kFamilyBurst},     {6, kFamilyBurst},
                                                    {0, kFamilyBurst},      {3, kFamilySmokeBlend}, {4, kFamilySmokeAlpha},
                                                    {5, kFamilyLamp},       {-7, kFamilyBurst}};
  for (const auto& [mode, family] : cases) EXPECT_EQ(FamilyOfMode(mode), family) << mode;
  EXPECT_STREQ(SpriteFamilyName(kFamilySmokeAlpha), "fx_smoke_alpha");
}

TEST_F(SpriteBatchTest, DistanceSortedRunsGoBackToFrontThroughTheirFamilies) {
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  ASSERT_NE(dr, nullptr);
  // Depths along the view direction: 10 (mode 3), 30 (mode 1), 20 (mode 1);
  // off-axis offsets do not count.
  LogSprite a(10, {10, 5, 0}, 3, &order), b(30, {30, 0, -4}, 1, &order), c(20, {20, 0, 0}, 1, &order);
  for (LogSprite* s : {&a, &b, &c}) dr->AddClient(s);
  EXPECT_FLOAT_EQ(a.distance, 10);
  EXPECT_FLOAT_EQ(b.distance, 30);
  log->Clear();
  dr->Draw();
  EXPECT_EQ(order, (std::vector<int>{30, 20, 10}));
  // {30, 20} as one batch of the burst family, then {10} through smoke blend.
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int>{4, 2}));
  EXPECT_EQ(root->SpriteOps()->Renderer(kFamilyBurst)->ClientCount(), 0);
  // Equal depths keep the order they came in, so frames repeat.
  order.clear();
  dr->ClearClients();
  LogSprite d(1, {15, 0, 0}, 1, &order), e(2, {15, 1, 0}, 1, &order), f(3, {15, 2, 0}, 1, &order);
  for (LogSprite* s : {&d, &e, &f}) dr->AddClient(s);
  dr->Draw();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Depths far apart, whose floats differ in their top bytes too.
  order.clear();
  dr->ClearClients();
  LogSprite near(1, {0.5f, 0, 0}, 1, &order), mid(2, {3, 0, 0}, 1, &order), far(3, {300, 0, 0}, 1, &order),
      farthest(4, {70000, 0, 0}, 1, &order);
  for (LogSprite* s : {&mid, &farthest, &near, &far}) dr->AddClient(s);
  dr->Draw();
  EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(SpriteBatchTest, ASingleClientIsDrawn) {
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  LogSprite a(1, {5, 0, 0}, 5, &order);
  dr->AddClient(&a);
  log->Clear();
  dr->Draw();
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(DrawnPrimitives(), std::vector<int>{2});
}

TEST_F(SpriteBatchTest, TextureRunsEachTakeTheirOwnBatch) {
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  ASSERT_NE(dr, nullptr);
  SpritesRendererClass* r = root->SpriteOps()->Renderer(kFamilyLamp);
  ITextureNode *ta = nullptr, *tb = nullptr;
  TextureManager().AddTexture("a", nullptr, ta);
  TextureManager().AddTexture("b", nullptr, tb);
  LogSprite s1(1, {}, 5, &order, ta), s2(2, {}, 5, &order, tb), s3(3, {}, 5, &order, ta), s4(4, {}, 5, &order, tb);
  for (LogSprite* s : {&s1, &s2, &s3, &s4}) r->AddClient(s);
  log->Clear();
  r->Draw();
  // One run per texture, clients of one texture in the order they came.
  const bool aFirst = std::less<void*>()(ta, tb);
  EXPECT_EQ(order, aFirst ? (std::vector<int>{1, 3, 2, 4}) : (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int>{4, 4}));

}

TEST_F(SpriteBatchTest, FullListsKeepTheLastSlotForTheNewestClient) {
  root->SpriteOps()->GetSpritesRendererDR();
  SpritesRendererClass* r = root->SpriteOps()->Renderer(kFamilyBurst);
  // The last two clients have a texture of their own that sorts first, so
  // that whichever holds the last slot is drawn first, in a batch of its own.
  ITextureNode *ta = nullptr, *tb = nullptr;
  TextureManager().AddTexture("a", nullptr, ta);
  TextureManager().AddTexture("b", nullptr, tb);
  ITextureNode* const early = std::min(ta, tb, std::less<ITextureNode*>());
  ITextureNode* const late = early == ta ? tb : ta;
  std::vector<LogSprite> many;
  many.reserve(2002);
  for (int i = 0; i < 2002; ++i) many.emplace_back(i, D3DXVECTOR3(), 1, &order, i >= 2000 ? early : late);
  for (LogSprite& s : many) r->AddClient(&s);
  EXPECT_EQ(r->ClientCount(), 2001);
  log->Clear();
  r->Draw();
  // The 2002nd took the 2001st's place.
  ASSERT_EQ(order.size(), 2001u);
  EXPECT_EQ(order.front(), 2001);
  EXPECT_EQ(std::count(order.begin(), order.end(), 2000), 0);
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int>{2, 4000}));
  // All of one texture: the batch holds 2000 quads, and the client in the
  // last slot is dropped without being asked for its quad.
  r->ClearClients();
  order.clear();
  for (LogSprite& s : many) s = LogSprite(s.Id(), D3DXVECTOR3(), 1, &order, late);
  for (LogSprite& s : many) r->AddClient(&s);
  log->Clear();
  r->Draw();
  ASSERT_EQ(order.size(), 2000u);
  EXPECT_EQ(order.back(), 1999);
  EXPECT_EQ(DrawnPrimitives(), (std::vector<int>{4000}));
}

TEST_F(SpriteBatchTest, QuadsArePlacedByTheMatrixAndAFullBatchDropsMore) {
  auto* q = new QuadsRendererClass(1, "test");
  q->CreateBuffers(d3dd);
  q->BeginFrame();
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 10, 20, 30);
  q->AddQuad(0xFF112233, m, 4);
  q->AddQuad(0xFF445566, m, 4);  // capacity 1: dropped
  EXPECT_EQ(q->QuadCount(), 1u);
  void* p = nullptr;
  ASSERT_EQ(q->Current()->LockVertices(p, 0, 4, 0), D3D_OK);
  auto* v = static_cast<QuadVertex*>(p);
  const float expect[4][2] = {{8, 22}, {12, 22}, {12, 18}, {8, 18}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(v[c].x, expect[c][0]) << c;
    EXPECT_FLOAT_EQ(v[c].y, expect[c][1]) << c;
    EXPECT_FLOAT_EQ(v[c].z, 30) << c;
    EXPECT_EQ(v[c].color, 0xFF112233u);
    EXPECT_FLOAT_EQ(v[c].u, uv[c][0]);
    EXPECT_FLOAT_EQ(v[c].v, uv[c][1]);
  }
  q->Current()->UnlockVertices();
  // The ring hands out four quad render objects in turn, of the indexed-quads kind.
  TRenderObject* first = q->Current();
  EXPECT_TRUE(first->TestFlags(RO_INDEXEDQUADS));
  for (int i = 0; i < 4; ++i) q->BeginFrame();
  EXPECT_EQ(q->Current(), first);
  EXPECT_EQ(q->QuadCount(), 0u);
  q->Free();
}

TEST_F(SpriteBatchTest, ClassChecksAndMissingPartsAreReported) {
  // Reports release the device: everything that needs it is made first.
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  TestUnit* other = Unit(root, "other");
  EXPECT_EQ(FirstReport([&] { SpritesRendererClass::Make(other, "fx_burst"); }),
            "SpritesRendererClass.Init: _PParent.ClassType<>TEngineClass");
  EXPECT_EQ(FirstReport([&] { SpritesRendererDRClass::Make(other, nullptr); }),
            "SpritesRendererDRClass.Init: _PParent.ClassType<>TEngineClass");
  EXPECT_EQ(FirstReport([&] { dr->AddClient(nullptr); }), "SpritesRendererDRClass.AddClient: _client = nil");
  EXPECT_EQ(FirstReport([&] { dr->CreateCopy(nullptr, root); }), "SpritesRendererDRClass.CreateCopy: forbidden");
  EXPECT_EQ(FirstReport([&] { QuadsRendererClass(4, "x").CreateBuffers(nullptr); }),
            "QuadsRendererClass.CreateBuffers: d3dd = nil");
  EXPECT_EQ(FirstReport([&] { QuadsRendererClass(4, "x").AddQuad(0, D3DXMATRIX(), 1); }),
            "QuadsRendererClass.CheckRO: ro = nil, CreateBufferFirst");
}

TEST_F(SpriteBatchTest, ARendererThatGoesAwayIsDroppedAndItsRunsSkipped) {
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  SpritesRendererClass* lamp = root->SpriteOps()->Renderer(kFamilyLamp);
  lamp->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  EXPECT_EQ(root->SpriteOps()->Renderer(kFamilyLamp), nullptr);
  LogSprite a(1, {5, 0, 0}, 5, &order), b(2, {9, 0, 0}, 1, &order);
  dr->AddClient(&a);
  dr->AddClient(&b);
  dr->Draw();
  EXPECT_EQ(order, std::vector<int>{2});
  // The others and the distance-sorted renderer stay.
  EXPECT_EQ(root->SpriteOps()->GetSpritesRendererDR(), dr);
}

TEST_F(SpriteBatchTest, RenderOpsCopyOntoANewCarrierWithoutTheRenderers) {
  root->SpriteOps()->GetSpritesRendererDR();
  TestUnit* source = Unit(root, "source");
  IRenderOps* ops = source->GetRenderOps();
  ASSERT_NE(ops, nullptr);
  void* iface = nullptr;
  EXPECT_EQ(ops->QueryInterface(IID_IRenderOps, &iface), S_OK);
  EXPECT_EQ(iface, static_cast<void*>(ops));
  ASSERT_EQ(ops->QueryInterface(IID_ICreateCopy, &iface), S_OK);
  TestUnit* other = Unit(root, "other");
  IEngineObject* made = static_cast<ICreateCopy*>(iface)->CreateCopy(other);
  auto* madeOps = dynamic_cast<RenderOpsClass*>(made);
  ASSERT_NE(madeOps, nullptr);
  EXPECT_EQ(madeOps->Carrier(), static_cast<IEngineObject*>(other));
  // The unit's copy carries a copy of the component, bound to the copy.
  TBaseRenderUnit* copy = source->CreateCopy(source->GetClass(), root);
  root->AddChild(copy);
  auto* copied = dynamic_cast<RenderOpsClass*>(copy->GetRenderOps());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(static_cast<IRenderOps*>(copied), ops);
  EXPECT_EQ(copied->Carrier(), static_cast<IEngineObject*>(copy));
  // The root's renderers stay the root's: a copy makes none until asked.
  for (int f = 0; f < kFamilyCount; ++f) EXPECT_EQ(copied->Renderer(SpriteFamily(f)), nullptr);
  EXPECT_NE(root->SpriteOps()->Renderer(kFamilyBurst), nullptr);
}

TEST_F(SpriteBatchTest, RenderOpsFreedWhileTheirCarrierLivesReportAndGoQuietlyWithIt) {
  TestUnit* carrier = Unit(root, "carrier");
  auto* ops = static_cast<RenderOpsClass*>(carrier->GetRenderOps());
  EXPECT_EQ(FirstReport([&] { ops->Free(); }), "RenderOpsClass.Free: not tested yet");
  // Freed with its carrier, no report: the component releases itself.
  EXPECT_EQ(FirstReport([&] {
              carrier->MarkForRelease();
              root->CleanChildLists();
              DestroyManager().Process();
            }),
            "");
}

}  // namespace
}  // namespace rutest
