// Fixtures of the physics tests: mesh types with physics values, render
// units that record their jets, and a physics view for render units.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_PhysicParams.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Build.h"
#include "support/ReportCapture.h"

namespace phtest {

// The values of a mesh type's physics list, in the order of the game's list.
inline const std::vector<std::string>& PhysicParamNames() {
  static const std::vector<std::string> names = {
      "ph_StaticRotate90Time", "ph_StartMoveAngle",    "ph_MaxPitchAngle",       "ph_MaxVelocity",
      "ph_AccelerateTime",     "ph_RotateDistance",    "ph_RotateForceMultiply", "ph_RotateFading",
      "ph_MaxRotateVelocity",  "ph_RollForceMultiply", "ph_RollFading",          "ph_MaxRollAngle",
      "ph_Type",               "ph_UseInFindWay"};
  return names;
}

// A mesh type "name" with a "physic_params" list: every value of the game's
// list (texts for "ph_Type" and "ph_UseInFindWay", floats otherwise), then
// the extra values given; the given texts are set. Free with FreeSubtree.
inline TBaseGameObjectList* MakeMeshType(const std::string& name,
                                         const std::vector<std::pair<std::string, std::string>>& values) {
  auto* type = new TBaseGameObjectList(name, nullptr);
  auto* list = new TBaseGameObjectList("physic_params", type);
  auto make = [list](const std::string& n) -> TBaseGameObject* {
    if (n == "ph_Type" || n == "ph_UseInFindWay" || n == "ph_collDist" || n == "ph_PathFinderDist")
      return new TGameObjectStringParam(n, list);
    return new TGameObjectSubParam(n, list);
  };
  for (const std::string& n : PhysicParamNames()) make(n);
  for (const auto& [key, text] : values) {
    TBaseGameObject* v = list->Find(key);
    if (!v) v = make(key);
    v->stringUpdate(text);
  }
  return type;
}

// The sample ship's values (the sample "mesh" table).
inline std::vector<std::pair<std::string, std::string>> ShipValues() {
  return {{"ph_Type", "small"},
          {"ph_UseInFindWay", "true"},
          {"ph_MaxVelocity", "200"},
          {"ph_AccelerateTime", "4"},
          {"ph_StaticRotate90Time", "2"},
          {"ph_StartMoveAngle", "30"},
          {"ph_MaxPitchAngle", "60"},
          {"ph_RotateDistance", "300"},
          {"ph_RotateForceMultiply", "4"},
          {"ph_RotateFading", "2"},
          {"ph_MaxRotateVelocity", "90"},
          {"ph_RollForceMultiply", "8"},
          {"ph_RollFading", "4"},
          {"ph_MaxRollAngle", "45"}};
}

// A render unit that records the thrust its physics unit sets.
class JetUnit : public TBaseRenderUnit, public INozzlesThrust {
 public:
  VL_BRU_CLASS(JetUnit)
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_INozzlesThrust) {
      *out = static_cast<INozzlesThrust*>(this);
      return S_OK;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
  }
  void SetThrust(float spawnInterval, float lifeTime, float lamp) override {
    thrust = {spawnInterval, lifeTime, lamp};
    ++calls;
  }
  void SetJetsVisible(bool) override {}
  std::vector<float> thrust;
  int calls = 0;
};

// The scene's makers (the physics view of every render unit among them), as
// start-up registers them; dropped again at the end.
class SceneMakers {
 public:
  SceneMakers() { RegisterSceneMakers(); }
  ~SceneMakers() { BRUMakers() = TBRUComponentMakers{}; }
};

// A physics unit on a jet unit of bounding radius 20 with the values given
// (the sample ship's by default); frees all three at the end.
class PhysicsUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { vltest::HaltAtOnceForReports(); }
  void TearDown() override {
    for (BaseAIUnitClass* u : units_) u->Free();
    for (TBaseRenderUnit* r : renderUnits_) r->Free();
    for (TBaseGameObject* t : types_) t->FreeSubtree();
  }
  BaseAIUnitClass* MakeUnit(const std::vector<std::pair<std::string, std::string>>& values = ShipValues(),
                            JetUnit** renderUnit = nullptr) {
    JetUnit* r = TBaseRenderUnit::Create<JetUnit>(nullptr);
    r->boxMin = D3DXVECTOR3(-20, 0, 0);
    r->boxMax = D3DXVECTOR3(20, 0, 0);
    renderUnits_.push_back(r);
    TBaseGameObjectList* type = MakeMeshType("ship", values);
    types_.push_back(type);
    auto* config = new PhConfigObjClass(type, r);
    auto* unit = new BaseAIUnitClass(r, config);
    config->Free();
    units_.push_back(unit);
    if (renderUnit) *renderUnit = r;
    return unit;
  }

 private:
  SceneMakers view_;
  std::vector<BaseAIUnitClass*> units_;
  std::vector<TBaseRenderUnit*> renderUnits_;
  std::vector<TBaseGameObject*> types_;
};

// A plain render unit at p, heading along +X, whose bounding radius is r.
inline TBaseRenderUnit* RoundUnitAt(const D3DXVECTOR3& p, float r) {
  TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, p.x, p.y, p.z);
  u->SetBaseMatrix(m);
  u->SmartTransform(nullptr);
  u->boxMin = D3DXVECTOR3(-r, 0, 0);
  u->boxMax = D3DXVECTOR3(r, 0, 0);
  u->CalcBoundingSphere(nullptr, nullptr, nullptr);
  return u;
}

}  // namespace phtest
