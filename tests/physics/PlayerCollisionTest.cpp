// The player's collision: the box tests, the broad phase over the ships, the
// narrow phase and the response, on fixture bodies whose collision events
// stand for the game objects' handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/ge_events.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_settings.h"
#include "physics/PE_Collision.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PE_PlayerPhysic.h"
#include "physics/PE_Roll.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/ReportCapture.h"
#include "physics/PhysicsTestSupport.h"
#include "physics/PlayerTestSupport.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"

namespace {

using phtest::FixtureEvent;

// Another body: sphere, world triangles and event.
class FixtureBody : public TEngineObject, public ICollisionBRU {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_ICollisionBRU) {
      *out = static_cast<ICollisionBRU*>(this);
      return S_OK;
    }
    return TEngineObject::QueryInterface(iid, out);
  }
  void GetBoundingSphere(D3DXVECTOR3& c, float& r) override { c = centre, r = radius; }
  // The list is not known to be in range: the narrow phase checks it.
  TTriangleList GetTriangles() override {
    ++reads;
    return {vertices.data(), indices.data(), static_cast<int32_t>(indices.size()),
            static_cast<int32_t>(vertices.size()), false};
  }
  void GetPosition(D3DXVECTOR3& out) override { out = centre; }
  IEngineObject* GetCollisionEvent() override { return &event; }
  TBaseRenderUnit* GetBRU() override { return nullptr; }
  D3DXVECTOR3 centre{0, 0, 0};
  float radius = 100;
  std::vector<D3DXVECTOR3> vertices;
  std::vector<uint32_t> indices;
  FixtureEvent event;
  int reads = 0;
};

// A ship unit whose physics view is its body (or, for a scene body, the
// scene's own view of the unit); counts the views asked for.
class BodyUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(BodyUnit)
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IPhysicOps && !sceneBody) {
      ++queries;
      *out = static_cast<IEngineObject*>(&body);
      return S_OK;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
  }
  FixtureBody body;
  int queries = 0;
  bool sceneBody = false;
};

// The player's own side: its box and the other ships.
class FixtureOwner : public TEngineObject, public IOwnerBRU, public IOwnerBBInfo {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IOwnerBRU) *out = static_cast<IOwnerBRU*>(this);
    else if (out && iid == IID_IOwnerBBInfo) *out = static_cast<IOwnerBBInfo*>(this);
    else return TEngineObject::QueryInterface(iid, out);
    return S_OK;
  }
  int32_t GetBRUListWithSpecFlag(std::vector<TBaseRenderUnit*>*, uint32_t) override { return 0; }
  int32_t GetBRUList(std::vector<TBaseRenderUnit*>* list) override {
    list->clear();
    for (BodyUnit* u : units) list->push_back(u);
    return static_cast<int32_t>(list->size());
  }
  HRESULT GetBBInterface(IOwnerBBInfo*& out) override {
    out = this;
    return S_OK;
  }
  IEngineObject* GetCollisionEvent() override { return &event; }
  TBaseRenderUnit* GetBRU() override { return nullptr; }
  void GetBB(D3DXMATRIX& m, D3DXVECTOR3& e) override {
    m = matrix;
    e = extents;
  }
  D3DXMATRIX matrix = Identity();
  D3DXVECTOR3 extents{2, 1, 1};
  std::vector<BodyUnit*> units;
  FixtureEvent event;

 private:
  static D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
  }
};

// A square wall in the plane x = at, facing -X, of half size h about (at, y, 0).
void AddWall(FixtureBody& b, float at, float y = 0, float h = 50) {
  const uint32_t base = static_cast<uint32_t>(b.vertices.size());
  b.vertices.insert(b.vertices.end(),
                    {{at, y - h, -h}, {at, y - h, h}, {at, y + h, h}, {at, y + h, -h}});
  // (B - A) x (C - A) points to -X.
  b.indices.insert(b.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

class PlayerCollision : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    CreateGameRoot();
    GameGlobals().ini->SetParam("useCollision", "1");
    orientation = new MatrixClass();
    velocity = new TPhVector();
    angular = new TPhVector();
    position = {0, 0, 0};
    owner.units.clear();
    owner.event.fired = 0;
    owner.event.data = nullptr;
    params = phtest::PlayerParams();
    roll = new TRollComponent(orientation, &params);
    roll->SetAutoLevel(false);
    player = new TPlayerCollisionPhysicComponent(&owner, &params, orientation, velocity, angular, &position, roll,
                                                 nullptr);
  }
  void TearDown() override {
    player->Free();
    roll->Free();
    for (TEngineObject* o : std::initializer_list<TEngineObject*>{orientation, velocity, angular}) o->Free();
    for (BodyUnit* u : owner.units) u->Free();
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
  }
  // A ship near the player with one extra sphere around the given point.
  BodyUnit* AddUnit(const D3DXVECTOR3& sphere = {2.5f, 0, 0}) {
    BodyUnit* u = TBaseRenderUnit::Create<BodyUnit>(nullptr);
    u->AddBoundingSphere(sphere, 5, 0);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    u->TransformBoundingSpheres(id);
    owner.units.push_back(u);
    return u;
  }
  float Speed() { return velocity->Length(); }

  FixtureOwner owner;
  TShipPhysicParams params;
  MatrixClass* orientation = nullptr;
  TPhVector* velocity = nullptr;
  TPhVector* angular = nullptr;
  TVec3d position{0, 0, 0};
  TRollComponent* roll = nullptr;
  TPlayerCollisionPhysicComponent* player = nullptr;
};

