// The same game twice: two copies of the sample game start in child
// processes and run the same frames of exactly 30 ms, with the rocket, the
// volley at the pirate, ships B and C flying in formation after ship A and
// the drifting container in the run. Every frame both write the same digest
// of the object tree (every value and the place of every object in the
// world), and the scripts print the same lines: nothing the game does
// depends on the machine, the clock or a seed drawn from the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "core/LuaEval.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/TestSupport.h"

namespace {

constexpr int kFrames = 300;

// FNV-1a over bytes.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(const std::string& s) { Add(s.data(), s.size() + 1); }
};

// Names, classes and values of the node and all below it, and the world
// matrix of every scene object's render unit.
void AddTree(TBaseGameObject* node, Digest& d) {
  d.Add(node->Name());
  d.Add(node->ClassName());
  if (dynamic_cast<TGameObjectBaseParam*>(node) || dynamic_cast<TGameObjectFreeLink*>(node))
    d.Add(node->stringValue());
  if (auto* s = dynamic_cast<TBaseGameSceneObject*>(node))
    if (TBaseRenderUnit* u = s->GetBRUHex()) d.Add(&u->WorldMatrix(), sizeof(D3DXMATRIX));
  if (auto* children = node->Children())
    for (TBaseGameObject* c : *children) {
      d.Add(c ? "child" : "empty slot");
      if (c) AddTree(c, d);
    }
}

using vltest::Lua;

// Every frame: its number, the tree's digest, the rocket count and hull of
// the pirate, and where the container and ship B are (or "gone").
std::string RunOnce(const vltest::TempDir& dir) {
  vltest::CopyGame(dir, "determinism");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  EXPECT_TRUE(vltest::UseSmallWindow(dir));
  // The scripts' printed lines go to a file of their own, flushed as they come.
  vltest::AfterSampleTicks(dir, "", vltest::PrintTo("printed.txt"));
  return vltest::RunFramesInChild(dir, [](int frame, std::ostream& out) {
    Digest d;
    if (GameRoot()) AddTree(GameRoot(), d);
    out << frame << " " << std::hex << d.h << std::dec << " "
        << Lua("engine_IsVar('obj.pirate') == 1 and engine_GetVar('obj.pirate.targetedRocket') .. ' ' .. "
               "engine_GetVar('obj.pirate.param.durability') or '- -'");
    for (const char* id : {"container", "ship_b"}) {
      out << " " << id << " ";
      if (TBaseRenderUnit* u = vltest::UnitOfObject(id))
        out << u->WorldMatrix()._41 << " " << u->WorldMatrix()._42 << " " << u->WorldMatrix()._43;
      else
        out << "gone";
    }
    out << "\n";
    return frame + 1 < kFrames;
  });
}

using vltest::Lines;

TEST(DeterminismDeath, TheSampleGameRunTwiceInTheSameFramesIsTheSameAtEveryFrame) {
  vltest::TempDir first, second;
  const std::vector<std::string> a = Lines(RunOnce(first)), b = Lines(RunOnce(second));
  ASSERT_EQ(a.size(), static_cast<size_t>(kFrames)) << first.Read("logs/errlog.txt");
  ASSERT_EQ(b.size(), a.size()) << second.Read("logs/errlog.txt");
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "the first frame that differs: " << i;
  EXPECT_EQ(first.Read("printed.txt"), second.Read("printed.txt"));
  EXPECT_FALSE(first.Read("printed.txt").empty());
  EXPECT_EQ(first.Read("logs/errlog.txt"), second.Read("logs/errlog.txt"));

  // What the run held: the rocket counted on the pirate, the volley wearing
  // it down, ship B flying after ship A and the container drifting.
  bool rocket = false, volley = false;
  std::string containerFirst, containerMoved, shipBFirst, shipBMoved;
  for (const std::string& line : a) {
    std::istringstream in(line);
    std::string frame, digest, counted, hull, word, x, y, z;
    in >> frame >> digest >> counted >> hull;
    rocket = rocket || counted == "1";
    volley = volley || (hull != "-" && std::strtof(hull.c_str(), nullptr) < 1000.0f);
    for (int k = 0; k < 2; ++k) {
      in >> word >> x;
      const std::string where = x == "gone" ? x : (in >> y >> z, x + " " + y + " " + z);
      std::string& seen = word == "container" ? containerFirst : shipBFirst;
      std::string& moved = word == "container" ? containerMoved : shipBMoved;
      if (where == "gone") continue;
      if (seen.empty()) seen = where;
      else if (where != seen) moved = where;
    }
  }
  EXPECT_TRUE(rocket) << a.back();
  EXPECT_TRUE(volley) << a.back();
  EXPECT_FALSE(containerMoved.empty()) << containerFirst;
  EXPECT_FALSE(shipBMoved.empty()) << shipBFirst;
}

}  // namespace
