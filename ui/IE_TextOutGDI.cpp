/*
 * Collects glyphs in a pool of fixed capacity and draws them with the renderers of their fonts.
 * BeginFrame empties the pool, SetFont chooses the font that AddSymbol stores with each glyph, and
 * EndFrame closes the frame. Draw goes through the entries in order and leaves them in place, so
 * they can be drawn again until the pool is cleared. It also changes the current font, so SetFont
 * has to come before more glyphs are added.
 */
#include "ui/IE_TextOutGDI.h"

#include <cmath>

#include "core/Errors.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_TextLayer.h"

namespace {
constexpr int32_t kFirstFontSize = 12, kLastFontSize = 22, kCurrentFontSize = 14;
constexpr float kDrawFontLayoutSize = 10;
}  // namespace

TextOutGDIClass::TextOutGDIClass() {
  // Room for every entry at once, so entries never move; an entry's memory is touched when first used.
  pool_.reserve(kPoolSize);
  // 3. The library, once.
  if (!gGDIFontLib()) gGDIFontLib() = new GDIFontLibClass();
  // 4-5. The interface's fonts; 14 is current.
  for (int32_t size = kFirstFontSize; size <= kLastFontSize; ++size) gGDIFontLib()->CreateFont(curFontName_, size);
  IFontInterface* font = nullptr;
  if (!gGDIFontLib()->GetFont(curFontName_, kCurrentFontSize, font)) {
    ReportError("not gGDIFontLib.GetFont(CurFontName,12,CurrentFont)", "mhl");
    return;
  }
  SetFont(font);
}

HRESULT TextOutGDIClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_ITextOutInterface) {
    *out = static_cast<ITextOutInterface*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

bool TextOutGDIClass::SetFont(IFontInterface* font) {
  // The font is kept even when its renderer can't be had; renderer_ is then null, which makes Draw
  // pass over that font's glyphs. The answer is true either way.
  currentFont_ = font;
  void* r = nullptr;
  IEngineObject* ops = font ? font->GetRenderOps() : nullptr;
  if (!ops || ops->QueryInterface(IID_IRenderSymbols, &r) != S_OK || !r) {
    ReportError("TextOutGDIClass.SetFont: CurrentFont.GetRenderOps.QueryInterface(IID_IRenderSymbols...)", "mhl");
    renderer_ = nullptr;
    return true;
  }
  renderer_ = static_cast<IRenderSymbols*>(r);
  return true;
}

IFontLib* TextOutGDIClass::GetFontLib() { return gGDIFontLib(); }

void TextOutGDIClass::BeginFrame(void* deviceContext) {
  if (frameOpen_) ReportError("TextOutGDIClass.BeginFrame: invalid call: already begin", "mhl");
  frameOpen_ = true;
  deviceContext_ = deviceContext;
  Clear();
}

void TextOutGDIClass::EndFrame() {
  if (!frameOpen_) ReportError("TextOutGDIClass.EndFrame: invalid call: call BeginFrame before", "mhl");
  frameOpen_ = false;
}

void TextOutGDIClass::AddSymbol(uint32_t colour, IMySymbol* glyph, float x, float y, uint8_t style,
                                uint32_t shadow) {
  if (used_ == kPoolSize) {
    // The pool does not grow: the rest of the frame's glyphs are dropped.
    if (!droppedThisFrame_)
      WriteLog("TextOutGDIClass: the glyph entry pool is full; the rest of this frame's text is not drawn");
    droppedThisFrame_ = true;
    return;
  }
  const MetaDataStruct entry{1, x, y, colour, currentFont_, glyph, style, shadow};
  // used_ counts the current entries, pool_.size() those ever filled: after 500 glyphs and a
  // Clear, the next 500 overwrite and the 501st is appended.
  if (used_ < pool_.size()) pool_[used_] = entry;
  else pool_.push_back(entry);
  ++used_;
}

void TextOutGDIClass::Clear() {
  for (size_t i = 0; i < used_; ++i) pool_[i].font = nullptr;
  used_ = 0;
  droppedThisFrame_ = false;
}

void TextOutGDIClass::Draw() {
  // 1. The renderers share one point buffer: any one begins and ends the frame.
  if (IFontInterface* f = gGDIFontLib() ? gGDIFontLib()->GetFontBySize(kDrawFontLayoutSize) : nullptr) SetFont(f);
  if (renderer_) renderer_->Begin();
  IFontInterface* inHand = currentFont_;
  // 2. Every entry in order; the font switches only between entries.
  for (size_t i = 0; i < used_; ++i) {
    MetaDataStruct& e = pool_[i];
    if (e.font != inHand) {
      SetFont(e.font);
      inHand = e.font;
    }
    if (!renderer_ || !e.glyph) continue;
    const uint32_t textAlpha = e.colour >> 24;
    // The shadow fades with its text: shadow alpha 128 under text alpha 128 gives 64.25, rounded
    // to 64, while opaque text leaves it at 128.
    const auto shadowAlpha =
        static_cast<uint32_t>(RoundHalfEven(double(e.shadow >> 24) * (double(textAlpha) / 255.0)));
    const uint32_t shadow = (e.shadow & 0x00FFFFFF) | shadowAlpha << 24;
    // Whole pixels keep the shadow copies exactly one pixel off. Storing the result is harmless to
    // a repeated Draw, as a rounded value rounds to itself.
    e.x = static_cast<float>(RoundHalfEven(e.x));
    e.y = static_cast<float>(RoundHalfEven(e.y));
    const uint16_t code = e.glyph->GetCode();
    switch (e.style) {
      case TS_NORMAL:
        break;
      case TS_SHADOW:
        renderer_->RenderSymbol(code, shadow, e.x + 1, e.y + 1);
        break;
      case TS_OUTLINE:
        renderer_->RenderSymbol(code, shadow, e.x + 1, e.y + 1);
        renderer_->RenderSymbol(code, shadow, e.x - 1, e.y - 1);
        renderer_->RenderSymbol(code, shadow, e.x + 1, e.y - 1);
        renderer_->RenderSymbol(code, shadow, e.x - 1, e.y + 1);
        break;
      default:
        // This goes on to the next entry, so a glyph of unknown style isn't drawn at all.
        continue;
    }
    // Drawn last, so that the glyph lies over its shadow copies.
    renderer_->RenderSymbol(code, e.colour, e.x, e.y);
  }
  // 3.
  if (renderer_) renderer_->End();
}
