// Swept collision tests of a moving unit against the sphere trees (and, for
// large objects, the triangles) of the engine's ships.
#include <gtest/gtest.h>

#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "render/RE_FrameCounter.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_ColliseTriangles.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_GameInterfaces.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_Ship.h"
#include "scene/RE_ShipsOps.h"
#include "scene/SceneMotion.h"
#include "scene/SceneTestFixture.h"
#include "support/TestSupport.h"

namespace scenetest {
namespace {

class CollisionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A 100 x 100 plate in the z = 0 plane facing -z, in one sphere of radius 80.
    LoadPlateModel(dir, tree);
  }

  // The plate as a ship of the engine with a box of half size `half` (its bounding radius is half x sqrt(3)).
  TBaseRenderUnit* Plate(float half) {
    rutest::TestUnit* t = Unit(root, "plate");
    t->boxMin = D3DXVECTOR3(-half, -half, -half);
    t->boxMax = D3DXVECTOR3(half, half, half);
    Moving(t, D3DXVECTOR3(0.01f, 0, 0));  // moving, so that it is a candidate of the swept test
    MeshGeometryClass* lowpoly = PhysicOpsOf(t)->GetMeshGeometry();
    lowpoly->LoadFromCM("lowpoly", tree);
    BuildBSphereTree(t, tree, lowpoly, false);
    GameOpsOf(root)->GetShipsOps()->AddCreatedShip(t);
    return t;
  }
  TBaseRenderUnit* Mover(const D3DXVECTOR3& at, const D3DXVECTOR3& v) {
    rutest::TestUnit* m = Unit(root, "mover");
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, at.x, at.y, at.z);
    m->SetTransformMatrix(t);
    Moving(m, v);
    return m;
  }

  vltest::TempDir dir;
  CMTreeClass tree;
};

TEST_F(CollisionTest, SegmentsAgainstSphereTrees) {
  const struct {
    const char* name;
    float half;  // the plate's box: 100 gives a radius of 173 (triangles needed), 1 and 50 below 100
    D3DXVECTOR3 at, velocity;
    bool hit;
    D3DXVECTOR3 point, normal;
  } cases[] = {
      {"through the plate", 100, {0, 0, -100}, {0, 0, 1000}, true, {0, 0, 0}, {0, 0, -1}},
      {"beside the tree", 100, {300, 0, -100}, {0, 0, 1000}, false, {}, {}},
      // One frame would take it from z = -20 to z = 10, over the plate; the sweep covers two.
      {"a fast mover", 100, {0, 0, -20}, {0, 0, 300}, true, {0, 0, 0}, {0, 0, -1}},
      // The outer sphere (radius 86.6) of a small plate is grazed: a hit on the sphere alone.
      {"grazing inside", 50, {86.5f, 0, -100}, {0, 0, 1000}, true, {86.5f, 0, -4.21f}, {1, 0, -0.05f}},
      {"grazing outside", 50, {86.7f, 0, -100}, {0, 0, 1000}, false, {}, {}},
      {"a back face", 100, {0, 0, 100}, {0, 0, -1000}, false, {}, {}},
      // In the plate's sphere but beside its triangles: a large object needs a triangle hit.
      {"large, no triangle", 100, {70, 0, -100}, {0, 0, 1000}, false, {}, {}},
      // A small object collides on its spheres: the entry into the plate's sphere.
      {"small, sphere only", 1, {0, 0, -100}, {0, 0, 1000}, true, {0, 0, -80}, {0, 0, -1}},
      {"standing still", 100, {0, 0, -10}, {0, 0, 0}, false, {}, {}},
  };
  for (const auto& c : cases) {
    TBaseRenderUnit* plate = Plate(c.half);
    TBaseRenderUnit* mover = Mover(c.at, c.velocity);
    Transform();
    ++RenderFrameNumber();
    CollDataClass* rec = nullptr;
    EXPECT_EQ(GameOpsOf(mover)->GetCollDetector()->CheckCollision(100, rec), c.hit) << c.name;
    if (rec) {
      EXPECT_EQ(rec->GetOtherUnit(), plate) << c.name;
      EXPECT_NEAR(rec->point.x, c.point.x, 0.1) << c.name;
      EXPECT_NEAR(rec->point.z, c.point.z, 0.1) << c.name;
      EXPECT_NEAR(rec->normal.z, c.normal.z, 0.05) << c.name;
      EXPECT_NEAR(D3DXVec3Length(&rec->normal), 1, 1e-5) << c.name;
      EXPECT_EQ(GameOpsOf(mover)->GetCollDetector()->RecordCount(), 0u) << c.name;
      rec->Free();
    }
    plate->MarkForRelease();
    mover->MarkForRelease();
    EndFrame();
  }
}

TEST_F(CollisionTest, ExcludedUnitsAndTheirInformators) {
  TBaseRenderUnit* plate = Plate(100);
  TBaseRenderUnit* mover = Mover({0, 0, -100}, {0, 0, 1000});
  Transform();
  CollDetectorClass* detector = GameOpsOf(mover)->GetCollDetector();
  CollDataClass* rec = nullptr;
  ASSERT_TRUE(detector->CheckCollision(100, rec));
  // Game code reads the hit through an informator bound to the unit that hit.
  IBRUCollisionInfo* info = rec->CreateCollisionInformator(mover);
  EXPECT_EQ(info->GetCollidedUnit(), plate);
  D3DXVECTOR3 n;
  info->GetCollisionNormal(n);
  EXPECT_EQ(n, D3DXVECTOR3(0, 0, -1));
  rec->Free();
  // An effect's carrier and its opaque units are never reported.
  plate->_Include(BRU_OPAQUE);
  detector->ExcludeUnits(plate);
  EXPECT_FALSE(detector->CheckCollision(100, rec));
  // The plate goes: the informator says so.
  plate->MarkForRelease();
  EndFrame();
  EXPECT_EQ(info->GetCollidedUnit(), nullptr);
}

