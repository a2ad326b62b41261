/*
 * Animates one property of a control from tick to tick. Start loads the counters and turns ticking
 * on; Tick uses up the delay, turns the time left into a progress of 0..1 and calls the class's
 * Apply, which gets its number through Curve and writes it to the control. EndRun then begins
 * another repeat, or stops, runs the completion script and starts the next variator. The control
 * and the next variator are borrowed pointers kept valid by subscription, so they must be changed
 * through their setters. The key methods at the end of the base class connect all this to text
 * properties.
 */
#include "ui/IE_Variator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>

#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "ui/IE_iTools.h"

namespace {
using vlmath::kTwoPi;
// The LAMBDA pulse 3510 t^k e^(-k t) rises to about 1 at t = 1.
constexpr double kLambdaScale = 3510.0;
constexpr double kLambdaPower = 8.163;

// The global the "EXTERNAL" curve reads and writes.
constexpr const char* kExternalGlobal = "vpr";


// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The clamp is done in 64 bits before
// narrowing, so 3e9 becomes 2147483647 instead of wrapping.
int32_t RoundedInt(float v) {
  const int64_t r = RoundHalfEven(v);
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}
}  // namespace

float CurveValue(TVarCurve curve, float t) {
  switch (curve) {
    case TVarCurve::Sqr:
      return t * t;
    case TVarCurve::Sqrt:
      return std::sqrt(std::max(t, 0.0f));
    case TVarCurve::Sin:
      // A whole period, so the run ends back at the begin value. From 0 to 100 it passes 100 at t
      // = 0.25 and -100 at t = 0.75.
      return std::sin(kTwoPi * t);
    case TVarCurve::Lambda:
      return static_cast<float>(kLambdaScale * std::pow(t, kLambdaPower) * std::exp(-kLambdaPower * t));
    case TVarCurve::External:
    case TVarCurve::Line:
      break;
  }
  return t;
}

uint32_t MixColour(uint32_t from, uint32_t to, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>((from >> shift) & 0xFF) / 255.0f;
    const float b = static_cast<float>((to >> shift) & 0xFF) / 255.0f;
    // Halfway from 00 to FF is 127.5, which rounds to 128 (80 hex). The sine and script curves can
    // take f outside 0..1, hence the clamp; without it a channel would spill into its neighbours.
    const int64_t byte = RoundHalfEven((a + f * (b - a)) * 255.0f);
    out |= static_cast<uint32_t>(std::clamp<int64_t>(byte, 0, 255)) << shift;
  }
  return out;
}

std::string ColourText(uint32_t argb) {
  // Eight digits and the terminator. Leading zeros are kept, so FF00 reads 0000FF00.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", argb);
  return text;
}

// ---- TVariator ----

TVariator::TVariator() {
  visible_ = false;
  enabled_ = false;
  focused_ = false;
  SetTicked(false);
}

TVariator::~TVariator() {
  // Ends the subscription so the node does not go on messaging a freed variator. In a destructor
  // the OnControl call reaches only the empty base version, as the derived part is already gone.
  SetControl(nullptr);
  SetNextVar(nullptr);
}

void TVariator::SetControl(TSimpleNode* node) {
  // The old subscription goes before the new one is made, so setting the same node again leaves it
  // subscribed. A variator that controls itself is not subscribed to itself.
  if (control_ && control_ != this) control_->RemoveSubscriber(this);
  if (node && node != this) node->AddSubscriber(this);
  control_ = node;
  // Must follow each change of control_, because the classes write through their own typed
  // pointer.
  OnControl(node);
}

void TVariator::SetNextVar(TVariator* next) {
  if (nextVar_ && nextVar_ != this) nextVar_->RemoveSubscriber(this);
  if (next && next != this) next->AddSubscriber(this);
  nextVar_ = next;
}

void TVariator::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // A freed node clears its subscriber list itself.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    if (SameObject(sender, control_)) {
      control_ = nullptr;
      // Clears the typed pointer too, or Apply would write into the freed node. Later ticks return
      // early while there is no control.
      OnControl(nullptr);
    }
    if (SameObject(sender, nextVar_)) nextVar_ = nullptr;
  }
  TScriptNode::Message(sender, code, param);
}

