/*
 * Queues lines of interface text in layout units and turns them into coloured glyphs on a text
 * output. Font and colour are set first, since each queued line keeps a copy of that state;
 * AddText then wraps a text, cuts its lines to what can reach the screen and queues them. Flush
 * rebuilds the output's glyphs through ReparseLines if lines were queued since the last rebuild,
 * then draws. Layout and drawing share one pen walk, WalkLine, so the cut falls where drawing
 * would put the glyphs.
 */
#include "ui/IE_TextLayer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/local.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_TextOutGDI.h"
#include "ui/IE_desktop.h"

namespace {
constexpr char16_t kSpace = u' ';
constexpr int32_t kDefaultSize = 13;
constexpr uint32_t kGridMajor = 0x7F7FFF7F, kGridMinor = 0x2F7FFF7F;

// The pen walk of a line as it is drawn, from the pen at x pixels: unit(i,
// pen) as each unit (a character, or a "#" and its code) begins at i,
// glyph(c, pen) for each glyph at the pen before the pen passes it, and
// code(c, pen) for each code but "#t" (two spaces); false from code ends
// the line there. A space first moves the pen by the spacing.
template <class Unit, class Glyph, class Code>
void WalkLine(std::u16string_view text, float x, float spacingPx, IFontInterface* font, Unit&& unit, Glyph&& glyph,
              Code&& code) {
  auto place = [&](char16_t c) {
    glyph(c, x);
    x += font->GetWidth(c);
  };
  // Set while the character after a "#" is still to come, so a code belongs to the unit its "#"
  // began: in "A#1B" units begin at 0, 1 and 3. A second "#" is read as a code itself, so "##"
  // places no glyph.
  bool pending = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!pending) unit(i, x);
    if (c == kSpace) x += spacingPx;
    if (pending) {
      pending = false;
      if (c == u't') {
        // A tab is two plain space widths without the justify spacing; Aligned likewise shares the
        // spacing among literal spaces alone.
        place(kSpace);
        place(kSpace);
      } else if (!code(c, x)) {
        return;
      }
    } else if (c == u'#') {
      pending = true;
    } else {
      place(c);
    }
  }
}

// Without spaces and control characters at either end.
std::u16string_view Trimmed(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= kSpace) ++a;
  while (b > a && s[b - 1] <= kSpace) --b;
  return s.substr(a, b - a);
}
}  // namespace

TTextLayer*& TextLayer() {
  static TTextLayer* layer = nullptr;
  return layer;
}

// Takes over the caller's reference to out, which the destructor releases. A kind other than tlGDI
// leaves the font null, and widths then measure as 0.
TTextLayer::TTextLayer(uint8_t kind, ITextOutInterface* out) : out_(out), kind_(kind) {
  if (kind_ != tlGDI) return;
  if (!out_) {
    ReportError("TTextLayer.Create: tlGDI: TextOutLine as ITextOutInterface = nil", "mhl");
    return;
  }
  IFontLib* lib = out_->GetFontLib();
  if (!lib || !lib->GetFont(fontName_, size_, font_))
    ReportError("TTextLayer.Create: tlGDI: not fTextOut.GetFontLib.GetFont(" + fontName_ + ")", "mhl");
}

TTextLayer* TTextLayer::Create(uint8_t kind) {
  return new TTextLayer(kind, kind == tlGDI ? new TextOutGDIClass() : nullptr);
}

TTextLayer::~TTextLayer() {
  if (out_) out_->Release();
}

bool TTextLayer::IsPlain(std::string_view text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and pass as
  // below 0x80.
  return std::all_of(text.begin(), text.end(), [](char c) { return c != '@' && static_cast<unsigned char>(c) < 0x80; });
}

std::u16string TTextLayer::DecodeText(std::string_view text) {
  // Plain ASCII without escapes widens as it is.
  if (IsPlain(text)) return std::u16string(text.begin(), text.end());
  bool malformed = false;
  const std::string typed(text);
  std::u16string r = DecodeTypedText(typed, malformed);
  if (malformed) ReportError("TTextLayer: malformed hexadecimal text kept as typed: " + typed, "m");
  return r;
}

void TTextLayer::SelectFont(float size) {
  // The fraction is dropped, so 13.9 selects 13. size_ changes even when no font is found, while
  // font_ stays the one before.
  size_ = static_cast<int32_t>(size);
  IFontLib* lib = out_ ? out_->GetFontLib() : nullptr;
  IFontInterface* f = lib ? lib->GetFontBySize(static_cast<float>(size_)) : nullptr;
  if (!f) {
    ReportError("TTextLayer.GetLineWidth", "mhl");
    return;
  }
  font_ = f;
}

