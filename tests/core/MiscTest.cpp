/*
 * Checks the number, text, list, colour, flag, memory and timer utilities against exact results,
 * with most weight on limits and malformed input. Reads that end the game run through
 * ReportCatcher::Halting, which turns the halt into a text to compare. The log test changes global
 * settings and puts them back, since other code in the same process reads them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <limits>
#include <regex>
#include <vector>

#include "core/MiscReportCatcher.h"
#include "core/Parsing.h"
#include "core/logFile.h"
#include "core/misc.h"

namespace {

// Joins the tokens into one text, each in angle brackets, so that a token with a space inside,
// such as <a b>, differs from two tokens. It stops at the first empty token or after ten.
std::string Tokens(const std::string& text, const std::string& delims) {
  ParserSetText(text);
  std::string all;
  for (int i = 0; i < 10; ++i) {
    std::string t = ParserNextToken(delims);
    if (t.empty()) break;
    all += "<" + t + ">";
  }
  return all;
}

// The edge cases of the utilities, each giving a text to compare.
TEST(Misc, EdgeCases) {
  // Must exist before a case runs: its constructor makes a halt throw, and Halting catches that.
  // Without it the ads2i case on 12a would not come back with a text.
  ReportCatcher rc;
  struct Case {
    const char* what;
    std::function<std::string()> actual;
    std::string expected;
  };
  const float pi = 3.14159265358979f;
  // The cases are stored as functions and run in the loop below. For the colour case, the red
  // channel 0xC8 is 200; doubled it is 400, and the low 8 bits leave 400 - 256 = 144, so the
  // channel wraps and does not stop at 255.
  const std::vector<Case> cases = {
      {"ads2i of $1F", [] { return std::to_string(ads2i("$1F", "ctx")); }, "31"},
      {"ads2i of 12a reports and ends the game",
       [&] { return rc.Halting([] { ads2i("12a", "TTest.Read: x"); }); },
       "Exception ads2i: _str=12a: TTest.Read: x [mhl]"},
      {"ads2i of 12a has no value", [] {
         // Starts at 5 to show that a failed read still overwrites the value, here with 0.
         int32_t v = 5;
         return std::to_string(TryTextToInt("12a", v)) + "," + std::to_string(v);
       },
       "0,5"},
      {"DegToRad of 57.3 is exactly 1", [] { return std::to_string(DegToRad(57.3f) == 1.0f); }, "1"},
      {"RadToDeg of pi is 180", [&] { return std::to_string(RadToDeg(pi) == 180.0f); }, "1"},
      {"LinearInterpolate with x1 = x2", [] { return std::to_string(LinearInterpolate(1, 5, 2, 2, 7)); },
       std::to_string(0.0f)},
      {"SubStr past the end", [] { return SubStr("abcde", 2, 10); }, "bcde"},
      {"SubStr from beyond the end", [] { return "[" + SubStr("abcde", 6, 1) + "]"; }, "[]"},
      {"ScaleColorRGB keeps the low 8 bits", [] { return std::to_string((ScaleColorRGB(0x00C80000u, 2.0f) >> 16) & 0xFF); },
       "144"},
      {"tokenizer on a quoted value", [] { return Tokens("set = \"a b\"\r", " \r"); }, "<set><=><a b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;
}

TEST(Misc, Ads2iAcceptsDecimalAndHexadecimalTexts) {
  // Hexadecimal texts fill the 32 bits as they are, so $FFFFFFFF reads as -1, while decimal texts
  // must lie within the signed range. Leading spaces are accepted.
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"0", 0},       {"-17", -17},         {"+8", 8},           {"  42", 42},
               {"$ff", 255},   {"$FF000000", -16777216}, {"$FFFFFFFF", -1}, {"0x10", 16},
               {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
  for (auto& c : cases) EXPECT_EQ(ads2i(c.text, "ctx"), c.value) << c.text;
}

TEST(Misc, Ads2iReportsEmptyAndMalformedTexts) {
  ReportCatcher rc;
  // An empty text has its own report, with quotes and without the word Exception, so it can't
  // share the loop below.
  EXPECT_EQ(rc.Halting([] { ads2i("", "MaterialClass.Read: a"); }), "ads2i: _str=\"\": MaterialClass.Read: a [mhl]");
  // Each text must be refused as a whole. 2147483648 is one past the largest value, $100000000
  // needs 33 bits, and a space is refused behind the number though it is accepted in front.
  for (const char* bad : {"12 ", "$", "1.5", "2147483648", "$100000000", "x", "--1", "$-1"})
    EXPECT_EQ(rc.Halting([&] { ads2i(bad, "c"); }), std::string("Exception ads2i: _str=") + bad + ": c [mhl]") << bad;
}

TEST(Misc, Ads2fReadsPointDecimalsAndReportsTheRest) {
  struct {
    const char* text;
    float value;
  } good[] = {{"1.5", 1.5f}, {"-0.25", -0.25f}, {"3", 3.0f}, {" .5", 0.5f}, {"1e3", 1000.0f}, {"+2.5E-1", 0.25f}};
  for (auto& c : good) EXPECT_EQ(ads2f(c.text, "ctx"), c.value) << c.text;

  ReportCatcher rc;
  // For an empty text the context stands directly behind _str=, unlike the ads2i report.
  EXPECT_EQ(rc.Halting([] { ads2f("", "FogClass.Load: x, DistEnd"); }), "ads2f: _str=FogClass.Load: x, DistEnd [mhl]");
  // 1e39 is well formed but lies beyond the largest float, about 3.4e38, so it is reported like
  // the malformed texts.
  for (const char* bad : {"1,5", "12a", "abc", "1e", "inf", "nan", "0x10", "1e39"})
    EXPECT_EQ(rc.Halting([&] { ads2f(bad, "c"); }), std::string("Exception ads2f: _str=") + bad + ": c [mhl]") << bad;
  // What the malformed text held before its fault.
  double v = -1;
  // The result tells whether the text was good; the value still receives the number read so far,
  // 12.5, or 0 when there was none. TryTextToInt differs: it gives 0 for 12a.
  EXPECT_FALSE(TryTextToFloat("12.5x", v));
  EXPECT_EQ(v, 12.5);
  EXPECT_FALSE(TryTextToFloat("x", v));
  EXPECT_EQ(v, 0.0);
}

TEST(Misc, ScientificTextHasTheFixedWidthForm) {
  // The form has 15 significant digits and a four-digit exponent, with a space where a minus would
  // stand. 9.999999999999999e22 has 16 nines, so rounding carries over into 1.0 and raises the
  // exponent to 23.
  struct {
    double x;
    const char* text;
  } cases[] = {{150, " 1.50000000000000E+0002"},
               {0, " 0.00000000000000E+0000"},
               {-0.00125, "-1.25000000000000E-0003"},
               {1.0 / 3.0, " 3.33333333333333E-0001"},
               {9.999999999999999e22, " 1.00000000000000E+0023"},
               {1e-300, " 1.00000000000000E-0300"}};
  for (auto& c : cases) {
    EXPECT_EQ(FloatToSciStr(c.x), c.text);
    EXPECT_EQ(FloatToSciStr2(c.x), c.text);
    EXPECT_EQ(FloatToSciStr3(c.x), c.text);
    // Sign, digit, point, 14 decimals, E, exponent sign and four digits: 1+1+1+14+1+1+4 = 23.
    EXPECT_EQ(FloatToSciStr(c.x).size(), 23u);
  }
}

TEST(Misc, VectorAndMatrixTexts) {
  EXPECT_EQ(VectorToStr(D3DVECTOR{1.5f, -2, 0}), "(1.5;-2;0)");
  // The floats are widened to double and shown with up to 15 significant digits, so the rounding
  // error of 1e20f becomes visible.
  EXPECT_EQ(VectorToStr(D3DVECTOR{1e20f, 0.000001f, 0.25f}), "(1.00000002004088E20;9.99999997475243E-7;0.25)");
  EXPECT_EQ(VectorToStrV(D3DVECTOR{1.5f, -2, 1234.5678f}, 2), "v(1.50 -2.00 1234.57)");
  // Numbers are first cut to 7 significant digits and then filled up to the decimals asked for:
  // 1234.5678 becomes 1234.568 and then 1234.56800. The next case shows the same limit as
  // 1.234568E8.
  EXPECT_EQ(VectorToStrV(D3DVECTOR{1234.5678f, 0.004f, -0.006f}, 5), "v(1234.56800 0.00400 -0.00600)");
  EXPECT_EQ(VectorToStrV(D3DVECTOR{123456789.0f, 0, 0}, 2), "v(1.234568E8 0.00 0.00)");
  // The expected text relies on a new matrix being the identity; two elements are changed. 10.125
  // lies exactly between two results and goes up to 10.13. Rows end with \r.
  D3DXMATRIX m;
  m._41 = 10.125f;
  m._23 = -0.5f;
  EXPECT_EQ(MatrixToStr(m),
            "1.00  0.00  0.00  0.00  \r"
            "0.00  1.00  -0.50  0.00  \r"
            "0.00  0.00  1.00  0.00  \r"
            "10.13  0.00  0.00  1.00  \r");
}

TEST(Misc, NumberTexts) {
  EXPECT_EQ(Int64ToStr(-9000000000LL), "-9000000000");
  EXPECT_EQ(Int64ToStr2(42), "42");
  EXPECT_EQ(IntToText(-7), "-7");
  // Eight digits are the least, not the most: 255 is padded, while 0x123456789A keeps its ten
  // digits and -1 shows all sixteen.
  EXPECT_EQ(Int64ToHex8(255), "000000FF");
  EXPECT_EQ(Int64ToHex8(0x123456789ALL), "123456789A");
  EXPECT_EQ(Int64ToHex8(-1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(FloatToGeneralStr(100), "100");
  EXPECT_EQ(FloatToGeneralStr(-0.1), "-0.1");
  // The plain form ends between 0.0001 and 0.00001 on the small side, and between 15 and 16 digits
  // before the point on the large side.
  EXPECT_EQ(FloatToGeneralStr(0.00001), "1E-5");
  EXPECT_EQ(FloatToGeneralStr(0.0001), "0.0001");
  EXPECT_EQ(FloatToGeneralStr(1e15), "1E15");
  EXPECT_EQ(FloatToGeneralStr(123456789012345.0), "123456789012345");
}

TEST(Misc, TextRoutines) {
  EXPECT_TRUE(TextEquals("Path.Data", "PATH.data"));
  EXPECT_FALSE(TextEquals("abc", "abd"));
  EXPECT_FALSE(TextEquals("abc", "ab"));
  // Positions count from 1, and a start of 0 acts like 1 without shortening the count.
  EXPECT_EQ(SubStr("abcde", 1, 2), "ab");
  EXPECT_EQ(SubStr("abcde", 0, 2), "ab");
  EXPECT_EQ(SubStr("abcde", 3, 0), "");
  std::string s = "ab";
  StrAppend(s, "cd");
  EXPECT_EQ(s, "abcd");
  EXPECT_EQ(ConvertPathSPTS("data/x.lua"), "data/x.lua");
  EXPECT_EQ(HiWord(0x12345678u), 0x1234u);
}

TEST(Misc, ListRoutines) {
  int a = 1, b = 2, c = 3;
  std::vector<int*> list = {&a, &b, &a, &c};
  std::vector<int*> other = {&a, &c};
  ListRemoveAll(&list, &other);
  EXPECT_EQ(list, (std::vector<int*>{&b, &a}));  // one entry per item of the other list
  // Either list may be null; the call then does nothing, and the two entries stay.
  ListRemoveAll<int>(nullptr, &other);
  ListRemoveAll<int>(&list, nullptr);
  EXPECT_EQ(list.size(), 2u);

  std::vector<int*> slots = {&a, nullptr, &b, nullptr};
  // The first null slot is filled and its index answered: 1, then 3. With no null slot left the
  // item is appended at 4, which makes the list five long.
  EXPECT_EQ(ListAddToFreeSlot(slots, &c), 1);
  EXPECT_EQ(ListAddToFreeSlot(slots, &c), 3);
  EXPECT_EQ(ListAddToFreeSlot(slots, &a), 4);
  EXPECT_EQ(slots.size(), 5u);

  // The block comes from malloc to match the freeing routine. The second routine then gets the
  // null pointer the first one left.
  char* block = static_cast<char*>(std::malloc(8));
  FreeMemAndNil(block);
  EXPECT_EQ(block, nullptr);
  FreeMemAndNil2(block);
}

TEST(Misc, ColourRoutines) {
  EXPECT_FLOAT_EQ(ColorAlpha(0x80FFFFFFu), 128.0f / 255.0f);
  // The alpha of the input, 0x10, is dropped and the result is opaque; the colour channels are
  // halved.
  EXPECT_EQ(ScaleColorRGB(0x10204080u, 0.5f), 0xFF102040u);
  EXPECT_EQ(ScaleColorRGB(0x00010203u, -1.0f), 0xFFFFFEFDu);  // -1, -2, -3 keep their low bytes
  EXPECT_EQ(ScaleColorRGB(0x00FFFFFFu, 1e30f), 0xFF000000u);
  EXPECT_EQ(LerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x80808080u);
  EXPECT_EQ(LerpColor(0xFF102030u, 0x00302010u, 0.0f), 0xFF102030u);
  EXPECT_EQ(LerpColor(0xFF102030u, 0x00302010u, 1.0f), 0x00302010u);
  EXPECT_EQ(LerpColor(0x00000000u, 0x00FF0000u, 2.0f), 0x00FF0000u);  // clamped per channel
}

TEST(Misc, FlagSets) {
  uint64_t set = 0;
  // The low half of the set comes before the high half, so 0x80000000 as the last argument sets
  // bit 63.
  Flags64Include(set, 0x1, 0x0);
  Flags64Include2(set, 0x0, 0x80000000u);
  EXPECT_EQ(set, 0x8000000000000001ull);
  EXPECT_TRUE(Flags64Intersect(uint32_t(set), uint32_t(set >> 32), 0, 0x80000000u));
  EXPECT_FALSE(Flags64Intersect(uint32_t(set), uint32_t(set >> 32), 0x2, 0x1));
  Flags64Exclude(set, 0x1, 0);
  EXPECT_EQ(set, 0x8000000000000000ull);
  uint32_t s32 = 0;
  FlagsInclude(s32, 0x10);
  // One shared bit is enough: 0x10 and 0x30 meet in 0x10.
  EXPECT_TRUE(FlagsTest(s32, 0x30));
  EXPECT_FALSE(FlagsTest(s32, 0x20));
  uint16_t s16 = 0;
  Flags16Include(s16, 0x8000);
  EXPECT_TRUE(Flags16Test(s16, 0x8001));
  EXPECT_FALSE(Flags16Test(s16, 0x0001));
}

TEST(Misc, InterpolationAndRounding) {
  EXPECT_FLOAT_EQ(LinearInterpolate(10, 20, 0, 10, 5), 15);
  EXPECT_FLOAT_EQ(LinearInterpolate2(10, 20, 0, 10, 5), 15);
  EXPECT_FLOAT_EQ(LinearInterpolate(0, 10, 1, 2, 3), 20);  // beyond x2 the line goes on
  // Equal ends would mean a division by zero; the answer is 0, not the first value.
  EXPECT_EQ(LinearInterpolate2(1, 2, 3, 3, 9), 0.0f);
  // Numbers from scripts may be anything: no number gives 0, the rest stay
  // within the 64-bit range, the largest exactly at its ends.
  const struct {
    double x;
    int64_t rounded;
  } cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {std::nan(""), 0},
      {1e300, INT64_MAX},
      {9223372036854775808.0, INT64_MAX},                 // 2^63, one past the largest
      {9223372036854774784.0, 9223372036854774784},       // the largest double below 2^63
      {-std::numeric_limits<double>::infinity(), INT64_MIN},
      {-9223372036854775808.0, INT64_MIN},                // -2^63 itself
      {-9223372036854777856.0, INT64_MIN},                // the next double below it
  };
  // Twenty digits keep neighbouring doubles near 2^63 apart in a failure message; the default six
  // would print them alike.
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.rounded) << std::setprecision(20) << c.x;
}

TEST(Misc, MemoryFiguresComeFromMeminfo) {
  int64_t phys = 0, page = 0;
  // MemAvailable wins over MemFree, and the page figure adds the free swap: 400 + 50 = 450.
  ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 400 kB\nSwapFree: 50 kB\n", phys, page);
  EXPECT_EQ(phys, 400);
  EXPECT_EQ(page, 450);
  // The earlier 400 and 450 must be replaced; a missing SwapFree counts as 0.
  ParseMemInfo("MemFree: 100 kB\n", phys, page);  // older kernels: no MemAvailable
  EXPECT_EQ(phys, 100);
  EXPECT_EQ(page, 100);
  EXPECT_TRUE(std::regex_match(MemoryStatusText(), std::regex("dwAvailPhys: \\d+ kb, dwAvailPageFile: \\d+ kb")));
}

TEST(Misc, TimersAndTheirLogLines) {
  EXPECT_EQ(TimeScale, 1.0f);
  EXPECT_FLOAT_EQ(TimerMsFactor, 1000.0f * TimerSecFactor);
  EXPECT_FLOAT_EQ(TimerMicrosecFactor, 1000000.0f * TimerSecFactor);
  int64_t stamp;
  QueryTimer(stamp);
  // Moving the stamp back replaces a real wait; the wide tolerances leave room for a slow machine.
  int64_t earlier = stamp - platform::QueryPerformanceFrequency() / 2;  // half a second ago
  EXPECT_NEAR(ElapsedSec(earlier), 0.5f, 0.25f);
  EXPECT_NEAR(ElapsedMs(earlier), 500.0f, 250.0f);
  EXPECT_NEAR(ElapsedMicrosec(earlier), 500000.0f, 250000.0f);

  vltest::TempDir dir;
  const bool wasEnabled = LogEnabled;
  const std::string folder = LogFolder;
  LogEnabled = true;
  LogFolder = dir.Path();
  {
    // The block ends the log's life before the folder and the switch are restored and before its
    // file is read.
    FastLogClass log("fast.txt");
    LogElapsed("Init render engine time", &log, earlier);
    int64_t phys, page;
    MemorySnapshot(phys, page);
    LogMemoryDelta(phys, page, "LUA_Init", &log);
    log.Flush();
  }
  LogEnabled = wasEnabled;
  LogFolder = folder;
  // The time has the form of FloatToSciStr, including the space in the sign column, and LogElapsed
  // adds _sec to the label.
  EXPECT_TRUE(std::regex_match(dir.Read("fast.txt"),
                               std::regex("Init render engine time_sec\t [0-9]\\.[0-9]{14}E[-+][0-9]{4}\n"
                                          "LUA_Init\tphys_mem\t-?[0-9]+\tkb\tswap\t-?[0-9]+\tkb\n")))
      << dir.Read("fast.txt");
}

}  // namespace
