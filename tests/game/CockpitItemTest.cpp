// The cockpit item switching the view into the cockpit and back, its helper
// reports, and the cockpit control's head offsets.
#include "GameTestSupport.h"
#include "core/VarManager.h"
#include "game/ge_camera.h"
#include "game/ge_cockpit.h"
#include "physics/PhysicsTestSupport.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// Gives each test a ship and a cockpit item that names it as parent, each with its own mesh. The
// cockpit mesh is created under the ship's, so the tests can tell which of the two is shown.
class CockpitItem : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    SpVars().Put("cam.fov", 60.0f);
    // The global camera pointer is kept for TearDown to put back: `game` is a member of the
    // fixture, and the global would otherwise dangle once the test ends.
    savedCamera_ = GameCamera();
    GameCamera() = &game;
    game.Init();
    shipUnit = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
    shipUnit->SetVisibleTree(true);
    type = phtest::MakeMeshType("ship", phtest::ShipValues());
    auto* config = new PhConfigObjClass(type, shipUnit);
    physics = new BaseAIUnitClass(shipUnit, config);
    config->Free();
    cockpitUnit = TBaseRenderUnit::Create<TBaseRenderUnit>(shipUnit);
    ship = new TBaseGameSceneObject("pship", obj);
    ship->SetBRUHex(shipUnit);
    cockpit = new TGameItemCockpit("cockpit", SystemNode("items"));
    cockpit->SetBRUHex(cockpitUnit);
    cockpit->parentShip->setValue(ship);
    cockpit->charge->max->setValue(1);
    cockpit->charge->cur->setValue(1);
  }
  // Releases in dependency order: the game objects go before the meshes they were given, the
  // physics before the ship mesh it was built on, and the child mesh before its parent.
  void TearDown() override {
    GameCamera() = savedCamera_;
    GameTree::TearDown();
    physics->Free();
    cockpitUnit->Free();
    shipUnit->Free();
    type->FreeSubtree();
  }
  bool Visible(TBaseRenderUnit* u) const { return u->_Is(BRU_VISIBLE); }

  phtest::SceneMakers makers;
  TGameCamera game;
  TGameCamera* savedCamera_ = nullptr;
  TBaseRenderUnit *shipUnit = nullptr, *cockpitUnit = nullptr;
  TBaseGameObject* type = nullptr;
  BaseAIUnitClass* physics = nullptr;
  TBaseGameSceneObject* ship = nullptr;
  TGameItemCockpit* cockpit = nullptr;
};

TEST_F(CockpitItem, UsingTheCockpitSwapsTheMeshesAndTheViewAndEndingSwapsBack) {
  // Both helpers are needed for the switch; with either one absent the start is reported and the
  // view stays outside.
  cockpitUnit->AddHelper("cam_pos", D3DXVECTOR3(0, 1, 1));
  cockpitUnit->AddHelper("cam_dir", D3DXVECTOR3(0, 5, 1));
  EXPECT_EQ(FirstReport([&] { cockpit->onStartUse->Event(); }), "");
  EXPECT_EQ(cockpit->used->Value(), 1);
  EXPECT_FALSE(Visible(shipUnit));
  EXPECT_TRUE(Visible(cockpitUnit));
  EXPECT_TRUE(game.Camera()->HasMode(CAM_COCKPIT));
  cockpit->onEndUse->Event();
  EXPECT_EQ(cockpit->used->Value(), 0);
  EXPECT_TRUE(Visible(shipUnit));
  EXPECT_FALSE(Visible(cockpitUnit));
  EXPECT_FALSE(game.Camera()->HasMode(CAM_COCKPIT));
}

TEST_F(CockpitItem, ACockpitWithoutOneOfItsCameraHelpersIsReported) {
  struct Case {
    const char* has;
    const char* missing;
  };
  const Case cases[] = {{"cam_pos", "cam_dir"}, {"cam_dir", "cam_pos"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // A new mesh for each case keeps the helper of the first case from completing the pair in the
    // second.
    TBaseRenderUnit* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(shipUnit);
    unit->AddHelper(c.has, D3DXVECTOR3(0, 1, 1));
    cockpit->SetBRUHex(unit);
    EXPECT_EQ(FirstReport([&] { cockpit->onStartUse->Event(); }),
              std::string("TGameItemCockpit.onStartUseFunc error: в кокпите items.cockpit не приписан один из "
                          "хелперов камеры (") +
                  c.missing + ")");
    // A refused start must leave no half-made switch: the ship is still drawn and the camera has
    // not entered cockpit mode.
    EXPECT_TRUE(Visible(shipUnit));
    EXPECT_FALSE(game.Camera()->HasMode(CAM_COCKPIT));
    // The item gets its usual mesh back before this one is freed, so it is not left holding a
    // freed mesh.
    cockpit->SetBRUHex(cockpitUnit);
    unit->Free();
  }
}

TEST_F(CockpitItem, TheHeadOffsetsStayWithinOneAndCentreResetsThem) {
  auto* control = new TGameCockpitComponent("cockpit", obj);
  // The first argument moves UpDown and the second LeftRight. Two calls sum to 1.4 and -1.2, which
  // are held at 1 and -1.
  control->addMouseDelta(0.7f, -0.6f);
  control->addMouseDelta(0.7f, -0.6f);
  EXPECT_FLOAT_EQ(control->UpDown(), 1.0f);
  EXPECT_FLOAT_EQ(control->LeftRight(), -1.0f);
  Lua("engine_Execute('obj.cockpit', 'center', 0)");
  EXPECT_FLOAT_EQ(control->UpDown(), 0.0f);
  EXPECT_FLOAT_EQ(control->LeftRight(), 0.0f);
  // Small moves after centring show that the stored offsets were cleared: -0.25 added to a
  // leftover 1 would read 0.75.
  control->addMouseDelta(-0.25f, 0.5f);
  EXPECT_FLOAT_EQ(control->UpDown(), -0.25f);
  EXPECT_FLOAT_EQ(control->LeftRight(), 0.5f);
  EXPECT_EQ(FirstReport([&] { Lua("engine_Execute('obj.cockpit', 'spin', 1)"); }),
            "TGameCockpitComponent.Execute error: action- \"spin\" не используется");
}

}  // namespace
