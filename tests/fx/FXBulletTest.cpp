// Gun tracers: flight, hits against the sphere trees of the engine's ships,
// hit bursts on "coll" helpers, expiry, the quad's shape, and the template
// keys.
#include <gtest/gtest.h>

#include <cmath>

#include "FXTestSupport.h"
#include "core/Handles.h"
#include "game/ge_events.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Templates.h"
#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_ShipsOps.h"
#include "scene/SceneMotion.h"
#include "scene/SceneTestFixture.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

using scenetest::Moving;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return D3DXVec3Length(&d);
}

// A burst template: the text-list spawner starts it on the helper it names.
class TestBurst : public FXBaseClass {
 public:
  VL_BRU_CLASS(TestBurst)
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Burst; }
  // Keeps the targets of the descriptor so that tests can see where an effect was started. A null
  // descriptor leaves all fields as they were.
  void SetFromDescStruct(const FXDescrStruct* d) override {
    if (!d) return;
    target = d->burst.target;
    smokeTarget = d->smoke.target;
    mesh = d->mesh.target;
    destination = d->mesh.destination;
    directed = d->mesh.directed;
  }
  TBaseRenderUnit *target = nullptr, *smokeTarget = nullptr, *mesh = nullptr, *destination = nullptr;
  uint8_t directed = 0;

 private:
  // The constructor is private, so units are made through the base class's factory functions,
  // which need this access.
  friend class TBaseRenderUnit;
  TestBurst() = default;
};

// A collision event that counts its firings and keeps its data.
class CountingEvent : public TEngineObject, public IGameCollisionEvent {
 public:
  const char* ClassName() const override { return "CountingEvent"; }
  void Event() override { ++fired; }
  // The data is kept as a bare pointer and not owned; tests only compare it with the object they
  // expect.
  void SetEventData(TEngineObject* d) override { data = d; }
  TEngineObject* GetEventObject() override { return this; }
  int fired = 0;
  TEngineObject* data = nullptr;
};

class PlainUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(PlainUnit)

 private:
  friend class TBaseRenderUnit;
  PlainUnit() = default;
};

