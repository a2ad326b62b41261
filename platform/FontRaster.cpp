/*
 * Finds installed fonts through fontconfig and draws single glyphs from them with FreeType.
 * Listing, substitution and the search for a bold face all end in RecordOf, which copies what it
 * needs out of a fontconfig pattern so that the pattern can be freed. A record then goes to
 * FontFace::Open, which picks the face file, works out size and baseline from the cell height, and
 * returns a face to draw with. The faces share one FreeType library. Reading the configuration
 * ahead is optional: it only moves fontconfig's start to another thread.
 */
#include "platform/FontRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace platform {

namespace {
// The charset the first pass of a font request prefers: a face must hold
// these letters to count.
constexpr FcChar32 kDefaultCharsetProbe[] = {0x0410, 0x0416, 0x044F};
// Outline faces are offered at any height the interface asks for.
constexpr int32_t kOutlineCellHeight = 2048;

// The string fontconfig hands out belongs to the pattern, so it is copied here; a missing property
// gives an empty string.
std::string Text(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  return FcPatternGetString(p, object, 0, &s) == FcResultMatch && s ? reinterpret_cast<const char*>(s) : "";
}

int32_t Int(FcPattern* p, const char* object, int32_t fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

FontRecord RecordOf(FcPattern* p) {
  FontRecord r;
  r.family = Text(p, FC_FAMILY);
  r.fullName = Text(p, FC_FULLNAME);
  if (r.fullName.empty()) {
    const std::string style = Text(p, FC_STYLE);
    // Family "DejaVu Sans" with style "Bold" gives "DejaVu Sans Bold"; a style of "Regular", or
    // none, leaves the family name alone.
    r.fullName = style.empty() || style == "Regular" ? r.family : r.family + " " + style;
  }
  r.file = Text(p, FC_FILE);
  r.index = Int(p, FC_INDEX, 0);
  // Fontconfig has a weight scale of its own, where regular is 80 and bold 200; converted, they
  // become 400 and 700.
  r.weight = std::clamp(FcWeightToOpenType(Int(p, FC_WEIGHT, FC_WEIGHT_REGULAR)), 100, 900);
  r.italic = Int(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs)
    r.defaultCharset = std::all_of(std::begin(kDefaultCharsetProbe), std::end(kDefaultCharsetProbe),
                                   [cs](FcChar32 c) { return FcCharSetHasChar(cs, c) == FcTrue; });
  r.cellHeight = kOutlineCellHeight;
  return r;
}

// With the error code passed, a path that does not exist compares as different instead of
// throwing.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// The installed face fontconfig matches best to the pattern, which it takes.
bool BestMatch(FcPattern* pattern, FontRecord& out) {
  // FcFontMatch expects both substitutions done first: the configuration's rules, then defaults
  // for what the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  // Freed before the result is looked at, so the pattern is gone on both ways out.
  FcPatternDestroy(pattern);
  if (!match) return false;
  out = RecordOf(match);
  FcPatternDestroy(match);
  return true;
}

FT_Library Library() {
  // Made once, on first use; a failed start is kept as null and not tried again.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}
}  // namespace

namespace {
// The system's font configuration and font list, read on a thread of their
// own. Fontconfig takes whichever configuration is made first, so an early
// request on another thread is answered either way.
class ConfigurationAhead {
 public:
  static ConfigurationAhead& Get() {
    static ConfigurationAhead a;
    return a;
  }
  void Start() {
    std::lock_guard<std::mutex> lock(m_);
    // The thread stays joinable until the destructor joins it, so a second call starts nothing.
    if (!thread_.joinable()) thread_ = std::thread([] { FcInit(); });
  }
  ~ConfigurationAhead() {
    // Destroying a std::thread that is still joinable ends the program, so the exit waits for the
    // reading to finish.
    if (thread_.joinable()) thread_.join();
  }

 private:
  ConfigurationAhead() = default;
  std::mutex m_;
  std::thread thread_;
};
}  // namespace

void ReadFontConfigurationAhead() { ConfigurationAhead::Get().Start(); }

std::vector<FontRecord> EnumerateFonts(const std::string& programFont) {
  std::vector<FontRecord> out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                          FC_CHARSET, nullptr);
  if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) out.push_back(RecordOf(set->fonts[i]));
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // A fixed order: the program-folder font, then by full name (file and face
  // index keep equal names apart).
  auto first = [&](const FontRecord& r) { return !programFont.empty() && SamePath(r.file, programFont); };
  // Every face in the program font's file goes first, since a collection can hold several; names,
  // files and indices then order each group.
  std::sort(out.begin(), out.end(), [&](const FontRecord& a, const FontRecord& b) {
    const bool fa = first(a), fb = first(b);
    if (fa != fb) return fa;
    if (a.fullName != b.fullName) return a.fullName < b.fullName;
    if (a.file != b.file) return a.file < b.file;
    return a.index < b.index;
  });
  return out;
}

