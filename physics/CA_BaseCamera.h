// The engine camera: eye, view direction, up vector and field of view, moved
// each frame by the motion its mode bits choose (mouse orbit around an
// object, look-around, free look, cockpit, spline, cut scene, fly2, fixed
// eye), with a quake and an idle wobble on top; it builds the view,
// projection and camera-world matrices the renderer sets on the device.
// World is Z-up; the camera starts looking along +X.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ObjectRef.h"
#include "core/eClasses.h"
#include "physics/CA_Components.h"
#include "physics/PE_Matrix.h"
#include "render/RE_Camera.h"

class TBaseRenderUnit;

// Mode bits.
constexpr uint64_t CAM_MOUSE = 1;
constexpr uint64_t CAM_CUTSCENE = 2;
constexpr uint64_t CAM_STEPZOOM = 4;
constexpr uint64_t CAM_WOBBLE = 8;
constexpr uint64_t CAM_FIXED = 32;
constexpr uint64_t CAM_QUAKE = 64;
constexpr uint64_t CAM_FLY2 = 128;
constexpr uint64_t CAM_LOOKAROUND = 256;
constexpr uint64_t CAM_FREELOOK = 512;
constexpr uint64_t CAM_COCKPIT = 1024;
constexpr uint64_t CAM_SPLINE = 2048;

// The process-wide mouse accumulators shared by every camera.
struct CameraMouseAccumulators {
  float time = 0, orbitX = 0, orbitY = 0, zoom = 0;
};
CameraMouseAccumulators& CameraMouse();

// The sub-step rule of path-following motions: steps of 30 ms while more
// than 30 ms are left, else one step of what is left (kept); stops when at
// most 30 ms are left after a step. Answers the time left.
float CameraSubSteps(float ms, const std::function<void(float)>& step);

class CameraClass : public TEngineObject, public IRenderCamera {
 public:
  explicit CameraClass(std::string name = "");
  ~CameraClass() override;
  const char* ClassName() const override { return "CameraClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  const std::string& Name() const { return name_; }

  // ICameraPosition.
  void GetEyePosition(D3DXVECTOR3& out) const override { out = eye_; }
  void GetDirection(D3DXVECTOR3& out) const override { out = dir_; }
  void GetUpVector(D3DXVECTOR3& out) const override { out = up_; }
  void GetTarget(D3DXVECTOR3& out) const override { out = target_; }
  void GetVelocity(D3DXVECTOR3& out) const override { out = velocity_; }
  void SetEyePosition(const D3DXVECTOR3& v) override { eye_ = v; }
  void SetDirection(const D3DXVECTOR3& v) override;
  void SetTarget(const D3DXVECTOR3& v) override;
  void SetUpVector(const D3DXVECTOR3& v) override { up_ = v; }
  float GetDistance() const override { return distance_; }
  float GetFOV() const override { return fov_; }

  // IMatrixSource.
  void GetViewMatrix(D3DXMATRIX& out) const override { out = view_; }
  void GetProjMatrix(D3DXMATRIX& out) const override { out = proj_; }
  void GetCameraWorldMatrix(D3DXMATRIX& out) const override { out = world_; }
  void GetInvViewMatrix(D3DXMATRIX& out) const override { out = invView_; }

  // What the render engine calls.
  void ApplyTransforms(bool rotationOnly, const D3DXVECTOR3* eye, const D3DXVECTOR3* dir, float zNear,
                       float zFar) override;
  bool CalcViewProjMatrices(D3DXMATRIX& view, D3DXMATRIX& proj, D3DXMATRIX& world, const D3DXVECTOR3* eye,
                            const D3DXVECTOR3& dir) override;
  void GetPosition(D3DXVECTOR3& out) const override { out = eye_; }
  void GetCameraMatrix(D3DXMATRIX& out) const override;
  void SetViewportSize(float width, float height) override;
  void SetPosAndTarget(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) override;
  void RemoveObject(TBaseRenderUnit* unit) override;
  bool HasMode(uint64_t bits) const override { return (modes_ & bits) != 0; }
  void IncludeMode(uint64_t bits) override { modes_ |= bits; }
  void ExcludeMode(uint64_t bits) override { modes_ &= ~bits; }
  void SetFOV(float degrees) override;
  const FrustumClass& GetFrustum() const { return frustum_; }
  const PlaneClass& GetNearPlane() const { return nearPlane_; }

  // One frame of t ms.
  void Update(float ms);

  // Orbit.
  void SetObject(TBaseRenderUnit* unit);
  // The object list; entry 0 is the orbited object. Each entry is also held
  // by handle: one freed without RemoveObject leaves the list at the next
  // Update (entry 0 ends the chase view as RemoveObject does).
  void AddObject(TBaseRenderUnit* unit);
  const std::vector<TBaseRenderUnit*>& Objects() const { return objects_; }
  void SetOrbitTarget(TBaseRenderUnit* unit);
  void StartLookAround(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent);
  void StopLookAround();
  void SetDistanceRange(float minPercent, float maxPercent);
  void SetDistancePercent(float percent);
  float GetMinDist();
  float GetMaxDist();
  void Zoom(float percent);
  void SetZoom(float factor);
  float ZoomTargetFOV() const { return zoomTargetFov_; }
  float Yaw() const { return yaw_; }
  float Pitch() const { return pitch_; }
  void SetYawPitch(float yaw, float pitch) {
    yaw_ = yaw;
    pitch_ = pitch;
  }
  void SetDistance(float d) { distance_ = d; }
  float ZoomSpeed() const { return zoomSpeed_; }

  // Input.
  void MouseMove(int32_t dx, int32_t dy, float ms);
  void SetLookButtons(uint8_t a, uint8_t b);
  void SetMouseControl(bool on);
  uint8_t DragZoomState() const { return dragZoom_; }
  uint8_t LookState() const { return look_; }

  // Quake.
  void StartQuake(uint8_t fade, float duration, float amplitude, float frequency);
  void StopQuake();
  float QuakeAmplitude() const { return quakeAmp_; }
  float QuakeDuration() const { return quakeDuration_; }
  float QuakeFrequency() const { return quakeFreq_; }

  // Free look.
  void StartFreeLook();
  void StopFreeLook();
  void SetFreeLookVelocity(const D3DXVECTOR3& v) { freeLookVelocity_ = v; }
  void SetFreeLookRotVelocity(float v) { freeLookRotVelocity_ = v; }

  // Cockpit.
  void SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit, float lean,
                      float acceleration);
  void ResetCockpitMode();
  void CockpitLookUp(float x);
  void CockpitLookDown(float x);
  void CockpitLookLeft(float x);
  void CockpitLookRight(float x);
  void CockpitLookReset();

