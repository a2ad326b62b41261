// The radar and the tactical map: where a marker sits for its object's
// direction or world position, how it looks in front of and behind the view,
// when it shows, which image it takes, and the services that make markers.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "HudWorldSupport.h"
#include "game/ge_player.h"
#include "ui/IE_Radar.h"

namespace {

using uitest::FirstReport;

// A 120 x 80 radar with one marker for "pirate"; the player's ship is at the
// origin and, with no camera, its view frame is the world's (x right, y up,
// z ahead).
class Radar : public uitest::HudWorld {
 public:
  void SetUp() override {
    HudWorld::SetUp();
    radar = Make<TRadar>("TRadar", "Radar");
    radar->SetWidth(120);
    radar->SetHeight(80);
    marker = Make<TRadarNode>("TRadarNode", "RadarMarker_pirate", radar);
    marker->SetProperty("IMAGECOLOR", "FF2020");
    ship = Unit({0, 0, 0}, 0);
  }
  TRadar* radar = nullptr;
  TRadarNode* marker = nullptr;
  TBaseRenderUnit* ship = nullptr;
};

TEST_F(Radar, AMarkerSitsByItsObjectsDirectionWithTheLookOfInFrontOrBehind) {
  struct Case {
    const char* where;
    D3DXVECTOR3 at;
    int32_t left, top;
    bool front;
  };
  const Case cases[] = {
      {"straight ahead", {0, 0, 1000}, 60, 40, true},
      {"straight behind", {0, 0, -1000}, 60, 40, false},
      // Across the view the radar's half width is the whole distance.
      {"beside, on the right", {1000, 0, 0}, 0, 40, true},
      // Up by 45 degrees: 40 - 40 x 0.7071, truncated.
      {"above and ahead", {0, 1000, 1000}, 60, 11, true},
      {"below and behind", {0, -1000, -1000}, 60, 68, false},
      // No direction across: the middle with the front look, not a NaN.
      {"straight above", {0, 1000, 0}, 60, 40, true},
      {"at the eye", {0, 0, 0}, 60, 40, true},
  };
  for (const Case& c : cases) {
    marker->Place(Unit(c.at, 0), ship, "");
    EXPECT_EQ(marker->Left(), c.left) << c.where;
    EXPECT_EQ(marker->Top(), c.top) << c.where;
    // In front: the image colour at the image size 15, centred by -7;
    // behind: the back colour at the back size 7, centred by -3.
    EXPECT_EQ(marker->ImageColour(), c.front ? 0xFFFF2020u : 0x50FFFFFFu) << c.where;
    EXPECT_EQ(marker->ImageWidth(), c.front ? 15 : 7) << c.where;
    EXPECT_EQ(marker->ImageLeft(), c.front ? -7 : -3) << c.where;
  }
}

TEST_F(Radar, AMarkerShowsOnlyWhileTheSurfaceDistanceIsBelowTheVisibleRange) {
  struct Case {
    const char* range;  // the VISIBLERANGE property, "" for the default 50000
    float distance, radius;
    bool shown;
  };
  const Case cases[] = {
      {"", 49999, 0, true},
      {"", 50000, 0, false},
      // The surface distance: 50010 between centres less a radius of 10.
      {"", 50010, 10, false},
      {"", 50009.5f, 10, true},
      {"100", 99, 0, true},
      {"100", 100, 0, false},
  };
  for (const Case& c : cases) {
    marker->SetProperty("VISIBLERANGE", *c.range ? c.range : "50000");
    marker->SetLeft(-1);
    marker->Follow(Unit({0, 0, c.distance}, c.radius), ship, "");
    EXPECT_EQ(marker->Visible(), c.shown) << c.range << " " << c.distance;
    // Only a shown marker is placed.
    EXPECT_EQ(marker->Left(), c.shown ? 60 : -1) << c.range << " " << c.distance;
  }
}

TEST_F(Radar, TheSelectedObjectsMarkerTakesTheSelectedImageButAWaypointMarkerNever) {
  TRadarNode* waypoint = Make<TRadarNode>("TRadarNode", "RadarMarker_pirate_cp", radar);
  for (TRadarNode* m : {marker, waypoint}) {
    m->SetProperty("IMAGE", "plain.tga");
    m->SetProperty("SELECTEDIMAGE", "chosen.tga");
  }
  struct Case {
    TRadarNode* marker;
    const char* selected;
    const char* image;
  };
  const Case cases[] = {
      {marker, "pirate", "chosen.tga"},
      {marker, "", "plain.tga"},
      {marker, "pirate_2", "plain.tga"},
      {waypoint, "pirate", "plain.tga"},
  };
  TBaseRenderUnit* ahead = Unit({0, 0, 100}, 0);
  for (const Case& c : cases) {
    c.marker->Place(ahead, ship, c.selected);
    EXPECT_EQ(c.marker->ImageName(), c.image) << c.marker->Name() << " with " << c.selected;
  }
}

TEST_F(Radar, TheTickFollowsTheObjectFromThePlayersShipAndItsSelection) {
  const D3DXVECTOR3 behind(0, 0, -500), origin(0, 0, 0);
  TBaseGameSceneObject* pirate = Object("pirate", &behind);
  TBaseGameSceneObject* pship = Object("pship", &origin);
  marker->SetProperty("IMAGE", "plain.tga");
  marker->SetProperty("SELECTEDIMAGE", "chosen.tga");
  marker->SetObject(pirate);
  marker->SetLeft(-1);
  // Without a player's ship nothing moves.
  marker->Tick(16);
  EXPECT_EQ(marker->Left(), -1);
  GameGlobals().player->setPShip(pship);
  marker->Tick(16);
  EXPECT_TRUE(marker->Visible());
  EXPECT_EQ(marker->Left(), 60);
  EXPECT_EQ(marker->ImageWidth(), 7);
  EXPECT_EQ(marker->ImageName(), "plain.tga");
  GameGlobals().player->selected->setValue(pirate);
  marker->Tick(16);
  EXPECT_EQ(marker->ImageName(), "chosen.tga");
  // An object that lost its render unit hides its marker instead of ending the game.
  pirate->SetBRUHex(nullptr);
  EXPECT_EQ(FirstReport([&] { marker->Tick(16); }), "");
  EXPECT_FALSE(marker->Visible());
}

TEST_F(Radar, RadarPropertiesReadAndCopyWithTheMarkerAndAMalformedNumberIsAFault) {
  marker->SetProperty("IMAGESIZE", "9");
  marker->SetProperty("BACKIMAGESIZE", "5");
  marker->SetProperty("BACKCOLOR", "80102030");
  TRadarNode* copy = Make<TRadarNode>("TRadarNode", "RadarMarker_copy", radar);
  marker->CopyTo(copy);
  copy->Place(Unit({0, 0, -10}, 0), ship, "");
  EXPECT_EQ(copy->ImageWidth(), 5);
  EXPECT_EQ(copy->ImageColour(), 0x80102030u);
  copy->Place(Unit({0, 0, 10}, 0), ship, "");
  EXPECT_EQ(copy->ImageWidth(), 9);
  EXPECT_EQ(copy->ImageLeft(), -4);
  EXPECT_EQ(FirstReport([&] { marker->SetProperty("VISIBLERANGE", "far"); }),
            "TRadarNode.SetProperty fault: control - RadarMarker_pirate, property - VISIBLERANGE, value - far");
  EXPECT_EQ(marker->VisibleRange(), 50000);
}

TEST_F(Radar, TheRadarNamesItsMarkersAfterTheirObjectsAndRefusesNone) {
  const D3DXVECTOR3 at(0, 0, 10);
  TBaseGameSceneObject* raider = Object("raider", &at);
  TRadarNode* m = radar->AddMarker("", raider, "TRadarNode");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Name(), "RadarMarker_raider");
  EXPECT_EQ(m->Object(), raider);
  const std::string handle = std::to_string(HandleRegistry().HandleOf(raider));
  radar->AddShipWaypointMarker("", handle, "TRadarNode");
  uint8_t fault = 0;
  EXPECT_NE(radar->ChildByName(fault, "RadarMarker_raider_cp", false), nullptr);
  const int children = radar->ChildCount();
  EXPECT_EQ(FirstReport([&] { radar->AddMarker("", nullptr, "TRadarNode"); }), "TRadar.AddMarker fault: _object=nil");
  EXPECT_EQ(radar->ChildCount(), children);
}

