/*
 * Fills the player ship's status display and the selected target's panel once a frame. Update has
 * ReadShip gather the game's state into a TShipStatus and hands it to Step, which runs the damage
 * flash, then the ship's texts, bars, lamps and regimes, then the target panel or its hiding. The
 * nodes are bound by name in Upload and reached through Bound, so a node that is absent or
 * released is skipped without a fault. The last layer values, the remembered bar values, the flash
 * timer and the last target carry over between frames, and changes are found by comparing with
 * them before they are overwritten.
 */
#include "ui/IE_StatusEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/SettingsRecord.h"
#include "core/misc.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_lookups.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_ranges.h"
#include "game/ge_regimes.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_TargetOps.h"
#include "sound/SE_LuaSound.h"
#include "ui/IE_HudWidgets.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_desktop.h"

namespace {

// Counted down by the dt given to Step, so the two must share one unit.
constexpr float kFlashMs = 50;
constexpr int32_t kIconAlphaRest = 70, kIconAlphaHit = 100;
// An absolute amount, not a share of the maximum; exactly 30 is not yet critical.
constexpr float kCriticalDurability = 30;
// In the units of GetHexRange; a target at exactly this range gets no lead mark.
constexpr int32_t kLeadRange = 5000;

// a / b; 0 when b is 0, so that a ship without a layer shows it empty.
float Fraction(float a, float b) { return b == 0 ? 0.0f : a / b; }
// Casting a double outside the range of int32_t is undefined, so the value is clamped first, and
// NaN and infinity, which have no integer, give 0. 3.9 gives 3, -3.9 gives -3, 1e12 gives
// 2147483647.
int32_t Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
std::string Int(double v) { return std::to_string(Trunc(v)); }
std::string Rounded(double v) { return std::to_string(std::isfinite(v) ? RoundHalfEven(v) : 0); }
// Cuts the fraction off before clamping: 0.756 gives 75, 1.2 gives 100, a negative share gives 0.
int32_t Percent(double f) { return std::clamp(Trunc(100 * f), 0, 100); }

// ARGB text of a colour of four fractions.
std::string ColourText(float r, float g, float b, float a) {
  // Each channel is clamped before scaling, so it cannot spill into its neighbour's byte. 0.5
  // becomes 127.5, rounded to 128, so grey with full alpha reads FF808080.
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  char text[9];
  std::snprintf(text, sizeof text, "%08X", (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b));
  return text;
}
std::string HexText(uint32_t c) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", c);
  return text;
}

// Gauges hang under the object's "param" child. A null object, a missing child or a child of
// another type all end in null, which callers must test.
TGameObjectParam* GaugeOf(TBaseGameObject* object, const char* name) {
  TBaseGameObject* params = object ? object->Find("param") : nullptr;
  return params ? dynamic_cast<TGameObjectParam*>(params->Find(name)) : nullptr;
}
// An absent gauge leaves the struct as it was constructed; the values are filled in the order cur,
// max, min.
TShipStatus::Gauge Read(TBaseGameObject* object, const char* name) {
  TShipStatus::Gauge g;
  if (TGameObjectParam* p = GaugeOf(object, name)) g = {p->cur->Value(), p->max->Value(), p->min->Value()};
  return g;
}
std::string RegimeClass(IPlayerShipRegime* r) { return r ? r->GetRegimeClass() : std::string(); }

}  // namespace

// Entry n is the name bound to nodes_[n], so this order must match the Node enumeration: a name
// inserted in one place alone shifts each binding after it.
const char* const TStatusEngine::kNodeNames[kNodes] = {
    "Deflection", "RocketLockAnimPointer", "bar_Energy", "panel_Energy", "MaxEnergy", "MinEnergy", "P_PowerValue",
    "Overheat", "bar_Speed", "point_Speed", "MaxSpeed", "MinSpeed", "P_SpeedValue", "MachSpeedIcon",
    "bar_Temperature", "ForsageTransporant", "point_MaxSpeed", "cur_MaxSpeed", "ParametersPanel", "p_back_icon",
    "sp_icon", "ap_icon", "dp_icon", "sp_label", "ap_label", "dp_label", "sp_bar", "ap_bar", "dp_bar",
    "itCriticalDamageValue", "TargetPanel", "TargetViewport", "EnemyShipInfo", "TargetAnimationPanel", "ShipName",
    "SpeedValue", "RangeValue", "KillMessage", "TargetDurabilityBar", "TargetArmorBar", "TargetShieldBar"};

// The engine is a member of the desktop and so lives and ends with it; callers must expect null
// while there is no desktop.
TStatusEngine* StatusEngine() { return Desktop() ? &Desktop()->statusEngine : nullptr; }

