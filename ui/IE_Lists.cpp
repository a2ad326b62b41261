#include "ui/IE_Lists.h"

#include <algorithm>
#include <exception>

#include "core/Handles.h"
#include "core/eClassManager.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "ui/IE_HudWidgets.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace {

// The game object named so in "obj" (a missing name is reported there).
TBaseGameObject* ObjectNamed(const std::string& name) {
  TBaseGameObject* list = GameGlobals().obj;
  return list ? list->Get(name) : nullptr;
}

// The text value of the object's child, or the fallback when it has none.
std::string ChildText(TBaseGameObject* object, const char* child, const char* fallback) {
  TBaseGameObject* c = object ? object->Find(child) : nullptr;
  return c ? c->stringValue() : std::string(fallback);
}

// A row's contents for its object: the flash panel flashes again, the text
// panel shows the object's name, the bar follows the object.
void FillObjectRow(TSimpleNode* row, TBaseGameObject* object, const char* flash, const char* text, const char* bar,
                   TSimpleNode* (*part)(TSimpleNode*, const std::string&)) {
  if (!object) return;
  if (auto* f = dynamic_cast<TFlashNode*>(part(row, flash))) f->StartTimedFlash();
  if (auto* t = dynamic_cast<TLabelNode*>(part(row, text))) t->SetText(ChildText(object, "name", ""));
  if (TSimpleNode* b = part(row, bar)) b->SetProperty("OBJPOINTER", HandleToScriptHex(HandleRegistry().HandleOf(object)));
}

// Widens [top, bottom) by where the node's drawing and its descendants' can
// land, counted from a row's top, the node standing `offset` below it; false
// when one of them may draw anywhere.
bool SubtreeBand(TSimpleNode* node, int64_t offset, int32_t& top, int32_t& bottom) {
  TRectNode* rect = node->AsRect();
  // A node that is no rectangle draws nothing, but places the rectangles
  // under it on the screen itself, not below the row.
  if (!rect) return !node->AsSens();
  int32_t t = 0, b = 0;
  bool still = rect->DrawnBand(t, b);
  top = std::min(top, EdgeSum(offset, t));
  bottom = std::max(bottom, EdgeSum(offset, b));
  for (TSimpleNode* child : node->Children()) {
    TRectNode* c = child->AsRect();
    still = SubtreeBand(child, c ? int64_t(EdgeSum(offset, c->Top())) : offset, top, bottom) && still;
  }
  return still;
}

// a + b, wrapping past the 32-bit limits (tops measured from an origin).
int32_t WrappingSum(int64_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a + b)); }

// The player's target becomes the object.
void SelectTarget(IEngineObject* object) {
  TPlayer* player = GameGlobals().player;
  if (player && player->selected) player->selected->setValue(dynamic_cast<TEngineObject*>(object));
}

}  // namespace

// ---- list ----

std::vector<TImageNode*> TListNode::Rows() const {
  std::vector<TImageNode*> rows;
  for (TSimpleNode* child : Children())
    if (auto* row = dynamic_cast<TImageNode*>(child); row && !row->IsReleased()) rows.push_back(row);
  return rows;
}

TImageNode* TListNode::NextRow(int32_t& place) const {
  const auto next = [&place](size_t count, auto at) -> TImageNode* {
    if (count == 0) return nullptr;
    place = place + 1 >= static_cast<int64_t>(count) ? 0 : place + 1;
    return at(static_cast<size_t>(place));
  };
  if (changedFrom_ == kNothingChanged) return next(laid_.size(), [this](size_t i) { return laid_[i].row; });
  const std::vector<TImageNode*> rows = Rows();
  return next(rows.size(), [&rows](size_t i) { return rows[i]; });
}

TImageNode* TListNode::Row(const std::string& name) const {
  return dynamic_cast<TImageNode*>(ChildNamed(prefix_ + name, [](TSimpleNode* child) {
    auto* row = dynamic_cast<TImageNode*>(child);
    return row && !row->IsReleased();
  }));
}

