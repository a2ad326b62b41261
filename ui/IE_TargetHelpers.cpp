/*
 * Keeps a marker on screen for each tracked game object: a frame over the object, or a pointer
 * turned towards it when it lies outside the layout. On each tick Place() reads a sight record
 * through HelperSightReader(), PlaceHelper() turns it into a position and an angle, and SetState()
 * shows the matching child node. The derived ticks set the pointer inset first, call Place(), and
 * go on to their own distance and look rules if it returns true. Child nodes are cached pointers
 * that may be null, bound on first need and looked up again after a descendant is released.
 */
#include "ui/IE_TargetHelpers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>

#include "core/Errors.h"
#include "core/SettingsRecord.h"
#include "core/eClassManager.h"
#include "core/misc.h"
#include "game/ge_aimemory.h"
#include "game/ge_gameobject.h"
#include "game/ge_lookups.h"
#include "game/ge_objects.h"
#include "game/ge_fractions.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_desktop.h"

namespace {

using vlmath::kPi;
// Half axes, in layout units around the centre, of the ellipse on which off-screen pointers sit.
constexpr int32_t kEllipseX = 200, kEllipseY = 150;
// A rocket, mine or ship helper hides nearer than this.
constexpr int32_t kNearestShown = 5;
// The bars of a ship helper show once its active frame is this opaque.
constexpr float kBarsOpacity = 0.9f;
// Screen points beyond this are all the same far point to the clamp.
constexpr double kFarPoint = 1e9;

// Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2; the value has to fit in 32 bits.
int32_t TruncToInt(double v) { return static_cast<int32_t>(std::trunc(v)); }

// Accepts null, because a helper's child may be absent from its layout.
void Show(TSensNode* node, bool on) {
  if (node) node->SetVisible(on);
}

// Properties are text, so numbers are converted here, while strings go through unchanged. A null
// node is ignored.
template <class T>
void Set(TSimpleNode* node, const char* key, const T& value) {
  if (!node) return;
  if constexpr (std::is_arithmetic_v<T>)
    node->SetProperty(key, std::to_string(value));
  else
    node->SetProperty(key, value);
}


// The current enemy of the object's AI model, or null.
TEngineObject* CurrentEnemy(TBaseGameObject* object) {
  // Each step of the path from the object to "ai" to "curEnemy" may be missing, and each gap ends
  // in null. The object itself must not be null.
  TBaseGameObject* model = object->Find("ai");
  auto* link = model ? dynamic_cast<TGameObjectFreeLink*>(model->Find("curEnemy")) : nullptr;
  return link ? link->Value() : nullptr;
}

}  // namespace

// ---- placement ----------------------------------------------------------

THelperPlace PlaceHelper(double x, double y, int32_t inset, float azimuth, float elevation) {
  THelperPlace place;
  // 4. Offsets from the centre; a point past any screen is one far point.
  x = std::isnan(x) ? kLayoutCentreX : std::clamp(x, -kFarPoint, kFarPoint);
  // NaN is replaced before the clamp, because its comparisons are false and std::clamp would let
  // it through to the rounding. The far limit also turns infinities into finite numbers and keeps
  // the 64-bit products below from overflowing.
  y = std::isnan(y) ? kLayoutCentreY : std::clamp(y, -kFarPoint, kFarPoint);
  int64_t dx = RoundHalfEven(x) - kLayoutCentreX, dy = RoundHalfEven(y) - kLayoutCentreY;
  // 5. The border clamp.
  const int64_t halfW = kLayoutCentreX, halfH = kLayoutCentreY;
  if (dx > halfW) {
    dy = TruncToInt(double((halfW - inset) * dy) / double(dx));
    dx = halfW - inset;
    place.offScreen = true;
  } else if (dx < -halfW) {
    dy = -TruncToInt(double((halfW - inset) * dy) / double(dx));
    dx = inset - halfW;
    place.offScreen = true;
  }
  if (dy > halfH) {
    dx = TruncToInt(double((halfH - inset) * dx) / double(dy));
    dy = halfH - inset;
    place.offScreen = true;
  } else if (dy < -halfH) {
    dx = -TruncToInt(double((halfH - inset) * dx) / double(dy));
    dy = inset - halfH;
    place.offScreen = true;
  }
  // 6. Off screen: the ellipse in the object's direction; an object with no
  // direction stays at the centre.
  if (place.offScreen) {
    // p and q are the sideways and vertical parts of the direction, and dividing by their length n
    // puts the result on the ellipse whatever the real distance. Azimuth 0 and elevation 0 give p
    // = 1, q = 0, so dx = -200 and dy = 0, left of the centre. A positive elevation gives a
    // negative dy, which is upwards. The test n > 0 also fails for NaN, so that case lands on the
    // centre too.
    const double p = std::cos(double(azimuth)) * std::cos(double(elevation)), q = std::sin(double(elevation));
    const double n = std::sqrt(p * p + q * q);
    dx = n > 0 ? -TruncToInt(kEllipseX * p / n) : 0;
    dy = n > 0 ? -TruncToInt(kEllipseY * q / n) : 0;
  }
  // 7-8.
  place.left = static_cast<int32_t>(dx + kLayoutCentreX);
  place.top = static_cast<int32_t>(dy + kLayoutCentreY);
  if (place.offScreen) {
    const int32_t ox = place.left - kLayoutCentreX, oy = place.top - kLayoutCentreY;
    // Straight above or below the centre the turn is a quarter by the side.
    const float a = ox != 0 ? std::atan(float(oy) / float(ox)) : (oy > 0 ? kPi / 2 : oy < 0 ? -kPi / 2 : 0.0f);
    // atan covers only half a turn, so points right of the centre take off another half. The
    // result is 0 straight above the centre, pi straight below it, pi/2 at the far left (0 + pi/2)
    // and -pi/2 at the far right (0 - pi + pi/2).
    place.angle = a - (place.left > kLayoutCentreX ? kPi : 0.0f) + kPi / 2;
  }
  return place;
}