// A 200 x 150 map; its markers are bound to objects placed in the world.
class Map : public uitest::HudWorld {
 public:
  void SetUp() override {
    HudWorld::SetUp();
    map = Make<TMap>("TMap", "Map");
    map->SetWidth(200);
    map->SetHeight(150);
  }
  TMap* map = nullptr;
};

TEST_F(Map, MarkersSitAtTheTruncatedMappedPointWithTheWorldsYTurnedDown) {
  struct Case {
    const char* what;
    bool defaults;  // else angle 90, no offsets, scale 1
    D3DXVECTOR3 at;
    float mapX, mapY;
    int32_t left, top;
  };
  const Case cases[] = {
      // dx 90, scale 1/700: 701 x the single-precision scale is just over 1.
      {"defaults past one unit", true, {611, 701, 0}, 1, 1, 1, -1},
      // 700 x the scale is just under 1: truncated to 0.
      {"defaults just short", true, {610, 700, 0}, 0, 0, 0, 0},
      // Turned by 90 degrees, world +y is map +x; z takes no part.
      {"turned", false, {0, 5, 300}, 5, 0, 5, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (!c.defaults) map->SetMap("", 0, 0, 90, 1);
    const TMap::TMapPoint p = map->WorldToMap(c.at.x, c.at.y);
    EXPECT_EQ(p.x, c.mapX) << c.what;
    EXPECT_EQ(p.y, c.mapY) << c.what;
    const std::string name = "o" + std::to_string(++n);
    TMapNode* marker = map->AddMarker("marker_" + name, "", Object(name, &c.at));
    ASSERT_NE(marker, nullptr);
    marker->Tick(16);
    EXPECT_EQ(marker->Left(), c.left) << c.what;
    EXPECT_EQ(marker->Top(), c.top) << c.what;
  }
}

TEST_F(Map, OnlyTheText1MakesAMarkerStaticAndAStaticMarkerIsPlacedOnce) {
  struct Case {
    const char* value;
    const char* readBack;
  };
  const Case cases[] = {{"1", "1"}, {"true", "0"}, {"0", "0"}, {"", "0"}, {"01", "0"}};
  TMapNode* pattern = Make<TMapNode>("TMapNode", "MapPattern");
  for (const Case& c : cases) {
    pattern->SetProperty("STATIC", c.value);
    std::string v;
    pattern->GetProperty("STATIC", v);
    EXPECT_EQ(v, c.readBack) << c.value;
  }
  // A static marker stays where it was first put; a plain one follows.
  pattern->SetProperty("STATIC", "1");
  map->SetMap("", 0, 0, 0, 1);
  const D3DXVECTOR3 at(10, -20, 0);
  TBaseGameSceneObject* rock = Object("rock", &at);
  TMapNode* still = map->AddMarker("still", "MapPattern", rock);
  TMapNode* moving = map->AddMarker("moving", "", rock);
  ASSERT_TRUE(still && moving);
  EXPECT_EQ(still->Left(), 10);
  EXPECT_EQ(still->Top(), 20);
  rock->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(30, 40, 0));
  still->Tick(16);
  moving->Tick(16);
  EXPECT_EQ(still->Left(), 10);
  EXPECT_EQ(moving->Left(), 30);
  EXPECT_EQ(moving->Top(), -40);
  // Object markers go to the front of the map's children.
  EXPECT_EQ(map->GetChild(0), moving);
}

