/*
 * Draws a control as a filled polygon with an outline, and keeps a table of indexed colours.
 * Property keys, flash looks and copying change the colours and points and mark the fill or the
 * frame as dirty. UpdateGeometry rebuilds only the dirty parts and has to run before Draw for a
 * change to show. The vertices hold final screen positions and colours, so a change of rotation,
 * size or opacity also needs a rebuild. The two render objects are made when first needed, belong
 * to the node and are freed with it.
 */
#include "ui/IE_PolygonNode.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureProperties.h"
#include "ui/IE_iTools.h"
#include "ui/IE_ScreenDraw.h"
#include "ui/IE_desktop.h"

namespace {
constexpr float kFillMipBias = -20.0f;
// Line strips take two vertices per element: 11 hold the 21 of a closed outline.
constexpr uint32_t kFrameElements = (TPolygonNode::kMaxPoints + 2) / 2;
static_assert(2 * kFrameElements >= TPolygonNode::kMaxPoints + 1);

TRenderObject* MakeScreenObject(uint64_t kind, uint32_t elements) {
  auto* ro = new TRenderObject();
  ro->Init(D3DPOOL_MANAGED, kScreenSetStates, kScreenRestoreStates, kind, 0, elements, 0);
  ro->GetMaterial(0)->SetTexturingTechnique(kTechniqueUntextured);
  // Until a build sets a count, the object draws nothing.
  ro->GetMaterial(0)->SetPrimitiveCount(0);
  return ro;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

// Six digits are taken as an opaque colour: "FF0000" gives 0xFFFF0000. Other lengths are used as
// they stand, so "80FF0000" keeps alpha 0x80 and "FF" has alpha 0. Bad text does not throw; it
// gives opaque white.
uint32_t ColorFromText(const std::string& text) {
  constexpr uint32_t kBadColour = 0xFFFFFFFF;
  if (text.empty() || text.size() > 8) return kBadColour;
  // Checking the digits first keeps out the signs, spaces and "0x" that stoul would accept. With
  // at most eight digits the value fits 32 bits.
  for (char c : text)
    if (!IsHexDigit(c)) return kBadColour;
  const uint32_t v = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
  return text.size() == 6 && v < 0x1000000 ? v | 0xFF000000 : v;
}

TPolygonNode::~TPolygonNode() {
  if (fillObject_) fillObject_->Free();
  if (frameObject_) frameObject_->Free();
}

void TPolygonNode::SetFillColour(uint32_t c) {
  if (c == fill_) return;
  fill_ = c;
  fillDirty_ = true;
}

void TPolygonNode::SetFrameColour(uint32_t c) {
  if (c == frame_) return;
  frame_ = c;
  frameDirty_ = true;
}

void TPolygonNode::Invalidate(bool recursive) {
  // Opacity is baked into the vertex colours and the rectangle into their positions, so both parts
  // are rebuilt.
  fillDirty_ = frameDirty_ = true;
  TTransformNode::Invalidate(recursive);
}

bool TPolygonNode::DrawnBand(int32_t& top, int32_t& bottom) const {
  const bool still = TTransformNode::DrawnBand(top, bottom) && angle_ == kUnturned && rotation_ == 0;
  // The closing point at index count_ is included, so points_ needs room for kMaxPoints + 1
  // entries. A count of -1 visits no point.
  for (int i = 0; i <= std::min(count_, static_cast<int32_t>(kMaxPoints)); ++i) {
    top = std::min(top, points_[static_cast<size_t>(i)].y);
    bottom = std::max(bottom, EdgeSum(points_[static_cast<size_t>(i)].y, 1));
  }
  return still;
}

void TPolygonNode::FlashOnLook() {
  TTransformNode::FlashOnLook();
  SetFillColour(toggleOnFill_);
  SetFrameColour(toggleOnFrame_);
}

void TPolygonNode::FlashOffLook() {
  TTransformNode::FlashOffLook();
  SetFillColour(toggleOffFill_);
  SetFrameColour(toggleOffFrame_);
}

void TPolygonNode::FlashStopLook() {
  // The base call runs the stop handler first, so fill or frame colours set by the handler are
  // replaced by the normal ones below.
  TTransformNode::FlashStopLook();
  SetFillColour(normalFill_);
  SetFrameColour(normalFrame_);
}

void TPolygonNode::UpdateGeometry() {
  if (fillDirty_) BuildFill();
  if (frameDirty_) BuildFrame();
}

void TPolygonNode::Draw() {
  if (fillObject_ && AlphaOf(fill_)) fillObject_->Draw();
  if (frameObject_ && AlphaOf(frame_)) frameObject_->Draw();
}

void TPolygonNode::ApplyRectangleDefault(int32_t w, int32_t h) {
  // -1 means that no count was given, and 5 is what this method itself leaves, so the rectangle
  // follows later size changes. Five points set by keys are therefore replaced as well.
  if (count_ != -1 && count_ != 5) return;
  // The fill uses the first five points. The frame draws five segments over all six, the last one
  // of zero length.
  const int32_t xy[6][2] = {{0, h}, {w, h}, {w, 0}, {0, 0}, {0, h}, {0, h}};
  for (size_t i = 0; i < 6; ++i) {
    points_[i].x = xy[i][0];
    points_[i].y = xy[i][1];
  }
  count_ = 5;
}

uint32_t TPolygonNode::DrawnColour(uint32_t colour) {
  // Example: alpha 255 at opacity 0.5 gives 127.5, which rounds to 128.
  return WithAlpha(colour, static_cast<uint32_t>(RoundHalfEven(double(EffectiveOpacity()) * AlphaOf(colour))));
}

void TPolygonNode::FillVertices(TRenderObject* ro, const RECT& r, int count, uint32_t colour) {
  void* data = nullptr;
  if (ro->LockVertices(data, 0, static_cast<UINT>(count), 0) != D3D_OK || !data) return;
  auto* v = static_cast<TVertexXyzrhwDiffuseSpecularTex1*>(data);
  const float kx = InterfaceScaleX, ky = InterfaceScaleY;
  const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
  // Points are relative to the rectangle's top left, and the turn is about the rectangle's centre,
  // not the polygon's.
  const float cx = r.left + w / 2, cy = r.top + h / 2;
  // Turned by angle about the centre: C + R(angle) (C - P); the default angle pi leaves P.
  const float c = std::cos(angle_), s = std::sin(angle_);
  for (int i = 0; i < count; ++i) {
    const TPoint& p = points_[static_cast<size_t>(i)];
    const float dx = cx - static_cast<float>(r.left + p.x), dy = cy - static_cast<float>(r.top + p.y);
    // Example at angle pi: left 100 and width 50 put cx at 125; a point at x 10 has dx 15 and
    // lands at 125 - 15 = 110. Scaling comes after the turn, because unequal kx and ky applied
    // before it would skew the shape.
    const float x = (cx + dx * c - dy * s) * kx, y = (cy + dx * s + dy * c) * ky;
    MakeVertexXyzrhwDiffuseSpecularTex1(v[i], colour, 0, x, y, kScreenDepth, kScreenRhw, 0, 0);
  }
  ro->UnlockVertices();
}

void TPolygonNode::BuildFrame() {
  // 1. Nothing to draw without frame alpha.
  frameDirty_ = false;
  if (!AlphaOf(frame_)) return;
  // 2-3. Colour and points.
  const uint32_t colour = DrawnColour(frame_);
  const RECT r = ScreenRect();
  ApplyRectangleDefault(r.right - r.left, r.bottom - r.top);
  // 4. The object, once.
  if (!frameObject_) frameObject_ = MakeScreenObject(RO_SCREENLINESTRIP, kFrameElements);
  // 5. n segments over the points 0..n (a count outside 0..19 draws nothing).
  const int n = count_ >= 0 && count_ < kMaxPoints ? count_ : 0;
  if (n > 0) FillVertices(frameObject_, r, n + 1, colour);
  // A count of 0 also hides an outline left from an earlier build.
  frameObject_->GetMaterial(0)->SetPrimitiveCount(n);
}

void TPolygonNode::BuildFill() {
  // 1. Nothing to draw without fill alpha.
  if (!AlphaOf(fill_)) return;
  fillDirty_ = false;
  const RECT r = ScreenRect();
  ApplyRectangleDefault(r.right - r.left, r.bottom - r.top);
  // 2. Colour.
  const uint32_t colour = DrawnColour(fill_);
  // 3. The object, once.
  if (!fillObject_) {
    // A fan joins every triangle to point 0, so the shape fills properly only when all of it can
    // be seen from that point.
    fillObject_ = MakeScreenObject(RO_SCREENFAN, kMaxPoints);
    if (TexturePropertiesClass* t = fillObject_->GetMaterial(0)->GetTextureProp(0)) t->SetMipLODBias(kFillMipBias);
  }
  // 4. n - 2 triangles over the points 0..n-1; fewer than 3 points make no triangle.
  const int n = count_ >= 0 && count_ < kMaxPoints ? count_ : 0;
  if (n > 0) FillVertices(fillObject_, r, n, colour);
  // Five points give three triangles.
  fillObject_->GetMaterial(0)->SetPrimitiveCount(n > 2 ? n - 2 : 0);
}

void TPolygonNode::SetAlpha(uint32_t& colour, const std::string& value) {
  const int32_t percent = IntValue(value);
  if (percent < 0 || percent > 100) {
    iTools()->ReportError("TPolygonNode.SetAlpha fault: alpha=" + value, NodeFault::EndsGame);
    return;
  }
  // Only the alpha byte changes: 50 percent is 127.5, which rounds to 128. A value outside 0 to
  // 100 leaves the colour as it was.
  colour = WithAlpha(colour, static_cast<uint32_t>(RoundHalfEven(percent / 100.0 * 255)));
}

void TPolygonNode::SetPoint(char axis, const std::string& index, const std::string& value) {
  const int32_t i = IntValue(index);
  // The index is checked before points_ is touched; the valid range is 0 to 19.
  if (index.size() > 3 || i < 0 || i >= kMaxPoints) throw EEngineError("point index " + index);
  TPoint& p = points_[static_cast<size_t>(i)];
  (axis == 'X' ? p.x : p.y) = ads2i(value, "TPolygonNode.SetProperty");
  if (axis == 'X') {
    // The point keeps the colours current at this moment, but FillVertices draws with the one
    // colour it is given.
    p.fill = fill_;
    p.frame = frame_;
  }
  fillDirty_ = frameDirty_ = true;
}

void TPolygonNode::CopyTo(TSimpleNode* target) {
  TTransformNode::CopyTo(target);
  auto* t = dynamic_cast<TPolygonNode*>(target);
  if (!t) return;
  t->count_ = count_;
  t->points_ = points_;
  // Closes the copy's outline: with 4 points, point 4 becomes point 0 again, so the fourth segment
  // returns to the start.
  if (count_ >= 0 && count_ <= kMaxPoints) t->points_[static_cast<size_t>(count_)] = points_[0];
  if (count_ > 0) t->fillDirty_ = t->frameDirty_ = true;
  t->fill_ = fill_;
  t->frame_ = frame_;
  t->normalFill_ = normalFill_;
  t->normalFrame_ = normalFrame_;
  t->SetAngle(angle_);
  t->toggleOnFill_ = toggleOnFill_;
  t->toggleOnFrame_ = toggleOnFrame_;
  t->toggleOffFill_ = toggleOffFill_;
  t->toggleOffFrame_ = toggleOffFrame_;
}

bool TPolygonNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "COLOR") {
      // The normal colour is what FlashStopLook restores, so it is set along with the current one.
      // The toggle colours below are only stored and show at the next flash look.
      fill_ = normalFill_ = ColorFromText(value);
      return fillDirty_ = true;
    }
    if (key == "ALPHA") return SetAlpha(fill_, value), fillDirty_ = true;
    if (key == "FRAMECOLOR") {
      frame_ = normalFrame_ = ColorFromText(value);
      return frameDirty_ = true;
    }
    if (key == "FRAMEALPHA") return SetAlpha(frame_, value), frameDirty_ = true;
    if (key == "TOGGLEONCOLOR") return toggleOnFill_ = ColorFromText(value), true;
    if (key == "TOGGLEONFRAMECOLOR") return toggleOnFrame_ = ColorFromText(value), true;
    if (key == "TOGGLEOFFCOLOR") return toggleOffFill_ = ColorFromText(value), true;
    if (key == "TOGGLEOFFFRAMECOLOR") return toggleOffFrame_ = ColorFromText(value), true;
    // This takes any key that starts with X or Y, so such a key never reaches the base class.
    if (!key.empty() && (key[0] == 'X' || key[0] == 'Y')) return SetPoint(key[0], key.substr(1), value), true;
    if (key == "POINTCOUNT") {
      // Stored before the range check, so a bad count remains after the fault. Code that indexes
      // by count_ must therefore limit it itself, as BuildFill, BuildFrame and CopyTo do.
      count_ = IntValue(value);
      fillDirty_ = frameDirty_ = true;
      if (count_ < -1 || count_ >= kMaxPoints) throw EEngineError("point count " + value);
      return true;
    }
  } catch (const std::exception&) {
    PropertyFault("TPolygonNode", false, key, value);
    return true;
  }
  return TTransformNode::SetKey(key, value);
}

