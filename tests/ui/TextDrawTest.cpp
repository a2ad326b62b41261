// Interface text on the GL back end, read back: a word drawn through the text
// layer lights the pixels FreeType covers for the same face, a label's text
// stays inside its text rectangle, a long text draws what its part on the
// screen draws, and the shared point buffer's limits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/LuaAdapter.h"
#include "core/eClasses.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "tests/render/GoldenImage.h"
#include "support/ReportCapture.h"
#include "tests/platform/GLTestDevice.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_Input.h"
#include "ui/IE_Lists.h"
#include "ui/IE_PixelFonts.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextDraw : public vltest::GLDeviceFixture {
 protected:
  TextDraw() {
    windowWidth_ = 1024;
    windowHeight_ = 768;
  }
  void SetUp() override {
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    vltest::HaltAtOnceForReports();
    d3dd = dev_;
    StateCacheReset();
    InitInterfaceEngine();
    record_.fullName = record_.family = "Verdana";
    record_.file = kSans;
    record_.defaultCharset = true;
    record_.cellHeight = 2048;
    // The test's own font library and text layer stand in for those of the
    // program until it ends.
    savedFontLib_ = gGDIFontLib();
    gGDIFontLib() = new GDIFontLibClass({record_});
    savedLayer_ = TextLayer();
    TextLayer() = TTextLayer::Create(tlGDI);
  }
  void TearDown() override {
    delete TextLayer();
    TextLayer() = savedLayer_;
    gGDIFontLib()->Free();
    gGDIFontLib() = savedFontLib_;
    DestroyManager().Process();
    vltest::ReleaseDeviceBuffers();
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }
  // One interface frame: the text queued by queue, drawn over black.
  template <class F>
  void Frame(F&& queue) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->BeginScene();
    TextLayer()->Clear();
    queue();
    TextLayer()->Flush();
    dev_->EndScene();
  }
  static bool Lit(const vltest::Rgba& c) { return c.r > 0 || c.g > 0 || c.b > 0; }
  // The whole back buffer.
  vltest::Image Screen() {
    EXPECT_EQ(dev_->GetRenderTargetData(backBuffer_, readBack_), D3D_OK);
    return vltest::ImageFromSurface(readBack_);
  }

  platform::FontRecord record_;
  TTextLayer* savedLayer_ = nullptr;
  GDIFontLibClass* savedFontLib_ = nullptr;
};

TEST_F(TextDraw, AWordMatchesTheFaceRenderedByFreeType) {
  Frame([] {
    TextLayer()->SetFont(0xFFFFFFFF, 14);
    TextLayer()->SetStyle(0);
    TextLayer()->AddLine(100, 100, 0, 0, "Wave");
  });
  // The same face, bold, at 14 pixels: each glyph at the pen, its cell's top
  // left one pixel into the 64 x 64 canvas.
  std::string error;
  auto face = platform::FontFace::Open(record_, 14, true, &error);
  ASSERT_NE(face, nullptr) << error;
  IFontInterface* font = gGDIFontLib()->GetFontBySize(14);
  float pen = 100;
  int litChecked = 0;
  for (char16_t c : std::u16string(u"Wave")) {
    std::array<uint8_t, 64 * 64> canvas{};
    face->DrawGlyph(c, 1, 1, canvas.data());
    for (int row = 1; row < 63; ++row)
      for (int col = 1; col < 63; ++col) {
        const uint8_t cov = canvas[row * 64 + col];
        const vltest::Rgba px = Pixel(static_cast<int>(pen) + col, 100 + row);
        // Every strongly covered pixel is lit; nothing lights where FreeType
        // covers nothing (the next glyph's cell may overlap at the edge).
        if (cov >= 128) {
          EXPECT_TRUE(Lit(px)) << char(c) << " " << col << "," << row;
          ++litChecked;
        }
      }
    pen += font->GetWidth(c);
  }
  EXPECT_GT(litChecked, 20);
  // Outside the word's box nothing is lit.
  for (int x = 90; x < 200; x += 3) {
    EXPECT_FALSE(Lit(Pixel(x, 96))) << x;
    EXPECT_FALSE(Lit(Pixel(x, 125))) << x;
  }
}

