/*
 * Checks how localised texts get from UTF-16 files into the Lua table "strings", and the hex form
 * in which they are stored there. The tests write small files, load them with ParseRefFile or
 * through the script functions, and read the entries back by evaluating Lua expressions. Damaged
 * lines must be logged and skipped without running anything they contain. The last tests check the
 * conversions between UTF-8, UTF-16 and the hex form on their own.
 */
#include <string>
#include <vector>

#include "LuaTestFixture.h"
#include "core/Core.h"
#include "core/local.h"

namespace {

enum class Bom { LittleEndian, BigEndian, None };

// A UTF-16 file from UTF-8 lines; each line gets CR LF unless it is the last
// and lastEnded is false.
std::string Utf16File(const std::vector<std::string>& lines, bool lastEnded = true, Bom bom = Bom::LittleEndian) {
  std::u16string units;
  for (size_t i = 0; i < lines.size(); ++i) {
    units += Utf8ToUtf16(lines[i]);
    // Every line but the last always gets its break; lastEnded decides only about the last one.
    if (i + 1 < lines.size() || lastEnded) units += u"\r\n";
  }
  std::string bytes;
  // Writes one 16-bit unit in the chosen byte order. The mark goes through it too, so it comes out
  // as FF FE or FE FF. Without a mark the units are little endian.
  auto put = [&](char16_t u) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    if (bom == Bom::BigEndian) {
      bytes += hi;
      bytes += lo;
    } else {
      bytes += lo;
      bytes += hi;
    }
  };
  if (bom != Bom::None) put(0xFEFF);
  for (char16_t u : units) put(u);
  return bytes;
}

// The form in which the table holds a text, so expected values can be given as plain UTF-8.
std::string Hex(const std::string& utf8) { return WideStr2HexString(Utf8ToUtf16(utf8)); }

class StringTables : public LuaMachineFixture {
 protected:
  void SetUp() override {
    // The Lua machine has to be running before Run can create the table that ParseRefFile fills.
    LuaMachineFixture::SetUp();
    Run("strings = {}");
    savedSettings_ = Settings();
  }
  void TearDown() override {
    // Settings are global, so a language chosen by a test must not reach the next one.
    Settings() = savedSettings_;
    LuaMachineFixture::TearDown();
  }
  // Sets the length and fills the rest of the array with zeros, so nothing of a longer earlier
  // code remains. The code must fit in the array, since the length is taken from the code itself.
  void SetLanguage(const std::string& code) {
    Settings().langLength = static_cast<uint8_t>(code.size());
    for (size_t i = 0; i < Settings().lang.size(); ++i) Settings().lang[i] = i < code.size() ? code[i] : 0;
  }
  // The key is Lua source, so a string key needs its own quotes: "'title'" reads strings['title'],
  // while "12" reads the number key.
  std::string Entry(const std::string& keyExpression) { return Eval("strings[" + keyExpression + "]"); }

 private:
  SettingsRecord savedSettings_;
};

