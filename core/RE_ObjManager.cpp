/*
 * Keeps pools of reusable slots, plus a small list of render objects by name. slots_ holds the
 * slots in creation order and order_ is a permutation of their numbers: its first count_ entries
 * are in use, the rest are free. Taking a slot moves that border up by one, and releasing one
 * swaps it with the last used entry and moves the border down, so neither searches. Each slot's
 * position_ must match its place in order_, since Release passes it back to the pool. Pooled data
 * is made when a slot is made and lasts until the pool is freed, through every reuse.
 */
#include "core/RE_ObjManager.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Errors.h"

namespace {
const std::string& PoolName(const ObjManagerClass* pool) {
  // A static empty text lets the function return a reference when there is no pool.
  static const std::string none;
  return pool ? pool->GetName() : none;
}
}  // namespace

// Frees the block alone; an object whose pointer is stored in it must be destroyed by DeInitiate
// beforehand.
ManagedObjectClass::~ManagedObjectClass() { std::free(data_); }

bool ManagedObjectClass::TakeBlock(int32_t size) {
  if (data_) {
    ReportError("ManagedObjectClass.SetData: pData<>nil, " + PoolName(pool_), "mhl");
    std::free(data_);
    data_ = nullptr;
    dataSize_ = 0;
  }
  if (size < 0) size = 0;
  // At least one byte is requested, so a block of size 0 is still non-null and a null result means
  // the allocation failed.
  data_ = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
  if (!data_) throw std::bad_alloc();
  dataSize_ = size;
  return true;
}

void ManagedObjectClass::SetData(void* object) {
  TakeBlock(static_cast<int32_t>(sizeof(void*)));
  // Copies the pointer's own bytes, not the object it points to; GetDataObject reads them back the
  // same way.
  std::memcpy(data_, &object, sizeof object);
}

void ManagedObjectClass::SetData(const void* source, int32_t size) {
  TakeBlock(size);
  if (source && size > 0) std::memcpy(data_, source, static_cast<size_t>(size));
}

void* ManagedObjectClass::GetDataObject() const {
  // A block shorter than a pointer answers null; a longer one is read as a pointer whatever it
  // holds, so use this only after SetData(object).
  if (!data_ || dataSize_ < static_cast<int32_t>(sizeof(void*))) return nullptr;
  void* obj = nullptr;
  std::memcpy(&obj, data_, sizeof obj);
  return obj;
}

void ManagedObjectClass::DeleteStructData() {
  if (!data_) {
    ReportError("ManagedObjectClass.DeleteStructData: pData = nil, " + PoolName(pool_), "mhl");
    return;
  }
  std::free(data_);
  data_ = nullptr;
  dataSize_ = 0;
}

void ManagedObjectClass::Release() {
  if (pool_) pool_->ReleaseObject(position_);
}

ObjManagerClass::ObjManagerClass(int32_t capacity, IManagedObjectActioner* actioner,
                                 IManagedObjectDeInitiator* deinitiator, IManagedObjectInitiator* initiator,
                                 const std::string& name, int32_t growStep)
    : name_(name), growStep_(growStep), initiator_(initiator), deinitiator_(deinitiator), actioner_(actioner) {
  if (initiator_) AddMutualSubscriber(initiator_);
  // One object may fill several roles, as AbstractObjManagerClass does, and is then subscribed
  // just once.
  if (deinitiator_ && !IsSubscriber(deinitiator_)) AddMutualSubscriber(deinitiator_);
  if (actioner_ && !IsSubscriber(actioner_)) AddMutualSubscriber(actioner_);
  AddSlots(0, capacity > 0 ? capacity : 0);
}

// Adds the slots numbered from up to, but not including, to. The new entries of order_ fall in the
// free part, so the slots in use keep their positions, and pointers to slots stay valid because
// the vector holds only pointers.
void ObjManagerClass::AddSlots(int32_t from, int32_t to) {
  try {
    slots_.resize(static_cast<size_t>(to), nullptr);
  } catch (const std::bad_alloc&) {
    ReportError("ObjManagerClass.ArraysRealloc: ManagementObjsArray = nil", "mhl");
    return;
  }
  try {
    order_.resize(static_cast<size_t>(to), 0);
  } catch (const std::bad_alloc&) {
    ReportError("ObjManagerClass.ArraysRealloc: CurrentFreeIndexArray = nil", "mhl");
    return;
  }
  for (int32_t i = from; i < to; ++i) {
    auto* mo = new ManagedObjectClass(this, i);
    slots_[static_cast<size_t>(i)] = mo;
    order_[static_cast<size_t>(i)] = i;
    capacity_ = i + 1;
    // Runs after the slot is entered and counted; its result is not used.
    if (initiator_) initiator_->Initiate(mo);
  }
}

