// The polygon node, the first node that draws: a filled polygon of up to 20
// points with an outline, in ARGB colours, turned by the node's angle and
// faded by its opacity; without points it draws its rectangle. Also the
// colour text format of the drawing nodes and the ten system colours.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/IE_ObjectNode.h"

class TRenderObject;

// Colour text: hexadecimal; exactly 6 digits are opaque RRGGBB, 8 digits
// AARRGGBB are taken as given; anything that is no hexadecimal number is $FFFFFFFF.
uint32_t ColorFromText(const std::string& text);

class TPolygonNode : public TTransformNode {
  VL_NODE_CLASS(TPolygonNode)

 public:
  static constexpr int kMaxPoints = 20;
  struct TPoint {
    int32_t x, y;
    uint32_t fill, frame;
  };

  uint32_t FillColor() const { return fill_; }
  uint32_t FrameColor() const { return frame_; }
  int32_t PointCount() const { return count_; }
  const TPoint& Point(int i) const { return points_[static_cast<size_t>(i)]; }
  // Store and mark the geometry dirty on a change.
  void SetFillColour(uint32_t c);
  void SetFrameColour(uint32_t c);

  // Rebuilds the dirty geometry from the screen rectangle.
  void UpdateGeometry() override;
  // The fill, then the outline.
  void Draw() override;
  void Invalidate(bool recursive) override;
  // Also its points; false when turned or turning.
  bool DrawnBand(int32_t& top, int32_t& bottom) const override;
  void FlashOnLook() override;
  void FlashOffLook() override;
  void FlashStopLook() override;
  void CopyTo(TSimpleNode* target) override;
  virtual void BuildFill();
  virtual void BuildFrame();

 protected:
  ~TPolygonNode() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  // Percent 0..100 into the alpha byte of the colour; other values are a fault.
  void SetAlpha(uint32_t& colour, const std::string& value);
  void SetPoint(char axis, const std::string& index, const std::string& value);
  // Points -1 and 5 become the rectangle (0, H), (W, H), (W, 0), (0, 0), (0, H).
  void ApplyRectangleDefault(int32_t w, int32_t h);
  // The colour with its alpha times the effective opacity.
  uint32_t DrawnColour(uint32_t colour);
  // Fills count pre-transformed vertices from the points, turned about the
  // centre of r and scaled to the screen.
  void FillVertices(TRenderObject* ro, const RECT& r, int count, uint32_t colour);

  TRenderObject* frameObject_ = nullptr;
  TRenderObject* fillObject_ = nullptr;
  uint32_t fill_ = 0, frame_ = 0;
  uint32_t normalFill_ = 0, normalFrame_ = 0;
  uint32_t toggleOnFill_ = 0, toggleOnFrame_ = 0, toggleOffFill_ = 0, toggleOffFrame_ = 0;
  std::array<TPoint, kMaxPoints + 1> points_{};
  int32_t count_ = -1;
  bool fillDirty_ = false, frameDirty_ = false;
};

// The ten indexed system colours (0 transparent, 1 red .. 9 grey).
class TSysColorTable {
 public:
  TSysColorTable();
  // An index without a colour ends the game with a report and answers 0.
  uint32_t GetColor(int index) const;
  // Replaces the colour, or inserts a new entry at the index.
  void SetColor(int index, uint32_t argb);
  // SetColor of a colour text; a failure is an interface fault (level 2).
  void SetColorValue(int index, const std::string& text);
  size_t Count() const { return colors_.size(); }

 private:
  std::vector<uint32_t> colors_;
};

TSysColorTable*& SysColorTable();
