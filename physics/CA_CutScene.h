// One shot of a scripted cut scene: over the shot's animation time the
// camera's eye moves between two offsets around a near object (or over to an
// aim object) and looks along a path relative to a target, in a fixed
// direction, or at the middle of two objects; when the time has run out the
// shot's end event fires once. The engine camera steps it in its cut-scene
// mode. The objects are held by handle: one that goes leaves its last place.
#pragma once
#include <vector>

#include "core/ObjectRef.h"
#include "physics/CA_Components.h"
#include "physics/PE_Roll.h"
#include "render/RE_Camera.h"
#include "render/RE_GameEvents.h"

class TCutSceneComponent : public ICameraCutScene {
 public:
  // The camera is borrowed; it outlives the component.
  explicit TCutSceneComponent(ICameraPosition* camera);

  // Prepares the shot: the near object (the one nearest the group's middle
  // when there are several), the radii the offsets are measured in, the
  // offsets, the far path and the timer. An empty list, a move-to-object shot
  // without an aim object and a fixed direction of zero are reported.
  void SetCutSceneParams(IGameEvent* endEvent, const std::vector<TBaseRenderUnit*>& objects,
                         const TCutSceneParams& params) override;
  // dt seconds: the shot matrix, the timer (which may end the shot), then the
  // eye, the look and the up vector. After the end the eye stays at the
  // shot's end.
  void Step(float dt) override;

  bool Running() const { return running_; }
  // 0 at the start, 1 at the end; 0 throughout a shot of no time.
  float Progress() const;
  TBaseRenderUnit* NearObject() const { return nearObj_.Get(); }
  const D3DXVECTOR3& NearOffset() const { return nearOffset_; }
  const D3DXVECTOR3& FarOffset() const { return farOffset_; }

 private:
  D3DXVECTOR3 NearPosition();
  D3DXVECTOR3 FarPosition();
  D3DXVECTOR3 Source();
  D3DXVECTOR3 Target();
  void InertialSourceStep();
  void ShotMatrixStep();
  void TimerStep(float dt);
  void EyeStep();
  void LookStep();
  void UpStep();
  void End();

  TInterfaceRef<TBaseRenderUnit> nearObj_;
  TInterfaceRef<TBaseRenderUnit> farObj_;
  D3DXVECTOR3 lastNear_{0, 0, 0}, lastFar_{0, 0, 0};
  D3DXVECTOR3 nearOffset_{0, 0, 0}, farOffset_{0, 0, 0};
  D3DXVECTOR3 farPathStart_{0, 0, 0}, farPathDelta_{0, 0, 0};
  D3DXMATRIX shot_;
  float screenFraction_ = 0;
  float duration_ = 0, elapsed_ = 0;
  bool timerRunning_ = false;
  TInertVector heading_;
  float stepTime_ = 0;
  bool running_ = false;
  bool prepared_ = false;
  uint64_t mode_ = 0;
  ICameraPosition* camera_;
  TInterfaceRef<IGameEvent> endEvent_;
  float inertSpeed_ = 0;
  float inertPos_ = 0;
  D3DXVECTOR3 inertSource_{0, 0, 0};
};