bool TPolygonNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  return TTransformNode::GetKey(key, value);
}

// The values are ARGB with alpha in the top byte: entry 0 is fully transparent and the other nine
// are opaque.
TSysColorTable::TSysColorTable()
    : colors_{0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
              0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF000000, 0xFF7F7F7F} {}

uint32_t TSysColorTable::GetColor(int index) const {
  if (index < 0 || index >= static_cast<int>(colors_.size())) {
    ReportError("TSysColorTable.GetColor fault: invalid color index - " + std::to_string(index), "mhl");
    // The fallback of 0 is fully transparent.
    return 0;
  }
  return colors_[static_cast<size_t>(index)];
}

// An index equal to the size appends, so the table grows by one entry at a time without gaps: with
// ten colours, index 10 is added and 11 throws.
void TSysColorTable::SetColor(int index, uint32_t argb) {
  if (index >= 0 && index < static_cast<int>(colors_.size()))
    colors_[static_cast<size_t>(index)] = argb;
  else if (index == static_cast<int>(colors_.size()))
    colors_.push_back(argb);
  else
    throw EListIndexError("List index out of bounds (" + std::to_string(index) + ")");
}

void TSysColorTable::SetColorValue(int index, const std::string& text) {
  try {
    // Malformed text does not throw here; it is stored as opaque white.
    SetColor(index, ColorFromText(text));
  } catch (const std::exception&) {
    iTools()->ReportError("TSysColorTable.SetColorValue fault - wrong color: " + text, NodeFault::EndsGame);
  }
}

// Returns a reference to the pointer itself, so a caller can install a table through it. It is
// null until then.
TSysColorTable*& SysColorTable() {
  static TSysColorTable* t = nullptr;
  return t;
}
