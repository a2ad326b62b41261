// The system script functions: including scripts, folders and save folders,
// texts and time, and the "gameSystem" actions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "core/local.h"
#include "script/RE_SystemFuncs.h"
#include "support/TestSupport.h"
#include "tests/core/LogTestSupport.h"
#include "tests/game/GameTestSupport.h"

namespace {

namespace fs = std::filesystem;
using vltest::FirstReport;

using vltest::WriteFile;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SystemFuncs : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    savedRoot_ = DataRoot;
    DataRoot = dir.Path() + "/data/";
    fs::create_directories(DataRoot + "save");
  }
  void TearDown() override {
    DataRoot = savedRoot_;
    GameTree::TearDown();
  }
  // Sets the global name to the text through the API, as a script would hold it.
  void SetGlobal(const char* name, const std::string& text) {
    lua_pushlstring(LuaMachine()->State(), text.data(), text.size());
    lua_setglobal(LuaMachine()->State(), name);
  }
  // A script that appends its tag and the lastInclude it sees to "order".
  void WriteScript(const std::string& file, const std::string& tag) {
    WriteFile(file, "order = (order or '') .. '" + tag + "=' .. lastInclude .. ';'\n");
  }
  bool Exists(const std::string& path) const { return fs::exists(fs::symlink_status(path)); }

  vltest::TempDir dir;

 private:
  std::string savedRoot_;
};

TEST_F(SystemFuncs, IncludeRunsTheFilesInOrderEachSeeingItsOwnPathEvenWithQuotesAndBackslashes) {
  // A folder name with a quote, an apostrophe and a bracket: pasted into a
  // statement it would end the string.
  const std::string folder = dir.Path() + "/it's \"odd\" ]]";
  WriteScript(folder + "/one.lua", "one");
  WriteScript(folder + "/two.lua", "two");
  const std::string first = folder + "/one.lua";
  // The second path is written with "\" separators and the file in capitals.
  std::string second = folder + "\\TWO.lua";
  SetGlobal("p1", first);
  SetGlobal("p2", second);
  Lua("engine_Include(p1, p2)");
  EXPECT_EQ(Eval("order"), "one=" + first + ";two=" + second + ";");
  EXPECT_EQ(Eval("lastInclude"), second);
}

TEST_F(SystemFuncs, IncludeDirRunsTheLuaFilesByNameAndIncludeTreeRunsSubFoldersFirst) {
  const std::string root = dir.Path() + "/scripts";
  for (const char* f : {"c.lua", "a.lua", "b.LUA", "sub/s.lua", "aaa/x.lua", "sub/deep/d.lua"})
    WriteScript(root + "/" + f, fs::path(f).stem().string());
  WriteFile(root + "/notes.txt", "error('not a script')");
  struct Case {
    const char* call;
    std::string order;
  };
  const Case cases[] = {
      {"engine_IncludeDir(folder)", "a=" + root + "/a.lua;b=" + root + "/b.LUA;c=" + root + "/c.lua;"},
      {"engine_IncludeTree(folder)", "x=" + root + "/aaa/x.lua;d=" + root + "/sub/deep/d.lua;s=" + root +
                                         "/sub/s.lua;a=" + root + "/a.lua;b=" + root + "/b.LUA;c=" + root + "/c.lua;"},
  };
  SetGlobal("folder", root);
  for (const Case& c : cases) {
    Lua("order = ''");
    Lua(c.call);
    EXPECT_EQ(Eval("order"), c.order) << c.call;
  }
}

