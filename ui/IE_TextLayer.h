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

  // Measuring.
  float GetLineWidth(const std::u16string& text, float size);
  // Layout units of the current font, skipping every "#" and its code.
  float TextWidth(std::u16string_view text);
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
  static std::u16string DecodeText(const std::string& text);

 private:
  void SelectFont(float size);
  void QueueLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, std::u16string_view text);
  // One word while AddText wraps: a range of the decoded text.
  struct TIdiom {
    uint32_t begin, end;
    float width;
    bool hardBreak;
  };
  void ParseLine(const TALine& line, uint32_t& colour);

  std::vector<TALine> lines_;
  std::vector<TIdiom> words_;  // reused by every AddText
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
