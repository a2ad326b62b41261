#include "physics/PE_NPCPhysic.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>

#include "core/Errors.h"
#include "core/Handles.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_MovePoint.h"
#include "physics/PE_PFObjects.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PhysicParams.h"
#include "render/RE_TEngine.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_ShipsOps.h"

namespace {

// The classes that take part in mutual avoidance.
constexpr int32_t kMutualClasses = kPhClassSmall | kPhClassBarga | kPhClassPlayer | kPhClassContainer;

// Which classes a unit of the given class avoids as dynamic obstacles.
uint64_t ObstacleMaskOf(int32_t sizeClass) {
  switch (sizeClass) {
    case kPhClassSmall:
    case kPhClassPlayer:
      return kPhClassSmall | kPhClassBarga | kPhClassPlayer;
    case kPhClassBarga:
      return kPhClassBarga;
    case kPhClassContainer:
      return kMutualClasses;
    default:
      return 0;
  }
}

}  // namespace

TNPCPhysicComponent::TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
    : BasePhysicUnitClass(owner, params, roll) {
  // 2. The obstacle mask and the mutual obstacles.
  if (params_->sizeClass & kMutualClasses) {
    obstacleMask_ = ObstacleMaskOf(params_->sizeClass);
    RegisterMutualObstacles();
  }
  // 3. Switched on by the physics unit.
  active_ = false;
}

void TNPCPhysicComponent::RegisterMutualObstacles() {
  TBaseRenderUnit* own = owner_->GetOwnerBRU();
  PhysicOpsClass* ops = PhysicOpsOf(own);
  if (!ops) return;
  // Ships made in this frame are not in the frame's cached list yet.
  if (ShipsOpsClass* ships = RootShipsOps()) ships->ClearCache();
  std::vector<TBaseRenderUnit*> others;
  ops->GetBRUList(&others);
  BaseAIUnitClass* self = PhysicUnitOf(own);
  for (TBaseRenderUnit* u : others) {
    // The class first: only ships of the mutual classes are looked at closer.
    IBRUPhysicUnit* held = BPUOf(u);
    if (!held || !(held->GetSizeClass() & kMutualClasses)) continue;
    BaseAIUnitClass* other = PhysicUnitOf(u);
    if (!other || !(other->GetSizeClass() & kMutualClasses) || !other->NPCComponent()) continue;
    if (params_->ph_UseInFindWay) other->NPCComponent()->AddObstacleOf(own, self);
    if (other->Params().ph_UseInFindWay) AddObstacleOf(u, other);
  }
}

void TNPCPhysicComponent::SetActive(bool on) {
  active_ = on;
  if (on) return;
  // Switched off, the component forgets its command and its speed regime
  // (a running afterburner gives back the accelerate time it stretched, or
  // the ship would leave the autopilot slower to speed up), the ramp of a
  // lowered speed too: a ramp left running would take the top speed down
  // again the next time the component steers.
  leader_ = nullptr;
  ClearStates();
  ClearRegime();
  StopSpeedRamp();
}

void TNPCPhysicComponent::Tick(float ms) {
  if (!owner_->GetOwnerBRU()) {
    ReportError("TNPCPhysicComponent.Tick: OwnerBRU=nil - tick was called after obj release", "mhl");
    return;
  }
  try {
    dt_ = ms * 0.001f;
    if (dt_ > 1.0f) return;
    owner_->GetOrientationMatrix()->GetAxes(&forward_, nullptr, nullptr);
    BasePhysicUnitClass::Tick(ms);
  } catch (const std::exception&) {
    ReportError("TNPCPhysicComponent.Tick: AV", "mhl");
  }
}

void TNPCPhysicComponent::OnCommandEnd() {
  if (endCallback_) endCallback_();
}

// Commands.

void TNPCPhysicComponent::StopCommand() {
  NotifyAllSubscribers(EM_FOLLOWER_LEAVE, 0);
  ClearStates();
  ForsageOff(0);
  leader_ = nullptr;
}

void TNPCPhysicComponent::GoToPoint(const D3DXVECTOR3& point, const D3DXVECTOR3* direction, Callback callback) {
  StopCommand();
  StateInclude(PHS_DOMOVETOPOINT);
  MovePoint()->SetPosition(point);
  MovePoint()->SetDirection(direction);
  endCallback_ = std::move(callback);
}

void TNPCPhysicComponent::MoveToObject(TBaseRenderUnit* unit, Callback callback) {
  StopCommand();
  StateInclude(PHS_DOMOVETOPOINT);
  endCallback_ = std::move(callback);
  MovePoint()->SetTarget(unit);
}