void ObjManagerClass::ArraysRealloc() {
  // A step of 0 would leave a full pool full; grow by one slot at least.
  const int32_t step = growStep_ > 0 ? growStep_ : 1;
  AddSlots(capacity_, capacity_ + step);
}

ManagedObjectClass* ObjManagerClass::GetFreeObject() {
  if (count_ >= capacity_) ArraysRealloc();  // a pool made with capacity 0
  if (count_ >= capacity_) return nullptr;
  // order_[count_] is the first free entry. count_ rises only after OnGet, so a slot whose OnGet
  // throws stays free.
  ManagedObjectClass* mo = slots_[static_cast<size_t>(order_[static_cast<size_t>(count_)])];
  if (actioner_) actioner_->OnGet(mo);
  ++count_;
  // Growing as soon as the pool is full keeps a free slot ready: with 5000 slots and a step of
  // 1000, handing out the 5000th adds slots 5000 to 5999.
  if (count_ == capacity_) ArraysRealloc();
  return mo;
}

void ObjManagerClass::ReleaseObject(int32_t position) {
  if (position < 0 || position >= count_) {
    // A slot that is free already (or no slot at all): the permutation stays as it is.
    ReportError("ObjManagerClass.ReleaseObject: slot not in use: " + name_, "");
    return;
  }
  // With count_ lowered first, order_[count_] is the last entry in use, the partner for the swap.
  --count_;
  auto& released = order_[static_cast<size_t>(position)];
  ManagedObjectClass* mo = slots_[static_cast<size_t>(released)];
  if (actioner_) actioner_->OnRelease(mo);
  auto& last = order_[static_cast<size_t>(count_)];
  // Both names are references into order_, so after the swap "released" holds the number of the
  // slot that moved in. With order_ {0, 1, 2} all in use, releasing position 0 gives {2, 1, 0}:
  // slot 2 takes position 0 and slot 0 takes position 2, now free.
  std::swap(released, last);
  slots_[static_cast<size_t>(released)]->position_ = position;
  slots_[static_cast<size_t>(last)]->position_ = count_;
}

std::unique_ptr<ObjManagerIteratorClass> ObjManagerClass::CreateIterator() const {
  return std::make_unique<ObjManagerIteratorClass>();
}

bool ObjManagerClass::IterNext(std::unique_ptr<ObjManagerIteratorClass>& it, ManagedObjectClass*& obj) const {
  if (!it) return false;
  // Releasing the object just returned moves the last used slot into a place already passed, so
  // the walk would miss that slot.
  if (it->position >= 0 && it->position < count_) {
    obj = slots_[static_cast<size_t>(order_[static_cast<size_t>(it->position)])];
    ++it->position;
    return true;
  }
  it.reset();
  return false;
}

void ObjManagerClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    // The sides are compared through GetSelf because interface pointers to one object can differ.
    // Losing the initiator is reported, while the other two roles are just cleared.
    if (initiator_ && initiator_->GetSelf() == sender->GetSelf()) {
      ReportError("ObjManagerClass.Message: EM_SENDER_IS_NO_LONGER_EXISTS: _Sender.GetSelf = fInitiator.GetSelf: " +
                      name_,
                  "mhl");
    } else {
      ClearRefIfSame(sender, deinitiator_);
      ClearRefIfSame(sender, actioner_);
    }
  }
  TEngineObject::Message(sender, code, param);
}

void ObjManagerClass::Free() {
  name_ = "_deleted_" + name_;
  // Goes through every slot, free or in use, so pointers still held by users end here. DeInitiate
  // comes before the delete because it needs the slot's block.
  for (ManagedObjectClass* mo : slots_) {
    if (!mo) continue;
    if (deinitiator_) deinitiator_->DeInitiate(mo);
    delete mo;
  }
  deinitiator_ = nullptr;
  count_ = capacity_ = 0;
  slots_.clear();
  order_.clear();
  TEngineObject::Free();
}

ROManagerClass::~ROManagerClass() {
  // Frees the entries, not the render objects they point to.
  for (auto* d : list_) d->Free();
}

void ROManagerClass::Add(const std::string& name, TRenderObject* ro) { list_.push_back(new ROManagerDataClass(name, ro)); }

bool ROManagerClass::Find(const std::string& name, TRenderObject*& ro) const {
  // Names are not checked for duplicates when added; the earliest match wins, and ro is left
  // untouched when there is none.
  for (auto* d : list_) {
    if (strcasecmp(d->name.c_str(), name.c_str()) == 0) {
      ro = d->ro;
      return true;
    }
  }
  return false;
}
