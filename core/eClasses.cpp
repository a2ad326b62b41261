#include "core/eClasses.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <typeinfo>
#include <unordered_map>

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

// A long list knows where each subscriber stands, so a subscriber leaves,
// and is asked after, without a walk of the list: many links to one object
// go in time in proportion to their number, in whatever order they go.
struct TEngineObject::SubscriberIndex {
  // The places of one object's entries, in list order (an object may be
  // subscribed more than once, maybe through different interfaces).
  struct Places {
    uint32_t first = 0;
    std::vector<uint32_t> more;
  };
  std::unordered_map<TEngineObject*, Places> at;
  size_t holes = 0;  // entries cleared and not packed away yet

  void Add(TEngineObject* self, uint32_t place) {
    auto [it, made] = at.try_emplace(self);
    if (made)
      it->second.first = place;
    else
      it->second.more.push_back(place);
  }
};

namespace {
// A list this long gets an index.
constexpr size_t kIndexFrom = 64;
}  // namespace

TEngineObject::TEngineObject() = default;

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

void TEngineObject::IndexSubscribers() {
  if (!index_) index_ = std::make_unique<SubscriberIndex>();
  index_->at.clear();
  index_->holes = 0;
  for (size_t i = 0; i < subscribers_.size(); ++i) {
    if (subscribers_[i])
      index_->Add(subscribers_[i]->GetSelf(), static_cast<uint32_t>(i));
    else
      ++index_->holes;
  }
}

// A long list packs once its holes are as many as the subscribers it holds:
// packing costs what the holes since the last did, and a walk of the list
// never passes more holes than subscribers.
bool TEngineObject::HolesAsManyAsSubscribers() const {
  return index_->holes >= subscribers_.size() - index_->holes;
}

void TEngineObject::PackSubscribers() {
  dirty_ = false;
  std::erase(subscribers_, nullptr);
  if (index_) IndexSubscribers();
}

void TEngineObject::AddSubscriber(IEngineObject* subscriber) {
  if (!subscriber) {
    platform::MessageBox("TEngineObject.AddSubscriber: _Subscriber=nil: INVALID SUBSCRIBER", "Error");
    platform::Halt(1);
  }
  // The holes of earlier removals go first (outside a notification), so a
  // list whose subscribers come and go never grows past those it holds (a
  // long list: past twice those it holds).
  if (dirty_ && listUsers_ == 0 && (!index_ || HolesAsManyAsSubscribers())) PackSubscribers();
  subscribers_.push_back(subscriber);
  if (index_)
    index_->Add(subscriber->GetSelf(), static_cast<uint32_t>(subscribers_.size() - 1));
  else if (subscribers_.size() >= kIndexFrom)
    IndexSubscribers();
}

std::vector<IEngineObject*>::iterator TEngineObject::TakeEntryOf(IEngineObject* subscriber) {
  if (index_) {
    auto entry = index_->at.find(subscriber->GetSelf());
    if (entry == index_->at.end()) return subscribers_.end();
    // The first entry of this very reference, else the object's first.
    SubscriberIndex::Places& places = entry->second;
    size_t k = 0;
    while (k < places.more.size() + 1 &&
           subscribers_[k == 0 ? places.first : places.more[k - 1]] != subscriber)
      ++k;
    if (k == places.more.size() + 1) k = 0;
    const uint32_t place = k == 0 ? places.first : places.more[k - 1];
    if (places.more.empty())
      index_->at.erase(entry);
    else if (k == 0) {
      places.first = places.more.front();
      places.more.erase(places.more.begin());
    } else
      places.more.erase(places.more.begin() + static_cast<std::ptrdiff_t>(k - 1));
    return subscribers_.begin() + place;
  }
  auto it = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
  if (it == subscribers_.end()) {
    // Compare by identity: the same object may be reached through another interface.
    TEngineObject* self = subscriber->GetSelf();
    it = std::find_if(subscribers_.begin(), subscribers_.end(),
                      [self](IEngineObject* e) { return e && e->GetSelf() == self; });
  }
  return it;
}

void TEngineObject::RemoveSubscriber(IEngineObject* subscriber) {
  if (!subscriber) {
    platform::MessageBox("TEngineObject.RemoveSubscriber: _Subscriber=nil", "Error");
    platform::Halt(1);
  }
  auto it = TakeEntryOf(subscriber);
  if (it == subscribers_.end()) throw EListIndexError("List index out of bounds (-1)");
  *it = nullptr;
  dirty_ = true;
  if (index_) {
    ++index_->holes;
    if (listUsers_ == 0 && HolesAsManyAsSubscribers()) PackSubscribers();
    return;
  }
  // Subscribers that leave in the order they came leave holes at the front,
  // which every later search walks: past a few, they go at once.
  if (listUsers_ == 0 && it - subscribers_.begin() >= kFrontHolesKept && subscribers_.front() == nullptr)
    PackSubscribers();
}

void TEngineObject::BeginUseList() { ++listUsers_; }

void TEngineObject::EndUseList() {
  --listUsers_;
  if (listUsers_ < 0) platform::MessageBox("TEngineObject.EndUseList: ListUsersCount<0", "Error");
  if (listUsers_ == 0 && dirty_ && (!index_ || HolesAsManyAsSubscribers())) PackSubscribers();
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
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
      subscribers_.clear();
      index_.reset();
      dirty_ = false;
    }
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
  if (index_) return index_->at.contains(self);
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
    index_.reset();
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
