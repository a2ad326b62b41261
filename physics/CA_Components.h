// The motion components of the engine camera that follow a path: cut scene,
// cockpit, chase flight (fly2) and spline track. The camera steps them
// through these interfaces and they drive it back through its
// ICameraPosition. A camera without a component keeps the mode bits and
// steps nothing in its place.
#pragma once
#include <cstdint>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;
class IGameEvent;

// Cut-scene mode bits.
constexpr uint64_t CA_CUTMODE_FIXEDDIR = 2;
constexpr uint64_t CA_CUTMODE_MOVETOOBJ = 4;
constexpr uint64_t CA_CUTMODE_FARNEARLOCK = 8;
constexpr uint64_t CA_CUTMODE_MIDDLELOOK = 16;
constexpr uint64_t CA_CUTMODE_ORIINERTIA = 32;
constexpr uint64_t CA_CUTMODE_LOCKED = 64;
constexpr uint64_t CA_CUTMODE_MOVEWITHOBJ = 128;
constexpr uint64_t CA_CUTMODE_POSINERTIA = 256;

// One shot of a cut scene, in field order.
struct TCutSceneParams {
  TBaseRenderUnit* farObj = nullptr;
  D3DXVECTOR3 nearFrom{0, 0, 0};
  D3DXVECTOR3 nearTo{0, 0, 0};
  float nearFromDist = 1.0f;
  float nearToDist = 1.0f;
  float farFrom = 0;
  float farTo = 0;
  D3DXVECTOR3 ori{0, 0, 0};
  float angle = 0;  // degrees
  float animationTime = 0;
  float velocity = 0;
  float screenPercent = 0;  // a fraction below 0.5
  float inertOri = 0;
  float inertPos = 0;
  uint8_t nearBasisAuto = 0;
  uint8_t farBasisAuto = 0;
  uint64_t mode = 0;
};

class ICameraCutScene {
 public:
  virtual ~ICameraCutScene() = default;
  virtual void SetCutSceneParams(IGameEvent* endEvent, const std::vector<TBaseRenderUnit*>& objects,
                                 const TCutSceneParams& params) = 0;
  virtual void Step(float dt) = 0;
};

class ICameraCockpit {
 public:
  virtual ~ICameraCockpit() = default;
  virtual void Start(IPhObjInfo* ship, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit, float lean,
                     float acceleration) = 0;
  virtual void Reset() = 0;
  virtual void LookUp(float x) = 0;
  virtual void LookDown(float x) = 0;
  virtual void LookLeft(float x) = 0;
  virtual void LookRight(float x) = 0;
  virtual void LookReset() = 0;
  virtual void Step(float dt) = 0;
};

class ICameraFly {
 public:
  virtual ~ICameraFly() = default;
  virtual void Start(IPhObjInfo* ship, TBaseRenderUnit* helper, float speed) = 0;
  virtual void Stop() = 0;
  virtual void Step(float dt) = 0;
};

// One way node of a spline track, in field order.
struct TWayNode {
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 direction{1, 0, 0};
  D3DXVECTOR3 up{0, 0, 1};
  float moveTime = 0;
  float speed = 0;
  uint8_t useSpline = 0;
  uint8_t useSpeed = 0;
  TBaseRenderUnit* directionObject = nullptr;
};
using TWayNodeArray = std::vector<TWayNode>;

// Called once when a spline track has run to its end.
class ISplineEndCallback {
 public:
  virtual void OnSplineEnd() = 0;

 protected:
  ~ISplineEndCallback() = default;
};

class ICameraSpline {
 public:
  virtual ~ICameraSpline() = default;
  virtual void PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd) = 0;
  virtual void Halt() = 0;
  virtual void Resume() = 0;
  virtual void Step(float dt) = 0;
};
