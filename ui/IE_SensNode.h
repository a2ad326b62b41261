// The input-sensitive node: the switches of every visible control, the empty
// input handlers, and the tree walkers that decide which node gets a button,
// a wheel turn, a move or a key, and in which order the tree ticks and draws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ui/IE_SimpleNode.h"

// Tree dump filters: which nodes each walker can reach (0 "ALL" .. 6 "TICK").
enum TDumpFilter : uint8_t {
  DF_ALL,
  DF_MOUSEWELL,
  DF_KEYBUTTON,
  DF_MOUSEBUTTON,
  DF_MOUSEMOVE,
  DF_PAINT,
  DF_TICK,
};
inline constexpr const char* kDumpFilterWords[] = {"ALL",      "MOUSEWELL", "KEYBUTTON", "MOUSEBUTTON",
                                                   "MOUSEMOVE", "PAINT",     "TICK"};
// The filter of a word (any case), -1 for an unknown word.
int DumpFilterOf(const std::string& word);

// Mouse buttons.
enum : int { MB_LEFT = 0, MB_RIGHT = 1, MB_MIDDLE = 2 };

class TSensNode : public TSimpleNode {
  VL_NODE_CLASS(TSensNode)

 public:
  TSensNode* AsSens() override { return this; }

  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  bool Focused() const { return focused_; }
  bool Ticked() const { return ticked_; }
  bool Pressed() const { return pressed_; }
  bool Over() const { return over_; }
  void SetEnabled(bool on) { enabled_ = on; }
  // A node ticked again joins the ticks of its parents (NoteTickWork).
  void SetTicked(bool on);

  // Handlers, empty here (coordinates on the 1024 x 768 layout).
  virtual void SetVisible(bool on) {
    NoteInterfaceChange();
    visible_ = on;
  }
  virtual bool HitTest() { return false; }
  virtual bool AcceptsWheel() { return false; }
  virtual void OnWheelUp() {}
  virtual void OnWheelDown() {}
  virtual void OnWheel(int) {}
  virtual void OnMouseMove(int, int) {}
  virtual void OnMouseOver() { over_ = true; }
  virtual void OnMouseOut() { over_ = pressed_ = false; }
  virtual void OnMouseDown(int, int, int) { pressed_ = true; }
  // A release after a press on this node is a click (a double click while the
  // desktop's double-click flag is set).
  virtual void OnMouseUp(int x, int y, int button);
  virtual void OnClick() {}
  virtual void OnDblClick() {}
  virtual bool OnKeyDown(int) { return false; }
  virtual bool OnKeyUp(int) { return false; }
  virtual void Tick(int) {}
  // Whether the timers a class keeps for its Tick run (a tick script, a
  // fade, a flash, a spin): each class that has its own Tick says so with
  // its own TimersRunning, and a node of a class whose Tick does more than
  // its timers counts as running always.
  virtual bool TimersRunning() const { return false; }
  virtual void Draw() {}
  virtual void UpdateGeometry() {}

  // The children [first, last) that the draw and geometry walks visit,
  // asked after the node's own Draw or UpdateGeometry: every one here; a
  // list leaves out its rows off the screen.
  virtual std::pair<size_t, size_t> ChildrenInView() { return {0, Children().size()}; }

  // Walkers. Children are visited last to first where the topmost must win.
  TSensNode* WheelWalk(int delta);
  TSensNode* KeyWalk(int key, bool up);
  void MoveWalk(int x, int y);
  TSensNode* ButtonWalk(int x, int y, bool up, int button);
  void DrawWalk();
  // Draws the visible direct children named "CursorLayer".
  void DrawCursorLayer();
  void GeometryWalk(bool all);
  // Tick, then the ticked children that have something to do in a tick
  // (their timers run, or their children's do), last to first. A child that
  // leaves during the walk is not ticked after it left; one that joins is
  // ticked in the same walk when it stands before the child being ticked.
  void TickWalk(int dt);
  // Whether a tick of the node or its ticked children would do something.
  bool HasTickWork() const;
  // The node's tick has something to do from now on (a timer started, a
  // child came): it joins its parent's children to tick, and the parent its
  // own, up to a node that is no TSensNode. Called where a timer starts;
  // the walk lets a node go once a tick finds nothing left to do.
  void NoteTickWork();

  // The dump follows the tool object's filter.
  bool IncludeInDump() override;
  bool DumpChildren() override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;
  // Whether the node has every switch the dump filter needs.
  bool Meets(uint8_t needs) const;
  // A child joins the children to tick when it comes; one that goes leaves them.
  void ChildJoined(TSimpleNode* child) override;
  void ChildLeft(TSimpleNode* child) override;

  bool visible_ = true;
  bool enabled_ = true;
  bool focused_ = true;
  bool pressed_ = false;
  bool over_ = false;

 private:
  // A child to tick at its ChildOrder; a gap (null) where one was let go,
  // so that letting go moves nothing.
  struct TTickEntry {
    int64_t order;
    TSensNode* node;
  };
  // Puts the child among the children to tick; false when it was there.
  bool JoinTicks(TSensNode* child);
  // Leaves a gap at the place; the gaps go once they are most of the entries.
  void LetGo(size_t place);
  // The first place in ticking_ at or after that order.
  size_t TickPlace(int64_t order) const;
  // Whether TimersRunning tells all the node's Tick does (asked once).
  bool TicksTimersAlone() const;

  bool ticked_ = true;
  mutable int8_t timersAlone_ = -1;  // unknown until asked
  // The children that may have something to do in a tick, in child order:
  // a superset of the ticked ones that have.
  std::vector<TTickEntry> ticking_;
  size_t tickGaps_ = 0;
};

// Whether the node class's Tick is the timers' of its base classes alone,
// so that TimersRunning tells whether a tick does anything. Nodes of other
// classes (and of classes made elsewhere, as tests' nodes) tick always.
bool TickIsTimersAlone(const std::type_info& nodeClass);