// ---- the game's sight ---------------------------------------------------

bool ReadHelperSightFromGame(TAHSelector& helper, TAHSight& out) {
  // False means there is no usable sight and the caller must not read the record, which may be
  // half filled. True with placed = false is a different answer: the object exists but has no
  // position now, and Place() hides the helper.
  TPlayer* player = GameGlobals().player;
  TBaseGameObject* ship = player ? player->getPShip() : nullptr;
  if (!ship) {
    ReportError("TAHSelector.Tick fault: Player.Ship=nil", "mhl");
    return false;
  }
  auto* object = dynamic_cast<TBaseGameObject*>(helper.Object());
  if (!object) return false;
  out = TAHSight{};
  TBaseGameObject* selected = player->Selected();
  // Selection is matched by name, so a helper has to carry the name of the object it follows.
  out.active = selected && selected->Name() == helper.Name();
  TBaseRenderUnit* unit = UnitOf(object);
  TBaseRenderUnit* shipUnit = UnitOf(ship);
  // An object between two bodies (made, wrecked) has nothing to place by.
  if (!unit || !shipUnit) {
    out.placed = false;
    return true;
  }
  try {
    out.distance = std::max(0, GetHexRange(unit, shipUnit));
    unit->CalcScreenPosition();
    D3DXVECTOR3 p;
    unit->GetScreenPosition(p);
    const int32_t half = static_cast<int32_t>(RoundHalfEven(double(unit->GetScreenDepth()) * 0.5));
    // Zero is replaced after rounding half to even, so a depth of 1 gives 0.5, then 0, then 100,
    // while a depth of 3 gives 1.5 and then 2.
    out.halfSize = half == 0 ? 100 : half;
    // Guards the two divisions that turn screen points into layout units.
    if (InterfaceScaleX <= 0 || InterfaceScaleY <= 0) throw EEngineError("no interface scale");
    out.x = p.x / InterfaceScaleX;
    out.y = p.y / InterfaceScaleY;
    D3DXMATRIX view;
    shipUnit->GetViewMatrix(view);
    float forward = 0, lateral = 0, elevSin = 0, range = 0;
    unit->GetViewAngles(view, forward, lateral, elevSin, range, &out.azimuth, &out.elevation);
    // The enemy helper's extras.
    out.attackers = LiveAttackers(object);
    if (BaseAIUnitClass* physics = PhysicUnitOfObject(object)) {
      out.hasSpeed = true;
      out.speed = physics->GetSpeed();
    }
    out.rocketTarget = player->getPShipTarget() == object;
    TEngineObject* enemy = CurrentEnemy(object);
    out.attacksPlayer = enemy && enemy == ship;
    out.attacksSelected = enemy && selected && enemy == selected;
  } catch (const std::exception&) {
    ReportError("TAHSelector.Tick fault: unable to access to gameobject data", "mhl");
    return false;
  }
  return true;
}

