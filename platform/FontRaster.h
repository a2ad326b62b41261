// Installed fonts and greyscale glyph rasterising, in the shape the
// interface's GDI-style font library expects, on fontconfig and FreeType.
// Sizes are cell heights in pixels: the height a face's OS/2 win ascent plus
// win descent take, as a positive GDI font height means.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One installed face.
struct FontRecord {
  std::string fullName;  // "DejaVu Sans Bold"
  std::string family;
  std::string file;
  int32_t index = 0;     // face index inside the file
  int32_t weight = 400;  // 100 .. 900
  bool italic = false;
  // Covers the configured default charset (Cyrillic).
  bool defaultCharset = false;
  // The tallest cell the face is offered at (outline faces scale to any).
  int32_t cellHeight = 0;
};

// Reads the system's font configuration and font list on a thread of its
// own, so that the first font request finds them ready (once).
void ReadFontConfigurationAhead();

// The outline faces installed for this process, the program-folder font
// (when its path is given and it is installed) first, then by full name.
std::vector<FontRecord> EnumerateFonts(const std::string& programFont);
// The installed face fontconfig's own substitution gives for a family name;
// false when there is none.
bool SubstituteFont(const std::string& family, FontRecord& out);

// Glyphs drawn into square 8-bit coverage buffers.
inline constexpr int kGlyphCanvas = 64;

// One face at one cell height. Bold asks for the family's bold face when one
// is installed, else FreeType's emboldening of the regular outlines.
class FontFace {
 public:
  // Null with the reason in error when the file cannot be opened.
  static std::unique_ptr<FontFace> Open(const FontRecord& record, int32_t cellHeight, bool bold, std::string* error);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Draws the glyph of a UTF-16 code unit white (coverage 0..255, the larger
  // value kept) with the cell's top left at (x, y) on a kGlyphCanvas square
  // buffer; what falls outside is cut.
  void DrawGlyph(uint16_t code, int32_t x, int32_t y, uint8_t* canvas) const;
  int32_t CellHeight() const { return cellHeight_; }
  const std::string& File() const { return file_; }
  bool Synthetic() const { return embolden_; }

 private:
  FontFace() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int32_t cellHeight_ = 0;
  int32_t baseline_ = 0;
  std::string file_;
  bool embolden_ = false;
};

}  // namespace platform
