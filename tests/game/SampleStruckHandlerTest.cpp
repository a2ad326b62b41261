// The sample's handler of the player ship's hits, which a save may name in
// the ship's "onDamaged" event: whatever object the event passes it (the
// damage, the ship itself, nothing), it counts only a damage's shooter and
// never ends the game.
#include "support/TestPaths.h"
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"

namespace {

using gametest::GameTree;

TEST_F(GameTree, TheSamplesHitHandlerTakesOnlyADamageAndIgnoresAnyOtherObject) {
  Lua("sourceDir = " + LuaQuote(vltest::SourceDir()));
  // The handler, taken from the sample's mission script (which as a whole
  // starts the mission).
  Lua(R"lua(
    local f = io.open(sourceDir .. "/sample/game/data/Scripts/mission.lua")
    local text = f:read("*a")
    f:close()
    fight = {strikes = {}}
    told = {}
    function log(line) table.insert(told, line) end
    assert(loadstring(string.match(text, "\nfunction fight.struck.-\nend\n")))())lua");
  Lua(R"lua(
    engine_AddVar("obj", "pship", "TBaseGameObjectList")
    engine_AddVar("obj", "hit", "TBaseGameObjectList")
    engine_AddVar("obj.hit", "initiator", "TGameObjectStringParam")
    engine_SetVar("obj.hit.initiator", "enemy"))lua");
  const size_t before = QueuedErrors().size();
  for (const char* object : {"nil", "engine_GetHex('obj.pship')", "engine_GetHex('obj.hit')", "engine_GetHex('obj.hit')"})
    Lua(std::string("fight.struck(") + object + ")");
  EXPECT_EQ(QueuedErrors().size(), before);
  EXPECT_EQ(Eval("tostring(fight.strikes.enemy)"), "2");
  EXPECT_EQ(Eval("table.concat(told, ';')"), "fight: your ship is struck by enemy");
}

}  // namespace
