// Values of game objects as nodes of the tree: floats, integers, texts,
// vectors, methods, references, named links and the regenerating gauge.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/ge_objects.h"
#include "physics/PE_PhysicParams.h"

class TGameLinker;
class TGameObjectParamTick;

// Base of the leaf values: a leaf reads itself back from Lua as text.
class TGameObjectBaseParam : public TBaseGameObject {
  VL_GAME_CLASS(TGameObjectBaseParam)
 public:
  using TBaseGameObject::TBaseGameObject;
  // Its value from the text of the Lua value (a string or a number; any
  // other reads as "").
  void ReadMirror(lua_State* L, int index) override;
  // The length of the value's text (that of stringValue).
  virtual size_t ValueBytes() { return stringValue().size(); }
};

// Float value.
class TGameObjectSubParam : public TGameObjectBaseParam {
  VL_GAME_CLASS(TGameObjectSubParam)
 public:
  using TGameObjectBaseParam::TGameObjectBaseParam;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  virtual void setValue(float v);
  float Value() const { return value_; }
  void stringUpdate(const std::string& text) override;
  std::string stringValue() override;
  float singleValue() override { return value_; }
  void PushMirror(lua_State* L) override;
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;

 protected:
  float value_ = 0.0f;

 private:
  float first_ = 0.0f;
};

// The current value of a gauge, clamped to its bounds when set.
class TGameObjectCurSubParam : public TGameObjectSubParam {
  VL_GAME_CLASS(TGameObjectCurSubParam)
 public:
  using TGameObjectSubParam::TGameObjectSubParam;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  void setValue(float v) override;
  float upper = 1e9f;
  float lower = -1e9f;

 private:
  float firstUpper_ = 1e9f, firstLower_ = -1e9f;
};

// Setting these moves a bound of the sibling "cur" (without clamping it yet).
class TGameObjectMaxSubParam : public TGameObjectSubParam {
  VL_GAME_CLASS(TGameObjectMaxSubParam)
 public:
  using TGameObjectSubParam::TGameObjectSubParam;
  void setValue(float v) override;
};
class TGameObjectMinSubParam : public TGameObjectSubParam {
  VL_GAME_CLASS(TGameObjectMinSubParam)
 public:
  using TGameObjectSubParam::TGameObjectSubParam;
  void setValue(float v) override;
};

// Integer value with an optional change callback.
class TGameObjectIntParam : public TGameObjectBaseParam {
  VL_GAME_CLASS(TGameObjectIntParam)
 public:
  TGameObjectIntParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectIntParam(TBlank b);
  // Sets the first value again (through setValue).
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  // Keeps the given value as the first one instead of the value held.
  void KeepFirstValue(int32_t first) { first_ = first; }
  // Stores the value, then calls the change callback.
  virtual void setValue(int32_t v);
  int32_t Value() const { return value_; }
  // value + 1 without the callback.
  void Increment() { ++value_; }
  void stringUpdate(const std::string& text) override;
  std::string stringValue() override { return std::to_string(value_); }
  float singleValue() override { return static_cast<float>(value_); }
  void PushMirror(lua_State* L) override;
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
  std::function<void(int32_t)> onChange;

 protected:
  int32_t value_ = 0;

 private:
  int32_t first_ = 0;
};

// An integer left out of the Lua mirror.
class TGameObjectIntNonSavedParam : public TGameObjectIntParam {
  VL_GAME_CLASS(TGameObjectIntNonSavedParam)
 public:
  using TGameObjectIntParam::TGameObjectIntParam;
  void PushMirror(lua_State* L) override;
  void ReadMirror(lua_State*, int) override {}
};

// Text value.
class TGameObjectStringParam : public TGameObjectBaseParam {
  VL_GAME_CLASS(TGameObjectStringParam)
 public:
  using TGameObjectBaseParam::TGameObjectBaseParam;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  virtual void setValue(const std::string& v);
  const std::string& Value() const { return value_; }
  void stringUpdate(const std::string& text) override { setValue(text); }
  std::string stringValue() final { return value_; }
  size_t ValueBytes() override { return value_.size(); }
  void PushMirror(lua_State* L) override;
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;

