/*
 * Lets one object own a pool and also serve as its initiator, deinitiator and actioner, and builds
 * the render-unit tick pool on that. Creating the pool calls back into Initiate for each slot, and
 * freeing it calls DeInitiate, so the manager has to be alive at both times. Interface queries
 * that a class does not answer go on to its base.
 */
#include "core/RE_AbstractObjManager.h"

#include "core/Errors.h"

HRESULT AbstractObjManagerClass::QueryInterface(const TGUID& iid, void** out) {
  if (out) {
    // Each interface is a separate base with its own address, so the cast must name the one that
    // was asked for.
    if (iid == IID_IManagedObjectInitiator) *out = static_cast<IManagedObjectInitiator*>(this);
    else if (iid == IID_IManagedObjectDeInitiator) *out = static_cast<IManagedObjectDeInitiator*>(this);
    else if (iid == IID_IManagedObjectActioner) *out = static_cast<IManagedObjectActioner*>(this);
    else return TEngineObject::QueryInterface(iid, out);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void AbstractObjManagerClass::Create(int32_t capacity, const std::string& name, int32_t growStep) {
  pool_ = new ObjManagerClass(capacity, this, this, this, name, growStep);
}

void AbstractObjManagerClass::Free() {
  if (pool_) {
    // The pool goes first because its Free calls DeInitiate on this manager; with pool_ already
    // null, GetFreeObject answers null meanwhile.
    ObjManagerClass* p = pool_;
    pool_ = nullptr;
    p->Free();
  }
  TEngineObject::Free();
}

BRUTickManClass::BRUTickManClass(int32_t capacity, const std::string& name, int32_t growStep) {
  Create(capacity, name, growStep);
  Process();
}

HRESULT BRUTickManClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IBRUTickManager) {
    *out = static_cast<IBRUTickManager*>(this);
    return S_OK;
  }
  return AbstractObjManagerClass::QueryInterface(iid, out);
}

bool BRUTickManClass::Initiate(ManagedObjectClass* obj) {
  // The slot's block holds just the pointer; the object itself is a separate allocation.
  obj->SetData(static_cast<void*>(new BRUTickedObjClass()));
  return true;
}

bool BRUTickManClass::DeInitiate(ManagedObjectClass* obj) {
  // The object is deleted while the block still holds its pointer; dropping the block first would
  // lose it.
  delete obj->DataObject<BRUTickedObjClass>();
  obj->DeleteStructData();
  return true;
}

void BRUTickManClass::Register(TBaseRenderUnit*, int32_t& handle) { handle = 0; }

void BRUTickManClass::Process() {
  try {
    ObjManagerClass* pool = Pool();
    if (!pool) return;
    // The walk changes no slot and ends when IterNext answers false.
    auto it = pool->CreateIterator();
    ManagedObjectClass* mo = nullptr;
    while (pool->IterNext(it, mo)) {
    }
  } catch (...) {
    ReportError("BRUTickManClass.Process AV", "mhl");
  }
}

// The reference lets CreateBRUTickMan store the one instance through it.
BRUTickManClass*& BRUTickMan() {
  static BRUTickManClass* m = nullptr;
  return m;
}

BRUTickManClass* CreateBRUTickMan() {
  if (!BRUTickMan()) BRUTickMan() = new BRUTickManClass(5000, "BRUTickMan", 1000);
  return BRUTickMan();
}
