// A font of fixed advances (every glyph 10 pixels, a space 5) and a text
// output that records what it is asked to draw, so text layout is tested
// without a rasteriser.
#pragma once
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/IE_FontInterfaces.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"

namespace uitest {

// Supplies a text layer with fonts and an output that tests can inspect. TRecordingTextOut offers
// its TTestFontLib as the font source, the library makes TTestFont objects, and each font hands
// out symbols that carry a character code. AddSymbol reads that code back, so recorded glyphs can
// be compared as text. Ownership follows the same chain, so the raw font and symbol pointers stay
// valid while the output lives. TTestTextLayer joins a real layer to the output and installs it as
// the global one.
class TTestSymbol : public TEngineObject, public IMySymbol {
 public:
  explicit TTestSymbol(uint16_t code) : code_(code) {}
  ~TTestSymbol() override = default;
  void SetWidth(float) override {}
  void SetHeight(float) override {}
  uint16_t GetCode() override { return code_; }
  void SetCode(uint16_t c) override { code_ = c; }
  uint8_t GetChar() override { return static_cast<uint8_t>(code_); }
  void SetChar(uint8_t) override {}

 private:
  uint16_t code_;
};

class TTestFont : public TEngineObject, public IFontInterface {
 public:
  TTestFont(std::string name, int32_t size) : name_(std::move(name)), size_(size) {}
  ~TTestFont() override = default;
  // Makes the symbol on the first request and keeps it, so repeated requests for one code give the
  // same pointer. No code is refused.
  IMySymbol* GetSymbol(uint16_t code) override {
    auto& s = symbols_[code];
    if (!s) s = std::make_unique<TTestSymbol>(code);
    return s.get();
  }
  int32_t GetSize() override { return size_; }
  std::string GetName() override { return name_; }
  IEngineObject* GetRenderOps() override { return nullptr; }
  float GetWidth(uint16_t code) override { return code == u' ' ? 5.0f : 10.0f; }

 private:
  std::string name_;
  int32_t size_;
  std::map<uint16_t, std::unique_ptr<TTestSymbol>> symbols_;
};

class TTestFontLib : public TEngineObject, public IFontLib {
 public:
  ~TTestFontLib() override = default;
  // Adds a new font on every call, even for a name and size already present. The vector holds
  // pointers, so its growth does not move fonts handed out earlier.
  IFontInterface* CreateFont(const std::string& name, int32_t size) override {
    fonts_.push_back(std::make_unique<TTestFont>(name, size));
    return fonts_.back().get();
  }
  void AddFont(IFontInterface*) override {}
  bool GetFont(const std::string& name, int32_t size, IFontInterface*& out) override {
    out = CreateFont(name, size);
    return true;
  }
  // Sizes below 5 count as 5 before scaling, and the rounded pixel size is the cache key. At a
  // scale of 1.25, size 11 gives 13.75 and so the 14 pixel font.
  IFontInterface* GetFontBySize(float layoutSize) override {
    const int32_t px = static_cast<int32_t>(std::lround(std::max(layoutSize, 5.0f) * InterfaceScaleX));
    auto& f = bySize_[px];
    if (!f) f = CreateFont("Verdana", px);
    return f;
  }

 private:
  std::vector<std::unique_ptr<TTestFont>> fonts_;
  std::map<int32_t, IFontInterface*> bySize_;
};

// What the layer asked for.
struct TDrawnGlyph {
  char16_t code;
  float x, y;
  uint32_t colour;
  uint8_t style;
  int32_t fontSize;
};

class TRecordingTextOut : public TEngineObject, public ITextOutInterface {
 public:
  ~TRecordingTextOut() override = default;
  bool SetFont(IFontInterface* f) override { return font_ = f, true; }
  IFontLib* GetFontLib() override { return &lib; }
  void BeginFrame(void*) override { glyphs.clear(); }
  void EndFrame() override {}
  void FillRect(const RECT&, uint32_t) override { ++fills; }
  void AddSymbol(uint32_t colour, IMySymbol* g, float x, float y, uint8_t style, uint32_t) override {
    // The size is noted per glyph because the current font may change between glyphs; 0 means that
    // none was set.
    glyphs.push_back({static_cast<char16_t>(g->GetCode()), x, y, colour, style, font_ ? font_->GetSize() : 0});
  }
  void DrawLine(float, float, float, float, uint32_t) override { ++lines; }
  void Clear() override { glyphs.clear(); }
  void SetLimitMessage(const std::string&) override {}
  void Draw() override { ++draws; }
  void Release() override {}
  // The drawn characters as text.
  std::u16string Text() const {
    std::u16string s;
    for (const auto& g : glyphs) s.push_back(g.code);
    return s;
  }

  TTestFontLib lib;
  std::vector<TDrawnGlyph> glyphs;
  // These counts run on across Clear and BeginFrame, which empty the glyphs only; a test that
  // compares them per case must zero them itself.
  int fills = 0, lines = 0, draws = 0;

 private:
  IFontInterface* font_ = nullptr;
};

// The global text layer over a recording output for the life of the object.
struct TTestTextLayer {
  TTestTextLayer() : layer(new TTextLayer(tlGDI, &out)) {
    saved = TextLayer();
    TextLayer() = layer;
  }
  ~TTestTextLayer() {
    // The earlier global layer goes back before this one is deleted, so the global pointer is not
    // left on a freed object.
    TextLayer() = saved;
    delete layer;
  }
  TRecordingTextOut out;
  TTextLayer* layer;
  TTextLayer* saved = nullptr;
};

}  // namespace uitest
