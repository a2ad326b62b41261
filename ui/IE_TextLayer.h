// The text layer: the one road of interface text to the screen. Nodes queue
// lines while the tree draws; after the tree the desktop flushes the layer,
// so text lies above every image. Word wrap with alignment, measuring and
// the in-line control codes ("#0".."#9" colours, "#t" tab, "#R"/"#<" breaks,
// "#F" box, "#G" grid) live here. Positions and sizes are layout units of the
// 1024 x 768 screen; the interface scale turns them into pixels.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/IE_FontInterfaces.h"

inline constexpr uint8_t tlGDI = 1;
// How far from the pen a glyph's drawing reaches, in pixels: its 64-pixel
// cell and the outline's pixel on either side.
inline constexpr float kGlyphReachPx = 66;

// One queued line.
struct TALine {
  int32_t x = 0, y = 0;
  std::u16string text;  // escapes decoded, control codes kept
  float size = 0;
  uint32_t colour = 0;
  uint8_t continueFlag = 0;  // 1: starts in the colour the previous line ended with
  float spacing = 0;         // justify spacing per space, layout units
  std::string fontName;
  uint8_t style = 0;
  uint32_t shadow = 0;
  // A line cut to the glyphs that can reach the screen: the pen starts at
  // startPx pixels (where its first glyph stands in the whole line), in the
  // colour of the code startCode, and the line leaves the colour of endCode
  // to the next (0: no code, the colour runs on as it would).
  bool cut = false;
  float startPx = 0;
  char16_t startCode = 0, endCode = 0;
};

// A text laid out once into a rectangle: the lines AddText queues for it,
// each cut to the glyphs that can reach the screen (the lines that cannot
// are left out), and the height it takes. What it holds is in proportion to
// the screen, whatever the text's length; AddLayout queues it again in the
// colour, style and shadow of the moment.
struct TTextLayout {
  std::vector<TALine> lines;
  int32_t height = 0;
};

class TTextLayer {
 public:
  // The layer of the given kind over a text output it owns a reference to.
  // Only tlGDI works; the current font is the library's "Verdana" nearest 11.
  TTextLayer(uint8_t kind, ITextOutInterface* out);
  ~TTextLayer();
  // The layer of the running game over the GDI-shaped text output.
  static TTextLayer* Create(uint8_t kind);

  // Current drawing state.
  // Size -1 selects 13; the font is the library's for trunc(size).
  void SetFont(uint32_t colour, float size);
  void SetStyle(uint8_t style) { style_ = style; }
  void SetShadowColor(uint32_t colour) { shadow_ = colour; }
  uint32_t Colour() const { return colour_; }
  int32_t Size() const { return size_; }
  IFontInterface* Font() const { return font_; }

  // Queuing.
  void AddLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, const std::string& text);
  // Wraps the text into the rectangle's width from its top; answers the height used.
  int32_t AddText(const RECT& r, const std::string& text, bool measureOnly, uint8_t align);
  void AddAlignedLine(const RECT& r, std::u16string_view text, uint8_t continueFlag, uint8_t align);
  // AddText in two steps: the text laid out with the current font into out
  // (null: measured only), at the cost of its length, answering the height;
  // then queued, at the cost of what reaches the screen.
  int32_t LayOutText(const RECT& r, std::string_view text, uint8_t align, TTextLayout* out);
  void AddLayout(const TTextLayout& layout);

  // Measuring.
  float GetLineWidth(const std::u16string& text, float size);
  // Layout units of the current font, skipping every "#" and its code.
  float TextWidth(std::u16string_view text);
  // A width summed piece by piece: adding a then b answers what TextWidth
  // answers for a + b.
  struct TWidthSum {
    float px = 0;
    bool code = false;  // the last piece ended in a "#"
  };
  float AddWidth(TWidthSum& sum, std::u16string_view text);
  static float LineHeight(float size) { return size * 1.1f; }
  // Cuts the text into pieces of at least maxPx pixels each (the last may be
  // shorter), without seeking word boundaries.
  void SplitToWidth(const std::string& text, int32_t maxPx, std::vector<std::string>& out);

  // Per frame.
  void Clear();
  void ReparseLines();
  void Flush();
  void DrawGrid();

  const std::vector<TALine>& Lines() const { return lines_; }
  ITextOutInterface* TextOut() const { return out_; }

  // Decodes the "@hex@" form of interface text; a malformed escape (a player
  // may type one) is reported without ending the game and kept as text.
  static std::u16string DecodeText(std::string_view text);
  // Plain ASCII without escapes: it decodes to itself.
  static bool IsPlain(std::string_view text);

 private:
  void SelectFont(float size);
  void QueueLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, std::u16string_view text);
  // The line placed as AddAlignedLine places it, into the layout: cut to
  // what reaches the screen, or left out; carry is the colour code the
  // lines before left (0: none).
  void LayLine(const RECT& r, std::u16string_view text, uint8_t continueFlag, uint8_t align, TTextLayout& out,
               char16_t& carry);
  // Where AddAlignedLine places the line; false for an unknown alignment.
  bool Aligned(const RECT& r, std::u16string_view text, uint8_t align, int32_t& x, float& spacing);
  // The colour of a colour code ("0" the line's, "1".."9" the system's).
  static uint32_t CodeColour(char16_t code, const TALine& line);
  void ParseLine(const TALine& line, uint32_t& colour);

  std::vector<TALine> lines_;
  TTextLayout scratch_;  // reused by every AddText
  ITextOutInterface* out_ = nullptr;
  IFontInterface* font_ = nullptr;
  bool changed_ = false;
  uint8_t kind_ = 0;
  int32_t size_ = 11;
  std::string fontName_ = "Verdana";
  uint32_t colour_ = 0xFFFFFFFF;
  uint8_t style_ = 0;
  uint32_t shadow_ = 0;
};

// The one text layer; null until the desktop made it.
TTextLayer*& TextLayer();
