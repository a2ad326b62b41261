/*
 * Passes time on to registered clients: one sweep of a list calls Update, a second calls
 * AfterUpdate. The manager files each client by class name into one of its lists and ticks them in
 * a set order, some with the raw frame time, others in 20 ms steps. A list holds plain pointers
 * and subscribes to its clients, so that a client's message about its end clears the entry.
 * Entries cleared during a sweep stay as nulls until Compact runs after it, which keeps the
 * running index valid.
 */
#include "core/RE_Updater.h"

#include <algorithm>
#include <cstring>

#include "core/Errors.h"
#include "core/misc.h"

namespace {

// Asks through QueryInterface first and falls back to dynamic_cast for objects that don't answer
// to the id; null means the entry is skipped.
IUpdatableInterface* AsUpdatable(IEngineObject* entry) {
  if (!entry) return nullptr;
  void* p = nullptr;
  if (entry->QueryInterface(IID_IUpdatableInterface, &p) == S_OK && p) return static_cast<IUpdatableInterface*>(p);
  return dynamic_cast<IUpdatableInterface*>(entry);
}

IUpdatableInterface* CastEntry(IEngineObject* entry) {
  try {
    return AsUpdatable(entry);
  } catch (...) {
    ReportError("IUnknown(clientList.Items[i]) as IUpdatableInterface: AV", "mhl");
    return nullptr;
  }
}
}  // namespace

void UpdaterClass::AddClient(IEngineObject* client) {
  if (!client) return;
  clients_.push_back(client);
  client->AddMutualSubscriber(this);
}

void UpdaterClass::RemoveClient(IEngineObject* client) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [client](IEngineObject* e) { return SameObject(e, client); });
  if (it == clients_.end()) return;
  if (passing_ > 0) {
    // A pass is walking the list: the entry is cleared now and dropped after the pass.
    *it = nullptr;
    compact_ = true;
  } else {
    clients_.erase(it);
  }
  // Reached only when the client was found, so the subscription made in AddClient is undone once
  // per removed entry.
  client->RemoveMutualSubscriber(this);
}

bool UpdaterClass::HasClient(IEngineObject* client) {
  return std::any_of(clients_.begin(), clients_.end(), [client](IEngineObject* e) { return SameObject(e, client); });
}

void UpdaterClass::Pass(float t) {
  // The scope lowers the depth again even when a client's exception leaves the sweep.
  PassScope scope(passing_);
  // The count is fixed here: a client added by an Update gets its first Update in a later pass,
  // though AfterUpdatePass, which counts anew, already includes it.
  const size_t n = clients_.size();
  for (size_t i = 0; i < n; ++i) {
    IUpdatableInterface* u = CastEntry(clients_[i]);
    if (!u) continue;
    try {
      u->Update(t);
    } catch (...) {
      std::string cname;
      try {
        // Asking a faulty client for its name can throw as well, so that has its own guard and a
        // report without the name.
        TEngineObject* self = u->_GetSelf();
        if (!self) throw EEngineError("no object");
        cname = self->ClassName();
      } catch (...) {
        ReportError("UpdaterClass.Tick: cname:=TObject(fobj._GetSelf).ClassName", "mhl");
        continue;
      }
      ReportError("UpdaterClass.Tick: AV: classname: " + cname, "mhl");
    }
  }
}

void UpdaterClass::AfterUpdatePass() {
  PassScope scope(passing_);
  const size_t n = clients_.size();
  for (size_t i = 0; i < n; ++i) {
    // Not guarded: a fault here reaches the caller of the tick.
    if (IUpdatableInterface* u = CastEntry(clients_[i])) u->AfterUpdate();
  }
}

void UpdaterClass::Compact() {
  if (!compact_) return;
  std::erase(clients_, nullptr);
  compact_ = false;
}

int32_t UpdaterClass::TickSteps(int32_t& steps, float dt) {
  // With 15 ms carried over and dt 33.4, total is 33 + 15 = 48: two passes of 20 run and 8 ms stay
  // for the next call.
  const int64_t total = RoundHalfEven(dt) + remainder_;
  remainder_ = static_cast<int32_t>(total % step_);
  steps = static_cast<int32_t>(total / step_);
  for (int32_t s = 0; s < steps; ++s) {
    Pass(static_cast<float>(step_));
    AfterUpdatePass();
  }
  // Counted before Compact, so entries cleared during this tick are still included.
  const auto count = static_cast<int32_t>(clients_.size());
  Compact();
  return count;
}

int32_t UpdaterClass::TickOnce(int32_t& steps, float dt) {
  Pass(dt);
  AfterUpdatePass();
  const auto count = static_cast<int32_t>(clients_.size());
  Compact();
  steps = 1;
  return count;
}

void UpdaterClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [sender](IEngineObject* e) { return SameObject(e, sender); });
    if (it == clients_.end()) {
      ReportError("clientList.IndexOf(_Sender as IEngineObject)=-1", "mhl");
    } else {
      // The entry stays until the pass is over, so indices of a running pass hold.
      *it = nullptr;
      compact_ = true;
    }
  }
  TEngineObject::Message(sender, code, param);
}

void UpdaterClass::Free() {
  // Entries of clients freed since the last pass are not clients any more.
  compact_ = true;
  Compact();
  // Clients still registered here are reported and dropped from the list, not freed.
  if (!clients_.empty()) ReportError("UpdaterClass.Free: clientList.Count", "mhl");
  clients_.clear();
  TEngineObject::Free();
}

UpdaterManagerClass::UpdaterManagerClass(IEngineObject* owner) {
  if (owner) AddMutualSubscriber(owner);
  for (auto*& l : lists_) l = new UpdaterClass();
}

void UpdaterManagerClass::AddClient(IEngineObject* client) {
  if (!client) return;
  TEngineObject* self = client->GetSelf();
  // An object without a self gets an empty name, which matches no class and so lands in the
  // general list.
  const char* cls = self ? self->ClassName() : "";
  // The exact class decides; a derived class goes to the general list.
  List l = General;
  if (std::strcmp(cls, "FXBulletClass") == 0) l = Bullets;
  else if (std::strcmp(cls, "SceneClass") == 0) l = Scenes;
  else if (std::strcmp(cls, "TMorphedAnimatedObjClass") == 0) l = Morphs;
  else if (std::strcmp(cls, "SimpleKeyAnimationClass") == 0) l = KeyFrames;
  lists_[l]->AddClient(client);
}

void UpdaterManagerClass::RemoveClient(IEngineObject* client) {
  // The chosen list isn't remembered, so all are tried; those without the client do nothing.
  for (auto* l : lists_) l->RemoveClient(client);
}

bool UpdaterManagerClass::HasClient(IEngineObject* client) {
  return std::any_of(std::begin(lists_), std::end(lists_), [client](UpdaterClass* l) { return l->HasClient(client); });
}

int32_t UpdaterManagerClass::Tick(int32_t& steps, float dt) {
  int32_t n = lists_[General]->TickSteps(steps, dt);
  n += lists_[Bullets]->TickOnce(steps, dt);
  n += lists_[Morphs]->TickSteps(steps, dt);
  n += lists_[Scenes]->TickOnce(steps, dt);
  n += lists_[KeyFrames]->TickOnce(steps, dt);
  return n;
}

void UpdaterManagerClass::Free() {
  for (auto*& l : lists_) {
    if (l) l->Free();
    l = nullptr;
  }
  TEngineObject::Free();
}

IUpdater*& GlobalUpdater() {
  static IUpdater* u = new UpdaterManagerClass();
  return u;
}
