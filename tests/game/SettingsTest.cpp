// The settings table "ini" and the constants "bal".
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameTestSupport.h"
#include "core/VarManager.h"
#include "game/ge_params.h"
#include "game/ge_settings.h"
#include "platform/FileRecord.h"
#include "platform/ReplacingWrite.h"
#include "tests/core/LogTestSupport.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// Runs in a temporary folder; saveData writes the fields it is asked about.
class Settings : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ini = static_cast<tGameIniTable*>(GameGlobals().ini);
    IniVars().Put("autoSaveIni", int32_t{1});
    Lua("function saveData(path, file) savedAs = path .. '>' .. file local f = io.open(file, 'w') "
        "f:write(path .. ' godmode=' .. exec_table.godmode .. ' start=' .. exec_table.startLocation) f:close() end "
        "function loadData(path, file) loaded = path .. '<' .. file end");
  }
  void TearDown() override {
    IniVars().Put("autoSaveIni", int32_t{0});
    std::filesystem::current_path(saved);
    GameTree::TearDown();
  }
  // The number of entries in the folder the game runs in.
  long Entries() {
    return std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator());
  }
  int32_t Godmode() { return static_cast<TGameObjectIntParam*>(ini->Find("godmode"))->Value(); }
  vltest::TempDir dir;
  std::filesystem::path saved;
  tGameIniTable* ini = nullptr;
};

TEST_F(Settings, DefaultsOfTheTables) {
  EXPECT_EQ(ini->ChildCount(), 40);
  EXPECT_EQ(ini->GetParam("startLocation"), "system_home_core");
  EXPECT_EQ(ini->GetParam("godmode"), "0");
  EXPECT_STREQ(ini->Find("cam_from")->ClassName(), "TGameObjectVectorParam");
  EXPECT_STREQ(ini->Find("jSensitivity")->ClassName(), "TGameObjectSubParam");
  EXPECT_STREQ(ini->Find("showBSpheres")->ClassName(), "TGameObjectStringParam");
  auto* bal = GameGlobals().bal;
  EXPECT_EQ(bal->ChildCount(), 40);
  const struct {
    const char* name;
    float value;
  } cases[] = {{"t_limit", 100}, {"playerShipDamagedProcent", 50}, {"t_stealth_reload", 0.7f},
               {"t_berserker_reload", 1.3f}, {"maxOverheatValue", 0}, {"f_escapeDelay", 0}};
  for (const auto& c : cases) EXPECT_EQ(bal->Find(c.name)->singleValue(), c.value) << c.name;
  EXPECT_STREQ(bal->Find("playerShipMaxAttackers")->ClassName(), "TGameObjectIntParam");
  EXPECT_EQ(bal->Find("playerShipMaxAttackers")->stringValue(), "1");
}

