// The input-sensitive node: the switches of every visible control, the empty
// input handlers, and the tree walkers that decide which node gets a button,
// a wheel turn, a move or a key, and in which order the tree ticks and draws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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
  void SetTicked(bool on) { ticked_ = on; }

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
  void TickWalk(int dt);

  // The dump follows the tool object's filter.
  bool IncludeInDump() override;
  bool DumpChildren() override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;
  // Whether the node has every switch the dump filter needs.
  bool Meets(uint8_t needs) const;

  bool visible_ = true;
  bool enabled_ = true;
  bool focused_ = true;
  bool ticked_ = true;
  bool pressed_ = false;
  bool over_ = false;
};
