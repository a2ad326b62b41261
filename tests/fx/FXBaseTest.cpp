// The effect unit: life fraction, the bullet's moving state, sound templates
// from the fx table, copies and the position query.
#include "fx/FXTestSupport.h"
#include "sound/SE_SoundEngine.h"

namespace {

using fxtest::FXTest;
using vltest::FirstReport;

TEST(FXLife, TheFractionRunsFromOneToZeroAndAZeroTotalIsSpent) {
  const struct {
    float total, remaining, fraction;
  } cases[] = {{2, 2, 1}, {2, 1, 0.5f}, {2, 0, 0}, {4, 3, 0.75f},
               // No life at all: spent, not a division by zero.
               {0, 0, 0}, {0, 5, 0}};
  // Elsewhere the fraction is remaining / total, for example 3 / 4 = 0.75. A total of zero gives 0
  // whatever remains, so the last case, with 5 left, counts as spent too.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(FXBaseClass::LifeFraction(c.total, c.remaining), c.fraction) << c.total << " " << c.remaining;
}

TEST(FXLife, AKineticParticleWithEqualSizesKeepsItsStartSizeAndMoves) {
  KineticParticleClass k;
  k.startSize = k.endSize = 3;
  k.velocity = D3DXVECTOR3(10, 0, 0);
  k.SetLifeTime(1);
  for (int i = 0; i < 4; ++i) {
    // Age comes first because UpdateSize and Move take no time of their own and work from the step
    // it was given.
    k.Age(0.25f);
    k.UpdateSize();
    k.Move();
    EXPECT_FLOAT_EQ(k.size, 3);
  }
  // Four steps of 0.25 s at 10 units per second make 10 units.
  EXPECT_FLOAT_EQ(k.position.x, 10);
  // The fraction is taken before the step: 0.25 of the life was left.
  EXPECT_FLOAT_EQ(k.lifeFraction, 0.25f);
  KineticParticleClass blend;
  blend.startColor = 0xFFFF0000;
  blend.endColor = 0x000000FF;
  blend.SetLifeTime(2);
  blend.Age(1);  // fraction 1: still the start colour
  blend.UpdateColor();
  EXPECT_EQ(blend.color, 0xFFFF0000u);
  blend.Age(1);  // fraction 0.5: half way
  blend.UpdateColor();
  // Each channel is blended by itself: alpha and red fall from 0xFF and blue rises to it, and half
  // of 255, 127.5, comes out as 0x80.
  EXPECT_EQ(blend.color, 0x80800080u);
  auto copy = blend.Copy();
  // A copy starts a fresh life at fraction 1 although its source is at 0.5, but it takes over the
  // colour the source has now.
  EXPECT_EQ(copy->lifeFraction, 1);
  EXPECT_EQ(copy->color, blend.color);
}

// The sound ids an effect of these fx entries takes.
std::vector<std::string> SoundsOf(const std::string& table) {
  // This replaces the whole global fx table, so entries of an earlier call cannot leak into this
  // one.
  LuaMachine()->RunCommand("fx = " + table);
  auto* e = static_cast<FXBaseClass*>(FXBaseClass::NewUnit(nullptr));
  e->CreateFromLua("e");
  std::vector<std::string> ids;
  // Sounds() may be null when the entry yields no list, which callers see as an empty result. The
  // ids are copied out before the unit is freed.
  if (e->Sounds())
    for (const auto& s : *e->Sounds()) ids.push_back(s.id);
  e->Free();
  return ids;
}

class FXSounds : public FXTest {};

TEST_F(FXSounds, ThePlayersSoundsComeFirstAndAnEmptyIdEndsTheList) {
  // Only b carries the player mark. If a marked entry is reached in the list, the unmarked ones
  // are dropped; if none is reached, all of them are kept.
  const std::string sounds = "a = {id = 'a', type = 'sound'}, b = {id = 'b', type = 'sound', player = 1},"
                             "c = {id = 'c', type = 'sound'}";
  const struct {
    const char* list;
    std::vector<std::string> ids;
  } cases[] = {
      {"{{id = 'a'}, {id = 'b'}}", {"b"}},                // only the marked one
      {"{{id = 'a'}, {id = 'c'}}", {"a", "c"}},           // none marked: all
      {"{{id = 'a'}, {id = ''}, {id = 'b'}}", {"a"}},     // stops at the empty id, in both passes
      {"{}", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SoundsOf("{e = {id = 'e', sounds = " + std::string(c.list) + "}, " + sounds + "}"), c.ids)
        << c.list;
  // With poorfx set even a sound marked for the player is left out, so the list stays empty.
  SetIni("poorfx", "1");
  EXPECT_TRUE(SoundsOf("{e = {id = 'e', sounds = {{id = 'b'}}}, " + sounds + "}").empty());
}

TEST_F(FXSounds, AnEntryWhoseIdIsNotItsKeyIsReported) {
  Lua("fx = {e = {id = 'other'}}");
  auto* e = static_cast<FXBaseClass*>(FXBaseClass::NewUnit(nullptr));
  EXPECT_EQ(FirstReport([&] { e->CreateFromLua("e"); }), "FXE int err: fx[\"e\"].id <> e");
  e->Free();
}

TEST_F(FXSounds, CopiesShareTheSoundListAndSilenceResolvesNothing) {
  Lua("fx = {e = {id = 'e', sounds = {{id = 's'}}}, s = {id = 's', type = 'sound'}}");
  auto* e = static_cast<FXBaseClass*>(FXBaseClass::NewUnit(nullptr));
  e->CreateFromLua("e");
  auto* copy = static_cast<FXBaseClass*>(e->CreateCopy(e->GetClass(), root));
  // The same pointer is expected, not an equal list: what one copy resolves is then seen by the
  // template and its other copies.
  EXPECT_EQ(copy->Sounds(), e->Sounds());
  FXDescrStruct d;
  copy->SpawnSounds(root, &d);  // no sound engine: nothing happens
  EXPECT_EQ(e->Sounds()->front().templ, nullptr);
  copy->Free();
  e->Free();
}

TEST_F(FXSounds, WithSoundOnTheTemplatesAreSpawnedOnTheUnitAndResolvedOnce) {
  TSoundEngine engine;  // on, never started: spawning asks it nothing more
  // The global now points at a local engine, so it has to be set back to null before this test
  // returns.
  SoundEngine() = &engine;
  Lua("fx = {e = {id = 'e', sounds = {{id = 's'}}}, s = {id = 's', type = 'sound'}}");
  auto* sound = static_cast<FXBaseClass*>(FXBaseClass::NewUnit(nullptr));
  sound->SetName("s");
  // The spawner finds the sound by its name among the registered templates, so it must be
  // registered before SpawnSounds runs.
  FXTemplates().push_back(sound);
  auto* e = static_cast<FXBaseClass*>(FXBaseClass::NewUnit(nullptr));
  e->CreateFromLua("e");
  auto* copy = static_cast<FXBaseClass*>(e->CreateCopy(e->GetClass(), root));
  auto* ship = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(ship);
  FXDescrStruct d;
  d.sound.target = ship;
  copy->SpawnSounds(ship, &d);
  // Resolved through the copy, resolved for the template too.
  EXPECT_EQ(e->Sounds()->front().templ, sound);
  ASSERT_NE(ship->Children(), nullptr);
  TBaseRenderUnit* played = ship->Children()->back();
  EXPECT_EQ(played->GetTemplate(), sound);
  // The sound and its ship subscribe to each other, so the link is checked in both directions.
  EXPECT_TRUE(ship->IsSubscriber(played));
  EXPECT_TRUE(played->IsSubscriber(ship));
  EXPECT_EQ(FirstReport([&] { copy->SpawnSounds(ship, nullptr); }), "FXBaseClass.SpawnSounds: _pdesc=nil");
  SoundEngine() = nullptr;
  copy->Free();
  e->Free();
  // The list holds a plain pointer to the sound, so it is emptied before the sound is freed.
  FXTemplates().clear();
  sound->Free();
}

TEST_F(FXTest, ThePositionQueryAnswersOnlyWhileTheSourceHasItsUnit) {
  auto* e = static_cast<FXBaseClass*>(FXBaseClass::NewUnit(nullptr));
  // Starting from a non-null pointer shows that a refused query clears the result itself.
  void* out = e;
  EXPECT_EQ(e->QueryInterface(IID_IFXPosition, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  auto* followed = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(followed);
  e->SetPositionSource(followed);
  ASSERT_EQ(e->QueryInterface(IID_IFXPosition, &out), S_OK);
  EXPECT_EQ(static_cast<IFXPosition*>(out)->GetCarrierObject(), followed);
  // The followed unit goes: the source keeps its last place but has no unit.
  followed->MarkForRelease();
  // Marking alone is not enough for this check: the unit is taken out of the child lists, then the
  // destroy manager is run, and only then is the source expected to have lost its unit.
  root->CleanChildLists();
  DestroyManager().Process();
  EXPECT_EQ(e->QueryInterface(IID_IFXPosition, &out), E_NOINTERFACE);
  EXPECT_EQ(e->GetCarrierObject(), nullptr);
  e->Free();
  DestroyManager().Process();
}

TEST(FXEvents, PollCallsTheActionOnEveryItemMeetingTheCondition) {
  struct Items : IEventItemIterator {
    std::vector<int> v{1, 2, 3, 4};
    size_t i = 0;
    void Reset() override { i = 0; }
    bool Next(void*& item) override {
      if (i >= v.size()) return false;
      item = &v[i++];
      return true;
    }
  } items;
  std::vector<int> hit;
  EventConditionManagerClass m;
  m.AddEntry({[](void* it, int32_t p) { return *static_cast<int*>(it) % p == 0; },
              [&](void* it, int32_t) {
                hit.push_back(*static_cast<int*>(it));
                return true;
              },
              &items, 2});
  // Two polls give 2 and 4 twice, so each poll has to start the iterator over; otherwise the
  // second would find it at its end and add nothing.
  m.Poll();
  m.Poll();
  EXPECT_EQ(hit, (std::vector<int>{2, 4, 2, 4}));
  // An entry is removed by its iterator, not by its condition or action.
  m.RemoveEntry(&items);
  EXPECT_EQ(m.Count(), 0u);
}

}  // namespace
