// The sample game fires its rocket at the pirate: the pirate counts the
// rocket while it flies, the warhead's splash wears it down, the destroyed
// pirate leaves a drifting wreck and goes after its longest destroy effect;
// then the launcher puts out a rocket, a mine and a container. All without
// an error line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

struct Line {
  int tick = 0;
  double time = 0;
  std::string what;
  double a = 0, b = 0;
};

std::vector<Line> ReadLines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  Line l;
  while (in >> l.tick >> l.time >> l.what >> l.a >> l.b) lines.push_back(l);
  return lines;
}

TEST(SampleRocket, ThePirateIsHitByTheRocketDestroyedAndLeavesADriftingWreck) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-rocket");
  // Each tick writes the pirate's rocket count and hull while it is there,
  // the wreck's speed once it is placed, and the pirate's end; the game quits
  // a few ticks after the launcher was used. The sample's container is taken
  // out of the world first: it drifts in a random direction and may cross
  // the rocket's way (the rocket then strikes it instead of the pirate).
  vltest::AfterSampleTicks(
      dir,
      "  if not weapons.pirateDeleted then\n"
      "    note('pirate', engine_GetVar('obj.pirate.targetedRocket'), engine_GetVar('obj.pirate.param.durability'))\n"
      "    if engine_GetVar('obj.pirate.isDestroyed') == '1' then note('destroyed') end\n"
      "  elseif not deletedSeen then deletedSeen = true note('deleted') end\n"
      "  if wreck and engine_IsVar('obj.' .. wreck) == 1 then\n"
      "    note('wreck', engine_GetObjSpeed(engine_GetHex('obj.' .. wreck)), engine_GetVar('obj.' .. wreck .. '.hex') ~= '0' and 1 or 0)\n"
      "  end\n"
      "  if weapons.launched then after = after + 1 end\n"
      "  if after == 10 or ticks > 6000 then trace:close() engine_Serv('game', 'quit') end",
      "local trace = io.open('rocket.txt', 'w')\n"
      "local function note(what, a, b) trace:write(ticks, ' ', gameTime, ' ', what, ' ', a or 0, ' ', b or 0, '\\n') end\n"
      "local wreck, after = nil, 0\n"
      "local phCommand = engine_PhCommand\n"
      "function engine_PhCommand(id, command, ...)\n"
      "  if command == 'startFluctuation' and string.find(id, '^dFx_') then wreck = id end\n"
      "  return phCommand(id, command, ...)\n"
      "end\n"
      "local deletedSeen = false\n"
      "engine_DelVar('obj.container')\n"
      "world.destroyAt = -1\n");
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::vector<Line> lines = ReadLines(dir.Read("rocket.txt"));
  ASSERT_FALSE(lines.empty()) << out;

  // The rocket is counted on the pirate while it flies, and no longer after.
  int firstCounted = -1, lastCounted = -1;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].what == "pirate" && lines[i].a == 1) {
      if (firstCounted < 0) firstCounted = static_cast<int>(i);
      lastCounted = static_cast<int>(i);
    }
  ASSERT_GE(firstCounted, 0) << dir.Read("rocket.txt");
  EXPECT_EQ(lines[firstCounted].b, 1000);  // untouched while the rocket flies
  ASSERT_LT(lastCounted + 1, static_cast<int>(lines.size()));
  const Line& afterHit = lines[lastCounted + 1];
  EXPECT_EQ(afterHit.a, 0) << afterHit.what;
  // Its splash wore the hull down.
  EXPECT_LT(afterHit.b, 1000) << afterHit.what;

  // Destroyed, then deleted after the longest destroy effect (the wreck's
  // half second). A tick sees the destruction that happened since the tick
  // before it, so the destruction is no earlier than that tick's time.
  double destroyedAfter = -1, deletedAt = -1, tickTime = 0, tickBeforeTime = 0;
  int tick = -1;
  for (const Line& l : lines) {
    if (l.tick != tick) {
      tick = l.tick;
      tickBeforeTime = tickTime;
      tickTime = l.time;
    }
    if (l.what == "destroyed" && destroyedAfter < 0) destroyedAfter = tickBeforeTime;
    if (l.what == "deleted") deletedAt = l.time;
  }
  ASSERT_GE(destroyedAfter, 0) << dir.Read("rocket.txt");
  ASSERT_GE(deletedAt, 0) << out;
  EXPECT_GE(deletedAt - destroyedAfter, 500) << dir.Read("rocket.txt");
  EXPECT_NE(out.find("pirate deleted"), std::string::npos) << out;

  // The wreck has its unit and drifts.
  bool placed = false, drifting = false;
  for (const Line& l : lines)
    if (l.what == "wreck") {
      placed = placed || l.b == 1;
      drifting = drifting || l.a > 0;
    }
  EXPECT_TRUE(placed) << dir.Read("rocket.txt");
  EXPECT_TRUE(drifting) << dir.Read("rocket.txt");

  // The launcher's mine was shown by the interface scripts.
  EXPECT_NE(out.find("mine "), std::string::npos) << out;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