TEST_F(CollisionTest, AShipKeepsItsLastCollisionAndStandsAtItsPoint) {
  TBaseRenderUnit* plate = Plate(100);
  auto* ship = TBaseRenderUnit::Create<ShipClass>(root);
  root->AddChild(ship);
  Moving(ship, D3DXVECTOR3(0, 0, 1000));
  void* out = nullptr;
  EXPECT_EQ(ship->QueryInterface(IID_IBRUCollisionInfo, &out), E_NOINTERFACE);  // no collision yet
  GameOpsOf(ship)->GetCollDetector();
  CollDataClass* last = nullptr;
  for (int i = 0; i < 2; ++i) {
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, 0, -100);
    ship->SetTransformMatrix(at);
    Transform();
    ++RenderFrameNumber();
    ship->Tick(100);
    CollDataClass* rec = ship->GetCollisionData();
    ASSERT_NE(rec, nullptr) << i;
    EXPECT_NE(rec, last) << i;  // the second collision replaces the first
    last = rec;
    EXPECT_EQ(rec->GetOtherUnit(), plate);
    D3DXVECTOR3 pos;
    ship->GetPosition(pos);
    EXPECT_NEAR(pos.z, 0.0f, 0.1f) << i;  // moved to the collision point
  }
  ASSERT_EQ(ship->QueryInterface(IID_IBRUCollisionInfo, &out), S_OK);
  EXPECT_EQ(static_cast<IBRUCollisionInfo*>(out)->GetCollidedUnit(), plate);
}

// A bullet: no physics unit, its own flight.
class Bullet : public TBaseRenderUnit, public IPhysicState {
 public:
  VL_BRU_CLASS(Bullet)
  void GetVelocity(D3DXVECTOR3& out) override { out = D3DXVECTOR3(0, 0, 1000); }
};

TEST_F(CollisionTest, AUnitWithoutPhysicsSweepsWithItsOwnVelocity) {
  TBaseRenderUnit* plate = Plate(100);
  auto* bullet = TBaseRenderUnit::Create<Bullet>(root);
  root->AddChild(bullet);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 0, 0, -100);
  bullet->SetTransformMatrix(m);
  Transform();
  CollDataClass* rec = nullptr;
  ASSERT_TRUE(GameOpsOf(bullet)->GetCollDetector()->CheckCollision(100, rec));
  EXPECT_EQ(rec->GetOtherUnit(), plate);
  rec->Free();
}

TEST_F(CollisionTest, ARecordsNormalIsOfUnitLength) {
  TBaseRenderUnit* plate = Plate(1);
  Transform();
  const D3DXVECTOR3 p(0, 0, 0), a(0, 0, -1), b(0, 0, 1);
  auto* tiny = new CollDataClass(plate, p, D3DXVECTOR3(0, 0, 1e-6f), a, b);
  EXPECT_EQ(tiny->normal, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(tiny->sweep, D3DXVECTOR3(0, 0, -2));
  EXPECT_FLOAT_EQ(tiny->distance, 1);
  tiny->Free();
}

TEST(ColliseTriangles, SegmentsAgainstOneTriangle) {
  // A triangle in the z = 0 plane facing -z.
  const D3DXVECTOR3 q[3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  const uint32_t ix[3] = {0, 1, 2};
  const D3DXVECTOR3 flat[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const struct {
    const char* name;
    const D3DXVECTOR3* corners;
    D3DXVECTOR3 a, d;
    float tMin;
    bool hit;
  } cases[] = {
      {"through the front", q, {-0.5f, 0.5f, -1}, {0, 0, 2}, 0, true},
      {"through the back face", q, {-0.5f, 0.5f, 1}, {0, 0, -2}, 0, false},
      {"beside the triangle", q, {0.5f, -0.5f, -1}, {0, 0, 2}, 0, false},
      {"short of the face", q, {-0.5f, 0.5f, -3}, {0, 0, 2}, 0, false},
      {"behind the start, within one sweep back", q, {-0.5f, 0.5f, 1}, {0, 0, 2}, -1, true},
      {"parallel", q, {-0.5f, 0.5f, -1}, {1, 0, 0}, 0, false},
      {"no motion", q, {-0.5f, 0.5f, 0}, {0, 0, 0}, 0, false},
      {"a degenerate triangle", flat, {0.5f, 0, -1}, {0, 0, 2}, 0, false},
  };
  for (const auto& c : cases) {
    D3DXVECTOR3 n(9, 9, 9), p(9, 9, 9);
    EXPECT_EQ(ColliseDetectorTriangles(c.corners, ix, 3, c.tMin, 1).NearestHit(c.a, c.d, n, p), c.hit) << c.name;
    if (c.hit) {
      EXPECT_EQ(n, D3DXVECTOR3(0, 0, -1)) << c.name;
      EXPECT_NEAR(p.z, 0, 1e-6) << c.name;
    }
  }
}

}  // namespace
}  // namespace scenetest
