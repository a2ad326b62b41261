// The NPC steering model: each physics step turns the current command (go to
// a point, follow an object, brake, drift) into forces on a unit mass,
// integrates them into velocity and position under the record's current top
// speed, and turns the orientation toward the wanted direction within the
// record's limits. Behaviour is chosen by named state flags and a small
// afterburner regime. Angles are radians, dt seconds, up is +Z.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class BaseAIUnitClass;
class IOwnerPhObj;
class IPhVector;
class IRollComponent;
class TBaseRenderUnit;
class TPFObjectsManager;
class TPhMovePoint;
struct TShipPhysicParams;

// State flags.
enum : uint64_t {
  PHS_DOMOVETOPOINT = 1,
  PHS_STOPINPOINT = 2,
  PHS_D0STOP = 4,
  PHS_DOFOLLOWTOOBJECT = 8,
  PHS_COLLDISABLE = 16,
  PHS_PATHFINDERENABLE = 32,
  PHS_MOVEPOINTFORCEDISABLED = 64,
  PHS_ORIUSEVELOCITYDIR = 128,
  PHS_ORIUSEENDDIR = 256,
  PHS_HORIZONTALALIGN = 512,
  PHS_CONTAINERMOVE = 1024,
  PHS_HARDSETPOS = 2048,
  PHS_FOLLOWUSERUNDOWN = 4096,
  PHS_DONOTDRAWJETS = 8192,
  PHS_USEFLUCTUATIONMOVE = 0x4000,
  PHS_VELOCITYBRAKE = 0x8000,
  PHS_VELOCITYACCELERATE = 0x10000,
};
// Afterburner regime.
enum : uint64_t { PHR_FORSAGE = 1, PHR_FORSAGE_UP = 2, PHR_FORSAGE_DOWN = 4 };

inline constexpr int32_t kMaxForces = 1001;

class BasePhysicUnitClass : public TEngineObject {
 public:
  // Owner, record and roll are borrowed from the physics unit; registers the
  // 17 state names.
  BasePhysicUnitClass(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll);
  const char* ClassName() const override { return "BasePhysicUnitClass"; }
  void Free() override;

  // One steering step; dt() and the forward axis were stored by the caller.
  virtual void Tick(float ms);

  // State.
  bool StateIs(uint64_t flags) const { return (state_ & flags) != 0; }
  void StateInclude(uint64_t flags) { state_ |= flags; }
  void StateExclude(uint64_t flags) { state_ &= ~flags; }
  void ClearStates() { state_ = 0; }
  // Ends the speed regime at once; a running afterburner gives back the
  // accelerate time it stretched, as its own end does.
  void ClearRegime();
  uint64_t State() const { return state_; }
  uint64_t Regime() const { return regime_; }
  // A flag registered twice ends the game.
  void RegisterState(const std::string& name, uint64_t flag);
  // The names of the set flags, each followed by " #R ".
  std::string GetStateText() const;

  // Speed.
  // current top speed := min(v, ph_MaxVelocity).
  void SetTopSpeed(float v);
  void ForsageOn(float speed);
  void ForsageOff(float returnSpeed);
  bool IsForsage() const { return (regime_ & PHR_FORSAGE) != 0; }
  float GetForsageSpeed() const { return forsageSpeed_; }
  // Lowers the top speed toward target at ph_MaxVelocity / ph_AccelerateTime per second.
  void StartSpeedRamp(float target);

  // Forces of this step. NaN and infinite forces are dropped.
  void ForceAdd(const D3DXVECTOR3& f);
  void ClearForces();
  int32_t ForceCount() const { return forceCount_; }

  // Motion.
  // Forces gone, speed 0 with "STOPINPOINT", states cleared, then the end of the command.
  void StopMove();
  void SetTargetPoint(const D3DXVECTOR3& p);
  void SetUnitPosition(double x, double y, double z);
  void TeleportToMatrix(const D3DXMATRIX& m);
  void ResetOrientation();
  TPhMovePoint* MovePoint() { return movePoint_; }