class FXBulletTest : public fxtest::FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    // A 100 x 100 plate in the z = 0 plane facing -z, in one sphere of radius 80.
    scenetest::LoadPlateModel(dir, tree);
  }
  void TearDown() override {
    // Templates are dropped before the base fixture goes down, and any report made during either
    // step fails the test.
    for (const std::string& r : vltest::Reports([&] { for (TBaseRenderUnit* t : templates) Drop(t); FXTest::TearDown(); })) ADD_FAILURE() << r;
  }

  TBaseRenderUnit* UnitAt(const std::string& name, const D3DXVECTOR3& at) {
    TBaseRenderUnit* u = TBaseRenderUnit::Create<PlainUnit>(root);
    u->SetName(name);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, at.x, at.y, at.z);
    u->SetTransformMatrix(m);
    root->AddChild(u);
    // Brings the transforms up to date after the unit is added, so that positions read later in
    // the test include its place.
    root->SmartTransform(nullptr);
    return u;
  }
  // The plate as a ship of the engine (bounding radius 173: hits need its triangles).
  TBaseRenderUnit* Plate(const D3DXVECTOR3& velocity) {
    TBaseRenderUnit* t = UnitAt("plate", {0, 0, 0});
    // Half the box diagonal is sqrt(3 * 100 * 100), about 173, while the plate reaches only 50 to
    // each side. Passing the bounding sphere therefore proves no hit; the triangles decide.
    t->boxMin = D3DXVECTOR3(-100, -100, -100);
    t->boxMax = D3DXVECTOR3(100, 100, 100);
    Moving(t, velocity);
    MeshGeometryClass* lowpoly = PhysicOpsOf(t)->GetMeshGeometry();
    // The mesh has to be loaded before the sphere tree is built, since the tree is built over it.
    lowpoly->LoadFromCM("lowpoly", tree);
    BuildBSphereTree(t, tree, lowpoly, false);
    // Shots look for their hits among the ships listed here, so the plate must be added before a
    // bullet is fired.
    GameOpsOf(root)->GetShipsOps()->AddCreatedShip(t);
    root->SmartTransform(nullptr);
    return t;
  }
  FXBulletClass* Template(const std::string& extra = "") {
    // The extra text lands inside the tracer's own table, behind the bursts, so it must begin with
    // a comma.
    Lua("fx = {hit = {id = 'hit', type = 'test'}, tracer = {id = 'tracer', type = 'bullet', velocity = 400, "
        "lifetime = 1, len = 30, startsize = 2, color = 'FFFFC040', bursts = {{id = 'hit', size = 3}}" +
        extra + "}}");
    // The burst goes in first and so is always templates[0], which several tests rely on. It is
    // found by its name, not built from its fx entry.
    auto* burst = static_cast<TestBurst*>(TestBurst::NewUnit(nullptr));
    burst->SetName("hit");
    RegisterFXTemplate(burst);
    templates.push_back(burst);
    auto* t = static_cast<FXBulletClass*>(FXBulletClass::NewUnit(nullptr));
    t->CreateFromLua("tracer");
    RegisterFXTemplate(t);
    templates.push_back(t);
    return t;
  }
  // Ticks until the bullet is spent; the number of ticks, or -1 after max.
  static int FlyOut(FXBulletClass* b, float ms, int max = 200) {
    for (int i = 1; i <= max; ++i) {
      b->_Tick(ms);
      // A spent bullet is only marked here and not yet destroyed, which is why tests may still
      // read its position, colour and collision after this returns.
      if (b->_Is(BRU_MARKEDFORRELEASE)) return i;
    }
    return -1;
  }
  // The bursts started on a helper of the unit.
  std::vector<TestBurst*> BurstsOn(TBaseRenderUnit* unit) {
    std::vector<TestBurst*> out;
    for (TBaseRenderUnit* c : *root->Children()) {
      auto* b = dynamic_cast<TestBurst*>(c);
      if (!b || !b->target) continue;
      auto* h = dynamic_cast<HelperClass*>(b->target);
      // The helper hangs two levels below the ship, on one of its parts, so the ship is the parent
      // of its parent.
      if (h && h->GetHelperName() == "coll" && h->Parent() && h->Parent()->Parent() == unit) out.push_back(b);
    }
    return out;
  }

  // Fires at a plate moving at plateVelocity (a resting plate is found
  // before the flight, a moving one in flight) and checks the hit.
  void StrikesThePlate(const D3DXVECTOR3& plateVelocity) {
    FXBulletClass* t = Template();
    TBaseRenderUnit* plate = Plate(plateVelocity);
    // The shot flies at x = 10 rather than through the centre, so a hit point wrongly taken from
    // the plate's origin would show. It has 200 units to go, which at 400 per second takes 0.5 s,
    // or ten ticks of 50 ms.
    FXBulletClass* b = FireBullet(t, UnitAt("gun", {10, 0, -200}), "", UnitAt("aim", {10, 0, 200}));
    ASSERT_NE(b, nullptr);
    EXPECT_LT(Distance(b->Particle().velocity, D3DXVECTOR3(0, 0, 400)), 1e-3f);
    // 20 units a tick: the plate at z = 0 is reached within ten.
    const int ticks = FlyOut(b, 50);
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, 10);
    ASSERT_NE(b->LastCollision(), nullptr);
    D3DXVECTOR3 at;
    // The bullet is left at the hit point itself, not at the end of the step in which it struck.
    b->GetPosition(at);
    EXPECT_NEAR(at.z, 0, 1e-3f);
    EXPECT_NEAR(at.x, 10, 1e-3f);
    // Colour zero is how a spent bullet goes invisible; an expired one gets the same, so only
    // LastCollision tells the two apart.
    EXPECT_EQ(b->Particle().color, 0u);
    // The hit as game code reads it.
    void* p = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IBRUCollisionInfo, &p), S_OK);
    auto* info = static_cast<IBRUCollisionInfo*>(p);
    EXPECT_EQ(info->GetCollidedUnit(), plate);
    D3DXVECTOR3 point;
    info->GetCollisionPoint(point);
    EXPECT_NEAR(point.z, 0, 1e-3f);
    // One burst on a "coll" helper of the plate at the hit.
    const std::vector<TestBurst*> bursts = BurstsOn(plate);
    ASSERT_EQ(bursts.size(), 1u);
    D3DXVECTOR3 h;
    bursts[0]->target->GetPosition(h);
    EXPECT_NEAR(h.x, 10, 1e-3f);
    EXPECT_NEAR(h.z, 0, 1e-3f);
  }

  vltest::TempDir dir;
  CMTreeClass tree;
  // Templates the test has to drop itself; anything a test creates or loads as a template must be
  // added here.
  std::vector<TBaseRenderUnit*> templates;
};

