// Particles: camera-facing sprites with their own life, velocity with
// friction, size and colour fades, an optional spin, an optional animated
// texture and an optional model body. The sprites are never drawn one by one:
// each visible particle hands itself every frame to the distance-sorted
// sprite renderer of the render root; a body is a multirole child drawn with
// the scene and turned by the particle's rotator. Particle units come from the
// pool "BRUMan.particles"; a discarded particle goes back to it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/RE_AbstractObjManager.h"
#include "core/misc.h"
#include "fx/FX_Base.h"
#include "render/RE_SpritesRenderer.h"

class FXColorController;

// Render modes of a particle (the sprite family that draws it).
enum : int32_t { kParticleNormal = 1, kParticleBlend = 3, kParticleAlpha = 4 };

class FXParticleClass : public FXBaseClass, public ISpriteRender, public IFXParticle {
 public:
  VL_BRU_CLASS(FXParticleClass)
  void Free() override;
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void CreateFromLua(const std::string& name) override;
  void SetFromDescStruct(const FXDescrStruct* d) override;
  // Back to the pool: not freed, and not released by the caller.
  bool DiscardBRU() override;

  // Life and motion.
  void Tick(float ms) override;
  using TBaseRenderUnit::SetPosition;
  void SetPosition(const D3DXVECTOR3& v) override;
  void SetVelocity(const D3DXVECTOR3& v) { velocity_ = v; }
  const D3DXVECTOR3& Velocity() const { return velocity_; }
  // Percent of the speed lost per second.
  void SetFriction(float percentPerSecond) { friction_ = percentPerSecond; }
  void SetLifeTime(float s) override { totalLife_ = remainingLife_ = s; }
  float RemainingLife() const { return remainingLife_; }
  float TotalLife() const { return totalLife_; }

  // Colour and size.
  void SetColor(uint32_t c) override { startColor_ = color_ = c; }
  void SetEndColor(uint32_t c) { endColor_ = c; }
  uint32_t StartColor() const { return startColor_; }
  uint32_t EndColor() const { return endColor_; }
  // The alpha of the end colour as 0..1.
  float EndAlpha() const { return ColorAlpha(endColor_); }
  // Current colour := the blend from 0 to the start colour by x.
  void SetFade(float x) { color_ = LerpColor(0, startColor_, x); }
  void SetSizeFactor(float s) override { sizeFactor_ = size_ = s; }
  void SetTexture(const std::string& file) override { FXBaseClass::SetTexture(file); }
  void SetTextureNode(ITextureNode* t) override { FXBaseClass::SetTextureNode(t); }
  void SetSizes(float start, float end) { startSize_ = start, endSize_ = end; }
  int32_t RenderMode() const { return renderMode_; }
  void SetRenderMode(int32_t m) { renderMode_ = m; }
  FXColorController* ColorController() const { return controller_; }
  const std::vector<ITextureNode*>* Frames() const { return frames_.get(); }
  int32_t CurrentFrame() const { return frame_; }

  // Spin: each copy draws its speed from [low, high) (a turn per second is 1)
  // and loses fade percent of it per second; a turning particle hands its
  // axis and speed to its rotator every tick.
  void SetSpinRange(float low, float high) { spinLow_ = low, spinHigh_ = high; }
  float SpinSpeed() const { return spinSpeed_; }
  const D3DXVECTOR3& SpinAxis() const { return spinAxis_; }
  // A particle with children carries a model body (the fx key "mesh"): it
  // is placed with its rotation and lists its children for drawing.
  bool HasBody() const { return Children() && !Children()->empty(); }

  // Drawing: the particle lists itself with the sprite renderer of its root.
  bool IsSkippedInPass(uint16_t pass) override { return pass == BRU_PASS_OPAQUE; }
  void RenderSelf() override {}
  void SmartTransform(const D3DXMATRIX*) override {}
  void RenderInList(uint16_t layer, uint16_t pass) override;
  bool IsVisibleColor() const;

  // What the sprite renderers read.
  float GetSize() override { return size_; }
  ITextureNode* GetTexture() override { return FXBaseClass::GetTexture(); }
  using TBaseRenderUnit::GetPosition;
  D3DXVECTOR3 GetPosition() override { return {WorldMatrix()._41, WorldMatrix()._42, WorldMatrix()._43}; }
  D3DCOLOR GetColor() override { return color_; }
  const D3DXMATRIX& GetMatrix() override { return billboard_; }
  void SetDistance(float d) override { distance_ = d; }
  float GetDistance() override { return distance_; }
  int32_t GetRenderMode() override { return renderMode_; }