TSimpleNode* TListNode::RowPart(TSimpleNode* row, const std::string& name) {
  uint8_t fault = 0;
  return row->ChildByName(fault, name, false);
}

TImageNode* TListNode::MakeRow() {
  // A pattern the tree lacks is looked for (and reported) by name.
  TSimpleNode* pattern = Found(rowPattern_, childPattern_);
  TSimpleNode* node =
      pattern ? CreateChild(childClass_, *pattern, false) : CreateChild(childClass_, childPattern_, false);
  auto* row = dynamic_cast<TImageNode*>(node);
  if (!row && node) {
    // A row must be an image control: anything else leaves the list again.
    TSimpleNode::RemoveChild(node);
    node->SetParent(nullptr);
    node->Release();
    PropertyFault("TListNode", false, "CHILDCLASS", childClass_);
  }
  return row;
}

void TListNode::FlashRow(TImageNode* row, int32_t ms) {
  row->SetProperty("FLASHTIME", std::to_string(ms));
  row->StartTimedFlash();
}

TImageNode* TListNode::Add(const std::string& name) {
  // The row, under the others (placed when the list is drawn).
  TImageNode* row = MakeRow();
  if (!row) return nullptr;
  row->SetObject(ObjectNamed(name));
  row->SetName(prefix_ + name);
  row->SetTicked(true);
  FlashRow(row, addTime_);
  SetVisible(true);
  MarkStale();
  return row;
}

void TListNode::Select(const std::string& name) { Row(name); }

void TListNode::Remove(const std::string& name) {
  const std::string full = prefix_ + name;
  // The list's own child of that name, found by name; a name that none of
  // its children has is looked for further down, as any node deletes one.
  if (TSimpleNode* child = Name() == full ? nullptr : ChildNamed(full)) {
    TSimpleNode::RemoveChild(child);
    child->Release();
  } else {
    DeleteChild(full);
  }
  MarkStale();
}

void TListNode::FreeRow(TImageNode* row) {
  TSimpleNode::RemoveChild(row);
  // Detached first: the list is not told again when the row is freed.
  row->SetParent(nullptr);
  row->Release();
  MarkStale();
}

void TListNode::RemoveChild(TSimpleNode* node) {
  TLabelNode::RemoveChild(node);
  MarkStale();
}

void TListNode::ChildJoined(TSimpleNode* child) {
  TLabelNode::ChildJoined(child);
  changedFrom_ = std::min(changedFrom_, child->ChildOrder());
}

void TListNode::ChildLeft(TSimpleNode* child) {
  TLabelNode::ChildLeft(child);
  Untie(child);
  Went(child);
}

void TListNode::Went(TSimpleNode* child) {
  // By order and address alone: the child may be half destroyed.
  if (TLaidRow* laid = Laid(child)) {
    laid->gone = true;
    Mark(*laid);
  }
  changedFrom_ = std::min(changedFrom_, child->ChildOrder());
}

void TListNode::Untie(TSimpleNode* child) {
  // A child half destroyed is no rectangle any more, and is never looked at again.
  TRectNode* rect = child->AsRect();
  if (!rect || rect->TopOrigin() != &origin_) return;
  rect->TieTop(nullptr);
  rect->Invalidate(true);
}

void TListNode::ChildReleased(TSimpleNode* node) {
  TLabelNode::ChildReleased(node);
  if (IsReleased()) return;
  // Still among the children (unless it left first): no row any more.
  if (node->ChildOrder() != kNotAChild) {
    Untie(node);
    Went(node);
  }
  MarkStale();
}

TListNode::~TListNode() {
  for (TLaidRow& laid : laid_)
    if (!laid.gone) Untie(laid.row);
}

void TListNode::MarkStale() {
  stale_ = true;
  NoteInterfaceChange();
}