TEST_F(FXBulletTest, TheTemplateReadsItsKeys) {
  FXBulletClass* t = Template(", rnd_length_from = 0.5, rnd_length_to = 1.5");
  EXPECT_FLOAT_EQ(t->StartSpeed(), 400);
  EXPECT_FLOAT_EQ(t->Length(), 30);
  EXPECT_FLOAT_EQ(t->Particle().totalLife, 1);
  EXPECT_FLOAT_EQ(t->Particle().size, 2);
  EXPECT_EQ(t->Particle().startColor, 0xFFFFC040u);
  ASSERT_EQ(t->Bursts().size(), 1u);
  EXPECT_EQ(t->Bursts()[0].id, "hit");
  EXPECT_FLOAT_EQ(t->Bursts()[0].size, 3);
  // Copies take a random share of the length between the two factors.
  for (int i = 0; i < 50; ++i) {
    auto* c = static_cast<FXBulletClass*>(root->SpawnEffect(t, nullptr));
    // The length of 30 is scaled by a factor from 0.5 up to but not including 1.5, giving 15 to
    // just under 45. Fifty copies make a wrong range likely to show.
    EXPECT_GE(c->Length(), 15);
    EXPECT_LT(c->Length(), 45);
    EXPECT_EQ(c->Bursts()[0].templ, templates[0]);
  }
}

TEST_F(FXBulletTest, TheLoaderMakesBulletTemplates) {
  Lua("fx = {tracer = {id = 'tracer', type = 'bullet', velocity = 400, lifetime = 1, len = 30}}");
  ReloadFxTemplates();
  ASSERT_EQ(FXTemplates().size(), 1u);
  // The loader's template is handed to the fixture so that TearDown drops it as well.
  templates.push_back(FXTemplates()[0]);
  EXPECT_NE(dynamic_cast<FXBulletClass*>(FXTemplates()[0]), nullptr);
}

TEST_F(FXBulletTest, AMissingRequiredKeyIsReported) {
  // The lifetime key is left out on purpose. The check below asks only that the report begins with
  // "ads2f", as rfind from position 0 matches nowhere else.
  Lua("fx = {tracer = {id = 'tracer', type = 'bullet', velocity = 400, len = 30}}");
  auto* t = static_cast<FXBulletClass*>(FXBulletClass::NewUnit(nullptr));
  templates.push_back(t);
  EXPECT_EQ(vltest::FirstReport([&] { t->CreateFromLua("tracer"); }).rfind("ads2f", 0), 0u);
}

// A speed of 0.01 makes the plate count as moving, yet shifts it by only 0.005 units in the half
// second of flight, so the same hit values hold.
TEST_F(FXBulletTest, AShotStrikesAMovingShipsTreeAndBurstsAtTheHit) { StrikesThePlate({0.01f, 0, 0}); }

TEST_F(FXBulletTest, AShotStrikesAShipAtRestFoundBeforeItsFlight) { StrikesThePlate({0, 0, 0}); }

