// A physics unit for scene tests: a fixed velocity and size class, no steering.
#pragma once
#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"

namespace scenetest {

class TestPhysics : public TEngineObject, public IBRUPhysicUnit {
 public:
  explicit TestPhysics(const D3DXVECTOR3& v, int32_t sizeClass = 2) : velocity(v), sizeClass_(sizeClass) {}
  void OnOwnerRelease() override {}
  void SetOwnerBRU(TBaseRenderUnit*) override {}
  float GetCollDistFactor() override { return 1; }
  void UpdateOwnerMatrix() override {}
  void GetVelocity(D3DXVECTOR3* v, D3DXVECTOR3* dir, float* speed) override {
    const float len = D3DXVec3Length(&velocity);
    if (v) *v = velocity;
    if (dir) *dir = len > 0 ? velocity / len : D3DXVECTOR3(0, 0, 0);
    if (speed) *speed = len;
  }
  void GetBasis(D3DXVECTOR3* a, D3DXVECTOR3* b, D3DXVECTOR3* c) override {
    if (a) *a = forward;
    if (b) *b = D3DXVECTOR3(0, 1, 0);
    if (c) *c = D3DXVECTOR3(0, 0, 1);
  }
  IEngineObject* GetVelocityObject() override { return nullptr; }
  int32_t GetSizeClass() override { return sizeClass_; }

  D3DXVECTOR3 velocity, forward{0, 0, 1};

 private:
  int32_t sizeClass_;
};

// Gives the unit a physics unit moving at v (the unit releases it with itself).
inline TestPhysics* Moving(TBaseRenderUnit* u, const D3DXVECTOR3& v, int32_t sizeClass = 2) {
  auto* p = new TestPhysics(v, sizeClass);
  u->SetPhysicUnit(p);
  return p;
}

}  // namespace scenetest
