/*
 * Draws a textured quad over a control's polygon and, for labels, lines of text over that. Script
 * keys and setters mostly just store fields and mark the quad dirty; UpdateGeometry then rebuilds
 * its four vertices in BuildImage, and Draw submits them. A label keeps its text as one string
 * plus stretches (begin, length) into it, so whatever replaces the string must lay it out again
 * before a line is read. Its Draw keeps the placed lines between frames and queues them into the
 * text layer each time, placing them afresh when the key they were laid out for no longer matches.
 */
#include "ui/IE_ImageNode.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/local.h"
#include "core/misc.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureMan.h"
#include "render/RE_TextureProperties.h"
#include "ui/IE_iTools.h"
#include "ui/IE_ScreenDraw.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"

namespace {
constexpr int32_t kTechniqueAlpha = 80, kTechniqueBlend = 60;
// A bias this far below zero keeps sampling at the most detailed mip level, so a picture drawn
// small is not blurred.
constexpr float kImageMipBias = -20.0f;


// Percent 0..100 into the alpha byte; other values throw.
uint32_t AlphaFromPercent(uint32_t colour, const std::string& value) {
  // 50 gives 127.5, which rounds to the even 128. A value out of range throws before the caller
  // assigns anything, so the old colour stays and SetKey reports the fault.
  const int32_t percent = IntValue(value);
  if (percent < 0 || percent > 100) throw EEngineError("alpha " + value);
  return WithAlpha(colour, static_cast<uint32_t>(RoundHalfEven(percent / 100.0 * 255)));
}

// The index of the word in the list, any case; -1 when absent.
template <size_t N>
int WordIndex(const std::string& value, const char* const (&words)[N]) {
  // The value is raised to upper case but the list is not, so the words in the list must be upper
  // case to match.
  const std::string upper = UpperCase(value);
  for (size_t i = 0; i < N; ++i)
    if (upper == words[i]) return static_cast<int>(i);
  return -1;
}
}  // namespace

// ---- Image ----

TImageNode::~TImageNode() {
  // The node owns its render object and gives it up here; the texture came from the texture
  // manager and is left alone.
  if (imageObject_) imageObject_->Free();
}

void TImageNode::SetImage(const std::string& name) {
  if (name == imageName_) return;
  NoteInterfaceChange();
  imageName_ = name;
  // Cleared before loading, so an empty name leaves no texture and the picture of the old name
  // cannot linger. Draw then skips the quad.
  texture_ = nullptr;
  if (!name.empty()) TextureManager().LoadTexture(name, 1, texture_, false, D3DFMT_UNKNOWN);
  imageDirty_ = true;
}

void TImageNode::SetImageRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Unchanged values return early, which spares a rebuild when a script sets the same rectangle
  // again.
  if (left == imageLeft_ && top == imageTop_ && width == imageWidth_ && height == imageHeight_) return;
  NoteInterfaceChange();
  imageLeft_ = left;
  imageTop_ = top;
  imageWidth_ = width;
  imageHeight_ = height;
  imageDirty_ = true;
}

void TImageNode::SetImageColour(uint32_t c) {
  if (c == imageColour_) return;
  NoteInterfaceChange();
  imageColour_ = c;
  imageDirty_ = true;
}

// The vertices hold absolute positions and a colour already scaled by the effective opacity, so
// whatever invalidates the polygon makes the quad stale too.
void TImageNode::Invalidate(bool recursive) {
  imageDirty_ = true;
  TPolygonNode::Invalidate(recursive);
}

// The base fills the band first and it is then widened, never narrowed. The result is the base's
// answer alone.
bool TImageNode::DrawnBand(int32_t& top, int32_t& bottom) const {
  const bool still = TPolygonNode::DrawnBand(top, bottom);
  top = std::min(top, imageTop_);
  bottom = std::max(bottom, EdgeSum(imageTop_, imageHeight_));
  return still;
}

// The flash looks change the current colour and leave normalImageColour_ alone, which is what lets
// FlashStopLook bring the old tint back.
void TImageNode::FlashOnLook() {
  TPolygonNode::FlashOnLook();
  SetImageColour(toggleOnImage_);
}

void TImageNode::FlashOffLook() {
  TPolygonNode::FlashOffLook();
  SetImageColour(toggleOffImage_);
}

void TImageNode::FlashStopLook() {
  TPolygonNode::FlashStopLook();
  SetImageColour(normalImageColour_);
}