TEST_F(FXBulletTest, PoorEffectsBurstNothingButTheHitIsStillReported) {
  FXBulletClass* t = Template();
  TBaseRenderUnit* plate = Plate({0.01f, 0, 0});
  CountingEvent shot, struck;
  plate->SetCollisionEvent(&struck);
  SetIni("poorfx", "1");
  FXBulletClass* b = FireBullet(t, UnitAt("gun", {0, 0, -200}), "", UnitAt("aim", {0, 0, 200}));
  ASSERT_NE(b, nullptr);
  b->SetCollisionEvent(&shot);
  EXPECT_GT(FlyOut(b, 50), 0);
  ASSERT_NE(b->LastCollision(), nullptr);
  EXPECT_TRUE(BurstsOn(plate).empty());
  EXPECT_EQ(shot.fired, 1);
  // The shot's event fires once and carries the struck ship's event as its data; the struck ship's
  // own event is handed over but not fired.
  EXPECT_EQ(shot.data, &struck);
  EXPECT_EQ(struck.fired, 0);
  // Both events are locals, so they are unhooked before they go out of scope while the bullet and
  // plate live on.
  b->SetCollisionEvent(nullptr);
  plate->SetCollisionEvent(nullptr);
}

TEST_F(FXBulletTest, AShotThatMissesExpiresAfterItsLife) {
  FXBulletClass* t = Template();
  TBaseRenderUnit* plate = Plate({0.01f, 0, 0});
  // At x = 300 the path stays outside even the plate's bounding radius of 173.
  FXBulletClass* b = FireBullet(t, UnitAt("gun", {300, 0, -200}), "", UnitAt("aim", {300, 0, 200}));
  ASSERT_NE(b, nullptr);
  // A life of 1 s in ticks of 50 ms.
  EXPECT_EQ(FlyOut(b, 50), 20);
  EXPECT_EQ(b->LastCollision(), nullptr);
  EXPECT_EQ(b->Particle().color, 0u);
  EXPECT_TRUE(BurstsOn(plate).empty());
}

TEST_F(FXBulletTest, TheFiringShipsSpeedIsAddedAndPausedBulletsStandStill) {
  FXBulletClass* t = Template();
  TBaseRenderUnit* gun = UnitAt("gun", {0, 0, 0});
  Moving(gun, {0, 50, 0});
  FXBulletClass* b = FireBullet(t, gun, "", UnitAt("aim", {1000, 0, 0}));
  ASSERT_NE(b, nullptr);
  // The ship's speed is added as a plain number along the line of fire: 400 + 50 = 450, although
  // the ship moves sideways. Adding the velocities as vectors would give about 403 and a direction
  // that is no longer straight at the target.
  EXPECT_NEAR(D3DXVec3Length(&b->Particle().velocity), 450, 1e-3f);
  EXPECT_NEAR(b->Particle().direction.x, 1, 1e-6f);
  // The global desktop is swapped for a local one to control the pause, and must be put back
  // before the local one goes out of scope.
  TDeskTop* saved = Desktop();
  TDeskTop desk;
  Desktop() = &desk;
  desk.SetPause(true);
  b->_Tick(100);
  D3DXVECTOR3 at;
  b->GetPosition(at);
  EXPECT_EQ(at, D3DXVECTOR3(0, 0, 0));
  EXPECT_FLOAT_EQ(b->Particle().remainingLife, 1);
  desk.SetPause(false);
  b->_Tick(100);
  b->GetPosition(at);
  // Only the second tick counts: 0.1 s at 450 units per second is 45. Had the paused tick moved
  // the bullet, it would be at 90.
  EXPECT_NEAR(at.x, 45, 1e-3f);
  Desktop() = saved;
}

