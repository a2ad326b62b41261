// The sample game's models (written at build time by sample/make_models) and
// the fuzz seeds and regression inputs, read by the reader of the game.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/CMParser.h"
#include "render/CM_Reader.h"

namespace {
// Keeps the order of the file, so comparing two results checks the order as well as the names.
std::vector<std::string> Names(const CMTreeClass& t) {
  std::vector<std::string> n;
  for (const auto& g : t.GeomObjects()) n.push_back(g.name);
  return n;
}
}  // namespace

TEST(CMSampleModels, ShipAsteroidAndStationLoadWithClosedGeometry) {
  // The materials list runs parallel to the objects list, so a new object needs an entry in both,
  // "" if it has no material.
  struct Case {
    const char* file;
    std::vector<std::string> objects;
    // One group per drawn object, all its triangles; "" for the undrawn low-poly body.
    std::vector<std::string> materials;
    std::vector<std::string> helpers;
    size_t spheres;
  } cases[] = {{"ship",
                {"hull", "hull_lod_500", "wing_l", "wing_r", "base", "base_lod_5", "gun_slot", "lowpoly", "slot_wing_l",
                 "slot_wing_r", "slot_gun_l", "slot_gun_r", "mesh:laser1", "slot_cockpit"},
                {"hull", "hull", "flat_red", "flat_red", "hull", "hull", "hull", "", "", "", "", "", "", ""},
                {"muzzle_l", "muzzle_r", "nozzle_l", "nozzle_r", "cam_from"},
                4},
               {"asteroid",
                {"asteroid", "asteroid_lod_2000", "base", "base_lod_5", "lowpoly"},
                {"rock", "rock", "rock", "rock", ""},
                {},
                0},
               {"station",
                {"base", "lowpoly"},
                {"hull", ""},
                {"dock_front", "dock_back"},
                9},
               {"station_ring", {"base"}, {"station_metal"}, {}, 0},
               {"wingpod", {"base"}, {"flat_red"}, {"nozzle"}, 1},
               {"gun", {"cannon"}, {"hull"}, {"weapon", "weapon_out"}, 1},
               {"laser", {"emitter"}, {"flat_red"}, {"weapon", "weapon_out"}, 1},
               {"cockpit", {"cannon"}, {"cockpit_panel"}, {"cam_pos", "cam_dir"}, 1}};
  for (const auto& c : cases) {
    CMTreeClass t;
    std::string error;
    // The name has no extension, so the reader adds it. The Try form is used so that a failure
    // prints its reason instead of halting.
    ASSERT_TRUE(t.TryLoadFromFile(vltest::GameDir() + "/data/models/" + c.file, error)) << error;
    EXPECT_EQ(t.GetSceneName(), c.file);
    EXPECT_EQ(Names(t), c.objects);
    std::vector<std::string> helpers;
    for (const auto& h : t.Helpers()) helpers.push_back(h.name);
    EXPECT_EQ(helpers, c.helpers);
    EXPECT_EQ(t.BoundingSpheres().size(), c.spheres);
    for (size_t i = 0; i < t.GeomObjects().size(); ++i) {
      const GeomObjStruct& g = t.GeomObjects()[i];
      // An empty entry demands that there is no material list at all, not a list that happens to
      // be empty.
      if (c.materials[i].empty()) {
        EXPECT_FALSE(g.materials) << g.name;
      } else {
        ASSERT_TRUE(g.materials) << g.name;
        ASSERT_EQ(g.materials->size(), 1u) << g.name;
        EXPECT_EQ(g.materials->front().name, c.materials[i]) << g.name;
        // The single group must hold the object's complete index list in the same order, so no
        // triangle is left without a material.
        EXPECT_EQ(g.materials->front().indices, g.indices) << g.name;
      }
      EXPECT_GT(g.indexCount, 0u) << g.name;
      EXPECT_EQ(g.indexCount % 3, 0u) << g.name;
      // The stored box must enclose each vertex. Equality is allowed because the outermost
      // vertices lie on its faces.
      for (const auto& v : g.vertices) {
        EXPECT_TRUE(v.x >= g.bboxMin.x && v.x <= g.bboxMax.x) << g.name;
        EXPECT_TRUE(v.y >= g.bboxMin.y && v.y <= g.bboxMax.y) << g.name;
        EXPECT_TRUE(v.z >= g.bboxMin.z && v.z <= g.bboxMax.z) << g.name;
      }
    }
  }
}

