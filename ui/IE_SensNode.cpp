/*
 * Carries input, drawing, geometry updates and ticks through a tree of nodes, and keeps the
 * switches that bar a node from them. The button and wheel walks ask the children before the node,
 * last child first, and end at the first node that takes the event; the key walk asks the node
 * before its children. Ticks follow a separate list, ticking_, sorted by child order. NoteTickWork
 * enters a node there and in the lists above it, while TickWalk and ChildLeft take it out, so idle
 * branches cost nothing until a timer, a new child or SetTicked brings them back.
 */
#include "ui/IE_SensNode.h"

#include <algorithm>
#include <exception>

#include "core/misc.h"
#include "ui/IE_iTools.h"

// The position of the word is the TDumpFilter value, so kDumpFilterWords must keep the order of
// that enum.
int DumpFilterOf(const std::string& word) {
  const std::string w = UpperCase(word);
  for (int i = 0; i < static_cast<int>(std::size(kDumpFilterWords)); ++i)
    if (w == kDumpFilterWords[i]) return i;
  return -1;
}

// A press that leaves the node before the release gives no click, since the base OnMouseOut clears
// pressed_. The flag falls after the handler, so OnClick and OnDblClick still see it set.
void TSensNode::OnMouseUp(int, int, int) {
  if (pressed_) {
    if (iTools()->IsDoubleClick())
      OnDblClick();
    else
      OnClick();
  }
  pressed_ = false;
}

// A hidden or disabled node shuts off its whole subtree. The children are asked before the node's
// own HitTest, so a child lying outside its parent's area can still take the turn.
TSensNode* TSensNode::WheelWalk(int delta) {
  if (!enabled_ || !visible_) return nullptr;
  const auto& list = Children();
  for (size_t i = list.size(); i-- > 0;)
    if (TSensNode* child = list[i]->AsSens())
      if (TSensNode* took = child->WheelWalk(delta)) return took;
  if (!HitTest() || !AcceptsWheel()) return nullptr;
  OnWheel(delta);
  // A delta of 0 goes to OnWheelDown.
  if (delta > 0)
    OnWheelUp();
  else
    OnWheelDown();
  return this;
}

// Being hit is enough to take the button: the walk ends here even when the handler does nothing,
// and nodes below get nothing.
TSensNode* TSensNode::ButtonWalk(int x, int y, bool up, int button) {
  if (!enabled_ || !visible_) return nullptr;
  const auto& list = Children();
  for (size_t i = list.size(); i-- > 0;)
    if (TSensNode* child = list[i]->AsSens())
      if (TSensNode* took = child->ButtonWalk(x, y, up, button)) return took;
  if (!HitTest()) return nullptr;
  if (up)
    OnMouseUp(x, y, button);
  else
    OnMouseDown(x, y, button);
  return this;
}

// Nobody takes a move: all enabled, visible nodes under the pointer get it, overlapping ones
// included.
void TSensNode::MoveWalk(int x, int y) {
  if (!visible_ || !enabled_) return;
  if (HitTest()) {
    if (!over_) OnMouseOver();
    OnMouseMove(x, y);
  } else {
    if (over_) OnMouseOut();
    // Cleared here as well, so that an override of OnMouseOut that skips the base is not called
    // again at the next move.
    over_ = false;
  }
  for (TSimpleNode* child : Children())
    if (TSensNode* s = child->AsSens()) s->MoveWalk(x, y);
}

// Visibility is not asked, so a hidden node can still take keys, such as a hot key.
TSensNode* TSensNode::KeyWalk(int key, bool up) {
  if (!enabled_) return nullptr;
  if (up ? OnKeyUp(key) : OnKeyDown(key)) return this;
  const auto& list = Children();
  for (size_t i = list.size(); i-- > 0;)
    if (TSensNode* child = list[i]->AsSens())
      if (TSensNode* took = child->KeyWalk(key, up)) return took;
  return nullptr;
}