TEST_F(PlayerCollision, BoxAgainstSpheresAndTrianglesCountsTouching) {
  TOBBClass box(nullptr);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 10, 0, 0);
  box.Set(m, D3DXVECTOR3(2, 1, 1));
  EXPECT_EQ(box.corners[0], D3DXVECTOR3(12, 1, 1));
  EXPECT_EQ(box.corners[6], D3DXVECTOR3(8, -1, -1));
  EXPECT_EQ(box.corners[7], D3DXVECTOR3(12, -1, -1));
  const struct {
    const char* name;
    float x;  // the plane of a triangle facing the box's +X face
    bool hit;
  } cases[] = {{"crossing", 11.5f, true}, {"touching the face", 12.0f, true}, {"beside", 12.01f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(box.OverlapsTriangle({c.x, -5, -5}, {c.x, -5, 5}, {c.x, 5, 0}), c.hit);
  }
  // A sphere touching the +X face, and one just beyond it.
  EXPECT_TRUE(box.OverlapsSphere({13, 0, 0}, 1.0f));
  EXPECT_FALSE(box.OverlapsSphere({13.01f, 0, 0}, 1.0f));
  // Near the corner the box is no sphere.
  EXPECT_FALSE(box.OverlapsSphere({13, 2, 2}, 1.5f));
}