// ---- nodes -------------------------------------------------------------

TSimpleNode* TStatusEngine::Bound(Node n) const {
  // A released node stays allocated until it is freed later, so a reference that still yields a
  // pointer is not enough; the released state is tested too.
  TEngineObject* obj = nodes_[n].Get();
  return obj && !obj->IsReleased() ? dynamic_cast<TSimpleNode*>(obj) : nullptr;
}

void TStatusEngine::Set(Node n, const char* key, const std::string& value) {
  if (TSimpleNode* node = Bound(n)) node->SetProperty(key, value);
}

void TStatusEngine::SetVisible(Node n, bool on) {
  if (TSimpleNode* node = Bound(n); node && node->AsSens()) node->AsSens()->SetVisible(on);
}

// Ticking follows visibility here, unlike in SetVisible, which leaves the ticking as it is.
void TStatusEngine::SetShown(Node n, bool on) {
  if (TSimpleNode* node = Bound(n); node && node->AsSens()) {
    node->AsSens()->SetVisible(on);
    node->AsSens()->SetTicked(on);
  }
}

void TStatusEngine::Place(Node n, int32_t top, int32_t left) {
  if (TSimpleNode* node = Bound(n); node && node->AsRect()) {
    node->AsRect()->SetTop(top);
    node->AsRect()->SetLeft(left);
  }
}

// A missing node, or one that is no image, gives 0, so clip positions computed from it collapse to
// 0 instead of failing.
int32_t TStatusEngine::ImageHeight(Node n) const {
  auto* image = dynamic_cast<TImageNode*>(Bound(n));
  return image ? image->ImageHeight() : 0;
}
int32_t TStatusEngine::ImageWidth(Node n) const {
  auto* image = dynamic_cast<TImageNode*>(Bound(n));
  return image ? image->ImageWidth() : 0;
}
int32_t TStatusEngine::TopOf(Node n) const {
  TSimpleNode* node = Bound(n);
  return node && node->AsRect() ? node->AsRect()->Top() : 0;
}

// The value is remembered even when the widget is absent, because UpdateShipInfo compares against
// last frame's value to notice a layer going off.
void TStatusEngine::SetBar(Node bar, float value) {
  barValues_[bar] = value;
  if (auto* b = dynamic_cast<IHudValueBar*>(Bound(bar))) b->SetBarValue(value);
}

float TStatusEngine::BarValue(Node bar) const { return barValues_[bar]; }

// The lamp array is looked up by name on each call, without a report, so a display built without
// it simply shows no lamps.
void TStatusEngine::Lamp(int index, bool on) {
  if (!Desktop()) return;
  uint8_t fault = 0;
  auto* lamps = dynamic_cast<IHudIndicators*>(Desktop()->GetChild(fault, "IndicatorArray", false));
  if (!lamps) return;
  if (on)
    lamps->TurnOn(index);
  else
    lamps->TurnOff(index);
}

// ---- texts -------------------------------------------------------------

namespace {
// The number as the scripts get it written with fifteen significant digits,
// read back without text of its own.
double FifteenDigits(double v) {
  // Scientific form with precision 14 has one digit before the point and fourteen after it,
  // fifteen in all. The size passed on keeps one byte free for the terminator written at end. 0.1f
  // * 5 is 0.50000000745058059... as a double and comes back as 0.500000007450581.
  char digits[40];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, v, std::chars_format::scientific, 14);
  if (ec != std::errc()) return 0;
  *end = '\0';
  return std::strtod(digits, nullptr);
}
}  // namespace

