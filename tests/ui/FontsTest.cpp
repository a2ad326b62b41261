// Fonts over fixture faces (records naming the DejaVu files), the glyph
// analysis figures, and the text output's drawing on a recording renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FontRaster.h"
#include "support/ReportCapture.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_PixelFonts.h"
#include "ui/IE_TextOutGDI.h"
#include "ui/IE_desktop.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

platform::FontRecord Record(const std::string& fullName, const std::string& file, bool defaultCharset = true) {
  platform::FontRecord r;
  r.fullName = r.family = fullName;
  r.file = file;
  r.defaultCharset = defaultCharset;
  r.cellHeight = 2048;
  return r;
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override { vltest::HaltAtOnceForReports(); }
  void TearDown() override {
    for (GDIFontLibClass* l : libs_) l->Free();
    InterfaceScaleX = 1.0f;
  }
  GDIFontLibClass* Lib(std::vector<platform::FontRecord> records) {
    libs_.push_back(new GDIFontLibClass(std::move(records)));
    return libs_.back();
  }
  std::vector<GDIFontLibClass*> libs_;
};

TEST_F(Fonts, AdvanceFromTheRightmostLitColumn) {
  struct Case {
    int32_t column, size;
    float width;
  } cases[] = {{10, 12, 12}, {4, 12, 5}, {5, 12, 6}, {20, 12, 22}, {-1, 12, 6}, {-1, 13, 6}, {-1, 15, 8}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GlyphAdvance(c.column, c.size), c.width) << c.column << " " << c.size;
}

TEST_F(Fonts, PointColourIsEachByteTimesTheIntensityOver256) {
  EXPECT_EQ(TintedPoint(0xFF204080, 255), 0xFE1F3F7Fu);
  EXPECT_EQ(TintedPoint(0xFF204080, 0), 0u);
  EXPECT_EQ(TintedPoint(0x80FFFFFF, 128), 0x407F7F7Fu);
}

TEST_F(Fonts, ASpaceHasNoPointsAndHalfTheSize) {
  GDIFontLibClass* lib = Lib({Record("Verdana", kSans)});
  for (int32_t size : {12, 13}) {
    IFontInterface* f = lib->CreateFont("Verdana", size);
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->GetWidth(u' '), 6.0f) << size;
    auto* r = dynamic_cast<PixelAnalizerClass*>(f->GetRenderOps());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Points(u' ')->Count(), 0);
    // A letter has points, inside the canvas without its outer ring.
    EXPECT_GT(f->GetWidth(u'W'), 6.0f);
    PixelSymbolClass* w = r->Points(u'W');
    ASSERT_GT(w->Count(), 0);
    for (const auto& p : w->Points()) {
      EXPECT_GE(p.x, 1);
      EXPECT_LE(p.x, 62);
      EXPECT_EQ(p.diffuse >> 24, p.diffuse & 0xFF);  // the intensity in the alpha byte
    }
  }
}

TEST_F(Fonts, FontBySizeFollowsTheScreenWidth) {
  GDIFontLibClass* lib = Lib({Record("Verdana", kSans)});
  struct Case {
    float sx, layout;
    int32_t pixels;
  } cases[] = {{1.0f, 3, 5}, {1.0f, 12, 12}, {1.5625f, 12, 19}, {1.5625f, 30, 32}, {1.0f, 100, 32}};
  for (const Case& c : cases) {
    InterfaceScaleX = c.sx;
    lib->SetFaceName("Other");
    lib->SetFaceName("Verdana");  // a fresh cache per screen
    IFontInterface* f = lib->GetFontBySize(c.layout);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), c.pixels) << c.sx << " " << c.layout;
    EXPECT_EQ(lib->GetFontBySize(c.layout), f);  // cached
  }
}

