// Bursts, glows and sound effects spawned from templates of an fx table.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/Paths.h"
#include "fx/FXTestSupport.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Glow.h"
#include "fx/FX_Sound.h"
#include "fx/FX_Templates.h"
#include "game/ge_fxlinks.h"
#include "platform/dsound.h"
#include "scene/RE_Lamp.h"
#include "scene/SceneMotion.h"
#include "sound/SE_Channels.h"
#include "sound/SE_DynamicLink.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_SoundGag.h"
#include "sound/SE_SpaceChannel.h"
#include "support/TestSupport.h"

namespace {

using fxtest::FXTest;
using vltest::FirstReport;

constexpr char kTable[] =
    "fx = {spark = {id = 'spark', type = 'particle'},\n"
    "  fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle'},\n"
    "  boom = {id = 'boom', type = 'burst', numParticles = 6, vmin = 10, vmax = 20, MinSize = 2, MaxSize = 3,\n"
    "          MinLifeTime = 1, MaxLifeTime = 1.5, particleID = 'spark', color = 'FFFF8000', friction = 10},\n"
    "  hit = {id = 'hit', type = 'burst', numParticles = 3, vmin = 1, vmax = 1, MinSize = 1, MaxSize = 1,\n"
    "         MinLifeTime = 0.5, MaxLifeTime = 0.5, particleID = 'spark', color = 'FFFFFFFF', color2 = '00000000',\n"
    "         friction = 0, notattached = '1'},\n"
    "  dud = {id = 'dud', type = 'burst', numParticles = 0, vmin = 1, vmax = 1, MinSize = 1, MaxSize = 1,\n"
    "         MinLifeTime = 1, MaxLifeTime = 1, particleID = 'spark', color = 'FFFFFFFF', friction = 0},\n"
    "  halo = {id = 'halo', type = 'glow', size = 12, color = 'FF40C0FF'}}";

class FXBurstTest : public FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    Lua(kTable);
    ReloadFxTemplates();
  }
  static FXBaseClass* Templ(const std::string& name) {
    return dynamic_cast<FXBaseClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, name));
  }
  TBaseRenderUnit* Target(const D3DXVECTOR3& at) { return UnitAt(at); }
  FXBurstClass* Burst(const std::string& name, TBaseRenderUnit* target) {
    return dynamic_cast<FXBurstClass*>(FXSpawn({"", HandleTextOf(Templ(name)), HandleTextOf(target), ""}));
  }
  // The root's clean-up pass, then the destroy queue.
  void CleanUp() {
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
  }
  bool Alive(TBaseRenderUnit* unit) {
    return root->ContainsUnit(unit) && !unit->_Is(BRU_MARKEDFORRELEASE);
  }
};

std::vector<FXParticleClass*> ParticlesOf(TBaseRenderUnit* unit) {
  std::vector<FXParticleClass*> out;
  if (const auto* c = unit->Children())
    for (TBaseRenderUnit* u : *c)
      if (auto* p = dynamic_cast<FXParticleClass*>(u)) out.push_back(p);
  return out;
}

TEST_F(FXBurstTest, TheLoaderBuildsBurstAndGlowTemplates) {
  auto* boom = dynamic_cast<FXBurstClass*>(Templ("boom"));
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->ParticleCount(), 6);
  EXPECT_TRUE(boom->Attached());
  EXPECT_FALSE(dynamic_cast<FXBurstClass*>(Templ("hit"))->Attached());
  auto* halo = dynamic_cast<FXGlowClass*>(Templ("halo"));
  ASSERT_NE(halo, nullptr);
  ASSERT_NE(halo->Lamp(), nullptr);
  EXPECT_EQ(halo->Lamp()->GetName(), "glowlamp");
  EXPECT_FLOAT_EQ(halo->Lamp()->GetBaseSize(), 12);
}