TEST(CMSampleModels, ShipFacesAreWoundOutwards) {
  // A front face (clockwise on screen) has (b - a) x (c - a) towards the viewer: for the closed,
  // roughly convex parts of the ship that normal points away from the part's centre.
  CMTreeClass t;
  std::string error;
  ASSERT_TRUE(t.TryLoadFromFile(vltest::GameDir() + "/data/models/ship", error)) << error;
  for (const GeomObjStruct& g : t.GeomObjects()) {
    // The centre is the mean of the part's vertices. Vertices shared by position but stored
    // several times weigh more, which is close enough for roughly convex parts.
    D3DXVECTOR3 centre(0, 0, 0);
    for (const CMVertex& v : g.vertices) centre = centre + D3DXVECTOR3(v.x, v.y, v.z);
    centre = centre * (1.0f / float(g.vertices.size()));
    int inward = 0;
    // Testing i + 2 against the size avoids an unsigned subtraction that would wrap on an empty
    // list, and it ignores an incomplete last triangle.
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
      const CMVertex &a = g.vertices[g.indices[i]], &b = g.vertices[g.indices[i + 1]], &c = g.vertices[g.indices[i + 2]];
      const D3DXVECTOR3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
      // The cross product of the two edges. For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) it is
      // (0, 0, 1); swapping b and c would reverse it.
      const D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
      // The direction from the part's centre to the middle of the triangle, taken as outwards.
      const D3DXVECTOR3 out((a.x + b.x + c.x) / 3 - centre.x, (a.y + b.y + c.y) / 3 - centre.y,
                            (a.z + b.z + c.z) / 3 - centre.z);
      // The comparison adds 1 or 0. A result of exactly 0 counts as inward too, so a triangle
      // without area is also caught.
      inward += n.x * out.x + n.y * out.y + n.z * out.z <= 0;
      // The stored normal agrees with the winding.
      EXPECT_GT(n.x * a.nx + n.y * a.ny + n.z * a.nz, 0) << g.name << " triangle " << i / 3;
    }
    EXPECT_EQ(inward, 0) << g.name;
  }
}

