// Fonts and glyphs of the interface: a font is a table of glyphs by UTF-16
// code, each with the advance the text layer lays out with, and a glyph
// renderer. The font library enumerates the installed faces once, makes
// fonts by face name and pixel size, keeps every font it made and caches one
// font per pixel size of its current face. Fonts and glyphs live as long as
// the library.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontRaster.h"
#include "ui/IE_FontInterfaces.h"

// One glyph.
class SymbolClass : public TEngineObject, public IMySymbol {
 public:
  explicit SymbolClass(uint16_t code) : code_(code), char_(static_cast<uint8_t>(code)) {}
  const char* ClassName() const override { return "SymbolClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void SetWidth(float pixels) override { width_ = pixels; }
  void SetHeight(float) override {}
  uint16_t GetCode() override { return code_; }
  void SetCode(uint16_t code) override { code_ = code; }
  uint8_t GetChar() override { return char_; }
  void SetChar(uint8_t c) override { char_ = c; }
  // 0 until the glyph was analysed.
  float Width() const { return width_; }

 protected:
  ~SymbolClass() override = default;

 private:
  float width_ = 0;
  uint16_t code_;
  uint8_t char_;
};

// The glyph table: direct indexing by code through 256 pages of 256, pages
// made on first use.
class TGlyphTable {
 public:
  ~TGlyphTable();
  SymbolClass*& operator[](uint16_t code);

 private:
  std::array<std::unique_ptr<std::array<SymbolClass*, 256>>, 256> pages_;
};

// {2DB28E5A-02FB-4F7B-AE00-67B832D19DA2}
constexpr TGUID IID_IGDIFontInterface = {0x2DB28E5A, 0x02FB, 0x4F7B, {0xAE, 0x00, 0x67, 0xB8, 0x32, 0xD1, 0x9D, 0xA2}};
// The rasterising side of a font: the face its glyph renderer draws with.
class IGDIFontInterface : public virtual IFontInterface {
 public:
  virtual const platform::FontFace* GetHandle() = 0;

 protected:
  ~IGDIFontInterface() = default;
};

class FontClass : public TEngineObject, public IGDIFontInterface {
 public:
  FontClass(std::string name, int32_t size) : name_(std::move(name)), size_(size) {}
  const char* ClassName() const override { return "FontClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  IMySymbol* GetSymbol(uint16_t code) override { return Symbol(code); }
  int32_t GetSize() override { return size_; }
  std::string GetName() override { return name_; }
  IEngineObject* GetRenderOps() override { return renderOps_; }
  float GetWidth(uint16_t code) override { return Symbol(code)->Width(); }
  void SetRenderOps(IEngineObject* ops) { renderOps_ = ops; }
  virtual bool Load(const std::string& name) = 0;

 protected:
  ~FontClass() override;
  // The glyph of the code, made on first use.
  SymbolClass* Symbol(uint16_t code);

  std::string name_;
  int32_t size_;
  IEngineObject* renderOps_ = nullptr;  // owned
  TGlyphTable glyphs_;
};

// A font over an installed face, rasterised bold at its cell height.
class GDIFontClass : public FontClass {
 public:
  GDIFontClass(std::string name, int32_t size, platform::FontRecord record);
  const char* ClassName() const override { return "GDIFontClass"; }
  // Opens the face; false when its file cannot be read.
  bool Load(const std::string& name) override;
  const platform::FontFace* GetHandle() override { return face_.get(); }
  // The renderer analyses the glyph first, so the width is the analysed one.
  float GetWidth(uint16_t code) override;
  const platform::FontRecord& Record() const { return record_; }

 protected:
  ~GDIFontClass() override = default;

 private:
  platform::FontRecord record_;
  std::unique_ptr<platform::FontFace> face_;
};

class GDIFontLibClass : public TEngineObject, public IFontLib {
 public:
  static constexpr int32_t kMaxSize = 32;
  static constexpr int32_t kCacheLength = 41;
  static constexpr int32_t kMinLayoutSize = 5;

  // Over the installed faces (the program-folder font first).
  GDIFontLibClass();
  // Over the given records, in this order (fixture faces).
  explicit GDIFontLibClass(std::vector<platform::FontRecord> records);
  const char* ClassName() const override { return "GDIFontLibClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  IFontInterface* CreateFont(const std::string& name, int32_t size) override;
  void AddFont(IFontInterface* font) override;
  bool GetFont(const std::string& name, int32_t size, IFontInterface*& out) override;
  IFontInterface* GetFontBySize(float layoutSize) override;
  // A new face name empties the size cache.
  void SetFaceName(const std::string& name);
  const std::vector<platform::FontRecord>& Records() const { return records_; }
  size_t FontCount() const { return fonts_.size(); }
  void Free() override;

 protected:
  ~GDIFontLibClass() override = default;

 private:
  // The first record whose full name holds the name, tall enough, in the
  // default charset when asked.
  const platform::FontRecord* FindRecord(const std::string& name, int32_t size, bool defaultCharset) const;

  std::vector<platform::FontRecord> records_;
  std::array<IFontInterface*, kCacheLength> cache_{};
  std::vector<IFontInterface*> fonts_;  // owned when made here
  std::vector<FontClass*> made_;
  std::string faceName_;
};

// The one library, made by the first text output; null before.
GDIFontLibClass*& gGDIFontLib();