void TListNode::Mark(TLaidRow& laid) {
  if (laid.marked) return;
  laid.marked = true;
  marks_.push_back(laid.order);
}

int32_t TListNode::LaidTop(const TLaidRow& laid) const { return WrappingSum(laid.top, origin_); }

void TListNode::Place(TLaidRow& laid, int32_t top) {
  laid.top = WrappingSum(top, -int64_t(origin_));
  laid.displaced = false;
  laid.row->SetTop(top);
}

void TListNode::UpdateGeometry() {
  LayOut();
  TLabelNode::UpdateGeometry();
}

void TListNode::Draw() {
  LayOut();
  if (Visible()) TLabelNode::Draw();
}

void TListNode::Relay(bool all) {
  // A list that stands on itself through its head lists stops here.
  if (refreshing_) return;
  refreshing_ = true;
  stale_ = false;
  // 1. The rows stacked, body images, the foot image under the last row;
  // the whole list again when children that are no rows stood in it.
  if (all || strangers_ > 0)
    LayOutEveryRow();
  else
    LayOutChanges();
  changedFrom_ = kNothingChanged;
  // 2. The foot and head controls by name.
  TSimpleNode* foot = Found(foot_, footControl_);
  auto* head = dynamic_cast<TListNode*>(Found(head_, headControl_));
  // 3. Shown with rows; standing on the foot, rising by a row per row.
  SetVisible(!laid_.empty());
  if (auto* footRect = foot ? foot->AsRect() : nullptr; footRect && !laid_.empty()) {
    TRectNode* base = footRect;
    if (!footRect->Visible())
      if (auto* footList = dynamic_cast<TListNode*>(foot); footList && !footList->footControl_.empty())
        if (TSimpleNode* below = footList->Found(footList->foot_, footList->footControl_); below && below->AsRect())
          base = below->AsRect();
    SetTop(base->Top() - footDistance_ - footImageHeight_ -
           laid_.front().row->Height() * (static_cast<int32_t>(laid_.size()) - 1));
  }
  // 4. The lists stacked above follow.
  if (head && head != this) head->Relay(all);
  refreshing_ = false;
}

TSimpleNode* TListNode::Found(TFound& found, const std::string& name) {
  if (name.empty()) return nullptr;
  const TSimpleNode* root = this;
  while (root->Parent()) root = root->Parent();
  const uint64_t revision = NameRevision(name);
  if (!found.known || found.root != root || found.revision != revision)
    found = {FindFromRoot(name, false), root, revision, true};
  return found.node;
}

void TListNode::LayOutEveryRow() {
  // 1. Every row is measured anew: the reach is counted from nothing.
  above_.clear();
  below_.clear();
  anywhere_ = strangers_ = 0;
  marks_.clear();
  std::deque<TLaidRow> before;
  before.swap(laid_);
  // 2. Every child: the rows laid before that did not go are known by their
  // address, the others are tied to the origin.
  const auto& children = Children();
  int32_t top = 0;
  size_t old = 0;
  for (TSimpleNode* child : children) {
    while (old < before.size() && before[old].gone) ++old;
    if (old < before.size() && before[old].row == child) {
      laid_.push_back(before[old++]);
    } else if (TSensNode* s = child->AsSens(); s && s->IsReleased()) {
      continue;  // gone: never drawn
    } else if (auto* row = dynamic_cast<TImageNode*>(child)) {
      row->TieTop(&origin_);
      laid_.push_back({row, child->ChildOrder(), 0, row->Height()});
    } else {
      ++strangers_;  // a child that is no row stands anywhere
      continue;
    }
    TLaidRow& laid = laid_.back();
    laid.counted = laid.marked = false;
    Place(laid, top);
    top = WrappingSum(top, laid.row->Height());
  }
  // 3. Each row pictured and measured.
  for (TLaidRow& laid : laid_) {
    Picture(laid, &laid == &laid_.back());
    laid.height = laid.row->Height();
    Measure(laid);
  }
  laidChildren_ = children.size();
  culls_ = strangers_ == 0 && anywhere_ == 0;
}