// Writes nothing to the control yet: it keeps its present value through the delay, until the first
// tick of the run. Calling this on a running variator restarts it.
void TVariator::Start() {
  forward_ = true;
  delayLeftMs_ = activationMs_;
  timeLeftMs_ = timeMs_;
  progress_ = 0;
  repeatsLeft_ = repeat_;
  SetTicked(true);
}

// The control keeps the last value written; neither the completion script nor the next variator is
// started.
void TVariator::Stop() {
  SetTicked(false);
  paused_ = false;
}

void TVariator::SetPause(bool on) {
  // Only a ticking variator can be paused, so pausing a stopped one does not let a later "0" start
  // it.
  if (on && Ticked()) {
    SetTicked(false);
    paused_ = true;
  } else if (!on && paused_) {
    SetTicked(true);
    paused_ = false;
  }
}

void TVariator::ExeMethod(const std::string& name) {
  if (name == "STARTVAR") return Start();
  if (name == "STOPVAR") return Stop();
  TScriptNode::ExeMethod(name);
}

void TVariator::Tick(int dt) {
  TScriptNode::Tick(dt);
  // 1. Nothing to animate.
  if (!control_) return;
  // 2. The activation delay takes whole ticks, the one that ends it too.
  if (delayLeftMs_ != 0) {
    // The excess is not carried into the run: a delay of 100 with ticks of 30 takes four ticks,
    // and the fifth moves the value by 30 ms.
    delayLeftMs_ = std::max(0, delayLeftMs_ - dt);
    return;
  }
  // 3. The run moves on. A run of no length ends at once at its far end.
  timeLeftMs_ = std::max(0, timeLeftMs_ - dt);
  if (timeMs_ > 0) {
    // With TIME 1000 and 750 left, progress is 0.25 forward and 0.75 backward.
    const float left = static_cast<float>(timeLeftMs_) / static_cast<float>(timeMs_);
    progress_ = forward_ ? 1.0f - left : left;
  } else {
    progress_ = forward_ ? 1.0f : 0.0f;
  }
  // Comes before the end check, so the exact end value (progress 1 or 0) is written before a
  // repeat resets progress or the completion script runs.
  Apply();
  // 4. The end of the run.
  if (timeLeftMs_ == 0) EndRun();
}

void TVariator::EndRun() {
  // REPEAT 0 loops without end. Otherwise repeatsLeft_ includes the run just ended: REPEAT 3 goes
  // 3, 2, 1 and stops at the third end. A negative count gives one run.
  if (repeat_ == 0 || repeatsLeft_ > 1) {
    if (repeat_ != 0) --repeatsLeft_;
    timeLeftMs_ = timeMs_;
    // Each direction counts as a run, so there and back needs REPEAT 2.
    if (reverse_) forward_ = !forward_;
    progress_ = forward_ ? 0.0f : 1.0f;
    return;
  }
  // Stopping first lets the completion script, or a NEXTVAR that names this same variator, start
  // it again without being cancelled here.
  Stop();
  // The completion script runs as a console text, without slf.
  if (!onComplete_.empty()) iTools()->RunLua(onComplete_);
  if (nextVar_) nextVar_->Start();
}

float TVariator::Curve() {
  if (curve_ != TVarCurve::External) return CurveValue(curve_, progress_);
  TLuaMachine* m = LuaMachine();
  // Without a Lua state the curve falls back to a straight line.
  if (!m || !m->State()) return progress_;
  // The expression sees t in vpr and leaves its value there.
  lua_State* L = m->State();
  lua_pushnumber(L, progress_);
  lua_setglobal(L, kExternalGlobal);
  // With EXTFUNC "vpr*vpr" and progress 0.5 the chunk is "vpr=vpr*vpr" and leaves 0.25. The global
  // is shared by all variators, so it is set anew before each evaluation.
  iTools()->RunLua(std::string(kExternalGlobal) + "=" + extFunc_);
  lua_getglobal(L, kExternalGlobal);
  float f = 0;
  if (lua_type(L, -1) == LUA_TNUMBER) {
    f = static_cast<float>(lua_tonumber(L, -1));
  } else {
    size_t n = 0;
    const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
    // A string result is parsed as a number; nil, a table or another type goes in as an empty
    // text. The last argument names the expression.
    f = ads2f(s ? std::string(s, n) : std::string(), "TVariator.ExtFunction: " + extFunc_);
  }
  // Popped only after the string is copied, since s points into a value that the stack keeps
  // alive.
  lua_pop(L, 1);
  return f;
}

