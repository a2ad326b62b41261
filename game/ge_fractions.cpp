#include "game/ge_fractions.h"

#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "game/ge_gameobject.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

// ---- fractions ----

TFraction::TFraction(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  attitudes = Part(new TBaseGameObjectList("attitudes", this));
  // Every ordered pair, this fraction towards itself included, starts neutral.
  TBaseGameObject* fractions = Parent();
  if (!fractions || !fractions->Children()) return;
  for (TBaseGameObject* f : *fractions->Children()) {
    auto* other = dynamic_cast<TFraction*>(f);
    if (!other || other->IsDeleted()) continue;
    if (!other->attitudes->Find(name)) (new TGameObjectSubParam(name, other->attitudes))->setValue(kNeutralAttitude);
    if (!attitudes->Find(other->Name()))
      (new TGameObjectSubParam(other->Name(), attitudes))->setValue(kNeutralAttitude);
  }
}

TFraction::TFraction(TBlank b) : TBaseGameObjectList(b) { attitudes = Part(new TBaseGameObjectList("attitudes", this)); }

float TFraction::AttitudeTo(const std::string& fraction) const {
  TBaseGameObject* a = attitudes->Find(fraction);
  return a ? a->singleValue() : kNeutralAttitude;
}

float FractionAttitude(const TFraction* from, const TFraction* to) {
  return from && to ? from->AttitudeTo(to->Name()) : kNeutralAttitude;
}

void TFractionLink::FindTable() {
  if (!linkTable) linkTable = SystemNode("fractions");
}

void TFractionLink::setValue(TEngineObject* obj) {
  FindTable();
  TGameObjectLinkParam::setValue(obj);
}

void TFractionLink::stringUpdate(const std::string& name) {
  FindTable();
  TGameObjectLinkParam::stringUpdate(name);
}

// ---- link lists ----

void TSmartLink::setValue(TEngineObject* obj) {
  TGameObjectFreeLink::setValue(obj);
  if (!obj) Destroy();
}

TSmartList::TSmartList(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  SetDefaultChildClass("TSmartLink");
}

TSmartList::TSmartList(TBlank b) : TBaseGameObjectList(b) { SetDefaultChildClass("TSmartLink"); }

void TSmartList::AddLinkTo(TBaseGameObject* object) { (new TSmartLink(object->Name(), this))->setValue(object); }

void TSmartList::RemoveLinkTo(TEngineObject* object) {
  if (!object || !Children()) return;
  for (TBaseGameObject* c : *Children())
    if (auto* link = dynamic_cast<TSmartLink*>(c); link && link->Value() == object) {
      link->setValue(nullptr);
      return;
    }
}

bool TSmartList::IterNextObject(int& iterator, TEngineObject*& object) const {
  TBaseGameObject* child = nullptr;
  object = nullptr;
  if (!EnumNext(iterator, child)) return false;
  if (auto* link = dynamic_cast<TGameObjectFreeLink*>(child)) object = link->Value();
  return true;
}

// ---- registries ----

TGameTargetedObjectLink::TGameTargetedObjectLink(const std::string& name, TBaseGameObject* parent)
    : TGameEvent(name, parent) {
  manager_ = GameGlobals().targetedObjects;
  activatable_ = true;
}

TGameTargetedObjectLink::TGameTargetedObjectLink(TBlank b) : TGameEvent(b) {
  manager_ = GameGlobals().targetedObjects;
  activatable_ = true;
}

TGameDetectorLink::TGameDetectorLink(const std::string& name, TBaseGameObject* parent) : TGameEvent(name, parent) {
  manager_ = GameGlobals().gameDetectors;
  activatable_ = true;
}

TGameDetectorLink::TGameDetectorLink(TBlank b) : TGameEvent(b) {
  manager_ = GameGlobals().gameDetectors;
  activatable_ = true;
}

TGameDetectors::TGameDetectors(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeTick();
}

TGameDetectors::TGameDetectors(TBlank b) : TBaseGameObjectList(b) { MakeTick(); }

void TGameDetectors::MakeTick() {
  SetDefaultChildClass("TGameObject");
  onTick = new TonTick("onTick", nullptr);
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  onTick->Activate();
}

void TGameDetectors::Free() {
  // The tick event has no parent: this list owns it.
  onTick->Free();
  onTick = nullptr;
  TBaseGameObjectList::Free();
}