void TImageNode::UpdateGeometry() {
  TPolygonNode::UpdateGeometry();
  if (imageDirty_) BuildImage();
}

void TImageNode::BuildImage() {
  const RECT a = AbsoluteRect();
  const int32_t iw = imageWidth_, ih = imageHeight_;
  // 1. Cuts in virtual pixels.
  const auto topCut = static_cast<int32_t>(RoundHalfEven(ih * double(clipTop_)));
  // With a height of 64 and clipBottom_ at 0.75, 16 pixels come off the bottom. The same fractions
  // become the texture coordinates below, so the picture is cut rather than squeezed.
  const auto bottomCut = static_cast<int32_t>(RoundHalfEven((1 - double(clipBottom_)) * ih));
  const auto leftCut = static_cast<int32_t>(RoundHalfEven(iw * double(clipLeft_)));
  const auto rightCut = static_cast<int32_t>(RoundHalfEven((1 - double(clipRight_)) * iw));
  // 2. Colour.
  imageDirty_ = false;
  // Opacity scales the alpha byte and leaves the tint alone: alpha 200 at opacity 0.5 gives 100.
  const uint32_t colour =
      WithAlpha(imageColour_, static_cast<uint32_t>(RoundHalfEven(double(EffectiveOpacity()) * AlphaOf(imageColour_))));
  // 3. The object, once; the technique only when it differs.
  if (!imageObject_) {
    imageObject_ = new TRenderObject();
    imageObject_->Init(D3DPOOL_MANAGED, kScreenSetStates, kScreenRestoreStates, RO_SCREENSTRIP, 0, 4, 0);
    // Two-sided, so the winding of the corners does not decide whether the quad is culled.
    imageObject_->GetMaterial(0)->SetTwoSided(true);
    if (TexturePropertiesClass* t = imageObject_->GetMaterial(0)->GetTextureProp(0)) t->SetMipLODBias(kImageMipBias);
    imageObject_->SetName(Name());
  }
  ROMaterialClass* m = imageObject_->GetMaterial(0);
  if (texture_) {
    // Four vertices of a strip make two triangles.
    m->SetPrimitiveCount(2);
    const int32_t technique = alphaTechnique_ ? kTechniqueAlpha : kTechniqueBlend;
    if (m->GetTexturingTechnique() != technique) m->SetTexturingTechnique(technique);
  }
  // After the technique, which sets up the material's texture stages afresh.
  if (TexturePropertiesClass* t = m->GetTextureProp(0)) t->SetTextureNode(texture_);
  // 4. The picture rectangle, anchored and scaled.
  const float kx = InterfaceScaleX, ky = InterfaceScaleY;
  // The cuts move the edges inwards: a width of 100 with cuts of 25 left and 10 right spans 25 to
  // 90 from the picture's left edge.
  const RECT pic = ScaleRect({a.left + imageLeft_ + leftCut, a.top + imageTop_ + topCut,
                              a.left + imageLeft_ + iw - rightCut, a.top + imageTop_ + ih - bottomCut},
                             xAnchor_, yAnchor_, kx, ky);
  const float l = pic.left * kx, t = pic.top * ky, r = pic.right * kx, b = pic.bottom * ky;
  // 5. Turned about the centre of the node.
  const float cx = (a.left + (a.right - a.left) / 2.0f) * kx, cy = (a.top + (a.bottom - a.top) / 2.0f) * ky;
  const float c = std::cos(angle_), s = std::sin(angle_);
  // The offsets run from the corner to the centre, so a corner keeps its place at an angle_ of pi,
  // where the cosine is -1, and is mirrored through the centre at 0.
  auto turned = [&](float px, float py, float& x, float& y) {
    const float dx = cx - px, dy = cy - py;
    // Rounded to a whole pixel first, then moved by half of one: 100.3 becomes 100.5.
    x = static_cast<float>(RoundHalfEven(cx + dx * c - dy * s)) + 0.5f;
    y = static_cast<float>(RoundHalfEven(cy + dx * s + dy * c)) + 0.5f;
  };
  // 6. (left, top), (left, bottom), (right, top), (right, bottom).
  void* data = nullptr;
  // A failed lock leaves the vertices as they were. The dirty flag is already cleared, so the next
  // attempt waits for the next change.
  if (imageObject_->LockVertices(data, 0, 4, 0) != D3D_OK || !data) return;
  auto* v = static_cast<TVertexXyzrhwDiffuseSpecularTex1*>(data);
  // Each row is x, y, u, v, in the order the strip needs.
  const float corners[4][4] = {{l, t, clipLeft_, clipTop_},
                               {l, b, clipLeft_, clipBottom_},
                               {r, t, clipRight_, clipTop_},
                               {r, b, clipRight_, clipBottom_}};
  for (int i = 0; i < 4; ++i) {
    float x, y;
    turned(corners[i][0], corners[i][1], x, y);
    // Vertices of this format are already in screen space and skip the device's transforms, which
    // is why scaling and turning are done by hand above.
    MakeVertexXyzrhwDiffuseSpecularTex1(v[i], colour, 0, x, y, kScreenDepth, kScreenRhw, corners[i][2],
                                        corners[i][3]);
  }
  imageObject_->UnlockVertices();
}

