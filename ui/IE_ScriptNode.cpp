/*
 * Runs the script texts attached to a node's events. SetKey stores the texts in a table indexed by
 * event, and the mouse, key and tick handlers pick an entry from it after the base class has done
 * its part. Ticks need a further step: a node with a tick text or a tick time has to announce its
 * work through NoteTickWork. The variator holder at the end adds two methods to the same dispatch.
 */
#include "ui/IE_ScriptNode.h"

#include <exception>

#include "core/misc.h"
#include "ui/IE_iTools.h"

void TScriptNode::RunScript(const std::string& text) {
  if (!text.empty()) iTools()->RunNodeScript(Name(), text);
}

void TScriptNode::RunMethod(const std::string& name) {
  const std::string upper = UpperCase(name);
  // Names that begin with ON are events, whose text is read as a property and run; other names are
  // methods. The name is put in capitals first, so onTick and ONTICK are the same.
  if (upper.compare(0, 2, "ON") == 0) {
    std::string text;
    if (GetProperty(upper, text)) RunScript(text);
  } else {
    ExeMethod(upper);
  }
}

// The end of the chain: a class with methods of its own overrides this, handles its names and
// passes the rest on here.
void TScriptNode::ExeMethod(const std::string& name) {
  iTools()->ReportError("TScriptNode.ExeMethod fault - unknow Method: " + name, NodeFault::EndsGame);
}

bool TScriptNode::AcceptsWheel() {
  return !events_[NE_MOUSEWHEELUP].empty() || !events_[NE_MOUSEWHEELDOWN].empty();
}

void TScriptNode::OnMouseOver() {
  TSensNode::OnMouseOver();
  RunEvent(NE_MOUSEOVER);
}

void TScriptNode::OnMouseOut() {
  TSensNode::OnMouseOut();
  RunEvent(NE_MOUSEOUT);
}

void TScriptNode::OnMouseDown(int x, int y, int button) {
  TSensNode::OnMouseDown(x, y, button);
  RunEvent(NE_MOUSEDOWN);
  // The text for any button runs first, then the one for the pressed button.
  RunButtonEvent(button, NE_LMOUSEDOWN);
}

void TScriptNode::OnMouseUp(int x, int y, int button) {
  // The click decision comes first, so the click text runs before the release texts.
  TSensNode::OnMouseUp(x, y, button);
  RunEvent(NE_MOUSEUP);
  RunButtonEvent(button, NE_LMOUSEUP);
}

void TScriptNode::RunButtonEvent(int button, TNodeEvent left) {
  // The left, middle and right texts follow each other in the event order.
  static_assert(NE_MMOUSEDOWN == NE_LMOUSEDOWN + 1 && NE_RMOUSEDOWN == NE_LMOUSEDOWN + 2);
  static_assert(NE_MMOUSEUP == NE_LMOUSEUP + 1 && NE_RMOUSEUP == NE_LMOUSEUP + 2);
  // left is the first of three neighbouring events, so the right button with NE_LMOUSEUP gives
  // NE_RMOUSEUP. Other buttons give -1 and run nothing further.
  const int offset = button == MB_LEFT ? 0 : button == MB_MIDDLE ? 1 : button == MB_RIGHT ? 2 : -1;
  if (offset >= 0) RunEvent(static_cast<TNodeEvent>(left + offset));
}

bool TScriptNode::RunKey(int key, TNodeEvent e) {
  // A negative hot key means none is set. The modifiers must match exactly, so an extra one held
  // down stops the match; false tells the caller that nothing was run.
  if (hotKey_ < 0 || key != hotKey_ || events_[e].empty() || iTools()->GetKeyModifiers() != hotKeyMods_) return false;
  RunEvent(e);
  return true;
}

void TScriptNode::SetTickTime(int32_t ms) {
  // Setting the time also restarts the countdown. A time of 0 lets the text run on each tick.
  tickTime_ = tickCountdown_ = ms;
  if (tickCountdown_ > 0) NoteTickWork();
}

void TScriptNode::Tick(int dt) {
  if (tickCountdown_ > 0) {
    tickCountdown_ -= dt;
    if (tickCountdown_ > 0) return;
    // With a time of 100 and ticks of 40 the countdown goes 60, 20, -20, and the text runs on the
    // third tick. The overshoot is dropped, and a long tick runs the text only once. The reload
    // precedes the text, so a TICKTIME set by the text itself is not overwritten.
    tickCountdown_ = tickTime_;
  }
  RunEvent(NE_TICK);
}

void TScriptNode::CopyTo(TSimpleNode* target) {
  TSensNode::CopyTo(target);
  auto* t = dynamic_cast<TScriptNode*>(target);
  if (!t) return;
  t->events_ = events_;
  t->hotKey_ = hotKey_;
  t->hotKeyMods_ = hotKeyMods_;
  // The setter is used so that the copy starts with a full countdown instead of the remainder of
  // this one.
  t->SetTickTime(tickTime_);
  // SetTickTime announces work only for a time above 0, so a copy with a tick text but no time
  // needs its own announcement.
  if (!t->events_[NE_TICK].empty()) t->NoteTickWork();
}

bool TScriptNode::SetKey(const std::string& key, const std::string& value) {
  try {
    for (size_t e = 0; e < NE_COUNT; ++e)
      if (key == kNodeEventKeys[e]) {
        events_[e] = value;
        // Clearing the text announces nothing.
        if (e == NE_TICK && !value.empty()) NoteTickWork();
        return true;
      }
    if (key == "TICKTIME") return SetTickTime(IntValue(value)), true;
  } catch (const std::exception&) {
    PropertyFault("TScriptNode", false, key, value);
    return true;
  }
  return TSensNode::SetKey(key, value);
}

bool TScriptNode::GetKey(const std::string& key, std::string& value) {
  for (size_t e = 0; e < NE_COUNT; ++e)
    if (key == kNodeEventKeys[e]) return value = events_[e], true;
  if (key == "TICKTIME") return value = std::to_string(tickTime_), true;
  return TSensNode::GetKey(key, value);
}

void TVarNode::ExeMethod(const std::string& name) {
  // The names are compared in capitals because RunMethod passes them on that way.
  const bool start = name == "STARTVAR";
  if (!start && name != "STOPVAR") return TScriptNode::ExeMethod(name);
  // Only direct children are reached, and those without the variator interface are passed over.
  for (TSimpleNode* child : Children())
    if (auto* v = dynamic_cast<IVariatorControl*>(child)) start ? v->StartVar() : v->StopVar();
  SetTicked(start);
}