float TVariator::Value() {
  // The difference is taken in 64 bits, as two int32 ends can lie further apart than an int32
  // holds. From 20 to 120 at f = 0.25 this gives 45.
  return static_cast<float>(begin_) + Curve() * static_cast<float>(static_cast<int64_t>(end_) - begin_);
}

void TVariator::SetControlName(const std::string& name) {
  TSimpleNode* node = FindFromRoot(name, false);
  if (!node)
    iTools()->ReportError("TVariator.SetControlName fault: control not found - " + name + ", variation name - " + Name(),
                          NodeFault::EndsGame);
  SetControl(node);
}

void TVariator::SetFunctionName(const std::string& name) {
  const std::string upper = UpperCase(name);
  for (size_t i = 0; i < std::size(kVarCurveNames); ++i)
    if (upper == kVarCurveNames[i]) {
      // The index is the enum value, so kVarCurveNames and TVarCurve must keep the same order.
      curve_ = static_cast<TVarCurve>(i);
      return;
    }
  iTools()->ReportError("TVariator.SetFunctionName fault: unknow fuinction name - " + name + ", variation name - " +
                            Name(), NodeFault::EndsGame);
}

void TVariator::SetNextVarName(const std::string& name) {
  // The search starts at the parent, so siblings can be chained by name. A node found there that
  // is not a variator counts as not found.
  TSimpleNode* scope = Parent() ? Parent() : this;
  uint8_t fault = 0;
  auto* next = dynamic_cast<TVariator*>(scope->ChildByName(fault, name, true));
  if (!next)
    iTools()->ReportError("TVariator.SetNextVarName fault: unknow variation name - " + name + ", variation name - " +
                              Name(), NodeFault::EndsGame);
  SetNextVar(next);
}

void TVariator::SetEnds(const std::string& key, const std::string& value) {
  (key == "BEGINVALUE" ? begin_ : end_) = IntValue(value);
}

// CONTROL and NEXTVAR look their node up at once, so it must already exist in the tree when the
// key is set. ACTIVATIONTIME is read only by Start and does not change a delay already running.
bool TVariator::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "CONTROL") return SetControlName(value), true;
    if (key == "BEGINVALUE" || key == "ENDVALUE") return SetEnds(key, value), true;
    if (key == "TIME") return timeMs_ = IntValue(value), true;
    if (key == "ACTIVATIONTIME") return activationMs_ = IntValue(value), true;
    if (key == "FUNCTION") return SetFunctionName(value), true;
    if (key == "EXTFUNC") return extFunc_ = value, true;
    if (key == "REPEAT") return repeat_ = IntValue(value), true;
    if (key == "REVERSE") return reverse_ = BoolValue(value), true;
    if (key == "NEXTVAR") return SetNextVarName(value), true;
    if (key == "ONVARCOMPLETE") return onComplete_ = value, true;
    if (key == "PAUSE") return SetPause(IntValue(value) != 0), true;
  } catch (const std::exception&) {
    PropertyFault("TVariator", false, key, value);
    return true;
  }
  return TScriptNode::SetKey(key, value);
}

bool TVariator::GetKey(const std::string& key, std::string& value) {
  if (key == "CONTROL") return value = control_ ? control_->Name() : std::string(), true;
  if (key == "BEGINVALUE") return value = EndText(begin_), true;
  if (key == "ENDVALUE") return value = EndText(end_), true;
  if (key == "TIME") return value = std::to_string(timeMs_), true;
  if (key == "ACTIVATIONTIME") return value = std::to_string(activationMs_), true;
  if (key == "FUNCTION") return value = kVarCurveNames[static_cast<size_t>(curve_)], true;
  if (key == "EXTFUNC") return value = extFunc_, true;
  if (key == "REPEAT") return value = std::to_string(repeat_), true;
  if (key == "REVERSE") return value = BoolToStr01(reverse_), true;
  if (key == "NEXTVAR") return value = nextVar_ ? nextVar_->Name() : std::string(), true;
  if (key == "ONVARCOMPLETE") return value = onComplete_, true;
  if (key == "PAUSE") return value = BoolToStr01(paused_), true;
  return TScriptNode::GetKey(key, value);
}

