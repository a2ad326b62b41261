// The image node: a texture drawn inside the control's rectangle, over its
// polygon, with its own placement, clipping, tint and blending. The label
// node adds text laid out in lines and queued into the text layer each frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/IE_PolygonNode.h"
#include "ui/IE_TextLayer.h"

class ITextureNode;

class TImageNode : public TPolygonNode {
  VL_NODE_CLASS(TImageNode)

 public:
  // Takes the texture of that name from the texture manager (an empty name
  // drops it).
  void SetImage(const std::string& name);
  const std::string& ImageName() const { return imageName_; }
  ITextureNode* Texture() const { return texture_; }
  // Setters mark the quad dirty on a change.
  void SetImageRect(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetImageColour(uint32_t c);
  uint32_t ImageColour() const { return imageColour_; }
  int32_t ImageLeft() const { return imageLeft_; }
  int32_t ImageTop() const { return imageTop_; }
  int32_t ImageWidth() const { return imageWidth_; }
  int32_t ImageHeight() const { return imageHeight_; }
  // The clip edges as fractions of the picture (0 left / top, 1 right / bottom).
  float ClipLeft() const { return clipLeft_; }
  float ClipRight() const { return clipRight_; }
  float ClipTop() const { return clipTop_; }
  float ClipBottom() const { return clipBottom_; }
  // Whether the quad waits to be built anew (at the next geometry pass): a
  // setter or a move changed it since it was built.
  bool ImageStale() const { return imageDirty_; }

  void UpdateGeometry() override;
  void Draw() override;
  void Invalidate(bool recursive) override;
  // Also the picture's rectangle.
  bool DrawnBand(int32_t& top, int32_t& bottom) const override;
  void FlashOnLook() override;
  void FlashOffLook() override;
  void FlashStopLook() override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  ~TImageNode() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  void BuildImage();
  // min(limit, n) / limit; a zero limit is a fault.
  void SetClip(float& clip, int32_t limit, const std::string& value);

  TRenderObject* imageObject_ = nullptr;
  ITextureNode* texture_ = nullptr;
  std::string imageName_;
  int32_t imageLeft_ = 0, imageTop_ = 0, imageWidth_ = 0, imageHeight_ = 0;
  float clipTop_ = 0, clipBottom_ = 1, clipLeft_ = 0, clipRight_ = 1;
  uint32_t imageColour_ = 0, normalImageColour_ = 0, toggleOnImage_ = 0, toggleOffImage_ = 0;
  bool alphaTechnique_ = true;
  bool imageDirty_ = false;
};

enum : uint8_t { TA_LEFT = 0, TA_RIGHT = 1, TA_CENTER = 2, TA_WIDTH = 3 };
enum : uint8_t { TVA_TOP = 0, TVA_CENTER = 1, TVA_BOTTOM = 2 };

class TLabelNode : public TImageNode {
  VL_NODE_CLASS(TLabelNode)

 public:
  // Decodes the "@hex@" form, stores the text and lays it out in lines.
  void SetText(const std::string& text);
  // Stores text already decoded (8-bit) and lays it out.
  void SetDecodedText(const std::string& text);
  const std::string& GetText() const { return text_; }
  void SetTextColour(uint32_t c) { textColour_ = c; }
  uint32_t TextColour() const { return textColour_; }
  uint32_t ToggleOnTextColour() const { return toggleOnText_; }
  // The text rectangle on the layout, anchored.
  RECT TextRect() const;
  int32_t VisibleLineCount() const;
  int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
  // The laid-out lines, each a stretch of the text (borrowed until it changes).
  std::string_view Line(size_t i) const { return std::string_view(text_).substr(lines_[i].begin, lines_[i].length); }
  std::vector<std::string> Lines() const;
  int32_t Scroll() const { return scroll_; }
  int32_t FontSize() const { return fontSize_; }
  // The size the next draw uses; the lines are not laid out again.
  void SetFontSize(int32_t size) { fontSize_ = size; }

  // The image, then the visible lines into the text layer: laid out when
  // they, their place or the font changed, and queued each frame at the
  // cost of what of them reaches the screen.
  void Draw() override;
  // Also the lines Draw places, a line more on either side.
  bool DrawnBand(int32_t& top, int32_t& bottom) const override;
  void ExeMethod(const std::string& name) override;
  void FlashOnLook() override;
  void FlashOffLook() override;
  void FlashStopLook() override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  void LayOut();
  // The text layer's colour, size, style and shadow from the node.
  void ApplyFont(uint32_t colour);

  // What the lines shown were laid out for.
  struct TLaidKey {
    int32_t left = 0, top = 0, right = 0, bottom = 0, scroll = 0, visible = 0, fontSize = 0;
    uint8_t align = 0;
    float scaleX = 0, scaleY = 0;
    IFontInterface* font = nullptr;
    uint64_t revision = 0;
    bool operator==(const TLaidKey&) const = default;
  };

  struct TStretch {
    size_t begin, length;
  };
  std::vector<TStretch> lines_;
  bool hasText_ = false;
  uint64_t revision_ = 0;  // counts the layouts of the lines
  TLaidKey laidKey_;
  std::vector<TTextLayout> laid_;
  std::string text_;
  int32_t textTop_ = 0, textLeft_ = 0, textWidth_ = 0, textHeight_ = 0;
  int32_t fontSize_ = 12;
  int32_t scroll_ = 0;
  uint32_t textColour_ = 0, normalTextColour_ = 0, toggleOffText_ = 0, toggleOnText_ = 0;
  uint32_t shadowColour_ = 0x99000000;
  uint8_t align_ = TA_LEFT, vertAlign_ = TVA_TOP;
  uint8_t style_ = 1;
  bool wrap_ = false;
};