namespace {
// dynamic_cast<T*>(p), answered at once when p is exactly a T, as the
// registrations, the game objects they name and their fractions nearly
// always are: the detection tick asks it of each of them at every tick.
template <class T, class U>
T* ExactOrDynamicCast(U* p) {
  if (p && typeid(*p) == typeid(T)) return static_cast<T*>(p);
  return dynamic_cast<T*>(p);
}

// The registered game object of a registration entry (a Link as a rule).
template <class Link>
TBaseGameObject* Registered(TBaseGameObject* entry) {
  TGameEvent* e = entry && typeid(*entry) == typeid(Link) ? static_cast<Link*>(entry) : dynamic_cast<TGameEvent*>(entry);
  if (!e) return nullptr;
  TEngineObject* o = e->GetEventObject();
  if (o && typeid(*o) == typeid(TGameObject)) return static_cast<TGameObject*>(o);
  return dynamic_cast<TBaseGameObject*>(o);
}

TFraction* FractionOfLink(TFractionLink* link) { return link ? ExactOrDynamicCast<TFraction>(link->getValue()) : nullptr; }

// The first detector place from di on that a target's place is not plainly
// beyond (see onTickFunc); n when there is none. Nearly every pair is passed
// over here, in a loop that calls nothing, so that the target's place stays
// in registers; both compares are taken whole.
template <class Place>
size_t NextNear(const Place* d, size_t di, const size_t n, const Place t) {
  for (; di < n; ++di) {
    const double reach = d[di].reach + t.reach;
    const double dx = d[di].x - t.x, dy = d[di].y - t.y, dz = d[di].z - t.z;
    if (!((reach > 0) & (dx * dx + dy * dy + dz * dz > reach * reach))) return di;
  }
  return n;
}

// The links that lead from a game object to its unit and its fraction.
void WatchParts(TGameObject* g) {
  if (g->hex) g->hex->Watch();
  if (g->fraction) g->fraction->Watch();
}

TFraction* FractionOfObject(TBaseGameObject* object) {
  return FractionOfLink(dynamic_cast<TFractionLink*>(object->Find("fraction")));
}
}  // namespace

bool TGameDetectors::RegistrationsHold(const TBaseGameObjectList* targeted) const {
  if (!read_ || targeted != readFrom_ || WatchedLinkChanges() != readAt_) return false;
  auto same = [](const std::vector<Registration>& read, const std::vector<TBaseGameObject*>& slots) {
    if (read.size() != slots.size()) return false;
    for (size_t i = 0; i < slots.size(); ++i)
      if (read[i].entry != slots[i]) return false;
    return true;
  };
  return same(targetRegistrations_, *targeted->Children()) && same(detectorRegistrations_, *Children());
}

void TGameDetectors::ReadRegistrations(TBaseGameObjectList* targeted) {
  // The object a registration names, its event's link watched.
  auto registered = [](TBaseGameObject* entry, auto* exact) -> TBaseGameObject* {
    using Link = std::remove_pointer_t<decltype(exact)>;
    if (!entry) return nullptr;
    TGameEvent* e = typeid(*entry) == typeid(Link) ? static_cast<Link*>(entry) : dynamic_cast<TGameEvent*>(entry);
    if (e) e->eventObj->Watch();
    return Registered<Link>(entry);
  };
  targetRegistrations_.clear();
  for (TBaseGameObject* entry : *targeted->Children()) {
    Registration r{entry, nullptr, nullptr, nullptr, nullptr, nullptr};
    TBaseGameObject* t = registered(entry, static_cast<TGameTargetedObjectLink*>(nullptr));
    if (auto* g = ExactOrDynamicCast<TGameObject>(t)) {
      WatchParts(g);
      if (g->invisible) {
        r.detected = g->invisible->detected;
        r.unit = g->GetBRUHex();
        r.fraction = FractionOfLink(g->fraction);
      }
    } else {
      r.byName = t;
    }
    targetRegistrations_.push_back(r);
  }
  detectorRegistrations_.clear();
  for (TBaseGameObject* entry : *Children()) {
    Registration r{entry, nullptr, nullptr, nullptr, nullptr, nullptr};
    TBaseGameObject* o = registered(entry, static_cast<TGameDetectorLink*>(nullptr));
    if (auto* g = ExactOrDynamicCast<TGameObject>(o)) {
      WatchParts(g);
      r.range = g->detectRange;
      if (r.range) {
        r.unit = g->GetBRUHex();
        r.fraction = FractionOfLink(g->fraction);
      }
    } else {
      r.byName = o;
    }
    detectorRegistrations_.push_back(r);
  }
  readFrom_ = targeted;
  readAt_ = WatchedLinkChanges();
  read_ = true;
}