TEST_F(StringTables, EntriesAndDamagedLinesInOneTable) {
  // "//" starts a comment in the text, so "a//b//c" gives "a", but not inside a quoted key. A key
  // is a number, hex included, or a quoted string; anything else between the brackets is a damaged
  // line. Empty lines and comment lines are skipped without a log entry.
  struct Case {
    std::string line;
    std::string key;       // Lua expression of the key; empty when no entry is expected
    std::string expected;  // the text as UTF-8
    bool logged;           // the line is reported to the error log
  } cases[] = {
      {"[12]=Start // main menu", "12", "Start ", false},
      {"[\"title\"]=Hello", "'title'", "Hello", false},
      {"[ 'spaced' ]=x", "'spaced'", "x", false},
      {"[\"esc\\\"aped\"]=y", "'esc\"aped'", "y", false},
      {"[3]=", "3", "", false},
      {"[4]=a//b//c", "4", "a", false},
      {"[5]=Привет, мир", "5", "Привет, мир", false},
      {"[6]=x]=y", "6", "x]=y", false},
      {"[\"a//b\"]=after", "'a//b'", "after", false},
      {"[0x10]=hex key", "16", "hex key", false},
      {"", "", "", false},
      {"// a comment line", "", "", false},
      {"[7", "", "", true},
      {"[", "", "", true},
      {"]=no bracket", "", "", true},
      {" [8]=leading blank", "", "", true},
      {"[]=empty key", "", "", true},
      {"[name]=bare name", "", "", true},
      {"[1] = 1 injected = true; strings[2]=x", "", "", true},
      {"[\"k\" .. os.exit()]=x", "", "", true},
      {"[\"open]=x", "", "", true},
  };
  std::vector<std::string> lines;
  int expectedLog = 0;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    expectedLog += c.logged ? 1 : 0;
  }
  // All cases share one file, so this also shows that a damaged line does not stop the lines after
  // it.
  dir.Write("ru_menu.txt", Utf16File(lines));
  ParseRefFile(dir.File("ru_menu.txt"));
  for (const Case& c : cases) {
    if (c.key.empty()) continue;
    EXPECT_EQ(Entry(c.key), Hex(c.expected)) << c.line;
  }
  // Spells the stored form out once, independently of the Hex helper. The last group, 0020, is the
  // blank before the comment, which is kept.
  EXPECT_EQ(Eval("strings[12]"), "@005300740061007200740020@");
  // The damaged line holding an assignment to injected and to strings[2] was never run as Lua, so
  // neither value exists.
  EXPECT_EQ(Eval("type(injected)"), "nil");
  EXPECT_EQ(Eval("type(strings[2])"), "nil");
  EXPECT_EQ(Eval("type(strings[7])"), "nil");
  int count = 0;
  // Adds one for each log line from the parser, so the total must equal the number of damaged
  // lines, with none reported twice.
  for (const std::string& line : LogLines("errlog.txt")) count += line.find("ParseRefFile: ") != std::string::npos;
  EXPECT_EQ(count, expectedLog);
}

TEST_F(StringTables, FileFormsAndLineEnds) {
  dir.Write("unended.txt", Utf16File({"[1]=one", "[2]=two"}, false));
  dir.Write("big.txt", Utf16File({"[3]=big endian"}, true, Bom::BigEndian));
  dir.Write("nobom.txt", Utf16File({"[4]=first line kept"}, true, Bom::None));
  std::string odd = Utf16File({"[5]=odd"});
  // The extra byte leaves half a unit at the end of the file, and the line before it must still be
  // read.
  dir.Write("odd.txt", odd + "x");
  for (const char* name : {"unended.txt", "big.txt", "nobom.txt", "odd.txt", "missing.txt"})
    ParseRefFile(dir.File(name));
  EXPECT_EQ(Entry("1"), Hex("one"));
  EXPECT_EQ(Eval("type(strings[2])"), "nil");  // the last line without a line end is lost
  // The mark decides the byte order. Without one the file is read as little endian, and its first
  // unit belongs to the text.
  EXPECT_EQ(Entry("3"), Hex("big endian"));
  EXPECT_EQ(Entry("4"), Hex("first line kept"));
  EXPECT_EQ(Entry("5"), Hex("odd"));
}

TEST_F(StringTables, MissingStringsTableIsLoggedNotFatal) {
  Run("strings = nil");
  dir.Write("t.txt", Utf16File({"[1]=one"}));
  ParseRefFile(dir.File("t.txt"));
  // The log entry names the file and the line, and the call returns to the test normally.
  EXPECT_TRUE(LogHas("errlog.txt", "ParseRefFile: " + dir.File("t.txt") + ", line 1:"));
}

