// The sample game's own start-up, then frames of 30 ms driven one by one:
// ship A's gun fires at the pirate as the sample's script orders, each hit
// takes the pirate's shield, then its armour, then its hull, and when the
// volley ends every bullet goes back to its pool. Ship A's slot takes the gun
// and its energy, and ship B, a detector, finds the stealthed pirate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "game/ge_pools.h"
#include "render/GoldenImage.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "core/LuaEval.h"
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

using vltest::Lines;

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

namespace {

bool WorldPosition(const char* id, D3DXVECTOR3& out) {
  TBaseRenderUnit* unit = vltest::UnitOfObject(id);
  if (!unit) return false;
  const D3DXMATRIX& m = unit->WorldMatrix();
  out = D3DXVECTOR3(m._41, m._42, m._43);
  return true;
}

// The camera stands beside the line of fire from ship A to the pirate, at a
// distance in proportion to theirs, so both keep their places on the screen
// as ship A closes in: the pirate on the right, ship A on the left, the line
// between them in the lower part of the screen, below the menu.
float WatchFromBeside() {
  D3DXVECTOR3 a, p;
  if (!WorldPosition("ship_a", a) || !WorldPosition("pirate", p)) std::_Exit(5);
  D3DXVECTOR3 ap = p - a, side, up(0, 0, 1);
  const float d = D3DXVec3Length(&ap);
  D3DXVec3Cross(&side, &ap, &up);
  D3DXVec3Normalize(&side, &side);
  const D3DXVECTOR3 look = p - ap * 0.46f;
  GameCamera()->Camera()->SetPosAndTarget(look + side * (d * 0.8f), look + up * (d * 0.25f));
  return d;
}

// Where a world point was drawn, from -1 to 1 across and up the screen.
D3DXVECTOR3 OnScreen(const char* id) {
  D3DXVECTOR3 world, screen;
  WorldPosition(id, world);
  D3DXMATRIX view, proj, both;
  GameCamera()->Camera()->GetViewMatrix(view);
  GameCamera()->Camera()->GetProjMatrix(proj);
  D3DXMatrixMultiply(&both, &view, &proj);
  D3DXVec3TransformCoord(&screen, &world, &both);
  return screen;
}

// The game's own screenshot of the frame just drawn, kept as name; the line
// "name ax ay px py" gives where ship A and the pirate were drawn.
void KeepShot(const vltest::TempDir& dir, const std::string& name, std::ostream& out) {
  for (const auto& e : std::filesystem::directory_iterator(dir.File("screenshots")))
    if (e.path().extension() == ".bmp" && e.path().stem().string().rfind("shot_", 0) != 0)
      std::filesystem::rename(e.path(), dir.File("screenshots/shot_" + name + ".bmp"));
  const D3DXVECTOR3 a = OnScreen("ship_a"), p = OnScreen("pirate");
  out << name << " " << a.x << " " << a.y << " " << p.x << " " << p.y << "\n";
}

// The frames of the volley seen from beside the line of fire, as the game's
// own screenshots: "before" (frame 8, before ship A opens fire), "approach"
// (the last frame before its first hit on the pirate; taken each frame once
// the ships are within 260 units) and "hit" (the fourth frame, 120 ms, after
// the hit).
std::string FilmTheVolley(const vltest::TempDir& dir) {
  std::string pending;
  int hitAt = -1;
  return vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (frame < 7) return true;
    const bool hitNow = hitAt < 0 && PirateGauge("shield") != 120;
    if (hitNow) hitAt = frame;
    if (!pending.empty()) {
      // The frame just drawn already shows the first hit: the one before it
      // stays the last frame of the approach.
      if (pending == "approach" && hitNow) {
        for (const auto& e : std::filesystem::directory_iterator(dir.File("screenshots")))
          if (e.path().stem().string().rfind("shot_", 0) != 0) std::filesystem::remove(e.path());
      } else {
        KeepShot(dir, pending, out);
      }
      if (pending == "hit") return false;
      pending.clear();
    }
    const float range = WatchFromBeside();
    if (frame == 7) pending = "before";
    else if (hitAt < 0 && range < 260) pending = "approach";
    else if (hitAt >= 0 && frame == hitAt + 4) pending = "hit";
    if (!pending.empty()) EngineRoot()->RequestScreenshot();
    return true;
  });
}

