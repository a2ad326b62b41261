// The game program on the sample game folder builds the particle templates
// of the sample fx table and spawns their particles without an error line.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "core/GameIniTable.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/SettingsRecord.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Sphere.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Multirole.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(SampleEffectsRun, TheSampleFxTemplatesAreBuiltAndTheirHandlesWrittenBack) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-fx");
  // The sample's own script runs; a few script ticks later the handles are
  // written out and the game quits.
  vltest::AfterSampleTicks(dir,
                           "  if n == 5 then\n"
                           "    local f = io.open('fx.txt', 'w') f:write(fx.spark.hex, ' ', fx.smoke_puff.hex, ' ', "
                           "fx.engine_jet.hex) f:close()\n"
                           "    local e = io.open('effects.txt', 'w') e:write(fx.sample_spark_burst.hex or '', ' ', "
                           "fx.sample_blast.hex or '', ' ', fx.sample_smoke_trail.hex or '', ' ', fx.sample_glow.hex or '') "
                           "e:close()\n"
                           "    engine_Serv('game', 'quit')\n"
                           "  end");
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::string handles = dir.Read("fx.txt");
  const size_t space = handles.find(' ');
  ASSERT_NE(space, std::string::npos) << out;
  const size_t space2 = handles.find(' ', space + 1);
  ASSERT_NE(space2, std::string::npos) << handles;
  uint32_t spark = 0, smoke = 0, jet = 0;
  EXPECT_TRUE(ParseHandleText(handles.substr(0, space), spark)) << handles;
  EXPECT_TRUE(ParseHandleText(handles.substr(space + 1, space2 - space - 1), smoke)) << handles;
  EXPECT_TRUE(ParseHandleText(handles.substr(space2 + 1), jet)) << handles;
  EXPECT_NE(spark, smoke);
  EXPECT_NE(smoke, jet);
  // The burst, its sound, the smoke trail and the glow of the sample scene.
  const std::string effects = dir.Read("effects.txt");
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = effects.find(' ', from);
    uint32_t h = 0;
    EXPECT_TRUE(ParseHandleText(effects.substr(from, end == std::string::npos ? end : end - from), h)) << effects;
    from = end == std::string::npos ? effects.size() : end + 1;
  }
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
  // No error line of the effects or the animated radar post: nothing about
  // fx entries, their textures or the radar's model and its track.
  const std::string errors = dir.Read("logs/errlog.txt");
  for (const char* word : {"fx", "FX", "TEXTURE", "radar", "Anim"})
    EXPECT_EQ(errors.find(word), std::string::npos) << errors;
}

// The sphere effects under a render unit, the unit's own included.
int SpheresShownUnder(const TBaseRenderUnit* unit) {
  int n = dynamic_cast<const FXSphereClass*>(unit) != nullptr;
  if (const auto* children = unit->Children())
    for (const TBaseRenderUnit* c : *children)
      if (c) n += SpheresShownUnder(c);
  return n;
}

// The debug switch Show BSpheres and the engines' jets, as the setup program
// saves them in config.bin, hold in the sample whatever the settings file an
// earlier run left (new.cfg, written as each run ends): two runs in one
// game folder, the switches off, then on. With the display on, the
// ships' bounding spheres show as the sample's "fx_testsphere" effect, and
// nothing is reported.
TEST(SampleEffectsRun, TheSetupsSphereDisplayAndJetsHoldOverTheSettingsAnEarlierRunLeft) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-bspheres");
  vltest::AfterSampleTicks(dir, "  checkTicks = n");
  const struct {
    uint8_t bspheres, nozzles;
  } runs[] = {{0, 0}, {1, 1}};
  for (const auto& r : runs) {
    SCOPED_TRACE("bspheres " + std::to_string(r.bspheres) + " nozzles " + std::to_string(r.nozzles));
    SettingsRecord record;
    ASSERT_EQ(ReadSettingsFile(dir.File("config.bin"), record), SettingsReadResult::Ok);
    record.bspheres = r.bspheres;
    record.nozzles = r.nozzles;
    ASSERT_TRUE(WriteSettingsFile(dir.File("config.bin"), record));
    // Five script ticks into the fight the switches and the spheres are
    // read, and the game ends as a player's does, writing its settings.
    const std::string seen = vltest::RunFramesInChild(dir, [](int, std::ostream& out) {
      if (EvalLuaString("tostring((checkTicks or 0) >= 5)") != "true") return true;
      out << IniParamText("showBSpheres") << " " << IniParamInt("nozzlesEnable") << " "
          << SpheresShownUnder(EngineRoot()) << "\n";
      out.flush();
      LuaMachine()->RunCommand("engine_Serv('game', 'quit')");
      return false;
    });
    std::istringstream read(seen);
    std::string shown;
    int nozzles = -1, spheres = -1;
    read >> shown >> nozzles >> spheres;
    EXPECT_EQ(shown, r.bspheres ? "1" : "0") << seen;
    EXPECT_EQ(nozzles, r.nozzles) << seen;
    if (r.bspheres)
      EXPECT_GT(spheres, 4) << seen;  // the player's ship, the pirate's, its tender's and the station's trees
    else
      EXPECT_EQ(spheres, 0) << seen;
    EXPECT_NE(dir.Read("new.cfg").find("showBSpheres"), std::string::npos);
    EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
    EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
  }
}

