// The setup program's language files: line rule, identifier and text lines,
// loading by marker files, and text lookup.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "apps/setup/SetupLanguages.h"
#include "core/local.h"

namespace {

// A language file as the setup program reads it: a BOM, then the UTF-16LE units.
std::string FileBytes(const std::u16string& units, const std::string& bom = "\xFF\xFE") {
  // The mark is a parameter because one test passes the big-endian mark; it changes only these
  // leading bytes, never the order of the units below.
  std::string bytes = bom;
  for (char16_t u : units) {
    // Low byte first, by arithmetic and not by copying memory, so the result does not depend on
    // the host's byte order: U+0412 gives 12 04.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::u16string U(const std::string& utf8) { return Utf8ToUtf16(utf8); }

// Each row follows from two rules: CR ends the current line, and LF throws away what the current
// line has collected so far. "A\rX\nB\r" ends "A", collects X, drops it at the LF, then ends "B".
// A CR at the very end adds no further empty line.
TEST(SetupLanguageLines, EndAtCarriageReturnsAndStartAfterLineFeeds) {
  struct Case {
    const char* name;
    std::u16string units;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"CR LF ends give clean lines", u"A\r\nB\r\n", {u"A", u"B"}},
      {"CR alone ends a line", u"A\rB\r", {u"A", u"B"}},
      {"text after the last CR is the last line", u"A\rB", {u"A", u"B"}},
      {"text before a line feed of the same line is dropped", u"A\rX\nB\r", {u"A", u"B"}},
      {"LF alone never ends a line", u"A\nB\nC", {u"C"}},
      {"empty lines stay", u"A\r\r\nB\r", {u"A", u"", u"B"}},
      {"no units, no lines", u"", {}},
  };
  // Whole lists are compared, so a surplus or missing line fails as well as a wrong one.
  for (const Case& c : cases) EXPECT_EQ(SplitLanguageLines(c.units), c.lines) << c.name;
}

// The layout is one line for the name, one for hexadecimal identifiers split by semicolons, one
// for the code, then numbered texts. A bad entry costs only itself: "04x9;0419;" still gives
// 0x0419. In the row with "1 2" in quotes, the blank belongs to the number, which is then no
// number, so that line is skipped and 3 still loads.
TEST(SetupLanguageFile, ReadsNameIdentifiersCodeAndNumberedTexts) {
  struct Case {
    const char* name;
    std::u16string file;
    std::vector<uint16_t> ids;
    // Pairs in file order, not a map, so a number may occur twice; GetText decides which one
    // counts.
    std::vector<std::pair<int, std::u16string>> texts;
  } cases[] = {
      {"plain number and text", u"English\r\n0409;\r\nEn\r\n5 Screen Resolution:\r\n", {0x0409},
       {{5, u"Screen Resolution:"}}},
      {"quoted number followed by a tab", u"English\r\n0409;\r\nEn\r\n\"5\"\tScreen Resolution:\r\n", {0x0409},
       {{5, u"Screen Resolution:"}}},
      {"two identifiers each with its semicolon", u"E\r\n0409;0419;\r\nEn\r\n", {0x0409, 0x0419}, {}},
      {"one identifier without a semicolon", u"E\r\n0407\r\nEn\r\n", {0x0407}, {}},
      {"a last identifier without its semicolon is accepted", u"E\r\n0409;040c\r\nEn\r\n", {0x0409, 0x040C}, {}},
      {"an identifier that is not hexadecimal is left out", u"E\r\n04x9;0419;\r\nEn\r\n", {0x0419}, {}},
      {"an empty identifier line serves no identifier", u"E\r\n\r\nEn\r\n1 A\r\n", {}, {{1, u"A"}}},
      {"a line whose number is not a number is skipped", u"E\r\n0409\r\nEn\r\nx5 Bad\r\n6 Good\r\n", {0x0409},
       {{6, u"Good"}}},
      {"an empty line is skipped", u"E\r\n0409\r\nEn\r\n\r\n6 Good\r\n", {0x0409}, {{6, u"Good"}}},
      {"a number alone has an empty text", u"E\r\n0409\r\nEn\r\n7\r\n", {0x0409}, {{7, u""}}},
      {"a blank inside quotes does not end the number", u"E\r\n0409\r\nEn\r\n\"1 2\" X\r\n3 Y\r\n", {0x0409},
       {{3, u"Y"}}},
      {"quotes in the text stay, blanks around the line go", u"E\r\n0409\r\nEn\r\n  8   say \"hi\"  \r\n",
       {0x0409}, {{8, u"say \"hi\""}}},
      {"a last line without CR counts", u"E\r\n0409\r\nEn\r\n9 Last", {0x0409}, {{9, u"Last"}}},
  };
  // Only identifiers and texts are compared here; name and code are checked in the next test.
  for (const Case& c : cases) {
    TLanguage lang = ParseLanguage(FileBytes(c.file));
    EXPECT_EQ(lang.ids, c.ids) << c.name;
    EXPECT_EQ(lang.texts, c.texts) << c.name;
  }
}

// The extra "\x01" leaves an odd byte after the last line feed, half a unit; the count of one text
// shows that it adds no entry.
TEST(SetupLanguageFile, SkipsTheByteOrderMarkUncheckedAndTrimsTheCode) {
  // A big-endian mark is not checked: the units are still read little-endian.
  TLanguage lang = ParseLanguage(FileBytes(U("Русский\r\n0419;\r\n  ru \r\n1 Видео\r\n"), "\xFE\xFF") + "\x01");
  EXPECT_EQ(lang.name, U("Русский"));
  EXPECT_EQ(lang.code, u"ru");
  // Stops the test here if the list is empty, because the next line indexes it.
  ASSERT_EQ(lang.texts.size(), 1u);
  EXPECT_EQ(lang.texts[0].second, U("Видео"));
}

TEST(SetupLanguageFile, AnEmptyOrTinyFileIsAnUntitledLanguageWithoutTexts) {
  // No bytes, half a mark and a mark alone: none of them holds a unit after the mark, so there is
  // no first line to take a name from.
  for (const std::string& bytes : {std::string(), std::string("\xFF"), std::string("\xFF\xFE")}) {
    TLanguage lang = ParseLanguage(bytes);
    EXPECT_EQ(lang.name, u"Untitled");
    EXPECT_TRUE(lang.texts.empty());
  }
}

TEST(SetupLanguages, GetTextAnswersNotFoundForMissingNumbersAndNoLanguage) {
  TLanguages langs;
  EXPECT_EQ(langs.GetText(1), u"NOT FOUND 1");
  EXPECT_EQ(langs.GetCurrentCode(), u"En");
  langs.items.push_back(ParseLanguage(FileBytes(u"E\r\n0409\r\nEn\r\n1 First\r\n1 Second\r\n22 Last\r\n")));
  // Adding a language to items does not select it; lookup depends on current, which the caller
  // sets.
  EXPECT_EQ(langs.GetText(1), u"NOT FOUND 1") << "no current language yet";
  langs.current = 0;
  EXPECT_EQ(langs.GetText(1), u"First") << "the first entry of a number counts";
  EXPECT_EQ(langs.GetText(22), u"Last");
  EXPECT_EQ(langs.GetText(23), u"NOT FOUND 23");
  // The number is written into the answer with its sign.
  EXPECT_EQ(langs.GetText(-4), u"NOT FOUND -4");
}

// 0x0409 is served by both languages and gives index 0, so order in items decides. An identifier
// nobody serves, 0 included, gives -1.
TEST(SetupLanguages, FindByLangIdAnswersTheFirstLanguageServingTheIdentifier) {
  TLanguages langs;
  langs.items.push_back(ParseLanguage(FileBytes(u"E\r\n0409;0809;\r\nEn\r\n")));
  langs.items.push_back(ParseLanguage(FileBytes(u"R\r\n0419;0409;\r\nru\r\n")));
  struct Case {
    uint16_t id;
    int index;
  } cases[] = {{0x0409, 0}, {0x0809, 0}, {0x0419, 1}, {0x0407, -1}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(langs.FindByLangID(c.id), c.index) << std::hex << c.id;
}

// English needs no marker; French and Russian load only when both the marker and the language file
// exist. The result order is fixed by the loader, as the fourth row shows by listing the Russian
// files first. Without English, Russian takes index 0.
TEST(SetupLanguages, LoadsEnglishAndTheLanguagesWhoseMarkerFileExists) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::u16string> names;
  } cases[] = {
      {"English alone", {"setup_eng.txt"}, {u"English"}},
      {"a marker without its language file", {"setup_eng.txt", "ge1.txt"}, {u"English"}},
      {"a language file without its marker", {"setup_eng.txt", "setup_rus.txt"}, {u"English"}},
      {"markers in load order", {"setup_rus.txt", "ru1.txt", "setup_eng.txt", "fr1.txt", "setup_fra.txt"},
       {u"English", u"French", u"Russian"}},
      {"no English file", {"ru1.txt", "setup_rus.txt"}, {u"Russian"}},
      {"nothing", {}, {}},
  };
  const std::pair<const char*, const char16_t*> names[] = {
      {"setup_eng.txt", u"English"}, {"setup_fra.txt", u"French"}, {"setup_rus.txt", u"Russian"}};
  for (const Case& c : cases) {
    // Made inside the loop, so files of one row cannot show up in the next.
    vltest::TempDir dir;
    std::filesystem::create_directories(dir.File("data/local"));
    for (const std::string& file : c.files) {
      // Files not in the table keep the name "marker", which would appear in the loaded names if a
      // marker were read as a language.
      std::u16string name = u"marker";
      for (const auto& [f, n] : names)
        if (file == f) name = n;
      // Every file carries the same identifier, so the row with three languages also shows that a
      // shared identifier drops none of them.
      dir.Write("data/local/" + file, FileBytes(name + u"\r\n0409\r\nEn\r\n"));
    }
    TLanguages langs;
    langs.LoadSetupLanguages(dir.Path());
    std::vector<std::u16string> loaded;
    for (const TLanguage& l : langs.items) loaded.push_back(l.name);
    EXPECT_EQ(loaded, c.names) << c.name;
  }
}

TEST(SetupLanguages, TheSampleGameOffersEnglishAndRussianWithEveryCaption) {
  TLanguages langs;
  langs.LoadSetupLanguages(vltest::GameDir());
  // The indexing below needs both entries, so a wrong count ends the test.
  ASSERT_EQ(langs.items.size(), 2u);
  EXPECT_EQ(langs.items[0].name, u"English");
  EXPECT_EQ(langs.items[1].name, U("Русский"));
  EXPECT_EQ(langs.FindByLangID(0x0409), 0);
  EXPECT_EQ(langs.FindByLangID(0x0419), 1);
  for (int lang = 0; lang < 2; ++lang) {
    langs.current = lang;
    // Captions 1 to 24 must exist in both languages. rfind with position 0 can match only at the
    // start and then returns 0, so this is a "does not start with" check.
    for (int number = 1; number <= 24; ++number)
      EXPECT_NE(langs.GetText(number).rfind(u"NOT FOUND", 0), 0u) << "language " << lang << " text " << number;
  }
  langs.current = 1;
  EXPECT_EQ(langs.GetText(2), U("Видео"));
  EXPECT_EQ(langs.GetCurrentCode(), u"ru");
}

}  // namespace
