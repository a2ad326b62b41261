// The text-list spawner with good, forged and stale handles, and the
// configurations.
#include "fx/FXTestSupport.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_DynamicPosition.h"

namespace {

using fxtest::FXTest;
using vltest::FirstReport;

// An effect of a chosen row of the spawner, keeping what it was given.
class TestEffect : public FXBaseClass {
 public:
  VL_BRU_CLASS(TestEffect)
  FXSpawnKind SpawnKind() const override { return kind; }
  // Takes a full copy, so a test can read the row after the spawn has returned. The pointer must
  // not be null.
  void SetFromDescStruct(const FXDescrStruct* d) override { desc = *d; }
  // Keeps only the pointer. The spawner releases the configuration, so a test may compare this
  // later but should not call through it once the destroy queue has run.
  void SetFromDescStruct2(IEngineObject* c) override { config = c; }
  FXSpawnKind kind = FXSpawnKind::None;
  FXDescrStruct desc;
  IEngineObject* config = nullptr;

 private:
  friend class TBaseRenderUnit;
  TestEffect() = default;
};

// Gives each test effect templates with a chosen row of the spawner and plain units as their
// targets. The templates are found by handle, so it does no harm that they share one name.
class FXSpawnTest : public FXTest {
 protected:
  // The template has no parent. It is entered in the global list, where FXSpawn looks handles up,
  // and in templates_, from which TearDown frees it.
  TestEffect* Template(FXSpawnKind kind) {
    auto* t = static_cast<TestEffect*>(TestEffect::NewUnit(nullptr));
    t->kind = kind;
    t->SetName("t");
    FXTemplates().push_back(t);
    templates_.push_back(t);
    return t;
  }
  // The templates are freed before the base fixture takes down the world they were made in.
  void TearDown() override {
    for (TestEffect* t : templates_) t->Free();
    FXTest::TearDown();
  }
  TBaseRenderUnit* Target() {
    auto* u = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
    root->AddChild(u);
    return u;
  }
  std::vector<TestEffect*> templates_;
};

// Exactly eight upper-case hex digits: "0000012A" passes, "12A" and "0000012a" do not.
bool IsHex8(const std::string& s) {
  return s.size() == 8 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST_F(FXSpawnTest, AGoodListSpawnsUnderTheRootWithItsRowFilled) {
  TestEffect* burst = Template(FXSpawnKind::Burst);
  TBaseRenderUnit* target = Target();
  // A burst list is an empty lead entry, the template, the target and the name of a helper on it.
  // The row must hold the target as a unit, looked up from its handle, and the helper as plain
  // text.
  auto* fx = dynamic_cast<TestEffect*>(FXSpawn({"", HandleTextOf(burst), HandleTextOf(target), "muzzle"}));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Parent(), root);
  EXPECT_EQ(fx->GetTemplate(), burst);
  EXPECT_TRUE(IsHex8(fx->GetName())) << fx->GetName();
  EXPECT_EQ(fx->desc.burst.target, target);
  EXPECT_EQ(fx->desc.burst.helper, "muzzle");

  TestEffect* smoke = Template(FXSpawnKind::Smoke);
  TBaseRenderUnit* puff = FXSpawn({"", HandleTextOf(smoke), HandleTextOf(target), ""});
  ASSERT_NE(puff, nullptr);
  EXPECT_EQ(puff->GetName().substr(0, 6), "smoke_");
  EXPECT_TRUE(IsHex8(puff->GetName().substr(6))) << puff->GetName();

  // The shield sits on its ship.
  TestEffect* shield = Template(FXSpawnKind::Shield);
  // The burst effect spawned above serves as the unit that hit the shield. This shows that a
  // handle given to a spawned effect can be used in a later list.
  auto* s = dynamic_cast<TestEffect*>(FXSpawn({"", HandleTextOf(shield), HandleTextOf(target), HandleTextOf(fx)}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Parent(), target);
  EXPECT_EQ(s->desc.shield.spawner, fx);
}

TEST_F(FXSpawnTest, ForgedAndStaleHandlesAreReportedAndNothingIsSpawned) {
  TestEffect* burst = Template(FXSpawnKind::Burst);
  TBaseRenderUnit* target = Target();
  TBaseRenderUnit* gone = Target();
  // The text is taken while the unit still lives. The three steps after it mark the unit, drop it
  // from the child lists and destroy it, which leaves a handle that was once good.
  const std::string goneHandle = HandleTextOf(gone);
  gone->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  TestEffect* freed = Template(FXSpawnKind::Burst);
  const std::string freedHandle = HandleTextOf(freed);
  // The template just added is the last entry. It is taken out before it is freed here, or
  // TearDown would free it a second time.
  templates_.pop_back();
  freed->Free();
  // Counted after the set-up is finished, so that a later difference could only come from the
  // refused lists.
  const size_t children = root->Children()->size();
  const std::string t = HandleTextOf(burst), u = HandleTextOf(target);
  // Each list has one bad entry, first the lead entry, then the template, then the target. The
  // report therefore names the entry that was refused and not a later one.
  const struct {
    std::vector<std::string> list;
    std::string report;
  } cases[] = {
      {{"burst", t, u}, "FXSpawn: [burst][" + t + "] script must give hex"},
      {{"", "abc", u}, "Exception ads2i: _str=abc: FXSpawn: template: abc, fxtype: "},
      // A live unit that is no template, a handle never given, a freed template.
      {{"", u, u}, "FXSpawn: template: " + u + ", fxtype: : no effect template of this handle"},
      {{"", "987654", u}, "FXSpawn: template: 987654, fxtype: : no effect template of this handle"},
      {{"", freedHandle, u}, "FXSpawn: template: " + freedHandle + ", fxtype: : no effect template of this handle"},
      {{"", t, goneHandle}, "FXSpawn: fxdesc.BurstTargetBRU: no unit of handle " + goneHandle},
      {{"", t, ""}, "ads2i: _str=\"\": fxdesc.BurstTargetBRU"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstReport([&] { FXSpawn(c.list); }), c.report);
  EXPECT_EQ(root->Children()->size(), children);
}

TEST_F(FXSpawnTest, RowsThatSpawnNothing) {
  TBaseRenderUnit* target = Target();
  // Sound is off (no sound engine): no sound effect and no report.
  TestEffect* sound = Template(FXSpawnKind::Sound);
  // The inner check and the outer one belong together: the spawn gives null, and it does so
  // without a report, unlike the refused lists.
  EXPECT_EQ(FirstReport([&] { EXPECT_EQ(FXSpawn({"", HandleTextOf(sound), HandleTextOf(target)}), nullptr); }), "");
  // A class without a row.
  TestEffect* plain = Template(FXSpawnKind::None);
  EXPECT_EQ(FXSpawn({"", HandleTextOf(plain), HandleTextOf(target)}), nullptr);
  // A sphere list must have six entries; it is refused before any is read.
  TestEffect* sphere = Template(FXSpawnKind::Sphere);
  // The entry "x" is no handle either, yet the report is about the number of entries. This proves
  // that the count is checked before the target is looked up.
  EXPECT_EQ(FirstReport([&] { FXSpawn({"", HandleTextOf(sphere), "x", "1", "FF00FF00"}); }),
            "FXSpawn: sphere: 6 entries expected, got 5");
  auto* s = dynamic_cast<TestEffect*>(FXSpawn({"", HandleTextOf(sphere), HandleTextOf(target), "2.5", "FF00FF00", "0.5"}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Parent(), target);
  EXPECT_FLOAT_EQ(s->desc.sphere.radius, 2.5f);
  EXPECT_EQ(s->desc.sphere.color, 0xFF00FF00u);
  // Poor effects: SpawnAt builds no list.
  TestEffect* burst = Template(FXSpawnKind::Burst);
  EXPECT_NE(FXBaseClass::SpawnAt(burst, target, 3), nullptr);
  // The same call succeeded just before with the same arguments, so the setting alone makes it
  // return null.
  SetIni("poorfx", "1");
  EXPECT_EQ(FXBaseClass::SpawnAt(burst, target, 3), nullptr);
}

TEST_F(FXSpawnTest, ALaserStartsOnAShipOrOnAPartOfOne) {
  TestEffect* laser = Template(FXSpawnKind::Laser);
  TBaseRenderUnit* ship = Target();
  ship->_Include(BRU_SHIP);
  // The turret is a child of the ship and carries its own flag, so the spawner can accept it as a
  // part and find the ship above it.
  auto* turret = TBaseRenderUnit::Create<TBaseRenderUnit>(ship);
  ship->AddChild(turret);
  turret->_Include(BRU_TURRET);
  TBaseRenderUnit* rock = Target();
  const std::string l = HandleTextOf(laser), e = HandleTextOf(rock);
  auto* fx = dynamic_cast<TestEffect*>(FXSpawn({"", l, HandleTextOf(turret), "gun", e, "coll"}));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->desc.laser.startUnit, turret);
  EXPECT_EQ(fx->desc.laser.endHelper, "coll");
  EXPECT_EQ(FirstReport([&] { FXSpawn({"", l, e, "", e, ""}); }), "FXSpawn: unknown attaker obj type");
  // The flag gets the rock past the check of its type. It hangs directly under the root, though,
  // so no ship is found among its parents and a different report follows.
  rock->_Include(BRU_SHIPPART);
  EXPECT_EQ(FirstReport([&] { FXSpawn({"", l, e, "", e, ""}); }), "FXSpawn: not fgo.GetParentShip(TObject(bru))");
}

TEST_F(FXSpawnTest, ConfigurationsSpawnUnderTheirParentAndAreReleased) {
  TestEffect* bullet = Template(FXSpawnKind::None);
  TBaseRenderUnit* turret = Target();
  turret->_Include(BRU_TURRET);
  TBaseRenderUnit* target = Target();
  FXConfigBulletClass* cfg = FXConfigurator().CreateBulletConfig();
  cfg->SetData(turret, "gun", target);
  EXPECT_EQ(cfg->StartUnit(), turret);  // no "burel" child: the turret itself
  auto* barrel = TBaseRenderUnit::Create<TBaseRenderUnit>(turret);
  barrel->SetName("burel");
  turret->AddChild(barrel);
  // The start unit is chosen inside SetData, so it has to be called again before the new barrel is
  // picked up.
  cfg->SetData(turret, "gun", target);
  EXPECT_EQ(cfg->StartUnit(), barrel);
  auto* fx = dynamic_cast<TestEffect*>(bullet->SpawnEffect2(cfg));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Parent(), root);
  EXPECT_EQ(fx->config, static_cast<IEngineObject*>(cfg));
  EXPECT_EQ(cfg->GetOwner(), fx);
  // The spawn made the effect the owner and released the configuration, so the test does not free
  // it. It can still be read here because the destroy queue has not run yet. The configurations
  // below are never spawned and are freed by hand.
  EXPECT_TRUE(cfg->IsReleased());
  DestroyManager().Process();

  FXConfigBurstBase* hit = FXConfigurator().CreateBurstConfig();
  EXPECT_EQ(FirstReport([&] { hit->SetDataDynamicPos(target, "x"); }),
            "FXConfigBurstClass.SetDataDynamicPos: not supported");
  // A burst accepts missing hit information. It then still names the root as its parent, but has
  // no owner until one is set.
  hit->SetDataCollise(target, nullptr);
  EXPECT_EQ(hit->GetParent(), root);
  EXPECT_EQ(FirstReport([&] { hit->GetOwner(); }), "FXConfigBase.GetOwner: Owner = nil: use set owner");
  hit->Free();
  FXConfigBurstBase* follow = FXConfigurator().CreateBurstDynamicPosConfig();
  EXPECT_EQ(FirstReport([&] { follow->SetDataCollise(target, nullptr); }),
            "FXConfigBurstDynamicPosClass.SetDataCollise: not supported");
  follow->Free();
  FXConfigDefectClass* mark = FXConfigurator().CreateDefectConfig();
  auto* info = new CollisionInformatorClass(target, target);
  mark->SetData(target, info, 1.5f);
  EXPECT_EQ(mark->GetParent(), target);
  EXPECT_FLOAT_EQ(mark->GetSizeFactor(), 1.5f);
  void* out = nullptr;
  EXPECT_EQ(mark->QueryInterface(IID_IFXConfigBase, &out), S_OK);
  // The configuration answers for the hit information too, by handing out the object it was given
  // and not one of its own. The cast below makes the pointers comparable as the same interface.
  EXPECT_EQ(mark->QueryInterface(IID_IBRUCollisionInfo, &out), S_OK);
  EXPECT_EQ(out, static_cast<IBRUCollisionInfo*>(info));
  info->Free();
  mark->Free();
}

TEST_F(FXSpawnTest, ConfigurationsHandOutPositionsCarriedByTheirEffect) {
  TestEffect* templ = Template(FXSpawnKind::None);
  TBaseRenderUnit* gun = Target();
  TBaseRenderUnit* target = Target();
  // A bullet starts at its gun and flies at its target.
  FXConfigBulletClass* bullet = FXConfigurator().CreateBulletConfig();
  bullet->SetData(gun, "", target);
  auto* fx = dynamic_cast<TestEffect*>(templ->SpawnEffect2(bullet));
  ASSERT_NE(fx, nullptr);
  // Asks a configuration for one of its positions and returns the unit that position follows, or
  // null if the interface is not offered.
  auto unitOf = [](FXConfigBase* cfg, const TGUID& iid) {
    void* out = nullptr;
    TBaseRenderUnit* unit = nullptr;
    if (cfg->QueryInterface(iid, &out) == S_OK) static_cast<IDynamicTargetPosition*>(out)->GetUnit(unit);
    return unit;
  };
  // Both positions are asked for before the destroy queue runs, as the spawn has already released
  // the bullet's configuration.
  EXPECT_EQ(unitOf(bullet, IID_IFXInitiator), gun);
  EXPECT_EQ(unitOf(bullet, IID_IFXTarget), target);
  DestroyManager().Process();
  // A burst at a hit that does not sit on the hit unit follows a helper of the root at the point.
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 5, 6, 7);
  target->SetTransformMatrix(at);
  root->SmartTransform(nullptr);
  auto* info = new CollisionInformatorClass(fx, target);
  // The point differs from the target's place at (5, 6, 7), so the helper's position shows which
  // of the two was used.
  info->SetPoint(D3DXVECTOR3(1, 2, 3));
  FXConfigBurstBase* hit = FXConfigurator().CreateBurstConfig();
  hit->SetDataCollise(target, info);
  // The position is carried by the owner, so one must be set before it is asked for. No spawn does
  // this here, and the effect from the bullet stands in.
  hit->SetOwner(fx);
  TBaseRenderUnit* helper = unitOf(hit, IID_IFXInitiator);
  ASSERT_NE(helper, nullptr);
  D3DXVECTOR3 p;
  helper->GetPosition(p);
  EXPECT_EQ(helper->GetName().substr(0, 9), "!attached");
  EXPECT_EQ(p, D3DXVECTOR3(1, 2, 3));
  hit->Free();
  info->Free();
  // A burst following a firing unit: a helper at the unit's place.
  FXConfigBurstBase* follow = FXConfigurator().CreateBurstDynamicPosConfig();
  // With no helper name the unit's own place counts, so the new helper must be at (5, 6, 7) and
  // not at the earlier hit point.
  follow->SetDataDynamicPos(target, "");
  follow->SetOwner(fx);
  helper = unitOf(follow, IID_IFXInitiator);
  ASSERT_NE(helper, nullptr);
  helper->GetPosition(p);
  EXPECT_EQ(p, D3DXVECTOR3(5, 6, 7));
  follow->Free();
}

}  // namespace
