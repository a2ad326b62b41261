// The settings table "ini" and the constants "bal".
#include <filesystem>
#include <fstream>

#include "GameTestSupport.h"
#include "core/VarManager.h"
#include "game/ge_params.h"
#include "game/ge_settings.h"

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
    Lua("function saveData(path, file) local f = io.open(file, 'w') "
        "f:write(path .. ' godmode=' .. exec_table.godmode .. ' start=' .. exec_table.startLocation) f:close() end "
        "function loadData(path, file) loaded = path .. '<' .. file end");
  }
  void TearDown() override {
    IniVars().Put("autoSaveIni", int32_t{0});
    std::filesystem::current_path(saved);
    GameTree::TearDown();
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
  EXPECT_EQ(dir.Read("new.cfg"), "ini godmode=0 start=system_home_core");
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.cfg.tmp")));
}

TEST_F(Settings, NothingIsSavedUnlessAutoSaveIniIsOne) {
  IniVars().Put("autoSaveIni", int32_t{0});
  ini->Save();
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.cfg")));
}

TEST_F(Settings, AnInterruptedSaveLeavesTheOldFileAndIsReported) {
  dir.Write("new.cfg", "old settings");
  Lua("function saveData(path, file) error('disk full') end");
  EXPECT_EQ(FirstReport([&] { ini->Save(); }), "tGameIniTable.Save error: new.cfg not written");
  EXPECT_EQ(dir.Read("new.cfg"), "old settings");
  // A half-written file of a save that failed never replaces the settings either.
  Lua("function saveData(path, file) local f = io.open(file, 'w') f:write('half') f:close() error('crash') end");
  EXPECT_EQ(FirstReport([&] { ini->Save(); }), "tGameIniTable.Save error: new.cfg not written");
  EXPECT_EQ(dir.Read("new.cfg"), "old settings");
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.cfg.tmp")));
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