void TVariator::CopyTo(TSimpleNode* target) {
  TScriptNode::CopyTo(target);
  auto* t = dynamic_cast<TVariator*>(target);
  if (!t) return;
  // A variator that animates itself (the field of view) keeps its own.
  if (control_ != this) t->SetControl(control_);
  t->begin_ = begin_;
  t->end_ = end_;
  t->timeMs_ = timeMs_;
  t->activationMs_ = activationMs_;
  t->curve_ = curve_;
  t->extFunc_ = extFunc_;
  t->repeat_ = repeat_;
  t->reverse_ = reverse_;
  t->onComplete_ = onComplete_;
  // Goes through the setter so that the copy subscribes itself. It shares the source's next
  // variator; progress, delay and repeats left are not copied.
  t->SetNextVar(nextVar_);
  t->paused_ = paused_;
}

// ---- the classes ----

float TVarLeft::Apply() {
  const float v = Value();
  // With a control of another class target_ is null: the value is still computed and answered, but
  // nothing is written.
  if (target_) target_->SetLeft(RoundedInt(v));
  return v;
}

float TVarTop::Apply() {
  const float v = Value();
  if (target_) target_->SetTop(RoundedInt(v));
  return v;
}

float TVarWidth::Apply() {
  const float v = Value();
  if (target_) target_->SetWidth(RoundedInt(v));
  return v;
}

float TVarHeight::Apply() {
  const float v = Value();
  if (target_) target_->SetHeight(RoundedInt(v));
  return v;
}

float TVarOpacity::Apply() {
  const float v = Value();
  // The ends are integers, so they hold percent: 50 gives 0.5.
  if (target_) target_->SetOpacity(v / 100.0f);
  return v;
}

float TVarAngle::Apply() {
  const float v = Value();
  // Thousandths let integer ends express fine angles: 3142 is about half a turn.
  if (target_) target_->SetAngle(v / 1000.0f);
  return v;
}

float TVarImageLeft::Apply() {
  const float v = Value();
  // The setter takes the whole rectangle, so the other three sides are read back each time;
  // variators on different sides can then run together.
  if (TImageNode* i = target_) i->SetImageRect(RoundedInt(v), i->ImageTop(), i->ImageWidth(), i->ImageHeight());
  return v;
}

float TVarImageTop::Apply() {
  const float v = Value();
  if (TImageNode* i = target_) i->SetImageRect(i->ImageLeft(), RoundedInt(v), i->ImageWidth(), i->ImageHeight());
  return v;
}

float TVarImageWidth::Apply() {
  const float v = Value();
  if (TImageNode* i = target_) i->SetImageRect(i->ImageLeft(), i->ImageTop(), RoundedInt(v), i->ImageHeight());
  return v;
}

float TVarImageHeight::Apply() {
  const float v = Value();
  if (TImageNode* i = target_) i->SetImageRect(i->ImageLeft(), i->ImageTop(), i->ImageWidth(), RoundedInt(v));
  return v;
}

float TVarFontSize::Apply() {
  const float v = Value();
  if (target_) target_->SetFontSize(RoundedInt(v));
  return v;
}

float TVarColor::Apply() {
  const uint32_t c = Mixed();
  if (target_) target_->SetFillColour(c);
  // A float cannot hold every 32-bit colour exactly, so the answer is approximate; the node gets
  // the exact value.
  return static_cast<float>(c);
}

float TVarFrameColor::Apply() {
  const uint32_t c = Mixed();
  if (target_) target_->SetFrameColour(c);
  return static_cast<float>(c);
}

float TVarImageColor::Apply() {
  const uint32_t c = Mixed();
  if (target_) target_->SetImageColour(c);
  return static_cast<float>(c);
}

float TVarTextColor::Apply() {
  const uint32_t c = Mixed();
  if (target_) target_->SetTextColour(c);
  return static_cast<float>(c);
}

// Being its own control satisfies the control check in Tick, which would otherwise return before
// Apply.
TVarFOV::TVarFOV() { SetControl(this); }

float TVarFOV::Apply() {
  const float v = Value();
  // The value is passed unrounded, and skipped while there is no game camera.
  if (GameCamera()) GameCamera()->SetFOV(v);
  return v;
}
