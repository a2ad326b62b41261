// How game objects relate to each other: fractions and their attitudes,
// self-removing link lists, the registries of targetable objects and of
// detectors (with the per-tick detection of stealthed objects), and cargo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"

class TBaseRenderUnit;

// The attitude scale: 50 is neutral, below hostile, above friendly.
inline constexpr float kNeutralAttitude = 50.0f;

// A child of "fractions"; its "attitudes" hold one float per fraction.
class TFraction : public TBaseGameObjectList {
  VL_GAME_CLASS(TFraction)
 public:
  // Completes the attitude tables of all fractions (this one included) with 50.
  TFraction(const std::string& name, TBaseGameObject* parent);
  explicit TFraction(TBlank b);
  // The attitude towards the fraction of the name (50 when there is none).
  float AttitudeTo(const std::string& fraction) const;
  TBaseGameObjectList* attitudes = nullptr;
};

// Float attitude of one fraction towards another (50 when either is missing);
// the damage rules round it, detection compares the float.
float FractionAttitude(const TFraction* from, const TFraction* to);

// A named link into "fractions" (looked up when it is first set).
class TFractionLink : public TGameObjectLinkParam {
  VL_GAME_CLASS(TFractionLink)
 public:
  using TGameObjectLinkParam::TGameObjectLinkParam;
  void setValue(TEngineObject* obj) override;
  void stringUpdate(const std::string& name) override;
  TFraction* Fraction() { return dynamic_cast<TFraction*>(getValue()); }

 private:
  void FindTable();
};

// A free link that destroys itself when set to nil.
class TSmartLink : public TGameObjectFreeLink {
  VL_GAME_CLASS(TSmartLink)
 public:
  using TGameObjectFreeLink::TGameObjectFreeLink;
  void setValue(TEngineObject* obj) override;
};

// A list of smart links; a deleted object leaves its link with nil.
class TSmartList : public TBaseGameObjectList {
  VL_GAME_CLASS(TSmartList)
 public:
  TSmartList(const std::string& name, TBaseGameObject* parent);
  explicit TSmartList(TBlank b);
  void AddLinkTo(TBaseGameObject* object);
  // The first link to the object is set to nil (and goes); none: nothing.
  void RemoveLinkTo(TEngineObject* object);
  // EnumNext yielding each link's object (null for a link left by a deleted one).
  bool IterNextObject(int& iterator, TEngineObject*& object) const;
};

// Registration events: active while the object is targetable / a detector.
class TGameTargetedObjectLink : public TGameEvent {
  VL_GAME_CLASS(TGameTargetedObjectLink)
 public:
  TGameTargetedObjectLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameTargetedObjectLink(TBlank b);
};
class TGameDetectorLink : public TGameEvent {
  VL_GAME_CLASS(TGameDetectorLink)
 public:
  TGameDetectorLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameDetectorLink(TBlank b);
};

// "targetedObjects": the active targeted-object registrations.
class TGameTargetedObjects : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameTargetedObjects)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
};

// "gameDetectors": the active detector registrations; its parentless tick
// event runs the detection at every tick of "ticked".
class TGameDetectors : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameDetectors)
 public:
  TGameDetectors(const std::string& name, TBaseGameObject* parent);
  explicit TGameDetectors(TBlank b);
  void Free() override;
  // Clears every target's "invisible.detected", then sets it for each target
  // that a hostile detector holds within its "detectRange".
  void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
  TonTick* onTick = nullptr;

 private:
  struct Seen {
    TBaseRenderUnit* unit;
    TFraction* fraction;
    float detectRange;
    TGameObjectIntParam* detected;
  };
  // A unit's centre, read once a tick, and its reach: a target's radius; a
  // detector's range, one unit and its radius (see onTickFunc).
  struct Place {
    double x, y, z, reach;
  };
  // A registration as the tick last read it (a null entry included, so that
  // the records stand slot by slot with the list's). What a game object's
  // parts give is kept: its stealth's "detected" (a target's; null: none),
  // its "detectRange" (a detector's), its unit and its fraction; the links
  // that lead to them are watched. Any other object (byName) is searched by
  // name every tick.
  struct Registration {
    TBaseGameObject* entry;
    TBaseGameObject* byName;
    TGameObjectIntParam* detected;
    TBaseGameObject* range;
    TBaseRenderUnit* unit;
    TFraction* fraction;
  };
  void MakeTick();
  // The records of the lists are read again when a registration came, went
  // or moved, or a watched link changed since they were read.
  bool RegistrationsHold(const TBaseGameObjectList* targeted) const;
  void ReadRegistrations(TBaseGameObjectList* targeted);
  std::vector<Registration> targetRegistrations_, detectorRegistrations_;
  const TBaseGameObjectList* readFrom_ = nullptr;
  uint64_t readAt_ = 0;
  bool read_ = false;
  std::vector<Seen> targets_, detectors_;
  std::vector<Place> targetPlaces_, detectorPlaces_;
};

// A game object's "cargo": item links.
class TGameObjectCargo : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectCargo)
 public:
  TGameObjectCargo(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectCargo(TBlank b);
};

void RegisterFractionClasses();
