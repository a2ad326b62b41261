#include "game/ge_gameroot.h"

#include "game/ge_events.h"
#include "game/ge_lists.h"
#include "game/ge_settings.h"
#include "game/ge_worldlists.h"

void CreateGameRoot() {
  if (GameRoot()) return;
  RegisterGameObjectClasses();
  TGlobalObjects* g = GameRoot() = new TGlobalObjects("_G", nullptr);
  new tGameIniTable("ini", g);
  new TGameSystem("gameSystem", g);
  new TGameConstants("bal", g);
  new TGamePartsList("parts", g);
  BindGameGlobals();
}

void CreateGameLists() {
  TGlobalObjects* g = GameRoot();
  if (!g || GameList("obj")) return;
  new TGameObjects("obj", g);
  new TBaseGameObjectList("fractions", g);
  new TBaseGameObjectList("items", g);
  new tDeletedObjects("deleted", g);
  new tTickedObjects("created", g);
  new tTickedObjects("created2", g);
  new TPackedObjects("packed", g);
  new TGameLinkersManager("linked", g);
  new TGameScene("scene", g);
  new TGameTaskSequences("sequences", g);
  new TGameMeshTable("mesh", g);
  new TBaseGameObjectList("spaceobj", g);
  new TCameraPlayer("cameraPlayer", g);
  new tTickedObjects("ticked", g);
  new TGameTargetedObjects("targetedObjects", g);
  new TGameDetectors("gameDetectors", g);
  new TPlayerSettings("playerSettings", g);
  new TPlayer("player", g);
  BindGameGlobals();
}

void RegisterGameObjectClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterGameClass<TBaseGameObject>("TBaseGameObject");
  RegisterGameClass<TBaseGameObjectList>("TBaseGameObjectList");
  RegisterGameClass<TGameMinMaxParam>("TGameMinMaxParam");
  RegisterGameClass<TGameObjectCurSubParam>("TGameObjectCurSubParam");
  RegisterGameClass<TGameObjectParam>("TGameObjectParam");
  RegisterGameClass<TGameObjectStringParam>("TGameObjectStringParam");
  RegisterGameClass<TGameObjectSubParam>("TGameObjectSubParam");
  RegisterGameClass<TGameObjectIntParam>("TGameObjectIntParam");
  RegisterGameClass<TGameObjectVectorParam>("TGameObjectVectorParam");
  RegisterGameClass<TGameObjectInvisibilityParam>("TGameObjectInvisibilityParam");
  RegisterGameClass<TGameEventList>("TGameEventList");
  RegisterGameClass<TGameEvent>("TGameEvent");
  RegisterGameClass<TGameEventManager>("TGameEventManager");
}
