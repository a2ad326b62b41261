/*
 * Supplies fonts by layout size or by name, each with glyphs made on demand. GetFontBySize turns
 * the layout size into pixels and answers from a cache, which it fills through CreateFont; that
 * picks a face record, opens the face and attaches a glyph renderer. A glyph's width is known once
 * the renderer has prepared it, which GDIFontClass::GetWidth asks for when needed. The library
 * frees the fonts it made, and a font frees its renderer and glyphs.
 */
#include "ui/IE_Fonts.h"

#include <cmath>
#include <cstdlib>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/misc.h"
#include "ui/IE_PixelFonts.h"
#include "ui/IE_desktop.h"

namespace {
constexpr int32_t kBoldWeight = 1000;  // above the heaviest named weight
}

// The cast matters: with several base classes the address of the interface can differ from that of
// the object. An unknown id goes on to the base class.
HRESULT SymbolClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IMySymbol) {
    *out = static_cast<IMySymbol*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

TGlyphTable::~TGlyphTable() {
  for (auto& page : pages_)
    if (page)
      for (SymbolClass* s : *page)
        if (s) s->Free();
}

SymbolClass*& TGlyphTable::operator[](uint16_t code) {
  // The high byte picks the page and the low byte the place in it: 0x0416 is place 0x16 of page 4.
  // A new page starts with null pointers, which Symbol takes as "not made yet".
  auto& page = pages_[code >> 8];
  if (!page) page = std::make_unique<std::array<SymbolClass*, 256>>();
  return (*page)[code & 0xFF];
}

HRESULT FontClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IFontInterface) {
    *out = static_cast<IFontInterface*>(this);
    return S_OK;
  }
  if (iid == IID_IGDIFontInterface) {
    *out = static_cast<IGDIFontInterface*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

FontClass::~FontClass() {
  // Runs before the members are destroyed, so the renderer goes while the glyph table still
  // exists. A font without a renderer casts to null and is passed over.
  if (auto* ops = dynamic_cast<TEngineObject*>(renderOps_)) ops->Free();
}

SymbolClass* FontClass::Symbol(uint16_t code) {
  SymbolClass*& s = glyphs_[code];
  if (!s) s = new SymbolClass(code);
  return s;
}

GDIFontClass::GDIFontClass(std::string name, int32_t size, platform::FontRecord record)
    : FontClass(std::move(name), size), record_(std::move(record)) {}

bool GDIFontClass::Load(const std::string&) {
  std::string error;
  face_ = platform::FontFace::Open(record_, size_, kBoldWeight >= 700, &error);
  return face_ != nullptr;
}

float GDIFontClass::GetWidth(uint16_t code) {
  // An analysed glyph has its width; only the first query prepares it.
  SymbolClass* s = Symbol(code);
  if (s->Width() == 0)
    if (auto* r = dynamic_cast<IRenderSymbols*>(renderOps_)) r->PrepareSymbol(code);
  return s->Width();
}

// ---- Library ----

GDIFontLibClass*& gGDIFontLib() {
  static GDIFontLibClass* lib = nullptr;
  return lib;
}

GDIFontLibClass::GDIFontLibClass() : GDIFontLibClass(platform::EnumerateFonts(FontAdded ? FontPath : "")) {}

GDIFontLibClass::GDIFontLibClass(std::vector<platform::FontRecord> records) : records_(std::move(records)) {
  SetFaceName("Verdana");
}

HRESULT GDIFontLibClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IFontLib) {
    *out = static_cast<IFontLib*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void GDIFontLibClass::Free() {
  // Only fonts made here are freed; one that came in through AddFont is just dropped from the
  // list.
  for (FontClass* f : made_) f->Free();
  made_.clear();
  fonts_.clear();
  TEngineObject::Free();
}

void GDIFontLibClass::SetFaceName(const std::string& name) {
  if (name == faceName_) return;
  faceName_ = name;
  // Entries are keyed by pixel size alone, so old ones would answer in the former face. The fonts
  // themselves stay in made_, and pointers to them remain valid.
  cache_.fill(nullptr);
}

const platform::FontRecord* GDIFontLibClass::FindRecord(const std::string& name, int32_t size,
                                                        bool defaultCharset) const {
  for (const platform::FontRecord& r : records_)
    if (r.fullName.find(name) != std::string::npos && r.cellHeight >= size && (!defaultCharset || r.defaultCharset))
      return &r;
  return nullptr;
}

IFontInterface* GDIFontLibClass::CreateFont(const std::string& name, int32_t size) {
  // 1-3. The size capped; a record in the default charset, then in any.
  size = std::min(size, kMaxSize);
  const platform::FontRecord* record = FindRecord(name, size, true);
  if (!record) record = FindRecord(name, size, false);
  // No installed face of that name: the one fontconfig substitutes for it.
  platform::FontRecord substitute;
  // The record may now point at this local; the font takes its own copy, so nothing refers to it
  // after the return.
  if (!record && platform::SubstituteFont(name, substitute)) record = &substitute;
  if (!record) {
    ReportError("GDIFontLibClass.CreateFont: cant find font \"" + name + "\" size:" + std::to_string(size), "mhl");
    return nullptr;
  }
  // 4. The font, its face and its glyph renderer.
  auto* font = new GDIFontClass(name, size, *record);
  made_.push_back(font);
  AddFont(font);
  if (!font->Load(name)) ReportError("GDIFontLibClass.CreateFont: not fc.Load(" + name + ")", "mhl");
  font->SetRenderOps(new PixelAnalizerClass(font));
  return font;
}

void GDIFontLibClass::AddFont(IFontInterface* font) { fonts_.push_back(font); }

bool GDIFontLibClass::GetFont(const std::string& name, int32_t size, IFontInterface*& out) {
  IFontInterface* best = nullptr;
  int32_t bestDiff = 0;
  for (IFontInterface* f : fonts_) {
    if (f->GetName() != name) continue;
    const int32_t diff = std::abs(f->GetSize() - size);
    if (diff == 0) {
      out = f;
      return true;
    }
    // The strict comparison lets the font added first win a tie: for size 12, sizes 10 and 14 are
    // equally near.
    if (!best || diff < bestDiff) best = f, bestDiff = diff;
  }
  if (!best) return false;
  out = best;
  return true;
}

IFontInterface* GDIFontLibClass::GetFontBySize(float layoutSize) {
  layoutSize = std::max(layoutSize, static_cast<float>(kMinLayoutSize));
  int64_t px = RoundHalfEven(double(layoutSize) * InterfaceScaleX);
  // Holds the index inside the cache, whose last entry is 40. CreateFont caps the size at 32, so
  // entries 32 to 40 hold separate fonts of that one size.
  if (px >= kCacheLength) px = kCacheLength - 1;
  IFontInterface*& entry = cache_[static_cast<size_t>(px)];
  // A failed creation leaves the entry null, so the next call for this size tries again.
  if (!entry) entry = CreateFont(faceName_, static_cast<int32_t>(px));
  return entry;
}
