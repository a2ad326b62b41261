#include "core/eClasses.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <typeinfo>

#include "core/Errors.h"
#include "core/Handles.h"
#include "platform/Platform.h"

namespace {
// Holes at the front of a subscriber list that a removal leaves in place.
constexpr std::ptrdiff_t kFrontHolesKept = 32;
const char* ClassOf(IEngineObject* o) {
  TEngineObject* self = o ? o->GetSelf() : nullptr;
  return self ? self->ClassName() : "nil";
}
}  // namespace

TEngineObject::~TEngineObject() { HandleRegistry().Forget(this); }

HRESULT TEngineObject::QueryInterface(const TGUID& iid, void** out) {
  if (!out) return E_NOINTERFACE;
  if (iid == IID_IEngineObject) {
    *out = static_cast<IEngineObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

void TEngineObject::Message(IEngineObject* sender, int32_t code, int32_t) {
  if (code != EM_SENDER_IS_NO_LONGER_EXISTS) return;
  try {
    // A one-way subscription (the sender never subscribed here) has nothing to drop.
    if (sender && IsSubscriber(sender)) RemoveSubscriber(sender);
  } catch (...) {
    ReportError(std::string("TEngineObject.Message: RemoveSubscriber AV: self: \"") + ClassName() +
                    "\", sender: " + ClassOf(sender),
                "mhl");
  }
}

void TEngineObject::AddSubscriber(IEngineObject* subscriber) {
  if (!subscriber) {
    platform::MessageBox("TEngineObject.AddSubscriber: _Subscriber=nil: INVALID SUBSCRIBER", "Error");
    platform::Halt(1);
  }
  // The holes of earlier removals go first (outside a notification), so a
  // list whose subscribers come and go never grows past those it holds.
  if (dirty_ && listUsers_ == 0) {
    dirty_ = false;
    std::erase(subscribers_, nullptr);
  }
  subscribers_.push_back(subscriber);
}

void TEngineObject::RemoveSubscriber(IEngineObject* subscriber) {
  if (!subscriber) {
    platform::MessageBox("TEngineObject.RemoveSubscriber: _Subscriber=nil", "Error");
    platform::Halt(1);
  }
  auto it = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
  if (it == subscribers_.end()) {
    // Compare by identity: the same object may be reached through another interface.
    TEngineObject* self = subscriber->GetSelf();
    it = std::find_if(subscribers_.begin(), subscribers_.end(),
                      [self](IEngineObject* e) { return e && e->GetSelf() == self; });
  }
  if (it == subscribers_.end()) throw EListIndexError("List index out of bounds (-1)");
  *it = nullptr;
  dirty_ = true;
  // Subscribers that leave in the order they came leave holes at the front,
  // which every later search walks: past a few, they go at once.
  if (listUsers_ == 0 && it - subscribers_.begin() >= kFrontHolesKept && subscribers_.front() == nullptr) {
    dirty_ = false;
    std::erase(subscribers_, nullptr);
  }
}

void TEngineObject::BeginUseList() { ++listUsers_; }

void TEngineObject::EndUseList() {
  --listUsers_;
  if (listUsers_ < 0) platform::MessageBox("TEngineObject.EndUseList: ListUsersCount<0", "Error");
  if (listUsers_ == 0 && dirty_) {
    dirty_ = false;
    std::erase(subscribers_, nullptr);
  }
}

void TEngineObject::NotifyAllSubscribers(int32_t code, int32_t param) {
  try {
    BeginUseList();
    const size_t n = subscribers_.size();
    for (size_t i = 0; i < n && i < subscribers_.size(); ++i) {
      IEngineObject* feo = subscribers_[i];
      if (!feo) continue;
      try {
        feo->Message(this, code, param);
      } catch (...) {
        ReportError(std::string("TEngineObject.NotifyAllSubscribers AV: (feo as IEngineObject).Message: "
                                "self.classname: ") +
                        ClassName() + ", feo.classname: " + ClassOf(feo),
                    "mhl");
      }
    }
    EndUseList();
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS) subscribers_.clear();
  } catch (...) {
    ReportError(std::string("TEngineObject.NotifyAllSubscribers AV: self.classname: ") + ClassName(), "mhl");
  }
}

void TEngineObject::AddMutualSubscriber(IEngineObject* other) {
  AddSubscriber(other);
  other->AddSubscriber(this);
}

void TEngineObject::RemoveMutualSubscriber(IEngineObject* other) {
  RemoveSubscriber(other);
  other->RemoveSubscriber(this);
}

bool TEngineObject::IsSubscriber(IEngineObject* other) {
  if (!other) return false;
  TEngineObject* self = other->GetSelf();
  return std::any_of(subscribers_.begin(), subscribers_.end(),
                     [self](IEngineObject* e) { return e && e->GetSelf() == self; });
}

std::string TEngineObject::GetHexID() { return HandleToHex(HandleRegistry().HandleOf(this)); }

void TEngineObject::Release() {
  if (released_) {
    ReportError("TEngineObject.Release: already in list:" + GetHexID() + "_" + ClassName(), "mhl");
    return;
  }
  released_ = true;
  DestroyManager().Add(this);
}

void TEngineObject::Free() {
  const std::string cls = ClassName();
  try {
    NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
  } catch (...) {
    ReportError("TEngineObject.Free: NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS) AV: \"" + cls + "\"", "mhl");
  }
  try {
    subscribers_.clear();
    subscribers_.shrink_to_fit();
  } catch (...) {
    ReportError("TEngineObject.Free: SubscribersList.Free AV: \"" + cls + "\"", "mhl");
  }
  try {
    delete this;
  } catch (...) {
    ReportError("TEngineObject.Free: inherited AV: \"" + cls + "\"", "mhl");
  }
}

void TEODestroyManagerClass::Add(TEngineObject* obj) { queue_.push_back(obj); }

int TEODestroyManagerClass::Process() {
  size_t i = 0;
  // The count is read anew each pass: objects released while freeing are freed too.
  while (i < queue_.size()) {
    TEngineObject* obj = queue_[i++];
    try {
      obj->Free();
    } catch (...) {
      ReportError("TEODestroyManagerClass.Process: AV", "mhl");
    }
  }
  queue_.clear();
  return static_cast<int>(i);
}

void TEODestroyManagerClass::FreeQueue() {
  queue_.clear();
  queue_.shrink_to_fit();
}

TEODestroyManagerClass& DestroyManager() {
  static auto* m = new TEODestroyManagerClass();
  return *m;
}
