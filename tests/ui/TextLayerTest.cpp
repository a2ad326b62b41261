// The text layer over a font of fixed advances (glyphs 10 pixels, a space 5)
// at the 1024 x 768 layout: word wrap, alignment, control codes, measuring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ReportCapture.h"
#include "tests/ui/TextTestSupport.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"

namespace {

using uitest::TTestTextLayer;

class TextLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    InitInterfaceEngine();
  }
  TTestTextLayer t;
};

struct WrapCase {
  const char* text;
  int32_t width;
  uint8_t align;
  std::vector<std::u16string> lines;
  std::vector<int32_t> xs;
  std::vector<int32_t> tops;
  int32_t height;
};

TEST_F(TextLayer, AddTextWrapsAlignsAndAnswersTheHeight) {
  // Size 11: a line is trunc(top + 12.1) further down.
  const WrapCase cases[] = {
      {"One", 100, 0, {u"One"}, {0}, {0}, 12},
      {"Averylongword", 50, 0, {u"Averylongword"}, {0}, {0}, 12},  // a too-wide word stands alone
      {"#R", 100, 0, {u""}, {0}, {0}, 12},
      {"One#RTwo", 1000, 0, {u"One", u"Two"}, {0, 0}, {0, 12}, 24},
      {"One#<Two", 1000, 0, {u"One", u"Two"}, {0, 0}, {0, 12}, 24},
      // "aa " 25 + "bb " 25 fit 50 exactly; "cc" does not.
      {"aa bb cc", 50, 0, {u"aa bb", u"cc"}, {0, 0}, {0, 12}, 24},
      {"  aa  ", 100, 0, {u"aa"}, {0}, {0}, 12},  // trimmed
      {"ab", 100, 1, {u"ab"}, {80}, {0}, 12},
      {"ab", 101, 2, {u"ab"}, {40}, {0}, 12},  // (101 - 20) / 2 truncated
      {"aa bb cc", 50, 5, {}, {}, {}, 24},      // other alignments count height only
      {"aa bb cc", 20, 0, {u"aa", u"bb", u"cc"}, {0, 0, 0}, {0, 12, 24}, 36},
  };
  for (const WrapCase& c : cases) {
    t.layer->Clear();
    const int32_t h = t.layer->AddText({0, 0, c.width, 100}, c.text, false, c.align);
    EXPECT_EQ(h, c.height) << c.text;
    const auto& lines = t.layer->Lines();
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i]) << c.text;
      EXPECT_EQ(lines[i].x, c.xs[i]) << c.text;
      EXPECT_EQ(lines[i].y, c.tops[i]) << c.text;
      EXPECT_EQ(lines[i].continueFlag, i == 0 ? 0 : 1) << c.text;
    }
  }
}

TEST_F(TextLayer, JustifySpreadsTheRestOverTheSpaces) {
  t.layer->AddText({0, 0, 100, 100}, "a b c", false, 3);
  ASSERT_EQ(t.layer->Lines().size(), 1u);
  EXPECT_FLOAT_EQ(t.layer->Lines()[0].spacing, 30.0f);  // (100 - 40) / 2 spaces
  t.layer->Clear();
  t.layer->AddText({0, 0, 100, 100}, "abc", false, 3);
  EXPECT_EQ(t.layer->Lines()[0].x, 0);
  EXPECT_FLOAT_EQ(t.layer->Lines()[0].spacing, 0.0f);
  // The spacing moves the glyph after each space.
  t.layer->Clear();
  t.layer->AddText({0, 0, 100, 100}, "a b c", false, 3);
  t.layer->Flush();
  ASSERT_EQ(t.out.glyphs.size(), 5u);
  EXPECT_FLOAT_EQ(t.out.glyphs[2].x, 10 + 30 + 5);
}

TEST_F(TextLayer, MeasureOnlyQueuesNothingAndAnswersTheSameHeight) {
  const int32_t real = t.layer->AddText({0, 0, 50, 100}, "aa bb cc dd", false, 0);
  t.layer->Clear();
  EXPECT_EQ(t.layer->AddText({0, 0, 50, 100}, "aa bb cc dd", true, 0), real);
  EXPECT_TRUE(t.layer->Lines().empty());
}

struct CodeCase {
  const char* text;
  std::u16string drawn;
  std::vector<uint32_t> colours;
  int fills, gridLines;
};

TEST_F(TextLayer, ControlCodesColourBreakAndSwallow) {
  constexpr uint32_t kOwn = 0x80112233;
  const CodeCase cases[] = {
      {"a#1b#0c", u"abc", {kOwn, 0x80FF0000, kOwn}, 0, 0},  // system red under the line's alpha
      {"a#tb", u"a  b", {kOwn, kOwn, kOwn, kOwn}, 0, 0},
      {"ab#Fcd", u"ab", {kOwn, kOwn}, 1, 0},
      {"ab#Gcd", u"ab", {kOwn, kOwn}, 0, 180},
      {"a##b", u"ab", {kOwn, kOwn}, 0, 0},
      {"a#Rb#xc", u"abc", {kOwn, kOwn, kOwn}, 0, 0},
  };
  for (const CodeCase& c : cases) {
    t.layer->Clear();
    t.out.fills = t.out.lines = 0;
    t.layer->SetFont(kOwn, 11);
    t.layer->AddLine(0, 0, 0, 0, c.text);
    t.layer->Flush();
    EXPECT_EQ(t.out.Text(), c.drawn) << c.text;
    for (size_t i = 0; i < c.colours.size() && i < t.out.glyphs.size(); ++i)
      EXPECT_EQ(t.out.glyphs[i].colour, c.colours[i]) << c.text << " glyph " << i;
    EXPECT_EQ(t.out.fills, c.fills) << c.text;
    EXPECT_EQ(t.out.lines, c.gridLines) << c.text;
  }
}