TEST_F(FXBurstTest, ABurstThrowsItsParticlesWithRandomSpeedLifeAndSizeAndGoesWithTheLast) {
  TBaseRenderUnit* ship = Target({30, 0, 0});
  FXBurstClass* burst = Burst("boom", ship);
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->Parent(), root);
  EXPECT_GE(burst->GetSortValue(), 1.01f);
  EXPECT_LT(burst->GetSortValue(), 2.0f);
  D3DXVECTOR3 at;
  burst->GetPosition(at);
  EXPECT_EQ(at, D3DXVECTOR3(30, 0, 0));
  const auto particles = ParticlesOf(burst);
  ASSERT_EQ(particles.size(), 6u);
  for (FXParticleClass* p : particles) {
    const float speed = D3DXVec3Length(&p->Velocity());
    EXPECT_GE(speed, 10 - 1e-3f);
    EXPECT_LT(speed, 20 + 1e-3f);
    EXPECT_GE(p->TotalLife(), 1);
    EXPECT_LT(p->TotalLife(), 1.5f);
    EXPECT_GE(p->GetSize(), 2);
    EXPECT_LT(p->GetSize(), 3);
    EXPECT_EQ(p->StartColor(), 0xFFFF8000u);
    EXPECT_EQ(p->EndColor(), 0xFFFF8000u);  // color2 defaults to the colour
  }
  // Half way the burst still has particles; after 1.5 s every one is gone.
  root->MakeTicks(500);
  CleanUp();
  EXPECT_TRUE(Alive(burst));
  root->MakeTicks(1000);
  CleanUp();
  root->MakeTicks(10);
  EXPECT_TRUE(burst->_Is(BRU_MARKEDFORRELEASE));
  CleanUp();
  EXPECT_FALSE(root->ContainsUnit(burst));
}

TEST_F(FXBurstTest, ABurstWithoutParticlesGoesAtOnce) {
  struct Case {
    const char* what;
    const char* templ;
    const char* poorfx;
  } cases[] = {{"no particles", "dud", "0"}, {"poor effects", "boom", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetIni("poorfx", c.poorfx);
    FXBurstClass* burst = Burst(c.templ, Target({0, 0, 0}));
    ASSERT_NE(burst, nullptr);
    EXPECT_TRUE(ParticlesOf(burst).empty());
    root->MakeTicks(10);
    EXPECT_TRUE(burst->_Is(BRU_MARKEDFORRELEASE));
    CleanUp();
  }
  SetIni("poorfx", "0");
}

TEST_F(FXBurstTest, ABurstThatIsNotAttachedStaysWhereItStartedAndTakesItsHelperAlong) {
  TBaseRenderUnit* ship = Target({10, 0, 0});
  FXBurstClass* burst = Burst("hit", ship);
  ASSERT_NE(burst, nullptr);
  TBaseRenderUnit* anchor = burst->GetCarrierObject();
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->GetName().substr(0, 9), "!attached");
  // The ship flies on; the burst stays at the hit point.
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 90, 0, 0);
  ship->SetTransformMatrix(m);
  root->SmartTransform(nullptr);
  root->MakeTicks(100);
  D3DXVECTOR3 at;
  burst->GetPosition(at);
  EXPECT_EQ(at, D3DXVECTOR3(10, 0, 0));
  root->MakeTicks(500);
  CleanUp();
  root->MakeTicks(10);
  EXPECT_TRUE(burst->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_TRUE(anchor->_Is(BRU_MARKEDFORRELEASE));
  CleanUp();
}

TEST_F(FXBurstTest, BadBurstKeysAreReported) {
  Lua("fx.bad = {id = 'bad', type = 'burst', numParticles = 2, vmax = 5, vmin = 'fast'}");
  auto* b = static_cast<FXBaseClass*>(FXBurstClass::NewUnit(nullptr));
  EXPECT_NE(FirstReport([&] { b->CreateFromLua("bad"); }).find("FXBurstClass.CreateFromLua: bad: vmin"),
            std::string::npos);
  b->Free();
  Lua("fx.bad = nil");
  // A burst whose particle template does not exist: the search says so first.
  Lua("fx.lost = {id = 'lost', type = 'burst', numParticles = 1, vmin = 1, vmax = 1, MinSize = 1, MaxSize = 1,"
      "MinLifeTime = 1, MaxLifeTime = 1, particleID = 'none', color = 'FFFFFFFF', friction = 0}");
  ReloadFxTemplates();
  TBaseRenderUnit* ship = Target({0, 0, 0});
  EXPECT_EQ(FirstReport([&] { Burst("lost", ship); }),
            "TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"none\" (see \"data/fx/*.lua\")");
}

