// Object pools: slots handed out and taken back in constant time through an
// index permutation, growing by a fixed step when full.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"

class ObjManagerClass;
class TRenderObject;

// One slot of a pool with the data block created for it.
class ManagedObjectClass {
 public:
  ManagedObjectClass(ObjManagerClass* pool, int32_t position) : position_(position), pool_(pool) {}
  ~ManagedObjectClass();
  ManagedObjectClass(const ManagedObjectClass&) = delete;
  ManagedObjectClass& operator=(const ManagedObjectClass&) = delete;

  // Stores an object reference as the data block.
  void SetData(void* object);
  // Allocates a block of size bytes, copied from source when one is given (zeroed otherwise).
  void SetData(const void* source, int32_t size);
  void* GetData() const { return data_; }
  void* GetDataObject() const;
  template <class T>
  T* DataObject() const {
    return static_cast<T*>(GetDataObject());
  }
  int32_t DataSize() const { return dataSize_; }
  void DeleteStructData();
  // Gives the slot back to its pool.
  void Release();

  int32_t Position() const { return position_; }
  ObjManagerClass* Pool() const { return pool_; }

 private:
  friend class ObjManagerClass;
  bool TakeBlock(int32_t size);
  int32_t position_ = -1;
  void* data_ = nullptr;
  int32_t dataSize_ = 0;
  ObjManagerClass* pool_ = nullptr;
};

// {F9CB6E76-1B48-4436-807F-F377352B12F7}
constexpr TGUID IID_IManagedObjectInitiator = {0xF9CB6E76, 0x1B48, 0x4436, {0x80, 0x7F, 0xF3, 0x77, 0x35, 0x2B, 0x12, 0xF7}};
// {CE613F65-4C62-4718-8451-BB163D609E21}
constexpr TGUID IID_IManagedObjectDeInitiator = {0xCE613F65, 0x4C62, 0x4718, {0x84, 0x51, 0xBB, 0x16, 0x3D, 0x60, 0x9E, 0x21}};
// {40D2A274-D88B-46D0-A75C-0BA2CC8C13F7}
constexpr TGUID IID_IManagedObjectActioner = {0x40D2A274, 0xD88B, 0x46D0, {0xA7, 0x5C, 0x0B, 0xA2, 0xCC, 0x8C, 0x13, 0xF7}};

// Creates the pooled data of a new slot.
class IManagedObjectInitiator : public virtual IEngineObject {
 public:
  virtual bool Initiate(ManagedObjectClass* obj) = 0;

 protected:
  ~IManagedObjectInitiator() = default;
};
// Destroys the pooled data when the pool goes.
class IManagedObjectDeInitiator : public virtual IEngineObject {
 public:
  virtual bool DeInitiate(ManagedObjectClass* obj) = 0;

 protected:
  ~IManagedObjectDeInitiator() = default;
};
// Told when a slot is handed out and when it comes back.
class IManagedObjectActioner : public virtual IEngineObject {
 public:
  virtual void OnGet(ManagedObjectClass* obj) = 0;
  virtual void OnRelease(ManagedObjectClass* obj) = 0;

 protected:
  ~IManagedObjectActioner() = default;
};

// A position over the slots in use.
class ObjManagerIteratorClass {
 public:
  int32_t position = 0;
};

class ObjManagerClass : public TEngineObject {
 public:
  // The initiator is required and must outlive the pool; the others may be null.
  ObjManagerClass(int32_t capacity, IManagedObjectActioner* actioner, IManagedObjectDeInitiator* deinitiator,
                  IManagedObjectInitiator* initiator, const std::string& name, int32_t growStep);
  const char* ClassName() const override { return "ObjManagerClass"; }

  // Hands out a free slot; a pool that becomes full grows at once.
  ManagedObjectClass* GetFreeObject();
  // Takes back the slot at this order position; a slot not in use is left alone.
  void ReleaseObject(int32_t position);
  // Grows by the grow step (by one slot when the step is not positive).
  void ArraysRealloc();

  int32_t GetCount() const { return count_; }
  int32_t GetLimit() const { return capacity_; }
  const std::string& GetName() const { return name_; }
  int32_t GetGrowStep() const { return growStep_; }
  // The slot by slot number (creation order).
  ManagedObjectClass* Slot(int32_t i) const { return slots_.at(static_cast<size_t>(i)); }

  std::unique_ptr<ObjManagerIteratorClass> CreateIterator() const;
  // The next slot in use; at the end the iterator is freed and false answered.
  bool IterNext(std::unique_ptr<ObjManagerIteratorClass>& it, ManagedObjectClass*& obj) const;

  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

 private:
  void AddSlots(int32_t from, int32_t to);
  std::vector<ManagedObjectClass*> slots_;
  std::vector<int32_t> order_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  std::string name_;
  int32_t growStep_ = 0;
  IManagedObjectInitiator* initiator_ = nullptr;
  IManagedObjectDeInitiator* deinitiator_ = nullptr;
  IManagedObjectActioner* actioner_ = nullptr;
};

// Render objects by name, found without regard to case.
class ROManagerDataClass : public TEngineObject {
 public:
  ROManagerDataClass(std::string n, TRenderObject* r) : name(std::move(n)), ro(r) {}
  const char* ClassName() const override { return "ROManagerDataClass"; }
  std::string name;
  TRenderObject* ro;
};

class ROManagerClass {
 public:
  ROManagerClass() = default;
  ~ROManagerClass();
  ROManagerClass(const ROManagerClass&) = delete;
  ROManagerClass& operator=(const ROManagerClass&) = delete;
  void Add(const std::string& name, TRenderObject* ro);
  bool Find(const std::string& name, TRenderObject*& ro) const;

 private:
  std::vector<ROManagerDataClass*> list_;
};
