/*
 * Loads and unloads the game world on two levels: a subsystem prepares ship, camera, map and
 * planet system and then loads its chosen locations, and a location loads its model and has
 * objects created from its helper tables. Much of the work is done by Lua functions called by
 * name, while the object tree holds the settings and the loaded flags. Loading and starting a
 * location are separate: LoadFunc activates onLoad, and its callback StartFunc later sets camera,
 * control and the ship's position. The player's loadedLocations list is kept in step with loading
 * and unloading, and decides what a saved game brings back.
 */
#include "game/ge_scene.h"

#include <string_view>

#include "core/EngineCalls.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/Errors.h"
#include "core/Handles.h"
#include "game/ge_camera.h"
#include "game/ge_camtracks.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "game/ge_services.h"
#include "game/ge_settings.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

// A statement the scripts define; failures go to the error log.
void Run(const std::string& statement) { GameRunLua(statement); }

void UpdateLoadingBar() { GameWorldServices().updateLoadingBar(); }

// Null before the game root exists or when the node is missing, so callers test the result.
TCameraPlayer* CameraPlayerNode() {
  return GameRoot() ? dynamic_cast<TCameraPlayer*>(GameRoot()->Find("cameraPlayer")) : nullptr;
}

TBaseGameSceneObject* PlayerShipObject() { return dynamic_cast<TBaseGameSceneObject*>(PlayerShip()); }

// The trigger of the player's model.
void AddSceneTrigger() { CallScriptFunction("addTrigger", TScriptTable{{"id", "Scene"}, {"max_name", "model:player"}}); }

}  // namespace

// Builds the call as source text for code that runs later: function f with arguments a and b
// becomes f(a,b), each argument quoted by LuaQuote, and an empty list gives f(). Numbers would
// arrive as quoted strings too.
std::string ScriptCall(TScriptFunction function, std::initializer_list<std::string> arguments) {
  std::string s = std::string(function.Name()) + "(";
  bool first = true;
  for (const std::string& a : arguments) {
    if (!first) s += ",";
    s += LuaQuote(a);
    first = false;
  }
  return s + ")";
}

// ---- helper tables ----