void TImageNode::Draw() {
  TPolygonNode::Draw();
  // The object may exist without a texture, since BuildImage creates it either way; nothing is
  // drawn then.
  if (imageObject_ && texture_) imageObject_->Draw();
}

// The value counts picture pixels and is stored as a fraction: 48 of 64 gives 0.75, and 100 of 64
// is held to 1. The image size must therefore be set before the clip keys, and a later change of
// size keeps the fraction, not the pixel count.
void TImageNode::SetClip(float& clip, int32_t limit, const std::string& value) {
  if (limit == 0) throw EEngineError("clip without image size");
  const float v = static_cast<float>(std::min(limit, IntValue(value))) / static_cast<float>(limit);
  if (v == clip) return;
  clip = v;
  Invalidate(true);
}

void TImageNode::CopyTo(TSimpleNode* target) {
  TPolygonNode::CopyTo(target);
  auto* t = dynamic_cast<TImageNode*>(target);
  // A target of another class keeps what the base copied and gets nothing more.
  if (!t) return;
  t->SetImageRect(imageLeft_, imageTop_, imageWidth_, imageHeight_);
  // The pointer is handed over directly, without asking the texture manager again. This bypasses
  // SetImage, so the dirty flag is set by hand below.
  t->texture_ = texture_;
  t->imageName_ = imageName_;
  t->imageDirty_ = true;
  t->SetImageColour(imageColour_);
  t->normalImageColour_ = normalImageColour_;
  t->toggleOnImage_ = toggleOnImage_;
  t->toggleOffImage_ = toggleOffImage_;
}

// A bad value is reported and still counts as handled, so the base class does not try the key a
// second time. Keys unknown here go on to the base.
bool TImageNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "TOGGLEONIMAGECOLOR") return toggleOnImage_ = ColorFromText(value), true;
    if (key == "TOGGLEOFFIMAGECOLOR") return toggleOffImage_ = ColorFromText(value), true;
    if (key == "IMAGE") return SetImage(value), true;
    // The assignment to imageDirty_ does two jobs: it marks the quad for rebuilding and supplies
    // the true that says the key was taken.
    if (key == "IMAGELEFT") return imageLeft_ = IntValue(value), imageDirty_ = true;
    if (key == "IMAGETOP") return imageTop_ = IntValue(value), imageDirty_ = true;
    if (key == "IMAGEWIDTH") return imageWidth_ = IntValue(value), imageDirty_ = true;
    if (key == "IMAGEHEIGHT") return imageHeight_ = IntValue(value), imageDirty_ = true;
    if (key == "IMAGEALPHA") return imageColour_ = AlphaFromPercent(imageColour_, value), imageDirty_ = true;
    // Both the current and the normal colour are set, so the end of a flash returns to this one.
    if (key == "IMAGECOLOR") return imageColour_ = normalImageColour_ = ColorFromText(value), imageDirty_ = true;
    if (key == "IMAGECLIPTOP") return SetClip(clipTop_, imageHeight_, value), true;
    if (key == "IMAGECLIPBOTTOM") return SetClip(clipBottom_, imageHeight_, value), true;
    if (key == "IMAGECLIPLEFT") return SetClip(clipLeft_, imageWidth_, value), true;
    if (key == "IMAGECLIPRIGHT") return SetClip(clipRight_, imageWidth_, value), true;
    if (key == "TEXTECH") {
      static const char* const kWords[] = {"ALPHA", "BLEND"};
      const int i = WordIndex(value, kWords);
      if (i < 0) throw EEngineError("technique " + value);
      // The position in kWords decides, so ALPHA must stay first. The material gets the technique
      // at the next build.
      alphaTechnique_ = i == 0;
      return imageDirty_ = true;
    }
  } catch (const std::exception&) {
    PropertyFault("TImageNode", false, key, value);
    return true;
  }
  return TPolygonNode::SetKey(key, value);
}