TEST_F(Settings, TheEngineReadsTheSettingsThroughTheReaderBoundAtStartUp) {
  ini->SetParam("poorfx", "1");
  const struct {
    const char* name;
    const char* text;
    int32_t number;
  } cases[] = {{"poorfx", "1", 1},
               {"godmode", "0", 0},
               {"startLocation", "system_home_core", 0},  // no number
               {"noSuchSetting", "", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(IniParamText(c.name), c.text) << c.name;
    EXPECT_EQ(IniParamInt(c.name), c.number) << c.name;
  }
  ini->SetParam("poorfx", "0");
}

TEST_F(Settings, LoadHandsThePathAndFileToLoadData) {
  ini->Load();
  EXPECT_EQ(Eval("loaded"), "ini<new.cfg");
}

TEST_F(Settings, ACommandLineOverrideLastsOneRunAndIsNotSaved) {
  ini->ApplyCommandLine({"godmode", "1", "startLocation"});  // a last name without a value is ignored
  EXPECT_EQ(Godmode(), 1);
  EXPECT_EQ(ini->GetParam("startLocation"), "system_home_core");
  ini->Save();
  EXPECT_EQ(Godmode(), 0);
  // saveData is handed the table's path and the file's own name.
  EXPECT_EQ(Eval("savedAs"), "ini>new.cfg");
  EXPECT_EQ(dir.Read("new.cfg"), "ini godmode=0 start=system_home_core");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(Settings, NothingIsSavedUnlessAutoSaveIniIsOne) {
  IniVars().Put("autoSaveIni", int32_t{0});
  ini->Save();
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.cfg")));
}

// A save of the settings that fails never replaces them: the old file stays
// whole and the save is reported once. One whose saveData writes nothing
// leaves them as they were, and one that writes an empty file leaves them
// empty: the format is the game's, and neither is reported.
TEST_F(Settings, AnInterruptedSaveLeavesTheOldFileAndIsReportedAndTheGamesFormatDecidesTheRest) {
  const struct {
    const char* what;
    const char* saveData;
    const char* why;    // the report's reason; null: no report
    const char* after;  // the settings file afterwards
  } cases[] = {
      {"an error", "function saveData(path, file) error('disk full') end", "disk full", "old settings"},
      {"a half file, then an error",
       "function saveData(path, file) local f = io.open(file, 'w') f:write('half') f:close() error('crash') end",
       "crash", "old settings"},
      {"nothing written", "function saveData(path, file) end", nullptr, "old settings"},
      {"an empty file", "function saveData(path, file) io.open(file, 'w'):close() end", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("new.cfg", "old settings");
    Lua(c.saveData);
    const std::string report = FirstReport([&] { ini->Save(); });
    if (c.why) {
      EXPECT_EQ(report.rfind("tGameIniTable.Save error: new.cfg: ", 0), 0u) << report;
      EXPECT_NE(report.find(c.why), std::string::npos) << report;
    } else {
      EXPECT_EQ(report, "");
    }
    EXPECT_EQ(dir.Read("new.cfg"), c.after);
    EXPECT_EQ(Entries(), 1);
  }
}

// The game killed while its save of the settings is written (saveData
// wrote half of them; the old ones wait beside them): the next start reads
// the record the killed game left and the old settings whole.
void KillOnceWritten(const char* step) {
  if (std::strcmp(step, "synced") == 0) _exit(0);
}

TEST_F(Settings, SettingsWhoseSaveWasKilledAreReadAsTheOldOnes) {
  dir.Write("new.cfg", "old settings");
  Lua("function saveData(path, file) local f = io.open(file, 'w') f:write('ha') f:close() end");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::SetReplacingWriteStepHook(KillOnceWritten);
    ini->Save();
    _exit(1);  // not stopped: the step was not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.Read("new.cfg"), "ha");
  ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
  Lua("function loadData(path, file) local f = io.open(file, 'r') loaded = f:read('*a') f:close() end");
  ini->Load();
  EXPECT_EQ(Eval("loaded"), "old settings");
  EXPECT_EQ(Entries(), 1);
}

TEST_F(Settings, AnUnknownCommandLineNameEndsTheGame) {
  EXPECT_EQ(FirstReport([&] { ini->ApplyCommandLine({"nosuch", "1"}); }),
            "TBaseGameObject.Get error: в элементе ->ini->_G не найден элемент nosuch");
}

TEST_F(Settings, MoreThanFourPairsAreAllKept) {
  std::vector<std::string> params;
  for (const char* n : {"godmode", "fps", "dx", "dy", "xmode", "filter"}) {
    params.push_back(n);
    params.push_back("3");
  }
  ini->ApplyCommandLine(params);
  EXPECT_EQ(ini->GetParam("filter"), "3");
  ini->Save();
  EXPECT_EQ(ini->GetParam("filter"), "0");
  EXPECT_EQ(ini->GetParam("godmode"), "0");
}

}  // namespace

// A damaged "new.cfg" read through the sample game's loadData: every value
// that is missing or does not convert keeps the setting's value and goes to the
// error log; the rest loads and the game goes on.
TEST_F(Settings, ADamagedSettingsFileKeepsTheBadValuesAndLoadsTheRest) {
  Lua("function loadData(path, file) local f = io.open(file, 'r') if not f then return end "
      "local chunk = loadstring(f:read('*a')) f:close() if not chunk then return end "
      "loaded_table = chunk() engine_UpdateToEngine(path, 'loaded_table') end");
  struct Case {
    const char* file;
    const char* godmode;  // the text of "godmode" afterwards (it starts at 7)
    const char* startLocation;
    const char* errorLine;  // "" when nothing is logged
  };
  const Case cases[] = {
      {"return {godmode = '1', startLocation = 'moon'}", "1", "moon", "tGameIniTable.Load: ->defaultInterface->ini->_G missing, kept "},
      {"return {startLocation = 'moon'}", "7", "moon", "tGameIniTable.Load: ->godmode->ini->_G missing, kept 7"},
      {"return {godmode = 'many', startLocation = 'moon'}", "7", "moon",
       "tGameIniTable.Load: ->godmode->ini->_G not a whole number: many, kept 7"},
      {"return {godmode = '2147483648'}", "7", "system_home_core",
       "tGameIniTable.Load: ->godmode->ini->_G not a whole number: 2147483648, kept 7"},
      {"return {jSensitivity = '1.5x'}", "7", "system_home_core",
       "tGameIniTable.Load: ->jSensitivity->ini->_G not a number: 1.5x, kept  0.00000000000000E+0000"},
      {"return {cam_from = {x = '1', y = 'far', z = '3'}}", "7", "system_home_core",
       "tGameIniTable.Load: ->y->cam_from->ini->_G not a number: far, kept  0.00000000000000E+0000"},
      {"return 5", "7", "system_home_core", "tGameIniTable.Load: ->joystick->ini->_G missing, kept 0"},
      {"not lua at all", "7", "system_home_core", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ini->SetParam("godmode", "7");
    ini->SetParam("startLocation", "system_home_core");
    dir.Write("new.cfg", c.file);
    vltest::ScopedLogs logs(true);
    const auto fatal = gametest::Reports([&] { ini->Load(); });
    EXPECT_TRUE(fatal.empty()) << "nothing ends the game";
    EXPECT_EQ(ini->GetParam("godmode"), c.godmode);
    EXPECT_EQ(ini->GetParam("startLocation"), c.startLocation);
    const std::string errlog = logs.Read("errlog.txt");
    if (*c.errorLine) {
      EXPECT_NE(errlog.find(std::string(": ") + c.errorLine + "\n"), std::string::npos) << errlog;
    }
  }
  EXPECT_EQ(Eval("engine_GetVar('ini.cam_from.x')"), " 1.00000000000000E+0000");
  EXPECT_EQ(Eval("engine_GetVar('ini.cam_from.z')"), " 3.00000000000000E+0000");
}
