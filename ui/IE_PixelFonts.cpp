/*
 * Turns font glyphs into lists of screen points and draws a whole frame's text in one call. The
 * first use of a character code rasterises it into shared canvases, measures its advance and keeps
 * its points, so later uses only copy them. Between Begin and End, RenderSymbol shifts and tints
 * those points into the container's frame memory, and End uploads and draws them. All renderers
 * share the one container, so its canvases hold only the glyph being prepared at the moment.
 */
#include "ui/IE_PixelFonts.h"

#include <algorithm>
#include <cstring>

#include "core/Errors.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_ScreenDraw.h"

namespace {
constexpr int kCanvas = PixelFontsContainer::kCanvas;
// The glyph cell's top left inside the canvas.
constexpr int kGlyphOrigin = 1;
// DrawGlyph fills a buffer of kCanvas x kCanvas bytes, so both sizes must agree.
static_assert(kCanvas == platform::kGlyphCanvas);
// End copies the vertices as raw bytes, so the struct must be its seven 4-byte fields without
// padding.
static_assert(sizeof(TVertexXyzrhwDiffuseTex1) == 28);
}  // namespace

// Examples: column 10 gives 10 + round(1.5) = 12, and column 20 gives 20 + round(2.5) = 22. A
// glyph with nothing lit at size 15 gets round(7.5) = 8.
float GlyphAdvance(int32_t c, int32_t fontSize) {
  if (c >= 1) return static_cast<float>(c + RoundHalfEven(c * 0.1 + 0.5));
  return static_cast<float>(RoundHalfEven(fontSize * 0.5));
}

uint32_t TintedPoint(uint32_t colour, uint8_t intensity) {
  uint32_t out = 0;
  // Alpha is scaled like the colour bytes. Dividing by 256 means full intensity loses a little:
  // 255 x 255 / 256 gives 254.
  for (int shift = 0; shift < 32; shift += 8) out |= (((colour >> shift) & 0xFF) * intensity / 256) << shift;
  return out;
}

// ---- Point lists ----

void PixelSymbolClass::SetCount(int32_t n) { points_.resize(static_cast<size_t>(std::max(n, 0))); }

const TVertexXyzrhwDiffuseTex1* PixelSymbolClass::GetVertex(int32_t index) const {
  if (points_.empty()) {
    ReportError("PixelSymbolClass.GetVertex: fvb=nil", "mhl");
    return nullptr;
  }
  if (index < 0 || index >= Count()) {
    ReportError("PixelSymbolClass.GetVertex: _index>=count", "mhl");
    return nullptr;
  }
  return &points_[static_cast<size_t>(index)];
}

// ---- Shared buffer ----

PixelFontsContainer& PixelFontsContainer::Get() {
  // Made on first use and never deleted, so no destructor runs for it at program exit.
  static auto* c = new PixelFontsContainer();
  return *c;
}

bool PixelFontsContainer::CreatePointObject() {
  if (points_) return true;
  if (!d3dd) {
    ReportError("PixelFontsContainer.CreateSurfaces: d3dd=nil", "mhl");
    return false;
  }
  points_ = new TRenderObject();
  points_->Init(D3DPOOL_SYSTEMMEM, kScreenSetStates, kScreenRestoreStates, RO_SCREENPOINTS, 0, kMaxPoints,
                D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS | D3DUSAGE_WRITEONLY);
  points_->SetName("glyph points");
  points_->GetMaterial(0)->SetTexturingTechnique(kTechniqueUntextured);
  points_->GetMaterial(0)->SetPrimitiveCount(0);
  IRenderStatesInterface* states = nullptr;
  points_->GetRenderStates(states);
  if (states) states->AddSetState(D3DRS_SPECULARENABLE, 0, "");
  return true;
}

// Ends the frame too, so an End that follows does nothing; a later Begin makes the object again if
// there is a device.
void PixelFontsContainer::Release() {
  if (points_) points_->Free();
  points_ = nullptr;
  inFrame_ = false;
}