void TListNode::LayOutChanges() {
  const auto& children = Children();
  const size_t count = laid_.size();
  // 1. The rows laid before the first that changed stay, but the one just
  // before it: its picture may turn between body and foot.
  size_t keep = LaidPlace(changedFrom_);
  if (keep > 0) --keep;
  const int64_t restackedFrom = keep == 0 ? kNotAChild : laid_[keep].order;
  const int64_t lastOrder = count == 0 ? kNotAChild : laid_.back().order;
  // 2. The children that came: a child comes first or last, so they stand
  // before the first row laid and after the last.
  came_.clear();
  const size_t firstEnd = count == 0 ? children.size() : ChildPlace(laid_.front().order);
  const size_t lastFrom = count == 0 ? children.size() : ChildPlace(laid_.back().order + 1);
  const auto come = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      TSimpleNode* child = children[i];
      if (TSensNode* s = child->AsSens(); s && s->IsReleased()) continue;  // gone: never drawn
      if (auto* row = dynamic_cast<TImageNode*>(child))
        came_.push_back(row);
      else
        ++strangers_;  // a child that is no row stands anywhere
    }
  };
  come(0, firstEnd);
  const size_t cameFirst = came_.size();
  come(std::max(firstEnd, lastFrom), children.size());
  int32_t firstHeight = 0;
  for (size_t i = 0; i < cameFirst; ++i) firstHeight = WrappingSum(firstHeight, came_[i]->Height());
  // 3. From the row before the first change on, the rows between two marked
  // ones move by one amount: the heights of the rows that came first, less
  // those of the rows that went, plus what the rows that changed grew by,
  // before them. The marked rows are placed one by one.
  std::sort(marks_.begin(), marks_.end());
  runs_.clear();
  placed_.clear();
  went_.clear();
  int32_t shift = firstHeight;
  size_t from = keep;
  for (int64_t order : marks_) {
    const size_t at = LaidPlace(order);
    if (at < keep) continue;
    if (from < at) runs_.push_back({from, at, shift});
    from = at + 1;
    TLaidRow& laid = laid_[at];
    if (laid.gone) {
      went_.push_back(at);
      shift = WrappingSum(shift, -int64_t(laid.height));
    } else {
      placed_.push_back({at, WrappingSum(LaidTop(laid), shift)});
      shift = WrappingSum(shift, int64_t(laid.row->Height()) - laid.height);
    }
  }
  if (from < count) runs_.push_back({from, count, shift});
  int32_t lastTop =
      count == 0 ? firstHeight : WrappingSum(WrappingSum(LaidTop(laid_.back()), laid_.back().height), shift);
  // 4. The origin moves as the most rows between changes move (the rows
  // before the first change stand still): those rows are not touched.
  int32_t move = 0;
  size_t most = keep;
  tally_.clear();
  for (const TRun& run : runs_) tally_.push_back({run.shift, run.end - run.begin});
  std::sort(tally_.begin(), tally_.end());
  for (size_t i = 0; i < tally_.size();) {
    size_t rows = 0;
    const int32_t amount = tally_[i].first;
    for (; i < tally_.size() && tally_[i].first == amount; ++i) rows += tally_[i].second;
    if (amount == 0) rows += keep;
    if (rows > most || (amount == 0 && rows >= most)) {
      most = rows;
      move = amount;
    }
  }
  if (move != 0) {
    // The rows before stay where they stand while the origin moves.
    for (size_t i = 0; i < keep; ++i) laid_[i].row->TieTop(nullptr);
    origin_ = WrappingSum(origin_, move);
    for (size_t i = 0; i < keep; ++i) {
      laid_[i].row->TieTop(&origin_);
      laid_[i].top = WrappingSum(laid_[i].top, -int64_t(move));
    }
  }
  // 5. The other runs and the marked rows placed.
  for (const TRun& run : runs_)
    if (run.shift != move)
      for (size_t i = run.begin; i < run.end; ++i)
        Place(laid_[i], WrappingSum(WrappingSum(laid_[i].top, origin_), int64_t(run.shift) - move));
  for (auto [at, top] : placed_) Place(laid_[at], top);
  // 6. The rows that went leave, from the nearer end of the list.
  for (size_t at : went_) Forget(laid_[at]);
  const size_t went = went_.size(), firstWent = went ? went_.front() : 0, lastWent = went ? went_.back() : 0;
  const auto gone = [](const TLaidRow& r) { return r.gone; };
  if (went == 1) {
    laid_.erase(laid_.begin() + static_cast<std::ptrdiff_t>(firstWent));
  } else if (went > 1 && lastWent + 1 < count - firstWent) {
    const auto kept = std::remove_if(
        std::make_reverse_iterator(laid_.begin() + static_cast<std::ptrdiff_t>(lastWent) + 1), laid_.rend(), gone);
    laid_.erase(laid_.begin(), kept.base());
  } else if (went > 1) {
    laid_.erase(std::remove_if(laid_.begin() + static_cast<std::ptrdiff_t>(firstWent), laid_.end(), gone), laid_.end());
  }
  // 7. The rows that came, first over the others and last under them.
  int32_t top = firstHeight;
  for (size_t i = cameFirst; i-- > 0;) {
    top = WrappingSum(top, -int64_t(came_[i]->Height()));
    laid_.push_front({came_[i], came_[i]->ChildOrder(), 0, came_[i]->Height()});
    came_[i]->TieTop(&origin_);
    Place(laid_.front(), top);
    laid_.front().touched = true;  // pictured and measured below
  }
  for (size_t i = cameFirst; i < came_.size(); ++i) {
    laid_.push_back({came_[i], came_[i]->ChildOrder(), 0, came_[i]->Height()});
    came_[i]->TieTop(&origin_);
    Place(laid_.back(), lastTop);
    laid_.back().touched = true;
    lastTop = WrappingSum(lastTop, came_[i]->Height());
  }
  // 8. Each row is given its picture once: a row whose picture, height and
  // place at the foot stay is not built again. Those that were looked at:
  // the marked ones, the rows that came, the last row before and after.
  const auto lay = [this, restackedFrom](TLaidRow& laid) {
    const bool last = &laid == &laid_.back();
    if (!laid.touched && laid.foot == last) return;
    Picture(laid, last);
    Forget(laid);
    if (laid.order >= restackedFrom) laid.height = laid.row->Height();
    Measure(laid);
  };
  size_t marks = 0;
  for (int64_t order : marks_) {
    TLaidRow* laid = Laid(order);
    if (!laid || laid->order != order) continue;
    lay(*laid);
    // A row moved off its place before the first change stays so.
    laid->marked = laid->displaced;
    if (laid->marked) marks_[marks++] = order;
  }
  marks_.resize(marks);
  for (size_t i = 0; i < cameFirst; ++i) lay(laid_[i]);
  for (size_t i = laid_.size() - (came_.size() - cameFirst); i < laid_.size(); ++i) lay(laid_[i]);
  if (TLaidRow* last = Laid(lastOrder); last && last->order == lastOrder) lay(*last);
  if (!laid_.empty()) lay(laid_.back());
  // 9. Rows moved with the origin: the nodes above are told once.
  if (move != 0) TellAncestors();
  laidChildren_ = children.size();
  culls_ = strangers_ == 0 && anywhere_ == 0;
}