// A Lua error inside a chunk is the library's own output and a line of the
// Lua error log: the engine neither writes it to the error log nor reports
// it, and the caller goes on.
TEST_F(SystemFuncs, LuaErrorsOfDoStringAndIncludeGoToTheLuaErrorLogOnlyAndTheNextTextRuns) {
  WriteFile(DataRoot + "bad.lua", "x = = 1");
  WriteFile(DataRoot + "fails.lua", "error('raised by the file')");
  SetGlobal("bad", DataRoot + "bad.lua");
  SetGlobal("fails", DataRoot + "fails.lua");
  const struct {
    const char* call;
    const char* result;
    const char* function;  // the engine function the Lua error log names
  } cases[] = {
      {"x = nil y = nil engine_DoString('x = 1', 'x = = 1', 'y = x + 1', nil)", "1,2", "engine_DoString"},
      {"x = 1 y = nil engine_DoString('error(\\'raised\\')', 'y = x + 1')", "1,2", "engine_DoString"},
      {"x = 1 y = nil engine_Include(bad, fails) y = x + 1", "1,2", "engine_Include"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    vltest::ScopedLogs logs(true);
    EXPECT_EQ(FirstReport([&] { Lua(c.call); }), "");
    EXPECT_EQ(Eval("x .. ',' .. y"), c.result);
    EXPECT_EQ(logs.Read("errlog.txt"), "");
    // The Lua error log names the engine function that ran the text.
    EXPECT_NE(logs.Read("luaerrors.txt").find(std::string("(in the engine's call: ") + c.function + ")"),
              std::string::npos)
        << logs.Read("luaerrors.txt");
  }
}

// A script included from the profiles folder is a regular file reached
// through no link: a FIFO there (which would hold the game) and a link to a
// script outside (on the way too, climbing out with "..") are reported as a missing file is, in the Lua error log
// with the path and why, and the next text runs.
TEST_F(SystemFuncs, AnIncludeOfAFifoOrALinkInTheProfilesFolderIsReportedAsAMissingFileIsAndTheGameGoesOn) {
  struct Profiles {
    std::string saved = ProfilesFolder;
    ~Profiles() { ProfilesFolder = saved; }
  } profiles;
  ProfilesFolder = DataRoot + "profiles/";
  const std::string folder = ProfilesFolder + "p";
  fs::create_directories(folder);
  WriteFile(DataRoot + "outside.lua", "RAN = true");
  ASSERT_EQ(mkfifo((folder + "/fifo.lua").c_str(), 0600), 0);
  fs::create_symlink(DataRoot + "outside.lua", folder + "/link.lua");
  fs::create_directories(DataRoot + "far/a/b");
  fs::create_directory_symlink(DataRoot + "far/a/b", folder + "/deep");
  SetGlobal("folder", folder);
  const struct {
    const char* call;
    const char* entry;
    const char* why;
  } cases[] = {
      {"engine_Include(p)", "missing.lua", "No such file or directory"},
      {"engine_Include(p)", "fifo.lua", "not a regular file (a FIFO)"},
      {"engine_Include(p)", "link.lua", "reached through a link"},
      // Through deep and up again to outside.lua, as the path reads too.
      {"engine_Include(p)", "deep/../../../outside.lua", "reached through a link"},
      {"engine_IncludeDir(folder)", "link.lua", "reached through a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " of " + c.entry);
    const std::string path = folder + "/" + c.entry;
    SetGlobal("p", path);
    vltest::ScopedLogs logs(true);
    EXPECT_EQ(FirstReport([&] { Lua(std::string("x = 1 y = nil RAN = nil ") + c.call + " y = x + 1"); }), "");
    EXPECT_EQ(Eval("tostring(RAN) .. ',' .. y"), "nil,2");
    EXPECT_NE(logs.Read("luaerrors.txt").find(path + ": " + c.why), std::string::npos) << logs.Read("luaerrors.txt");
  }
}

TEST_F(SystemFuncs, GetTimeGivesEachNumberOfOneDigitALeadingZero) {
  struct Case {
    int h, m, s, ms;
    const char* text;
  };
  const Case cases[] = {{9, 5, 3, 7, "09050307"}, {23, 59, 59, 123, "235959123"}, {0, 0, 0, 0, "00000000"},
                        {12, 30, 45, 50, "12304550"}};
  for (const Case& c : cases) EXPECT_EQ(TimeDigits(c.h, c.m, c.s, c.ms), c.text) << c.text;
  EXPECT_EQ(FirstReport([&] { Lua("engine_GetTime(1)"); }), "engine_GetTime: NumElements<>0");
}

TEST_F(SystemFuncs, UpperCaseKeepsHexadecimalWideTextHexadecimalAndUpperCasesEveryLetter) {
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"Hello, мир! ёж", "HELLO, МИР! ЁЖ"},
      {"straße çà ÿ", "STRAßE ÇÀ Ÿ"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SetGlobal("t", c.in);
    EXPECT_EQ(Eval("engine_UpperCase(t)"), c.out) << c.in;
    if (*c.in) {
      // The hexadecimal form in, the hexadecimal form out.
      SetGlobal("t", WideStr2HexString(Utf8ToUtf16(c.in)));
      EXPECT_EQ(Eval("engine_UpperCase(t)"), WideStr2HexString(Utf8ToUtf16(c.out))) << c.in;
    }
  }
  EXPECT_EQ(Eval("engine_HexStr2AnsiString(engine_AnsiStr2HexString('Пилот'))"), "Пилот");
  EXPECT_EQ(Eval("engine_AnsiStr2HexString('Aя')"), "@0041044F@");
  EXPECT_EQ(FirstReport([&] { Lua("engine_UpperCase('a', 'b')"); }), "engine_UpperCase: NumElements<>1");
}

TEST_F(SystemFuncs, GetDirContentListsTheMatchingEntriesByName) {
  const std::string folder = dir.Path() + "/Fixture";
  fs::create_directories(folder + "/sub");
  for (const char* f : {"b.txt", "a.TXT", "c.lua", "noext"}) WriteFile(folder + "/" + f, "x");
  struct Case {
    std::string mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {folder + "/*.txt", {"a.TXT", "b.txt"}},
      {folder + "/*.*", {".", "..", "a.TXT", "b.txt", "c.lua", "noext", "sub"}},
      {folder + "/?.lua", {"c.lua"}},
      {dir.Path() + "\\FIXTURE\\s*", {"sub"}},  // "\" separators, the folder in another case
      {folder + "/none*", {}},
      {dir.Path() + "/missing/*", {}},
  };
  for (const Case& c : cases) {
    SetGlobal("mask", c.mask);
    Lua("t = engine_GetDirContent(mask) s = '' for i = 1, #t do s = s .. t[i] .. '|' end");
    std::string expected;
    for (const std::string& n : c.names) expected += n + "|";
    EXPECT_EQ(Eval("s"), expected) << c.mask;
  }
  EXPECT_EQ(FirstReport([&] { Lua("engine_GetDirContent()"); }), "engine_GetDirContent: NumElements<>1");
}

TEST_F(SystemFuncs, CopySaveDirToAnExistingSaveReportsAndCopiesNothing) {
  const std::string save = DataRoot + "save/";
  fs::create_directories(save + "old");
  fs::create_directories(save + "taken");
  WriteFile(save + "old/game.sav", "new data");
  WriteFile(save + "taken/game.sav", "kept data");
  EXPECT_EQ(FirstReport([&] { Lua("engine_CopySaveDir('old', 'taken')"); }),
            "Function \"engine_CopySaveDir\" fault: can not create dir " + save + "taken/");
  EXPECT_EQ(ReadFile(save + "taken/game.sav"), "kept data");
  // A fresh name gets the files.
  EXPECT_EQ(FirstReport([&] { Lua("engine_CopySaveDir('old', 'fresh')"); }), "");
  EXPECT_EQ(ReadFile(save + "fresh/game.sav"), "new data");
}

TEST_F(SystemFuncs, SaveFolderFunctionsRefuseNamesThatAreNotOneFolderAndNeverFollowALink) {
  const std::string save = DataRoot + "save/";
  // A file beside the save folder and one outside the data root.
  WriteFile(DataRoot + "profile.txt", "keep");
  const std::string outside = dir.Path() + "/outside";
  fs::create_directories(outside);
  WriteFile(outside + "/precious.txt", "keep");
  fs::create_directories(save + "a/b");
  WriteFile(save + "a/b/x.sav", "keep");
  struct Case {
    const char* name;
    std::string report;
  };
  const Case cases[] = {
      {"..", "engine_DeleteSaveDir fault - not a save name: \"..\""},
      {"a/b", "engine_DeleteSaveDir fault - not a save name: \"a/b\""},
      {"a\\\\b", "engine_DeleteSaveDir fault - not a save name: \"a\\b\""},
      {"", "engine_DeleteSaveDir fault - not a save name: \"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vltest::FirstLogged([&] { Lua(std::string("engine_DeleteSaveDir('") + c.name + "')"); }), c.report)
        << c.name;
  EXPECT_EQ(vltest::FirstLogged([&] { Lua("engine_CopySaveDir('a', '..')"); }),
            "engine_CopySaveDir fault - not a save name: \"..\"");
  EXPECT_TRUE(Exists(DataRoot + "profile.txt"));
  EXPECT_TRUE(Exists(save + "a/b/x.sav"));

  // A save that is a link to a folder outside: the link goes, the folder and its file stay.
  fs::create_directory_symlink(outside, save + "linked");
  EXPECT_EQ(FirstReport([&] { Lua("engine_DeleteSaveDir('linked')"); }), "");
  EXPECT_FALSE(Exists(save + "linked"));
  EXPECT_TRUE(Exists(outside + "/precious.txt"));

  // A link inside a save is removed as a link.
  fs::create_directories(save + "slot");
  WriteFile(save + "slot/game.sav", "x");
  fs::create_symlink(outside + "/precious.txt", save + "slot/pointer");
  EXPECT_EQ(FirstReport([&] { Lua("engine_DeleteSaveDir('slot')"); }), "");
  EXPECT_FALSE(Exists(save + "slot"));
  EXPECT_TRUE(Exists(outside + "/precious.txt"));
}

TEST_F(SystemFuncs, GameSystemActions) {
  vltest::ScopedLogs logs(true);
  Lua("engine_Execute('gameSystem', 'errLogAdd', 'note from the script')");
  EXPECT_NE(logs.Read("errlog.txt").find("note from the script"), std::string::npos);
  EXPECT_NE(Eval("engine_Execute('gameSystem', 'getCurDateTime')"), "");
  EXPECT_EQ(FirstReport([&] { Lua("engine_Execute('gameSystem', 'fly')"); }),
            "TGameSystem.Execute error: action fly не поддерживается ");
}

}  // namespace
