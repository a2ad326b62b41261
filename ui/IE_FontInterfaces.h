// The interfaces between the text layer, the text output, the fonts and their
// glyph renderers. Fonts, glyphs and renderers are engine objects that live
// until the program ends; every pointer handed across these interfaces is a
// borrowed reference.
#pragma once
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "platform/d3d9types.h"

// One glyph of a font: its UTF-16 code and its advance.
// {CB85BEA1-B8CA-42C1-B114-ECCDC57AE736}
constexpr TGUID IID_IMySymbol = {0xCB85BEA1, 0xB8CA, 0x42C1, {0xB1, 0x14, 0xEC, 0xCD, 0xC5, 0x7A, 0xE7, 0x36}};
class IMySymbol : public virtual IEngineObject {
 public:
  virtual void SetWidth(float pixels) = 0;
  // Accepted and not kept.
  virtual void SetHeight(float pixels) = 0;
  virtual uint16_t GetCode() = 0;
  virtual void SetCode(uint16_t code) = 0;
  virtual uint8_t GetChar() = 0;
  virtual void SetChar(uint8_t c) = 0;

 protected:
  ~IMySymbol() = default;
};

// The glyph renderer of one font: glyphs become screen points, all fonts'
// points of a frame go into one shared buffer drawn by End.
// {E5D57D57-F5F2-45DB-9D51-9827932D1B48}
constexpr TGUID IID_IRenderSymbols = {0xE5D57D57, 0xF5F2, 0x45DB, {0x9D, 0x51, 0x98, 0x27, 0x93, 0x2D, 0x1B, 0x48}};
class IRenderSymbols : public virtual IEngineObject {
 public:
  // Rasterises and analyses the glyph once.
  virtual void PrepareSymbol(uint16_t code) = 0;
  // Appends the glyph's points at (x, y) pixels, tinted by the ARGB colour.
  virtual void RenderSymbol(uint16_t code, uint32_t colour, float x, float y) = 0;
  virtual void Begin() = 0;
  virtual void End() = 0;

 protected:
  ~IRenderSymbols() = default;
};

// A font: a table of glyphs by UTF-16 code, made on first use.
// {C83C88B8-5B91-4D3A-96A8-8327997E0C33}
constexpr TGUID IID_IFontInterface = {0xC83C88B8, 0x5B91, 0x4D3A, {0x96, 0xA8, 0x83, 0x27, 0x99, 0x7E, 0x0C, 0x33}};
class IFontInterface : public virtual IEngineObject {
 public:
  virtual IMySymbol* GetSymbol(uint16_t code) = 0;
  // The pixel size (cell height).
  virtual int32_t GetSize() = 0;
  virtual std::string GetName() = 0;
  virtual IEngineObject* GetRenderOps() = 0;
  // The advance of the glyph in pixels.
  virtual float GetWidth(uint16_t code) = 0;

 protected:
  ~IFontInterface() = default;
};

// The font library: fonts by face name and pixel size.
// {7B0B7850-D8A1-4373-8A8A-771473CEA701}
constexpr TGUID IID_IFontLib = {0x7B0B7850, 0xD8A1, 0x4373, {0x8A, 0x8A, 0x77, 0x14, 0x73, 0xCE, 0xA7, 0x01}};
class IFontLib : public virtual IEngineObject {
 public:
  // Null (after a report) when no installed face matches.
  virtual IFontInterface* CreateFont(const std::string& name, int32_t size) = 0;
  virtual void AddFont(IFontInterface* font) = 0;
  // The font of exactly that name nearest in size; false (out untouched) when
  // the library holds none of that name.
  virtual bool GetFont(const std::string& name, int32_t size, IFontInterface*& out) = 0;
  // The cached font of the current face for a layout size.
  virtual IFontInterface* GetFontBySize(float layoutSize) = 0;

 protected:
  ~IFontLib() = default;
};

// Text output: one entry per glyph of the frame, all drawn in one pass.
// {1F471155-B0A9-4307-A859-768604EBBF02}
constexpr TGUID IID_ITextOutInterface = {0x1F471155, 0xB0A9, 0x4307, {0xA8, 0x59, 0x76, 0x86, 0x04, 0xEB, 0xBF, 0x02}};
class ITextOutInterface : public virtual IEngineObject {
 public:
  virtual bool SetFont(IFontInterface* font) = 0;
  virtual IFontLib* GetFontLib() = 0;
  // Opens a frame and drops every entry; the context is kept and not used.
  virtual void BeginFrame(void* deviceContext) = 0;
  virtual void EndFrame() = 0;
  virtual void FillRect(const RECT& r, uint32_t colour) = 0;
  virtual void AddSymbol(uint32_t colour, IMySymbol* glyph, float x, float y, uint8_t style, uint32_t shadow) = 0;
  virtual void DrawLine(float x1, float y1, float x2, float y2, uint32_t colour) = 0;
  virtual void Clear() = 0;
  virtual void SetLimitMessage(const std::string& text) = 0;
  virtual void Draw() = 0;

 protected:
  ~ITextOutInterface() = default;
};