  // Cut scene.
  void StartCutScene(IGameEvent* endEvent, const std::vector<TBaseRenderUnit*>& objects,
                     const TCutSceneParams& params);
  void StopCutScene() { ExcludeMode(CAM_CUTSCENE); }

  // Spline track.
  void BeginSplineMode() { IncludeMode(CAM_SPLINE); }
  void PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd);
  void HaltSpline();
  void ResumeSpline();
  void EndSplineMode();

  // Fly2: the three values are not used.
  void StartAlignToObjOri(const float* a, const float* b, const float* c);
  void SetAlignHelperName(const std::string& name);
  const std::string& AlignHelperName() const { return alignHelper_; }

  // The components; the camera owns them.
  void SetCutSceneComponent(std::unique_ptr<ICameraCutScene> c) { cutScene_ = std::move(c); }
  void SetCockpitComponent(std::unique_ptr<ICameraCockpit> c) { cockpit_ = std::move(c); }
  void SetSplineComponent(std::unique_ptr<ICameraSpline> c) { spline_ = std::move(c); }
  void SetFlyComponent(std::unique_ptr<ICameraFly> c) { fly2_ = std::move(c); }

  // Eye and direction around the look-at point L (eye may be null: the
  // direction then runs from the current eye); NaN results are reported.
  void CalcPosByLAParams(const D3DXVECTOR3& L, D3DXVECTOR3* eye, D3DXVECTOR3& dir, float pitch, float yaw,
                         float distance);
  // The drag zoom's speed at distance d of the range [min, max].
  float DragZoomSpeed(float minDist, float maxDist, float d);

 private:
  bool Paused() const;
  void Recalculate();
  void OrbitStep(float ms);
  void MouseOrbit(int32_t ms);
  void ZoomStep(int32_t ms);
  void WobbleStep(int32_t ms);
  void QuakeStep(float dt);
  void Shake(float dt);
  void FreeLookStep(float dt);
  void ClampAngles();
  void ResetQuake();
  void SetOnlyObject(TBaseRenderUnit* unit);
  void PruneGoneObjects();

  std::string name_;
  uint64_t modes_ = CAM_MOUSE | CAM_WOBBLE;
  float mouseDx_ = 0, mouseDy_ = 0;
  uint8_t dragZoom_ = 0, look_ = 0;
  float minFactor_ = 1.0f, maxFactor_ = 10.0f;
  float unit_ = 10.0f;
  float yaw_, pitch_;
  float distance_ = 650.0f;
  D3DXVECTOR3 lookAt_{0, 0, 0};
  float startDistance_ = 0;
  float zoomSpeed_ = 0;
  float wobble1_ = 0, wobble2_ = 0, wobbleFreq_ = 0.1f, wobbleAmp_ = 0.0001f;
  std::vector<TBaseRenderUnit*> objects_;
  std::vector<TObjectRef> objectRefs_;  // beside objects_, entry for entry
  D3DXVECTOR3 fixedTarget_{0, 0, 0}, fixedEye_{0, 0, 0};
  float fov_ = 75.0f;
  float vpWidth_, vpHeight_;
  PlaneClass nearPlane_;
  FrustumClass frustum_;
  std::string alignHelper_ = "cam_from2";
  float pitchMax_ = 3.14f, pitchMin_ = 0.01f;
  float quakeAmp_ = 1, quakeBase_ = 1, quakeFreq_ = 6;
  float quakePhase1_ = 0, quakePhase2_ = 0, quakeDuration_ = 0, quakeElapsed_ = 0;
  uint8_t quakeFade_ = 0;
  D3DXVECTOR3 eye_{0, 0, 0}, prevEye_{0, 0, 0}, target_{1, 0, 0}, dir_{1, 0, 0}, up_{0, 0, 1};
  D3DXVECTOR3 velocity_{0, 0, 0};
  std::unique_ptr<ICameraCutScene> cutScene_;
  std::unique_ptr<ICameraCockpit> cockpit_;
  std::unique_ptr<ICameraSpline> spline_;
  std::unique_ptr<ICameraFly> fly2_;
  float zoomTargetFov_ = 0, baseFov_ = 70.0f, savedFov_ = 70.0f;
  float stepTime_ = 0;
  D3DXVECTOR3 freeLookVelocity_{0, 0, 0};
  float freeLookRotVelocity_ = 0;
  D3DXMATRIX world_, view_, invView_, proj_;
};
