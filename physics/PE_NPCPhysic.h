// The NPC motion model of a physics unit: the steering model with the
// movement commands the game drives it with (go to a point, approach or
// follow an object, stop, set a speed, drift, teleport), the end callback a
// command may carry, the mutual dynamic obstacles registered at creation and
// the follower and formation lists that make other ships fly behind or
// beside this one.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "physics/PE_BasePhysicUnit.h"

class TNPCPhysicComponent;

// The commands scripts give an NPC ship; unknown render-unit names do nothing.
class INPCPhysic : public virtual IEngineObject {
 public:
  // Moves to the ship whose object name is given.
  virtual void AIApproachToObj(const std::string& unitName) = 0;
  // The unit becomes a dynamic obstacle when its size class is in the obstacle mask.
  virtual void AddObstacle(TBaseRenderUnit* unit) = 0;
  // The end direction may be null.
  virtual void AIGoToPoint(const D3DXVECTOR3& point, const D3DXVECTOR3* endDirection) = 0;
  virtual void AIStop(float speed) = 0;
  virtual void AIFollowToObj(const std::string& unitName, float distance, bool followUnderDown,
                             int32_t formationKind) = 0;
  virtual void ContainerDrift() = 0;
  virtual void AITeleportToPos(double x, double y, double z) = 0;
  virtual void AITeleportToPoint(const D3DXMATRIX& m) = 0;

 protected:
  ~INPCPhysic() = default;
};

// The formation kind that asks the leader for a formation place.
inline constexpr int32_t kFormationPlace = 2;

class TNPCPhysicComponent : public BasePhysicUnitClass, public INPCPhysic {
 public:
  using Callback = std::function<void()>;

  // Owner, record and roll are borrowed from the physics unit. Registers the
  // mutual dynamic obstacles with the other ships; inactive until the unit
  // switches it on.
  TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll);
  const char* ClassName() const override { return "TNPCPhysicComponent"; }
  // 1 a subscribed object is gone; 4 a follower joins (param: formation
  // kind); 5 a follower leaves.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  // Set while the unit is in NPC mode; switching off clears the state flags
  // and the speed regime.
  void SetActive(bool on);
  bool IsActive() const { return active_; }
  // One step in milliseconds; a step longer than a second is skipped.
  void Tick(float ms) override;

  // Commands; each first ends the current one (StopCommand). The callback
  // (may be empty) is called once when the command ends.
  void GoToPoint(const D3DXVECTOR3& point, const D3DXVECTOR3* direction, Callback callback);
  void MoveToObject(TBaseRenderUnit* unit, Callback callback);
  void DoFollowToObject(TBaseRenderUnit* unit, bool followUnderDown, Callback callback, int32_t formationKind,
                        float distance);
  void Stop();
  // Lowers the top speed from the current speed to v, or raises it at once
  // (cancelling a stop; the callback is then not kept).
  void SetSpeed(Callback callback, float v);
  void TeleportToPos(double x, double y, double z, Callback callback);
  void TeleportToPoint(const D3DXMATRIX& m, Callback callback);

  // INPCPhysic.
  void AIApproachToObj(const std::string& unitName) override;
  void AddObstacle(TBaseRenderUnit* unit) override;
  void AIGoToPoint(const D3DXVECTOR3& point, const D3DXVECTOR3* endDirection) override;
  void AIStop(float speed) override;
  void AIFollowToObj(const std::string& unitName, float distance, bool followUnderDown,
                     int32_t formationKind) override;
  void ContainerDrift() override;
  void AITeleportToPos(double x, double y, double z) override;
  void AITeleportToPoint(const D3DXMATRIX& m) override;

  // Followers.
  bool IsFollower(const BasePhysicUnitClass* c) const;
  // The point a follower steers to; point holds the leader's position on entry.
  void CalcFollowPoint(const BasePhysicUnitClass* follower, D3DXVECTOR3& point);
  const std::vector<TNPCPhysicComponent*>& Followers() const { return followers_; }
  const std::vector<TNPCPhysicComponent*>& Formation() const { return formation_; }
  uint64_t ObstacleMask() const { return obstacleMask_; }
  float FollowDistance() const { return followDistance_; }

  // Called once when the current command ends; empty for none.
  void SetEndCallback(Callback callback) { endCallback_ = std::move(callback); }
  // Kept; the steering does not use it.
  void SetEventInterface(IEngineObject* e) { event_ = e; }

 protected:
  ~TNPCPhysicComponent() override = default;
  void OnCommandEnd() override;

 private:
  // The first step of every command: leaders drop this unit, the state flags
  // are cleared and the afterburner goes off.
  void StopCommand();
  void AddFollower(TNPCPhysicComponent* follower, int32_t kind);
  void RemoveFollower(const TEngineObject* follower);
  void RegisterMutualObstacles();
  // AddObstacle with the unit's physics unit already known.
  void AddObstacleOf(TBaseRenderUnit* unit, BaseAIUnitClass* bpu);

  uint64_t obstacleMask_ = 0;
  std::vector<TNPCPhysicComponent*> followers_;
  std::vector<TNPCPhysicComponent*> formation_;
  D3DXVECTOR3 formationOffsets_{50, 100, 0};
  float formationLead_ = 125;
  Callback endCallback_;
  IEngineObject* event_ = nullptr;
  float followDistance_ = 0;
  bool active_ = false;
  // The unit whose follow is this unit's command; compared, never used.
  const TEngineObject* leader_ = nullptr;
};