TEST_F(FXBulletTest, TheOwnersEffectsStartOnTheShooterAndTheTarget) {
  FXBulletClass* t = Template();
  TBaseRenderUnit* gun = UnitAt("gun", {0, 0, 0});
  TBaseRenderUnit* aim = UnitAt("aim", {0, 0, 500});
  FXBulletClass* b = FireBullet(t, gun, "", aim);
  ASSERT_NE(b, nullptr);
  const auto handle = static_cast<int32_t>(HandleRegistry().HandleOf(templates[0]));
  // Runs the action and returns the bursts it added. New effects are appended to the root's
  // children, so those past the old count are the new ones, in the order they were started.
  auto spawned = [&](auto op) {
    const size_t before = root->Children()->size();
    op();
    std::vector<TestBurst*> out;
    for (size_t i = before; i < root->Children()->size(); ++i)
      if (auto* x = dynamic_cast<TestBurst*>((*root->Children())[i])) out.push_back(x);
    return out;
  };
  std::vector<TestBurst*> a = spawned([&] { b->SetOwnerValueA(handle); });
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]->target, gun);
  // Value A starts its effect on the shooter as both burst and smoke target. In the call with
  // three values below, the second gets the shooter as burst target only and the third gets the
  // target of the shot.
  EXPECT_EQ(a[0]->smokeTarget, gun);
  std::vector<TestBurst*> all = spawned([&] { b->SetOwnerValues(handle, handle, handle); });
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]->target, gun);
  EXPECT_EQ(all[1]->smokeTarget, nullptr);
  EXPECT_EQ(all[2]->target, aim);
  // A handle of something that is no template, and poor effects, start nothing.
  EXPECT_TRUE(spawned([&] { b->SetOwnerValueA(static_cast<int32_t>(HandleRegistry().HandleOf(gun))); }).empty());
  SetIni("poorfx", "1");
  EXPECT_TRUE(spawned([&] { b->SetOwnerValues(handle, handle, handle); }).empty());
  EXPECT_TRUE(spawned([&] { b->SetOwnerValueC(handle); }).empty());
}

TEST_F(FXBulletTest, ATrailMeshFollowsTheShotInsteadOfTheQuad) {
  FXBulletClass* t = Template(", mesh = 'trail'");
  // The trail is registered only after the tracer has read its keys, so the name 'trail' has to be
  // looked up later than that, when the shot is made at the latest.
  auto* trail = static_cast<TestBurst*>(TestBurst::NewUnit(nullptr));
  trail->SetName("trail");
  RegisterFXTemplate(trail);
  templates.push_back(trail);
  TBaseRenderUnit* aim = UnitAt("aim", {0, 0, 500});
  FXBulletClass* b = FireBullet(t, UnitAt("gun", {0, 0, 0}), "", aim);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->TrailTemplate(), trail);
  ASSERT_NE(b->Children(), nullptr);
  // The trail is a child of the bullet, not of the root like the bursts, and it gets the bullet as
  // its mesh target and the aim as its destination.
  ASSERT_EQ(b->Children()->size(), 1u);
  auto* mesh = dynamic_cast<TestBurst*>((*b->Children())[0]);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->mesh, b);
  EXPECT_EQ(mesh->destination, aim);
  EXPECT_EQ(mesh->directed, 1);
  EXPECT_EQ(mesh->frameSkip, 1);
}

TEST_F(FXBulletTest, AShotWithoutDirectionIsRefused) {
  FXBulletClass* t = Template();
  TBaseRenderUnit* gun = UnitAt("gun", {5, 5, 5});
  // Gun and aim share one point, so the vector between them has no length and gives no direction
  // to fly in. A missing target is refused in the same way.
  EXPECT_EQ(FireBullet(t, gun, "", UnitAt("aim", {5, 5, 5})), nullptr);
  EXPECT_EQ(FireBullet(t, gun, "", nullptr), nullptr);
}

