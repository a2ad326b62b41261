// Starting live effects from a text list (FXSpawn) and from configuration
// objects made by the global configurator. Templates and units in a list are
// handle texts from the handle registry; a handle that is malformed, unknown,
// stale or of the wrong kind is reported and nothing is spawned.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FX_Base.h"

class IDynamicTargetPosition;
class IBRUCollisionInfo;

// [0] empty, [1] the template's handle, then by the template's class: the
// units, helper names and numbers of its row. The new unit, or null (a sound
// while sound is off, a class without a row, or a reported error).
TBaseRenderUnit* FXSpawn(const std::vector<std::string>& list);

// {A5B1850A-B00F-46AD-BE08-638107C0F52A}
constexpr TGUID IID_IFXInitiator = {0xA5B1850A, 0xB00F, 0x46AD, {0xBE, 0x08, 0x63, 0x81, 0x07, 0xC0, 0xF5, 0x2A}};
// {878703D8-86B7-436F-9ED8-4CE13A69CC01}
constexpr TGUID IID_IFXTarget = {0x878703D8, 0x86B7, 0x436F, {0x9E, 0xD8, 0x4C, 0xE1, 0x3A, 0x69, 0xCC, 0x01}};
// {A17E60AC-EA9A-4779-B193-C5D314F88C7F}
constexpr TGUID IID_IFXConfigBullet = {0xA17E60AC, 0xEA9A, 0x4779, {0xB1, 0x93, 0xC5, 0xD3, 0x14, 0xF8, 0x8C, 0x7F}};
// {9A3638A9-5A6A-4F1B-8F64-ECAB1C73D4A0}
constexpr TGUID IID_IFXConfigBurst = {0x9A3638A9, 0x5A6A, 0x4F1B, {0x8F, 0x64, 0xEC, 0xAB, 0x1C, 0x73, 0xD4, 0xA0}};
// {01D70C0F-DDE1-424A-B460-73628BFB8C4A}
constexpr TGUID IID_IFXConfigDefect = {0x01D70C0F, 0xDDE1, 0x424A, {0xB4, 0x60, 0x73, 0x62, 0x8B, 0xFB, 0x8C, 0x4A}};

// A configuration: its parent unit carries the effect spawned with it; the
// owner is that effect. Position sources it hands out (IFXInitiator,
// IFXTarget) have the owner as their carrier.
class FXConfigBase : public TEngineObject, public IFXConfigBase {
 public:
  explicit FXConfigBase(int32_t data) : data_(data) {}
  const char* ClassName() const override { return "FXConfigBase"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  int32_t GetData() const { return data_; }
  void SetOwner(TBaseRenderUnit* effect) override { owner_ = effect; }
  // The owner; none is reported.
  TBaseRenderUnit* GetOwner();

 protected:
  // A position source on the unit (its helper) carried by the owner; null when none.
  IDynamicTargetPosition* MakeSource(TBaseRenderUnit* unit, const std::string& helper);
  // Hands the source out as IDynamicTargetPosition; none fails the query.
  static HRESULT Answer(void** out, IDynamicTargetPosition* source);

 private:
  int32_t data_;
  TBaseRenderUnit* owner_ = nullptr;
};

class FXConfigBulletClass : public FXConfigBase {
 public:
  using FXConfigBase::FXConfigBase;
  const char* ClassName() const override { return "FXConfigBulletClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  TBaseRenderUnit* GetParent() override;
  // A turret start unit gives way to its child "burel" when it has one.
  void SetData(TBaseRenderUnit* start, const std::string& helper, TBaseRenderUnit* target);
  TBaseRenderUnit* StartUnit() const { return start_; }
  TBaseRenderUnit* TargetUnit() const { return target_; }
  const std::string& Helper() const { return helper_; }

 private:
  TBaseRenderUnit *start_ = nullptr, *target_ = nullptr;
  std::string helper_;
};

// The burst configurations: one for a hit, one following a firing unit.
class FXConfigBurstBase : public FXConfigBase {
 public:
  using FXConfigBase::FXConfigBase;
  TBaseRenderUnit* GetParent() override { return root_; }
  virtual void SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* collisionInfo) = 0;
  virtual void SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helper) = 0;
  void Free() override;

 protected:
  // The unit's tree root; none is reported with the class's name.
  bool TakeRoot(TBaseRenderUnit* unit, const char* cls);
  HRESULT AnswerOwn(const TGUID& iid, void** out);
  TBaseRenderUnit* root_ = nullptr;
};

class FXConfigBurstClass : public FXConfigBurstBase {
 public:
  using FXConfigBurstBase::FXConfigBurstBase;
  const char* ClassName() const override { return "FXConfigBurstClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  void SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* collisionInfo) override;
  void SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helper) override;

 private:
  TBaseRenderUnit* unit_ = nullptr;
  IBRUCollisionInfo* info_ = nullptr;
};

class FXConfigBurstDynamicPosClass : public FXConfigBurstBase {
 public:
  using FXConfigBurstBase::FXConfigBurstBase;
  const char* ClassName() const override { return "FXConfigBurstDynamicPosClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  void SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* collisionInfo) override;
  void SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helper) override;

 private:
  TBaseRenderUnit* unit_ = nullptr;
  std::string helper_;
};

class FXConfigDefectClass : public FXConfigBase {
 public:
  using FXConfigBase::FXConfigBase;
  const char* ClassName() const override { return "FXConfigDefectClass"; }
  // IBRUCollisionInfo: the stored collision record.
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;
  TBaseRenderUnit* GetParent() override { return parent_; }
  void SetData(TBaseRenderUnit* parent, IBRUCollisionInfo* collisionInfo, float sizeFactor);
  IBRUCollisionInfo* GetCollisionInfo() const { return info_; }
  float GetSizeFactor() const { return size_; }

 private:
  TBaseRenderUnit* parent_ = nullptr;
  IBRUCollisionInfo* info_ = nullptr;
  float size_ = 0;
};

// The one configurator; each call makes a new configuration.
class FXConfiguratorClass {
 public:
  FXConfigBulletClass* CreateBulletConfig() { return new FXConfigBulletClass(kData); }
  FXConfigBurstBase* CreateBurstConfig() { return new FXConfigBurstClass(kData); }
  FXConfigBurstBase* CreateBurstDynamicPosConfig() { return new FXConfigBurstDynamicPosClass(kData); }
  FXConfigDefectClass* CreateDefectConfig() { return new FXConfigDefectClass(kData); }

 private:
  static constexpr int32_t kData = 1;
};
FXConfiguratorClass& FXConfigurator();
