/*
 * Builds the tree of system nodes under the root "_G" in two stages and fills the table of game
 * classes. CreateGameRoot registers the classes, then makes the root and its first children;
 * CreateGameLists hangs the remaining lists on that root and must come after it, since without a
 * root it makes nothing. Both work through the shared GameRoot and GameGlobals, where other code
 * finds the main nodes, and once their work is done a repeated call changes nothing.
 */
#include "game/ge_gameroot.h"

#include "core/ScriptIo.h"

#include "game/ge_ai.h"
#include "game/ge_followers.h"
#include "game/ge_effects.h"
#include "game/ge_events.h"
#include "game/ge_fxlinks.h"
#include "game/ge_bullet.h"
#include "game/ge_damage.h"
#include "game/ge_guns.h"
#include "game/ge_rockets.h"
#include "game/ge_items.h"
#include "game/ge_regimes.h"
#include "game/ge_cockpit.h"
#include "game/ge_camtracks.h"
#include "game/ge_lists.h"
#include "game/ge_mesh.h"
#include "game/ge_gameobject.h"
#include "game/ge_sceneobject.h"
#include "game/ge_settings.h"
#include "game/ge_statistics.h"
#include "game/ge_tasks.h"
#include "game/ge_triggers.h"
#include "game/ge_turret.h"
#include "game/ge_regen.h"
#include "game/ge_worldlists.h"

namespace {
// A node start-up makes under "_G": never deleted or moved.
template <class T>
T* System(T* node) {
  // Marks the node and hands it back, so that it can be made, marked and stored in one expression.
  node->MarkSystemNode();
  return node;
}
// A game list that holds entries it does not parent.
template <class T>
T* EntryList(T* node) {
  // Such a node gets both marks: it is a system node as well as an entry list.
  System(node)->MarkEntryList();
  return node;
}
}  // namespace

void CreateGameRoot() {
  // An existing root means the work is done; a second tree would turn GameGlobals to new nodes and
  // cut off the first.
  if (GameRoot()) return;
  RegisterGameObjectClasses();
  SetJudgedFileTest(JudgedDataFile);
  // GameRoot() gives a reference, so this stores the root for other code before the first child is
  // made.
  TGlobalObjects* g = GameRoot() = new TGlobalObjects("_G", nullptr);
  TGameGlobals& gg = GameGlobals();
  gg.ini = System(new tGameIniTable("ini", g));
  System(new TGameSystem("gameSystem", g));
  gg.bal = System(new TGameConstants("bal", g));
  System(new TGamePartsList("parts", g));
}

void CreateGameLists() {
  TGlobalObjects* g = GameRoot();
  TGameGlobals& gg = GameGlobals();
  // gg.obj marks the lists as made. A call before CreateGameRoot leaves it null, so a later call
  // can still build them.
  if (!g || gg.obj) return;
  gg.obj = System(new TGameObjects("obj", g));
  System(new TBaseGameObjectList("fractions", g));
  System(new TBaseGameObjectList("items", g));
  gg.deleted = EntryList(new tDeletedObjects("deleted", g));
  gg.created = EntryList(new tTickedObjects("created", g));
  gg.created2 = EntryList(new tTickedObjects("created2", g));
  gg.packed = EntryList(new TPackedObjects("packed", g));
  gg.linked = EntryList(new TGameLinkersManager("linked", g));
  System(new TGameScene("scene", g));
  gg.sequences = System(new TGameTaskSequences("sequences", g));
  gg.mesh = System(new TGameMeshTable("mesh", g));
  System(new TBaseGameObjectList("spaceobj", g));
  System(new TCameraPlayer("cameraPlayer", g));
  gg.ticked = EntryList(new tTickedObjects("ticked", g));
  gg.targetedObjects = EntryList(new TGameTargetedObjects("targetedObjects", g));
  gg.gameDetectors = EntryList(new TGameDetectors("gameDetectors", g));
  gg.playerSettings = System(new TPlayerSettings("playerSettings", g));
  gg.player = System(new TPlayer("player", g));
  // The scripts see the player as the global "player".
  gg.player->UpdateToScript("player");
}

void RegisterGameObjectClasses() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a call from within one of them would return at once.
  done = true;
  // The text is the name FindGameClass searches by, as the guns do for their projectiles and
  // damage effects, so it has to match the names used there.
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
  RegisterMeshClasses();
  RegisterGameClass<TBaseGameSceneObject>("TBaseGameSceneObject");
  RegisterEffectClasses();
  RegisterFxLinkClasses();
  RegisterFractionClasses();
  RegisterStatisticsClasses();
  RegisterItemClasses();
  RegisterRegimeClasses();
  RegisterCockpitClasses();
  RegisterPlayerClasses();
  RegisterDamageClasses();
  RegisterGunClasses();
  RegisterBulletClasses();
  RegisterRocketClasses();
  RegisterGameClass<TGameObject>("TGameObject");
  RegisterTaskClasses();
  RegisterAiClasses();
  RegisterTurretClasses();
  RegisterRegenClasses();
  RegisterFollowerClasses();
  RegisterTriggerClasses();
  RegisterSceneClasses();
  RegisterCameraTrackClasses();
}