TEST_F(StringTables, FolderAndLanguageWithTheSettingsOverride) {
  dir.Write("local/ru_menu.txt", Utf16File({"[1]=ru menu"}));
  dir.Write("local/RU_Items.TXT", Utf16File({"[2]=ru items"}));
  dir.Write("local/en_menu.txt", Utf16File({"[3]=en menu"}));
  dir.Write("local/ru_notes.txt.bak", Utf16File({"[4]=backup"}));
  dir.Write("local/ru_sub/x.txt", Utf16File({"[5]=sub folder"}));

  // With no language in the settings, the one passed by the script is used; once "ru" is set, it
  // wins over the same argument 'en'.
  SetLanguage("");
  Run("engine_ParseRefFiles(" + LuaQuote(dir.File("local")) + ", 'en')");
  EXPECT_EQ(Entry("3"), Hex("en menu"));
  EXPECT_EQ(Eval("type(strings[1])"), "nil");

  // Empties the table, as the English entry from the first pass would otherwise still be there for
  // the check on strings[3].
  Run("strings = {}");
  SetLanguage("ru");
  Run("engine_ParseRefFiles(" + LuaQuote(dir.File("local")) + ", 'en')");
  EXPECT_EQ(Entry("1"), Hex("ru menu"));
  // The language prefix and the ending are matched without regard to case. The name ending in
  // ".txt.bak" and the file in the folder below are passed over.
  EXPECT_EQ(Entry("2"), Hex("ru items"));
  EXPECT_EQ(Eval("type(strings[3])"), "nil");
  EXPECT_EQ(Eval("type(strings[4])"), "nil");
  EXPECT_EQ(Eval("type(strings[5])"), "nil");

  Run("strings = {}");
  // Loading a single file does not look at the language: the English file is read although "ru" is
  // set.
  Run("engine_ParseRefFile(" + LuaQuote(dir.File("local/en_menu.txt")) + ")");
  EXPECT_EQ(Entry("3"), Hex("en menu"));
  Run("engine_ParseRefFiles(" + LuaQuote(dir.File("no such folder")) + ", 'en')");
  EXPECT_TRUE(LogLines("errlog.txt").empty());
}

TEST(HexStrings, ConversionsBothWays) {
  EXPECT_EQ(WideStr2HexString(u"AB"), "@00410042@");
  EXPECT_EQ(WideStr2HexString(u""), "@@");
  // Groups of four hex digits between "@" marks become one UTF-16 unit each, and text outside the
  // marks is kept. The closing mark may be missing and the last group may be short: "41" gives
  // 0x41, the letter A. D83D and DE00 are two units that form one character.
  struct Case {
    std::string text;
    std::u16string wide;
  } cases[] = {
      {"@00410042@", u"AB"},
      {"@0041@", u"A"},
      {"@004a@", u"J"},
      {"plain text", u"plain text"},
      {"Жук", u"Жук"},
      {"x@0041@y", u"xAy"},
      {"@D83DDE00@", u"\U0001F600"},
      {"@41", u"A"},  // a short last group
      {"@0041", u"A"},
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(HexStr2WideString(c.text), c.wide) << c.text;
  std::u16string all = u"Ünïcödé \U0001F600 text";
  EXPECT_EQ(HexStr2WideString(WideStr2HexString(all)), all);
  EXPECT_EQ(Utf16ToUtf8(all), "Ünïcödé \U0001F600 text");
  // Half of a surrogate pair is no character, so it becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(HexStrings, Predicates) {
  EXPECT_TRUE(IsHexString("@0041@"));
  // A lone "@" passes, while "@0041" without its closing mark does not, although HexStr2WideString
  // converts it.
  EXPECT_TRUE(IsHexString("@"));
  EXPECT_FALSE(IsHexString(""));
  EXPECT_FALSE(IsHexString("@0041"));
  EXPECT_TRUE(IsHexDigits("09afAF"));
  EXPECT_TRUE(IsHexDigits(""));
  EXPECT_FALSE(IsHexDigits("0g"));
}

TEST(HexStrings, MalformedGroupEndsTheGameWithTheText) {
  vltest::TempDir dir;
  platform::SetProgramFolderForTests(dir.Path());
  // Turns the end of the game into an exception, so the test can go on. The handler is removed
  // right after the call, before other tests could meet it.
  vltest::ThrowOnHalt();
  EXPECT_THROW(HexStr2WideString("@00G1@"), vltest::HaltCalled);
  platform::SetHaltHandler(nullptr);
  // The message names both the group that failed and the whole string it came from.
  EXPECT_EQ(QueuedErrors().back(), "HexStr2WideString: we try convert \"00G1\" into hex (\"@00G1@\")");
}

}  // namespace
