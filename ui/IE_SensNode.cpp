#include "ui/IE_SensNode.h"

#include <exception>

#include "core/misc.h"
#include "ui/IE_iTools.h"

int DumpFilterOf(const std::string& word) {
  const std::string w = UpperCase(word);
  for (int i = 0; i < static_cast<int>(std::size(kDumpFilterWords)); ++i)
    if (w == kDumpFilterWords[i]) return i;
  return -1;
}

void TSensNode::OnMouseUp(int, int, int) {
  if (pressed_) {
    if (iTools()->IsDoubleClick())
      OnDblClick();
    else
      OnClick();
  }
  pressed_ = false;
}

TSensNode* TSensNode::WheelWalk(int delta) {
  if (!enabled_ || !visible_) return nullptr;
  const auto& list = Children();
  for (size_t i = list.size(); i-- > 0;)
    if (TSensNode* child = list[i]->AsSens())
      if (TSensNode* took = child->WheelWalk(delta)) return took;
  if (!HitTest() || !AcceptsWheel()) return nullptr;
  OnWheel(delta);
  if (delta > 0)
    OnWheelUp();
  else
    OnWheelDown();
  return this;
}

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

void TSensNode::MoveWalk(int x, int y) {
  if (!visible_ || !enabled_) return;
  if (HitTest()) {
    if (!over_) OnMouseOver();
    OnMouseMove(x, y);
  } else {
    if (over_) OnMouseOut();
    over_ = false;
  }
  for (TSimpleNode* child : Children())
    if (TSensNode* s = child->AsSens()) s->MoveWalk(x, y);
}

TSensNode* TSensNode::KeyWalk(int key, bool up) {
  if (!enabled_) return nullptr;
  if (up ? OnKeyUp(key) : OnKeyDown(key)) return this;
  const auto& list = Children();
  for (size_t i = list.size(); i-- > 0;)
    if (TSensNode* child = list[i]->AsSens())
      if (TSensNode* took = child->KeyWalk(key, up)) return took;
  return nullptr;
}

void TSensNode::DrawWalk() {
  Draw();
  // A released child waits for the end of the frame to be freed: it is gone.
  const auto& list = Children();
  const auto [first, last] = ChildrenInView();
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

void TSensNode::TickWalk(int dt) {
  Tick(dt);
  const auto& list = Children();
  for (size_t i = list.size(); i-- > 0;)
    if (TSensNode* s = list[i]->AsSens(); s && s->ticked_) s->TickWalk(dt);
}

namespace {
// What a node must be for each dump filter: to be written, to be descended into.
enum : uint8_t { kNeedEnabled = 1, kNeedVisible = 2, kNeedTicked = 4 };
struct FilterNeeds {
  uint8_t written, descended;
};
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
  return kFilterNeeds[f < std::size(kFilterNeeds) ? f : 0];
}
}  // namespace

bool TSensNode::Meets(uint8_t needs) const {
  return (!(needs & kNeedEnabled) || enabled_) && (!(needs & kNeedVisible) || visible_) &&
         (!(needs & kNeedTicked) || ticked_);
}

bool TSensNode::IncludeInDump() { return Meets(NeedsOfFilter().written); }

bool TSensNode::DumpChildren() { return Meets(NeedsOfFilter().descended); }

void TSensNode::CopyTo(TSimpleNode* target) {
  TSimpleNode::CopyTo(target);
  TSensNode* t = target->AsSens();
  if (!t) return;
  t->SetVisible(visible_);
  t->enabled_ = enabled_;
  t->focused_ = focused_;
  t->ticked_ = ticked_;
}

bool TSensNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ENABLED") return enabled_ = BoolValue(value), true;
    if (key == "VISIBLE") return SetVisible(BoolValue(value)), true;
    if (key == "FOCUSED") return focused_ = BoolValue(value), true;
    if (key == "TICKED") return ticked_ = BoolValue(value), true;
  } catch (const std::exception&) {
    PropertyFault("TSensNode", false, key, value);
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