TEST_F(TextDraw, ALabelLightsPixelsInsideItsTextRectangleOnly) {
  TLabelNode* label = nullptr;
  auto* root = new TOpacityNode();
  root->SetName("desktop");
  label = static_cast<TLabelNode*>(root->CreateChild("TLabelNode", ""));
  label->SetName("start");
  for (auto [k, v] : {std::pair{"LEFT", "300"}, {"TOP", "200"}, {"WIDTH", "200"}, {"HEIGHT", "40"},
                      {"TEXTLEFT", "10"}, {"TEXTTOP", "10"}, {"TEXTWIDTH", "180"}, {"TEXTHEIGHT", "20"},
                      {"FONTSIZE", "14"}, {"TEXTCOLOR", "FFFFFF"}, {"TEXTALIGN", "CENTER"}, {"TEXT", "Start game"}})
    label->SetProperty(k, v);
  Frame([&] {
    root->GeometryWalk(false);
    root->DrawWalk();
  });
  int lit = 0;
  for (int y = 150; y < 280; ++y)
    for (int x = 250; x < 560; ++x)
      if (Lit(Pixel(x, y))) {
        ++lit;
        // The text rectangle 310..490 x 210..230, with the shadow's pixel.
        EXPECT_TRUE(x >= 310 && x <= 491 && y >= 210 && y <= 231) << x << "," << y;
      }
  EXPECT_GT(lit, 50);
  root->Release();
}

// The text repeated to 16 MiB.
std::string SixteenMebibytesOf(const std::string& piece) {
  std::string s;
  s.reserve((16u << 20) + piece.size());
  while (s.size() < (16u << 20)) s += piece;
  return s;
}

// Pixels where the two images differ (all of them when the sizes differ).
size_t DifferentPixels(const vltest::Image& a, const vltest::Image& b) {
  if (a.width != b.width || a.height != b.height) return static_cast<size_t>(-1);
  size_t n = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) n += std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0;
  return n;
}