// Takes the nearest rocket, turns its range into thousands, rounds to four significant digits and
// prints two decimals. A range of 123456 is 123.456, scaled by 10 and rounded to 1235, then shown
// as "123.50". An empty list or a negative range shows "0.00".
std::string TStatusEngine::RocketDistanceText(const std::vector<int32_t>& ranges) {
  int32_t nearest = ranges.empty() ? 0 : *std::min_element(ranges.begin(), ranges.end());
  nearest = std::max(nearest, 0);
  double km = nearest / 1000.0;
  // The logarithm of 0 is minus infinity, which would ruin the scale, so 0 skips the rounding.
  if (km > 0) {
    const double scale = std::pow(10.0, 3 - std::floor(std::log10(km)));
    km = std::round(km * scale) / scale;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", km);
  return text;
}

// ---- frame -------------------------------------------------------------

void TStatusEngine::Upload() {
  if (!Desktop()) return;
  TDeskTop& desk = *Desktop();
  // A game without a status display builds none of its nodes, which is no
  // fault; once it builds one of them, each node it lacks is reported by the
  // finder.
  bool built = false;
  // The first pass looks the names up silently and only learns whether any node exists; the second
  // asks again, with reporting, for those that stayed null.
  for (int n = 0; n < kNodes; ++n) {
    uint8_t fault = 0;
    nodes_[n].Set(desk.GetChild(fault, kNodeNames[n], false));
    built = built || nodes_[n].Get();
  }
  for (int n = 0; built && n < kNodes; ++n) {
    uint8_t fault = 0;
    if (!nodes_[n].Get()) desk.GetChild(fault, kNodeNames[n], true);
  }
  // Starting from 0 keeps the first frame from reading a full layer as a drop and flashing its
  // icon.
  lastShield_ = lastArmor_ = lastDurability_ = 0;
  // Bars start full, so a shield or armour already down in the first frame counts as having just
  // gone off and lights its lamp.
  for (Node bar : {sp_bar, ap_bar, dp_bar}) SetBar(bar, 1);
  flashTimer_ = 0;
  Set(p_back_icon, "IMAGEALPHA", std::to_string(kIconAlphaRest));
  lastTarget_ = noPhysicsReported_ = 0;
  // With the sound marked as not playing, a ship that starts below the critical durability starts
  // it on its first frame.
  damageEffects_ = criticalSound_ = false;
}

void TStatusEngine::Update(float dt) {
  // ReadShip clears the collision and bullet-hit marks it reads, so a second call in the same
  // frame would lose them for the display. Without a ship nothing is written and the panel keeps
  // its last state.
  TShipStatus s;
  if (ReadShip(s)) Step(dt, s);
}

void TStatusEngine::Step(float dt, const TShipStatus& s) {
  // 1. The damage flash ends.
  frameTime_ = dt;
  // The old flash ends before new drops are looked for, so a hit in the same frame starts a fresh
  // one. With dt 16, a timer of 50 runs 34, 18, 2 and ends on the fourth frame.
  if (flashTimer_ > 0) {
    flashTimer_ -= dt;
    if (flashTimer_ <= 0) {
      flashTimer_ = 0;
      shieldDamaged_ = armorDamaged_ = durabilityDamaged_ = false;
      Set(p_back_icon, "IMAGEALPHA", std::to_string(kIconAlphaRest));
    }
  }
  // 2. A drop of a layer flashes its icon.
  const struct {
    // The two values are copies, but damaged is a reference, so writing it in the loop sets the
    // engine's own flag, although the array is const.
    float cur, last;
    bool& damaged;
    Node icon;
  } layers[] = {{s.shield.cur, lastShield_, shieldDamaged_, sp_icon},
                {s.armor.cur, lastArmor_, armorDamaged_, ap_icon},
                {s.durability.cur, lastDurability_, durabilityDamaged_, dp_icon}};
  bool any = false;
  for (const auto& l : layers)
    if (l.cur < l.last) {
      l.damaged = true;
      Set(l.icon, "IMAGEALPHA", std::to_string(kIconAlphaHit));
      any = true;
    }
  // The timer is shared: each new hit restarts it for all layers, so a shield hit at 0 and an
  // armour hit at 40 both stop flashing at about 90.
  if (any) {
    flashTimer_ = kFlashMs;
    Set(p_back_icon, "IMAGEALPHA", std::to_string(kIconAlphaHit));
  }
  // 3-4.
  UpdateShipInfo(s);
  if (s.target)
    UpdateEnemyShipInfo(dt, s);
  else
    HideEnemyShipInfo();
}

// Must run after Step has compared the layers, because it overwrites the last values the
// comparison needs. Amounts below zero are treated as 0 throughout.
void TStatusEngine::UpdateShipInfo(const TShipStatus& st) {
  const float s = std::max(st.shield.cur, 0.0f), a = std::max(st.armor.cur, 0.0f),
              d = std::max(st.durability.cur, 0.0f);
  const float S = st.shield.max, A = st.armor.max, D = st.durability.max;
  // 1.
  lastShield_ = s;
  lastArmor_ = a;
  lastDurability_ = d;
  // 2. Shield.
  float fs = 0;
  // A maximum below 1 counts as having no shield at all: the dismount lamp lights, the off lamp
  // goes out and the bar stays at 0.
  if (S < 1) {
    Lamp(itShieldDismount, true);
    Lamp(itShieldOffPermanent, false);
  } else {
    Lamp(itShieldDismount, false);
    fs = s / S;
    // barValues_ still holds the previous frame's share here. A fall from 0.12 to 0.08 lights the
    // lamp once; from 0.08 to 0.05 it does not light again.
    if (fs < 0.1f && !(barValues_[sp_bar] < 0.1f)) Lamp(itShieldOff, true);
    Lamp(itShieldOffPermanent, fs < 0.1f);
  }
  // 3. Armour.
  float fa = 0;
  if (A < 1) {
    Lamp(itArmorDismount, true);
    Lamp(itArmorOffPermanent, false);
  } else {
    Lamp(itArmorDismount, false);
    fa = a / A;
    // Armour counts as off only when nothing is left, while the shield already does so below a
    // tenth.
    if (fa == 0 && barValues_[ap_bar] != 0) Lamp(itArmorOff, true);
    Lamp(itArmorOffPermanent, fa == 0);
  }
  // 4.
  const float fd = Fraction(d, D);
  // The bars are set only after the lamp tests above; setting them earlier would make old and new
  // shares equal and hide the change.
  SetBar(sp_bar, fs);
  SetBar(ap_bar, fa);
  SetBar(dp_bar, fd);
  // 5. Total defence.
  float t = (s + a + d) / (D + S + A);
  // The negated test also catches NaN, which 0 / 0 gives when all maxima are 0; that case shows
  // 100%. Amounts of 50, 100 and 100 against maxima of 100, 100 and 300 give 250 / 500, shown as
  // 50%.
  if (!(t >= 0 && t <= 1)) t = 1;
  Set(itCriticalDamageValue, "TEXT", Int(t * 100) + "%");
  // 6. The critical-damage sound, on the change only.
  const bool critical = d < kCriticalDurability;
  // Acting on the change alone keeps the sound from being started anew each frame.
  if (critical != criticalSound_) {
    criticalSound_ = critical;
    const std::string sound = EvalLuaString("i_sound.event_critical_damage");
    if (critical)
      PlayInterfaceSound(sound, 1);
    else
      StopInterfaceSound(sound);
  }
  // 7. Icons of the layers not flashing.
  if (!shieldDamaged_) Set(sp_icon, "IMAGEALPHA", std::to_string(Percent(Fraction(s, S) * 0.75f + 0.05f)));
  if (!armorDamaged_) Set(ap_icon, "IMAGEALPHA", std::to_string(Percent(Fraction(a, A) * 0.95f + 0.05f)));
  if (!durabilityDamaged_) Set(dp_icon, "IMAGEALPHA", std::to_string(Percent(fd * 0.95f + 0.05f)));
  // 8.
  Set(sp_label, "TEXT", Int(s));
  Set(ap_label, "TEXT", Int(a));
  Set(dp_label, "TEXT", Int(d));
  // 9. Speed.
  const float v = st.speed, V = st.maxVelocity;
  if (st.hasPhysics) Set(P_SpeedValue, "TEXT", Rounded(v));
  // 10. The set speed.
  const int32_t H = ImageHeight(bar_Speed);
  // The set speed is a percentage, and the marker is a strip 4 high cut from an image as tall as
  // the bar. With H 200 and a set speed of 75 the strip runs from 50 to 54.
  const float o = st.setSpeed / 100;
  Set(point_Speed, "IMAGECLIPTOP", Int((1 - o) * H));
  Set(point_Speed, "IMAGECLIPBOTTOM", std::to_string(Trunc((1 - o) * H) + 4));
  // 11. The radial blur follows the speed.
  const float r = std::min(Fraction(v, V), 1.0f);
  CallScriptFunction("SetPPParam", "radian_blur", "radian_blur_power", FifteenDigits(double(r) * 5));
  // The top is cut away by the unused share: at a quarter of full speed and H 200, the clip starts
  // at 150.
  Set(bar_Speed, "IMAGECLIPTOP", Int((1 - r) * H));
  // 12.
  Set(MaxSpeed, "TEXT", Int(V));
  Set(MinSpeed, "TEXT", Int(V * st.minSpeedPercent / 100));
  // 13. The engine limit.
  const float e = st.engineMax / 100;
  Set(point_MaxSpeed, "IMAGECLIPTOP", Int((1 - e) * H));
  Set(point_MaxSpeed, "IMAGECLIPBOTTOM", std::to_string(Trunc((1 - e) * H) + 4));
  Set(cur_MaxSpeed, "TEXT", Int(st.engineMax * V / 100));
  // 14. Temperature: warm to the right in red, cold to the left in blue.
  const float c = st.temperature.cur;
  const int32_t W = ImageWidth(bar_Temperature);
  std::string colour;
  // The middle of the image stands for temperature 0, and the distance of the moving edge from it
  // grows with the share k. Half of the warm range gives a red of 0.75, so the colour is FFBF8080.
  if (c >= 0) {
    const float k = Fraction(c, st.temperature.max);
    Set(bar_Temperature, "IMAGECLIPLEFT", Int((k + 1) * W / 2));
    Set(bar_Temperature, "IMAGECLIPRIGHT", Int(W / 2.0));
    colour = ColourText(0.5f + k / 2, 0.5f, 0.5f, 1);
  } else {
    // With a negative minimum the quotient is positive again: -20 against -40 gives 0.5, so the
    // cold side mirrors the warm one.
    const float k = Fraction(c, st.temperature.min);
    Set(bar_Temperature, "IMAGECLIPLEFT", Int(W / 2.0));
    Set(bar_Temperature, "IMAGECLIPRIGHT", Int((1 - k) * W / 2));
    colour = ColourText(0.5f, 0.5f, 0.5f + k / 2, 1);
  }
  Set(bar_Temperature, "IMAGECOLOR", colour);
  // 15.
  SetVisible(ForsageTransporant, st.afterburner);
  // 16. Labels along the speed scale.
  const int32_t scaleTop = TopOf(bar_Speed);
  // The labels follow a shallow curve: the top falls linearly from the bar's bottom to its top as
  // q grows, and the left is 60 in the middle and 72 at both ends (0.25 * 50 is 12.5, cut to 12).
  auto speedLabel = [&](Node n, float q) { Place(n, Trunc((1 - q) * H) + scaleTop, Trunc((q - 0.5) * (q - 0.5) * 50) + 60); };
  speedLabel(P_SpeedValue, r);
  speedLabel(cur_MaxSpeed, e);
  speedLabel(MinSpeed, st.minSpeedPercent / 100);
  speedLabel(MaxSpeed, 1);
  // 17. The heat bar.
  float h = std::min(Fraction(c, st.temperature.max), 1.0f);
  // Temperatures below zero, and NaN, count as no heat.
  if (!(h >= 0)) h = 0;
  SetVisible(Overheat, st.temperatureLock);
  auto* overheat = dynamic_cast<TLabelNode*>(Bound(Overheat));
  auto* panel = dynamic_cast<TImageNode*>(Bound(panel_Energy));
  // The colour is borrowed from other nodes, so it follows their settings; if the lending node is
  // missing, the bar keeps the colour it has.
  if (st.temperatureLock && overheat)
    Set(bar_Energy, "IMAGECOLOR", HexText(overheat->ToggleOnTextColour()));
  else if (!st.temperatureLock && panel)
    Set(bar_Energy, "IMAGECOLOR", HexText(panel->ImageColour()));
  // The cut grows with the heat, so the bar shows what is left before the limit: at a quarter of
  // the heat and a height of 200, the top 50 are cut.
  Set(bar_Energy, "IMAGECLIPTOP", Int(h * ImageHeight(bar_Energy)));
  // 18.
  const float Tmax = st.temperature.max;
  const double left = double(Tmax) - c;
  // The reserve never reads above the maximum: with a limit of 100, a temperature of 30 shows 70,
  // and -20 would give 120 but shows 100.
  Set(P_PowerValue, "TEXT", Trunc(left) <= Trunc(Tmax) ? Rounded(left) : Rounded(Tmax));
  Set(MaxEnergy, "TEXT", Int(Tmax));
  // 19. Labels along the heat scale (on the speed scale's geometry).
  auto heatLabel = [&](Node n, float q) { Place(n, Trunc((1 - q) * H) + scaleTop, 95 - Trunc((q - 0.5) * (q - 0.5) * 50)); };
  heatLabel(P_PowerValue, 1 - h);
  heatLabel(MinEnergy, 0);
  heatLabel(MaxEnergy, 1);
  // 20-21.
  Alarms(st, S, A, D);
  Regimes(st);
}

void TStatusEngine::Alarms(const TShipStatus& st, float S, float A, float D) {
  const bool fx = st.damageFx > 0;
  // The fire lamp is triggered only when damage effects begin, not while they go on.
  if (fx && !damageEffects_) Lamp(itFire, true);
  damageEffects_ = fx;
  if (st.collision) {
    Lamp(itImpact, true);
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_collision"});
  }
  if (st.rocketTargeted) {
    Lamp(itMissileApproach, true);
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_incoming_missile"});
    CallScriptFunction("showDistanceToRocket", RocketDistanceText(st.rocketRanges));
  } else {
    Lamp(itMissileApproach, false);
  }
  if (st.mines) {
    Lamp(itMineField, true);
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_mine_field"});
  } else {
    Lamp(itMineField, false);
  }
  Lamp(itRepair, st.repaired);
  Lamp(itFreez, st.cooling);
  if (st.onAim) {
    Lamp(itOnAim, true);
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_on_aim"});
  } else {
    Lamp(itOnAim, false);
  }
  // There is no turning off here: the lamp is only triggered, in a frame where ReadShip found new
  // hits.
  if (st.bulletsHit) Lamp(itOnGunning, true);
  // The outermost layer the ship has, below half.
  const float outer = S > 0 ? std::max(st.shield.cur, 0.0f) / S
                      : A > 0 ? std::max(st.armor.cur, 0.0f) / A
                              : Fraction(std::max(st.durability.cur, 0.0f), D);
  // Only the outermost layer counts: a shield at 40 of 100 lights the lamp even with full armour,
  // while a ship without a shield and with armour at 60 of 100 does not.
  if (outer < 0.5f) {
    Lamp(itCriticalDamage, true);
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_critical_damage"});
  } else {
    Lamp(itCriticalDamage, false);
  }
  Lamp(itIsDetected, st.invisibleDetected);
  Lamp(itNormalizeMode, st.temperatureLock);
}

void TStatusEngine::Regimes(const TShipStatus& st) {
  // A ship without regimes shows none.
  if (!st.regimeAuto.empty() && st.regimeAuto != lastRegimeAuto_) {
    // Remembered before the name is examined, so the scripts run, or an unknown name is reported,
    // once per change and not once a frame.
    lastRegimeAuto_ = st.regimeAuto;
    if (st.regimeAuto == "TPlayerShipBaseRegime") {
      Lamp(itBerserkMode, false);
      Lamp(itStealthMode, false);
      CallScriptFunction("iGame.CorterModeOff");
      CallScriptFunction("iGame.StealthModeOff");
    } else if (st.regimeAuto == "TPlayerShipStealthRegime") {
      Lamp(itBerserkMode, false);
      Lamp(itStealthMode, true);
      CallScriptFunction("iGame.CorterModeOff");
      CallScriptFunction("iGame.StealthModeOn");
    } else if (st.regimeAuto == "TPlayerShipBerserkRegime") {
      Lamp(itBerserkMode, true);
      Lamp(itStealthMode, false);
      CallScriptFunction("iGame.StealthModeOff");
      CallScriptFunction("iGame.CorterModeOn");
    } else {
      ReportError("TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegimeAuto.getRegimeClass",
                  "mhl");
    }
  }
  // This regime and the next are applied each frame without memory. Every known name sets both
  // lamps of its pair, so the lamp of the regime just left goes out; an empty name leaves the pair
  // as it is.
  const std::string& r2 = st.regime2;
  if (r2.empty()) {
  } else if (r2 == "TPlayerShipBaseRegime" || r2 == "TPlayerShipStabilizationRegime") {
    Lamp(itFreezeMode, false);
    Lamp(itHeatMode, false);
  } else if (r2 == "TPlayerShipHeatRegime") {
    Lamp(itFreezeMode, false);
    Lamp(itHeatMode, true);
  } else if (r2 == "TPlayerShipFreezeRegime") {
    Lamp(itFreezeMode, true);
    Lamp(itHeatMode, false);
  } else {
    ReportError("TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime2.getRegimeClass", "mhl");
  }
  const std::string& r = st.regime;
  if (r.empty()) {
  } else if (r == "TPlayerShipBaseRegime") {
    Lamp(itDefendMode, false);
    Lamp(itAttackMode, false);
  } else if (r == "TPlayerShipAttackRegime") {
    Lamp(itDefendMode, false);
    Lamp(itAttackMode, true);
  } else if (r == "TPlayerShipDefenceRegime") {
    Lamp(itDefendMode, true);
    Lamp(itAttackMode, false);
  } else {
    ReportError("TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime.getRegimeClass", "mhl");
  }
}

void TStatusEngine::UpdateEnemyShipInfo(float dt, const TShipStatus& s) {
  try {
    // The order matters: a change of target hides the old kill message before KillShown is asked,
    // so a message still visible there belongs to the target that is still selected.
    const bool newTarget = s.targetId != lastTarget_;
    if (newTarget) {
      SetVisible(KillMessage, false);
      lastTarget_ = s.targetId;
    }
    // The destroyed target, still selected: its kill alone, not its data.
    if (KillShown()) return HideEnemyShipInfo();
    SetVisible(EnemyShipInfo, true);
    SetShown(TargetAnimationPanel, false);
    Set(ShipName, "TEXT", s.targetName);
    SetBar(TargetDurabilityBar, s.targetDurability);
    SetBar(TargetArmorBar, s.targetArmor);
    SetBar(TargetShieldBar, s.targetShield);
    SetVisible(TargetViewport, true);
    // A new target's model, shown anew also when it is the model shown last
    // (a ship of the same model, or one made again after its end).
    if (auto* view = dynamic_cast<IHudTargetView*>(Bound(TargetViewport)); view && newTarget)
      view->ShowModel(s.targetModel);
    // A selected ship without a physics unit (one a script made and selected
    // in the same tick gets its unit at the next created step) shows the
    // speed 0 and the panel goes on; it costs one report a target, not one a
    // frame.
    int64_t speed = 0;
    if (s.targetHasPhysics) {
      // The rounded speed also decides on the lead mark below: a target drifting at 0.4 counts as
      // standing still.
      speed = RoundHalfEven(s.targetSpeed);
    } else if (s.targetId != noPhysicsReported_) {
      noPhysicsReported_ = s.targetId;
      ReportError("Какая-то лажа при вызове TStatusEngine.UpdateEnemyShipInfo", "m");
    }
    Set(SpeedValue, "TEXT", std::to_string(speed));
    TSimpleNode* icon = Bound(MachSpeedIcon);
    // Speed matching is advanced only while its icon is visible, so hiding the icon suspends it.
    if (icon && icon->AsSens() && icon->AsSens()->Visible() && ShipController())
      ShipController()->MatchStep(dt, s.targetSpeed, s.speed);
    const int32_t range = std::max(0, s.targetRange);
    Set(RangeValue, "TEXT", std::to_string(range));
    // The lead mark needs a moving target nearer than 5000, an attitude below 50 and a point
    // strictly inside the interface's area; a point on the edge, such as x 0 or 1023, hides it.
    const bool lead = s.leadKnown && range < kLeadRange && speed != 0 && s.leadX > 0 && s.leadX < 1023 &&
                      s.leadY > 0 && s.leadY < 767 && s.attitude < 50;
    SetVisible(Deflection, lead);
    if (lead)
      if (TSimpleNode* d = Bound(Deflection); d && d->AsRect()) d->AsRect()->SetCenter(s.leadX, s.leadY);
  } catch (const std::exception&) {
    // The panel keeps whatever was written before the exception, and the next frame tries again.
    ReportError("TStatusEngine.UpdateEnemyShipInfo: AV", "mhl");
  }
}

void TStatusEngine::HideEnemyShipInfo() {
  SetVisible(EnemyShipInfo, false);
  // The panel tells one thing: a destroyed target, or that there is none.
  SetShown(TargetAnimationPanel, !KillShown());
  SetVisible(TargetViewport, false);
  SetVisible(Deflection, false);
  if (auto* pointer = dynamic_cast<IHudLockPointer*>(Bound(RocketLockAnimPointer))) pointer->LoseTarget();
}

// The node's own visibility is the only record of a kill, so without that node no kill is ever
// known here.
bool TStatusEngine::KillShown() {
  TSimpleNode* kill = Bound(KillMessage);
  return kill && kill->AsSens() && kill->AsSens()->Visible();
}

// The message stays up until a target with another id is selected; deselecting alone does not
// remove it.
void TStatusEngine::ShowKillMessage() {
  SetVisible(KillMessage, true);
  if (ShipController()) ShipController()->StopMatch();
}

void TStatusEngine::FlashMatchIcon(bool on) { Set(MachSpeedIcon, "FLASH", on ? "1" : "0"); }

// ---- the game's side ---------------------------------------------------

bool TStatusEngine::ReadShip(TShipStatus& s) {
  TPlayer* player = GameGlobals().player;
  TBaseGameObject* ship = player ? player->getPShip() : nullptr;
  // False tells Update to skip the frame; everything after this line may rely on both player and
  // ship.
  if (!ship) return false;
  s.shield = Read(ship, "shield");
  s.armor = Read(ship, "armor");
  s.durability = Read(ship, "durability");
  s.temperature = Read(ship, "temperature");
  if (TGameObjectParam* engine = GaugeOf(ship, "p_engine")) s.engineMax = engine->max->Value();
  if (BaseAIUnitClass* unit = PhysicUnitOfObject(ship)) {
    s.hasPhysics = true;
    s.speed = unit->GetSpeed();
    s.maxVelocity = unit->GetMaxVelocity();
  }
  if (TShipController* controller = ShipController(); controller && GaugeOf(controller->Ship(), "p_engine"))
    s.setSpeed = controller->GetSetSpeed();
  s.minSpeedPercent = player->playerShipMinSpeed->Value();
  auto* game = dynamic_cast<TGameObject*>(ship);
  if (game) s.damageFx = game->RunningDamageFx();
  // The collision is an event: clearing the mark as it is read makes one collision show in one
  // frame only.
  if (auto* scene = dynamic_cast<TBaseGameSceneObject*>(ship); scene && scene->onCollision && scene->onCollision->fired) {
    scene->onCollision->resetFired();
    s.collision = true;
  }
  TBaseRenderUnit* shipUnit = UnitOf(ship);
  s.rocketTargeted = IntOf(ship, "targetedRocket") != 0;
  if (auto* rockets = dynamic_cast<TSmartList*>(ship->Find("targetedRocketList"))) {
    int it = 0;
    TEngineObject* rocket = nullptr;
    // Rockets without a render unit have no place to measure from and are left out, so the list
    // may be empty although rocketTargeted is set.
    while (rockets->IterNextObject(it, rocket))
      if (TBaseRenderUnit* unit = UnitOf(rocket); unit && shipUnit)
        s.rocketRanges.push_back(std::max(0, GetHexRange(shipUnit, unit)));
  }
  s.mines = IntOf(ship, "targetedMines") != 0;
  s.repaired = IntOf(ship, "repairedCount") != 0;
  s.cooling = IntOf(ship, "coolingCount") != 0;
  // One entry that still refers to an object is enough; null entries do not count as aiming.
  if (auto* targeted = dynamic_cast<TSmartList*>(ship->Find("targeted"))) {
    int it = 0;
    TEngineObject* by = nullptr;
    while (!s.onAim && targeted->IterNextObject(it, by)) s.onAim = by != nullptr;
  }
  // The hit counter is emptied once seen, so the lamp answers to hits since the last reading.
  if (auto* bullets = dynamic_cast<TGameObjectIntParam*>(player->Find("targetedBullets")); bullets && bullets->Value() > 0) {
    bullets->setValue(0);
    s.bulletsHit = true;
  }
  if (game && game->invisible) s.invisibleDetected = game->invisible->active->Value() == 1 && game->invisible->detected->Value() == 1;
  // The heat locks the ship while it is at its limit.
  s.temperatureLock = s.temperature.max > 0 && s.temperature.cur >= s.temperature.max;
  const std::string forsage = RegimeClass(player->getPShipRegimeForsage());
  s.afterburner = !forsage.empty() && forsage != "TPlayerShipBaseRegime";
  s.regimeAuto = RegimeClass(player->getPShipRegimeAuto());
  s.regime2 = RegimeClass(player->getPShipRegime2());
  s.regime = RegimeClass(player->getPShipRegime());
  // The selected ship.
  auto* target = dynamic_cast<TGameObject*>(player->Selected());
  // Still a success: the ship's own data is complete, and with no target marked Step hides the
  // target panel. Selected objects that are not ships end here too.
  if (!target || !target->SOClass || target->SOClass->Value() != TGameObject::kShip) return true;
  s.target = true;
  // The handle stands for the object in later comparisons, so no pointer to a target is kept
  // between frames.
  s.targetId = HandleRegistry().HandleOf(target);
  s.targetName = target->displayName ? target->displayName->Value() : std::string();
  s.targetModel = target->spacemodel ? target->spacemodel->Value() : std::string();
  auto frac = [&](const char* name) {
    const TShipStatus::Gauge g = Read(target, name);
    return Fraction(g.cur, g.max);
  };
  s.targetDurability = frac("durability");
  s.targetArmor = frac("armor");
  s.targetShield = frac("shield");
  if (BaseAIUnitClass* unit = PhysicUnitOfObject(target)) {
    s.targetHasPhysics = true;
    s.targetSpeed = unit->GetSpeed();
  }
  TBaseRenderUnit* targetUnit = UnitOf(target);
  // Without a render unit on both sides the range reads 0.
  s.targetRange = shipUnit && targetUnit ? GetHexRange(targetUnit, shipUnit) : 0;
  GameOpsClass* ops = targetUnit ? GameOpsOf(targetUnit) : nullptr;
  TargetOpsClass* aim = ops ? ops->GetTargetOps() : nullptr;
  if (TBaseRenderUnit* lead = aim && shipUnit ? aim->GetAimScreenOps(shipUnit) : nullptr) {
    // The position must be computed before it is fetched just below.
    lead->CalcScreenPosition();
    D3DXVECTOR3 p;
    lead->GetScreenPosition(p);
    // The scales are divisors, so neither may be 0. They turn screen pixels into interface units:
    // x 960 at a scale of 1.875 becomes 512.
    s.leadKnown = InterfaceScaleX > 0 && InterfaceScaleY > 0;
    if (s.leadKnown) {
      s.leadX = static_cast<int32_t>(RoundHalfEven(p.x / InterfaceScaleX));
      s.leadY = static_cast<int32_t>(RoundHalfEven(p.y / InterfaceScaleY));
    }
  }
  s.attitude = PlayerAttitudeTo(target);
  return true;
}
