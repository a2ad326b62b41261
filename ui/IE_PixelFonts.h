// Pixel fonts: every glyph is rasterised once into a 64 x 64 canvas; each lit
// pixel becomes a screen point with its coverage in the alpha byte, and the
// glyph's advance follows from its rightmost lit column. The points of all
// glyphs of a frame, whatever their font, go into one shared buffer drawn
// with one point-list draw call between Begin and End.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RE_Buffers.h"
#include "ui/IE_FontInterfaces.h"

class TRenderObject;
class FontClass;

// The advance of a glyph whose rightmost lit column is c (-1 when none):
// c + round(c x 0.1 + 0.5), else round(size x 0.5), halves to even.
float GlyphAdvance(int32_t rightmostColumn, int32_t fontSize);
// A point's colour: each byte of the text colour times the intensity / 256,
// truncated.
uint32_t TintedPoint(uint32_t colour, uint8_t intensity);

// The points of one glyph.
class PixelSymbolClass {
 public:
  void SetCount(int32_t n);
  int32_t Count() const { return static_cast<int32_t>(points_.size()); }
  // A fault for a list without points and for an index past the count.
  const TVertexXyzrhwDiffuseTex1* GetVertex(int32_t index) const;
  std::vector<TVertexXyzrhwDiffuseTex1>& Points() { return points_; }

 private:
  std::vector<TVertexXyzrhwDiffuseTex1> points_;
};

// The shared canvases and point buffer of all glyph renderers. A frame's
// points are gathered in memory between Begin and End; End puts exactly
// those into the point object's buffer and draws them.
class PixelFontsContainer {
 public:
  static constexpr int kCanvas = 64;
  static constexpr uint32_t kMaxPoints = 500000;

  static PixelFontsContainer& Get();
  // The point object, made when the device exists; "d3dd=nil" without one.
  bool CreatePointObject();
  TRenderObject* PointObject() const { return points_; }
  void Begin();
  void End();
  // The next free points of the frame, up to n; fewer (and a log line once
  // per frame) when the buffer is full.
  TVertexXyzrhwDiffuseTex1* Reserve(uint32_t n, uint32_t& granted);
  // Between Begin and End.
  bool InFrame() const { return inFrame_; }
  uint32_t Written() const { return written_; }
  // Drops the point object (the device goes away).
  void Release();

  std::array<uint32_t, kCanvas * kCanvas> drawing{}, analysis{};

 private:
  TRenderObject* points_ = nullptr;
  // The frame's points; the capacity stays from frame to frame.
  std::vector<TVertexXyzrhwDiffuseTex1> frame_;
  bool inFrame_ = false;
  uint32_t written_ = 0;
  bool droppedThisFrame_ = false;
};

// The glyph renderer of one font.
class PixelAnalizerClass : public TEngineObject, public IRenderSymbols {
 public:
  explicit PixelAnalizerClass(FontClass* font);
  const char* ClassName() const override { return "PixelAnalizerClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  void PrepareSymbol(uint16_t code) override { Prepared(code); }
  void RenderSymbol(uint16_t code, uint32_t colour, float x, float y) override;
  void Begin() override { PixelFontsContainer::Get().Begin(); }
  void End() override { PixelFontsContainer::Get().End(); }
  // Null before the glyph was prepared.
  PixelSymbolClass* Points(uint16_t code) const;

 protected:
  ~PixelAnalizerClass() override;

 private:
  PixelSymbolClass* Prepared(uint16_t code);
  void DrawSymbol(uint16_t code);
  static void SmoothSymbol();
  void AnalyseSymbol(uint16_t code, PixelSymbolClass& out);

  FontClass* font_;
  std::array<std::unique_ptr<std::array<PixelSymbolClass*, 256>>, 256> lists_;
};