void PixelFontsContainer::Begin() {
  if (!points_ && d3dd) CreatePointObject();
  // A Begin inside an open frame is ignored, which keeps the points already gathered. Frames do
  // not nest: the first End closes and draws.
  if (!points_ || inFrame_) return;
  points_->GetMaterial(0)->SetPrimitiveCount(0);
  frame_.clear();
  written_ = 0;
  droppedThisFrame_ = false;
  inFrame_ = true;
}

void PixelFontsContainer::End() {
  if (!points_ || !inFrame_) return;
  inFrame_ = false;
  // Only the points written go up: a lock of the whole buffer would send all of it every frame.
  void* data = nullptr;
  // If the lock fails, written_ drops to 0, so the primitive count becomes 0 and nothing is drawn.
  if (written_ && points_->LockVertices(data, 0, written_, D3DLOCK_NOOVERWRITE) == D3D_OK && data) {
    std::memcpy(data, frame_.data(), written_ * sizeof(TVertexXyzrhwDiffuseTex1));
    points_->UnlockVertices();
  } else {
    written_ = 0;
  }
  points_->GetMaterial(0)->SetPrimitiveCount(static_cast<int32_t>(written_));
  if (written_) points_->Draw();
}

TVertexXyzrhwDiffuseTex1* PixelFontsContainer::Reserve(uint32_t n, uint32_t& granted) {
  // written_ never exceeds kMaxPoints, so the subtraction cannot wrap. With 499990 written, a
  // request for 25 is granted 10.
  granted = std::min(n, kMaxPoints - written_);
  if (granted < n && !droppedThisFrame_) {
    // The rest of the frame's glyphs are dropped; nothing is written past the buffer.
    droppedThisFrame_ = true;
    WriteLog("PixelFontsContainer: the glyph point buffer is full; the rest of this frame's text is not drawn");
  }
  // Growing may move the memory, so a pointer from an earlier Reserve must not be used after this.
  frame_.resize(written_ + granted);
  TVertexXyzrhwDiffuseTex1* at = frame_.data() + written_;
  written_ += granted;
  return at;
}

// ---- Glyph renderer ----

PixelAnalizerClass::PixelAnalizerClass(FontClass* font) : font_(font) {
  if (d3dd) PixelFontsContainer::Get().CreatePointObject();
}

PixelAnalizerClass::~PixelAnalizerClass() {
  for (auto& page : lists_)
    if (page)
      for (PixelSymbolClass* p : *page) delete p;
}