 protected:
  friend class TBaseRenderUnit;
  FXParticleClass() = default;

 private:
  void LoadSequence(const std::string& first);
  // The body of the mesh entry: one of its model's objects, chosen at random.
  void LoadBody(const std::string& mesh);
  void DropController();

  std::string textureName_;
  std::shared_ptr<std::vector<ITextureNode*>> frames_;
  int32_t frame_ = 0;
  float spinLow_ = 0, spinHigh_ = 0, spinFade_ = 10;
  float startSize_ = 1, endSize_ = 1;
  int32_t renderMode_ = kParticleNormal;
  FXColorController* controller_ = nullptr;
  float distance_ = 0;
  D3DXVECTOR3 position_{0, 0, 0}, velocity_{0, 0, 0};
  float friction_ = 0;
  float totalLife_ = 9999999, remainingLife_ = 9999999;
  float sizeFactor_ = 1, size_ = 1;
  uint32_t startColor_ = 0x80FFFFFF, color_ = 0x80FFFFFF, endColor_ = 0;
  D3DXVECTOR3 spinAxis_{0, 0, 1};
  float spinSpeed_ = 0, startAngle_ = 0, copySpinFade_ = 10;
  D3DXMATRIX billboard_;
};

// A pool of render units of one class: each slot holds a unit made with the
// class's constructor and no parent, freed when the slot goes.
class BRUUnitsManClass : public AbstractObjManagerClass {
 public:
  BRUUnitsManClass(TBRUClass cls, int32_t capacity, const std::string& name, int32_t growStep);
  const char* ClassName() const override { return "BRUUnitsManClass"; }
  bool Initiate(ManagedObjectClass* obj) override;
  bool DeInitiate(ManagedObjectClass* obj) override;
  void OnGet(ManagedObjectClass*) override {}
  void OnRelease(ManagedObjectClass*) override {}
  TBRUClass UnitClass() const { return cls_; }
  // The unit of a slot, made with the class's constructor and no parent when first asked for.
  TBaseRenderUnit* UnitOf(ManagedObjectClass* obj);

 private:
  TBRUClass cls_;
};

// The render-unit pools: particles ("BRUMan.particles", 2000 growing by 500).
class BRUManClass {
 public:
  BRUManClass();
  ~BRUManClass();
  BRUManClass(const BRUManClass&) = delete;
  BRUManClass& operator=(const BRUManClass&) = delete;
  // A pooled class comes from its pool, initialised for parent and linked to
  // its slot; any other class is constructed with parent.
  TBaseRenderUnit* CreateUnit(TBRUClass cls, TBaseRenderUnit* parent);
  // Adds the pool of a class (the pools of other effect kinds join here).
  void AddPool(TBRUClass cls, int32_t capacity, const std::string& name, int32_t growStep);
  BRUUnitsManClass* PoolOf(TBRUClass cls) const;
  BRUUnitsManClass* Particles() const { return PoolOf(&FXParticleClass::NewUnit); }

 private:
  std::vector<BRUUnitsManClass*> pools_;
};

// The global pools, made at start-up: copies of pooled classes come from them.
BRUManClass*& BRUMan();
BRUManClass* CreateBRUMan();
void FreeBRUMan();

// A named pool whose every object carries a data block of one fixed size,
// allocated when the object is taken and freed when it is returned.
class StructManagerClass : public AbstractObjManagerClass {
 public:
  StructManagerClass(const std::string& name, int32_t blockSize, int32_t capacity, int32_t growStep);
  const char* ClassName() const override { return "StructManagerClass"; }
  bool Initiate(ManagedObjectClass*) override { return true; }
  bool DeInitiate(ManagedObjectClass* obj) override;
  void OnGet(ManagedObjectClass* obj) override { obj->SetData(nullptr, blockSize_); }
  void OnRelease(ManagedObjectClass* obj) override { obj->DeleteStructData(); }
  int32_t BlockSize() const { return blockSize_; }

 private:
  int32_t blockSize_;
};
// "m4_PS" with 84-byte blocks and "m4_JPS" with 76-byte blocks, 2000 objects
// each growing by 1000; made on first use.
StructManagerClass& ParticleStructs();
StructManagerClass& JetParticleStructs();

// Builds the particle template of the fx entry key from the pool with the
// render mode ("particle" 1, "particle_alpha" 4), registers it and writes
// its handle into fx[key].hex.
FXParticleClass* LoadParticleTemplate(const std::string& key, int32_t renderMode);