 protected:
  std::string value_;

 private:
  // The value a pooled node's constructor left, made only when it is not
  // empty (a text node's bytes count in every list a file fills).
  std::unique_ptr<std::string> first_;
};

// A reference to an engine object, set by handle; cleared when the object
// goes (message 1) or is deleted (message 3).
// The changes of the values of the links that are watched (Watch), their
// ends included: what keeps lists read from links true across ticks.
uint64_t WatchedLinkChanges();

class TGameObjectFreeLink : public TBaseGameObject {
  VL_GAME_CLASS(TGameObjectFreeLink)
 public:
  using TBaseGameObject::TBaseGameObject;
  // Empty again: an object linked once may be gone by the next hand-out, so
  // the owner links what it needs in its own InitFromPool.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void Free() override;
  virtual void setValue(TEngineObject* obj);
  TEngineObject* Value() const { return object_; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void stringUpdate(const std::string& text) override;
  std::string stringValue() override;
  void PushMirror(lua_State* L) override;
  void ReadMirror(lua_State*, int) override {}
  // From now on every change of the value counts in WatchedLinkChanges().
  void Watch() { watched_ = true; }

 protected:
  ~TGameObjectFreeLink() override;

 private:
  TEngineObject* object_ = nullptr;
  bool watched_ = false;
};

// A link to a game object by name in a link table; a name not found yet is
// resolved through the "linked" list one tick later.
class TGameObjectLinkParam : public TGameObjectBaseParam {
  VL_GAME_CLASS(TGameObjectLinkParam)
 public:
  TGameObjectLinkParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectLinkParam(TBlank b);
  // Unlinked and not waiting for a name, with the first link table again.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  void Free() override;
  virtual void setValue(TEngineObject* obj);
  virtual TEngineObject* getValue() { return object_; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void stringUpdate(const std::string& text) override;
  std::string stringValue() override;
  void PushMirror(lua_State* L) override;
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
  TBaseGameObject* linkTable = nullptr;
  TGameLinker* Linker() const { return linker_; }
  // From now on every change of the value counts in WatchedLinkChanges().
  void Watch() { watched_ = true; }
  // Runs after each change of the value through setValue (a script, a file
  // read, a name found a tick later), not when the linked object goes. The
  // link's owner keeps what follows the link in step with it.
  void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

 protected:
  ~TGameObjectLinkParam() override;
  void Defer(const std::string& name);
  void Unlink();
  // The link as it stands, journaled for an open load (TTreeLoad).
  void JournalLink();
  TGameLinker* linker_ = nullptr;

 private:
  void MakeLinker();
  TEngineObject* object_ = nullptr;
  TBaseGameObject* firstTable_ = nullptr;
  bool watched_ = false;
  std::function<void()> onChange_;
};

// A link that always resolves through the "linked" list.
class TGameObjectDelayedLinkParam : public TGameObjectLinkParam {
  VL_GAME_CLASS(TGameObjectDelayedLinkParam)
 public:
  using TGameObjectLinkParam::TGameObjectLinkParam;
  void stringUpdate(const std::string& text) override;
};

// A method run by the script action Execute.
class TGameObjectMethodParam : public TBaseGameObject {
  VL_GAME_CLASS(TGameObjectMethodParam)
 public:
  using TBaseGameObject::TBaseGameObject;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  void setValue(std::function<void()> method) { method_ = std::move(method); }
  int Execute(lua_State* L) override;

 private:
  std::function<void()> method_, first_;
};

// The gauge: "cur" clamped by "min" and "max", regenerating by "speed" units
// per second through its tick event "onTick".
class TGameObjectParam : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectParam)
 public:
  TGameObjectParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectParam(TBlank b);
  void stringUpdate(const std::string& text) override { cur->stringUpdate(text); }
  std::string stringValue() override { return cur->stringValue(); }
  // The regeneration step, run by "onTick" with the ticked list as data.
  virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
  // Reads the bounds before the rest: a current value read first would be
  // clamped by the bounds the gauge had before the read, and a gauge saved
  // above a fresh gauge's maximum would come back lower than it was saved.
  void ReadMirror(lua_State* L, int index) override;
  TGameObjectCurSubParam* cur = nullptr;
  TGameObjectSubParam* speed = nullptr;
  TGameObjectParamTick* onTick = nullptr;
  TGameObjectMinSubParam* min = nullptr;
  TGameObjectMaxSubParam* max = nullptr;