  // Fluctuation of the move direction: seconds, degrees, units.
  void StartFluctuationMove(float period, float minAngleDeg, float maxAngleDeg, float minDistance);
  void StopFluctuationMove() { StateExclude(PHS_USEFLUCTUATIONMOVE); }
  void SeedRandom(uint32_t seed) { random_->seed(seed); }

  // The obstacles the avoidance looks at.
  TPFObjectsManager* Obstacles() { return obstacles_; }
  std::vector<TBaseRenderUnit*>& StaticObstacles();
  const std::vector<TBaseRenderUnit*>& DynamicObstacles() const;
  // Stops the lowering of the top speed.
  void StopSpeedRamp() { rampActive_ = false; }
  bool SpeedRampActive() const { return rampActive_; }
  IOwnerPhObj* Owner() const { return owner_; }
  // Brings the move point and the obstacle lists into the cache ahead of a step.
  void PrefetchParts() const;

  float Distance() const { return distance_; }
  const D3DXVECTOR3& MoveDirection() const { return moveDirection_; }
  float ContainerSpin() const { return containerSpin_; }
  void SetContainerSpin(float s) { containerSpin_ = s; }

 protected:
  ~BasePhysicUnitClass() override = default;
  // The end of the current command.
  virtual void OnCommandEnd() = 0;
  float Speed() const;
  // The drift's goal vector.
  void SetTargetVector(const D3DXVECTOR3& v) { targetVector_ = v; }
  std::mt19937& Random() { return *random_; }

  float dt_ = 0;
  D3DXVECTOR3 forward_{1, 0, 0};
  IOwnerPhObj* owner_;
  TShipPhysicParams* params_;
  IRollComponent* roll_;

 private:
  // Steps.
  void ForsageRamp();
  void SpeedRamp();
  void MoveToPoint();
  void FluctuationStep();
  void MoveForce();
  void FollowStep();
  void CalcFollowVelocity();
  void Brake();
  void OrientationStep();
  void MissileTurn();
  void CalcOrientation(D3DXVECTOR3 v);
  void RollFeed();
  void ContainerDrift();
  void Avoidance();
  // other: the unit's physics unit.
  void AvoidDynamic(TBaseRenderUnit* unit, BaseAIUnitClass* other);
  void Integrate();
  void NewFluctuation();

  // Divisors the data may make zero: a zero time acts at once.
  float AccelerateTime() const;
  float Rotate90Time() const;
  D3DXVECTOR3 Position() const;
  void RebuildOrientation(const D3DXVECTOR3& forward, const D3DXVECTOR3& up);

  uint64_t state_ = 0;
  uint64_t regime_ = 0;
  D3DXVECTOR3 endDirection_{1, 0, 0};
  IPhVector* velocity_;
  IPhVector* angularVelocity_;
  TPhMovePoint* movePoint_;
  float containerSpin_ = 0;
  D3DXVECTOR3 targetPoint_, targetVector_, targetDirection_, moveVector_, moveDirection_;
  float distance_ = 0;
  float mass_ = 1.0f;
  // The forces of the step are summed as they come, in their order.
  int32_t forceCount_ = 0;
  D3DXVECTOR3 forceSum_{0, 0, 0};
  float savedAccelerateTime_ = 0;
  float forsageSpeed_ = 0;
  float rampTarget_ = 0;
  float forsageReturnSpeed_ = 0;
  bool rampActive_ = false;
  float fluctMinDistance_ = 0, fluctClock_ = 0, fluctPeriod_ = 0;
  float fluctMinAngle_ = 0, fluctMaxAngle_ = 0, fluctAmplitude_ = 0, fluctPhase_ = 0;
  TPFObjectsManager* obstacles_;
  // The step's avoidance: what it needs of the own unit and the followed one.
  struct AvoidanceFrame {
    D3DXVECTOR3 centre;
    float ownR;
    TBaseRenderUnit* followed;
    BaseAIUnitClass* leader;
    BaseAIUnitClass* self;
  } frame_{};
  std::vector<std::pair<uint64_t, std::string>> stateNames_;
  // Out of line: the generator is large and seldom drawn from, and the
  // fields each step reads stay close together.
  std::unique_ptr<std::mt19937> random_;
};
