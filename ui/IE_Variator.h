// Variators: invisible script nodes that animate one number of another
// control over time, from a begin value to an end value along a curve, after
// a delay, with repeats, reversal, a completion script and a follow-on
// variator. Each class writes the value into one property of its control.
#pragma once
#include <cstdint>
#include <string>

#include "core/misc.h"
#include "ui/IE_ImageNode.h"

// The curves, in the order of their "FUNCTION" names.
enum class TVarCurve : uint8_t { External = 0, Line = 1, Sqr = 2, Sqrt = 3, Sin = 4, Lambda = 5 };
inline constexpr const char* kVarCurveNames[] = {"EXTERNAL", "LINE", "SQR", "SQRT", "SIN", "LAMBDA"};
// f(t) of a built-in curve; External has no formula of its own and answers t.
float CurveValue(TVarCurve curve, float t);
// Each ARGB channel of the two colours, as 0..1 values, mixed by f (clamped
// to a byte).
uint32_t MixColour(uint32_t from, uint32_t to, float f);
// Eight upper-case hexadecimal digits.
std::string ColourText(uint32_t argb);

class TVariator : public TScriptNode, public IVariatorControl {
  VL_NODE_CLASS(TVariator)

 public:
  // Created hidden, disabled, unfocused and not ticked: a variator runs only
  // while started, by the tree's tick walk.
  TVariator();

  // Life cycle.
  // A run from the start: forward, the activation delay, the whole time and
  // every repeat ahead.
  void Start();
  // Ends the animation; a stopped variator does not resume on "PAUSE" "0".
  void Stop();
  // On: a running variator stops ticking and remembers it. Off: a paused one
  // goes on where it stopped.
  void SetPause(bool on);
  void StartVar() override { Start(); }
  void StopVar() override { Stop(); }

  // State.
  bool Forward() const { return forward_; }
  float Progress() const { return progress_; }
  bool Paused() const { return paused_; }
  // The animated node: a borrowed reference the variator is subscribed to,
  // dropped when the node is freed.
  TSimpleNode* Control() const { return control_; }

  // "STARTVAR", "STOPVAR".
  void ExeMethod(const std::string& name) override;
  // After the script node's tick: the delay, then the run (see the .cpp).
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

 protected:
  ~TVariator() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

  // Writes the value at the current progress into the control and answers it.
  virtual float Apply() { return Value(); }
  // begin + f(progress) * (end - begin).
  float Value();
  // f(progress) of the variator's curve ("EXTERNAL" asks the scripts).
  float Curve();
  // The control changed (null when gone): classes keep their typed view of it.
  virtual void OnControl(TSimpleNode*) {}
  // The begin and end values: integers, or hexadecimal ARGB for the colours.
  virtual void SetEnds(const std::string& key, const std::string& value);
  virtual std::string EndText(int32_t v) const { return std::to_string(v); }

  void SetControl(TSimpleNode* node);

  int32_t begin_ = 0;
  int32_t end_ = 100;

 private:
  void SetNextVar(TVariator* next);
  void SetControlName(const std::string& name);
  void SetFunctionName(const std::string& name);
  void SetNextVarName(const std::string& name);
  // The run that ended: the next repeat, or the end of the animation.
  void EndRun();

  TSimpleNode* control_ = nullptr;
  TVariator* nextVar_ = nullptr;
  bool forward_ = true;
  bool reverse_ = false;
  bool paused_ = false;
  TVarCurve curve_ = TVarCurve::Line;
  int32_t repeatsLeft_ = 0;
  int32_t delayLeftMs_ = 0;
  int32_t timeLeftMs_ = 0;
  float progress_ = 0;
  int32_t timeMs_ = 1000;
  int32_t activationMs_ = 0;
  int32_t repeat_ = 1;
  std::string extFunc_;
  std::string onComplete_;
};

// A variator whose control is seen as class T (null when it is not one).
template <class T>
class TVarOn : public TVariator {
 protected:
  void OnControl(TSimpleNode* node) override { target_ = dynamic_cast<T*>(node); }
  T* target_ = nullptr;
};

#define VL_VARIATOR(cls, target)          \
  class cls : public TVarOn<target> {     \
    VL_NODE_CLASS(cls)                    \
                                          \
   protected:                             \
    float Apply() override;               \
  };

// The rectangle, rounded.
VL_VARIATOR(TVarLeft, TRectNode)
VL_VARIATOR(TVarTop, TRectNode)
VL_VARIATOR(TVarWidth, TRectNode)
VL_VARIATOR(TVarHeight, TRectNode)
// The opacity: value / 100.
VL_VARIATOR(TVarOpacity, TOpacityNode)
// The angle: value / 1000 radians.
VL_VARIATOR(TVarAngle, TTransformNode)
// The picture rectangle of an image node, rounded.
VL_VARIATOR(TVarImageLeft, TImageNode)
VL_VARIATOR(TVarImageTop, TImageNode)
VL_VARIATOR(TVarImageWidth, TImageNode)
VL_VARIATOR(TVarImageHeight, TImageNode)
// The font size of a label, rounded; the lines are not laid out again.
VL_VARIATOR(TVarFontSize, TLabelNode)
#undef VL_VARIATOR

// The colour variators: "BEGINVALUE" and "ENDVALUE" are hexadecimal ARGB
// without the "$" (six digits leave alpha 0); each channel is mixed by f(t).
template <class T>
class TVarColourOn : public TVarOn<T> {
 protected:
  void SetEnds(const std::string& key, const std::string& value) override {
    int32_t v = 0;
    if (!TryTextToInt("$" + value, v)) return this->PropertyFault("TVarColor", false, key, value);
    (key == "BEGINVALUE" ? this->begin_ : this->end_) = v;
  }
  std::string EndText(int32_t v) const override { return ColourText(static_cast<uint32_t>(v)); }
  uint32_t Mixed() {
    return MixColour(static_cast<uint32_t>(this->begin_), static_cast<uint32_t>(this->end_), this->Curve());
  }
};

class TVarColor : public TVarColourOn<TPolygonNode> {
  VL_NODE_CLASS(TVarColor)

 protected:
  float Apply() override;
};
class TVarFrameColor : public TVarColourOn<TPolygonNode> {
  VL_NODE_CLASS(TVarFrameColor)

 protected:
  float Apply() override;
};
class TVarImageColor : public TVarColourOn<TImageNode> {
  VL_NODE_CLASS(TVarImageColor)

 protected:
  float Apply() override;
};
class TVarTextColor : public TVarColourOn<TLabelNode> {
  VL_NODE_CLASS(TVarTextColor)

 protected:
  float Apply() override;
};

// The game camera's field of view := value (degrees). Its control is the
// variator itself, so it needs no "CONTROL".
class TVarFOV : public TVariator {
  VL_NODE_CLASS(TVarFOV)

 public:
  TVarFOV();

 protected:
  float Apply() override;
};