// Returns a reference to the stored function pointer, so assigning to the result replaces the
// source of sight for every helper. Place() calls through it on each frame.
THelperSightReader& HelperSightReader() {
  static THelperSightReader reader = &ReadHelperSightFromGame;
  return reader;
}

// ---- TAHSelector --------------------------------------------------------

TMegaButton* TAHSelector::Child(const std::string& name) {
  // A search that comes back with the helper itself counts as not found; otherwise hiding that
  // "child" would hide the whole helper. A node of another class gives null as well.
  uint8_t fault = 0;
  TSimpleNode* node = ChildByName(fault, name, false);
  return node == this ? nullptr : dynamic_cast<TMegaButton*>(node);
}

void TAHSelector::BindChildren() {
  bound_ = true;
  helperFrame = Child("HelperFrame");
  activeFrame = Child("ActiveFrame");
  helperPointer = Child("HelperPointer");
  activePointer = Child("ActivePointer");
}

// The released node may be one of the cached children, so all of them are looked up afresh.
// Nothing is done before the first binding, or when the helper itself is being released.
void TAHSelector::DescendantReleased(TSimpleNode*) {
  if (bound_ && !IsReleased()) BindChildren();
}

// Half the width of the pointer that belongs to the current state, or 0 without one. The ticks
// call it before Place(), so the state it sees is the one left by the previous frame.
int32_t TAHSelector::PointerInset() {
  BindIfNeeded();
  TMegaButton* pointer = state_ == kActiveFrame || state_ == kActivePointer ? activePointer : helperPointer;
  return pointer ? pointer->Width() / 2 : 0;
}

// Does nothing when the state is unchanged, so the fade-in starts once per change and not on every
// frame. The hooks run before the children are switched: OnFrameShown() resets the active frame's
// image before FadeIn() begins.
void TAHSelector::SetState(State s) {
  if (s == state_) return;
  BindIfNeeded();
  if (s == kFrame || s == kActiveFrame) OnFrameShown();
  if (s == kPointer || s == kActivePointer) OnPointerShown();
  Show(helperFrame, s == kFrame);
  Show(helperPointer, s == kPointer);
  Show(activePointer, s == kActivePointer);
  if (activeFrame) {
    if (s == kActiveFrame) {
      activeFrame->FadeIn();
      activeFrame->SetTicked(true);
    } else {
      activeFrame->SetVisible(false);
      activeFrame->SetTicked(false);
    }
  }
  state_ = s;
}

// Hooks run only on a change. Place() calls this before SetState(), so OnActivated() has prepared
// the children by the time the active frame appears.
void TAHSelector::SetActive(bool on) {
  if (on == active_) return;
  active_ = on;
  if (on)
    OnActivated();
  else
    OnDeactivated();
}

void TAHSelector::SetMarked(bool on) {
  BindIfNeeded();
  if (on == marked_) return;
  marked_ = on;
  for (TMegaButton* child : {helperFrame, activeFrame, helperPointer, activePointer})
    if (child) child->SetFlash(on);
  if (helperPointer) helperPointer->SetTicked(on);
  // Unmarking must not stop the ticks of an active frame that is on show, so its state counts here
  // as well as the mark.
  if (activeFrame) activeFrame->SetTicked(on || state_ == kActiveFrame);
}

// True only when the helper was positioned on this frame; derived ticks stop on false.
bool TAHSelector::Place(int dt) {
  // 1.
  if (!Visible()) return false;
  if (!Object()) {
    SetEnabled(true);
    return false;
  }
  // 2.
  if (flashTimer_ > 0) {
    // With FLASHTIMER 500 and ticks of 16, 4 is left after 31 ticks and the 32nd ends the mark.
    // Time runs only while the helper is visible and has an object.
    flashTimer_ -= dt;
    if (flashTimer_ <= 0) {
      flashTimer_ = 0;
      SetMarked(false);
    }
  }
  // 3.
  if (!HelperSightReader()(*this, sight_)) return false;
  // Comes before the test for a position, so a change of selection is followed even while the
  // object cannot be placed.
  SetActive(sight_.active);
  if (!sight_.placed) {
    SetState(kHidden);
    return false;
  }
  distance_ = sight_.distance;
  halfSize_ = sight_.halfSize;
  // 4-8.
  const THelperPlace place = PlaceHelper(sight_.x, sight_.y, inset_, sight_.azimuth, sight_.elevation);
  SetLeft(place.left);
  SetTop(place.top);
  if (place.offScreen) {
    BindIfNeeded();
    TMegaButton* pointer = active_ ? activePointer : helperPointer;
    if (pointer) pointer->SetAngle(place.angle);
    SetState(active_ ? kActivePointer : kPointer);
  } else {
    SetState(active_ ? kActiveFrame : kFrame);
  }
  // 9.
  TMegaButton::Tick(dt);
  return true;
}