void TTextLayer::SetFont(uint32_t colour, float size) {
  colour_ = colour;
  SelectFont(size == -1.0f ? static_cast<float>(kDefaultSize) : size);
}

// Selects the font as SetFont does, so the layer stays at this size for what is measured and
// queued afterwards.
float TTextLayer::GetLineWidth(const std::u16string& text, float size) {
  SelectFont(size);
  return TextWidth(text);
}

// Codes take no width, and sum.code carries a "#" ending one piece into the next: "A#" then "1B"
// sums A and B alone. The sum stays in pixels and the answer is in layout units: at scale 1.25, 50
// pixels answer 40.
float TTextLayer::AddWidth(TWidthSum& sum, std::u16string_view text) {
  if (!font_) return 0;
  for (char16_t c : text) {
    if (sum.code) {
      sum.code = false;
    } else if (c == u'#') {
      sum.code = true;
    } else {
      sum.px += font_->GetWidth(c);
    }
  }
  return sum.px / InterfaceScaleX;
}

float TTextLayer::TextWidth(std::u16string_view text) {
  TWidthSum sum;
  return AddWidth(sum, text);
}

void TTextLayer::QueueLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, std::u16string_view text) {
  changed_ = true;
  lines_.push_back({x, y, std::u16string(text), static_cast<float>(size_), colour_, continueFlag, spacing, fontName_,
                    style_, shadow_});
}

void TTextLayer::AddLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, const std::string& text) {
  QueueLine(x, y, spacing, continueFlag, DecodeText(text));
}

bool TTextLayer::Aligned(const RECT& r, std::u16string_view text, uint8_t align, int32_t& x, float& spacing) {
  // The width only where the alignment needs it.
  const int32_t w = align >= 1 && align <= 3 ? static_cast<int32_t>(TextWidth(text)) : 0;
  spacing = 0;
  x = r.left;
  switch (align) {
    case 0:
      return true;
    case 1:
      x = r.right - w;
      return true;
    case 2:
      x = r.left + (r.right - r.left - w) / 2;
      return true;
    case 3: {
      int spaces = 0;
      for (char16_t c : text) spaces += c == kSpace;
      // The spaces share the room left: a width of 200, text of 170 and 3 spaces give 10 each.
      // Text wider than the rectangle gets a negative spacing that draws it together.
      if (spaces) spacing = static_cast<float>(r.right - r.left - w) / static_cast<float>(spaces);
      return true;
    }
    default:
      return false;
  }
}

void TTextLayer::AddAlignedLine(const RECT& r, std::u16string_view text, uint8_t continueFlag, uint8_t align) {
  int32_t x = 0;
  float spacing = 0;
  if (Aligned(r, text, align, x, spacing)) QueueLine(x, r.top, spacing, continueFlag, text);
}

void TTextLayer::LayLine(const RECT& r, std::u16string_view text, uint8_t continueFlag, uint8_t align,
                         TTextLayout& out, char16_t& carry) {
  // A line left out of the layout can't change the colour when the rest is drawn, so carry hands
  // its last code to the next line as startCode. The first line of a text inherits none.
  if (!continueFlag) carry = 0;
  const float sx = InterfaceScaleX;
  const float y = static_cast<float>(r.top) * InterfaceScaleY;
  // At scale 1 a pen across the screen counts from -65 to 1089, and no longer at -66 or 1090.
  auto reaches = [](float px, float screenPx) { return px > -kGlyphReachPx && px < screenPx + kGlyphReachPx; };
  const bool rowShows = reaches(y, 768.0f * InterfaceScaleY);
  int32_t x = r.left;
  float spacing = 0;
  if (rowShows && !Aligned(r, text, align, x, spacing)) return;
  // 1. The pen walk ParseLine makes: the first and last units with a glyph
  // that reaches the screen, and the colour codes before and after them.
  // A line off the screen's rows is walked for its codes alone.
  const float screenW = 1024.0f * sx;
  size_t first = std::u16string_view::npos, last = 0, unitBegin = 0, stopEnd = 0;
  float unitPen = 0, firstPen = 0;
  bool unitShows = false, stopped = false;
  char16_t code = 0, unitCode = 0, firstCode = 0;
  // A unit's end is known only when the next one begins, so this judges the unit before. first is
  // set once, while last moves on with each showing unit. If A, B, C and D of "AB#2CD" stand at
  // -100, -80, -60 and -40, C is the first to reach: first is 4, firstPen -60, firstCode '2', and
  // last ends at 6.
  auto close = [&](size_t end) {
    if (!unitShows) return;
    if (first == std::u16string_view::npos) first = unitBegin, firstPen = unitPen, firstCode = unitCode;
    last = end;
  };
  WalkLine(
      text, static_cast<float>(x) * sx, spacing * sx, font_,
      [&](size_t i, float pen) {
        close(i);
        unitBegin = i, unitPen = pen, unitShows = false, unitCode = code;
      },
      [&](char16_t, float pen) { unitShows = unitShows || (rowShows && reaches(pen, screenW)); },
      [&](char16_t c, float pen) {
        if (c >= u'0' && c <= u'9') code = c;
        if (c != u'F' && c != u'G') return true;
        unitShows = unitShows || (rowShows && reaches(pen, screenW));
        stopped = true, stopEnd = unitBegin + 2;
        return false;
      });
  close(stopped ? stopEnd : text.size());
  // 2. A line on the screen's rows: the reaching units alone (none when
  // nothing reaches), in the colour they start in, leaving the colour the
  // whole line leaves.
  if (rowShows) {
    if (first == std::u16string_view::npos) first = last = 0, firstPen = 0, firstCode = 0;
    TALine line;
    line.x = x, line.y = r.top, line.size = static_cast<float>(size_);
    line.text = text.substr(first, last - first);
    line.continueFlag = continueFlag, line.spacing = spacing;
    line.cut = first > 0 || last < text.size();
    // With leading units cut off, the pen can no longer be worked out from x, so its place is
    // kept.
    line.startPx = firstPen;
    line.startCode = firstCode ? firstCode : carry;
    if (last < text.size()) line.endCode = code;
    out.lines.push_back(std::move(line));
  }
  if (code) carry = code;
}