TEST_F(FXBulletTest, TheQuadIsStretchedAlongTheFlightAndNeverThinnerThanFive) {
  FXBulletClass* t = Template();
  auto* b = static_cast<FXBulletClass*>(root->SpawnEffect(t, nullptr));
  const D3DXMATRIX view;  // the camera at the origin looking along +z
  // c0 is a corner at the start and c2 the opposite one at the far end, 30 units along the flight.
  // Size 40 gives a half-width of 20, so y runs from -20 to 20; size 2 would give 1 and is raised
  // to 5.
  const struct {
    const char* name;
    D3DXVECTOR3 position, direction;
    float size;
    D3DXVECTOR3 c0, c2;
  } cases[] = {
      // Straight at (or away from) the camera: no sideways direction; a quad of half-width 5 around its start.
      {"end-on", {0, 0, 100}, {0, 0, 1}, 2, {5, 0, 100}, {-5, 0, 130}},
      {"across, wide", {0, 0, 100}, {1, 0, 0}, 40, {0, -20, 100}, {30, 20, 100}},
      {"across, thin", {0, 0, 100}, {1, 0, 0}, 2, {0, -5, 100}, {30, 5, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b->Particle().position = c.position;
    b->Particle().direction = c.direction;
    b->Particle().size = c.size;
    D3DXVECTOR3 q[4];
    b->QuadCorners(view, q);
    // End-on, the sideways direction has no length; normalising it unguarded could give corners
    // that are not finite.
    for (const D3DXVECTOR3& v : q) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_LT(Distance(q[0], c.c0), 1e-4f);
    EXPECT_LT(Distance(q[2], c.c2), 1e-4f);
    // The first two corners lie evenly on both sides of the start, so their sum is twice the
    // position.
    EXPECT_LT(Distance(q[0] + q[1], c.position * 2), 1e-4f);
  }
}

TEST_F(FXBulletTest, AQuadWithoutRoomIsRefusedBeforeAnythingIsWritten) {
  FXBulletClass* t = Template();
  auto* b = static_cast<FXBulletClass*>(root->SpawnEffect(t, nullptr));
  // A render object of 1000 triangles without a buffer: a write would fail loudly.
  auto* ro = new TRenderObject();
  ro->AddMaterial();
  ro->ElementCount = FXBulletClass::kMaxPrimitives;
  const D3DXMATRIX view;
  // A quad needs two triangles: from 999 it would reach 1001, one past the limit, and from 1000
  // there is no room at all. 998 is the highest count that still takes one.
  for (int32_t count : {999, 1000}) {
    ro->GetMaterial(0)->SetPrimitiveCount(count);
    EXPECT_EQ(vltest::FirstReport([&] { b->AddQuad(ro, view); }),
              "FXBulletClass.AddQuad: _ro.CP_MaxElements<=_ro.PrimitivesCount[1]");
    // A refused quad must leave the count alone, or triangles that were never written would be
    // drawn.
    EXPECT_EQ(ro->GetMaterial(0)->GetPrimitiveCount(), count);
  }
  ro->Free();
}

TEST_F(FXBulletTest, AnEffectNeverStrikesWhatCarriesIt) {
  // A ship with an opaque part; an effect that follows the ship.
  TBaseRenderUnit* ship = UnitAt("carrier", {0, 0, 0});
  TBaseRenderUnit* part = TBaseRenderUnit::Create<PlainUnit>(ship);
  // The part and the other unit are set up alike, both opaque and moving, so only the link to the
  // carrier can explain why one is left out.
  part->_Include(BRU_OPAQUE);
  ship->AddChild(part);
  TBaseRenderUnit* other = UnitAt("other", {0, 0, 0});
  other->_Include(BRU_OPAQUE);
  for (TBaseRenderUnit* u : {part, other}) Moving(u, {1, 0, 0});
  auto* t = static_cast<TestBurst*>(TestBurst::NewUnit(nullptr));
  templates.push_back(t);
  auto* fx = static_cast<TestBurst*>(root->SpawnEffect(t, nullptr));
  // The effect is not a child of the ship; following it as position source is enough to make the
  // ship its carrier, and the ship's parts are then skipped too.
  fx->SetPositionSource(ship);
  CollDetectorClass* d = GameOpsOf(fx)->GetCollDetector();
  const std::vector<TBaseRenderUnit*> seen = d->FilterUnits({part, other}, CollDetectorClass::Kind::Any);
  EXPECT_EQ(seen, std::vector<TBaseRenderUnit*>{other});
  // Without a carrier nothing more is left out.
  auto* loose = static_cast<TestBurst*>(root->SpawnEffect(t, nullptr));
  EXPECT_EQ(GameOpsOf(loose)->GetCollDetector()->FilterUnits({part, other}, CollDetectorClass::Kind::Any).size(), 2u);
}

}  // namespace