TEST_F(Fonts, GetFontAnswersTheNearestOfThatExactName) {
  GDIFontLibClass* lib = Lib({Record("Verdana", kSans)});
  IFontInterface* f14 = lib->CreateFont("Verdana", 14);
  IFontInterface* f16 = lib->CreateFont("Verdana", 16);
  IFontInterface* out = nullptr;
  ASSERT_TRUE(lib->GetFont("Verdana", 15, out));
  EXPECT_EQ(out, f14);  // the earlier on a tie
  ASSERT_TRUE(lib->GetFont("Verdana", 17, out));
  EXPECT_EQ(out, f16);
  out = nullptr;
  EXPECT_FALSE(lib->GetFont("verdana", 14, out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(lib->CreateFont("Verdana", 40)->GetSize(), 32);
}

TEST_F(Fonts, CreateFontTakesTheFirstFullNameHoldingTheName) {
  // "Sans" is part of the first face's full name, which is enumerated first.
  GDIFontLibClass* lib = Lib({Record("Sans Mono", kMono), Record("Sans", kSans)});
  auto* f = dynamic_cast<GDIFontClass*>(lib->CreateFont("Sans", 14));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Record().fullName, "Sans Mono");
  EXPECT_EQ(f->GetName(), "Sans");
  // The default charset first, any charset after.
  GDIFontLibClass* byCharset = Lib({Record("Face Latin", kMono, false), Record("Face Cyrillic", kSans, true)});
  EXPECT_EQ(dynamic_cast<GDIFontClass*>(byCharset->CreateFont("Face", 14))->Record().fullName, "Face Cyrillic");
  GDIFontLibClass* latinOnly = Lib({Record("Face Latin", kMono, false)});
  EXPECT_EQ(dynamic_cast<GDIFontClass*>(latinOnly->CreateFont("Face", 14))->Record().fullName, "Face Latin");
}

TEST_F(Fonts, AnUnknownNameResolvesThroughTheSystemSubstitution) {
  GDIFontLibClass* lib = Lib({Record("Sans Mono", kMono)});
  auto* f = dynamic_cast<GDIFontClass*>(lib->CreateFont("Verdana", 14));
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->GetHandle(), nullptr);
  EXPECT_GT(f->GetWidth(u'A'), 0.0f);
}

TEST_F(Fonts, ARequestWhileTheConfigurationIsReadAheadIsAnsweredAlike) {
  // The start reads the configuration on a thread of its own; a request that
  // comes before it is done gets the same answer.
  platform::FontRecord before;
  platform::ReadFontConfigurationAhead();
  platform::ReadFontConfigurationAhead();  // once
  ASSERT_TRUE(platform::SubstituteFont("Verdana", before));
  GDIFontLibClass* lib = Lib({Record("Sans Mono", kMono)});
  auto* f = dynamic_cast<GDIFontClass*>(lib->CreateFont("Verdana", 14));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Record().file, before.file);
}

TEST_F(Fonts, FontsAreBoldTheInstalledBoldFaceWhenThereIsOne) {
  GDIFontLibClass* lib = Lib({Record("DejaVu Sans", kSans)});
  auto* f = dynamic_cast<GDIFontClass*>(lib->CreateFont("DejaVu Sans", 14));
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->GetHandle()->File().find("Bold"), std::string::npos) << f->GetHandle()->File();
  EXPECT_FALSE(f->GetHandle()->Synthetic());
}

// ---- Text output ----

struct TRendered {
  char16_t code;
  uint32_t colour;
  float x, y;
  bool operator==(const TRendered&) const = default;
};

class TRecordingRenderer : public TEngineObject, public IRenderSymbols {
 public:
  ~TRecordingRenderer() override = default;
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (iid == IID_IRenderSymbols) return *out = static_cast<IRenderSymbols*>(this), S_OK;
    return TEngineObject::QueryInterface(iid, out);
  }
  void PrepareSymbol(uint16_t) override {}
  void RenderSymbol(uint16_t code, uint32_t colour, float x, float y) override {
    calls.push_back({static_cast<char16_t>(code), colour, x, y});
  }
  void Begin() override { ++begins; }
  void End() override { ++ends; }
  std::vector<TRendered> calls;
  int begins = 0, ends = 0;
};

class TRecordedFont : public FontClass {
 public:
  TRecordedFont() : FontClass("Recorded", 14) { SetRenderOps(&renderer); }
  ~TRecordedFont() override { SetRenderOps(nullptr); }
  bool Load(const std::string&) override { return true; }
  const platform::FontFace* GetHandle() override { return nullptr; }
  TRecordingRenderer renderer;
};

