// Gun shots: the tracer of one shot, a kinetic particle flying from the
// firing point towards where its target was, drawn as one camera-facing quad
// stretched along its flight (or as a trail mesh). It finds its own hits,
// spawns its hit bursts where it struck and fires the collision events of
// the units involved. Bullets are ticked by the global updater's bullet list.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "scene/RE_GameInterfaces.h"

class CollDataClass;
class TRenderObject;

class FXBulletClass : public FXBaseClass, public IPhysicState {
 public:
  VL_BRU_CLASS(FXBulletClass)
  // The shared render object holds this many triangles: two per quad.
  static constexpr uint32_t kMaxPrimitives = 1000;
  // No quad is drawn thinner than this, in view units (half its width).
  static constexpr float kMinHalfWidth = 5.0f;

  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void CreateFromLua(const std::string& name) override;
  // From a bullet configuration: the initiator and the target give the
  // start and the direction. A shot whose target sits on its start has no
  // direction and is refused (the bullet is marked for release at once).
  void SetFromDescStruct2(IEngineObject* configuration) override;
  // Bullets are ticked by the updater, not by the render tree.
  void Tick(float) override {}
  void _Tick(float ms) override;
  void EndStep() override {}
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  void RenderSelf() override;
  using TBaseRenderUnit::GetPosition;
  void GetPosition(D3DXVECTOR3& out) const override { out = particle_->position; }
  void SetPosition(const D3DXVECTOR3& v) override;
  // The owner's effects: each value is the handle of an effect template
  // (anything else does nothing), spawned under the engine root on the
  // initiator's object (A: as burst and smoke target; B: as burst target),
  // or on the target's object (C). B, C and all three are left out when
  // poorfx is 1.
  void SetOwnerValueA(int32_t templ) override;
  void SetOwnerValueB(int32_t templ) override;
  void SetOwnerValueC(int32_t templ) override;
  void SetOwnerValues(int32_t a, int32_t b, int32_t c) override;
  // IPhysicState: the flight's velocity.
  void GetVelocity(D3DXVECTOR3& out) override { out = particle_->velocity; }

  // Writes the quad of the flight from start along direction x length into
  // the render object in view space (view: the camera's view matrix) with
  // the current size and colour. A full render object is reported ("mhl")
  // and nothing is written.
  bool AddQuad(TRenderObject* ro, const D3DXMATRIX& view);
  // The four corners AddQuad writes (c0, c1, c2, c3) in view space.
  void QuadCorners(const D3DXMATRIX& view, D3DXVECTOR3 (&corners)[4]) const;

  KineticParticleClass& Particle() { return *particle_; }
  float Length() const { return length_; }
  float StartSpeed() const { return startSpeed_; }
  const std::vector<BurstData>& Bursts() const { return *bursts_; }
  size_t FrameCount() const { return frames_ ? frames_->size() : 0; }
  int32_t CurrentFrame() const { return frame_; }
  IDynamicTargetPosition* Initiator() const { return initiator_; }
  IDynamicTargetPosition* Target() const { return target_; }
  // The last hit; null before any.
  CollDataClass* LastCollision() const { return collision_; }
  TBaseRenderUnit* TrailTemplate() const { return meshTemplate_; }

  // The render object every bullet draws through; made by the first bullet
  // that draws, kept until the process ends.
  static TRenderObject* SharedRenderObject();
  // Frees it, for a device whose buffers are released (the next bullet
  // drawn makes a new one).
  static void FreeSharedRenderObject();

 protected:
  friend class TBaseRenderUnit;
  FXBulletClass() = default;

 private:
  void DropSources();
  void SpawnOwnerEffect(int32_t handle, TBaseRenderUnit* target, bool smoke);
  void Hit(CollDataClass* data);
  ITextureNode* CurrentTexture() const;

  CollDataClass* collision_ = nullptr;
  std::shared_ptr<std::vector<ITextureNode*>> frames_;
  int32_t frame_ = 0;
  float startSpeed_ = 0;
  float length_ = 1;
  std::shared_ptr<std::vector<BurstData>> bursts_;
  IDynamicTargetPosition *initiator_ = nullptr, *target_ = nullptr;
  float lengthFrom_ = 1, lengthTo_ = 1;
  TBaseRenderUnit* meshTemplate_ = nullptr;
  std::string meshName_;
  std::unique_ptr<KineticParticleClass> particle_;
};

// Fires a shot of the bullet template: from the start unit's helper (the
// unit itself for an empty name) towards where the target unit is now, at
// the start unit's speed plus the template's velocity, under the engine
// root. The new bullet, or null when the template is no bullet template or
// the shot was refused.
FXBulletClass* FireBullet(TBaseRenderUnit* templ, TBaseRenderUnit* start, const std::string& helper,
                          TBaseRenderUnit* target);