// A shield flash's intensity, as the glow reads it.
class TestShield : public TEngineObject, public IColorInterface {
 public:
  const char* ClassName() const override { return "TestShield"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IColorInterface) {
      *out = static_cast<IColorInterface*>(this);
      return S_OK;
    }
    return TEngineObject::QueryInterface(iid, out);
  }
  D3DCOLORVALUE GetColor() override { return {}; }
  uint32_t GetColorDWORD() override { return 0; }
  void SetColor(const D3DCOLORVALUE&) override {}
  float GetIntensity() override { return intensity; }
  void SetIntensity(float v) override { intensity = v; }
  float intensity = 0.5f;
};

// A render unit answering as a shield flash.
class ShieldUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(ShieldUnit)
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IColorInterface) return shield.QueryInterface(iid, out);
    return TBaseRenderUnit::QueryInterface(iid, out);
  }
  TestShield shield;

 private:
  friend class TBaseRenderUnit;
  ShieldUnit() = default;
};

TEST_F(FXBurstTest, AGlowFollowsItsPointAndTakesTheShieldsIntensity) {
  TBaseRenderUnit* point = Target({0, 5, 0});
  auto* flash = TBaseRenderUnit::Create<ShieldUnit>(root);
  root->AddChild(flash);
  FXDescrStruct d;
  d.glow.target = point;
  d.glow.shield = flash;
  auto* glow = dynamic_cast<FXGlowClass*>(root->SpawnEffect(Templ("halo"), &d));
  ASSERT_NE(glow, nullptr);
  ASSERT_NE(glow->Lamp(), nullptr);
  EXPECT_NE(glow->Lamp(), dynamic_cast<FXGlowClass*>(Templ("halo"))->Lamp());
  EXPECT_EQ(glow->Shield(), static_cast<IColorInterface*>(&flash->shield));
  flash->shield.intensity = 0.25f;
  glow->PreRender();
  D3DXVECTOR3 at;
  glow->GetPosition(at);
  EXPECT_EQ(at, D3DXVECTOR3(0, 5, 0));
  EXPECT_FLOAT_EQ(glow->Lamp()->GetIntensity(), 0.25f);
  // The lamp's particle shows the colour scaled by the intensity.
  auto* particle = dynamic_cast<FXParticleClass*>(glow->Lamp()->Particle());
  ASSERT_NE(particle, nullptr);
  EXPECT_EQ(particle->GetColor(), ScaleColorRGB(0xFF40C0FF, 0.25f));
  // The point goes: the glow goes with it.
  point->MarkForRelease();
  CleanUp();
  EXPECT_TRUE(glow->_Is(BRU_MARKEDFORRELEASE));
  CleanUp();
}

// ---- Sound effects on the space channel ----

void WriteTone(const std::string& path) {
  const uint32_t rate = 8000, frames = 800;
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + frames * 2);
  f.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  f.write("data", 4);
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.2))));
}