void TListNode::Picture(TLaidRow& laid, bool last) {
  TImageNode* row = laid.row;
  row->SetImage(last ? footImage_ : bodyImage_);
  row->SetImageRect(row->ImageLeft(), row->ImageTop(), row->ImageWidth(), last ? footImageHeight_ : row->Height());
  laid.foot = last;
  laid.touched = false;
}

void TListNode::Measure(TLaidRow& laid) {
  TImageNode* row = laid.row;
  int32_t top = 0, bottom = row->Height();
  laid.anywhere = row->Height() < 0 || !SubtreeBand(row, 0, top, bottom);
  laid.counted = true;
  if (laid.anywhere) {
    ++anywhere_;
    return;
  }
  // From the height it was laid with: the band below is the next row's until the list is laid again.
  laid.above = -top;
  laid.below = std::max(0, EdgeSum(bottom, -int64_t(laid.height)));
  ++above_[laid.above];
  ++below_[laid.below];
}

void TListNode::Forget(TLaidRow& laid) {
  if (!laid.counted) return;
  laid.counted = false;
  if (laid.anywhere) {
    --anywhere_;
    return;
  }
  for (auto [reach, count] : {std::pair{&above_, laid.above}, {&below_, laid.below}}) {
    const auto it = reach->find(count);
    if (it != reach->end() && --it->second == 0) reach->erase(it);
  }
}