bool SubstituteFont(const std::string& family, FontRecord& out) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The match may be of quite another family. A match without a file returns false, though out has
  // been written by then.
  return BestMatch(pattern, out) && !out.file.empty();
}

struct FontFace::Impl {
  FT_Face face = nullptr;
  ~Impl() {
    if (face) FT_Done_Face(face);
  }
};

namespace {
// The family's installed bold face of the same slant, if there is one.
bool BoldFaceOf(const FontRecord& r, FontRecord& bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(r.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(pattern, FC_SLANT, r.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Fontconfig answers with the nearest face it has, not only an exact one, so family, weight and
  // slant are checked on what came back.
  return BestMatch(pattern, bold) && bold.family == r.family && bold.weight >= 700 && bold.italic == r.italic;
}
}  // namespace

std::unique_ptr<FontFace> FontFace::Open(const FontRecord& record, int32_t cellHeight, bool bold, std::string* error) {
  static std::mutex freetype;
  // FreeType wants the opening of faces in one library serialised, so openings wait for each other
  // here.
  std::lock_guard<std::mutex> lock(freetype);
  if (!Library()) {
    if (error) *error = "FreeType did not start";
    return nullptr;
  }
  FontRecord source = record;
  bool embolden = false;
  // A face of weight 700 or more is bold already and is neither swapped nor emboldened.
  if (bold && record.weight < 700) {
    FontRecord b;
    if (BoldFaceOf(record, b))
      source = b;
    else
      embolden = true;
  }
  std::unique_ptr<FontFace> f(new FontFace());
  f->impl_ = std::make_unique<Impl>();
  if (FT_New_Face(Library(), source.file.c_str(), source.index, &f->impl_->face) != 0) {
    // Null tells Impl's destructor that there is no face to close.
    f->impl_->face = nullptr;
    if (error) *error = "cannot open the face " + source.file;
    return nullptr;
  }
  FT_Face face = f->impl_->face;
  // The cell is the win ascent plus the win descent (the ascender and
  // descender without an OS/2 table); the em follows from it.
  double ascent = face->ascender, descent = -face->descender;
  // FreeType marks a missing OS/2 table with version 0xFFFF; win metrics that add up to zero are
  // passed over too.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF &&
                                                                              os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  if (ascent + descent <= 0) ascent = face->units_per_EM, descent = 0;
  // With an em of 2000 units, ascent 1800, descent 600 and a cell of 24, scale is 0.01, ppem 20
  // and the baseline 18 pixels below the cell's top.
  const double scale = cellHeight / (ascent + descent);
  const double ppem = face->units_per_EM * scale;
  // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 20 pixels are passed as
  // 1280. The zero width means the same as the height.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
  f->cellHeight_ = cellHeight;
  f->baseline_ = static_cast<int32_t>(std::lround(ascent * scale));
  f->file_ = source.file;
  f->embolden_ = embolden;
  return f;
}

FontFace::~FontFace() = default;

void FontFace::DrawGlyph(uint16_t code, int32_t x, int32_t y, uint8_t* canvas) const {
  FT_Face face = impl_->face;
  // Loading replaces the glyph in the face's one slot, so calls on the same face must not overlap.
  // Embedded bitmaps are refused because emboldening and grey coverage need outlines.
  if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP) != 0) return;
  if (embolden_) FT_GlyphSlot_Embolden(face->glyph);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = face->glyph->bitmap;
  // bitmap_top counts upwards from the baseline: with y 0, baseline 18 and bitmap_top 14, the
  // first row lands at 4.
  const int32_t left = x + face->glyph->bitmap_left, top = y + baseline_ - face->glyph->bitmap_top;
  for (uint32_t row = 0; row < bm.rows; ++row) {
    const int32_t cy = top + static_cast<int32_t>(row);
    if (cy < 0 || cy >= kGlyphCanvas) continue;
    // The pitch is signed, so the offset is computed in a signed type.
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    for (uint32_t col = 0; col < bm.width; ++col) {
      const int32_t cx = left + static_cast<int32_t>(col);
      if (cx < 0 || cx >= kGlyphCanvas) continue;
      uint8_t& dst = canvas[cy * kGlyphCanvas + cx];
      // Keeping the larger value lets glyph boxes overlap without the empty part of one wiping out
      // the other.
      dst = std::max(dst, src[col]);
    }
  }
}

}  // namespace platform