class FXSoundTest : public FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    // The output mixes only when a test asks: no sound ends by the machine's
    // pace, only by the game's clock.
    platform::SetSoundOutputRenderedForTests(true);
    ASSERT_EQ(core.Init(nullptr), 0);
    SoundCore() = &core;
    const int32_t opened = engine.Init(nullptr);
    platform::SetSoundOutputRenderedForTests(false);
    ASSERT_EQ(opened, 0);
    engine.SetVolume(sgSpace, 1.0f);
    engine.SetFileFolder(dir.Path() + "/");
    SoundEngine() = &engine;
    savedRoot_ = DataRoot;
    DataRoot = "data/";
    std::filesystem::create_directories(dir.Path() + "/data/sounds");
    WriteTone(dir.Path() + "/data/sounds/blast.wav");
    WriteTone(dir.Path() + "/data/sounds/hum.wav");
    Lua("fx = {spark = {id = 'spark', type = 'particle'},\n"
        "  blast = {id = 'blast', type = 'sound', name = 'sounds/blast.wav', minrange = 50, maxrange = 500,"
        "           priority = 2},\n"
        "  hum = {id = 'hum', type = 'sound', name = 'sounds/hum.wav', loop = 1},\n"
        "  boom = {id = 'boom', type = 'burst', numParticles = 1, vmin = 1, vmax = 1, MinSize = 1, MaxSize = 1,"
        "          MinLifeTime = 9, MaxLifeTime = 9, particleID = 'spark', color = 'FFFFFFFF', friction = 0,"
        "          sounds = {{id = 'blast'}}}}");
    ReloadFxTemplates();
    blast = dynamic_cast<FXSoundClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, "blast"));
    ASSERT_NE(blast, nullptr);
    hum = dynamic_cast<FXSoundClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, "hum"));
    ASSERT_NE(hum, nullptr);
  }
  void TearDown() override {
    FXTest::TearDown();
    engine.StopThread();
    SoundEngine() = nullptr;
    SoundCore() = nullptr;
    DataRoot = savedRoot_;
  }
  TCustom3DSoundBuffer* Buffer() {
    TFastSoundBuffer* b = nullptr;
    return engine.Space()->GetBuffer(blast->SoundHandle(), &b) ? static_cast<TCustom3DSoundBuffer*>(b) : nullptr;
  }
  FXSoundClass* SoundUnder(TBaseRenderUnit* unit) {
    if (const auto* c = unit->Children())
      for (TBaseRenderUnit* u : *c)
        if (auto* s = dynamic_cast<FXSoundClass*>(u); s && !s->_Is(BRU_MARKEDFORRELEASE)) return s;
    return nullptr;
  }
  TBaseRenderUnit* Ship(const D3DXVECTOR3& at) { return UnitAt(at); }
  // The buffer that plays the sound effect's sound.
  static TCustom3DSoundBuffer* BufferOf(FXSoundClass* sound) {
    auto* link = sound ? dynamic_cast<TDynamicLink*>(sound->Link()) : nullptr;
    return link ? link->Buffer() : nullptr;
  }
  // A game object's effect playing the sound template at a standing ship of
  // its owner; it spawns its sound at the next game tick.
  TGameObjectFx* EffectObject(const std::string& name, FXSoundClass* templ, const D3DXVECTOR3& at) {
    auto* owner = new TBaseGameSceneObject(name + "_owner", obj);
    TBaseRenderUnit* ship = Ship(at);
    scenetest::Moving(ship, D3DXVECTOR3(0, 0, 0));
    owner->SetBRUHex(ship);
    auto* effect = new TGameObjectFx(name, obj);
    effect->fxLink->setValue(templ);
    effect->objId->setValue(owner);
    return effect;
  }
  // The space channel heard, as the game has it once it runs (it starts muted).
  void HearSpace() {
    engine.SetMuteTime(sgSpace, 10);
    engine.SetMute(sgSpace, false);
    engine.Tick(10);
  }
  // What a frame and a game tick do after a game object was deleted: the
  // render units marked for release go, and so does the object.
  void ReleaseDeleted() {
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    Tick(0);
  }
  vltest::TempDir dir;
  TSoundCore core;
  TSoundEngine engine;
  FXSoundClass* blast = nullptr;
  FXSoundClass* hum = nullptr;
  std::string savedRoot_;
};

TEST_F(FXSoundTest, TheTemplateAddsItsFileToTheSpaceChannel) {
  EXPECT_GE(blast->SoundHandle(), 0);
  EXPECT_EQ(blast->FileName(), "sounds/blast.wav");
  EXPECT_EQ(blast->MinRange(), 50);
  EXPECT_EQ(blast->MaxRange(), 500);
  EXPECT_EQ(blast->Priority(), 2);
  EXPECT_FALSE(blast->Loops());
  ASSERT_NE(Buffer(), nullptr);
}

