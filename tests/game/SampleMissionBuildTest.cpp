// The sample's mission as its script builds it: the raider, an enemy ship
// the enemy list, the target helpers and the target panel show, comes with
// its shield, armour and hull whole, the shares the panel's bars and its
// list row's bar show.
#include "GameTestSupport.h"

namespace {

using gametest::GameTree;

TEST_F(GameTree, TheSamplesRaiderComesWithItsShieldArmourAndHullWhole) {
  // The builder, taken from the sample's mission script, on a tree without
  // a scene: the outpost is no location here and the world's lists are empty.
  Lua(R"lua(
    mission = {}
    function log() end
    function engine_LoadLocation() return 0 end
    function engine_AssignLocationToUHelper() end
    function engine_GetPlanetSystemHelpersList() return "" end
    function engine_GetLocationHelpersList() return "" end
    function engine_GetLocationsBSphereList() return "" end
    function engine_IsHelper() return 0 end
    function engine_CameraSetFOV() end)lua");
  Lua(gametest::SampleMissionFunction("mission.build"));
  Lua("mission.build()");
  ASSERT_EQ(Eval("engine_GetVar('obj.raider.SOClass')"), "2");
  for (const char* gauge : {"shield", "armor", "durability"}) {
    SCOPED_TRACE(gauge);
    const std::string path = std::string("obj.raider.param.") + gauge;
    EXPECT_GT(std::stod(Eval("engine_GetVar('" + path + ".max')")), 0);
    EXPECT_EQ(Eval("tostring(tonumber(engine_GetVar('" + path + ".cur')) / tonumber(engine_GetVar('" + path +
                   ".max')))"),
              "1");
  }
}

}  // namespace