// The node's own visible_ is not tested; the caller decides that. Draw comes before
// ChildrenInView, which may rest on what Draw worked out.
void TSensNode::DrawWalk() {
  Draw();
  // A released child waits for the end of the frame to be freed: it is gone.
  const auto& list = Children();
  const auto [first, last] = ChildrenInView();
  // The size is asked again at each step, because drawing a child may shorten the list below last.
  for (size_t i = first; i < last && i < list.size(); ++i)
    if (TSensNode* s = list[i]->AsSens(); s && s->visible_ && !s->IsReleased()) s->DrawWalk();
}

void TSensNode::DrawCursorLayer() {
  for (TSimpleNode* child : Children())
    if (TSensNode* s = child->AsSens(); s && s->visible_ && s->Name() == "CursorLayer") s->DrawWalk();
}

void TSensNode::GeometryWalk(bool all) {
  if (!all && !visible_) return;
  UpdateGeometry();
  const auto& list = Children();
  const auto [first, last] = ChildrenInView();
  for (size_t i = first; i < last && i < list.size(); ++i)
    if (TSensNode* s = list[i]->AsSens()) s->GeometryWalk(all);
}

// Switching off leaves the entry in the parent's list; the parent's next TickWalk skips the node
// and lets it go.
void TSensNode::SetTicked(bool on) {
  if (on == ticked_) return;
  ticked_ = on;
  if (on) NoteTickWork();
}

bool TSensNode::TicksTimersAlone() const {
  // Cached for the life of the node. It must not be asked in a constructor, where typeid still
  // names the base class and that answer would stick.
  if (timersAlone_ < 0) timersAlone_ = TickIsTimersAlone(typeid(*this)) ? 1 : 0;
  return timersAlone_ == 1;
}

bool TSensNode::HasTickWork() const {
  // More entries than gaps means at least one child is still listed.
  return ticking_.size() > tickGaps_ || !TicksTimersAlone() || TimersRunning();
}

size_t TSensNode::TickPlace(int64_t order) const {
  // Children come last most often.
  if (ticking_.empty() || ticking_.back().order < order) return ticking_.size();
  const auto at = std::partition_point(ticking_.begin(), ticking_.end(),
                                       [order](const TTickEntry& e) { return e.order < order; });
  return static_cast<size_t>(at - ticking_.begin());
}

// False ends the climb in NoteTickWork. That is enough, because a ticked node with a listed child
// has tick work and so stays listed in its own parent.
bool TSensNode::JoinTicks(TSensNode* child) {
  // An order is never given twice under one parent: a gap of that order was this child's.
  const int64_t order = child->ChildOrder();
  const size_t at = TickPlace(order);
  if (at < ticking_.size() && ticking_[at].order == order) {
    if (ticking_[at].node) return false;
    ticking_[at].node = child;
    --tickGaps_;
    return true;
  }
  ticking_.insert(ticking_.begin() + static_cast<std::ptrdiff_t>(at), {order, child});
  return true;
}

void TSensNode::LetGo(size_t place) {
  ticking_[place].node = nullptr;
  // With 4 entries the gaps stay at 1 and 2 and are swept at the third (6 > 4); a lone entry is
  // swept at once. Places found before the call may be wrong after it.
  if (++tickGaps_ * 2 <= ticking_.size()) return;
  std::erase_if(ticking_, [](const TTickEntry& e) { return !e.node; });
  tickGaps_ = 0;
}

void TSensNode::NoteTickWork() {
  TSensNode* node = this;
  // The order test stops at a node whose parent_ is set but which is not in the list yet, as while
  // CreateChild or CopyTo builds it; ChildJoined enters it later.
  for (TSimpleNode* p = Parent(); p && node->ChildOrder() != kNotAChild; p = p->Parent()) {
    TSensNode* parent = p->AsSens();
    if (!parent || !parent->JoinTicks(node)) return;
    node = parent;
  }
}

void TSensNode::ChildJoined(TSimpleNode* child) {
  // What the newcomer does is told by its first tick.
  if (TSensNode* s = child->AsSens(); s && JoinTicks(s)) NoteTickWork();
}

void TSensNode::ChildLeft(TSimpleNode* child) {
  // By order and address alone: the child may be half destroyed.
  const size_t at = TickPlace(child->ChildOrder());
  if (at < ticking_.size() && ticking_[at].node && static_cast<TSimpleNode*>(ticking_[at].node) == child) LetGo(at);
}