bool TImageNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  return TPolygonNode::GetKey(key, value);
}

// ---- Label ----

void TLabelNode::SetText(const std::string& text) {
  // 1. Decoded to 8-bit text (plain text is as it was typed).
  if (TTextLayer::IsPlain(text)) return SetDecodedText(text);
  // The decoded text is kept as UTF-8, where "#" and the space are single bytes that never occur
  // inside another character, so LayOut can cut it at byte positions.
  SetDecodedText(Utf16ToUtf8(TTextLayer::DecodeText(text)));
}

void TLabelNode::SetDecodedText(const std::string& text) {
  // 2. Stored; the list starts again at the top.
  NoteInterfaceChange();
  // lines_ holds offsets into text_ and is out of step from here until LayOut has run.
  text_ = text;
  scroll_ = 0;
  LayOut();
}

// Copies the lines, so the result outlives a change of text, unlike the views Line returns.
std::vector<std::string> TLabelNode::Lines() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < lines_.size(); ++i) lines.emplace_back(Line(i));
  return lines;
}

// The font is state of the layer, not of the node, so it is applied before measuring and before
// drawing. Callers check that there is a layer.
void TLabelNode::ApplyFont(uint32_t colour) {
  TTextLayer* layer = TextLayer();
  layer->SetFont(colour, static_cast<float>(fontSize_));
  layer->SetStyle(style_);
  layer->SetShadowColor(shadowColour_);
}

void TLabelNode::LayOut() {
  lines_.clear();
  // The new revision makes Draw's key differ, which drops the lines it had placed.
  ++revision_;
  TTextLayer* layer = TextLayer();
  // 3. The layer measures with the node's font.
  if (layer) ApplyFont(textColour_);
  if (layer && wrap_) layer->GetLineWidth(std::u16string(), static_cast<float>(fontSize_));
  const float width = static_cast<float>(TextRect().right - TextRect().left);
  // 4. Paragraphs at "#R" and "#r"; with wrap, words up to each space, a
  // line measured as it grows. Each line is a stretch of the text.
  size_t from = 0;
  // "ab#Rcd" gives the stretches {0, 2} and {4, 2}. An empty text, or one that ends in a marker,
  // still gets an empty line at its end.
  while (true) {
    size_t at = from;
    while (at + 1 < text_.size() && !(text_[at] == '#' && (text_[at + 1] == 'R' || text_[at + 1] == 'r'))) ++at;
    const bool last = at + 1 >= text_.size();
    const size_t paragraphEnd = last ? text_.size() : at;
    if (!wrap_) {
      lines_.push_back({from, paragraphEnd - from});
    } else {
      size_t line = from;
      TTextLayer::TWidthSum lineSum;
      size_t w = from;
      while (w < paragraphEnd) {
        // The search stops at the end of the paragraph, and a word includes the space after it.
        // Lines so keep their trailing spaces and no byte is lost between them.
        const size_t space = std::string_view(text_).substr(0, paragraphEnd).find(' ', w);
        const size_t end = space == std::string::npos || space >= paragraphEnd ? paragraphEnd : space + 1;
        const std::u16string word = Utf8ToUtf16(text_.substr(w, end - w));
        // The word is added to a copy of the sum, so lineSum still describes the line without it
        // if it does not fit.
        TTextLayer::TWidthSum with = lineSum;
        // Without a layer words measure 0, so nothing wraps in a width of zero or more.
        const float measured = layer ? static_cast<float>(RoundHalfEven(layer->AddWidth(with, word))) : 0.0f;
        if (measured > width) {
          // In "one two" with no room for the second word, this stores {0, 4}; the next line
          // starts at 4 and ends as {4, 3}.
          lines_.push_back({line, w - line});
          line = w;
          // The sum is begun anew with this word alone, as it has moved to the next line.
          with = {};
          if (layer) layer->AddWidth(with, word);
        }
        lineSum = with;
        w = end;
      }
      lines_.push_back({line, paragraphEnd - line});
    }
    if (last) break;
    // Steps over the two characters of the marker.
    from = at + 2;
  }
  hasText_ = std::any_of(lines_.begin(), lines_.end(), [](const TStretch& s) { return s.length > 0; });
}

