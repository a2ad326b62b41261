// The sample game's own start-up, then frames of 30 ms driven one by one:
// the world the game draws is the one its scripts make. The scripts' objects
// stand under the engine root with units named after their mesh types and
// one counter of the run, the radar post's dish turns by its key frames,
// nothing of a scene built in code is there, and no error line is written;
// a ship flying to its goal goes nose first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/Core.h"
#include "game/ge_objects.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Animator.h"
#include "support/TestSupport.h"

namespace {

// The scripts' world objects, in the order the sample creates them.
const char* const kWorld[] = {"ship_a", "ship_b", "ship_c", "station", "container",
                              "pship",  "asteroid", "screen", "radar"};

// The key the dish of the radar post shows; -1 without one.
int DishKey() {
  TBaseRenderUnit* radar = vltest::UnitOfObject("radar");
  TBaseRenderUnit* dish = radar ? radar->FindChildBRU("dish") : nullptr;
  SimpleKeyAnimationClass* key = KeyAnimationOf(dish);
  return key ? key->GetKeyIndex() : -1;
}

// The units of that class below the unit.
int PartsOfClass(TBaseRenderUnit* unit, const std::string& cls) {
  int n = 0;
  if (unit && unit->Children())
    for (TBaseRenderUnit* c : *unit->Children())
      if (c) n += (c->ClassName() == cls) + PartsOfClass(c, cls);
  return n;
}

// The game starts in dir and runs 20 frames; then one line a world object
// (its id, its unit's name, whether the unit is the root's visible child),
// the dish's key at two frames 300 ms apart, the parts ship A and ship C
// carry, and whether any unit of a start-up scene built in code is there.
std::string RunWorld(const vltest::TempDir& dir) {
  int before = -1;
  return vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (frame == 19) {
      for (const char* id : kWorld) {
        TBaseRenderUnit* u = vltest::UnitOfObject(id);
        out << id << " " << (u ? u->GetName() : "-") << " "
            << (u && u->Parent() == EngineRoot() && u->_Is(BRU_VISIBLE) ? "shown" : "hidden") << "\n";
      }
      before = DishKey();
    }
    if (frame < 29) return true;
    out << "dish " << before << " " << DishKey() << "\n";
    out << "parts " << PartsOfClass(vltest::UnitOfObject("ship_a"), "TurretClass") << " "
        << PartsOfClass(vltest::UnitOfObject("ship_a"), "CannonClass") << " " << PartsOfClass(vltest::UnitOfObject("ship_c"), "WingClass") << "\n";
    int coded = 0;
    for (const char* name : {"sample_beacon", "sample_sprites", "sample_effects", "sample_radar", "ship_turret"})
      coded += EngineRoot()->FindChildBRU(name) != nullptr;
    out << "coded " << coded << "\n";
    return false;
  });
}

TEST(StartWorldRun, TheGameDrawsTheWorldItsScriptsMake) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "start-world");
  std::istringstream world(RunWorld(dir));
  // Units are named after their mesh types with one counter for the whole
  // run, from 0, in the order the objects took their places (the planets are
  // environment objects and take none; the home scene's guard post, made as
  // its outpost loads, is "ship0"; the player's ship has a mesh type of its
  // own).
  const char* const names[] = {"ship1",        "ship2",     "ship3",   "station4",   "container5",
                               "player_ship6", "asteroid7", "screen8", "radar_post9"};
  for (size_t i = 0; i < std::size(kWorld); ++i) {
    std::string id, name, shown;
    world >> id >> name >> shown;
    EXPECT_EQ(id, kWorld[i]);
    EXPECT_EQ(name, names[i]) << id;
    EXPECT_EQ(shown, "shown") << id;
  }
  // The dish turns a key every 100 ms: 300 ms move it on.
  std::string word;
  int before = -1, after = -1, coded = -1;
  world >> word >> before >> after;
  EXPECT_EQ(word, "dish");
  EXPECT_GE(before, 0);
  EXPECT_NE(after, before);
  // Ship A's turret and forward gun, ship C's two wing pods, mounted from
  // the items the scripts put into their slots.
  int turrets = 0, guns = 0, wings = 0;
  world >> word >> turrets >> guns >> wings;
  EXPECT_EQ(word, "parts");
  EXPECT_EQ(turrets, 1);
  EXPECT_GE(guns, 1);
  EXPECT_EQ(wings, 2);
  world >> word >> coded;
  EXPECT_EQ(word, "coded");
  EXPECT_EQ(coded, 0);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// The world position of a helper of the unit's model.
D3DXVECTOR3 HelperAt(TBaseRenderUnit* unit, const char* name) {
  TBaseRenderUnit* helper = nullptr;
  if (!unit || !unit->GetHelper(name, helper) || !helper) return D3DXVECTOR3(0, 0, 0);
  const D3DXMATRIX& m = helper->WorldMatrix();
  return D3DXVECTOR3(m._41, m._42, m._43);
}

// The game's own start-up runs until ship A flies to the station; over one
// more frame the way the ship went is compared with its model's length from
// the engine nozzles to the muzzles: the cosine between them is near 1.
TEST(StartWorldRun, ASampleShipFliesNoseFirst) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "ship-heading");
  D3DXVECTOR3 from(0, 0, 0);
  const std::string text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (frame < 99) return true;
    TBaseRenderUnit* ship = vltest::UnitOfObject("ship_a");
    if (!ship) std::_Exit(3);
    const D3DXVECTOR3 at(ship->WorldMatrix()._41, ship->WorldMatrix()._42, ship->WorldMatrix()._43);
    if (frame == 99) {
      from = at;
      return true;
    }
    const D3DXVECTOR3 way = at - from;
    const D3DXVECTOR3 length = (HelperAt(ship, "muzzle_l") + HelperAt(ship, "muzzle_r")) * 0.5f -
                               (HelperAt(ship, "nozzle_l") + HelperAt(ship, "nozzle_r")) * 0.5f;
    const float ways = std::sqrt(D3DXVec3Dot(&way, &way)), lengths = std::sqrt(D3DXVec3Dot(&length, &length));
    out << ways << " " << (ways > 0 && lengths > 0 ? D3DXVec3Dot(&way, &length) / (ways * lengths) : 0.0f) << "\n";
    return false;
  });
  std::istringstream heading(text);
  float ways = 0, cosine = 0;
  heading >> ways >> cosine;
  EXPECT_GT(ways, 0.01f) << text;
  EXPECT_GT(cosine, 0.95f) << text;
}

}  // namespace