void TSensNode::TickWalk(int dt) {
  Tick(dt);
  // Found again by order after each child's walk: the walk may add and
  // remove children, and start or end the work of others.
  for (size_t i = ticking_.size(); i > 0;) {
    // A copy, since the child's walk may make ticking_ grow and move its entries.
    const TTickEntry entry = ticking_[i - 1];
    if (!entry.node) {
      --i;
      continue;
    }
    TSensNode* child = entry.node;
    if (child->ticked_) child->TickWalk(dt);
    // With orders 0, 1, 2 the walk of order 2 gives place 2 again, so order 1 is next. A child
    // added at the end meanwhile lies past that place and waits for the next walk.
    i = TickPlace(entry.order);
    // An unticked child is let go too: ticked again, it comes back (SetTicked).
    if (i < ticking_.size() && ticking_[i].node == child && !(child->ticked_ && child->HasTickWork())) {
      LetGo(i);
      i = TickPlace(entry.order);  // the gaps may have gone
    }
  }
}

namespace {
// What a node must be for each dump filter: to be written, to be descended into.
enum : uint8_t { kNeedEnabled = 1, kNeedVisible = 2, kNeedTicked = 4 };
struct FilterNeeds {
  uint8_t written, descended;
};
// One row for each word of kDumpFilterWords, in the same order. KEYBUTTON asks for enabled alone
// because KeyWalk ignores visibility, PAINT for visible alone as DrawWalk does.
constexpr FilterNeeds kFilterNeeds[] = {
    {0, 0},
    {kNeedEnabled | kNeedVisible, kNeedEnabled | kNeedVisible},
    {kNeedEnabled, kNeedEnabled},
    {kNeedEnabled | kNeedVisible, kNeedEnabled | kNeedVisible},
    {kNeedEnabled | kNeedVisible, kNeedVisible},
    {kNeedVisible, kNeedVisible},
    {kNeedTicked, kNeedTicked},
};
static_assert(std::size(kFilterNeeds) == std::size(kDumpFilterWords));

const FilterNeeds& NeedsOfFilter() {
  const uint8_t f = iTools()->treeFilter;
  // A filter value past the table falls back to row 0, which lets all nodes through.
  return kFilterNeeds[f < std::size(kFilterNeeds) ? f : 0];
}
}  // namespace

// A switch that is not asked for counts as met, so needs of 0 accept any node.
bool TSensNode::Meets(uint8_t needs) const {
  return (!(needs & kNeedEnabled) || enabled_) && (!(needs & kNeedVisible) || visible_) &&
         (!(needs & kNeedTicked) || ticked_);
}

bool TSensNode::IncludeInDump() { return Meets(NeedsOfFilter().written); }

bool TSensNode::DumpChildren() { return Meets(NeedsOfFilter().descended); }

// pressed_ and over_ are not copied, as they belong to the pointer's dealings with the source
// node. Visibility and ticking go through their setters, so that overrides run and the target
// joins its parent's ticks.
void TSensNode::CopyTo(TSimpleNode* target) {
  TSimpleNode::CopyTo(target);
  TSensNode* t = target->AsSens();
  if (!t) return;
  t->SetVisible(visible_);
  t->enabled_ = enabled_;
  t->focused_ = focused_;
  t->SetTicked(ticked_);
}

bool TSensNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ENABLED") return enabled_ = BoolValue(value), true;
    if (key == "VISIBLE") return SetVisible(BoolValue(value)), true;
    if (key == "FOCUSED") return focused_ = BoolValue(value), true;
    if (key == "TICKED") return SetTicked(BoolValue(value)), true;
  } catch (const std::exception&) {
    PropertyFault("TSensNode", false, key, value);
    // The key was known and the fault is reported, so the base class must not report it a second
    // time.
    return true;
  }
  return TSimpleNode::SetKey(key, value);
}

bool TSensNode::GetKey(const std::string& key, std::string& value) {
  if (key == "ENABLED") return value = BoolToStr01(enabled_), true;
  if (key == "VISIBLE") return value = BoolToStr01(visible_), true;
  if (key == "FOCUSED") return value = BoolToStr01(focused_), true;
  if (key == "TICKED") return value = BoolToStr01(ticked_), true;
  return TSimpleNode::GetKey(key, value);
}
