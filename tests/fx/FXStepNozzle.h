// A nozzle position driven by the test: position, velocity and the unit it
// answers are set directly.
#pragma once
#include "core/eClasses.h"
#include "scene/RE_DynamicPosition.h"

namespace fxtest {

class StepNozzle : public TEngineObject, public IDynamicTargetPosition {
 public:
  const char* ClassName() const override { return "StepNozzle"; }
  bool GetPosition(D3DXVECTOR3& out) override { return out = position, true; }
  bool GetUnit(TBaseRenderUnit*& out) override { return out = unit, unit != nullptr; }
  bool GetVelocity(D3DXVECTOR3& out) override { return out = velocity, true; }
  bool GetVelocityVector(IEngineObject*& out) override { return out = nullptr, false; }
  bool GetMatrix(D3DXMATRIX& out) override { return D3DXMatrixIdentity(&out), true; }
  bool GetDirection(D3DXVECTOR3& out) override { return out = D3DXVECTOR3(0, 0, 1), true; }
  D3DXVECTOR3 position{0, 0, 0}, velocity{0, 0, 0};
  TBaseRenderUnit* unit = nullptr;
};

}  // namespace fxtest