void TNPCPhysicComponent::DoFollowToObject(TBaseRenderUnit* unit, bool followUnderDown, Callback callback,
                                           int32_t formationKind, float distance) {
  // 1-2. Only a live unit is followed.
  StopCommand();
  if (!unit || !TEngineClass::IsLiveBRU(HandleRegistry().HandleOf(unit))) return;
  // 3. It must move by physics.
  BaseAIUnitClass* bpu = PhysicUnitOf(unit);
  if (!bpu) {
    ReportError("TNPCPhysicComponent.DoFollowToObject: bpu=nil: ", "mhl");
    return;
  }
  // 4. The follow state.
  StateInclude(PHS_DOFOLLOWTOOBJECT);
  if (followUnderDown) StateInclude(PHS_FOLLOWUSERUNDOWN);
  MovePoint()->SetTarget(unit);
  followDistance_ = distance;
  // 5. Leader and follower know each other.
  TNPCPhysicComponent* leader = bpu->NPCComponent();
  if (!leader) {
    ReportError("TNPCPhysicComponent.AIFollowToObj : not bpu.GetNPCControllerInterface( NPCController)", "mhl");
    return;
  }
  if (!leader->IsSubscriber(this)) AddMutualSubscriber(leader);
  leader_ = leader;
  // 6. Full speed behind the leader.
  endCallback_ = std::move(callback);
  SetTopSpeed(params_->ph_MaxVelocity);
  // 7. The leader takes this unit among its followers.
  leader->Message(this, EM_FOLLOWER_JOIN, formationKind);
}

void TNPCPhysicComponent::Stop() {
  StopCommand();
  StateInclude(PHS_D0STOP);
}

void TNPCPhysicComponent::SetSpeed(Callback callback, float v) {
  v = std::max(v, 0.0f);
  const float speed = Speed();
  if (v <= params_->curMaxVelocity && v <= speed) {
    endCallback_ = std::move(callback);
    params_->curMaxVelocity = speed;
    StartSpeedRamp(v);
    return;
  }
  SetTopSpeed(v);
  StateExclude(PHS_D0STOP);
  StopSpeedRamp();
}

void TNPCPhysicComponent::ContainerDrift() {
  StopCommand();
  if (params_->sizeClass != kPhClassContainer) return;
  StateInclude(PHS_CONTAINERMOVE);
  if (Speed() >= 1.0f) return;
  std::uniform_real_distribution<float> half(-0.5f, 0.5f);
  // Drawn one at a time, z first (as the drift has always been drawn): the order of a call's
  // arguments is the compiler's to choose, and the game's numbers must not follow it.
  const float z = half(Random()), y = half(Random()), x = half(Random());
  D3DXVECTOR3 r(x, y, z);
  const float len = D3DXVec3Length(&r);
  r = len > 0 ? r / len : D3DXVECTOR3(0, 0, 1);
  owner_->GetAngularVelocityVector()->Set(r);
  const D3DXVECTOR3 v = r * params_->ph_MaxVelocity;
  owner_->GetVelocityVector()->Set(v);
  SetTargetVector(v);
  SetContainerSpin(params_->ph_MaxRotateVelocity);
}

void TNPCPhysicComponent::TeleportToPos(double x, double y, double z, Callback callback) {
  StopCommand();
  endCallback_ = std::move(callback);
  SetUnitPosition(x, y, z);
}

void TNPCPhysicComponent::TeleportToPoint(const D3DXMATRIX& m, Callback callback) {
  StopCommand();
  endCallback_ = std::move(callback);
  TeleportToMatrix(m);
}

// INPCPhysic.

void TNPCPhysicComponent::AIApproachToObj(const std::string& unitName) {
  TBaseRenderUnit* unit = nullptr;
  if (EngineRoot() && EngineRoot()->FindBRUByName(unitName, unit)) MoveToObject(unit, nullptr);
}

void TNPCPhysicComponent::AddObstacle(TBaseRenderUnit* unit) { AddObstacleOf(unit, PhysicUnitOf(unit)); }

void TNPCPhysicComponent::AddObstacleOf(TBaseRenderUnit* unit, BaseAIUnitClass* bpu) {
  if (bpu && (static_cast<uint64_t>(bpu->GetSizeClass()) & obstacleMask_)) Obstacles()->AddDynamicObj(unit);
}

void TNPCPhysicComponent::AIGoToPoint(const D3DXVECTOR3& point, const D3DXVECTOR3* endDirection) {
  GoToPoint(point, endDirection, nullptr);
}