void TAHSelector::Tick(int dt) { Place(dt); }

// Only settings are passed on at this level. The cached children belong to this helper, so the
// copy has to bind its own.
void TAHSelector::CopyTo(TSimpleNode* target) {
  TMegaButton::CopyTo(target);
  auto* t = dynamic_cast<TAHSelector*>(target);
  if (!t) return;
  t->flashTimer_ = flashTimer_;
  t->inset_ = inset_;
}

// True means the key was consumed. A bad value is reported and still counts as consumed, so it
// does not go on to the base class.
bool TAHSelector::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "HELPEROFF") {
      if (value == "1") Release();
      return true;
    }
    if (key == "MARKED") return SetMarked(value == "1"), true;
    if (key == "COLOR") {
      ColorFromText(value);  // a malformed colour is this property's fault
      BindIfNeeded();
      for (TMegaButton* child : {helperFrame, activeFrame, helperPointer, activePointer})
        if (child) child->SetProperty("IMAGECOLOR", value);
      return true;
    }
    if (key == "FLASHTIMER") {
      const int32_t ms = IntValue(value);
      SetMarked(true);
      // Set after SetMarked(). A value of 0 or less marks the helper without a time limit, since
      // Place() counts down only from above zero.
      flashTimer_ = ms;
      return true;
    }
  } catch (const std::exception&) {
    ReportError("TAHSelector.SetProperty fault: property - " + key + ", value - " + value, "m");
    return true;
  }
  return TMegaButton::SetKey(key, value);
}

// ---- TAHWaypoint --------------------------------------------------------

void TAHWaypoint::Tick(int dt) {
  inset_ = PointerInset();
  if (!Place(dt)) return;
  const int32_t d = Distance();
  if (d <= minDist_) {
    SetState(kHidden);
  } else if (fadeDist_ < d) {
    Set(activeFrame, "IMAGEALPHA", 100);
  } else {
    // Opacity grows in a straight line from MINDIST to FADEDIST: with 100 and 500, a distance of
    // 200 gives 100 * 100 / 400 = 25. The divisor is above zero here, because the earlier branches
    // leave only minDist_ < d <= fadeDist_.
    const int32_t alpha = TruncToInt(double(d - minDist_) * 100 / double(fadeDist_ - minDist_));
    Set(activeFrame, "IMAGEALPHA", alpha);
    Set(helperFrame, "IMAGEALPHA", alpha);
  }
}

void TAHWaypoint::CopyTo(TSimpleNode* target) {
  TAHSelector::CopyTo(target);
  if (auto* t = dynamic_cast<TAHWaypoint*>(target)) {
    t->fadeDist_ = fadeDist_;
    t->minDist_ = minDist_;
  }
}

bool TAHWaypoint::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "FADEDIST") return fadeDist_ = IntValue(value), true;
    if (key == "MINDIST") return minDist_ = IntValue(value), true;
  } catch (const std::exception&) {
    ReportError("TAHWaypoint.SetProperty fault: property - " + key + ", value - " + value, "m");
    return true;
  }
  return TAHSelector::SetKey(key, value);
}

// ---- TRocketHelper and the ships ---------------------------------------