RECT TLabelNode::TextRect() const {
  const RECT a = AbsoluteRect();
  const RECT r{a.left + textLeft_, a.top + textTop_, a.left + textLeft_ + textWidth_, a.top + textTop_ + textHeight_};
  return ScaleRect(r, xAnchor_, yAnchor_, InterfaceScaleX, InterfaceScaleY);
}

int32_t TLabelNode::VisibleLineCount() const {
  const RECT r = TextRect();
  // A line takes the font size plus 2: size 12 in a height of 100 shows 7 lines.
  return (r.bottom - r.top) / (fontSize_ + 2);
}

void TLabelNode::Draw() {
  TImageNode::Draw();
  TTextLayer* layer = TextLayer();
  if (!layer || !hasText_) return;
  const uint32_t alpha = static_cast<uint32_t>(RoundHalfEven(double(EffectiveOpacity()) * AlphaOf(textColour_)));
  // Applied each frame, also when the placed lines are reused, because colour, style and shadow
  // are not in TLaidKey.
  ApplyFont(WithAlpha(textColour_, alpha));
  RECT r = TextRect();
  const int32_t lineHeight = fontSize_ + 2, count = LineCount();
  if (vertAlign_ == TVA_CENTER) {
    // Three lines of 14 in a height of 100 start 29 down. The count is of the whole text,
    // including lines scrolled away, and d goes negative when they do not fit.
    const int32_t d = (r.bottom - r.top - count * lineHeight) / 2;
    r.top += d;
    r.bottom -= d;
  } else if (vertAlign_ == TVA_BOTTOM) {
    r.top = r.bottom - count * lineHeight;
  }
  // The lines shown are laid out when they, their place or the font
  // changed; each frame queues what of them reaches the screen.
  const int32_t visible = VisibleLineCount();
  // revision_ stands for the text and its breaks, so no strings are compared. Anything new that
  // affects where glyphs land belongs in this key, or old placements would be reused.
  const TLaidKey key{r.left,   r.top,  r.right,         r.bottom,        scroll_,      visible,
                     fontSize_, align_, InterfaceScaleX, InterfaceScaleY, layer->Font(), revision_};
  if (!(key == laidKey_)) {
    laidKey_ = key;
    laid_.clear();
    // A line's wrapped lines go down from its top: none of a line below the screen shows.
    const float screenBottom = 768.0f + kGlyphReachPx / std::max(InterfaceScaleY, 1e-3f);
    for (int32_t i = scroll_; i < count && int64_t(i) < int64_t(scroll_) + visible && static_cast<float>(r.top) < screenBottom;
         ++i) {
      layer->LayOutText(r, Line(static_cast<size_t>(i)), align_, &laid_.emplace_back());
      r.top += lineHeight;
      r.bottom += lineHeight;
    }
  }
  for (const TTextLayout& laid : laid_) layer->AddLayout(laid);
}

bool TLabelNode::DrawnBand(int32_t& top, int32_t& bottom) const {
  const bool still = TImageNode::DrawnBand(top, bottom);
  // As Draw places the lines, unanchored (in 64 bits: the sizes are the scripts').
  const int64_t lineHeight = std::abs(int64_t(fontSize_) + 2), count = LineCount();
  int64_t first = textTop_;
  if (vertAlign_ == TVA_CENTER)
    first += (int64_t(textHeight_) - count * lineHeight) / 2;
  else if (vertAlign_ == TVA_BOTTOM)
    first = int64_t(textTop_) + textHeight_ - count * lineHeight;
  // Three lines of 14 from 10 in a height of 100, at the top and unscrolled, give a band from -4
  // to 66.
  const int64_t lines = lineHeight > 0 ? std::max<int64_t>(0, std::min(count - scroll_, textHeight_ / lineHeight)) : 0;
  top = std::min(top, EdgeSum(first, -lineHeight));
  bottom = std::max(bottom, EdgeSum(first, (lines + 1) * lineHeight));
  return still;
}

