// Heads-up widgets that show values of game objects: the two-part value bar
// that fills with a value and changes colour by thirds, the same bar bound to
// one gauge of an object or to a ship's shield, armour and hull together, and
// labels for an object's speed, its distance to the player's ship, a gauge as
// digits or percent, how many objects target it and the player's kill count.
#pragma once
#include <cstdint>
#include <string>

#include "core/ObjectRef.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_HudWidgets.h"

class TBaseGameObject;
class TBaseGameSceneObject;
class TGameObjectParam;

// The bar's direction word (any case); -1 for a word that is none of them.
enum : uint8_t { BAR_LEFTRIGHT = 0, BAR_RIGHTLEFT = 1, BAR_UPDOWN = 2, BAR_DOWNUP = 3 };
int BarDirectionOf(const std::string& word);

// Which of a bar's three colours a value takes: 0 above 0.5 (the "_100"
// colour), 1 above 0.25 ("_50"), 2 otherwise ("_25").
int BarColourIndex(float value);

// The bar: its children "Bar_1" and "Bar_2" share its width, the first
// round(width x value) from the left, the second the rest, whatever the
// direction says.
class TActiveHelperBar : public TMegaButton, public IHudValueBar {
  VL_NODE_CLASS(TActiveHelperBar)

 public:
  void SetBarValue(float value) override { value_ = value; }
  float BarValue() const { return value_; }
  uint8_t Direction() const { return direction_; }

  // Looks the two bars up on the first call, refreshes the value, lays the
  // bars out and colours them.
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  // The value from whatever the bar shows; nothing here.
  virtual void RefreshValue() {}

  float value_ = 0;

 private:
  // A child bar found by name, or null (reported) when there is none.
  TInterfaceRef<TImageNode> FindBar(const char* name);
  // Places the bar at (left, 0) width x height, its picture as wide (and as
  // high when fullImage), in the colour.
  static void Lay(TImageNode* bar, int32_t left, int32_t width, int32_t height, bool fullImage, uint32_t colour);

  uint8_t direction_ = BAR_LEFTRIGHT;
  bool looked_ = false;
  TInterfaceRef<TImageNode> bar1_, bar2_;
  uint32_t colours1_[3] = {}, colours2_[3] = {};
};

// The bar bound to one gauge of an object: once both the gauge name and the
// object handle are set, the node is bound to that gauge and the handle text
// is cleared (a new gauge name needs a new object). Value: cur / max.
class TAHObjParamBar : public TActiveHelperBar {
  VL_NODE_CLASS(TAHObjParamBar)

 public:
  const std::string& ParamId() const { return paramId_; }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  void RefreshValue() override;

 private:
  void Bind();

  std::string paramId_;
  std::string objectText_;
  TGameObjectParam* gauge_ = nullptr;  // valid while it is the bound object
};

// The bar of a ship's shield, armour and hull together, bound to the ship
// through the object node. When the value falls and the bar's parent has
// exactly three children, the third (a flash node) flashes: steadily at 300
// while the shield is at most 0.3 of the hull's maximum, else a timed flash
// at 100.
class TAHObjComplexParamBar : public TActiveHelperBar {
  VL_NODE_CLASS(TAHObjComplexParamBar)

 public:
  bool Critical() const { return critical_; }

 protected:
  void RefreshValue() override;

 private:
  float lastValue_ = -1;
  bool critical_ = true;
};

// The speed of the bound object, rounded, as the label.
class TAHSpeed : public TMegaButton {
  VL_NODE_CLASS(TAHSpeed)

 public:
  void Tick(int dt) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  TInterfaceRef<TBaseGameObject> object_;
  int64_t shown_ = INT64_MIN;
};

// The surface distance of the bound object to the player's ship as the
// label; a second object is held and not otherwise used.
class TAHRange : public TMegaButton {
  VL_NODE_CLASS(TAHRange)

 public:
  TEngineObject* SecondObject() const { return second_.Get(); }
  void Tick(int dt) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  TInterfaceRef<TBaseGameSceneObject> object_;
  TInterfaceRef<TEngineObject> second_;
  int64_t shown_ = INT64_MIN;
};

// Labels made ticked and not enabled for input.
class TCounterLabel : public TLabelNode {
  VL_NODE_CLASS(TCounterLabel)

 public:
  TCounterLabel();

 protected:
  // Sets the text only when it changes.
  void Show(const std::string& text);
};

// The player's kills: (count + 1000) from its second digit, three long ("007").
class TFragCounterNode : public TCounterLabel {
  VL_NODE_CLASS(TFragCounterNode)

 public:
  static std::string CounterText(int32_t kills);
  void Tick(int dt) override;
};

// How many live links the bound game object's "targeted" list holds; empty
// for none.
class TTargetedCounterNode : public TCounterLabel {
  VL_NODE_CLASS(TTargetedCounterNode)

 public:
  void Tick(int dt) override;
};

// The surface distance of the bound object to the player's ship (at least
// 0); "GameObj=nil" while unbound.
class TDistanceNode : public TCounterLabel {
  VL_NODE_CLASS(TDistanceNode)

 public:
  void Tick(int dt) override;
};

// A gauge of an object as digits (its cur, at least 0, rounded) or percent
// of its max; "ParamObj=nil" while no gauge is bound. Binding needs both the
// gauge name and the object.
class TGamePropertyNode : public TCounterLabel {
  VL_NODE_CLASS(TGamePropertyNode)

 public:
  enum : uint8_t { kDigits = 0, kPercent = 1 };
  // The texts of the two modes; a max of 0 shows 0%.
  static std::string GaugeText(uint8_t mode, float cur, float max);
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  void Bind();

  uint8_t mode_ = kDigits;
  std::string paramId_;
  TInterfaceRef<TBaseGameObject> object_;
  TInterfaceRef<TGameObjectParam> gauge_;
};