 protected:
  // True when "cur" differs from lastApplied, which then takes it.
  bool TakeChange(float& lastApplied) const;

 private:
  void MakeChildren();
};

class TGameObjectIncDecParam : public TGameObjectParam {
  VL_GAME_CLASS(TGameObjectIncDecParam)
 public:
  TGameObjectIncDecParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectIncDecParam(TBlank b);
  TGameObjectSubParam* incSpeed = nullptr;
  TGameObjectSubParam* decSpeed = nullptr;
};

// Gauges whose value the physics of the owning object (the parent of
// "param") takes after the regeneration step, only when "cur" differs from
// the value last applied; a changed value is taken as applied even when the
// object has no physics unit to take it.
//
// Engine power: the player's ship gets the engine power "max" on its mesh
// type's ranges, then "cur" percent of the resulting top speed as its
// target speed; any other object gets cur x 0.01 x its "ph_MaxVelocity" as
// its target speed.
class TGameObjectParamP_engine : public TGameObjectParam {
  VL_GAME_CLASS(TGameObjectParamP_engine)
 public:
  using TGameObjectParam::TGameObjectParam;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
  float lastApplied = 0.0f;
};
// Versatility: the player's ship only gets "cur" percent on its mesh type's
// roll and rotation ranges.
class TGameObjectParamP_versatility : public TGameObjectParam {
  VL_GAME_CLASS(TGameObjectParamP_versatility)
 public:
  using TGameObjectParam::TGameObjectParam;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
  float lastApplied = 0.0f;
};

class TGameObjectVectorParam : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectVectorParam)
 public:
  TGameObjectVectorParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectVectorParam(TBlank b);
  void getValue(float& vx, float& vy, float& vz) const;
  void setValue(float vx, float vy, float vz);
  TGameObjectSubParam *x = nullptr, *y = nullptr, *z = nullptr;

 private:
  void MakeChildren();
};

// Stealth: "active" and "detected".
class TGameObjectInvisibilityParam : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectInvisibilityParam)
 public:
  TGameObjectInvisibilityParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectInvisibilityParam(TBlank b);
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  // v must be 0 or 1.
  void setValue(int32_t v);
  int32_t isInvisible() const;
  // Applies a changed state (active + 2 x detected); answers whether it changed.
  bool UpdateStealth();
  void stringUpdate(const std::string& text) override;
  std::string stringValue() override { return std::to_string(isInvisible()); }
  TGameObjectIntParam* active = nullptr;
  TGameObjectIntParam* detected = nullptr;
  int32_t lastState = 0;

 private:
  void MakeChildren();
};

// The set "param" of a game object.
class TGameObjectParams : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectParams)
 public:
  TGameObjectParams(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectParams(TBlank b);
  // Switches the regeneration of the gauges on and off as the game needs.
  void InitParamTicks();
};

class TGameMinMaxParam : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMinMaxParam)
 public:
  TGameMinMaxParam(const std::string& name, TBaseGameObject* parent);
  explicit TGameMinMaxParam(TBlank b);
  TGameObjectSubParam *min = nullptr, *max = nullptr;

 private:
  void MakeChildren();
};

class TGameMinMaxPhysicParams : public TBaseGameObjectList, public IPhMinMaxParams {
  VL_GAME_CLASS(TGameMinMaxPhysicParams)
 public:
  TGameMinMaxPhysicParams(const std::string& name, TBaseGameObject* parent);
  explicit TGameMinMaxPhysicParams(TBlank b);
  // The min and max of the named TGameMinMaxParam.
  std::optional<PhMinMax> GetMinMax(const std::string& name) override;
};