void TLabelNode::ExeMethod(const std::string& name) {
  // The lines shown change where the text can land.
  if (name == "SCROLLUP") {
    if (scroll_ > 0) --scroll_;
    TellAncestors();
  } else if (name == "SCROLLDOWN") {
    // Scrolling stops with the last line at the top: five lines allow 0 to 4.
    if (scroll_ < LineCount() - 1) ++scroll_;
    TellAncestors();
  } else {
    TImageNode::ExeMethod(name);
  }
}

void TLabelNode::FlashOnLook() {
  TImageNode::FlashOnLook();
  // No dirty flag is needed for the text colour, as Draw reads it each frame.
  textColour_ = toggleOnText_;
}

void TLabelNode::FlashOffLook() {
  TImageNode::FlashOffLook();
  textColour_ = toggleOffText_;
}

void TLabelNode::FlashStopLook() {
  TImageNode::FlashStopLook();
  textColour_ = normalTextColour_;
}

void TLabelNode::CopyTo(TSimpleNode* target) {
  TImageNode::CopyTo(target);
  auto* t = dynamic_cast<TLabelNode*>(target);
  if (!t) return;
  t->align_ = align_;
  t->vertAlign_ = vertAlign_;
  t->textTop_ = textTop_;
  t->textLeft_ = textLeft_;
  t->textWidth_ = textWidth_;
  t->textHeight_ = textHeight_;
  t->fontSize_ = fontSize_;
  t->textColour_ = textColour_;
  t->normalTextColour_ = normalTextColour_;
  t->wrap_ = wrap_;
  t->toggleOnText_ = toggleOnText_;
  t->toggleOffText_ = toggleOffText_;
  t->style_ = style_;
  t->shadowColour_ = shadowColour_;
  // Last, because laying out measures with the font size, width and wrap copied above. The target
  // starts unscrolled.
  t->SetText(text_);
}

bool TLabelNode::SetKey(const std::string& key, const std::string& value) {
  static const char* const kAligns[] = {"LEFT", "RIGHT", "CENTER", "WIDTH"};
  static const char* const kVertAligns[] = {"TOP", "CENTER", "BOTTOM"};
  static const char* const kStyles[] = {"NORMAL", "SHADOW", "OUTLINE"};
  // The index is stored as the enum value, so the word lists must keep the order of the TA_ and
  // TVA_ constants: CENTER is 2 across but 1 down.
  auto word = [&](const auto& words, uint8_t& out) {
    const int i = WordIndex(value, words);
    if (i < 0) throw EEngineError("word " + value);
    out = static_cast<uint8_t>(i);
    return true;
  };
  try {
    if (key == "TEXT") return SetText(value), true;
    if (key == "TOGGLEONTEXTCOLOR") return toggleOnText_ = ColorFromText(value), true;
    if (key == "TOGGLEOFFTEXTCOLOR") return toggleOffText_ = ColorFromText(value), true;
    if (key == "TEXTCOLOR") return textColour_ = normalTextColour_ = ColorFromText(value), true;
    if (key == "TEXTALPHA") {
      // Both colours take the new alpha and keep their own tint, so it survives a flash.
      textColour_ = AlphaFromPercent(textColour_, value);
      normalTextColour_ = AlphaFromPercent(normalTextColour_, value);
      return true;
    }
    if (key == "TEXTALIGN") return word(kAligns, align_);
    if (key == "TEXTVERTALIGN") return word(kVertAligns, vertAlign_);
    // Font size and wrap do not break the lines again; that waits for a new text, width or height,
    // so scripts should set these first.
    if (key == "FONTSIZE") return fontSize_ = IntValue(value), true;
    if (key == "TEXTLEFT") return textLeft_ = IntValue(value), true;
    if (key == "TEXTTOP") return textTop_ = IntValue(value), true;
    if (key == "TEXTWIDTH" || key == "TEXTHEIGHT") {
      int32_t& field = key == "TEXTWIDTH" ? textWidth_ : textHeight_;
      const int32_t v = IntValue(value);
      if (v != field) {
        field = v;
        LayOut();
      }
      return true;
    }
    if (key == "TEXTWRAP") return wrap_ = value == "1", true;
    if (key == "TEXTSTYLE") return word(kStyles, style_);
    if (key == "SHADOWCOLOR") return shadowColour_ = ColorFromText(value), true;
  } catch (const std::exception&) {
    PropertyFault("TLabelNode", false, key, value);
    return true;
  }
  return TImageNode::SetKey(key, value);
}

bool TLabelNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  return TImageNode::GetKey(key, value);
}
