/*
 * Keeps small interface nodes in step with live game objects: fill bars for a value, and texts for
 * speed, range, counts and gauges. Properties arrive as text through SetKey, which binds an object
 * or stores a setting; Tick then reads the object again and renews the picture or the text. For
 * bars, Tick first calls RefreshValue, where the derived bars work out value_, and then lays out
 * two images from it. A property that fails to parse or bind is caught in SetKey, reported, and
 * still counts as handled, so the base class is not asked about it.
 */
#include "ui/IE_HelperBars.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/misc.h"
#include "game/ge_fractions.h"
#include "game/ge_lookups.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "game/ge_statistics.h"
#include "physics/PE_BaseAIUnit.h"
#include "ui/IE_iTools.h"

namespace {

// The position of a word is the number stored as the direction, so the order matters: "UPDOWN" is
// 2.
constexpr const char* kDirectionWords[] = {"LEFTRIGHT", "RIGHTLEFT", "UPDOWN", "DOWNUP"};
constexpr float kCriticalShieldShare = 0.3f;
constexpr int32_t kCriticalFlashMs = 300, kDamageFlashMs = 100;

// a / b, and 0 when b is 0: a gauge or a ship without a maximum shows empty
// instead of carrying a NaN into the rounding.
float Share(float a, float b) { return b == 0 ? 0.0f : a / b; }

// Rounded to an integer, halves to even; what is not finite counts as 0.
int64_t Round(double v) { return std::isfinite(v) ? RoundHalfEven(std::clamp(v, -9.0e18, 9.0e18)) : 0; }

// The gauge of the object's "param" set; a missing set or gauge is reported.
TGameObjectParam* GaugeOf(TBaseGameObject* object, const std::string& name) {
  TBaseGameObject* params = object->Get("param");
  return params ? dynamic_cast<TGameObjectParam*>(params->Get(name)) : nullptr;
}
// The same without a report, for the gauges a ship may lack.
TGameObjectParam* FindGauge(TBaseGameObject* object, const char* name) {
  TBaseGameObject* params = object ? object->Find("param") : nullptr;
  return params ? dynamic_cast<TGameObjectParam*>(params->Find(name)) : nullptr;
}

TBaseRenderUnit* PlayerShipUnit() {
  TPlayer* player = GameGlobals().player;
  return player ? UnitOf(player->getPShip()) : nullptr;
}
// The surface distance of the unit to the player's ship, at least 0; -1 when
// either has no render unit.
int64_t RangeToPlayer(TBaseRenderUnit* unit) {
  TBaseRenderUnit* ship = PlayerShipUnit();
  if (!unit || !ship) return -1;
  // A negative range is raised to 0 because callers read a negative result as "no range" and keep
  // their old text.
  return std::max(0, GetHexRange(unit, ship));
}

// The engine object of a non-zero handle; 0 answers null. A handle of no
// engine object is reported (the game ends) as "<context>: (iobj as
// IEngineObject)=nil".
TEngineObject* ObjectOfHandle(uint32_t handle, const std::string& context) {
  if (handle == 0) return nullptr;
  TEngineObject* object = HandleRegistry().Resolve(handle);
  if (!object) ReportError(context + ": (iobj as IEngineObject)=nil", "mhl");
  return object;
}

// A handle text; anything else raises.
uint32_t HandleOf(const std::string& text) {
  uint32_t handle = 0;
  // Raised inside the caller's try block in TAHRange::SetKey, so a malformed text ends as a
  // reported fault.
  if (!ParseHandleText(text, handle)) throw EEngineError("'" + text + "' is not a handle");
  return handle;
}

// "<cls>.SetProperty fault: property - key, value - value", reported with
// "m": the game goes on.
void BarFault(const char* cls, const std::string& key, const std::string& value) {
  ReportError(std::string(cls) + ".SetProperty fault: property - " + key + ", value - " + value, "m");
}

}  // namespace