void TRocketHelper::Tick(int dt) {
  // 1.
  if (!Object()) return;
  BindIfNeeded();
  inset_ = PointerInset();
  if (!Place(dt)) return;
  // 2.
  if (Distance() > maxDist_ || Distance() < kNearestShown || inset_ > kLayoutCentreX) {
    // Place() has just chosen a visible state, so hiding has to come after it and is repeated on
    // each frame out of range.
    SetState(kHidden);
    return;
  }
  // 3.
  if (GetState() == kActiveFrame) {
    ActiveLook(activeFrame ? activeFrame->Opacity() : 0.0f);
    return;
  }
  // 4. The plain frame: MINRADIUS up to the inset, then the inset up to
  // MAXRADIUS.
  if (!helperFrame) return;
  // With MINRADIUS 10 and MAXRADIUS 40, an inset of 5 gives 10, 25 stays 25 and 60 gives 40.
  const int32_t s = minRadius_ >= inset_ ? minRadius_ : inset_ > maxRadius_ ? maxRadius_ : inset_;
  // The frame keeps the helper's own proportions: 40 by 30 gives 0.75, so s = 20 makes it 15 high.
  // A zero width falls back to a square.
  const double r = Width() ? double(Height()) / double(Width()) : 1.0;
  helperFrame->SetWidth(s);
  helperFrame->SetHeight(TruncToInt(s * r));
  helperFrame->SetImageRect(helperFrame->ImageLeft(), helperFrame->ImageTop(), s, helperFrame->Height());
  if (FramesWithMargin()) {
    // Adds 5 units on each side around an image of unchanged size: a 20 by 15 frame becomes 30 by
    // 25, with the image at 5, 5.
    helperFrame->SetWidth(helperFrame->Width() + 10);
    helperFrame->SetHeight(helperFrame->Height() + 10);
    helperFrame->SetImageRect(5, 5, helperFrame->ImageWidth(), helperFrame->ImageHeight());
  }
  helperFrame->SetCenter(0, 0);
}

// Grows the image from its middle as the frame fades in, taking the helper's ImageLeft and
// ImageTop as the full width and height. With 64, 48 and opacity 0.5 the part is 32 by 24 at 16,
// 12; at opacity 1 it is the whole 64 by 48 from 0, 0.
void TRocketHelper::ActiveLook(float o) {
  if (!activeFrame) return;
  const int32_t w = TruncToInt(o * float(ImageLeft())), h = TruncToInt(o * float(ImageTop()));
  activeFrame->SetImageRect(ImageLeft() / 2 - w / 2, ImageTop() / 2 - h / 2, w, h);
}

// Zero image height keeps the old picture from showing at full size when the fade starts;
// ActiveLook() then sets the real rectangle.
void TRocketHelper::OnFrameShown() {
  BindIfNeeded();
  if (activeFrame)
    activeFrame->SetImageRect(0, activeFrame->ImageTop(), activeFrame->ImageWidth(), 0);
}

void TRocketHelper::OnActivated() {
  BindIfNeeded();
  if (activeFrame) activeFrame->FadeIn();
}

void TRocketHelper::CopyTo(TSimpleNode* target) {
  TAHSelector::CopyTo(target);
  if (auto* t = dynamic_cast<TRocketHelper*>(target)) {
    t->aniTimer_ = aniTimer_;
    t->maxDist_ = maxDist_;
    t->minRadius_ = minRadius_;
    t->maxRadius_ = maxRadius_;
    t->outRadius_ = outRadius_;
  }
}

bool TRocketHelper::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ANITIMER") return aniTimer_ = IntValue(value), true;
    if (key == "MAXDIST") return maxDist_ = IntValue(value), true;
    if (key == "MINRADIUS") return minRadius_ = IntValue(value), true;
    if (key == "MAXRADIUS") return maxRadius_ = IntValue(value), true;
    if (key == "OUTRADIUS") return outRadius_ = IntValue(value), true;
  } catch (const std::exception&) {
    // The prefix comes from FaultWord() and not from a fixed name, since derived helpers share
    // this code.
    ReportError(std::string(FaultWord()) + ".SetProperty fault: property - " + key + ", value - " + value, "m");
    return true;
  }
  return TAHSelector::SetKey(key, value);
}

void TShipHelper::BindChildren() {
  TRocketHelper::BindChildren();
  durability_ = Child("Durability");
  shield_ = Child("Shield");
  armor_ = Child("Armor");
}

void TShipHelper::ShowBars(bool on) {
  Show(durability_, on);
  Show(shield_, on);
  Show(armor_, on);
}

// Replaces the rocket version without calling it: the bars start hidden and the fade is left to
// SetState(). ActiveLook() brings the bars back once the opacity passes kBarsOpacity.
void TShipHelper::OnActivated() {
  BindIfNeeded();
  ShowBars(false);
}

void TShipHelper::ActiveLook(float o) {
  TRocketHelper::ActiveLook(o);
  if (o > kBarsOpacity) ShowBars(true);
}

// ---- TEnemyShipHelper ---------------------------------------------------