class TextOut : public Fonts {
 protected:
  void SetUp() override {
    Fonts::SetUp();
    saved_ = gGDIFontLib();
    gGDIFontLib() = Lib({Record("Verdana", kSans)});
    out = new TextOutGDIClass();
  }
  void TearDown() override {
    out->Free();
    gGDIFontLib() = saved_;
    Fonts::TearDown();
  }
  void Add(char16_t c, uint32_t colour, float x, float y, uint8_t style, uint32_t shadow) {
    out->AddSymbol(colour, font.GetSymbol(c), x, y, style, shadow);
  }
  TextOutGDIClass* out = nullptr;
  TRecordedFont font;
  GDIFontLibClass* saved_ = nullptr;
};

TEST_F(TextOut, MakesTheInterfaceFontsTwelveToTwentyTwo) {
  IFontInterface* f = nullptr;
  for (int32_t size = 12; size <= 22; ++size) {
    ASSERT_TRUE(gGDIFontLib()->GetFont("Verdana", size, f));
    EXPECT_EQ(f->GetSize(), size);
  }
  EXPECT_EQ(gGDIFontLib()->FontCount(), 11u);
}

TEST_F(TextOut, StylesAndRoundingOnTheRenderer) {
  out->SetFont(&font);
  Add(u'a', 0xFFFFFFFF, 10.7f, 10.5f, 0, 0xFF000000);  // halves to even: (11, 10)
  Add(u'b', 0x80FFFFFF, 20, 20, 1, 0xFF000000);        // shadow alpha 255 x 128 / 255
  Add(u'c', 0xFFFFFFFF, 30, 30, 3, 0xFF000000);        // style 3: nothing
  Add(u'd', 0xFF00FF00, 40, 40, 2, 0xFF102030);
  Add(u'e', 0x00FFFFFF, 50, 50, 1, 0xFF000000);        // transparent text, invisible shadow
  out->Draw();
  const std::vector<TRendered> expected = {
      {u'a', 0xFFFFFFFF, 11, 10},
      {u'b', 0x80000000, 21, 21}, {u'b', 0x80FFFFFF, 20, 20},
      {u'd', 0xFF102030, 41, 41}, {u'd', 0xFF102030, 39, 39}, {u'd', 0xFF102030, 41, 39}, {u'd', 0xFF102030, 39, 41},
      {u'd', 0xFF00FF00, 40, 40},
      {u'e', 0x00000000, 51, 51}, {u'e', 0x00FFFFFF, 50, 50}};
  EXPECT_EQ(font.renderer.calls, expected);
  EXPECT_EQ(font.renderer.ends, 1);  // the last renderer in hand ends the frame
}

TEST_F(TextOut, AnEmptyFrameStillBeginsAndEnds) {
  auto* f = dynamic_cast<FontClass*>(gGDIFontLib()->GetFontBySize(10));
  ASSERT_NE(f, nullptr);
  TRecordingRenderer r;
  IEngineObject* own = f->GetRenderOps();
  f->SetRenderOps(&r);
  out->Draw();
  f->SetRenderOps(own);
  EXPECT_EQ(r.begins, 1);
  EXPECT_EQ(r.ends, 1);
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(TextOut, FrameFaults) {
  out->BeginFrame(nullptr);
  EXPECT_EQ(vltest::FirstReport([&] { out->BeginFrame(nullptr); }),
            "TextOutGDIClass.BeginFrame: invalid call: already begin");
  out->EndFrame();
  EXPECT_EQ(vltest::FirstReport([&] { out->EndFrame(); }),
            "TextOutGDIClass.EndFrame: invalid call: call BeginFrame before");
}

TEST_F(TextOut, AFullPoolDropsTheRestOfTheFrame) {
  out->SetFont(&font);
  for (size_t i = 0; i < TextOutGDIClass::kPoolSize + 10; ++i) Add(u'x', 0xFFFFFFFF, 0, 0, 0, 0);
  EXPECT_EQ(out->EntryCount(), TextOutGDIClass::kPoolSize);
  out->Clear();
  EXPECT_EQ(out->EntryCount(), 0u);
  Add(u'x', 0xFFFFFFFF, 0, 0, 0, 0);
  EXPECT_EQ(out->EntryCount(), 1u);
}

}  // namespace