// Case does not matter: "rightleft" gives 1. An unknown word gives -1, which BARTYPE turns into a
// fault.
int BarDirectionOf(const std::string& word) {
  const std::string upper = UpperCase(word);
  for (int i = 0; i < static_cast<int>(std::size(kDirectionWords)); ++i)
    if (upper == kDirectionWords[i]) return i;
  return -1;
}

// Both limits belong to the lower step: exactly 0.5 gives 1 and exactly 0.25 gives 2. NaN fails
// both comparisons and gives 2. The result indexes the colour arrays, in the order of the _100,
// _50 and _25 keys.
int BarColourIndex(float value) { return value > 0.5f ? 0 : value > 0.25f ? 1 : 2; }

// ---- the value bar ---------------------------------------------------------

TInterfaceRef<TImageNode> TActiveHelperBar::FindBar(const char* name) {
  uint8_t fault = 0;
  TInterfaceRef<TImageNode> ref;
  ref.Set(dynamic_cast<TImageNode*>(ChildByName(fault, name, true)));
  return ref;
}

void TActiveHelperBar::Lay(TImageNode* bar, int32_t left, int32_t width, int32_t height, bool fullImage,
                           uint32_t colour) {
  if (!bar) return;
  bar->SetLeft(left);
  bar->SetTop(0);
  bar->SetWidth(width);
  bar->SetHeight(height);
  // The image rect gets the same width as the node, so a shrinking bar shows less of its picture.
  // With fullImage the rect also takes the node's height; otherwise it keeps the height it had.
  bar->SetImageRect(bar->ImageLeft(), bar->ImageTop(), width, fullImage ? height : bar->ImageHeight());
  bar->SetImageColour(colour);
  bar->SetFillColour(colour);
}

void TActiveHelperBar::Tick(int dt) {
  TMegaButton::Tick(dt);
  // 1. The two bars, once.
  if (!looked_) {
    // Set before the search, so a missing bar is not sought again on each tick; a child added
    // after the first tick is not picked up.
    looked_ = true;
    bar1_ = FindBar("Bar_1");
    bar2_ = FindBar("Bar_2");
  }
  // 2. The value.
  RefreshValue();
  // 3. Both bars fill from the left; a value outside 0..1 fills one of them
  // and no value at all (NaN) none.
  const float v = std::isnan(value_) ? 0.0f : std::clamp(value_, 0.0f, 1.0f);
  // With width_ 200 and value 0.25 the first bar is 50 wide and the second 150, starting at 50.
  const int32_t first = static_cast<int32_t>(Round(static_cast<double>(width_) * v));
  const int32_t second = static_cast<int32_t>(Round((1.0 - v) * width_));
  // 4. The colours by thirds.
  const int third = BarColourIndex(value_);
  Lay(bar1_.Get(), 0, first, height_, true, colours1_[third]);
  Lay(bar2_.Get(), first, second, height_, false, colours2_[third]);
}

void TActiveHelperBar::CopyTo(TSimpleNode* target) {
  TMegaButton::CopyTo(target);
  auto* t = dynamic_cast<TActiveHelperBar*>(target);
  // A target of another class has received the base part only.
  if (!t) return;
  t->value_ = value_;
  t->direction_ = direction_;
  std::copy(std::begin(colours1_), std::end(colours1_), t->colours1_);
  std::copy(std::begin(colours2_), std::end(colours2_), t->colours2_);
}