struct VolleyShot {
  vltest::Image image;
  float ax = 0, ay = 0, px = 0, py = 0;  // pixels
  int X(float ndc) const { return static_cast<int>((ndc + 1) * 0.5f * image.width); }
  int Y(float ndc) const { return static_cast<int>((1 - ndc) * 0.5f * image.height); }
  bool Warm(int x, int y) const {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    const uint8_t* c = image.At(x, y);
    return c[0] >= 90 && c[0] >= c[1] && c[1] >= c[2] && c[0] - c[2] >= 50;
  }
};

VolleyShot ReadShot(const vltest::TempDir& dir, const std::string& name) {
  VolleyShot s;
  EXPECT_TRUE(vltest::ReadBmp(dir.File("screenshots/shot_" + name + ".bmp"), s.image)) << name;
  std::istringstream film(dir.Read("frames.txt"));
  for (std::string line; std::getline(film, line);) {
    std::istringstream in(line);
    std::string n;
    float ax, ay, px, py;
    in >> n >> ax >> ay >> px >> py;
    if (n != name) continue;
    s.ax = static_cast<float>(s.X(ax)), s.ay = static_cast<float>(s.Y(ay));
    s.px = static_cast<float>(s.X(px)), s.py = static_cast<float>(s.Y(py));
  }
  return s;
}

// Of the columns along the middle of the line of fire (its ends near the
// ships left out), the share that shows a warm streak within 4 pixels of it.
float TracerCover(const VolleyShot& s) {
  int lit = 0, all = 0;
  for (float t = 0.25f; t <= 0.75f; t += 0.005f, ++all) {
    const int x = static_cast<int>(s.ax + (s.px - s.ax) * t), y = static_cast<int>(s.ay + (s.py - s.ay) * t);
    for (int dy = -4; dy <= 4; ++dy)
      if (s.Warm(x, y + dy)) {
        ++lit;
        break;
      }
  }
  return static_cast<float>(lit) / static_cast<float>(all);
}

// Warm pixels around the pirate, away from the line of fire, where the
// sparks of a hit fly out.
int SparksAroundThePirate(const VolleyShot& s) {
  const float length = std::hypot(s.px - s.ax, s.py - s.ay);
  const float outer = 0.16f * length;
  int warm = 0;
  for (int y = static_cast<int>(s.py - outer); y <= static_cast<int>(s.py + outer); ++y)
    for (int x = static_cast<int>(s.px - outer); x <= static_cast<int>(s.px + outer); ++x) {
      const float r = std::hypot(x - s.px, y - s.py);
      const bool onTheLine = x < s.px && std::fabs(y - (s.ay + (s.py - s.ay) * (x - s.ax) / (s.px - s.ax))) < 6;
      if (r < outer && !onTheLine && s.Warm(x, y)) ++warm;
    }
  return warm;
}

TEST(SampleVolleyDeath, TracersFlyAtThePirateAndItsHitsThrowSparksOnTheGamesScreenshot) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "volley-film");
  GunOnly(dir);
  FilmTheVolley(dir);
  const VolleyShot before = ReadShot(dir, "before"), approach = ReadShot(dir, "approach"), hit = ReadShot(dir, "hit");
  ASSERT_GT(hit.image.width, 0) << dir.Read("logs/errlog.txt");
  // Both frames keep the ships in the same places: ship A left, the pirate right.
  for (const VolleyShot* s : {&before, &hit}) {
    EXPECT_LT(s->ax, s->px);
    EXPECT_GT(s->ax, 0);
    EXPECT_LT(s->px, s->image.width);
  }
  const float coverBefore = TracerCover(before), coverHit = TracerCover(hit);
  const int sparksBefore = SparksAroundThePirate(approach), sparksHit = SparksAroundThePirate(hit);
  // No streak on the line before the gun fires; a tracer on it after the
  // hit (one 40-unit tracer covers about half of the line's middle). Around
  // the pirate, the frame before the hit shows only its own lamps; five
  // frames later the ship is drawn a little larger (ship A closes in) and the
  // hit's sparks fly around it.
  EXPECT_LT(coverBefore, 0.02f);
  EXPECT_GT(coverHit, 0.1f) << coverHit;
  EXPECT_GT(sparksHit, 3 * sparksBefore + 30) << sparksBefore << " -> " << sparksHit;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
