/*
 * Keeps a node's rectangle relative to its parent and works out from it the place on the layout
 * and on the screen. The setters store an edge, mark the geometry below as stale and tell the
 * nodes above. AbsoluteRect adds up the parents' offsets, and ScreenRect then applies the node's
 * own anchors to that sum. The top needs care: it may be kept relative to a borrowed origin, so it
 * is read through Top() and written through Kept().
 */
#include "ui/IE_RectNode.h"

#include <algorithm>
#include <exception>

#include "core/misc.h"
#include "ui/IE_desktop.h"

namespace {
constexpr double kLayoutWidth = 1024.0, kLayoutHeight = 768.0, kLayoutMiddleY = 384.0;

// Rounded half to even, held to the 32-bit range (huge edges scale past it).
int32_t Round(double v) {
  // The clamp comes before the conversion, which could not hold a larger value. Half to even means
  // 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(RoundHalfEven(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX))));
}

// Case does not matter, and a word that is not recognised gives no anchoring instead of a report.
uint8_t AnchorOf(const std::string& word, const char* nearWord, const char* farWord) {
  const std::string w = UpperCase(word);
  if (w == nearWord) return ANCHOR_NEAR;
  if (w == farWord) return ANCHOR_FAR;
  if (w == "CENTER") return ANCHOR_CENTER;
  return ANCHOR_NONE;
}
}  // namespace

RECT ScaleRect(const RECT& r, uint8_t xAnchor, uint8_t yAnchor, float kxf, float kyf) {
  const double kx = kxf, ky = kyf;
  RECT o = r;
  switch (xAnchor) {
    case ANCHOR_NEAR:
      // At ky = 1.5 the edges 100 and 200 become 150 and 300, so the gap to the left border grows
      // with the size.
      o.left = Round(r.left * ky);
      o.right = Round(r.right * ky);
      break;
    case ANCHOR_FAR:
      // The gap to the right border is what scales: at ky = 1.5 a left edge of 924, 100 short of
      // 1024, becomes 874, 150 short, and an edge at 1024 stays there.
      o.left = Round(r.left + (kLayoutWidth - r.left) * (1 - ky));
      o.right = Round(r.right + (kLayoutWidth - r.right) * (1 - ky));
      break;
    case ANCHOR_CENTER: {
      // The rectangle shrinks or grows about its own middle: 400 to 600 at ky = 0.5 has h = 100
      // and d = 50 and becomes 450 to 550.
      const double h = (r.right - r.left) / 2.0;
      const double d = h - h * ky;
      o.left = Round(r.left + d);
      o.right = Round(r.right - d);
      break;
    }
    default:
      break;
  }
  switch (yAnchor) {
    case ANCHOR_NEAR:
      o.top = Round(r.top * kx);
      o.bottom = Round(r.bottom * kx);
      break;
    case ANCHOR_FAR:
      o.top = Round(r.top + (kLayoutHeight - r.top) * (1 - kx));
      o.bottom = Round(r.bottom + (kLayoutHeight - r.bottom) * (1 - kx));
      break;
    case ANCHOR_CENTER:
      // Unlike the x centre, this scales about the middle row of the layout: at kx = 1.5 a top of
      // 284 becomes 234. A full-height rectangle would reach -192 to 960 and is cut to 0 to 768.
      o.top = Round(std::max(0.0, r.top + (kLayoutMiddleY - r.top) * (1 - kx)));
      o.bottom = Round(std::min(kLayoutHeight, r.bottom + (kLayoutMiddleY - r.bottom) * (1 - kx)));
      break;
    default:
      break;
  }
  return o;
}

void TRectNode::SetLeft(int32_t v) {
  if (v == left_) return;
  left_ = v;
  Invalidate(true);
  TellAncestors();
}

void TRectNode::SetTop(int32_t v) {
  if (v == Top()) return;
  top_ = Kept(v);
  Invalidate(true);
  TellAncestors();
}

void TRectNode::TieTop(const int32_t* origin) {
  // The top must be read under the old origin before the switch. A top of 50 tied to an origin of
  // 30 is kept as 20; when the origin moves to 40, Top() gives 60. The tie itself moves nothing,
  // so nothing is invalidated.
  const int32_t top = Top();
  topOrigin_ = origin;
  top_ = Kept(top);
}