// A heads-up list's row and labels fed 16 MiB of text draw, to the pixel,
// what they draw for the text cut to a part longer than the screen holds:
// a row of the objectives line whose text wraps down past the screen's
// bottom, one word running past the right edge, and a centred text whose
// first lines stand above the screen's top (the colour codes they hold
// carry into the lines on the screen). Every glyph of the other nodes
// drawn after them is drawn as well. A new text is drawn in the next frame.
TEST_F(TextDraw, ASixteenMebibyteTextDrawsWhatItsPartOnTheScreenDrawsAndANewTextIsDrawn) {
  LuaInit();
  auto* root = new TOpacityNode();
  root->SetName("desktop");
  iTools()->SetTreeRoot(root);
  auto make = [&](TSimpleNode* parent, const char* cls, const char* name,
                  std::initializer_list<std::pair<const char*, const char*>> properties) {
    TSimpleNode* node = parent->CreateChild(cls, "");
    node->SetName(name);
    for (auto [k, v] : properties) node->SetProperty(k, v);
    return node;
  };
  // The objectives line as the sample dresses it, its pattern under a hidden node.
  TSimpleNode* patterns = make(root, "TMegaButton", "Patterns", {});
  patterns->AsSens()->SetVisible(false);
  make(patterns, "TLabelNode", "RowPattern",
       {{"WIDTH", "218"}, {"HEIGHT", "16"}, {"TEXTLEFT", "8"}, {"TEXTWIDTH", "210"}, {"TEXTHEIGHT", "16"},
        {"FONTSIZE", "14"}, {"TEXTCOLOR", "FFFFE080"}});
  auto* list = dynamic_cast<TMissionList*>(
      make(root, "TMissionList", "Objectives",
           {{"LEFT", "580"}, {"TOP", "600"}, {"WIDTH", "218"}, {"CHILDCLASS", "TLabelNode"},
            {"CHILDPATTERN", "RowPattern"}, {"PREFIX", "m_"}, {"MISSIONTEXT", "Reach the station"},
            {"ADDTIME", "1"}}));
  ASSERT_NE(list, nullptr);
  for (const char* name : {"first", "second"}) list->SetProperty("ADD", name);
  // The rows' add flashes end.
  for (int i = 0; i < 3; ++i) root->AsSens()->TickWalk(20);
  TSimpleNode* row = list->Row("first");
  ASSERT_NE(row, nullptr);
  TSimpleNode* word = make(root, "TLabelNode", "Word",
                           {{"LEFT", "20"}, {"TOP", "300"}, {"WIDTH", "300"}, {"HEIGHT", "20"}, {"TEXTWIDTH", "300"},
                            {"TEXTHEIGHT", "20"}, {"FONTSIZE", "14"}, {"TEXTCOLOR", "FFFFFFFF"}});
  TSimpleNode* centred = make(root, "TLabelNode", "Centred",
                              {{"LEFT", "100"}, {"TOP", "-1500"}, {"WIDTH", "300"}, {"HEIGHT", "20"},
                               {"TEXTWIDTH", "300"}, {"TEXTHEIGHT", "20"}, {"FONTSIZE", "14"},
                               {"TEXTCOLOR", "FFFFFFFF"}, {"TEXTALIGN", "CENTER"}});
  // Drawn after the others: a frame whose glyphs overflowed would leave it out.
  make(root, "TLabelNode", "Last",
       {{"LEFT", "20"}, {"TOP", "700"}, {"WIDTH", "300"}, {"HEIGHT", "20"}, {"TEXTWIDTH", "300"},
        {"TEXTHEIGHT", "20"}, {"FONTSIZE", "14"}, {"TEXTCOLOR", "FFFFFFFF"}, {"TEXT", "Drawn last"}});
  auto frame = [&] {
    Frame([&] {
      root->GeometryWalk(false);
      root->DrawWalk();
    });
    return Screen();
  };
  const struct {
    const char* what;
    TSimpleNode* node;
    std::string piece;
    size_t cut;  // bytes, more than the screen shows
  } cases[] = {
      {"a row wrapping past the bottom", row, "Reach #3the station#0 and dock ", 4096},
      {"one word past the right edge", word, "ab#3cd#0ef", 4096},
      {"centred lines above the top", centred, "Dock at #2Haven#0 to #5refuel#0 ", 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = SixteenMebibytesOf(c.piece);
    c.node->SetProperty("TEXT", "Docked");
    const vltest::Image docked = frame();
    c.node->SetProperty("TEXT", text.substr(0, c.cut));
    const vltest::Image cut = frame();
    // The cut text draws something other than the short one.
    ASSERT_GT(DifferentPixels(cut, docked), 100u);
    c.node->SetProperty("TEXT", text);
    EXPECT_EQ(DifferentPixels(frame(), cut), 0u);
    // Drawn again, laid out once.
    EXPECT_EQ(DifferentPixels(frame(), cut), 0u);
    c.node->SetProperty("TEXT", "Docked");
    EXPECT_EQ(DifferentPixels(frame(), docked), 0u);
  }
  iTools()->SetTreeRoot(nullptr);
  root->Release();
}

TEST_F(TextDraw, RenderingBeforeBeginIsAFault) {
  auto* r = dynamic_cast<IRenderSymbols*>(gGDIFontLib()->GetFontBySize(14)->GetRenderOps());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vltest::FirstReport([&] { r->RenderSymbol(u'A', 0xFFFFFFFF, 0, 0); }),
            "PixelAnalizerClass.RenderSymbol: pVertsBuffer=nil, call Begin()");
}

TEST_F(TextDraw, AFullPointBufferDropsTheRestOfTheFrame) {
  auto* r = dynamic_cast<IRenderSymbols*>(gGDIFontLib()->GetFontBySize(30)->GetRenderOps());
  ASSERT_NE(r, nullptr);
  PixelFontsContainer& c = PixelFontsContainer::Get();
  dev_->BeginScene();
  r->Begin();
  // The same glyph twice appends its points twice.
  r->RenderSymbol(u'M', 0xFFFFFFFF, 10, 10);
  const uint32_t one = c.Written();
  r->RenderSymbol(u'M', 0xFFFFFFFF, 10, 10);
  EXPECT_EQ(c.Written(), 2 * one);
  while (c.Written() < PixelFontsContainer::kMaxPoints) r->RenderSymbol(u'M', 0xFFFFFFFF, 10, 10);
  r->RenderSymbol(u'M', 0xFFFFFFFF, 10, 10);
  EXPECT_EQ(c.Written(), PixelFontsContainer::kMaxPoints);
  r->End();
  dev_->EndScene();
  EXPECT_TRUE(Lit(Pixel(20, 20)) || Lit(Pixel(25, 25)) || Lit(Pixel(15, 30)));
  // The next frame starts empty again.
  r->Begin();
  EXPECT_EQ(c.Written(), 0u);
  r->End();
}

}  // namespace
