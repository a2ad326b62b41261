// The text output behind the text layer: one entry per glyph of the frame,
// all drawn in one pass through the fonts' glyph renderers, plain, with a
// drop shadow or outlined. Entries come from a pool made once; a frame that
// needs more drops the rest with one log line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/IE_FontInterfaces.h"

// One glyph to draw.
struct MetaDataStruct {
  int32_t kind = 0;  // 1 glyph
  float x = 0, y = 0;
  uint32_t colour = 0;
  IFontInterface* font = nullptr;
  IMySymbol* glyph = nullptr;
  uint8_t style = 0;  // 0 plain, 1 shadow, 2 outline
  uint32_t shadow = 0;
};

enum : uint8_t { TS_NORMAL = 0, TS_SHADOW = 1, TS_OUTLINE = 2 };

class TextOutGDIClass : public TEngineObject, public ITextOutInterface {
 public:
  static constexpr size_t kPoolSize = 100000;

  // Makes the font library on first use and the "Verdana" fonts 12 to 22;
  // 14 is current.
  TextOutGDIClass();
  const char* ClassName() const override { return "TextOutGDIClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  bool SetFont(IFontInterface* font) override;
  IFontLib* GetFontLib() override;
  void BeginFrame(void* deviceContext) override;
  void EndFrame() override;
  void FillRect(const RECT&, uint32_t) override {}
  void AddSymbol(uint32_t colour, IMySymbol* glyph, float x, float y, uint8_t style, uint32_t shadow) override;
  void DrawLine(float, float, float, float, uint32_t) override {}
  void Clear() override;
  void SetLimitMessage(const std::string&) override {}
  void Draw() override;

  size_t EntryCount() const { return used_; }
  const MetaDataStruct& Entry(size_t i) const { return pool_[i]; }

 protected:
  ~TextOutGDIClass() override = default;

 private:
  std::vector<MetaDataStruct> pool_;  // entries used so far; room for kPoolSize made once, never moves
  size_t used_ = 0;
  bool droppedThisFrame_ = false;
  bool frameOpen_ = false;
  void* deviceContext_ = nullptr;
  std::string curFontName_ = "Verdana";
  IFontInterface* currentFont_ = nullptr;
  IRenderSymbols* renderer_ = nullptr;
};
