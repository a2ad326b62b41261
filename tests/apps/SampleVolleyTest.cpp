// The sample game's own start-up, then frames of 30 ms driven one by one:
// ship A's gun fires at the pirate as the sample's script orders, each hit
// takes the pirate's shield, then its armour, then its hull, and when the
// volley ends every bullet goes back to its pool. Ship A's slot takes the gun
// and its energy, and ship B, a detector, finds the stealthed pirate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "game/ge_pools.h"
#include "script/RE_LUA.h"
#include "support/TestSupport.h"

namespace {

float Value(const std::string& path) {
  return std::strtof(EvalLuaString("engine_GetVar('" + path + "')").c_str(), nullptr);
}

float PirateGauge(const char* name) { return Value(std::string("obj.pirate.param.") + name); }

// Every change of the pirate's shield, armour and hull is one line; at the
// end the bullet pool's used count at its peak and after the volley, and its
// size.
std::string RunVolley(const vltest::TempDir& dir) {
  std::string last;
  int32_t peak = 0;
  int endedAt = -1;
  return vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    TObjManagersManager* pools = ObjManagers();
    const int32_t index = pools ? pools->FindManager("TGameObjectBullet") : -1;
    if (index < 0) std::_Exit(4);
    TDynamicObjManager* bullets = pools->Pool(index);
    std::ostringstream gauges;
    gauges << PirateGauge("shield") << " " << PirateGauge("armor") << " " << PirateGauge("durability");
    if (gauges.str() != last) out << (last = gauges.str()) << "\n";
    peak = std::max(peak, bullets->GetCount());
    // Two hits on the hull: ship A ends its volley; 3 s later every bullet
    // has hit or lived out its 1.2 s.
    if (endedAt < 0 && PirateGauge("durability") <= 940) {
      LuaMachine()->RunCommand(
          "engine_Execute('obj.ship_a.events.onShipEndShot', engine_GetHex('obj.ship_a'), engine_GetHex('obj.pirate'))");
      endedAt = frame;
    }
    const bool more = endedAt < 0 || frame < endedAt + 100;
    if (!more) out << "pool " << peak << " " << bullets->GetCount() << " " << bullets->GetLimit() << "\n";
    return more;
  });
}

// The sample's ship A also carries a rocket gun, and its fire unveils the
// pirate for the rocket; these runs watch the gun alone against a pirate
// that keeps its stealth.
void GunOnly(const vltest::TempDir& dir) {
  std::ofstream(dir.File("data/Scripts/main.lua"), std::ios::app)
      << "function weapons.arm()\n"
         "  set('obj.pship.slots.cockpit.item', 'sample_cockpit')\n"
         "  set('obj.pship.slots.nose.item', 'pship_gun')\n"
         "  set('obj.ship_a.slots.back.item', 'sample_gun')\n"
         "  log('ship_a power: ' .. engine_GetVar('obj.ship_a.param.power'))\n"
         "end\n"
         "function weapons.fire()\n"
         "  engine_Execute('obj.ship_a.events.onShipBeginShot', engine_GetHex('obj.ship_a'), "
         "engine_GetHex('obj.pirate'))\n"
         "  weapons.fired = true\n"
         "end\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(SampleVolleyDeath, EachHitTakesThePiratesShieldArmourAndHullAndTheBulletsGoBackToTheirPool) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "volley");
  GunOnly(dir);
  const std::string text = RunVolley(dir);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 7u) << text << dir.Read("logs/errlog.txt");
  // Shot by shot (shield 40, armour 20, hull 30 a hit): the shield, then the
  // armour in the hit that spends the shield, then the hull in the hit that
  // spends the armour.
  const std::vector<std::string> expected = {"120 40 1000", "80 40 1000", "40 40 1000", "0 20 1000",
                                             "0 0 970",     "0 0 940"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << text;
  // Bullets were out while the gun fired; after the volley the pool holds
  // all of them again and never had to grow.
  std::istringstream pool(lines.back());
  std::string word;
  int32_t peak = -1, after = -1, size = -1;
  pool >> word >> peak >> after >> size;
  EXPECT_EQ(word, "pool");
  EXPECT_GE(peak, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace

namespace {

// Every change of ship A's energy and of the pirate's detection is one line,
// until the pirate is detected.
TEST(SampleVolleyDeath, TheSlottedGunTakesItsEnergyAndTheDetectorFindsTheStealthedPirate) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "detection");
  GunOnly(dir);
  std::string last;
  const std::string text = vltest::RunFramesInChild(dir, [&](int, std::ostream& out) {
    std::ostringstream now;
    now << "power " << Value("obj.ship_a.param.power") << " detected " << Value("obj.pirate.invisible.detected");
    if (now.str() != last) out << (last = now.str()) << "\n";
    return Value("obj.pirate.invisible.detected") != 1;
  });
  // The gun's "energyTake" of 150 leaves the slot; the stealthed pirate stays
  // hidden until ship B comes within its detection range.
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"power 1000 detected 0", "power 850 detected 0",
                                                   "power 850 detected 1"}))
      << text;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
