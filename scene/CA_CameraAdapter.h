// Binds an engine camera to a carrier render unit for a cinematic: two
// helper units under the carrier, moved by the key frames of a model's
// cameras, place the camera at the first looking at the second.
#pragma once
#include <string>

#include "core/RE_Updater.h"
#include "core/eClasses.h"

class CMTreeClass;
class IRenderCamera;
class TBaseRenderUnit;

class CameraAdapterClass : public TEngineObject, public IUpdatableInterface {
 public:
  CameraAdapterClass() = default;
  const char* ClassName() const override { return "CameraAdapterClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

  // Makes the two helpers under the carrier, takes the camera out of its
  // modes 1 and 8 and joins the global updater.
  void Init(IRenderCamera* camera, TBaseRenderUnit* carrier);
  // The helpers follow the model's objects of the camera's and the target's
  // names (their key frames, else the still camera's matrix and its field of
  // view).
  void AttachAnimators(CMTreeClass* model, const std::string& cameraName, const std::string& targetName);

  // IUpdatableInterface: the camera goes to the position helper, looking at the
  // target helper.
  void Update(float ms) override;
  void AfterUpdate() override {}
  TEngineObject* _GetSelf() override { return this; }

  TBaseRenderUnit* PositionHelper() const { return position_; }
  TBaseRenderUnit* TargetHelper() const { return target_; }

 private:
  void Attach(TBaseRenderUnit* helper, CMTreeClass* model, const std::string& name, bool withFov);
  IRenderCamera* camera_ = nullptr;
  TBaseRenderUnit *position_ = nullptr, *target_ = nullptr;
};