TEST_F(FXSoundTest, ABurstsSoundPlaysAtTheBurstAndReleasesItselfWhenItEnds) {
  TBaseRenderUnit* ship = Ship({0, 40, 0});
  auto* burst = FXSpawn({"", HandleTextOf(TBaseRenderUnit::FindFXTemplate(nullptr, "boom")), HandleTextOf(ship), ""});
  ASSERT_NE(burst, nullptr);
  FXSoundClass* sound = SoundUnder(root);
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->Playing());
  TCustom3DSoundBuffer* b = Buffer();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->started);
  EXPECT_EQ(b->GetMinDistance(), 50);
  EXPECT_EQ(b->GetMaxDistance(), 500);
  EXPECT_EQ(b->GetPriorityDivisor(), 2);
  // Placed with the burst's source.
  root->SmartTransform(nullptr);
  EXPECT_EQ(b->GetPosition(), D3DXVECTOR3(0, 40, 0));
  // Asked to go while it plays, a spawned sound stays.
  sound->MarkForRelease();
  EXPECT_FALSE(sound->_Is(BRU_MARKEDFORRELEASE));
  // The sound plays to its end: the channel lets the link go, and the
  // effect releases itself.
  b->Stop();
  engine.Tick(0);
  DestroyManager().Process();
  EXPECT_FALSE(sound->Playing());
  EXPECT_TRUE(sound->_Is(BRU_MARKEDFORRELEASE));
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  DestroyManager().Process();
  EXPECT_EQ(SoundUnder(root), nullptr);
}

TEST_F(FXSoundTest, ASoundFollowingAMovingShipGetsALevelledSpeed) {
  struct Case {
    float speed, expected;
  } cases[] = {{0, 0}, {300, 400.2f}, {3000, 800 * (2 / 3.14f) * std::atan(10.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    TBaseRenderUnit* ship = Ship({5, 0, 0});
    scenetest::Moving(ship, D3DXVECTOR3(0, c.speed, 0));
    auto* sound = dynamic_cast<FXSoundClass*>(FXSpawn({"", HandleTextOf(blast), HandleTextOf(ship)}));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Followed(), ship);
    root->SmartTransform(nullptr);
    auto* link = dynamic_cast<TDynamicLink*>(sound->Link());
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->Buffer(), nullptr);
    const D3DXVECTOR3 v = link->Buffer()->GetVelocity();
    EXPECT_NEAR(v.y, c.expected, 0.1f);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(link->Buffer()->GetPosition(), D3DXVECTOR3(5, 0, 0));
    // The ship goes: the sound lets go of it and goes too.
    ship->MarkForRelease();
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    EXPECT_EQ(sound->Followed(), nullptr);
    EXPECT_TRUE(sound->_Is(BRU_MARKEDFORRELEASE));
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    engine.Tick(0);
  }
}

// A game object's effect playing a looping sound is deleted: its sound
// effect goes, the loop stops and its place among the sounds that may play is
// free. Two loops play near the listener and the nearer one's effect object
// is deleted; with two sounds let play (MAXPLAYCOUNT SPACE 1), a shot farther
// off than both is then heard at the channel's full volume, not held back.
TEST_F(FXSoundTest, ADeletedEffectObjectStopsItsLoopingSoundAndFreesItsSlot) {
  HearSpace();
  engine.SetMaxPlayCount(sgSpace, 1);
  TGameObjectFx* deleted = EffectObject("near", hum, {0, 50, 0});
  TGameObjectFx* kept = EffectObject("far", hum, {0, 60, 0});
  Tick(0);
  TCustom3DSoundBuffer* deletedLoop = BufferOf(dynamic_cast<FXSoundClass*>(deleted->GetBRUHex()));
  TCustom3DSoundBuffer* keptLoop = BufferOf(dynamic_cast<FXSoundClass*>(kept->GetBRUHex()));
  ASSERT_NE(deletedLoop, nullptr);
  ASSERT_NE(keptLoop, nullptr);
  ASSERT_NE(deletedLoop, keptLoop);
  EXPECT_TRUE(deletedLoop->IsLooping());
  deleted->Destroy();
  ReleaseDeleted();
  EXPECT_EQ(deletedLoop->Link(), nullptr);
  EXPECT_FALSE(deletedLoop->GetPlaying());
  EXPECT_TRUE(keptLoop->GetPlaying());

  TBaseRenderUnit* far = Ship({0, 400, 0});
  scenetest::Moving(far, D3DXVECTOR3(0, 0, 0));
  auto* shotEffect = dynamic_cast<FXSoundClass*>(FXSpawn({"", HandleTextOf(blast), HandleTextOf(far)}));
  TCustom3DSoundBuffer* shot = BufferOf(shotEffect);
  ASSERT_NE(shot, nullptr);
  root->SmartTransform(nullptr);
  engine.Tick(0);
  EXPECT_EQ(engine.Space()->GetLastCount(), 2) << "the kept loop and the shot";
  EXPECT_EQ(engine.Space()->Entry(0).buffer, keptLoop);
  EXPECT_EQ(engine.Space()->Entry(1).buffer, shot);
  EXPECT_TRUE(shot->GetPlaying());
  EXPECT_EQ(shot->GetVolume(), 0) << "a sound held back fades";
  EXPECT_TRUE(keptLoop->GetPlaying());
}