bool TActiveHelperBar::SetKey(const std::string& key, const std::string& value) {
  static constexpr const char* kColourKeys[2][3] = {{"DCOLOR1_100", "DCOLOR1_50", "DCOLOR1_25"},
                                                     {"DCOLOR2_100", "DCOLOR2_50", "DCOLOR2_25"}};
  try {
    if (key == "BARVALUE") {
      double v = 0;
      if (!TryTextToFloat(value, v)) throw EEngineError("not a number");
      // Stored as given, even outside 0..1; Tick limits it when it lays out the bars.
      value_ = static_cast<float>(v);
      return true;
    }
    if (key == "BARTYPE") {
      const int d = BarDirectionOf(value);
      if (d < 0) throw EEngineError("unknown direction");
      direction_ = static_cast<uint8_t>(d);
      return true;
    }
    // The row of the key table picks the bar, the column the colour step of BarColourIndex. A
    // colour text that raises leaves the old colour in place.
    for (int bar = 0; bar < 2; ++bar)
      for (int third = 0; third < 3; ++third)
        if (key == kColourKeys[bar][third]) {
          (bar == 0 ? colours1_ : colours2_)[third] = ColorFromText(value);
          return true;
        }
  } catch (const std::exception&) {
    BarFault("TActiveHelperBar", key, value);
    return true;
  }
  return TMegaButton::SetKey(key, value);
}

// ---- the gauge bar ---------------------------------------------------------

void TAHObjParamBar::Bind() {
  // PARAMID and OBJPOINTER may come in either order: each stores its text and calls this, and the
  // first of them returns here quietly.
  if (paramId_.empty() || objectText_.empty()) return;
  auto* object = ObjectFromHandleText<TBaseGameObject>(objectText_);
  if (!object) throw EEngineError("no game object");
  TGameObjectParam* gauge = GaugeOf(object, paramId_);
  if (!gauge) throw EEngineError("no gauge");
  gauge_ = gauge;
  SetObject(gauge);
  // Cleared only after success. A failed attempt keeps the text, so a corrected PARAMID tries the
  // same object again; after a success, a new PARAMID takes effect only with the next OBJPOINTER.
  objectText_.clear();
}

void TAHObjParamBar::RefreshValue() {
  // gauge_ is a plain pointer and says nothing about whether the gauge still exists, so it is read
  // only while Object() is that same gauge. Otherwise the bar keeps its last value.
  if (!gauge_ || Object() != static_cast<IEngineObject*>(gauge_)) return;
  value_ = Share(gauge_->cur->Value(), gauge_->max->Value());
}

void TAHObjParamBar::CopyTo(TSimpleNode* target) {
  TActiveHelperBar::CopyTo(target);
  auto* t = dynamic_cast<TAHObjParamBar*>(target);
  if (!t) return;
  t->paramId_ = paramId_;
  t->objectText_ = objectText_;
  // The pointer alone does not bind the copy: RefreshValue also requires the copy's Object() to be
  // this gauge.
  t->gauge_ = gauge_;
}

bool TAHObjParamBar::SetKey(const std::string& key, const std::string& value) {
  try {
    // The id is stored before Bind runs, so it stays even when Bind raises.
    if (key == "PARAMID") return paramId_ = value, Bind(), true;
    if (key == "OBJPOINTER") return objectText_ = value, Bind(), true;
  } catch (const std::exception&) {
    BarFault("TAHObjParamBar", key, value);
    return true;
  }
  return TActiveHelperBar::SetKey(key, value);
}

// ---- the ship's bar --------------------------------------------------------