TEST_F(Map, APlainMarkerStaysWhereItWasPutWhateverTheMapsTransform) {
  map->SetMap("", 500, -300, 37, 0.25f);
  TSimpleNode* home = nullptr;
  map->AddMarkerAt("home", "", "", 30, 40);
  uint8_t fault = 0;
  home = map->ChildByName(fault, "home", false);
  auto* rect = home ? home->AsRect() : nullptr;
  ASSERT_NE(rect, nullptr);
  home->AsSens()->TickWalk(16);
  EXPECT_EQ(rect->Left(), 30);
  EXPECT_EQ(rect->Top(), 40);
  EXPECT_EQ(home->ClassName(), std::string("TMegaButton"));
}

TEST_F(Map, AnObjectMarkerShowsTheObjectsListIconOrQuestionMarks) {
  const D3DXVECTOR3 at(0, 0, 0);
  Object("plain", &at);
  Object("tagged", &at);
  Lua("engine_AddVar('obj.tagged', 'list_icon', 'TGameObjectStringParam')");
  Lua("engine_SetVar('obj.tagged.list_icon', 'icons/tag.tga')");
  map->AddMarkerAt("m_plain", "", "plain", 0, 0);
  map->AddMarkerAt("m_tagged", "", "tagged", 0, 0);
  uint8_t fault = 0;
  EXPECT_EQ(dynamic_cast<TMapNode*>(map->ChildByName(fault, "m_plain", false))->ImageName(), "???");
  EXPECT_EQ(dynamic_cast<TMapNode*>(map->ChildByName(fault, "m_tagged", false))->ImageName(), "icons/tag.tga");
  EXPECT_EQ(FirstReport([&] { map->AddMarker("none", "", nullptr); }), "TMap.AddMarker fault: _object=nil");
}

