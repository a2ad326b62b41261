// The game camera: the game's one camera object. It owns the engine camera
// and offers its operations to the core, the input, the scripts and the
// game rules; each frame it hands the sound engine the listener, and it
// reads a scripted cut-scene shot from a camera task point.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "physics/CA_BaseCamera.h"

class TBaseGameObject;
class TBaseRenderUnit;
class TGameEvent;

class TGameCamera {
 public:
  virtual ~TGameCamera();
  // Creates the engine camera "generic" with the field of view of "cam.fov";
  // it becomes the camera of the main viewport.
  void Init();
  CameraClass* Camera() const { return camera_; }
  // Bit 1 of the low half: mouse control on.
  void ApplyStartFlags(uint32_t lo, uint32_t hi);
  // The camera's update, then the sound listener follows it.
  void Tick(float ms);
  // The raw mouse motion, always as a 20 ms step.
  void MouseMove(int32_t dx, int32_t dy);
  void SetLookButtons(uint8_t a, uint8_t b);
  // Orbits the unit: range 100 %..900 % of its radius, starting at 550 %.
  void SetLookAtObject(TBaseRenderUnit* unit);
  void StartLookAround(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent);
  void StopLookAround();
  void Zoom(float percent);
  void SetZoom(float factor);
  void SetFOV(float degrees);
  float GetFOV() const;
  void SetPosition(const D3DXVECTOR3& v);
  void GetPosition(D3DXVECTOR3& out) const;
  void SetDirection(const D3DXVECTOR3& v);
  void GetDirection(D3DXVECTOR3& out) const;
  void SetUpVector(const D3DXVECTOR3& v);
  void GetUpVector(D3DXVECTOR3& out) const;
  void SetFreeLookMode();
  void ResetFreeLookMode();
  void SetFreeLookModeVelocity(const D3DXVECTOR3& v);
  void SetFreeLookModeRotVelocity(float v);
  void SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit, float lean,
                      float acceleration);
  void ResetCockpitMode();
  void CockpitLookUp(float x);
  void CockpitLookDown(float x);
  void CockpitLookLeft(float x);
  void CockpitLookRight(float x);
  void CockpitLookReset();
  // Up to three numbers; empty entries are absent.
  void StartAlignToObjOri(const std::vector<std::string>& values);
  void BeginSplineMode();
  void PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd);
  void HaltSpline();
  void ResumeSpline();
  void EndSplineMode();
  void StartQuake(uint8_t fade, float duration, float amplitude, float frequency);
  // Reads the shot from the task point's children into a cut-scene record.
  void StartCutScene(TBaseGameObject* point, TGameEvent* endEvent);
  void StopCutScene();
  // Not supported: each reports so.
  void SetCameraLUAOperateMode();
  void SetCameraCommand();
  void SetCameraParams();

 private:
  CameraClass* camera_ = nullptr;
};
TGameCamera*& GameCamera();

// The record a cut-scene task point describes, and its near objects.
TCutSceneParams ReadCutSceneParams(TBaseGameObject* point, std::vector<TBaseRenderUnit*>& nearObjects,
                                   std::string& type);
// The render unit of the game object of that name in the object list (a
// missing object is reported): the value of its "hex" link, null when there
// is none.
TBaseRenderUnit* SceneUnitOf(const std::string& name);
