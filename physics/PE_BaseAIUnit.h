// The physics unit of a scene object: one per moving ship or space object,
// attached to the object's render unit. It owns the authoritative position
// (doubles), the velocity and angular velocity, the orientation, its copy of
// the parameter record and two motion models of which one runs: the NPC
// steering (the default) or the player flight model. After each step it
// writes its world matrix for the render unit and sets the engine jets.
#pragma once
#include <cstdint>

#include "core/ObjStreamSaver.h"
#include "physics/PE_PhysicParams.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"

class BaseAIUnitClass;
class BasePhysicUnitClass;
class INPCPhysic;
class IPhVector;
class MatrixClass;
class TNPCPhysicComponent;
class TPhVector;
class TPlayerCollisionPhysicComponent;
class IPhPlayerCollision;
class TRollComponent;
class TObstacleGrid;

// {631B40DF-EF16-4783-B30E-CAF567A47979}
constexpr TGUID IID_IPhObjInfo = {0x631B40DF, 0xEF16, 0x4783, {0xB3, 0x0E, 0xCA, 0xF5, 0x67, 0xA4, 0x79, 0x79}};
// {3E3BBACE-AF7A-4D16-9528-C22AADA3DD58}
constexpr TGUID IID_IOwnerPhObj = {0x3E3BBACE, 0xAF7A, 0x4D16, {0x95, 0x28, 0xC2, 0x2A, 0xAD, 0xA3, 0xDD, 0x58}};

// The physics unit as its components and the rest of the program see it;
// one interface answers both identities.
class IOwnerPhObj : public virtual IEngineObject {
 public:
  // Parts.
  virtual TBaseRenderUnit* GetOwnerBRU() = 0;
  virtual MatrixClass* GetOrientationMatrix() = 0;
  virtual IPhVector* GetVelocityVector() = 0;
  virtual IPhVector* GetAngularVelocityVector() = 0;
  virtual bool IsForsage() = 0;
  virtual float GetForsageSpeed() = 0;

  // Position (the previous one is kept by every position write).
  virtual D3DXVECTOR3 GetPosition() = 0;
  virtual D3DXVECTOR3 GetPrevPosition() = 0;
  virtual TVec3d GetPositionD() = 0;
  virtual TVec3d GetPrevPositionD() = 0;
  virtual void SetPosition(const D3DXVECTOR3& v) = 0;
  virtual void SetPositionD(const TVec3d& v) = 0;
  virtual void SetPrevPosition(const D3DXVECTOR3& v) = 0;
  virtual void SetPrevPositionD(const TVec3d& v) = 0;

  // Orientation: the axes of the roll component (forward, side, up).
  virtual void GetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up) = 0;
  virtual void GetRollMatrix(D3DXMATRIX& out) = 0;
  virtual void SetFullRoll(bool on) = 0;
  // A world matrix: orientation, scale and position all follow it.
  virtual void SetMatrix(const D3DXMATRIX& m) = 0;
  // The velocity keeps its speed and takes the direction (ignored at 1e-4 or less).
  virtual void SetVelocityDirection(const D3DXVECTOR3& d) = 0;

  // Parameters and spheres.
  virtual int32_t GetSizeClass() = 0;
  virtual TShipPhysicParams GetPhysicParams() = 0;
  virtual BRUSphereStruct GetBoundingSphere() = 0;
  // The render unit's main sphere as taken at the start of the step; null before the first step.
  virtual BRUSphereStruct* GetCachedSphere() = 0;
  // Whether the other unit's NPC component follows this one.
  virtual bool IsFollower(BaseAIUnitClass* other) = 0;

 protected:
  ~IOwnerPhObj() = default;
};
using IPhObjInfo = IOwnerPhObj;

// The physics unit a render unit carries, or null.
BaseAIUnitClass* PhysicUnitOf(const TBaseRenderUnit* unit);

class BaseAIUnitClass : public TSaveDataClass, public IOwnerPhObj, public IBRUPhysicUnit {
 public:
  // Attaches itself to the render unit and copies the record of the source.
  // A render unit without a physics view is reported.
  BaseAIUnitClass(TBaseRenderUnit* owner, IPhConfig* config);
  const char* ClassName() const override { return "BaseAIUnitClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  void SaveToString(TStringStream& stream) override;
  bool LoadFromString(TStringStream& stream) override;

  // One physics step (milliseconds): big and field classes are not stepped.
  virtual void Tick(float ms);

  // IOwnerPhObj.
  TBaseRenderUnit* GetOwnerBRU() override { return owner_; }
  MatrixClass* GetOrientationMatrix() override { return orientation_; }
  IPhVector* GetVelocityVector() override;
  IPhVector* GetAngularVelocityVector() override;
  bool IsForsage() override;
  float GetForsageSpeed() override;
  D3DXVECTOR3 GetPosition() override;
  D3DXVECTOR3 GetPrevPosition() override;
  TVec3d GetPositionD() override { return position_; }
  TVec3d GetPrevPositionD() override { return prevPosition_; }
  void SetPosition(const D3DXVECTOR3& v) override;
  void SetPositionD(const TVec3d& v) override;
  void SetPrevPosition(const D3DXVECTOR3& v) override;
  void SetPrevPositionD(const TVec3d& v) override { prevPosition_ = v; }
  void GetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up) override;
  void GetRollMatrix(D3DXMATRIX& out) override;
  void SetFullRoll(bool on) override;
  void SetMatrix(const D3DXMATRIX& m) override;
  void SetVelocityDirection(const D3DXVECTOR3& d) override;
  int32_t GetSizeClass() override { return params_.sizeClass; }
  TShipPhysicParams GetPhysicParams() override { return params_; }
  BRUSphereStruct GetBoundingSphere() override;
  BRUSphereStruct* GetCachedSphere() override { return cachedSphere_; }
  bool IsFollower(BaseAIUnitClass* other) override;