void TAHObjComplexParamBar::RefreshValue() {
  auto* ship = dynamic_cast<TBaseGameObject*>(Object() ? Object()->GetSelf() : nullptr);
  if (!ship) return;
  // 1. The three layers together.
  TGameObjectParam* layers[] = {FindGauge(ship, "shield"), FindGauge(ship, "armor"), FindGauge(ship, "durability")};
  // A layer the ship lacks adds nothing to either sum. Shield 50 of 100, armor 30 of 100 and
  // durability 200 of 200 give 280 / 400 = 0.7.
  float cur = 0, max = 0;
  for (TGameObjectParam* g : layers)
    if (g) {
      cur += g->cur->Value();
      max += g->max->Value();
    }
  value_ = Share(cur, max);
  // 2. The shield against the hull's maximum.
  const float shield = layers[0] ? layers[0]->cur->Value() : 0;
  const float hull = layers[2] ? layers[2]->max->Value() : 0;
  // In the same example 50 / 200 = 0.25 is critical although the bar stands at 0.7. A ship without
  // a durability gauge has a share of 0 and so counts as critical too.
  critical_ = Share(shield, hull) <= kCriticalShieldShare;
  // 3. A loss flashes the third sibling.
  if (value_ < lastValue_ && Parent() && Parent()->ChildCount() == 3)
    if (auto* flash = dynamic_cast<TFlashNode*>(Parent()->GetChild(2))) {
      // Reached only when the share fell since the last tick and the parent has exactly three
      // children, the third a flash node. A critical loss switches the flash on; a lesser one
      // starts a timed flash.
      flash->SetProperty("FLASHFREQUENCY", std::to_string(critical_ ? kCriticalFlashMs : kDamageFlashMs));
      if (critical_)
        flash->SetFlash(true);
      else
        flash->StartTimedFlash();
    }
  // 4.
  lastValue_ = value_;
}

// ---- speed and range -------------------------------------------------------

void TAHSpeed::Tick(int dt) {
  TMegaButton::Tick(dt);
  TBaseGameObject* object = object_.Get();
  BaseAIUnitClass* unit = object ? PhysicUnitOfObject(object) : nullptr;
  if (!unit) return;
  const int64_t speed = Round(unit->GetSpeed());
  // Compared after rounding, so the text is rewritten only when the whole number changes.
  if (speed == shown_) return;
  shown_ = speed;
  SetText(std::to_string(speed));
}

bool TAHSpeed::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "OBJPOINTER") {
      // The old object is let go before the new text is read, so a failing value leaves the node
      // without one.
      object_.Clear();
      // Round stays within 9.0e18 either way and cannot return this value, so the first speed of a
      // new object is written even if it equals the old one.
      shown_ = INT64_MIN;
      object_.Set(dynamic_cast<TBaseGameObject*>(ObjectOfHandle(
          static_cast<uint32_t>(ads2i(value, "TAHSpeed.SetProperty: OBJPOINTER")), "TAHSpeed.SetProperty: OBJPOINTER")));
      return true;
    }
  } catch (const std::exception&) {
    BarFault("TAHSpeed", key, value);
    return true;
  }
  return TMegaButton::SetKey(key, value);
}

void TAHRange::Tick(int dt) {
  TMegaButton::Tick(dt);
  TBaseGameSceneObject* object = object_.Get();
  const int64_t range = object ? RangeToPlayer(object->GetBRUHex()) : -1;
  // Without a range (-1) both the text and shown_ stay as they were.
  if (range < 0 || range == shown_) return;
  shown_ = range;
  SetText(std::to_string(range));
}

bool TAHRange::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "OBJPOINTER") {
      shown_ = INT64_MIN;
      // HandleOf runs before Set, so a malformed text raises while the earlier object is still
      // bound.
      object_.Set(dynamic_cast<TBaseGameSceneObject*>(ObjectOfHandle(HandleOf(value), "TAHRange.SetProperty: OBJPOINTER")));
      return true;
    }
    if (key == "OBJPOINTER2") {
      second_.Clear();
      second_.Set(ObjectOfHandle(HandleOf(value), "TAHRange.SetProperty: OBJPOINTER2"));
      return true;
    }
  } catch (const std::exception&) {
    BarFault("TAHRange", key, value);
    return true;
  }
  return TMegaButton::SetKey(key, value);
}

// ---- counters --------------------------------------------------------------

TCounterLabel::TCounterLabel() {
  SetTicked(true);
  enabled_ = false;
}

void TCounterLabel::Show(const std::string& text) {
  // Called on each tick by the counters; the comparison spares a SetText when nothing changed.
  if (text != GetText()) SetText(text);
}

