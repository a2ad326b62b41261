// Typed pools that answer the pool's callbacks themselves, and the render-unit
// tick pool, whose registration is inert.
#pragma once
#include <cstdint>
#include <string>

#include "core/RE_ObjManager.h"

class AbstractObjManagerClass : public TEngineObject,
                                public IManagedObjectInitiator,
                                public IManagedObjectDeInitiator,
                                public IManagedObjectActioner {
 public:
  const char* ClassName() const override { return "AbstractObjManagerClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  ManagedObjectClass* GetFreeObject() { return pool_ ? pool_->GetFreeObject() : nullptr; }
  ObjManagerClass* Pool() const { return pool_; }
  // Frees the pool, then the manager.
  void Free() override;

 protected:
  AbstractObjManagerClass() = default;
  // Makes the pool with this manager as its initiator, deinitiator and actioner.
  // Derived constructors call it last, so the pool's callbacks reach them.
  virtual void Create(int32_t capacity, const std::string& name, int32_t growStep);

 private:
  ObjManagerClass* pool_ = nullptr;
};

class TBaseRenderUnit;

// {4A8572DF-C269-4E3E-B1BE-CF56CC69814D}
constexpr TGUID IID_IBRUTickManager = {0x4A8572DF, 0xC269, 0x4E3E, {0xB1, 0xBE, 0xCF, 0x56, 0xCC, 0x69, 0x81, 0x4D}};

class IBRUTickManager : public virtual IEngineObject {
 public:
  virtual void Register(TBaseRenderUnit* unit, int32_t& handle) = 0;
  virtual void Unregister(int32_t handle) = 0;
  virtual int32_t TickUnits(float frameMs) = 0;

 protected:
  ~IBRUTickManager() = default;
};

// The data of one tick-pool slot.
class BRUTickedObjClass {
 public:
  TBaseRenderUnit* unit = nullptr;
};

// Render units are ticked through the render tree; this pool records nothing.
class BRUTickManClass : public AbstractObjManagerClass, public IBRUTickManager {
 public:
  BRUTickManClass(int32_t capacity, const std::string& name, int32_t growStep);
  const char* ClassName() const override { return "BRUTickManClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  bool Initiate(ManagedObjectClass* obj) override;
  bool DeInitiate(ManagedObjectClass* obj) override;
  void OnGet(ManagedObjectClass*) override {}
  void OnRelease(ManagedObjectClass*) override {}

  void Register(TBaseRenderUnit* unit, int32_t& handle) override;
  void Unregister(int32_t) override {}
  int32_t TickUnits(float) override { return 0; }
  // Walks the slots in use.
  void Process();
};

// Made at start-up with capacity 5000, name "BRUTickMan" and grow step 1000.
BRUTickManClass*& BRUTickMan();
BRUTickManClass* CreateBRUTickMan();