// A game object's effect playing a sound that does not loop is deleted: the
// sound plays on to its end (100 ms by the game's clock), then its effect
// releases itself.
TEST_F(FXSoundTest, AOneShotSoundOfADeletedEffectObjectPlaysToItsEnd) {
  HearSpace();
  TGameObjectFx* effect = EffectObject("shot", blast, {0, 50, 0});
  Tick(0);
  auto* sound = dynamic_cast<FXSoundClass*>(effect->GetBRUHex());
  TCustom3DSoundBuffer* b = BufferOf(sound);
  ASSERT_NE(b, nullptr);
  effect->Destroy();
  ReleaseDeleted();
  engine.Tick(99);
  DestroyManager().Process();
  EXPECT_TRUE(sound->Playing()) << "99 ms of 100 played";
  EXPECT_FALSE(sound->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_TRUE(b->GetPlaying());
  EXPECT_EQ(b->GetVolume(), 0);
  engine.Tick(1);
  DestroyManager().Process();
  EXPECT_FALSE(sound->Playing());
  EXPECT_TRUE(sound->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_FALSE(b->GetPlaying());
}

TEST_F(FXSoundTest, WithSoundOffNoSoundEffectIsSpawned) {
  ISoundEngine* real = SoundEngine();
  TSoundGag gag;
  SoundEngine() = &gag;
  TBaseRenderUnit* ship = Ship({0, 0, 0});
  EXPECT_EQ(FXSpawn({"", HandleTextOf(blast), HandleTextOf(ship)}), nullptr);
  FXSpawn({"", HandleTextOf(TBaseRenderUnit::FindFXTemplate(nullptr, "boom")), HandleTextOf(ship), ""});
  EXPECT_EQ(SoundUnder(root), nullptr);
  SoundEngine() = real;
}

TEST(SoundEffectSpeed, GrowsWithTheSpeedAndLevelsOffNear800) {
  EXPECT_EQ(SoundEffectSpeed(0), 0);
  EXPECT_NEAR(SoundEffectSpeed(300), 400.2f, 0.1f);
  EXPECT_LT(SoundEffectSpeed(1e6f), 800 * 2 / 3.14f * 1.5708f + 0.01f);
}

// Effects and game objects keep the template handles they were given; a
// second reload must not turn those into unknown handles.
TEST_F(FXBurstTest, TheHandlesOfTemplatesReplacedByAReloadStillSpawn) {
  const std::string before = HandleTextOf(Templ("boom"));
  ReloadFxTemplates();
  ReloadFxTemplates();
  const std::string after = HandleTextOf(Templ("boom"));
  ASSERT_NE(after, before);
  TBaseRenderUnit* ship = Target({0, 0, 0});
  for (const std::string& handle : {before, after}) {
    SCOPED_TRACE(handle);
    TBaseRenderUnit* burst = nullptr;
    EXPECT_EQ(FirstReport([&] { burst = FXSpawn({"", handle, HandleTextOf(ship), ""}); }), "");
    EXPECT_NE(dynamic_cast<FXBurstClass*>(burst), nullptr);
  }
}

}  // namespace