void TEnemyShipHelper::BindChildren() {
  TShipHelper::BindChildren();
  rocketLock_ = Child("_RocketLock");
  if (rocketLock_) {
    // Stored as top, left, width, height, whereas SetImageRect() takes left before top.
    lockImage_[0] = rocketLock_->ImageTop();
    lockImage_[1] = rocketLock_->ImageLeft();
    lockImage_[2] = rocketLock_->ImageWidth();
    lockImage_[3] = rocketLock_->ImageHeight();
  }
  speed_ = Child("e_Speed");
  uint8_t fault = 0;
  // These two marks are searched for inside the helper frame, so the base binding above must
  // already have set helperFrame.
  TSimpleNode* frame = helperFrame;
  attackPlayer_ = frame ? dynamic_cast<TMegaButton*>(frame->ChildByName(fault, "AttackPlayerShip", false)) : nullptr;
  attackFriend_ = frame ? dynamic_cast<TMegaButton*>(frame->ChildByName(fault, "AttackFriendShip", false)) : nullptr;
}

// The attacker marks are bound later than the other children, in Extras(), so the base rebinding
// does not cover them. Clearing them and the flag makes the next active frame look them up again.
void TEnemyShipHelper::DescendantReleased(TSimpleNode* node) {
  TShipHelper::DescendantReleased(node);
  if (!marksBound_ || IsReleased()) return;
  for (TMegaButton*& mark : marks_) mark = nullptr;
  marksBound_ = false;
}

// Unlike the ship version, this one leaves the armour bar untouched.
void TEnemyShipHelper::ShowBars(bool on) {
  Show(durability_, on);
  Show(shield_, on);
}

void TEnemyShipHelper::Tick(int dt) {
  TShipHelper::Tick(dt);
  // The base tick can return early without saying so, hence the conditions are tested again.
  if (!Object() || !Visible()) return;
  Extras();
}

void TEnemyShipHelper::Extras() {
  if (GetState() == kActiveFrame) {
    if (!marksBound_) {
      marksBound_ = true;
      for (int i = 0; i < kAttackerMarks; ++i) marks_[i] = Child("_tg_" + std::to_string(i + 1));
    }
    // With 2 attackers, marks 1 and 2 show and the others hide; more attackers than marks simply
    // show them all.
    for (int i = 0; i < kAttackerMarks; ++i) Show(marks_[i], i + 1 <= sight_.attackers);
    if (speed_ && sight_.hasSpeed) speed_->SetText(std::to_string(TruncToInt(sight_.speed)));
    Show(rocketLock_, sight_.rocketTarget);
  } else if (GetState() != kHidden) {
    Show(attackPlayer_, sight_.attacksPlayer);
    Show(attackFriend_, sight_.attacksSelected);
  }
  // The lock holds while the active frame is within a circle around the centre whose radius is
  // half the layout's height. Any other state lets it go.
  const double ox = kLayoutCentreX - Left(), oy = kLayoutCentreY - Top();
  SetLock(GetState() == kActiveFrame && std::sqrt(ox * ox + oy * oy) < kLayoutCentreY);
}

// Acts only on a change, though Extras() calls it on every tick. If another helper has taken the
// pointer meanwhile, letting go here leaves both the pointer and the player's rocket target alone.
void TEnemyShipHelper::SetLock(bool on) {
  if (on == locked_) return;
  locked_ = on;
  TMovingNode* pointer = RocketLockPointer();
  if (on) {
    if (pointer) pointer->SetTarget(this);
    return;
  }
  // Only the helper the pointer flies to takes the lock away with it.
  if (pointer && pointer->GetTarget() == this) {
    pointer->SetTarget(nullptr);
    if (TPlayer* player = GameGlobals().player; player && player->getPShip()) player->setPShipTarget(nullptr);
  }
}

// Null without a desktop, and also when the bound node is not a TMovingNode, so callers must test
// it.
TMovingNode* RocketLockPointer() {
  TStatusEngine* status = StatusEngine();
  return status ? dynamic_cast<TMovingNode*>(status->Bound(TStatusEngine::RocketLockAnimPointer)) : nullptr;
}

// ---- registration -------------------------------------------------------

namespace {
template <class T>
void Register(const char* name) {
  ClassManager().RegisterClass(TClassRef::Of<T, TSimpleNode>(name));
}
}  // namespace

// TAHSelector is not in this list; it serves as the common base of the waypoint, rocket and ship
// helpers.
void RegisterTargetHelperClasses() {
  Register<TAHWaypoint>("TAHWaypoint");
  Register<TRocketHelper>("TRocketHelper");
  Register<TMineHelper>("TMineHelper");
  Register<TShipHelper>("TShipHelper");
  Register<TEnemyShipHelper>("TEnemyShipHelper");
  Register<TAHLayer>("TAHLayer");
  Register<TMovingNode>("TMovingNode");
}