size_t TListNode::LaidPlace(int64_t order) const {
  return static_cast<size_t>(
      std::partition_point(laid_.begin(), laid_.end(), [order](const TLaidRow& r) { return r.order < order; }) -
      laid_.begin());
}

TListNode::TLaidRow* TListNode::Laid(int64_t order) {
  const size_t at = LaidPlace(order);
  return at < laid_.size() ? &laid_[at] : nullptr;
}

TListNode::TLaidRow* TListNode::Laid(TSimpleNode* child) {
  TLaidRow* laid = Laid(child->ChildOrder());
  return laid && laid->row == child ? laid : nullptr;
}

void TListNode::DescendantChanged(TSimpleNode* child) {
  TLabelNode::DescendantChanged(child);
  if (refreshing_) return;
  TLaidRow* laid = Laid(child);
  if (!laid || laid->gone) return;
  // Its picture is given again, and the rows from it on stacked again when
  // its height changed, as the list is laid out next; its reach counts at once.
  laid->touched = true;
  Mark(*laid);
  if (laid->row->Height() != laid->height) changedFrom_ = std::min(changedFrom_, laid->order);
  if (laid->row->Top() != LaidTop(*laid)) laid->displaced = true;
  Forget(*laid);
  Measure(*laid);
  culls_ = strangers_ == 0 && anywhere_ == 0;
}

void TListNode::Walked(TLaidRow& laid) {
  if (laid.gone) return;
  const int32_t top = laid.row->Top();
  if (laid.walked && top == laid.walkedTop) return;
  laid.row->Invalidate(true);
  laid.walked = true;
  laid.walkedTop = top;
}

std::pair<size_t, size_t> TListNode::ChildrenInView() {
  const auto& children = Children();
  const std::pair<size_t, size_t> every{0, children.size()};
  // Every child walked: every row built anew that the origin moved.
  const auto walkEvery = [&] {
    for (TLaidRow& laid : laid_) Walked(laid);
    return every;
  };
  if (!culls_ || stale_ || children.size() != laidChildren_ || laid_.empty()) return walkEvery();
  // Both ends of the rows' bands grow down the list: the rows on the screen are one run.
  const int64_t base = AbsoluteRect().top;
  const int32_t above = above_.empty() ? 0 : above_.rbegin()->first;
  const int32_t below = below_.empty() ? 0 : below_.rbegin()->first;
  const auto from = std::partition_point(laid_.begin(), laid_.end(), [&](const TLaidRow& r) {
    return base + EdgeSum(LaidTop(r), r.height) + below <= 0;
  });
  const auto to = std::partition_point(from, laid_.end(), [&](const TLaidRow& r) {
    return base + LaidTop(r) - above < kLayoutHeightPx;
  });
  if (from == to) return {0, 0};
  // Children that changed places since the list was laid out: every one.
  const size_t first = ChildPlace(from->order), last = ChildPlace((to - 1)->order);
  if (last >= children.size() || children[first] != from->row || children[last] != (to - 1)->row) return walkEvery();
  for (auto it = from; it != to; ++it) Walked(*it);
  return {first, last + 1};
}

