// The rectangle node: a rectangle on the 1024 x 768 layout relative to the
// parent, its hit test, and the anchoring that says how it follows a screen of
// another size. Every visible control is a rectangle node.
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3d9types.h"
#include "ui/IE_HotKeyNode.h"

// The height of the layout: the screen shows its rows 0 to 767.
inline constexpr int32_t kLayoutHeightPx = 768;

// Anchors: x 0 left, 1 right, 2 centre; y 0 top, 1 bottom, 2 centre; 3 none.
enum : uint8_t { ANCHOR_NEAR = 0, ANCHOR_FAR = 1, ANCHOR_CENTER = 2, ANCHOR_NONE = 3 };

// The anchored rectangle for a screen with scale factors kx (width / 1024)
// and ky (height / 768): the x anchor scales with ky and the y anchor with kx;
// halves round to even, the y centre mode is clamped to 0..768.
RECT ScaleRect(const RECT& r, uint8_t xAnchor, uint8_t yAnchor, float kx, float ky);

// Rectangle edges are sums of values the scripts give (LEFT, WIDTH, the
// parents' offsets); a sum past the 32-bit limits stays at the limit.
inline int32_t EdgeSum(int64_t a, int64_t b) {
  const int64_t s = a + b;
  return static_cast<int32_t>(s < INT32_MIN ? INT32_MIN : s > INT32_MAX ? INT32_MAX : s);
}

class TRectNode : public THotKeyNode {
  VL_NODE_CLASS(TRectNode)

 public:
  TRectNode* AsRect() override { return this; }

  int32_t Left() const { return left_; }
  int32_t Top() const { return topOrigin_ ? FromOrigin(top_, *topOrigin_) : top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Each setter invalidates the geometry and tells the nodes above
  // (TellAncestors) only on a change.
  void SetLeft(int32_t v);
  void SetTop(int32_t v);
  void SetWidth(int32_t v);
  void SetHeight(int32_t v);
  // Centres the rectangle on the point (halves truncated).
  void SetCenter(int32_t x, int32_t y);
  // A holder that places many children (a list its rows) may measure their
  // tops from an origin of its own, so that moving the origin moves them all
  // at once; their geometry is then the holder's to invalidate. TieTop keeps
  // Top() as it is, measured from *origin from then on (from the parent
  // again when null). A borrowed reference: the holder unties the rectangle
  // before the origin goes or the rectangle leaves it.
  void TieTop(const int32_t* origin);
  const int32_t* TopOrigin() const { return topOrigin_; }
  uint8_t XAnchor() const { return xAnchor_; }
  uint8_t YAnchor() const { return yAnchor_; }

  RECT LocalRect() const {
    const int32_t top = Top();
    return {left_, top, EdgeSum(left_, width_), EdgeSum(top, height_)};
  }
  // Moved by every ancestor's rectangle up to the root.
  RECT AbsoluteRect() const;
  // AbsoluteRect anchored for the current interface scale.
  RECT ScreenRect() const;

  // Marks geometry for rebuilding; recursive reaches every rectangle descendant.
  virtual void Invalidate(bool recursive);
  // Widens [top, bottom) to the layout rows, counted from the node's top,
  // that the node's own drawing can touch (its rectangle here). False when
  // its drawing can land anywhere (anchored to the screen, turned).
  virtual bool DrawnBand(int32_t& top, int32_t& bottom) const;
  // The cursor (desktop, layout coordinates) inside AbsoluteRect, right and bottom edges excluded.
  bool HitTest() override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

  int32_t left_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t yAnchor_ = ANCHOR_NONE;
  uint8_t xAnchor_ = ANCHOR_NONE;

 private:
  // Read through Top(): measured from *topOrigin_ when tied (wrapping, so
  // that every top is kept exactly).
  int32_t top_ = 0;
  const int32_t* topOrigin_ = nullptr;

  static int32_t FromOrigin(int32_t top, int32_t origin) {
    return static_cast<int32_t>(static_cast<uint32_t>(top) + static_cast<uint32_t>(origin));
  }
  // The value top_ keeps for that top.
  int32_t Kept(int32_t top) const {
    return topOrigin_ ? static_cast<int32_t>(static_cast<uint32_t>(top) - static_cast<uint32_t>(*topOrigin_)) : top;
  }
};
