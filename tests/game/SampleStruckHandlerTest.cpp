// The sample's handler of the player ship's hits, which a save may name in
// the ship's "onDamaged" event: whatever the event passes it (the damage, the
// ship itself, nothing, a text that names no object), it counts only a
// damage's shooter and never ends the game.
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"

namespace {

using gametest::GameTree;

TEST_F(GameTree, TheSamplesHitHandlerTakesOnlyADamageAndIgnoresAnyOtherObject) {
  // The handler, taken from the sample's mission script.
  Lua(R"lua(
    fight = {strikes = {}}
    told = {}
    function log(line) table.insert(told, line) end)lua");
  Lua(gametest::SampleMissionFunction("fight.struck"));
  Lua(R"lua(
    engine_AddVar("obj", "pship", "TBaseGameObjectList")
    engine_AddVar("obj", "hit", "TBaseGameObjectList")
    engine_AddVar("obj.hit", "initiator", "TGameObjectStringParam")
    engine_SetVar("obj.hit.initiator", "enemy"))lua");
  const size_t before = QueuedErrors().size();
  // Texts that name no object (a save may pass any) are ignored before the
  // engine is asked.
  for (const char* object : {"nil", "engine_GetHex('obj.pship')", "engine_GetHex('obj.hit')", "'0'", "'x'", "''",
                             "'00'", "'-1'", "' 1'", "'$1F'", "0", "{}", "engine_GetHex('obj.hit')"})
    Lua(std::string("fight.struck(") + object + ")");
  EXPECT_EQ(QueuedErrors().size(), before);
  EXPECT_EQ(Eval("tostring(fight.strikes.enemy)"), "2");
  EXPECT_EQ(Eval("table.concat(told, ';')"), "fight: your ship is struck by enemy");
  // A handle of an object that is gone costs the engine's report, not the
  // game, and counts nothing.
  Lua("gone = engine_GetHex('obj.hit') engine_DelVar('obj.hit')");
  Tick(16);
  const std::vector<std::string> reports = vltest::Reports([&] { Lua("fight.struck(gone) goesOn = 1"); });
  EXPECT_EQ(reports, std::vector<std::string>{"engine_GetPath error: the handle \"" + Eval("gone") +
                                              "\" names no object"});
  EXPECT_EQ(Eval("goesOn"), "1");
  EXPECT_EQ(Eval("tostring(fight.strikes.enemy)"), "2");
}

}  // namespace