TEST_F(PlayerCollision, ResponseTable) {
  struct Case {
    const char* name;
    D3DXVECTOR3 v;
    bool collision = true;
    bool forsage = false;
    float speed;  // after the step
    int fired;
  };
  const Case cases[] = {
      {"useCollision 0", {100, 0, 0}, false, false, 100, 0},
      {"moving away", {-100, 0, 0}, true, false, 100, 0},
      {"head-on stops", {100, 0, 0}, true, false, 0, 1},
      {"45 degrees in: half the speed", {70.710678f, 70.710678f, 0}, true, false, 50, 1},
      {"during afterburner: from ph_MaxVelocity", {70.710678f, 70.710678f, 0}, true, true, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    GameGlobals().ini->SetParam("useCollision", c.collision ? "1" : "0");
    AddWall(AddUnit()->body, 1.5f);
    params.curMaxVelocity = D3DXVec3Length(&c.v);
    velocity->Set(c.v);
    if (c.forsage) player->StartForsage(400, 1, 1);
    player->Tick(0.001f);
    EXPECT_NEAR(Speed(), c.speed, 0.1f);
    EXPECT_EQ(owner.event.fired, c.fired);
    if (c.fired) {
      EXPECT_NEAR(velocity->Direction().x, 0, 1e-4f);  // along the wall
      EXPECT_FALSE(player->IsForsage());
      EXPECT_EQ(owner.event.data, &owner.units[0]->body.event);
      D3DXVECTOR3 p;
      ASSERT_TRUE(player->GetContactPoint(p));
      EXPECT_NEAR(p.x, 1.5f, 1e-4f);
    } else {
      D3DXVECTOR3 d;
      D3DXVec3Normalize(&d, &c.v);
      EXPECT_NEAR(D3DXVec3Dot(&d, &velocity->Direction()), 1, 1e-5f);
    }
  }
}

TEST_F(PlayerCollision, TheStruckBodyIsNamedAndTheEleventhUnitNeverExamined) {
  // Two candidates, only the second has a triangle in the box.
  BodyUnit* first = AddUnit();
  AddWall(first->body, 40);
  BodyUnit* second = AddUnit();
  AddWall(second->body, 1.5f);
  velocity->Set({100, 0, 0});
  player->Tick(0.001f);
  EXPECT_EQ(owner.event.fired, 1);
  EXPECT_EQ(owner.event.data, &second->body.event);
  // Eleven overlapping units: ten candidates, the eleventh never asked.
  for (int i = 0; i < 8; ++i) AddUnit();
  BodyUnit* eleventh = AddUnit();
  ASSERT_EQ(owner.units.size(), 11u);
  TCollisionComponet* c = player->Collision();
  c->CalcIntersection();
  EXPECT_EQ(c->Candidates().size(), 10u);
  EXPECT_EQ(eleventh->queries, 0);
  EXPECT_EQ(eleventh->body.reads, 0);
  c->ClearCandidates();
  EXPECT_EQ(c->Candidates()[0], nullptr);
}

TEST_F(PlayerCollision, CandidatesNeedAnOverlappingExtraSphere) {
  BodyUnit* far = AddUnit({30, 0, 0});
  AddWall(far->body, 1.5f);
  BodyUnit* none = TBaseRenderUnit::Create<BodyUnit>(nullptr);
  AddWall(none->body, 1.5f);
  owner.units.push_back(none);
  player->Collision()->CalcIntersection();
  EXPECT_TRUE(player->Collision()->Candidates().empty());
  EXPECT_FALSE(player->Collision()->HasContact());
}

TEST_F(PlayerCollision, ContactPointFromTheFirstCrossingEdgeOrTheTrianglesCentre) {
  FixtureBody& b = AddUnit()->body;
  // Inside the box: no edge crosses it.
  b.vertices = {{0.5f, 0, 0}, {0.5f, 0.2f, 0}, {0.5f, 0, 0.2f}};
  b.indices = {0, 1, 2};
  TCollisionComponet* c = player->Collision();
  c->CalcIntersection();
  D3DXVECTOR3 p;
  ASSERT_TRUE(c->GetContactPoint(p));
  EXPECT_NEAR(p.y, 0.2f / 3, 1e-5f);
  EXPECT_NEAR(p.z, 0.2f / 3, 1e-5f);
  // A wall at x = 1.5 is crossed by edge (0,1) of the corners first.
  b.vertices.clear();
  b.indices.clear();
  AddWall(b, 1.5f);
  c->CalcIntersection();
  ASSERT_TRUE(c->GetContactPoint(p));
  EXPECT_EQ(p, D3DXVECTOR3(1.5f, 1, 1));
  const D3DXVECTOR3 n = c->GetContactNormal();
  EXPECT_LT(n.x, 0);
}

// Triangles wholly beyond the box on a world axis are passed over without the
// separation test; none that the test would find is lost, touching included,
// also for a turned box whose corners reach farther than its faces.
TEST_F(PlayerCollision, TrianglesFarFromTheBoxArePassedOverAndTouchingOnesStillFound) {
  const float turned = 3 / std::sqrt(2.0f);  // the farthest x of the box turned by 45 degrees
  const struct {
    const char* name;
    float angle;  // about z, in degrees
    float at;     // the wall's plane
    bool hit;
  } cases[] = {{"crossing", 0, 1.5f, true},
               {"touching the face", 0, 2, true},
               {"beside the face", 0, 2.01f, false},
               {"far away", 0, 40, false},
               {"grazing the turned box's edge", 45, turned - 0.001f, true},
               {"beside the turned box's edge", 45, turned + 0.01f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (BodyUnit* u : owner.units) u->Free();
    owner.units.clear();
    D3DXMatrixRotationZ(&owner.matrix, c.angle * std::numbers::pi_v<float> / 180);
    FixtureBody& b = AddUnit()->body;
    AddWall(b, 40);  // first in the list, never touched
    AddWall(b, c.at);
    TCollisionComponet* collision = player->Collision();
    collision->CalcIntersection();
    // The full test over the same triangles agrees.
    const TOBBClass& box = collision->Box();
    bool full = false;
    for (size_t i = 0; i < b.indices.size(); i += 3)
      full = full || box.OverlapsTriangle(b.vertices[b.indices[i]], b.vertices[b.indices[i + 1]],
                                          b.vertices[b.indices[i + 2]]);
    EXPECT_EQ(full, c.hit);
    EXPECT_EQ(collision->HasContact(), c.hit);
    D3DXVECTOR3 p;
    if (c.hit && collision->GetContactPoint(p)) {
      EXPECT_NEAR(p.x, c.at, 1e-4f);
    }
  }
}

// A triangle with two corners beyond a face of the box and the third across
// it crosses that face: it is never passed over as wholly beyond, whichever
// of its corners is the one across, on every axis and side. It is the body's
// only triangle, so nothing else can make the contact.
TEST_F(PlayerCollision, ATriangleWithOneCornerAcrossAFaceTheOtherTwoBeyondItIsFound) {
  const float half[3] = {owner.extents.x, owner.extents.y, owner.extents.z};
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f})
      for (int across = 0; across < 3; ++across) {
        SCOPED_TRACE("axis " + std::to_string(axis) + ", side " + std::to_string(side) + ", corner across " +
                     std::to_string(across));
        for (BodyUnit* u : owner.units) u->Free();
        owner.units.clear();
        FixtureBody& b = AddUnit()->body;
        // The corner across sits at the box's centre; the two beyond lie
        // 3 past the face, apart along the next axis.
        float spread = -0.5f;
        for (int i = 0; i < 3; ++i) {
          float v[3] = {0, 0, 0};
          if (i != across) {
            v[axis] = side * (half[axis] + 3);
            v[(axis + 1) % 3] = spread;
            spread = -spread;
          }
          b.vertices.push_back({v[0], v[1], v[2]});
        }
        b.indices = {0, 1, 2};
        TCollisionComponet* collision = player->Collision();
        collision->CalcIntersection();
        EXPECT_TRUE(collision->Box().OverlapsTriangle(b.vertices[0], b.vertices[1], b.vertices[2]));
        EXPECT_TRUE(collision->HasContact());
        ICollisionBRU* struck = nullptr;
        EXPECT_TRUE(collision->GetCollidedBody(struck));
        EXPECT_EQ(struck, &b);
      }
}

