// The script node: input events run Lua texts with slf set to the node's
// name; the node's hot key, its periodic tick script and named methods. The
// var node starts and stops the variators among its children.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "ui/IE_SensNode.h"

// The events, in the order of their texts.
enum TNodeEvent : uint8_t {
  NE_MOUSECLICK,
  NE_MOUSEDBLCLICK,
  NE_MOUSEDOWN,
  NE_LMOUSEDOWN,
  NE_MMOUSEDOWN,
  NE_RMOUSEDOWN,
  NE_MOUSEUP,
  NE_LMOUSEUP,
  NE_MMOUSEUP,
  NE_RMOUSEUP,
  NE_MOUSEOVER,
  NE_MOUSEOUT,
  NE_MOUSEWHEELUP,
  NE_MOUSEWHEELDOWN,
  NE_MOUSEMOVE,
  NE_KEYDOWN,
  NE_KEYUP,
  NE_TICK,
  NE_COUNT
};
// The property key of each event.
inline constexpr const char* kNodeEventKeys[] = {
    "ONMOUSECLICK",     "ONMOUSEDBLCLICK", "ONMOUSEDOWN", "ONLMOUSEDOWN",     "ONMMOUSEDOWN", "ONRMOUSEDOWN",
    "ONMOUSEUP",        "ONLMOUSEUP",      "ONMMOUSEUP",  "ONRMOUSEUP",       "ONMOUSEOVER",  "ONMOUSEOUT",
    "ONMOUSEWHEELUP",   "ONMOUSEWHEELDOWN", "ONMOUSEMOVE", "ONKEYDOWN",       "ONKEYUP",      "ONTICK"};
static_assert(std::size(kNodeEventKeys) == NE_COUNT);

class TScriptNode : public TSensNode {
  VL_NODE_CLASS(TScriptNode)

 public:
  // Runs a Lua text as this node's script (slf = the node's name); an empty
  // text does nothing.
  void RunScript(const std::string& text);
  // "ON..." runs that event's text; any other name goes to ExeMethod.
  void RunMethod(const std::string& name);
  // The node's own methods; unknown names are an interface fault (level 2).
  virtual void ExeMethod(const std::string& name);
  void SetTickTime(int32_t ms);
  const std::string& EventText(TNodeEvent e) const { return events_[e]; }
  int32_t HotKey() const { return hotKey_; }
  uint8_t HotKeyModifiers() const { return hotKeyMods_; }

  bool AcceptsWheel() override;
  void OnWheelUp() override { RunEvent(NE_MOUSEWHEELUP); }
  void OnWheelDown() override { RunEvent(NE_MOUSEWHEELDOWN); }
  void OnMouseMove(int, int) override { RunEvent(NE_MOUSEMOVE); }
  void OnMouseOver() override;
  void OnMouseOut() override;
  void OnMouseDown(int x, int y, int button) override;
  void OnMouseUp(int x, int y, int button) override;
  void OnClick() override { RunEvent(NE_MOUSECLICK); }
  void OnDblClick() override { RunEvent(NE_MOUSEDBLCLICK); }
  bool OnKeyDown(int key) override { return RunKey(key, NE_KEYDOWN); }
  bool OnKeyUp(int key) override { return RunKey(key, NE_KEYUP); }
  // Runs the tick text every tick time (every tick when 0); the overshoot is dropped.
  void Tick(int dt) override;
  // While there is a tick text or the tick time counts down.
  bool TimersRunning() const override { return !events_[NE_TICK].empty() || tickCountdown_ > 0; }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;
  void RunEvent(TNodeEvent e) { RunScript(events_[e]); }
  // The button's own text of a press (left: NE_LMOUSEDOWN) or release (NE_LMOUSEUP).
  void RunButtonEvent(int button, TNodeEvent left);
  // The key event of the hot key, pressed with exactly its modifiers.
  bool RunKey(int key, TNodeEvent e);

  std::array<std::string, NE_COUNT> events_;
  int32_t hotKey_ = -1;
  uint8_t hotKeyMods_ = 0;
  int32_t tickTime_ = 0;
  int32_t tickCountdown_ = 0;
};

// What a var node asks of its children, the variators.
class IVariatorControl {
 public:
  virtual void StartVar() = 0;
  virtual void StopVar() = 0;

 protected:
  ~IVariatorControl() = default;
};

class TVarNode : public TScriptNode {
  VL_NODE_CLASS(TVarNode)

 public:
  // "STARTVAR" starts every variator child and ticks the node; "STOPVAR"
  // stops them and unticks it.
  void ExeMethod(const std::string& name) override;
};
