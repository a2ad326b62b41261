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

std::u16string TTextLayer::DecodeText(const std::string& text) {
  // Plain ASCII without escapes widens as it is.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c != '@' && static_cast<unsigned char>(c) < 0x80; }))
    return std::u16string(text.begin(), text.end());
  bool malformed = false;
  std::u16string r = DecodeTypedText(text, malformed);
  if (malformed) ReportError("TTextLayer: malformed hexadecimal text kept as typed: " + text, "m");
  return r;
}

void TTextLayer::SelectFont(float size) {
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

float TTextLayer::GetLineWidth(const std::u16string& text, float size) {
  SelectFont(size);
  return TextWidth(text);
}

float TTextLayer::TextWidth(std::u16string_view text) {
  if (!font_) return 0;
  float px = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'#') {
      ++i;
      continue;
    }
    px += font_->GetWidth(text[i]);
  }
  return px / InterfaceScaleX;
}

void TTextLayer::QueueLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, std::u16string_view text) {
  changed_ = true;
  lines_.push_back({x, y, std::u16string(text), static_cast<float>(size_), colour_, continueFlag, spacing, fontName_,
                    style_, shadow_});
}

void TTextLayer::AddLine(int32_t x, int32_t y, float spacing, uint8_t continueFlag, const std::string& text) {
  QueueLine(x, y, spacing, continueFlag, DecodeText(text));
}

void TTextLayer::AddAlignedLine(const RECT& r, std::u16string_view text, uint8_t continueFlag, uint8_t align) {
  // The width only where the alignment needs it.
  const int32_t w = align >= 1 && align <= 3 ? static_cast<int32_t>(TextWidth(text)) : 0;
  float spacing = 0;
  int32_t x = r.left;
  switch (align) {
    case 0:
      break;
    case 1:
      x = r.right - w;
      break;
    case 2:
      x = r.left + (r.right - r.left - w) / 2;
      break;
    case 3: {
      int spaces = 0;
      for (char16_t c : text) spaces += c == kSpace;
      if (spaces) spacing = static_cast<float>(r.right - r.left - w) / static_cast<float>(spaces);
      break;
    }
    default:
      return;
  }
  QueueLine(x, r.top, spacing, continueFlag, text);
}

int32_t TTextLayer::AddText(const RECT& r, const std::string& source, bool measureOnly, uint8_t align) {
  try {
    // 1-2. Decode; a trailing "#" is reported and then draws as nothing.
    const std::u16string text = DecodeText(source);
    if (text.empty()) return 0;
    if (text.back() == u'#') ReportError("TTextLayer.AddText fault: incorrect control symbol (#) on line end", "m");

    // 3. Words: a space stays with its word; "#R" and "#<" end a word as hard breaks.
    const std::u16string_view all(text);
    words_.clear();
    uint32_t begin = 0;
    auto endWord = [&](uint32_t end, bool hard) {
      words_.push_back({begin, end, TextWidth(all.substr(begin, end - begin)), hard});
    };
    for (uint32_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c == u'#' && i + 1 < text.size() && (text[i + 1] == u'<' || text[i + 1] == u'R')) {
        endWord(i, true);
        begin = ++i + 1;
      } else if (c == kSpace) {
        endWord(i + 1, false);
        begin = i + 1;
      }
    }
    if (begin < text.size()) endWord(static_cast<uint32_t>(text.size()), false);
    if (words_.empty()) return 0;

    // 4-5. Lines, emitted from the rectangle's top. A line's words are
    // contiguous in the text: a break ends the line before the next word.
    const float width = static_cast<float>(r.right - r.left);
    int32_t top = r.top;
    uint8_t continueFlag = 0;
    uint32_t lineBegin = words_[0].begin, lineEnd = words_[0].end;
    float lineWidth = words_[0].width;
    auto emit = [&] {
      if (!measureOnly)
        AddAlignedLine({r.left, top, r.right, r.bottom}, Trimmed(all.substr(lineBegin, lineEnd - lineBegin)),
                       continueFlag, align);
      continueFlag = 1;
      top = static_cast<int32_t>(static_cast<float>(top) + LineHeight(static_cast<float>(size_)));
      lineWidth = 0;
    };
    for (size_t k = 1; k < words_.size(); ++k) {
      const TIdiom& w = words_[k];
      if (words_[k - 1].hardBreak || lineWidth > width || lineWidth + w.width > width) {
        emit();
        lineBegin = w.begin;
      }
      lineEnd = w.end;
      lineWidth += w.width;
    }
    emit();
    // 6. The height used.
    return top - r.top;
  } catch (const std::exception&) {
    ReportError("AV: procedure TTextLayer.AddText", "mhl");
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

void TTextLayer::ParseLine(const TALine& line, uint32_t& colour) {
  const float sx = InterfaceScaleX;
  float x = static_cast<float>(line.x) * sx;
  const float y = static_cast<float>(line.y) * InterfaceScaleY;
  auto glyph = [&](char16_t c) {
    out_->AddSymbol(colour, font_->GetSymbol(c), x, y, line.style, line.shadow);
    x += font_->GetWidth(c);
  };
  bool code = false;
  for (char16_t c : line.text) {
    if (c == kSpace) x += line.spacing * sx;
    if (code) {
      code = false;
      if (c == u'0') {
        colour = line.colour;
      } else if (c >= u'1' && c <= u'9') {
        colour = (SysColorTable()->GetColor(c - u'0') & 0x00FFFFFF) | (line.colour & 0xFF000000);
      } else if (c == u't') {
        glyph(kSpace);
        glyph(kSpace);
      } else if (c == u'F') {
        const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y), s = font_->GetSize();
        out_->FillRect({px, py, px + s, py + s}, colour);
        return;
      } else if (c == u'G') {
        DrawGrid();
        return;
      }
    } else if (c == u'#') {
      code = true;
    } else {
      glyph(c);
    }
  }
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
    out_->SetFont(font_);
    ParseLine(line, colour);
  }
  out_->EndFrame();
}

void TTextLayer::Flush() {
  if (changed_) ReparseLines();
  if (out_) out_->Draw();
}

void TTextLayer::DrawGrid() {
  const float sx = InterfaceScaleX, sy = InterfaceScaleY;
  for (int i = 0; i <= 102; ++i)
    out_->DrawLine(10.0f * i * sx, 0, 10.0f * i * sx, 767 * sy, i % 10 ? kGridMinor : kGridMajor);
  for (int i = 0; i <= 76; ++i)
    out_->DrawLine(0, 10.0f * i * sy, 1023 * sx, 10.0f * i * sy, i % 10 ? kGridMinor : kGridMajor);
}
