/*
 * Steers a camera from two helper units that hang under a carrier. Init comes first: it creates
 * the helpers, subscribes to them and joins the global updater. AttachAnimators then gives each
 * helper its motion or a still pose, and each Update turns their world positions into the camera's
 * eye and look-at point. Free leaves the updater before it drops the pointers.
 */
#include "scene/CA_CameraAdapter.h"

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Camera.h"
#include "scene/RE_Animator.h"

namespace {
// The camera modes a cinematic takes over.
constexpr uint64_t kAdapterExcludedModes = 9;
}  // namespace

HRESULT CameraAdapterClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IUpdatableInterface) {
    *out = static_cast<IUpdatableInterface*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void CameraAdapterClass::Init(IRenderCamera* camera, TBaseRenderUnit* carrier) {
  if (!carrier) {
    ReportError("CameraAdapterClass.Init: carrier = nil", "mhl");
    return;
  }
  camera_ = camera;
  position_ = TBaseRenderUnit::Create<TBaseRenderUnit>(carrier);
  position_->SetName("cam_for_camadapter_" + GetHexID());
  carrier->AddChild(position_);
  target_ = TBaseRenderUnit::Create<TBaseRenderUnit>(carrier);
  target_->SetName("camtarget_for_camadapter_" + GetHexID());
  carrier->AddChild(target_);
  // The helpers live in the carrier's tree; the adapter hears when they go.
  position_->AddMutualSubscriber(this);
  target_->AddMutualSubscriber(this);
  if (camera_) camera_->ExcludeMode(kAdapterExcludedModes);
  if (GlobalUpdater()) GlobalUpdater()->AddClient(static_cast<IUpdatableInterface*>(this));
}

void CameraAdapterClass::Free() {
  IEngineObject* self = static_cast<IUpdatableInterface*>(this);
  // Init may have returned before joining the updater, so membership is checked first.
  if (GlobalUpdater() && GlobalUpdater()->HasClient(self)) GlobalUpdater()->RemoveClient(self);
  position_ = target_ = nullptr;
  camera_ = nullptr;
  TEngineObject::Free();
}

void CameraAdapterClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    // Once a helper is forgotten here, Update returns early and the camera stays where it was last
    // put.
    ClearRefIfSame(sender, position_);
    ClearRefIfSame(sender, target_);
  }
  TEngineObject::Message(sender, code, param);
}

void CameraAdapterClass::Attach(TBaseRenderUnit* helper, CMTreeClass* model, const std::string& name, bool withFov) {
  // Key frames win; the still camera's matrix and field of view are used only when no key
  // animation was set for the name.
  if (!helper || SetKeyAnimationFromCM(helper, model, name)) return;
  const CMCameraStruct* still = model->FindCamera(name);
  if (!still) return;
  helper->SetTransformMatrix(still->matrix);
  if (withFov && camera_) camera_->SetFOV(still->fov);
}

void CameraAdapterClass::AttachAnimators(CMTreeClass* model, const std::string& cameraName,
                                         const std::string& targetName) {
  if (!model || model->Cameras().empty()) {
    ReportError("CameraAdapterClass.AttachAnimators: _cmtree.CameraList = nil", "mhl");
    return;
  }
  Attach(position_, model, cameraName, true);
  Attach(target_, model, targetName, false);
}

void CameraAdapterClass::Update(float) {
  if (!camera_ || !position_ || !target_) return;
  D3DXMATRIX eye, at;
  position_->GetWorldMatrix(eye);
  target_->GetWorldMatrix(at);
  // Row 4 of a world matrix holds its translation; the helpers' own rotation plays no part.
  camera_->SetPosAndTarget(D3DXVECTOR3(eye._41, eye._42, eye._43), D3DXVECTOR3(at._41, at._42, at._43));
}