void TGameDetectors::onTickFunc(TEngineObject*, TEngineObject*) {
  TBaseGameObjectList* targeted = GameGlobals().targetedObjects;
  if (!targeted || !targeted->Children() || !Children()) return;
  // 1. Every target undetected; the targets and detectors that can take part
  // are collected, so the pair walk below touches no names. What the
  // registrations give is read again only after something it rests on
  // changed (a registration came, went or moved; a ship's unit or fraction
  // changed; an object went).
  if (!RegistrationsHold(targeted)) ReadRegistrations(targeted);
  targets_.clear();
  for (const Registration& r : targetRegistrations_) {
    if (TBaseGameObject* t = r.byName) {
      // Other objects are searched by name.
      auto* stealth = dynamic_cast<TGameObjectInvisibilityParam*>(t->Find("invisible"));
      if (!stealth) continue;
      stealth->detected->setValue(0);
      auto* scene = dynamic_cast<TBaseGameSceneObject*>(t);
      if (TBaseRenderUnit* unit = scene ? scene->GetBRUHex() : nullptr)
        targets_.push_back({unit, FractionOfObject(t), 0.0f, stealth->detected});
      continue;
    }
    if (!r.detected) continue;
    r.detected->setValue(0);
    if (r.unit) targets_.push_back({r.unit, r.fraction, 0.0f, r.detected});
  }
  detectors_.clear();
  for (const Registration& r : detectorRegistrations_) {
    if (TBaseGameObject* o = r.byName) {
      auto* d = dynamic_cast<TBaseGameSceneObject*>(o);
      TBaseGameObject* range = d ? d->Find("detectRange") : nullptr;
      if (TBaseRenderUnit* unit = range ? d->GetBRUHex() : nullptr)
        detectors_.push_back({unit, FractionOfObject(d), range->singleValue(), nullptr});
      continue;
    }
    if (r.unit) detectors_.push_back({r.unit, r.fraction, r.range->singleValue(), nullptr});
  }
  // 2. A target is detected by the first hostile detector within that
  // detector's range. Most pairs lie far apart: a pair whose centres are
  // plainly farther than the range and both radii is passed over on the
  // squared distance; the others are measured as the rules measure them.
  // The places sit in arrays of their own, four doubles each, so that the
  // pair walk reads one small array per target and keeps the target's place
  // in registers.
  auto place = [](const Seen& s, double reach) {
    const D3DXMATRIX& w = s.unit->WorldMatrix();
    return Place{w._41, w._42, w._43, reach + s.unit->GetRadius()};
  };
  targetPlaces_.clear();
  for (const Seen& t : targets_) targetPlaces_.push_back(place(t, 0));
  // The surface distance truncated is above the range once the centres lie
  // a whole unit beyond it and both radii; one more keeps rounding out.
  detectorPlaces_.clear();
  for (const Seen& d : detectors_) detectorPlaces_.push_back(place(d, std::floor(double(d.detectRange)) + 2));
  const size_t detectorCount = detectors_.size();
  const Place* dp = detectorPlaces_.data();
  for (size_t ti = 0; ti < targets_.size(); ++ti) {
    const Place t = targetPlaces_[ti];
    for (size_t di = NextNear(dp, 0, detectorCount, t); di < detectorCount;
         di = NextNear(dp, di + 1, detectorCount, t)) {
      const Seen& d = detectors_[di];
      if (GetHexRange(d.unit, targets_[ti].unit) > d.detectRange) continue;
      if (FractionAttitude(d.fraction, targets_[ti].fraction) < kNeutralAttitude) {
        targets_[ti].detected->setValue(1);
        break;
      }
    }
  }
}

TGameObjectCargo::TGameObjectCargo(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  SetDefaultChildClass("TGameItemLink");
}

TGameObjectCargo::TGameObjectCargo(TBlank b) : TBaseGameObjectList(b) { SetDefaultChildClass("TGameItemLink"); }

void RegisterFractionClasses() {
  RegisterGameClass<TFraction>("TFraction");
  RegisterGameClass<TFractionLink>("TFractionLink");
  RegisterGameClass<TSmartLink>("TSmartLink");
  RegisterGameClass<TSmartList>("TSmartList");
  RegisterGameClass<TGameTargetedObjectLink>("TGameTargetedObjectLink");
  RegisterGameClass<TGameDetectorLink>("TGameDetectorLink");
  RegisterGameClass<TGameObjectCargo>("TGameObjectCargo");
}
