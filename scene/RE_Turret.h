// Turrets: a base turning in yaw and a barrel ("burel") turning in pitch
// toward a target, within limits and at limited speeds, built from a gun
// model of the script table gunmodel.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class MeshClass;
class TMovePoint;
class TRenderObject;

class CMTreeClass;

// The render-object options of gun models.
inline constexpr uint64_t kGunOptions = 64;
// The model of gunmodel[gun]: "<path of its mesh entry>/<gun>.cm", a game
// data name (GameModel).
std::string GunModelFile(const std::string& gun);
// The object of a gun model drawn by the unit (with the specular entries),
// and the model's spheres and helpers on the unit.
void AddGunModelPart(TBaseRenderUnit& unit, CMTreeClass& tree, const char* object, std::vector<TRenderObject*>& drawn);

// Degrees as the gun models give them, turned into radians.
inline constexpr float kGunDegPerRad = 57.3f;
inline float DegToRad(float degrees) { return degrees / kGunDegPerRad; }

// Distance, yaw and pitch of a point as a turret sees it.
struct TurretAngles {
  float distance = 0, yaw = 0, pitch = 0;
};

class TurretClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(TurretClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Tick(float ms) override;
  void RenderSelf() override;
  void OnAttach(TBaseRenderUnit* parent) override;
  // The turret's helpers follow the barrel: their container is transformed
  // with the pitch rotation x the turret's world matrix.
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  // The physics unit of the ship the turret is mounted on.
  bool GetBPU(IBRUPhysicUnit*& out) const override;

  // The turret's base and barrel from gunmodel[gun]; false when the model is missing.
  bool LoadFromGunModel(const std::string& gun);
  // The angles of the world point; false without a barrel (reported).
  bool GetObjSphericalCoord(const D3DXVECTOR3& world, TurretAngles& out, D3DXVECTOR3* local = nullptr);
  bool CanAimAt(const D3DXVECTOR3& world);
  // Whether the turret can aim at the unit's position; no turret is reported.
  static bool IsTurretTurget(TurretClass* turret, TBaseRenderUnit* unit);
  // Follows the target while it is in reach; the callback runs once when aimed.
  void AimAtTarget(TBaseRenderUnit* target, std::function<void()> onAimed);
  void ResetAim();

  // Limits and speeds in radians (per second).
  void SetLimits(float left, float right, float down, float up);
  void SetSpeeds(float yawPerS, float pitchPerS) { yawSpeed_ = yawPerS, pitchSpeed_ = pitchPerS; }
  void GetSpeeds(float& yawPerS, float& pitchPerS) const { yawPerS = yawSpeed_, pitchPerS = pitchSpeed_; }
  void GetLimits(float& left, float& right, float& down, float& up) const {
    left = left_, right = right_, down = down_, up = up_;
  }
  float Yaw() const { return yaw_; }
  float Pitch() const { return pitch_; }
  bool FullCircle() const { return fullCircle_; }
  bool Aimed() const { return aimed_; }
  bool Returning() const { return returning_; }
  MeshClass* Barrel() const { return barrel_; }
  // Render objects drawn in world space (the identity world matrix) after the turret.
  void AddAttachedRO(TRenderObject* ro) { attached_.push_back(ro); }

 private:
  void Reset();
  void DecideFullCircle();
  void TransformTurret();
  void TransformHelpers();
  TBaseRenderUnit* FindBarrel(const char* failText);

  float yawSpeed_ = 0, pitchSpeed_ = 0;
  float right_ = 0, left_ = 0, up_ = 0, down_ = 0;
  bool fullCircle_ = false, returning_ = true, aimed_ = false;
  float yaw_ = 0, pitch_ = 0, targetYaw_ = 0, targetPitch_ = 0;
  // The rotation about Y by the current pitch.
  D3DXMATRIX pitchRot_;
  float timeStepS_ = 0.02f;
  std::function<void()> onAimed_;
  TMovePoint* movePoint_ = nullptr;
  MeshClass* barrel_ = nullptr;
  std::vector<TRenderObject*> drawn_, attached_;
};

int32_t& LiveTurretCount();

// The muzzle helpers of a mounted part ("weapon", "weapon_out", then
// "weapon1", "weapon_out1" ... up to 100, to the first missing name) moved
// out by the scale of the mount, so they sit right on a scaled mount.
void ScaleMuzzleHelpers(TBaseRenderUnit* holder, const D3DXMATRIX& mountTransform);