void TListNode::ExeMethod(const std::string& name) {
  if (name == "CLEAR") {
    ClearChildren();
    MarkStale();
  } else if (name == "REFRESH") {
    Refresh();
  } else {
    TLabelNode::ExeMethod(name);
  }
}

void TListNode::CopyTo(TSimpleNode* target) {
  TLabelNode::CopyTo(target);
  auto* t = dynamic_cast<TListNode*>(target);
  if (!t) return;
  t->addTime_ = addTime_;
  t->completeTime_ = completeTime_;
  t->prefix_ = prefix_;
  t->childPattern_ = childPattern_;
  t->childClass_ = childClass_;
  t->bodyImage_ = bodyImage_;
  t->footImage_ = footImage_;
  t->footImageHeight_ = footImageHeight_;
  t->footControl_ = footControl_;
  t->footDistance_ = footDistance_;
  t->headControl_ = headControl_;
  t->foot_ = t->head_ = {};
}

bool TListNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ADDTIME") return addTime_ = IntValue(value), true;
    if (key == "COMPLETETIME") return completeTime_ = IntValue(value), true;
    if (key == "CHILDPATTERN") return childPattern_ = value, true;
    if (key == "CHILDCLASS") return childClass_ = value, true;
    if (key == "PREFIX") return prefix_ = value, true;
    if (key == "BODYIMAGE") return bodyImage_ = value, true;
    if (key == "FOOTIMAGE") return footImage_ = value, true;
    if (key == "FOOTIMAGEHEIGHT") return footImageHeight_ = IntValue(value), true;
    if (key == "FOOTDISTANCE") return footDistance_ = IntValue(value), true;
    if (key == "FOOTCONTROL") return footControl_ = value, foot_ = {}, true;
    if (key == "HEADCONTROL") return headControl_ = value, head_ = {}, true;
    if (key == "ADD") return Add(value), true;
    if (key == "REMOVE") return Remove(value), true;
    if (key == "SELECT") return Select(value), true;
  } catch (const std::exception&) {
    PropertyFault("TListNode", false, key, value);
    return true;
  }
  return TLabelNode::SetKey(key, value);
}

// A list's properties are written, never read back.
bool TListNode::GetKey(const std::string&, std::string&) { return true; }

// ---- enemies, friends, targets ----

TImageNode* TEnemyList::Add(const std::string& name) {
  TImageNode* row = TListNode::Add(name);
  if (row) FillObjectRow(row, dynamic_cast<TBaseGameObject*>(row->Object()), "EnemyFlashPanel", "EnemyTextPanel",
                         "EnemyDurabilityBar", &RowPart);
  return row;
}

TImageNode* TFriendList::Add(const std::string& name) {
  TImageNode* row = TListNode::Add(name);
  if (row) FillObjectRow(row, dynamic_cast<TBaseGameObject*>(row->Object()), "FriendFlashPanel", "FriendTextPanel",
                         "FriendComplexBar", &RowPart);
  return row;
}

TImageNode* TTargetList::Add(const std::string& name) {
  TImageNode* row = TListNode::Add(name);
  if (!row) return nullptr;
  auto* object = dynamic_cast<TBaseGameObject*>(row->Object());
  FillObjectRow(row, object, "TargetFlashPanel", "TargetTextPanel", "TargetComplexBar", &RowPart);
  if (auto* icon = dynamic_cast<TLabelNode*>(RowPart(row, "TargetIcon")); icon && object) {
    icon->SetText(ChildText(object, "list_icon", "???"));
    icon->SetTextColour(iconColour_);
  }
  return row;
}

void TTargetList::SelectNext() {
  if (TImageNode* row = NextRow(selected_)) SelectTarget(row->Object());
}