HRESULT PixelAnalizerClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IRenderSymbols) {
    *out = static_cast<IRenderSymbols*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

PixelSymbolClass* PixelAnalizerClass::Points(uint16_t code) const {
  // The high byte picks the page and the low byte the entry: 0x0416 is entry 0x16 of page 4.
  const auto& page = lists_[code >> 8];
  return page ? (*page)[code & 0xFF] : nullptr;
}

PixelSymbolClass* PixelAnalizerClass::Prepared(uint16_t code) {
  auto& page = lists_[code >> 8];
  // make_unique zeroes the array, so a null entry means that the glyph is not prepared yet.
  if (!page) page = std::make_unique<std::array<PixelSymbolClass*, 256>>();
  PixelSymbolClass*& list = (*page)[code & 0xFF];
  if (list) return list;
  // 1-4. Stored first, then drawn, smoothed and analysed.
  list = new PixelSymbolClass();
  // These three steps pass the glyph on through the shared canvases, so they must run in this
  // order with no other glyph in between. A glyph without points keeps its empty list and is not
  // rasterised again.
  DrawSymbol(code);
  SmoothSymbol();
  AnalyseSymbol(code, *list);
  return list;
}

void PixelAnalizerClass::DrawSymbol(uint16_t code) {
  PixelFontsContainer& c = PixelFontsContainer::Get();
  // Cleared before the face is looked up, so a font without a face yields an empty glyph and not
  // the previous one's pixels.
  c.drawing.fill(0);
  c.analysis.fill(0);
  auto* gdi = dynamic_cast<IGDIFontInterface*>(font_);
  const platform::FontFace* face = gdi ? gdi->GetHandle() : nullptr;
  if (!face) return;
  // White text: the coverage in each colour byte.
  std::array<uint8_t, kCanvas * kCanvas> coverage{};
  face->DrawGlyph(code, kGlyphOrigin, kGlyphOrigin, coverage.data());
  // Repeats the coverage in the three low bytes: 0x80 becomes 0x808080.
  for (size_t i = 0; i < coverage.size(); ++i) c.drawing[i] = coverage[i] * 0x010101u;
}

// Copies the inner 62 x 62 pixels unchanged. Column 0 therefore stays dark, and a lit glyph's
// rightmost column is at least 1, as GlyphAdvance expects.
void PixelAnalizerClass::SmoothSymbol() {
  // The outermost ring stays clear.
  PixelFontsContainer& c = PixelFontsContainer::Get();
  for (int row = 1; row < kCanvas - 1; ++row)
    for (int col = 1; col < kCanvas - 1; ++col) c.analysis[row * kCanvas + col] = c.drawing[row * kCanvas + col];
}

void PixelAnalizerClass::AnalyseSymbol(uint16_t code, PixelSymbolClass& out) {
  const PixelFontsContainer& c = PixelFontsContainer::Get();
  int32_t rightmost = -1, lit = 0;
  for (int row = 0; row < kCanvas; ++row)
    for (int col = 0; col < kCanvas; ++col)
      if (c.analysis[row * kCanvas + col]) {
        rightmost = std::max(rightmost, col);
        ++lit;
      }
  // Set before the early return, so that a space gets its advance too.
  font_->GetSymbol(code)->SetWidth(GlyphAdvance(rightmost, font_->GetSize()));
  if (!lit) return;
  // Both passes use the same test for a lit pixel, so the second one fills exactly the lit slots
  // counted by the first.
  out.SetCount(lit);
  auto* v = out.Points().data();
  for (int row = 0; row < kCanvas; ++row)
    for (int col = 0; col < kCanvas; ++col) {
      const uint32_t p = c.analysis[row * kCanvas + col];
      if (!p) continue;
      v->x = static_cast<float>(col);
      v->y = static_cast<float>(row);
      v->z = 0;
      v->rhw = kScreenRhw;
      // Coverage goes into the alpha byte as well: 0x808080 becomes 0x80808080. RenderSymbol reads
      // it back from the low byte.
      v->diffuse = (p & 0x00FFFFFF) | (p & 0xFF) << 24;
      v->tu = v->tv = 0;
      ++v;
    }
}

void PixelAnalizerClass::RenderSymbol(uint16_t code, uint32_t colour, float x, float y) {
  // 1. Prepared on first use.
  PixelSymbolClass* list = Prepared(code);
  PixelFontsContainer& c = PixelFontsContainer::Get();
  // 2. A glyph without points (a space) draws nothing.
  if (!list->Count() || !c.PointObject()) return;
  // Checked after Prepared, so a call outside a frame still sets the glyph's width.
  if (!c.InFrame()) {
    ReportError("PixelAnalizerClass.RenderSymbol: pVertsBuffer=nil, call Begin()", "mhl");
    return;
  }
  uint32_t granted = 0;
  TVertexXyzrhwDiffuseTex1* dst = c.Reserve(static_cast<uint32_t>(list->Count()), granted);
  const TVertexXyzrhwDiffuseTex1* src = list->Points().data();
  for (uint32_t i = 0; i < granted; ++i) {
    // x and y place the canvas corner; the glyph's cell begins one pixel further right and down.
    dst[i].x = x + src[i].x;
    dst[i].y = y + src[i].y;
    dst[i].z = kScreenDepth;
    dst[i].rhw = kScreenRhw;
    dst[i].diffuse = TintedPoint(colour, static_cast<uint8_t>(src[i].diffuse & 0xFF));
    dst[i].tu = dst[i].tv = 0;
  }
}
