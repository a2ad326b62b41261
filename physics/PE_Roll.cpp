#include "physics/PE_Roll.h"

#include <algorithm>
#include <cmath>

#include "core/misc.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_PhysicParams.h"
#include "render/RE_GeometryHelpers.h"

TRollComponent::TRollComponent(MatrixClass* orientation, const TShipPhysicParams* params)
    : reference_(new MatrixClass()), freeRollMax_(DegToRad(90.0f)), orientation_(orientation), params_(params) {}

HRESULT TRollComponent::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IRollComponent) {
    *out = static_cast<IRollComponent*>(this);
    return S_OK;
  }
  if (out && iid == IID_IRollMatrix) {
    *out = static_cast<IRollMatrix*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TRollComponent::Free() {
  reference_->Free();
  reference_ = nullptr;
  TEngineObject::Free();
}

void TRollComponent::GetAxes(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) {
  reference_->GetAxes(first, second, third);
}

void TRollComponent::GetMatrix(D3DXMATRIX& out) { reference_->Get(out); }

void TRollComponent::Reset() { dt_ = rollSpeed_ = rollAngle_ = 0; }

void TRollComponent::RollLeft(float value) { freeRollTarget_ = value == 0 ? freeRollMax_ : value * freeRollMax_; }

void TRollComponent::RollRight(float value) { freeRollTarget_ = value == 0 ? -freeRollMax_ : -(value * freeRollMax_); }

void TRollComponent::SetTurn(float dt, float) { dt_ = dt; }