void TTargetList::ExeMethod(const std::string& name) {
  if (name == "SELECTNEXT") return SelectNext();
  TListNode::ExeMethod(name);
}

void TTargetList::CopyTo(TSimpleNode* target) {
  TListNode::CopyTo(target);
  if (auto* t = dynamic_cast<TTargetList*>(target)) t->iconColour_ = iconColour_;
}

bool TTargetList::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ICONCOLOR") return iconColour_ = ColorFromText(value), true;
  } catch (const std::exception&) {
    PropertyFault("TTargetList", false, key, value);
    return true;
  }
  return TListNode::SetKey(key, value);
}

// ---- missions ----

void SwitchIndicatorLamp(const std::string& lamp, bool on) {
  TDeskTop* desk = Desktop();
  if (lamp.empty() || !desk) return;
  uint8_t fault = 0;
  auto* array = dynamic_cast<TScriptNode*>(desk->GetChild(fault, "IndicatorArray", false));
  // Only a real indicator array has lamps to select by name.
  if (!array || !dynamic_cast<IHudIndicators*>(array)) return;
  array->SetProperty("ACTIVEINDICATOR", lamp);
  array->ExeMethod(on ? "TURNON" : "TURNOFF");
}

TImageNode* TMissionList::Add(const std::string& name) {
  TImageNode* row = MakeRow();
  if (!row) return nullptr;
  row->SetName(prefix_ + name);
  row->SetTicked(true);
  if (auto* label = dynamic_cast<TLabelNode*>(row)) {
    label->SetText(missionText_);
    row->SetHeight(label->LineCount() * (label->FontSize() + 2));
  }
  const std::string lamp = addMsg_;
  row->SetStopHandler([lamp] { SwitchIndicatorLamp(lamp, false); });
  FlashRow(row, addTime_);
  SwitchIndicatorLamp(lamp, true);
  SetVisible(true);
  MarkStale();
  return row;
}

void TMissionList::Finish(const std::string& name, const std::string& lamp) {
  TImageNode* row = Row(name);
  if (!row) return;
  // When the flash ends the lamp goes out and the row goes.
  row->SetStopHandler([this, row, lamp] {
    if (row->IsReleased()) return;
    SwitchIndicatorLamp(lamp, false);
    FreeRow(row);
  });
  FlashRow(row, completeTime_);
  SwitchIndicatorLamp(lamp, true);
}

void TMissionList::CopyTo(TSimpleNode* target) {
  TListNode::CopyTo(target);
  auto* t = dynamic_cast<TMissionList*>(target);
  if (!t) return;
  t->missionText_ = missionText_;
  t->addMsg_ = addMsg_;
  t->completeMsg_ = completeMsg_;
  t->failedMsg_ = failedMsg_;
}

bool TMissionList::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "MISSIONTEXT") return missionText_ = value, true;
    if (key == "ADD_MSGID") return addMsg_ = value, true;
    if (key == "COMPLETE_MSGID") return completeMsg_ = value, true;
    if (key == "FAILED_MSGID") return failedMsg_ = value, true;
    if (key == "MISSIONCOMPLETE") return Complete(value), true;
    if (key == "MISSIONFAILED") return Fail(value), true;
  } catch (const std::exception&) {
    PropertyFault("TMissionList", false, key, value);
    return true;
  }
  return TListNode::SetKey(key, value);
}

// ---- registry ----

void RegisterListClasses() {
  ClassManager().RegisterClass(TClassRef::Of<TEnemyList, TSimpleNode>("TEnemyList"));
  ClassManager().RegisterClass(TClassRef::Of<TFriendList, TSimpleNode>("TFriendList"));
  ClassManager().RegisterClass(TClassRef::Of<TTargetList, TSimpleNode>("TTargetList"));
  ClassManager().RegisterClass(TClassRef::Of<TMissionList, TSimpleNode>("TMissionList"));
}
