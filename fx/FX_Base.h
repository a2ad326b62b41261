// The effect render unit every effect derives from: its sound templates, the
// description a spawner hands to a new effect, the moving state of a bullet,
// the event conditions, and the global list of effect templates.
//
// Effects live in two roles: a template is built once per entry of the
// script table fx and is never drawn; a live effect is a copy of a template
// made by TBaseRenderUnit::SpawnEffect or SpawnEffect2.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RE_Updater.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Effects.h"

class ITextureNode;
class IDynamicTargetPosition;

// {BE8EE5AD-580A-4739-BAB2-D07153E69E4C}
constexpr TGUID IID_IFXOwnerInfo = {0xBE8EE5AD, 0x580A, 0x4739, {0xBA, 0xB2, 0xD0, 0x71, 0x53, 0xE6, 0x9E, 0x4C}};

// Three values an owner stores on its effect.
class IFXOwnerInfo {
 public:
  virtual void SetOwnerValueA(int32_t v) = 0;
  virtual void SetOwnerValueB(int32_t v) = 0;
  virtual void SetOwnerValueC(int32_t v) = 0;
  virtual void SetOwnerValues(int32_t a, int32_t b, int32_t c) = 0;

 protected:
  ~IFXOwnerInfo() = default;
};

// One sound template of an effect; the template is resolved on first use
// and then stays in the shared entry.
struct FXSoundStruct {
  std::string id;
  TBaseRenderUnit* templ = nullptr;
};
using FXSoundList = std::vector<FXSoundStruct>;

// One burst of the laser and bullet effects.
struct BurstData {
  std::string id;
  TBaseRenderUnit* templ = nullptr;
  float size = 0;
};

// The moving state of one bullet.
class KineticParticleClass {
 public:
  float lifeFraction = 1, dt = 0;
  D3DXVECTOR3 position{0, 0, 0}, velocity{0, 0, 0}, direction{0, 0, 1};
  float totalLife = 0, remainingLife = 0;
  float sizeScale = 1, size = 1, startSize = 1, endSize = 1;
  uint32_t startColor = 0x80FFFFFF, color = 0x80FFFFFF, endColor = 0;

  // A new state with every field from the position on (not the fraction nor dt).
  std::unique_ptr<KineticParticleClass> Copy() const;
  void SetLifeTime(float s) { totalLife = remainingLife = s; }
  // The fraction from the remaining life before the step, then the step.
  void Age(float stepS);
  void UpdateSize();
  void UpdateColor();
  void Move() { position += velocity * dt; }
};

// Walks its entries and calls an entry's action on every item of its
// iterator for which the entry's condition holds.
class IEventItemIterator {
 public:
  virtual void Reset() = 0;
  // The next item; false at the end.
  virtual bool Next(void*& item) = 0;

 protected:
  ~IEventItemIterator() = default;
};
class EventConditionManagerClass {
 public:
  using Callback = std::function<bool(void* item, int32_t param)>;
  struct Entry {
    Callback condition, action;
    IEventItemIterator* items;
    int32_t param;
  };
  void AddEntry(const Entry& e) { entries_.push_back(e); }
  // Removes the entries of this iterator.
  void RemoveEntry(IEventItemIterator* items);
  void Poll();
  size_t Count() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

// What the text-list spawner does with a template (by its class).
enum class FXSpawnKind { None, Shield, Burst, Sound, Laser, Sphere, Smoke, Mesh, DirectedMesh };

class FXBaseClass : public TBaseRenderUnit, public IFXPosition, public IFXOwnerInfo, public IUpdatableInterface {
 public:
  VL_BRU_CLASS(FXBaseClass)
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // Templates.
  // Builds the template from fx["<name>"]; descendants call it first.
  virtual void CreateFromLua(const std::string& name);
  // Resolves templates the effect refers to by name (after all are loaded).
  virtual void ResolveTemplates() {}
  // The row of the text-list spawner this class takes; none for most.
  virtual FXSpawnKind SpawnKind() const { return FXSpawnKind::None; }
  // A burst that sits on the unit it hit answers true.
  virtual bool Attached() const { return false; }
  void AddSoundTemplate(const std::string& id);
  const FXSoundList* Sounds() const { return sounds_.get(); }

  // Sounds: spawns the sound templates under unit with desc; nothing when
  // sound is off or the effect has none.
  virtual void SpawnSounds(TBaseRenderUnit* unit, const FXDescrStruct* desc);

  // Fixed-step tick of the updater, and the call after each pass.
  virtual void _Tick(float) {}
  virtual void EndStep() {}
  void Update(float ms) override { _Tick(ms); }
  void AfterUpdate() override { EndStep(); }
  TEngineObject* _GetSelf() override { return this; }

  // Owner values.
  void SetOwnerValueA(int32_t v) override { ownerValues_[0] = v; }
  void SetOwnerValueB(int32_t v) override { ownerValues_[1] = v; }
  void SetOwnerValueC(int32_t v) override { ownerValues_[2] = v; }
  void SetOwnerValues(int32_t a, int32_t b, int32_t c) override;
  int32_t OwnerValue(int i) const { return ownerValues_[i]; }

  // Texture, position source, event conditions.
  void SetTexture(const std::string& file);
  void SetTextureNode(ITextureNode* t) { texture_ = t; }
  ITextureNode* GetTexture() const { return texture_; }
  // A dynamic position following the unit, with the effect as its carrier.
  void SetPositionSource(TBaseRenderUnit* unit);
  void SetPositionSourceObject(IDynamicTargetPosition* source) { positionSource_ = source; }
  IDynamicTargetPosition* PositionSource() const { return positionSource_; }
  TBaseRenderUnit* GetCarrierObject() override;
  EventConditionManagerClass& GetEventConditions();
  void SetOwnedObject(TEngineObject* o) { owned_ = o; }

  // Spawns the template on target through the text-list spawner; none when
  // poorfx is 1.
  static TBaseRenderUnit* SpawnAt(TBaseRenderUnit* templ, TBaseRenderUnit* target, int32_t value);

  // 1 at birth, 0 at death; a total of 0 or less gives 0.
  static float LifeFraction(float total, float remaining);

 protected:
  friend class TBaseRenderUnit;
  FXBaseClass() = default;

 private:
  TEngineObject* owned_ = nullptr;
  IDynamicTargetPosition* positionSource_ = nullptr;
  int32_t copied_[2] = {0, 0};
  std::shared_ptr<FXSoundList> sounds_;
  int32_t ownerValues_[3] = {0, 0, 0};
  std::unique_ptr<EventConditionManagerClass> events_;
  ITextureNode* texture_ = nullptr;
};

// The textures of a sequence: the first name (a dot fourth from its end,
// "0000" in it) and the names counting up from it ("0001", ...) while their
// files exist in the texture folder, each loaded through the effect's
// SetTexture. A malformed name is reported ("mhl", owner: the class name) and
// gives none.
std::shared_ptr<std::vector<ITextureNode*>> LoadTextureSequence(FXBaseClass& fx, const std::string& first,
                                                              const std::string& owner);

// The global list of effect templates in load order; FindFXTemplate searches it.
std::vector<TBaseRenderUnit*>& FXTemplates();
// True when the unit is in the template list, or is a template a reload
// replaced (those stay alive until the program ends: live objects hold them).
bool IsFXTemplate(const TEngineObject* unit);
// Appends the template (or puts it in the place of the older template of its
// name, which is kept as a replaced template) and writes its handle into the
// script as fx[name].hex.
void RegisterFXTemplate(TBaseRenderUnit* templ);
