// Engine objects: the root interface IEngineObject, the base class
// TEngineObject with subscribers and deferred release, and the destroy queue.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Guid.h"

enum : int32_t {
  EM_SENDER_IS_NO_LONGER_EXISTS = 1,
  EM_SENDER_IS_DELETED = 3,
  EM_FOLLOWER_JOIN = 4,
  EM_FOLLOWER_LEAVE = 5,
  EM_TARGET_LOST = 6,
};

class TEngineObject;

// {7432A04A-E754-492D-B517-60D54DA101AC}
constexpr TGUID IID_IEngineObject = {0x7432A04A, 0xE754, 0x492D, {0xB5, 0x17, 0x60, 0xD5, 0x4D, 0xA1, 0x01, 0xAC}};

// The root engine interface. References never own the object.
class IEngineObject {
 public:
  virtual HRESULT QueryInterface(const TGUID& iid, void** out) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;
  virtual void Message(IEngineObject* sender, int32_t code, int32_t param) = 0;
  virtual void AddSubscriber(IEngineObject* subscriber) = 0;
  virtual void RemoveSubscriber(IEngineObject* subscriber) = 0;
  virtual void NotifyAllSubscribers(int32_t code, int32_t param) = 0;
  virtual TEngineObject* GetSelf() = 0;
  virtual void AddMutualSubscriber(IEngineObject* other) = 0;
  virtual void RemoveMutualSubscriber(IEngineObject* other) = 0;
  virtual bool IsSubscriber(IEngineObject* other) = 0;
  virtual void Release() = 0;

 protected:
  ~IEngineObject() = default;
};

// Whether two references lead to the same engine object (neither of them null).
inline bool SameObject(IEngineObject* a, IEngineObject* b) { return a && b && a->GetSelf() == b->GetSelf(); }

class TEngineObject : public virtual IEngineObject {
 public:
  TEngineObject();
  TEngineObject(const TEngineObject&) = delete;
  TEngineObject& operator=(const TEngineObject&) = delete;

  // The class name reports use ("TCore", "TEngineClass", ...).
  virtual const char* ClassName() const { return "TEngineObject"; }

  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return -1; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void AddSubscriber(IEngineObject* subscriber) override;
  void RemoveSubscriber(IEngineObject* subscriber) override;
  void NotifyAllSubscribers(int32_t code, int32_t param) override;
  TEngineObject* GetSelf() override { return this; }
  void AddMutualSubscriber(IEngineObject* other) override;
  void RemoveMutualSubscriber(IEngineObject* other) override;
  bool IsSubscriber(IEngineObject* other) override;
  // Deferred free: queues the object; it stays usable until the queue runs.
  void Release() override;
  // Immediate free: subscribers get EM_SENDER_IS_NO_LONGER_EXISTS, then the memory goes.
  virtual void Free();

  void BeginUseList();
  void EndUseList();

  bool IsReleased() const { return released_; }
  size_t SubscriberSlots() const { return subscribers_.size(); }
  // The object's handle as 8 upper-case hexadecimal digits.
  std::string GetHexID();
  std::string GetAddressHex() { return GetHexID(); }

 protected:
  virtual ~TEngineObject();

 private:
  friend class THandleRegistry;
  struct SubscriberIndex;
  // A long list's record of where each object's entries stand.
  void IndexSubscribers();
  // The entry a removal of the subscriber clears (end() if none), taken off
  // the record.
  std::vector<IEngineObject*>::iterator TakeEntryOf(IEngineObject* subscriber);
  bool HolesAsManyAsSubscribers() const;
  void PackSubscribers();
  bool dirty_ = false;
  bool released_ = false;
  int32_t listUsers_ = 0;
  uint32_t handle_ = 0;
  std::vector<IEngineObject*> subscribers_;
  std::unique_ptr<SubscriberIndex> index_;
};

// When ref is set and denotes the sender, clears it and answers true.
template <class I>
bool ClearRefIfSame(IEngineObject* sender, I*& ref) {
  if (ref && sender && ref->GetSelf() == sender->GetSelf()) {
    ref = nullptr;
    return true;
  }
  return false;
}

// The global queue of released engine objects, freed at the end of each frame.
class TEODestroyManagerClass {
 public:
  void Add(TEngineObject* obj);
  int Process();
  void FreeQueue();
  size_t Count() const { return queue_.size(); }

 private:
  std::vector<TEngineObject*> queue_;
};

TEODestroyManagerClass& DestroyManager();