void TRectNode::SetWidth(int32_t v) {
  if (v == width_) return;
  width_ = v;
  Invalidate(true);
  TellAncestors();
}

void TRectNode::SetHeight(int32_t v) {
  if (v == height_) return;
  height_ = v;
  Invalidate(true);
  TellAncestors();
}

void TRectNode::SetCenter(int32_t x, int32_t y) {
  // There is no test for a change here: each call invalidates the children and tells the
  // ancestors. Width 15 centred on 100 gives a left of 93.
  left_ = EdgeSum(x, -(width_ / 2));
  top_ = Kept(EdgeSum(y, -(height_ / 2)));
  Invalidate(true);
  TellAncestors();
}

RECT TRectNode::AbsoluteRect() const {
  RECT r = LocalRect();
  if (TSimpleNode* p = Parent())
    if (TRectNode* pr = p->AsRect()) {
      const RECT pa = pr->AbsoluteRect();
      r.left = EdgeSum(r.left, pa.left);
      r.right = EdgeSum(r.right, pa.left);
      r.top = EdgeSum(r.top, pa.top);
      r.bottom = EdgeSum(r.bottom, pa.top);
    }
  return r;
}

RECT TRectNode::ScreenRect() const {
  // Only this node's anchors take part, applied once to the finished sum; those of its parents do
  // not.
  return ScaleRect(AbsoluteRect(), xAnchor_, yAnchor_, InterfaceScaleX, InterfaceScaleY);
}

void TRectNode::Invalidate(bool recursive) {
  // A plain rectangle holds no geometry of its own, so only the recursive call has work to do.
  // Classes that draw override this.
  if (!recursive) return;
  for (TSimpleNode* child : Children())
    if (TRectNode* r = child->AsRect()) r->Invalidate(true);
}

bool TRectNode::DrawnBand(int32_t& top, int32_t& bottom) const {
  // The caller's band is only ever widened, so several contributions can be gathered in the same
  // pair, and it is widened even when the answer is false.
  top = std::min(top, 0);
  bottom = std::max(bottom, height_);
  return yAnchor_ == ANCHOR_NONE;
}

bool TRectNode::HitTest() {
  const TDeskTop* d = Desktop();
  if (!d) return false;
  const RECT r = AbsoluteRect();
  return d->cursorX >= r.left && d->cursorX < r.right && d->cursorY >= r.top && d->cursorY < r.bottom;
}

void TRectNode::CopyTo(TSimpleNode* target) {
  THotKeyNode::CopyTo(target);
  TRectNode* t = target->AsRect();
  if (!t) return;
  t->SetLeft(left_);
  // The top is passed as the parent sees it, not as stored, because source and target may be tied
  // to different origins.
  t->SetTop(Top());
  t->SetWidth(width_);
  t->SetHeight(height_);
}

bool TRectNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "LEFT") return SetLeft(IntValue(value)), true;
    if (key == "TOP") return SetTop(IntValue(value)), true;
    if (key == "WIDTH") return SetWidth(IntValue(value)), true;
    if (key == "HEIGHT") return SetHeight(IntValue(value)), true;
    if (key == "HSCALE") return xAnchor_ = AnchorOf(value, "LEFT", "RIGHT"), true;
    if (key == "VSCALE") return yAnchor_ = AnchorOf(value, "TOP", "BOTTOM"), true;
  } catch (const std::exception&) {
    // A value that is no number is reported, the old one stays, and the key counts as handled.
    PropertyFault("TRectNode", false, key, value);
    return true;
  }
  return THotKeyNode::SetKey(key, value);
}

bool TRectNode::GetKey(const std::string& key, std::string& value) {
  if (key == "LEFT") return value = std::to_string(left_), true;
  if (key == "TOP") return value = std::to_string(Top()), true;
  if (key == "WIDTH") return value = std::to_string(width_), true;
  if (key == "HEIGHT") return value = std::to_string(height_), true;
  return THotKeyNode::GetKey(key, value);
}