TEST(SampleEffectsRun, ThePointerAndHullMarkTemplatesAreBuiltAtStartUp) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-marks");
  vltest::AfterSampleTicks(dir,
                           "  if n == 5 then\n"
                           "    local f = io.open('fx.txt', 'w') f:write(fx.sample_pointer.hex or '', ' ', "
                           "fx.sample_hull_mark.hex or '') f:close()\n"
                           "    engine_Serv('game', 'quit')\n"
                           "  end");
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 0) << out;
  // Both templates are built from the sample fx table.
  std::istringstream written(dir.Read("fx.txt"));
  for (const char* templ : {"sample_pointer", "sample_hull_mark"}) {
    std::string text;
    written >> text;
    uint32_t handle = 0;
    EXPECT_TRUE(ParseHandleText(text, handle)) << templ << ": " << out;
  }
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// The sample's destroyed pirate throws out pieces of hull: live particles
// carrying a piece of the debris model as a body with its render object.
// The container is taken out of the world first (a drifting container may
// take the rocket meant for the pirate).
TEST(SampleEffectsRun, ADestroyedShipThrowsOutPiecesOfHullWithModelBodies) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-debris");
  vltest::AfterSampleTicks(dir, "", "engine_DelVar('obj.container')\nworld.destroyAt = -1\n");
  const std::string written = vltest::RunFramesInChild(dir, [](int, std::ostream& out) {
    struct Count {
      int pieces = 0, drawn = 0;
      std::string name;
      std::set<TBaseRenderUnit*> bursts;
    } count;
    EngineRoot()->ForEachInTree(
        [](TBaseRenderUnit* u, void* data) {
          auto* c = static_cast<Count*>(data);
          auto* p = dynamic_cast<FXParticleClass*>(u);
          if (!p || !p->HasBody() || p->_Is(BRU_MARKEDFORRELEASE)) return true;
          ++c->pieces;
          c->bursts.insert(p->Parent());
          for (TBaseRenderUnit* child : *p->Children())
            if (auto* body = dynamic_cast<MultiroleBRUClass*>(child)) {
              if (body->RenderObjectCount() > 0 && body->_Is(BRU_VISIBLE) && body->_Is(BRU_OPAQUE)) ++c->drawn;
              c->name = body->GetName();
            }
          return true;
        },
        &count);
    if (count.pieces == 0) return true;
    out << count.pieces << ' ' << count.drawn << ' ' << count.bursts.size() << ' ' << count.name << '\n';
    return false;
  });
  std::istringstream in(written);
  int pieces = 0, drawn = 0, bursts = 0;
  std::string name;
  ASSERT_TRUE(in >> pieces >> drawn >> bursts >> name) << "no piece of hull in 2400 frames";
  // Each debris burst throws six; each piece shows one object of the model.
  EXPECT_GE(bursts, 1);
  EXPECT_EQ(pieces, 6 * bursts);
  EXPECT_EQ(drawn, pieces);
  EXPECT_TRUE(name.find("plate") != std::string::npos || name.find("strut") != std::string::npos ||
              name.find("chunk") != std::string::npos)
      << name;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