// An index past the vertex array ends the read of the body's list with a
// report, at any corner of the triangle: the index just past the last vertex
// (the array holds exactly its vertices, so a read lands in the allocator's
// guard) and indices that only a read gigabytes away could serve. Both for a
// body that leaves the check to the narrow phase and for the scene's body,
// whose mesh says whether its list is in range.
TEST_F(PlayerCollision, AnIndexPastTheVerticesIsReportedNotRead) {
  phtest::SceneMakers makers;
  for (const bool scene : {false, true})
    for (const uint32_t bad : {8u, 0x40000000u, 0xFFFFFFFFu})
      for (int corner = 0; corner < 3; ++corner) {
        SCOPED_TRACE(std::string(scene ? "scene body, " : "fixture body, ") + std::to_string(bad) + " as corner " +
                     std::to_string(corner));
        for (BodyUnit* u : owner.units) u->Free();
        owner.units.clear();
        BodyUnit* unit = AddUnit();
        unit->sceneBody = scene;
        FixtureBody& b = unit->body;
        AddWall(b, 40);
        std::vector<uint32_t> triangle = {0, 1, 2};
        triangle[static_cast<size_t>(corner)] = bad;
        b.indices.insert(b.indices.end(), triangle.begin(), triangle.end());
        AddWall(b, 1.5f);  // after the bad triangle: never reached
        b.vertices.shrink_to_fit();
        ASSERT_EQ(b.vertices.size(), 8u);
        if (scene) {
          MeshGeometryClass* mesh = PhysicOpsOf(unit)->GetMeshGeometry();
          const std::vector<D3DXVECTOR3> normals(b.vertices.size());
          mesh->SetVertexData(b.vertices, b.vertices, normals, normals);
          mesh->SetIndices(b.indices);
        }
        const std::string report = vltest::FirstReport([&] { player->Collision()->CalcIntersection(); });
        EXPECT_EQ(report.rfind("TCollisionComponet.CalcIntersection: AV while read create triangle: pv: ", 0), 0u)
            << report;
        EXPECT_NE(report.find(", ic: 15, cur: 6"), std::string::npos) << report;
        EXPECT_FALSE(player->Collision()->HasContact());
      }
  // The scene body's list in range is read to its end: the wall across the box is struck.
  for (BodyUnit* u : owner.units) u->Free();
  owner.units.clear();
  BodyUnit* unit = AddUnit();
  unit->sceneBody = true;
  FixtureBody& b = unit->body;
  AddWall(b, 40);
  AddWall(b, 1.5f);
  MeshGeometryClass* mesh = PhysicOpsOf(unit)->GetMeshGeometry();
  const std::vector<D3DXVECTOR3> normals(b.vertices.size());
  mesh->SetVertexData(b.vertices, b.vertices, normals, normals);
  mesh->SetIndices(b.indices);
  ASSERT_TRUE(mesh->IndicesInRange());
  player->Collision()->CalcIntersection();
  ICollisionBRU* struck = nullptr;
  EXPECT_TRUE(player->Collision()->GetCollidedBody(struck));
  EXPECT_EQ(struck, PhysicOpsOf(unit));
}

}  // namespace