TEST_F(TextLayer, TabAdvancesTwoSpaces) {
  t.layer->AddLine(0, 0, 0, 0, "a#tb");
  t.layer->Flush();
  ASSERT_EQ(t.out.glyphs.size(), 4u);
  EXPECT_FLOAT_EQ(t.out.glyphs[3].x, 10 + 5 + 5);
}

TEST_F(TextLayer, AColourCodeCarriesIntoWrappedLinesOnly) {
  t.layer->SetFont(0xFFFFFFFF, 11);
  t.layer->AddText({0, 0, 30, 100}, "#2aa bb", false, 0);
  t.layer->AddText({0, 50, 30, 100}, "cc", false, 0);
  t.layer->Flush();
  ASSERT_EQ(t.out.Text(), u"aabbcc");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.out.glyphs[i].colour, 0xFF00FF00u) << i;
  EXPECT_EQ(t.out.glyphs[4].colour, 0xFFFFFFFFu);
}

// A text of a mebibyte queues the glyphs that reach the screen (1024 x 768,
// with a glyph's reach of 66 pixels about it), each where and in the colour
// it has in the whole text: the same as for the text cut to a part longer
// than the screen holds. Lines above the screen's top leave their colour to
// those on it; a line cut at the right edge leaves its last colour to the next.
TEST_F(TextLayer, AMebibyteTextQueuesWhatItsPartOnTheScreenQueues) {
  const struct {
    const char* piece;
    RECT r;
    uint8_t align;
    size_t cut;
  } cases[] = {
      {"ab#3cd#0ef", {0, 100, 200, 120}, 0, 4096},                // one word past the right edge
      {"ab#3cd#0ef#R", {0, 100, 200, 120}, 0, 65536},            // short lines past the bottom
      {"Dock at #2Haven#0 to #5refuel ", {0, -2000, 300, 0}, 2, 65536},  // centred, from above the top
      {"xy #4zz", {-500, 0, 1400, 20}, 3, 65536},                 // justified wider than the screen
  };
  auto drawn = [&](const RECT& r, const std::string& text, uint8_t align) {
    t.layer->Clear();
    t.layer->SetFont(0xFFFFFFFF, 11);
    t.layer->AddText(r, text, false, align);
    t.layer->Flush();
    std::vector<std::string> glyphs;
    for (const auto& g : t.out.glyphs)
      glyphs.push_back(std::to_string(g.code) + "@" + std::to_string(g.x) + "," + std::to_string(g.y) + ":" +
                       std::to_string(g.colour));
    return glyphs;
  };
  for (const auto& c : cases) {
    std::string text;
    while (text.size() < (1u << 20)) text += c.piece;
    const std::vector<std::string> part = drawn(c.r, text.substr(0, c.cut), c.align);
    EXPECT_GT(part.size(), 20u) << c.piece;
    EXPECT_EQ(drawn(c.r, text, c.align), part) << c.piece;
  }
}

TEST_F(TextLayer, ATrailingHashIsReportedAndDrawsNothing) {
  std::vector<std::string> r = vltest::Reports([&] { t.layer->AddText({0, 0, 100, 100}, "ab#", false, 0); });
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], "TTextLayer.AddText fault: incorrect control symbol (#) on line end");
  t.layer->Flush();  // the game went on
  EXPECT_EQ(t.out.Text(), u"ab");
}

TEST_F(TextLayer, AMalformedEscapeStaysLiteralAndValidOnesDecode) {
  std::vector<std::string> r = vltest::Reports([&] { t.layer->AddLine(0, 0, 0, 0, "a@zz@b@0041@"); });
  EXPECT_EQ(r.size(), 1u);
  t.layer->Flush();
  EXPECT_EQ(t.out.Text(), u"azzbA");
}

TEST_F(TextLayer, MeasuringSkipsCodesAndFollowsTheSize) {
  EXPECT_FLOAT_EQ(t.layer->GetLineWidth(u"#1abc", 11), t.layer->GetLineWidth(u"abc", 11));
  EXPECT_FLOAT_EQ(t.layer->GetLineWidth(u"a b", 11), 25.0f);
  t.layer->SetFont(0xFFFFFFFF, -1);
  EXPECT_EQ(t.layer->Size(), 13);
  EXPECT_EQ(t.layer->Font()->GetSize(), 13);
}

TEST_F(TextLayer, SplitToWidthCutsByPixelsWithoutWords) {
  struct Case {
    const char* text;
    int32_t max;
    std::vector<std::string> pieces;
  } cases[] = {
      {"abcdef", 25, {"abc", "def"}},
      {"abc", 5, {"a", "b", "c"}},
      {"a#1bc", 20, {"a#1b", "c"}},
      {"ab cd", 1000, {"ab cd"}},
  };
  std::vector<std::string> out;
  for (const Case& c : cases) {
    t.layer->SplitToWidth(c.text, c.max, out);
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

TEST_F(TextLayer, FlushRebuildsOnlyAfterAChange) {
  t.layer->AddLine(0, 0, 0, 0, "ab");
  t.layer->Flush();
  EXPECT_EQ(t.out.glyphs.size(), 2u);
  t.out.glyphs.push_back(t.out.glyphs[0]);  // kept when nothing changed
  t.layer->Flush();
  EXPECT_EQ(t.out.glyphs.size(), 3u);
  EXPECT_EQ(t.out.draws, 2);
}

}  // namespace