TGameHelperList::TGameHelperList(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}
TGameHelperList::TGameHelperList(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// A location's loading walks all four tables; a subsystem's loading walks only mesh.
void TGameHelperList::MakeChildren() {
  gen = Part(new TBaseGameObjectList("gen", this));
  trigger = Part(new TBaseGameObjectList("trigger", this));
  anchor = Part(new TBaseGameObjectList("anchor", this));
  mesh = Part(new TBaseGameObjectList("mesh", this));
}

// visit receives an id and a kind. A plain entry "rock" gives "rock" for both, while a group
// "rock" with members "1" and "2" gives the ids "rock1" and "rock2", both of the kind "rock". A
// null or childless table visits nothing.
void TGameHelperList::ForEachEntry(
    TBaseGameObject* table, const std::function<void(const std::string&, const std::string&)>& visit) const {
  if (!table || !table->Children()) return;
  // The walks below may run scripts that add to the tables: a copy of the list.
  const std::vector<TBaseGameObject*> entries(table->Children()->begin(), table->Children()->end());
  for (TBaseGameObject* e : entries) {
    if (!e) continue;
    // A group is a plain list holding entries; anything else is an entry.
    const bool group = std::string_view(e->ClassName()) == "TBaseGameObjectList" && e->Children() &&
                       !e->Children()->empty();
    // The class name is compared exactly, so a list of a derived class is an entry, and so is a
    // plain list without children.
    if (!group) {
      visit(e->Name(), e->Name());
      continue;
    }
    // Copied for the same reason as the outer list: visit may add to the group being walked.
    const std::vector<TBaseGameObject*> members(e->Children()->begin(), e->Children()->end());
    for (TBaseGameObject* m : members)
      if (m) visit(e->Name() + m->Name(), e->Name());
  }
}

// ---- minimap ----

TGameMinimap::TGameMinimap(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}
TGameMinimap::TGameMinimap(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameMinimap::MakeChildren() {
  image = Part(new TGameObjectStringParam("image", this));
  dx = Part(new TGameObjectIntParam("dx", this));
  dy = Part(new TGameObjectIntParam("dy", this));
  angle = Part(new TGameObjectSubParam("angle", this));
  scale = Part(new TGameObjectSubParam("scale", this));
  // The scale is a divisor: PassMinimapToMap hands on 1/scale, so this default gives 0.001.
  scale->setValue(1000);
}

// ---- location ----

TGameLocation::TGameLocation(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}
TGameLocation::TGameLocation(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameLocation::MakeChildren() {
  // Made first, because onLoad is created underneath it.
  events = Part(new TGameEventList("events", this));
  onLoad = Part(new TonLoad("onLoad", events));
  onLoad->SetCallback([this](TEngineObject* o, TEngineObject* d) { StartFunc(o, d); });
  // The part "name" is separate from the object's own Name(), and it is Name() that loading,
  // unloading and the script calls use.
  locName = Part(new TGameObjectStringParam("name", this));
  description = Part(new TGameObjectStringParam("description", this));
  mesh = Part(new TGameObjectStringParam("mesh", this));
  helper = Part(new TGameObjectStringParam("helper", this));
  loaded = Part(new TGameObjectIntParam("loaded", this));
  hex = Part(new TGameObjectStringParam("hex", this));
  helperHex = Part(new TGameObjectStringParam("helperHex", this));
  radius = Part(new TGameObjectSubParam("radius", this));
  subsystem = Part(new TGameObjectStringParam("subsystem", this));
  saveFileName = Part(new TGameObjectStringParam("saveFileName", this));
  // These method parts make the loading functions reachable through the object tree. Their lambdas
  // hold this, so they must not outlive the location.
  load = Part(new TGameObjectMethodParam("load", this));
  load->setValue([this] { LoadFunc(); });
  unload = Part(new TGameObjectMethodParam("unload", this));
  unload->setValue([this] { UnloadFunc(); });
  beginLoad = Part(new TGameObjectMethodParam("beginLoad", this));
  beginLoad->setValue([this] { BeginLoadFunc(); });
  helpers = Part(new TGameHelperList("helpers", this));
  isCutScene = Part(new TGameObjectIntParam("isCutScene", this));
  isNormalLocation = Part(new TGameObjectIntParam("isNormalLocation", this));
  subtitles = Part(new TGameObjectStringParam("subtitles", this));
}

// Two steps up, since a location sits in its subsystem's "locations" list. Null for a location
// kept elsewhere, which the callers allow for.
TGameSubsystem* TGameLocation::Subsystem() const {
  return Parent() ? dynamic_cast<TGameSubsystem*>(Parent()->Parent()) : nullptr;
}

void TGameLocation::BeginLoadFunc() {
  TGameSubsystem* sys = Subsystem();
  // Inside a station or background subsystem the request is dropped without a message.
  if (sys && (sys->IsStation() || sys->IsBackground())) return;
  // With both flags set the cutscene way wins. A location with neither flag is loaded directly,
  // without going through the script function.
  if (isCutScene->Value() == 1) {
    // The code toBlack runs once the screen is black, handed to it as text.
    CallScriptFunction("toBlack", ScriptCall("realLoadLocation", {Name()}));
  } else if (isNormalLocation->Value() == 1) {
    if (LuaMachine()) LuaMachine()->Call("realLoadLocation", {Name()});
  } else {
    LoadFunc();
  }
}

// Does the loading at once but leaves camera, control and the ship's position to StartFunc. The
// steps build on each other: the model's handle goes into hex, and the script calls after it take
// it from there.
void TGameLocation::LoadFunc() {
  const std::string name = Name();
  // 1-2. A repeated load is logged and done again.
  if (loaded->Value() == 1)
    ReportError("TGameLocation.LoadFunc error: попытка повторной загрузки локации " + GetChainName(), "l");
  // Raised before the scripts below run, so they already see the location as loaded.
  loaded->setValue(1);
  // For a location "dock" this gives "location:dock", the helper name the model is assigned to
  // further down.
  helper->setValue("location:" + name);
  // 3. The location's model.
  hex->setValue(ScriptFunctionText("engine_LoadLocation", mesh->Value()));
  // 4. Its files and helpers.
  TGameSubsystem* sys = Subsystem();
  // Empty for a location outside a subsystem; the scripts are called all the same.
  const std::string sysName = sys ? sys->Name() : std::string();
  CallScriptFunction("loadLocationFiles", name);
  UpdateLoadingBar();
  CallScriptFunction("engine_AssignLocationToUHelper", hex->Value(), helper->Value());
  UpdateLoadingBar();
  CallScriptFunction("updateLocalHelpers", sysName, name, hex->Value());
  UpdateLoadingBar();
  // 5. Objects, triggers and anchors from the helper tables.
  helpers->ForEachEntry(helpers->mesh, [&](const std::string& id, const std::string& kind) {
    // Members of a group share a model: member "1" of the group "rock" becomes object "rock1" with
    // the spacemodel "rock" and the max_name "mesh:rock1".
    CallScriptFunction("CreateObj", TScriptTable{{"id", id},
                                                 {"class", "scenic"},
                                                 {"spacemodel", kind},
                                                 {"max_name", "mesh:" + id},
                                                 {"location", name},
                                                 {"selectable", 0},
                                                 {"fract_cost", 0},
                                                 {"indestructable", 3}});
  });
  helpers->ForEachEntry(helpers->gen, [&](const std::string& id, const std::string& kind) {
    // Here the kind chooses the class, not the model. The location entry ties the object to this
    // place: UnloadFunc finds what to remove by comparing it with the location's name.
    CallScriptFunction("CreateObj",
                       TScriptTable{{"id", id}, {"class", kind}, {"max_name", "gen:" + id}, {"location", name}});
  });
  helpers->ForEachEntry(helpers->trigger, [&](const std::string& id, const std::string&) {
    CallScriptFunction("addTrigger",
                       TScriptTable{{"SOClass", 12}, {"id", id}, {"max_name", "trigger:" + id}, {"location", name}});
  });
  helpers->ForEachEntry(helpers->anchor, [&](const std::string& id, const std::string&) {
    // Anchors go through the same script function as triggers and differ in the SOClass number and
    // the name prefix.
    CallScriptFunction("addTrigger",
                       TScriptTable{{"SOClass", 13}, {"id", id}, {"max_name", "anchor:" + id}, {"location", name}});
  });
  // 6. Recorded for the save game; started next frame.
  if (TPlayer* player = GameGlobals().player) player->addLoadedLocation(name);
  // Activated last, when the model and the objects of the tables have been requested, since
  // StartFunc looks for the start helper in the loaded model.
  onLoad->Activate();
}

// The player, the ship, the subsystem and the camera may each be null here, so every step tests
// what it uses. Station and background outrank the location's own flags, and a location with
// neither flag in an ordinary subsystem leaves camera and control as they were.
void TGameLocation::StartFunc(TEngineObject*, TEngineObject*) {
  TPlayer* player = GameGlobals().player;
  TGameSubsystem* sys = Subsystem();
  TBaseGameSceneObject* ship = PlayerShipObject();
  // 1. A fresh camera track.
  if (TCameraPlayer* cameras = CameraPlayerNode()) cameras->Clear();
  CallScriptFunction("engine_Execute", "cameraPlayer", "newTrack", "track2");
  // 2. Camera and control by the kind of subsystem and location.
  if (sys && sys->IsStation()) {
    if (player) player->selfShipControl->setValue(0);
    if (GameCamera() && ship) GameCamera()->StartLookAround(ship->GetBRUHex(), 90, 300, 400);
  } else if (sys && sys->IsBackground()) {
    if (player) player->selfShipControl->setValue(0);
  } else if (isCutScene->Value() == 1) {
    // The code toBlack runs once the screen is black, handed to it as text.
    CallScriptFunction("toBlack", "toWideScreen()", TScriptTable{{"NoMute", 1}});
    if (!subtitles->Value().empty() && LuaMachine()) {
      // The two parts are joined with nothing between them, so a separator has to be part of one
      // of them.
      const std::string file = EvalLuaString("paths.data") + subtitles->Value();
      // Two values for one file name: the table itself goes first as self, as Lua's
      // iSubtitles:Start(file) would pass it.
      LuaMachine()->Call("iSubtitles.Start", 2, [&](lua_State* L) {
        lua_getglobal(L, "iSubtitles");
        lua_pushstring(L, file.c_str());
      });
    }
  } else if (isNormalLocation->Value() == 1) {
    if (GameCamera()) {
      GameCamera()->ResetFreeLookMode();
      GameCamera()->StopLookAround();
    }
    if (ship) {
      if (GameCamera()) GameCamera()->SetLookAtObject(ship->GetBRUHex());
      CallScriptFunction("camera.fluctuation");
      // Control is given back only when there is a ship to steer.
      if (player) player->selfShipControl->setValue(1);
      if (sys) sys->PassMinimapToMap();
    }
  }
  // 3. The player's ship to the location's start.
  if (ship && ship->GetBRUHex() && !hex->Value().empty()) {
    // The location's helpers are its universal helpers (those its objects
    // stand at); a plain helper of the model serves as well.
    auto* unit = ObjectFromHandleText<TBaseRenderUnit>(hex->Value());
    // If neither lookup finds "mission:start" this stays null and the ship is not moved.
    TBaseRenderUnit* start = nullptr;
    if (unit && !unit->GetUHelper("mission:start", start)) unit->GetHelper("mission:start", start);
    if (start && LuaMachine())
      LuaMachine()->Call("engine_PhCommand",
                         {ship->Name(), "teleport", "", std::to_string(HandleRegistry().HandleOf(start))});
  }
  // 4. The scene trigger anew.
  if (TBaseGameObject* obj = GameGlobals().obj)
    if (TBaseGameObject* scene = obj->Find("Scene")) {
      // The old trigger goes before the new one is added, so that two with the id "Scene" do not
      // stand side by side. Where there is none, none is added.
      scene->Destroy();
      AddSceneTrigger();
    }
  // 5. The location's own scripts, found by name in the table "loc".
  if (LuaMachine()) {
    LuaMachine()->CallFormed(kLocationNpc, Name(), 0, [](lua_State*) {});
    LuaMachine()->CallFormed(kLocationStartScript, Name(), 0, [](lua_State*) {});
  }
  // 6.
  if (sys) sys->onLoad->Activate();
}

// Removes the scene objects of "obj" whose location equals this name. The player's ship is spared
// even when its own location matches.
void TGameLocation::UnloadFunc() {
  if (loaded->Value() == 0) {
    ReportError("TGameLocation.UnloadFunc error: попытка выгрузки незагруженной локации " + GetChainName(), "l");
    // Unlike a repeated load, which is logged and carried out, a repeated unload stops here.
    return;
  }
  loaded->setValue(0);
  const std::string name = Name();
  TBaseGameObject* ship = PlayerShip();
  if (TBaseGameObject* obj = GameGlobals().obj; obj && obj->Children()) {
    // Walked as a copy, because destroying an object can change the list it sits in.
    const std::vector<TBaseGameObject*> objects(obj->Children()->begin(), obj->Children()->end());
    for (TBaseGameObject* o : objects) {
      auto* scene = dynamic_cast<TBaseGameSceneObject*>(o);
      if (!scene || o == ship || o->IsDeleted() || scene->location->Value() != name) continue;
      o->Destroy();
    }
  }
  // Takes back the entry LoadFunc made; left in, it would have the location loaded again by the
  // subsystem's LoadFunc.
  if (TPlayer* player = GameGlobals().player) player->removeLoadedLocation(name);
}

// ---- subsystem ----

TGameSubsystem::TGameSubsystem(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}
TGameSubsystem::TGameSubsystem(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameSubsystem::MakeChildren() {
  load = Part(new TGameObjectMethodParam("load", this));
  load->setValue([this] { LoadFunc(); });
  unload = Part(new TGameObjectMethodParam("unload", this));
  unload->setValue([this] { UnloadFunc(); });
  locations = Part(new TBaseGameObjectList("locations", this));
  // Children made here without a class of their own become locations, the type that loading and
  // unloading look for.
  locations->SetDefaultChildClass("TGameLocation");
  helpers = Part(new TGameHelperList("helpers", this));
  mesh = Part(new TGameObjectStringParam("mesh", this));
  isInstation = Part(new TGameObjectIntParam("isInstation", this));
  isBackgroundRoot = Part(new TGameObjectIntParam("isBackgroundRoot", this));
  isBackgroundCredits = Part(new TGameObjectIntParam("isBackgroundCredits", this));
  onLoad = Part(new TonLoad("onLoad", this));
  // The callback is deliberately present but does nothing; StartFunc activates this event as its
  // last step.
  onLoad->SetCallback([](TEngineObject*, TEngineObject*) {});
  minimap = Part(new TGameMinimap("minimap", this));
}

// Image, offsets and angle are passed on as stored and only the scale is inverted: 500 becomes
// 0.002.
void TGameSubsystem::PassMinimapToMap() {
  const float divisor = minimap->scale->Value();
  // A scale of 0 would spread the map without end: the map keeps the one it has.
  if (divisor == 0) {
    ReportError("TGameSubsystem.PassMinimapToMap: minimap scale 0 in " + GetChainName(), "");
    return;
  }
  GameWorldServices().setTacticalMap(minimap->image->Value(), minimap->dx->Value(), minimap->dy->Value(),
                                     minimap->angle->Value(), 1.0f / divisor);
}

// Runs from the general to the particular: the ship is stripped, the player and scripts are told
// the new subsystem, the space around is built, and only then are locations loaded. The repeated
// loading bar calls merely mark progress between steps.
void TGameSubsystem::LoadFunc() {
  TPlayer* player = GameGlobals().player;
  // 1. The player's ship loses its effects and its items.
  if (player) player->selfShipControl->setValue(0);
  if (auto* ship = PlayerShipObject()) {
    if (ship->effects) ship->effects->DestroyChildren();
    // The slots themselves stay; only their item links are emptied.
    if (TBaseGameObject* slots = ship->Find("slots"); slots && slots->Children())
      for (TBaseGameObject* s : *slots->Children())
        if (auto* slot = dynamic_cast<TGameSlot*>(s))
          if (auto* item = dynamic_cast<TGameItemLink*>(slot->Find("item"))) item->setValue(nullptr);
  }
  // 2.
  if (player) player->setPShip(nullptr);
  // 3. Loading bar, camera tracks, map.
  UpdateLoadingBar();
  if (TCameraPlayer* cameras = CameraPlayerNode()) cameras->Stop();
  PassMinimapToMap();
  UpdateLoadingBar();
  // 4. The subsystem the player is in.
  if (player) player->subsystem->setValue(Name());
  // The script side keeps its own copy of the value just set on the player, so both must change
  // together. The name is quoted because it is pasted into a statement.
  Run("player.subsystem=" + LuaQuote(Name()));
  UpdateLoadingBar();
  // 5. Planet system, spheres, helpers, the scene trigger.
  if (LuaMachine()) {
    LuaMachine()->Call("engine_CreatePlanetSystem", {mesh->Value()});
    UpdateLoadingBar();
    LuaMachine()->Call("updateLocSpheres", {Name()});
    UpdateLoadingBar();
    LuaMachine()->Call("updateGlobalHelpers", {Name()});
    UpdateLoadingBar();
  }
  // Must be there before the locations start, since StartFunc renews the trigger only if it finds
  // one.
  AddSceneTrigger();
  UpdateLoadingBar();
  // 6. Global objects.
  const std::string global = GameGlobals().ini ? GameGlobals().ini->GetParam("loadGlobalObjects") : std::string();
  // The setting is compared as text: missing, empty or "0" means no global objects, and any other
  // text, "00" included, creates them.
  if (!global.empty() && global != "0") {
    helpers->ForEachEntry(helpers->mesh, [&](const std::string& id, const std::string& kind) {
      // These objects belong to the subsystem as a whole, so no location is passed, unlike in a
      // location's own tables.
      CallScriptFunction("createGlobalObj", TScriptTable{{"id", id},
                                                         {"class", "planet"},
                                                         {"spacemodel", kind},
                                                         {"max_name", "mesh:" + id},
                                                         {"selectable", 0},
                                                         {"indestructable", 3}});
    });
    UpdateLoadingBar();
  }
  // 7. Locations: those of the saved game, or those marked loaded.
  std::vector<TGameLocation*> toLoad;
  // An unloaded location leaves an empty slot behind: only entries count.
  const bool saved = player && player->loadedLocations->ChildCount() > 0;
  if (locations->Children())
    for (TBaseGameObject* c : *locations->Children()) {
      auto* loc = dynamic_cast<TGameLocation*>(c);
      if (!loc) continue;
      // A saved list replaces the flags altogether: if it names A while B is marked loaded, only A
      // is loaded.
      const bool wanted = saved ? player->loadedLocations->Find(loc->Name()) != nullptr : loc->loaded->Value() == 1;
      if (wanted) toLoad.push_back(loc);
    }
  // Loading waits until the choice is complete, because LoadFunc adds to the very list the choice
  // is made from.
  for (TGameLocation* loc : toLoad) {
    // A marked location carries the flag before it has been loaded at all; left at 1, LoadFunc
    // would log a repeated load.
    loc->loaded->setValue(0);
    loc->LoadFunc();
    UpdateLoadingBar();
  }
  // 8.
  CallScriptFunction("addPlayerShip");
  UpdateLoadingBar();
}

// The three ship regimes go back to the base one before any location is taken away. Locations not
// marked loaded are passed over, which keeps their UnloadFunc from logging an error.
void TGameSubsystem::UnloadFunc() {
  if (TPlayer* player = GameGlobals().player) {
    player->setPShipRegime("TPlayerShipBaseRegime");
    player->setPShipRegime2("TPlayerShipBaseRegime");
    player->setPShipRegimeForsage("TPlayerShipBaseRegime");
  }
  if (!locations->Children()) return;
  // A copy again, since unloading may change the list; empty slots fail the cast and are skipped.
  const std::vector<TBaseGameObject*> all(locations->Children()->begin(), locations->Children()->end());
  for (TBaseGameObject* c : all)
    if (auto* loc = dynamic_cast<TGameLocation*>(c); loc && loc->loaded->Value() == 1) loc->UnloadFunc();
}

// ---- scene ----

TGameScene::TGameScene(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  // Set in both constructors, so that children get the subsystem class whichever way the scene was
  // made.
  SetDefaultChildClass("TGameSubsystem");
}
TGameScene::TGameScene(TBlank b) : TBaseGameObjectList(b) { SetDefaultChildClass("TGameSubsystem"); }

void RegisterSceneClasses() {
  RegisterGameClass<TGameScene>("TGameScene");
  RegisterGameClass<TGameSubsystem>("TGameSubsystem");
  RegisterGameClass<TGameLocation>("TGameLocation");
  RegisterGameClass<TGameMinimap>("TGameMinimap");
  RegisterGameClass<TGameHelperList>("TGameHelperList");
}