int32_t TTextLayer::AddText(const RECT& r, const std::string& source, bool measureOnly, uint8_t align) {
  if (measureOnly) return LayOutText(r, source, align, nullptr);
  scratch_.lines.clear();
  const int32_t height = LayOutText(r, source, align, &scratch_);
  AddLayout(scratch_);
  return height;
}

void TTextLayer::AddLayout(const TTextLayout& layout) {
  for (const TALine& laid : layout.lines) {
    changed_ = true;
    TALine& line = lines_.emplace_back(laid);
    // The size stays as laid out, because wrapping and positions were worked out with it.
    line.colour = colour_;
    line.fontName = fontName_;
    line.style = style_;
    line.shadow = shadow_;
  }
}

// The rectangle's bottom sets no limit: lines run on below it and count towards the height.
int32_t TTextLayer::LayOutText(const RECT& r, std::string_view source, uint8_t align, TTextLayout* out) {
  if (out) out->lines.clear(), out->height = 0;
  try {
    // 1-2. Decode; a trailing "#" is reported and then draws as nothing.
    const std::u16string text = DecodeText(source);
    if (text.empty()) return 0;
    if (text.back() == u'#') ReportError("TTextLayer.AddText fault: incorrect control symbol (#) on line end", "m");

    // 3-5. Words, each ending after its space or at "#R" / "#<" (a hard
    // break), go into lines emitted from the rectangle's top as they come.
    // A line's words are contiguous in the text: a break ends the line
    // before the next word.
    const std::u16string_view all(text);
    const float width = static_cast<float>(r.right - r.left);
    int32_t top = r.top;
    uint8_t continueFlag = 0;
    char16_t carry = 0;
    bool anyWord = false, lastHard = false;
    uint32_t lineBegin = 0, lineEnd = 0;
    float lineWidth = 0;
    auto emit = [&] {
      if (out)
        LayLine({r.left, top, r.right, r.bottom}, Trimmed(all.substr(lineBegin, lineEnd - lineBegin)), continueFlag,
                align, *out, carry);
      continueFlag = 1;
      // top is cut to whole units after each line: at size 13 a line is 14.3 high, so from 0 the
      // tops are 0, 14 and 28, and two lines answer 28.
      top = static_cast<int32_t>(static_cast<float>(top) + LineHeight(static_cast<float>(size_)));
      lineWidth = 0;
    };
    auto word = [&](uint32_t begin, uint32_t end, bool hard) {
      const float w = TextWidth(all.substr(begin, end - begin));
      // The first word goes in untested, and a word wider than the rectangle gets a line of its
      // own instead of being split. A word's width includes its trailing space: at width 100, with
      // 50 on the line, a word of 48 and its space of 4 make 102 and wrap.
      if (!anyWord) {
        anyWord = true;
        lineBegin = begin;
      } else if (lastHard || lineWidth > width || lineWidth + w > width) {
        emit();
        lineBegin = begin;
      }
      lineEnd = end;
      lineWidth += w;
      lastHard = hard;
    };
    uint32_t begin = 0;
    for (uint32_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c == u'#' && i + 1 < text.size() && (text[i + 1] == u'<' || text[i + 1] == u'R')) {
        word(begin, i, true);
        // The next word begins after the code's letter, so the break is in neither word. "A#R#RB"
        // gives "A", an empty word and "B", hence a blank line between them; a "#R" at the very
        // end adds no line.
        begin = ++i + 1;
      } else if (c == kSpace) {
        word(begin, i + 1, false);
        begin = i + 1;
      }
    }
    if (begin < text.size()) word(begin, static_cast<uint32_t>(text.size()), false);
    if (!anyWord) return 0;
    emit();
    // 6. The height used.
    if (out) out->height = top - r.top;
    return top - r.top;
  } catch (const std::exception&) {
    ReportError("AV: procedure TTextLayer.AddText", "mhl");
    // A failure halfway drops the lines already laid, so no part of the text is queued.
    if (out) out->lines.clear();
    return 0;
  }
}