// The services reach the desktop's bound radar and map.
TEST_F(Map, TheServicesMakeMoveAndDeleteMarkersOnTheBoundPanels) {
  TRadar* radar = Make<TRadar>("TRadar", "Radar");
  Make<TImageNode>("TImageNode", "TacticMap", map);
  Make<TRadarNode>("TRadarNode", "RadarLabel_enemy");
  // Bound as the desktop's upload binds them.
  for (size_t i = 0; i < std::size(TDeskTop::kBoundControls); ++i) {
    const std::string bound = TDeskTop::kBoundControls[i];
    if (bound == "Radar") desk->boundControls[i].Set(radar);
    if (bound == "Map") desk->boundControls[i].Set(map);
  }
  ASSERT_EQ(DesktopRadar(), radar);
  ASSERT_EQ(DesktopMap(), map);
  const D3DXVECTOR3 at(0, 5, 0);
  Object("pirate", &at);
  // The object's render unit (its "hex") is no object of "obj": no marker.
  EXPECT_EQ(FirstReport([&] { Lua("engine_Serv('RADAR', 'ADD', 'RadarLabel_enemy', engine_GetVar('obj.pirate.hex'))"); }),
            "TRadar.AddMarker fault: _object=nil");
  Lua("engine_Serv('RADAR', 'ADD', 'RadarLabel_enemy', engine_GetHex('obj.pirate'))");
  uint8_t fault = 0;
  auto* marker = dynamic_cast<TRadarNode*>(radar->ChildByName(fault, "RadarMarker_pirate", false));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->Pattern()->Name(), "RadarLabel_enemy");
  Lua("engine_Serv('MAP', 'SET', '', '0', '0', '90', '1')");
  Lua("engine_Serv('MAP', 'ADD', 'pirate_mark', '', 'pirate')");
  Lua("engine_Serv('MAP', 'ADD', 'flag', '', '', '12', 'x')");
  auto* mark = dynamic_cast<TMapNode*>(map->ChildByName(fault, "pirate_mark", false));
  ASSERT_NE(mark, nullptr);
  mark->Tick(16);
  EXPECT_EQ(mark->Left(), 5);
  TSimpleNode* flag = map->ChildByName(fault, "flag", false);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->AsRect()->Left(), 12);
  EXPECT_EQ(flag->AsRect()->Top(), 0);
  Lua("engine_Serv('MAP', 'DEL', 'flag')");
  EXPECT_EQ(map->ChildByName(fault, "flag", false), nullptr);
}

}  // namespace