void TNPCPhysicComponent::AIStop(float speed) { SetSpeed(nullptr, speed); }

void TNPCPhysicComponent::AIFollowToObj(const std::string& unitName, float distance, bool followUnderDown,
                                        int32_t formationKind) {
  TBaseRenderUnit* unit = nullptr;
  if (EngineRoot() && EngineRoot()->FindBRUByName(unitName, unit))
    DoFollowToObject(unit, followUnderDown, nullptr, formationKind, distance);
}

void TNPCPhysicComponent::AITeleportToPos(double x, double y, double z) { TeleportToPos(x, y, z, nullptr); }

void TNPCPhysicComponent::AITeleportToPoint(const D3DXMATRIX& m) { TeleportToPoint(m, nullptr); }

// Followers.

bool TNPCPhysicComponent::IsFollower(const BasePhysicUnitClass* c) const {
  return c && std::find(followers_.begin(), followers_.end(), c) != followers_.end();
}

void TNPCPhysicComponent::AddFollower(TNPCPhysicComponent* follower, int32_t kind) {
  if (IsFollower(follower)) {
    ReportError("TNPCPhysicComponent.AddFollower - уже существует", "mhl");
    return;
  }
  followers_.push_back(follower);
  if (kind == kFormationPlace) formation_.push_back(follower);
}

void TNPCPhysicComponent::RemoveFollower(const TEngineObject* follower) {
  const auto it = std::find(followers_.begin(), followers_.end(), follower);
  if (it == followers_.end()) return;
  followers_.erase(it);
  std::erase(formation_, follower);
  for (TNPCPhysicComponent* member : formation_) member->StateExclude(PHS_HARDSETPOS);
}

void TNPCPhysicComponent::CalcFollowPoint(const BasePhysicUnitClass* follower, D3DXVECTOR3& point) {
  auto* leader = static_cast<BaseAIUnitClass*>(owner_);
  if (leader->IsPlayerMode() || !follower) return;
  D3DXVECTOR3 b, s, u;
  owner_->GetBasis(&b, &s, &u);
  // The main spheres read in place: a unit without a render unit has radii of 0.
  const BRUSphereStruct* own = owner_->GetOwnerBRU() ? owner_->GetOwnerBRU()->GetMainBSphere() : nullptr;
  TBaseRenderUnit* otherUnit = follower->Owner()->GetOwnerBRU();
  const BRUSphereStruct* other = otherUnit ? otherUnit->GetMainBSphere() : nullptr;
  const auto it = std::find(formation_.begin(), formation_.end(), follower);
  if (it == formation_.end()) {
    point -= b * ((own ? own->physicRadius : 0.0f) + (other ? other->physicRadius : 0.0f));
    return;
  }
  // Members alternate sides: k = -1, +1, -2, +2, ...
  const int32_t i = static_cast<int32_t>(it - formation_.begin()) + 1;
  int32_t k = i / 2;
  if (i % 2 == 1) k = -(k + 1);
  const float kf = static_cast<float>(k);
  const float sign = k < 0 ? -1.0f : 1.0f;
  point += b * (formationLead_ + (1.0f - std::fabs(kf)) * formationOffsets_.x) +
           s * (sign * ((own ? own->worldRadius : 0.0f) + (other ? other->worldRadius : 0.0f)) + kf * formationOffsets_.y) +
           u * (kf * formationOffsets_.z);
}

// Messages and life.

void TNPCPhysicComponent::Message(IEngineObject* sender, int32_t code, int32_t param) {
  try {
    if (sender) {
      TEngineObject* self = sender->GetSelf();
      switch (code) {
        case EM_SENDER_IS_NO_LONGER_EXISTS:
          // Leader and followers know each other: the leader's end ends the
          // follow, a follower's end (now or once it followed) leaves the
          // unit's own command as it is.
          if (self == leader_) {
            leader_ = nullptr;
            StopMove();
          }
          RemoveFollower(self);
          break;
        case EM_FOLLOWER_JOIN:
          if (auto* follower = dynamic_cast<TNPCPhysicComponent*>(self)) AddFollower(follower, param);
          break;
        case EM_FOLLOWER_LEAVE:
          RemoveFollower(self);
          break;
        default:
          break;
      }
    }
  } catch (const std::exception&) {
    ReportError("TNPCPhysicComponent.Message AV", "mhl");
  }
  BasePhysicUnitClass::Message(sender, code, param);
}

void TNPCPhysicComponent::Free() {
  followers_.clear();
  formation_.clear();
  BasePhysicUnitClass::Free();
}