void TTextLayer::SplitToWidth(const std::string& text, int32_t maxPx, std::vector<std::string>& out) {
  out.clear();
  const std::u16string t = DecodeText(text);
  std::u16string piece;
  float px = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'#') {
      piece.push_back(t[i]);
      if (i + 1 < t.size()) piece.push_back(t[++i]);
      continue;
    }
    piece.push_back(t[i]);
    if (font_) px += font_->GetWidth(t[i]);
    // Tested after the character went in, so a piece can pass the limit: glyphs of 30 pixels with
    // maxPx 100 make pieces of 4, 120 wide.
    if (px >= static_cast<float>(maxPx)) {
      out.push_back(Utf16ToUtf8(piece));
      piece.clear();
      px = 0;
    }
  }
  if (!piece.empty()) out.push_back(Utf16ToUtf8(piece));
}

void TTextLayer::Clear() {
  lines_.clear();
  if (out_) out_->Clear();
}

uint32_t TTextLayer::CodeColour(char16_t code, const TALine& line) {
  if (code == u'0') return line.colour;
  // The low 24 bits come from the table and the alpha from the line: line colour 0x80FFFFFF with
  // table entry 0xFF00FF00 gives 0x8000FF00.
  return (SysColorTable()->GetColor(code - u'0') & 0x00FFFFFF) | (line.colour & 0xFF000000);
}

// colour belongs to the caller and runs from line to line, so a continued line starts in the
// colour left before it.
void TTextLayer::ParseLine(const TALine& line, uint32_t& colour) {
  const float sx = InterfaceScaleX;
  const float y = static_cast<float>(line.y) * InterfaceScaleY;
  if (line.startCode) colour = CodeColour(line.startCode, line);
  WalkLine(
      line.text, line.cut ? line.startPx : static_cast<float>(line.x) * sx, line.spacing * sx, font_,
      [](size_t, float) {},
      [&](char16_t c, float x) { out_->AddSymbol(colour, font_->GetSymbol(c), x, y, line.style, line.shadow); },
      [&](char16_t c, float x) {
        if (c >= u'0' && c <= u'9') {
          colour = CodeColour(c, line);
        } else if (c == u'F') {
          const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y), size = font_->GetSize();
          out_->FillRect({px, py, px + size, py + size}, colour);
          return false;
        } else if (c == u'G') {
          DrawGrid();
          return false;
        }
        return true;
      });
  if (line.endCode) colour = CodeColour(line.endCode, line);
}

void TTextLayer::ReparseLines() {
  changed_ = false;
  if (!out_) return;
  out_->BeginFrame(nullptr);
  uint32_t colour = 0;
  for (size_t n = 0; n < lines_.size(); ++n) {
    const TALine& line = lines_[n];
    if (line.continueFlag == 0 || n == 0) colour = line.colour;
    IFontLib* lib = out_->GetFontLib();
    IFontInterface* f = lib ? lib->GetFontBySize(std::trunc(line.size)) : nullptr;
    if (!f) continue;
    font_ = f;
    // Must come before ParseLine, since the output stores its current font with each glyph.
    out_->SetFont(font_);
    ParseLine(line, colour);
  }
  out_->EndFrame();
}

void TTextLayer::Flush() {
  // The output keeps its glyphs after drawing, so an unchanged queue needs no new walk.
  if (changed_) ReparseLines();
  if (out_) out_->Draw();
}

void TTextLayer::DrawGrid() {
  const float sx = InterfaceScaleX, sy = InterfaceScaleY;
  // One line every 10 layout units, 0 to 1020 across and 0 to 760 down, with every tenth in the
  // major colour.
  for (int i = 0; i <= 102; ++i)
    out_->DrawLine(10.0f * i * sx, 0, 10.0f * i * sx, 767 * sy, i % 10 ? kGridMinor : kGridMajor);
  for (int i = 0; i <= 76; ++i)
    out_->DrawLine(0, 10.0f * i * sy, 1023 * sx, 10.0f * i * sy, i % 10 ? kGridMinor : kGridMajor);
}
