// The space environment's loading rules and the locations of a planet
// system, on the recording device.
#include "core/LuaAdapter.h"
#include "game/ge_world.h"
#include "render/CMTestModel.h"
#include "scene/RE_Environment.h"
#include "scene/SceneTestFixture.h"
#include "scene/WE_Location.h"

namespace {

class EnvironmentTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LuaInit();
    system = TBaseRenderUnit::Create<WEPlanetSystemClass>(root);
    Env()->SetPlanetSystem(system);
  }
  void TearDown() override {
    Env()->SetPlanetSystem(nullptr);
    // The tree's clean-up frees the system with what hangs on it.
    root->AddChild(system);
    system->MarkForRelease();
    EndFrame();
    SceneTest::TearDown();
  }
  // An environment model holding one object of the given name.
  std::string Model(const std::string& objectName) {
    cmtest::ModelBytes m;
    m.Scene("env");
    m.GeomObject(objectName, cmtest::Triangle(), {0, 1, 2});
    const std::string name = "env_" + std::to_string(++models_) + ".cm";
    dir.Write(name, m.Bytes());
    return dir.File(name);
  }
  vltest::TempDir dir;
  WEPlanetSystemClass* system = nullptr;
  int models_ = 0;
};

TEST_F(EnvironmentTest, TheSkyNeedsItsPrefixAndANameAfterIt) {
  const char* missing = "pgeomobj=nil - sky sphere must have name \"sky:*\"";
  const struct {
    const char* object;
    const char* report;  // part of the first report
    const char* luaName;
  } cases[] = {
      {"sky:", missing, ""},       // no name after the prefix: reported, not a negative length
      {"nebula", missing, ""},     // no prefix
      // Found; mesh["Main"] names no sky model: "/" + "" is no file of the game folder.
      {"SKY:Main", "not a file of the game folder: /.cm", "Main"},
  };
  for (const auto& c : cases) {
    TEnvironmentClass* env = nullptr;
    const std::string report = vltest::FirstReport([&] { env = system->CreateEnvironment(Model(c.object)); });
    EXPECT_NE(report.find(c.report), std::string::npos) << c.object << ": " << report;
    env = system->GetEnvironment();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->Set().SkyLuaName, c.luaName) << c.object;
    if (*c.luaName) {
      EXPECT_EQ(env->Set().SkyGeomobjName, "sky:main");
    }
    // The sky textures lie in "environment/" beside the model file.
    EXPECT_EQ(env->Set().skyTexture, dir.Path() + "/environment/sky.bmp");
    // The load ended with the report before the environment joined the tree.
    root->AddChild(env);
    env->MarkForRelease();
    EndFrame();
  }
}

TEST_F(EnvironmentTest, LocationsAreNeverDrawnAndKnowTheirDirectChildren) {
  EXPECT_EQ(system->Kind(), WE_KIND_LOCATION | WE_KIND_PLANETSYSTEM);
  EXPECT_EQ(system->Flags(), 0u);
  auto* location = TBaseRenderUnit::Create<WELocationClass>(system);
  system->AddChild(location);
  EXPECT_EQ(location->Kind(), WE_KIND_LOCATION);
  auto* grandchild = TBaseRenderUnit::Create<TBaseRenderUnit>(location);
  location->AddChild(grandchild);
  EXPECT_TRUE(system->FindInChilds(system));
  EXPECT_TRUE(system->FindInChilds(location));
  EXPECT_FALSE(system->FindInChilds(grandchild));
  EXPECT_EQ(vltest::FirstReport([&] { system->FindInChilds(nullptr); }),
            "WELocationClass.FindInChilds: _OutLocation=nil");
  // A location that carries a flag cannot take a kind.
  location->_Include(BRU_OPAQUE);
  EXPECT_EQ(vltest::FirstReport([&] { location->IncludeKind(4, 0); }), "WELocationClass.Flags<>0");
}

}  // namespace
