/*
 * Checks the reading of mirk_extra.ini, from splitting one line into key and value up to the two
 * globals it sets, LogEnabled and PostFXModes. PostFXModes is a bit set with one bit per desktop
 * mode, filled from a list of names separated by semicolons. The fixture saves both globals and
 * puts them back, since a reading changes them for the whole process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/SExtraSettings.h"
#include "core/logFile.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// Sets the bit with the number of each mode, so Modes({1, 8}) is 2 + 256 = 258. Numbers must lie
// in 0 to 15 to fit the result.
uint16_t Modes(std::initializer_list<int> modes) {
  uint16_t set = 0;
  for (int m : modes) set |= static_cast<uint16_t>(1u << m);
  return set;
}

// Keeps the globals the file sets as they were before the test.
class ExtraSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldModes_ = PostFXModes;
    oldLog_ = LogEnabled;
  }
  void TearDown() override {
    PostFXModes = oldModes_;
    LogEnabled = oldLog_;
    // An empty folder name drops the override that a test may have set to a temporary directory.
    platform::SetProgramFolderForTests("");
  }
  uint16_t oldModes_ = 0;
  bool oldLog_ = false;
};

TEST_F(ExtraSettingsTest, PostEffectModeNames) {
  // A name that is not known, or an empty one, sets bit 0. "game;;space" has an empty name in the
  // middle and gets bits 0, 1 and 8, while the semicolon ending "game;" adds no further name.
  struct Case {
    const char* value;
    uint16_t modes;
  } cases[] = {
      {"game;space;", Modes({1, 8})},
      {"game;;space", Modes({0, 1, 8})},
      {"main menu", Modes({3})},
      {"", Modes({0})},
      {"game;", Modes({1})},
      {";", Modes({0})},
      {"nothing;", Modes({0})},
      {"init;game;shell;main menu;black;loading;videos;cut scene;space;hide interface;",
       Modes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
  };
  for (const auto& c : cases) {
    // Starts with all bits set, so a parser that only added bits would fail: the list replaces the
    // old set.
    PostFXModes = 0xFFFF;
    ParsePostFXModes(c.value);
    EXPECT_EQ(PostFXModes, c.modes) << '"' << c.value << '"';
  }
}

TEST_F(ExtraSettingsTest, AVeryLongModeListGivesTheModesItNames) {
  std::string value;
  // Gives 80000 times each name, 880000 characters in all, and the result must be the same as for
  // the two names once.
  for (int i = 0; i < 160000; ++i) value += i % 2 ? "space;" : "game;";
  ParsePostFXModes(value);
  EXPECT_EQ(PostFXModes, Modes({1, 8}));
}

TEST(ExtraSettings, SplitKeyValue) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"Log_Enable=TRUE", "log_enable", "true"},
      {"a=b=C", "a", "b=c"},
      {"No Equals Sign", "No Equals Sign", ""},
      {"log_enable =true", "log_enable ", "true"},
      {"=x", "", "x"},
      {"k=", "k", ""},
  };
  for (const auto& c : cases) {
    auto [key, value] = SplitKeyValue(c.line);
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(ExtraSettings, ModeNamesAndIndices) {
  EXPECT_EQ(DesktopModeIndex("cut scene"), 7);
  // An unknown name gives 0, so callers must lower the case first. An index past the last mode
  // gives an empty name, not null.
  EXPECT_EQ(DesktopModeIndex("Cut Scene"), 0);  // names are compared in lower case
  EXPECT_STREQ(DesktopModeName(9), "Hide Interface");
  EXPECT_STREQ(DesktopModeName(10), "");
}

TEST_F(ExtraSettingsTest, ReadingTheFile) {
  struct Case {
    const char* name;
    const char* text;
    bool logEnabled;
    uint16_t modes;
  } cases[] = {
      {"capitals switch logging on", "log_enable=TRUE\n", true, 0},
      {"a blank before = matches nothing", "log_enable =true\n", false, 0},
      {"any other value is off", "log_enable=yes\n", false, 0},
      {"the last log_enable wins", "log_enable=true\nlog_enable=false\n", false, 0},
      {"the last pfxacceptlist wins", "pfxacceptlist=game;\npfxacceptlist=Main Menu;Space;\n", false, Modes({3, 8})},
      {"lines with CR LF", "PfxAcceptList=game;space;\r\nlog_enable=true\r\nsetuplang=2\r\n", true, Modes({1, 8})},
      {"lines ending in a lone CR", "log_enable=true\rpfxacceptlist=space;", true, Modes({8})},
      {"unknown lines are ignored", "# note\nsetuplang=1\nother=3\n\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    dir.Write("mirk_extra.ini", c.text);
    // Both globals are reset for each case, as a file without a given key leaves that global
    // alone.
    LogEnabled = false;
    PostFXModes = 0;
    ReadExtraSettingsFrom(dir.File("mirk_extra.ini"));
    EXPECT_EQ(LogEnabled, c.logEnabled);
    EXPECT_EQ(PostFXModes, c.modes);
  }
}

TEST_F(ExtraSettingsTest, ReadFromTheProgramFolderAndAMissingFileChangesNothing) {
  vltest::TempDir program;
  platform::SetProgramFolderForTests(program.Path());
  LogEnabled = false;
  PostFXModes = 0;
  ReadExtraSettings();
  // The file does not exist yet, so this first reading must leave both values as set above. The
  // second reading finds the file and changes them.
  EXPECT_FALSE(LogEnabled);
  EXPECT_EQ(PostFXModes, 0);
  program.Write("mirk_extra.ini", "pfxacceptlist=game;space;\nlog_enable=true\nsetuplang=0\n");
  ReadExtraSettings();
  EXPECT_TRUE(LogEnabled);
  EXPECT_EQ(PostFXModes, Modes({1, 8}));
}

}  // namespace