  // IBRUPhysicUnit: the render unit's side.
  void OnOwnerRelease() override {}
  void SetOwnerBRU(TBaseRenderUnit* unit) override { owner_ = unit; }
  float GetCollDistFactor() override { return params_.ph_collDist; }
  IEngineObject* GetVelocityObject() override;
  // Rebuilds the world matrix and writes it into the owner's transform matrix.
  void UpdateOwnerMatrix() override;

  // Motion (also the render unit's view of it).
  // Any out argument may be null.
  void GetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed) override;
  float GetSpeed();
  float GetMaxVelocity() const { return params_.ph_MaxVelocity; }
  void SetVelocityVector(const D3DXVECTOR3& v);
  void SetPhysicParams(const TShipPhysicParams& p) { params_ = p; }
  // The parameter record the components read live.
  TShipPhysicParams& Params() { return params_; }
  // The point a follower steers to: the position, and in NPC mode the
  // follow or formation place.
  D3DXVECTOR3 GetFollowPoint(BasePhysicUnitClass* follower);
  // In player mode, the contact point of the last collision when there was one.
  D3DXVECTOR3 GetCollisionPoint();

  // Modes.
  void SetPlayerPhType();
  void SetNPCPhType();
  bool IsPlayerMode() const { return playerMode_ != 0; }

  // Speed: player mode sets the target speed (capped by ph_MaxVelocity),
  // NPC mode gives the speed command.
  void SetTargetSpeed(float v);
  // min(|p| / 100, 1) x ph_MaxVelocity.
  void SetSpeedPercent(float p);
  // The NPC afterburner; nothing in player mode.
  void ForsageOn(float speed);
  void ForsageOff(float speed);

  // Player input; nothing in NPC mode for the turns.
  void TurnRight();
  void TurnLeft();
  void StrafeLeft();
  void StrafeRight();
  void StrafeStop();
  void RollLeft(float v);
  void RollRight(float v);
  void StopRoll();

  // Engine power (maxVelocityPercent, accelerateTimePercent) and versatility
  // (percent), each 0 .. 100 on the min-max lines of the ranges.
  void ApplyEnginePower(IPhMinMaxParams* ranges, float maxVelocityPercent, float accelerateTimePercent);
  void ApplyVersatility(IPhMinMaxParams* ranges, float percent);
  void SetJetsForced(bool on) { jetsForced_ = on ? 1 : 0; }
  void SetEventInterface(IEngineObject* e);

  // Components.
  TNPCPhysicComponent* NPCComponent() { return npc_; }
  // The NPC commands as scripts give them.
  INPCPhysic* GetNPCControllerInterface();
  TPlayerCollisionPhysicComponent* PlayerComponent() { return player_; }
  // The player component's control interface; null when there is none.
  IPhPlayerCollision* GetPlayerControlInterface();
  TRollComponent* RollComponent() { return roll_; }
  const D3DXMATRIX& WorldMatrix() const;

  // The number and the sequence the render unit has as a dynamic obstacle
  // (see TPFObjectsManager), kept here so that the avoidance finds them at once.
  void SetObstacleNumber(const TBaseRenderUnit* unit, uint32_t number, uint64_t sequence) {
    numberedOwner_ = unit;
    obstacleNumber_ = number;
    obstacleSequence_ = sequence;
  }
  // False when the present owner has no number kept here.
  bool ObstacleNumber(uint32_t& number, uint64_t& sequence) const {
    if (!owner_ || numberedOwner_ != owner_) return false;
    number = obstacleNumber_;
    sequence = obstacleSequence_;
    return true;
  }
  // Units made later have larger serials; no two units share one.
  uint64_t Serial() const { return serial_; }
  // The obstacle grid the unit joined when it was made, and its place there, kept for it.
  TObstacleGrid& Grid() const { return *grid_; }
  uint32_t GridSlot() const { return gridSlot_; }
  void SetGridSlot(uint32_t slot) { gridSlot_ = slot; }
  // Brings in ahead of the unit's step what the step reads, in stages that
  // follow its pointers: 3 the unit itself, 2 its parts, 1 the parts' parts.
  // Each stage reads only what the stage before brought in.
  void Prefetch(int stage) const;

 protected:
  ~BaseAIUnitClass() override = default;

 private:
  void RebuildWorldMatrix();
  void UpdateJets();

  TPhVector* velocity_;
  TPhVector* angularVelocity_;
  TVec3d position_;
  TVec3d prevPosition_;
  TBaseRenderUnit* owner_;
  TShipPhysicParams params_;
  TRollComponent* roll_ = nullptr;
  TNPCPhysicComponent* npc_ = nullptr;
  MatrixClass* orientation_;
  MatrixClass* ownerMatrix_;
  MatrixClass* worldMatrix_;
  D3DXVECTOR3 scale_{1, 1, 1};
  uint8_t stepFinished_ = 0;
  uint8_t jetsForced_ = 0;
  BRUSphereStruct* cachedSphere_ = nullptr;
  float savedTargetSpeed_ = 0;
  TPlayerCollisionPhysicComponent* player_ = nullptr;
  uint8_t playerMode_ = 0;
  const TBaseRenderUnit* numberedOwner_ = nullptr;
  uint32_t obstacleNumber_ = 0;
  uint64_t obstacleSequence_ = 0;
  uint64_t serial_;
  uint32_t gridSlot_ = UINT32_MAX;
  TObstacleGrid* grid_ = nullptr;
};