std::string TFragCounterNode::CounterText(int32_t kills) {
  // Adding 1000 and dropping the first digit pads with zeros: 7 becomes 1007 and shows "007". This
  // holds for 0 to 999. The sum is made in 64 bits so that it cannot overflow.
  return std::to_string(static_cast<int64_t>(kills) + 1000).substr(1, 3);
}

void TFragCounterNode::Tick(int dt) {
  TCounterLabel::Tick(dt);
  TPlayer* player = GameGlobals().player;
  auto* stats = player ? dynamic_cast<TGameStatistics*>(player->Find("statistics")) : nullptr;
  if (stats) Show(CounterText(stats->destroyedEnemyCounter->Value()));
}

void TTargetedCounterNode::Tick(int dt) {
  TCounterLabel::Tick(dt);
  auto* object = dynamic_cast<TBaseGameObject*>(Object() ? Object()->GetSelf() : nullptr);
  auto* targeted = object ? dynamic_cast<TSmartList*>(object->Find("targeted")) : nullptr;
  int n = 0, it = 0;
  TEngineObject* link = nullptr;
  if (targeted)
    while (targeted->IterNextObject(it, link)) n += link != nullptr;
  // No object, no list and an empty list all count as 0 and blank the label.
  Show(n == 0 ? std::string() : std::to_string(n));
}

void TDistanceNode::Tick(int dt) {
  TCounterLabel::Tick(dt);
  if (!Object()) return Show("GameObj=nil");
  const int64_t range = RangeToPlayer(UnitOf(Object()->GetSelf()));
  // The last distance stays while either side has no render unit.
  if (range >= 0) Show(std::to_string(range));
}

// ---- a gauge as text -------------------------------------------------------

std::string TGamePropertyNode::GaugeText(uint8_t mode, float cur, float max) {
  // Halves go to even: 1 of 8 is 12.5 and shows "12%". A maximum of 0 shows "0%". Only the digit
  // mode raises negative values to 0.
  if (mode == kPercent) return std::to_string(Round(static_cast<double>(Share(cur, max)) * 100)) + "%";
  return std::to_string(Round(std::max(cur, 0.0f)));
}

void TGamePropertyNode::Tick(int dt) {
  TCounterLabel::Tick(dt);
  TGameObjectParam* gauge = gauge_.Get();
  Show(gauge ? GaugeText(mode_, gauge->cur->Value(), gauge->max->Value()) : "ParamObj=nil");
}

void TGamePropertyNode::Bind() {
  TBaseGameObject* object = object_.Get();
  // Called after either key, in any order, and waits quietly for the other. The object is kept, so
  // a later PARAMID alone switches to another gauge of the same object.
  if (paramId_.empty() || !object) return;
  gauge_.Set(GaugeOf(object, paramId_));
}

void TGamePropertyNode::CopyTo(TSimpleNode* target) {
  TCounterLabel::CopyTo(target);
  auto* t = dynamic_cast<TGamePropertyNode*>(target);
  if (!t) return;
  // The object and the gauge are not handed over here, only what to show and how.
  t->paramId_ = paramId_;
  t->mode_ = mode_;
}

bool TGamePropertyNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "PARAMID") return paramId_ = value, Bind(), true;
    if (key == "OBJPOINTER") {
      auto* object = ObjectFromHandleText<TBaseGameObject>(value);
      // Raised before object_ is touched, so a bad handle leaves the earlier object and gauge
      // bound.
      if (!object) throw EEngineError("no game object");
      object_.Set(object);
      return Bind(), true;
    }
    if (key == "VISUALMODE") {
      const std::string upper = UpperCase(value);
      // Case does not matter; another word is reported and the mode stays as it was.
      if (upper != "DIGIT" && upper != "PERCENT") throw EEngineError("unknown mode");
      mode_ = upper == "DIGIT" ? kDigits : kPercent;
      return true;
    }
  } catch (const std::exception&) {
    PropertyFault("TGamePropertyNode", false, key, value);
    return true;
  }
  return TCounterLabel::SetKey(key, value);
}