// The player's ship is the fighter four times as large: the same objects,
// materials and named points, every position, mounting point, sphere and
// lamp four times as far from the centre, so that the game's slots, nozzles
// and collision spheres sit where they do on the fighter.
TEST(CMSampleModels, PlayerShipIsTheFighterFourTimesAsLarge) {
  CMTreeClass ship, big;
  std::string error;
  ASSERT_TRUE(ship.TryLoadFromFile(vltest::GameDir() + "/data/models/ship", error)) << error;
  ASSERT_TRUE(big.TryLoadFromFile(vltest::GameDir() + "/data/models/player_ship", error)) << error;
  EXPECT_EQ(big.GetSceneName(), "player_ship");
  // Compares with a tolerance of 0.001 per axis, since both files hold rounded floats. The first
  // argument is the fighter's point and the second the player ship's.
  auto fourTimes = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::abs(b.x - 4 * a.x) < 1e-3f && std::abs(b.y - 4 * a.y) < 1e-3f && std::abs(b.z - 4 * a.z) < 1e-3f;
  };
  // The position is in the fourth row of the matrix.
  auto at = [](const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); };
  // Must stop the test on a difference, because the loops below use one index for both ships.
  ASSERT_EQ(Names(big), Names(ship));
  for (size_t i = 0; i < ship.GeomObjects().size(); ++i) {
    const GeomObjStruct &a = ship.GeomObjects()[i], &b = big.GeomObjects()[i];
    ASSERT_EQ(b.vertices.size(), a.vertices.size()) << a.name;
    EXPECT_EQ(bool(b.materials), bool(a.materials)) << a.name;
    if (a.materials && b.materials) {
      EXPECT_EQ(b.materials->front().name, a.materials->front().name) << a.name;
    }
    EXPECT_TRUE(fourTimes(at(a.matrix), at(b.matrix))) << a.name;
    // The mounting points keep their marker's size; the drawn parts grow.
    if (a.name.rfind("slot_", 0) == 0 || a.name.rfind("mesh:", 0) == 0) continue;
    // Reached only by drawn parts: names that begin with "slot_" or "mesh:" have left the loop by
    // now, after their position was checked.
    for (size_t v = 0; v < a.vertices.size(); ++v) {
      const CMVertex &p = a.vertices[v], &q = b.vertices[v];
      EXPECT_TRUE(fourTimes({p.x, p.y, p.z}, {q.x, q.y, q.z})) << a.name << " vertex " << v;
      // Growing evenly in all directions does not turn a surface, so the normal stays exactly the
      // same.
      EXPECT_EQ(q.nx, p.nx) << a.name;
    }
  }
  ASSERT_EQ(big.Helpers().size(), ship.Helpers().size());
  for (size_t i = 0; i < ship.Helpers().size(); ++i) {
    const CMHelperStruct &a = ship.Helpers()[i], &b = big.Helpers()[i];
    EXPECT_EQ(b.name, a.name);
    // A helper stores its place twice, as a position and in its matrix, and both must have grown.
    EXPECT_TRUE(fourTimes(a.position, b.position) && fourTimes(at(a.matrix), at(b.matrix))) << a.name;
  }
  ASSERT_EQ(big.BoundingSpheres().size(), ship.BoundingSpheres().size());
  for (size_t i = 0; i < ship.BoundingSpheres().size(); ++i) {
    const BoundingSphereStruct &a = ship.BoundingSpheres()[i], &b = big.BoundingSpheres()[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_TRUE(fourTimes(a.center, b.center)) << a.name;
    // Compared relative to its size and not with the fixed tolerance of the positions.
    EXPECT_FLOAT_EQ(b.radius, 4 * a.radius) << a.name;
  }
  ASSERT_EQ(big.Lights().size(), ship.Lights().size());
  for (size_t i = 0; i < ship.Lights().size(); ++i) {
    EXPECT_EQ(big.Lights()[i].name, ship.Lights()[i].name);
    EXPECT_TRUE(fourTimes(ship.Lights()[i].position, big.Lights()[i].position)) << ship.Lights()[i].name;
  }
}

// Seeds must load. For regression inputs it is enough that the call returns and that its result
// agrees with the error text; either outcome is accepted.
TEST(CMFuzzInputs, SeedsLoadAndRegressionInputsAreRefusedOrLoadedWithoutHarm) {
  std::string root = vltest::SourceDir() + "/tests/fuzz/";
  int seeds = 0, regressions = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    ASSERT_TRUE(std::filesystem::is_directory(root + folder)) << root + folder;
    const bool seed = std::string(folder) == "corpus";
    for (const auto& entry : std::filesystem::directory_iterator(root + folder)) {
      std::ifstream f(entry.path(), std::ios::binary);
      // The extra parentheses around the first iterator keep the line from being read as a
      // function declaration.
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      CMModelData data;
      std::string error;
      // Parses straight from memory, with a new data object for each input so that nothing carries
      // over from the previous one.
      bool ok = CMParseModel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "x.cm", data, error);
      // The rule for every input: success leaves the error empty, and failure gives a reason.
      EXPECT_EQ(ok, error.empty()) << entry.path();
      if (seed) {
        EXPECT_TRUE(ok) << entry.path() << ": " << error;
      }
      // The conditional picks the counter itself, and that counter is incremented.
      ++(seed ? seeds : regressions);
    }
  }
  // An empty folder would let the loop pass without having tested anything, so each folder must
  // have supplied at least one file.
  EXPECT_GT(seeds, 0);
  EXPECT_GT(regressions, 0);
}
