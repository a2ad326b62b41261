// The sample game's main script sets the settings it runs with.
#include "support/TestPaths.h"
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "game/ge_settings.h"
#include "core/LuaEval.h"

namespace gametest {
namespace {

TEST_F(GameTree, TheSampleScriptTurnsCollisionsOn) {
  const std::string saved = DataRoot;
  DataRoot = vltest::SourceDir() + "/sample/game/data/";
  tGameIniTable* ini = GameGlobals().ini;
  EXPECT_EQ(ini->GetParam("useCollision"), "0");
  // The script's effect templates need a render device, which this tree has not.
  LuaMachine()->RunCommand("function engine_ReloadFx() end");
  RunMainScript();
  DataRoot = saved;
  EXPECT_EQ(ini->GetParam("useCollision"), "1");
  EXPECT_EQ(ini->GetParam("startLocation"), "system_home_core");  // the rest as it was
}

}  // namespace
}  // namespace gametest
