#include "game/ge_player.h"

#include <fcntl.h>
#include <lua5.1/lua.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "core/Errors.h"
#include "core/EngineCalls.h"
#include "core/GameChance.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/local.h"
#include "core/logFile.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "game/ge_ai.h"
#include "game/ge_cockpit.h"
#include "game/ge_events.h"
#include "game/ge_followers.h"
#include "game/ge_items.h"
#include "game/ge_lists.h"
#include "game/ge_lookups.h"
#include "game/ge_parts.h"
#include "game/ge_profiles.h"
#include "game/ge_regimes.h"
#include "game/ge_sceneobject.h"
#include "game/ge_settings.h"
#include "game/ge_statistics.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_TEngine.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "core/ge_system.h"
#include "game/ge_services.h"
#include "platform/FileRecord.h"
#include "platform/ReplacingWrite.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultProfile = "default";
constexpr const char* kDefaultProfileRefused =
    "TPlayer.saveProfile error: сохранять дефолтный профиль игрока НЕЛЬЗЯ!!!!! и сейвы туда записывать НЕЛЬЗЯ!!!";
// How many numbers a new save id tries before the profile is said to have none free.
constexpr int kSaveIdTries = 1 << 20;


TPlayerSettings* Settings() { return GameGlobals().playerSettings; }

std::string IniText(const char* key) { return GameGlobals().ini ? GameGlobals().ini->GetParam(key) : std::string(); }
void SetIniText(const char* key, const std::string& v) {
  if (GameGlobals().ini) GameGlobals().ini->SetParam(key, v);
}

// A value the scripts hold (a global, or a field of a global table) as it
// stands now, and the call that puts it back as it was (through the Lua
// API, raw): what a load tells the scripts at once is told back when the
// load is refused.
std::function<void()> KeptScriptValue(const char* global, const char* field = nullptr) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return [] {};
  const int top = lua_gettop(L);
  lua_pushstring(L, global);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (field) {
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      return [] {};
    }
    lua_pushstring(L, field);
    lua_rawget(L, -2);
  }
  // The value is held in the registry until the load ends.
  std::shared_ptr<int> ref(new int(luaL_ref(L, LUA_REGISTRYINDEX)), [L](int* r) {
    luaL_unref(L, LUA_REGISTRYINDEX, *r);
    delete r;
  });
  lua_settop(L, top);
  return [L, ref, global = std::string(global), field = std::string(field ? field : "")] {
    const int top = lua_gettop(L);
    if (field.empty()) {
      lua_pushstring(L, global.c_str());
      lua_rawgeti(L, LUA_REGISTRYINDEX, *ref);
      lua_rawset(L, LUA_GLOBALSINDEX);
    } else {
      lua_pushstring(L, global.c_str());
      lua_rawget(L, LUA_GLOBALSINDEX);
      if (lua_istable(L, -1)) {
        lua_pushstring(L, field.c_str());
        lua_rawgeti(L, LUA_REGISTRYINDEX, *ref);
        lua_rawset(L, -3);
      }
    }
    lua_settop(L, top);
  };
}

// A field of a script table set through the Lua API: a text, or nil.
void SetScriptField(const char* table, const char* key, const std::string* value) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return;
  const int top = lua_gettop(L);
  lua_getglobal(L, table);
  if (lua_istable(L, -1)) {
    if (value)
      lua_pushlstring(L, value->data(), value->size());
    else
      lua_pushnil(L);
    lua_setfield(L, -2, key);
  }
  lua_settop(L, top);
}

TGameEvent* ShipEvent(TBaseGameObject* ship, const char* name) {
  TBaseGameObject* events = ship ? ship->Find("events") : nullptr;
  return events ? dynamic_cast<TGameEvent*>(events->Find(name)) : nullptr;
}

// The link of the ship (or of its AI model) with the name, or null.
void SetLinkOf(TBaseGameObject* holder, const char* name, TEngineObject* value) {
  TBaseGameObject* link = holder ? holder->Find(name) : nullptr;
  if (auto* l = dynamic_cast<TGameObjectLinkParam*>(link)) l->setValue(value);
  if (auto* l = dynamic_cast<TGameObjectFreeLink*>(link)) l->setValue(value);
}

// The ship's AI model relays the command to the allies near it.
void PassCommand(TBaseGameObject* ship, const std::string& command) {
  if (auto* model = dynamic_cast<TGameObjectEmptyShipAIModel*>(ship->Find("ai"))) model->sendMessage(command);
}

TEngineObject* LinkValue(TBaseGameObject* holder, const char* name) {
  TBaseGameObject* link = holder ? holder->Find(name) : nullptr;
  if (auto* l = dynamic_cast<TGameObjectLinkParam*>(link)) return l->getValue();
  if (auto* l = dynamic_cast<TGameObjectFreeLink*>(link)) return l->Value();
  return nullptr;
}

// Every item in the ship's slots (nested slots too).
void ForEachSlottedItem(TBaseGameObject* holder, const std::function<void(TGameItem*)>& f) {
  TBaseGameObject* slots = holder ? holder->Find("slots") : nullptr;
  if (!slots || !slots->Children()) return;
  for (TBaseGameObject* slot : *slots->Children()) {
    auto* link = slot ? dynamic_cast<TGameItemLink*>(slot->Find("item")) : nullptr;
    TGameItem* item = link ? link->Item() : nullptr;
    if (!item) continue;
    f(item);
    ForEachSlottedItem(item, f);
  }
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool RefusedName(const std::string& what, const std::string& name) {
  const std::string why = NameRefusal(name);
  if (why.empty()) return false;
  // A name too long to use is quoted by its start (cut between characters).
  const size_t shown = CharacterCut(name, 40);
  const std::string quoted = name.substr(0, shown) + (shown < name.size() ? "..." : "");
  ReportError("TPlayer: " + what + " \"" + VisibleText(quoted) + "\" " + why, "m");
  return true;
}

// The children of one list moved into another, in order.
void MoveChildren(TBaseGameObject* from, TBaseGameObject* to) {
  if (!from->Children()) return;
  std::vector<TBaseGameObject*> kids;
  for (TBaseGameObject* c : *from->Children())
    if (c) kids.push_back(c);
  for (TBaseGameObject* c : kids) c->SetParent(to);
}

}  // namespace

std::string ProfileFolder(const std::string& profile) { return ProfilesFolder + profile; }
std::string SaveFolder(const std::string& profile, const std::string& id) {
  return ProfileFolder(profile) + "/save/" + id;
}

// ---- self ship control ----

void TPlayerSelfShipControl::setValue(int32_t v) {
  TGameObjectIntParam::setValue(v);
  TPlayer* player = GameGlobals().player;
  BaseAIUnitClass* unit = player ? PhysicUnitOfObject(player->getPShip()) : nullptr;
  if (!unit) return;
  if (v != 0)
    unit->SetPlayerPhType();
  else
    unit->SetNPCPhType();
}

// ---- player ----

TPlayer::TPlayer(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TPlayer::TPlayer(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TPlayer::MakeChildren() {
  isCockpitMode = Part(Int("isCockpitMode", this));
  curPartId = Part(Text("curPartId", this));
  ship = Part(new TGameObjectLinkParam("ship", this));
  ship->linkTable = GameGlobals().obj;
  ship->Linker()->fromFileOwner = [this](const std::string& name) { LinkLoadedShip(name); };
  Part(new TBaseGameObjectList("vars", this));
  auto* cursor = Part(new TBaseGameSceneObject("cursor", this));
  if (EngineRoot() && EngineRoot()->GetCursor()) cursor->SetBRUHex(EngineRoot()->GetCursor());
  cockpit = Part(new TGameCockpitComponent("cockpit", this));
  time = Part(Float("time", this));
  count = Part(Float("count", this));
  events = Part(new TGameEventList("events", this));
  onTick = events->OwnEvent(new TonTick("onTick", events));
  onCreated = events->OwnEvent(new TonCreated("onCreated", events));
  onChangeSelect = events->OwnEvent(new TGameEvent("onChangeSelect", events));
  onStartShooting = events->OwnEvent(new TGameEvent("onStartShooting", events));
  onEndShooting = events->OwnEvent(new TGameEvent("onEndShooting", events));
  selected = Part(new TGameObjectLinkParam("selected", this));
  selected->linkTable = GameGlobals().obj;
  // The selection follows its link however the link is set: a loaded game,
  // a script, a name found a tick later, the target list.
  selected->OnChange([this] {
    auto* object = dynamic_cast<TBaseGameObject*>(selected->getValue());
    if (object != selected_) setSelected(object);
  });
  selfShipControl = Part(new TPlayerSelfShipControl("selfShipControl", this));
  subsystem = Part(Text("subsystem", this));
  location = Part(Text("location", this));
  loadedLocations = Part(new TBaseGameObjectList("loadedLocations", this));
  // A saved game reads its entries back as plain texts: they become string parameters again.
  loadedLocations->SetDefaultChildClass("TGameObjectStringParam");
  playerShipMinSpeed = Part(Float("playerShipMinSpeed", this));
  playerShipMinSpeed->setValue(2.0f);
  playerShipForsageOverheat = Part(Float("playerShipForsageOverheat", this));
  playerShipForsageOverheat->setValue(25.0f);
  rocketTimer = Part(new TGameObjectParam("rocketTimer", this));
  rocketTimer->max->setValue(3.0f);
  rocketTimer->speed->setValue(1.0f);
  tmpRocketTarget = Part(new TGameObjectFreeLink("tmpRocketTarget", this));
  Part(new TBaseGameObjectList("itemPool", this));
  for (const char* n : {"res1", "res2", "res3", "res4", "res5"}) Part(Int(n, this));
  Part(new TGameStatistics("statistics", this));
  auto* sayHelp = Part(new TGameEvent("sayHelp", this));
  auto* sayAssist = Part(new TGameEvent("sayAssist", this));
  Part(Int("targetedBullets", this));
  gObjsNum = Part(Int("gObjsNum", this));
  objectives = Part(new TGameObjectives("objectives", this));
  auto* followers = Part(new TFollowerList("followers", this));

  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  onCreated->SetCallback([this, followers](TEngineObject*, TEngineObject*) {
    onTick->Activate();
    followers->StartTimers();
  });
  onChangeSelect->SetCallback([this](TEngineObject*, TEngineObject*) {
    if (TBaseGameObject* s = getPShip()) SetLinkOf(s, "rocketTarget", selected_);
  });
  onStartShooting->SetCallback([this](TEngineObject*, TEngineObject*) {
    TBaseGameObject* s = getPShip();
    if (!s || selfShipControl->Value() != 1) return;
    if (TGameEvent* e = ShipEvent(s, "onShipBeginShot")) {
      e->SetEventData(cursorObj_);
      e->Event();
    }
  });
  onEndShooting->SetCallback([this](TEngineObject*, TEngineObject*) {
    if (TGameEvent* e = ShipEvent(getPShip(), "onShipEndShot")) e->Event();
  });
  sayHelp->SetCallback([this](TEngineObject*, TEngineObject*) { sendCommand("help"); });
  sayAssist->SetCallback([this](TEngineObject*, TEngineObject*) { sendCommand("assist"); });
}

void TPlayer::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS || code == EM_SENDER_IS_DELETED) {
    if (selected_ && static_cast<IEngineObject*>(selected_) == sender) selected_ = nullptr;
    if (cursorObj_ && static_cast<IEngineObject*>(cursorObj_) == sender) cursorObj_ = nullptr;
  }
  TBaseGameObjectList::Message(sender, code, param);
}

TBaseGameObject* TPlayer::getPShip() const { return dynamic_cast<TBaseGameObject*>(ship->getValue()); }

void TPlayer::HandShipToControllers() {
  TBaseGameObject* s = getPShip();
  GameWorldServices().playerShipChanged(s);
}

void TPlayer::setPShip(TBaseGameObject* s) {
  ship->setValue(s);
  // Before the scripts hear of the ship, so they may use both at once.
  HandShipToControllers();
  if (s) {
    selfShipControl->setValue(selfShipControl->Value());
    TBaseGameObject* params = s->Find("param");
    if (auto* t = params ? dynamic_cast<TGameObjectParam*>(params->Find("temperature")) : nullptr) {
      const float limit = BalConstant("t_limit", 100);
      t->max->setValue(limit);
      t->min->setValue(-limit);
    }
  }
  CallScriptFunction("updatePlayerShip");
}

void TPlayer::setSelected(TBaseGameObject* obj) {
  if (obj == selected_) return;
  if (selected_) RemoveMutualSubscriber(selected_);
  if (obj) {
    const std::string name = obj->Name();
    SetScriptField("player", "selected", &name);
    AddMutualSubscriber(obj);
  } else {
    SetScriptField("player", "selected", nullptr);
  }
  selected_ = obj;
  selected->setValue(obj);
  CallScriptFunction("updateSelectedShip");
  onChangeSelect->Event();
}

void TPlayer::setCursorObj(TBaseGameObject* obj) {
  if (cursorObj_ && cursorObj_ != obj) RemoveMutualSubscriber(cursorObj_);
  if (obj) {
    const std::string name = obj->Name();
    SetScriptField("player", "cursor", &name);
    if (obj != cursorObj_) AddMutualSubscriber(obj);
  } else {
    SetScriptField("player", "cursor", nullptr);
  }
  cursorObj_ = obj;
}

TEngineObject* TPlayer::getPShipTarget() {
  TBaseGameObject* s = getPShip();
  if (!s) {
    ReportError("TPlayer.getPShipTarget error: Player.ship=nil", "mhl");
    return nullptr;
  }
  return LinkValue(s, "rocketTarget");
}

void TPlayer::setPShipTarget(TEngineObject* obj) {
  TBaseGameObject* s = getPShip();
  if (!s) return;
  SetLinkOf(s, "rocketTarget", obj);
  SetLinkOf(s->Find("ai"), "defCurObj", obj);
}

void TPlayer::sendCommand(const std::string& command) {
  TBaseGameObject* s = getPShip();
  if (command == "help") {
    TBaseGameObject* targeted = s ? s->Find("targeted") : nullptr;
    if (!targeted || !targeted->Children()) return;
    for (TBaseGameObject* entry : *targeted->Children()) {
      TEngineObject* attacker = entry ? LinkValue(entry->Parent(), entry->Name().c_str()) : nullptr;
      if (!attacker) continue;
      SetLinkOf(s->Find("ai"), "defCurObj", attacker);
      PassCommand(s, command);
      return;
    }
    return;
  }
  if (command == "assist") {
    if (s && selected_) {
      SetLinkOf(s->Find("ai"), "defCurObj", selected_);
      PassCommand(s, command);
    }
    return;
  }
  ReportError("TPlayer.sendCommand error: команда \"" + command + "\" не поддерживается", "mhl");
}

void TPlayer::addLoadedLocation(const std::string& name) {
  if (loadedLocations->Children())
    for (TBaseGameObject* c : *loadedLocations->Children())
      if (c && c->stringValue() == name) return;
  (new TGameObjectStringParam(name, loadedLocations))->setValue(name);
}

void TPlayer::removeLoadedLocation(const std::string& name) {
  if (loadedLocations->Children())
    for (TBaseGameObject* c : *loadedLocations->Children())
      if (c && c->stringValue() == name) {
        c->Destroy();
        return;
      }
  ReportError("TPlayer.removeLoadedLocation error: попытка очистки незагруженной локации " + name, "mhl");
}

// ---- regimes ----

IPlayerShipRegime* TPlayer::GetRegime(const char* name, const char* cls) {
  TBaseGameObject* s = getPShip();
  TBaseGameObject* effects = s ? s->Find("effects") : nullptr;
  if (!effects) return nullptr;
  TBaseGameObject* r = effects->Find(name);
  if (!r) r = FindGameClass(cls)->create(name, effects);
  return dynamic_cast<IPlayerShipRegime*>(r);
}

IPlayerShipRegime* TPlayer::SetRegime(const char* name, const std::string& cls) {
  TBaseGameObject* s = getPShip();
  TBaseGameObject* effects = s ? s->Find("effects") : nullptr;
  TBaseGameObject* r = effects ? effects->Find(name) : nullptr;
  if (!r) return nullptr;
  if (cls != r->ClassName()) {
    const TGameClass* c = FindGameClass(cls);
    if (!c) {
      ReportError("TPlayer.setPShipRegime error: класс " + cls + " не найден", "mhl");
      return nullptr;
    }
    r->Destroy();
    r = c->create(name, effects);
  }
  return dynamic_cast<IPlayerShipRegime*>(r);
}

IPlayerShipRegime* TPlayer::getPShipRegime() { return GetRegime("pshipRegime", "TPlayerShipBaseRegime"); }
IPlayerShipRegime* TPlayer::getPShipRegime2() { return GetRegime("pshipRegime2", "TPlayerShipStabilizationRegime"); }
IPlayerShipRegime* TPlayer::getPShipRegimeAuto() { return GetRegime("pshipRegimeAuto", "TPlayerShipBaseRegime"); }
IPlayerShipRegime* TPlayer::getPShipRegimeForsage() {
  return GetRegime("pshipRegimeForsage", "TPlayerShipBaseRegime");
}
IPlayerShipRegime* TPlayer::setPShipRegime(const std::string& cls) { return SetRegime("pshipRegime", cls); }
IPlayerShipRegime* TPlayer::setPShipRegime2(const std::string& cls) { return SetRegime("pshipRegime2", cls); }
IPlayerShipRegime* TPlayer::setPShipRegimeAuto(const std::string& cls) { return SetRegime("pshipRegimeAuto", cls); }

IPlayerShipRegime* TPlayer::setPShipRegimeForsage(const std::string& cls) {
  TBaseGameObject* s = getPShip();
  TBaseGameObject* effects = s ? s->Find("effects") : nullptr;
  TBaseGameObject* autoRegime = effects ? effects->Find("pshipRegimeAuto") : nullptr;
  if (autoRegime && std::string(autoRegime->ClassName()) == "TPlayerShipStealthRegime") return getPShipRegimeForsage();
  return SetRegime("pshipRegimeForsage", cls);
}

void TPlayer::AllRegimesToBase() {
  for (const char* n : {"pshipRegime", "pshipRegime2", "pshipRegimeAuto", "pshipRegimeForsage"})
    SetRegime(n, "TPlayerShipBaseRegime");
}

// ---- tick ----

void TPlayer::onTickFunc(TEngineObject*, TEngineObject* data) {
  auto* ticked = dynamic_cast<tTickedObjects*>(data);
  const float ms = ticked ? ticked->LastTickTime() : 0.0f;
  time->setValue(time->Value() + ms * 0.001f);
  TBaseGameObject* s = getPShip();
  if (rocketTimer->onTick->IsActive() && rocketTimer->cur->Value() >= rocketTimer->max->Value()) {
    if (s) SetLinkOf(s, "rocketTarget", tmpRocketTarget->Value());
    rocketTimer->onTick->Deactivate();
  }
  TBaseGameObject* params = s ? s->Find("param") : nullptr;
  auto* t = params ? dynamic_cast<TGameObjectParam*>(params->Find("temperature")) : nullptr;
  if (!t) return;
  const float cur = t->cur->Value(), max = t->max->Value();
  if (cur == max || cur == t->min->Value()) setPShipRegimeForsage("TPlayerShipBaseRegime");
  if (cur <= -0.35f * max)
    setPShipRegimeAuto("TPlayerShipStealthRegime");
  else if (cur < 0.35f * max)
    setPShipRegimeAuto("TPlayerShipBaseRegime");
  else
    setPShipRegimeAuto("TPlayerShipBerserkRegime");
}

// ---- items and cockpit ----

void TPlayer::UseCockpits(bool on) {
  ForEachSlottedItem(getPShip(), [on](TGameItem* item) {
    if (item->itemClass->Value() != 99) return;
    (on ? item->onStartUse : item->onEndUse)->Event();
  });
  isCockpitMode->setValue(on ? 1 : 0);
}

void TPlayer::EndItemUse() {
  ForEachSlottedItem(getPShip(), [](TGameItem* item) { item->onEndUse->Event(); });
}

std::string TPlayer::CurProfile() const { return IniText("curPlayerProfile"); }

std::string TPlayer::NewSaveId() {
  TPlayerSettings* settings = Settings();
  const std::string profile = CurProfile();
  auto taken = [&](const std::string& id) {
    return settings->saves->Find(id) || (IsGameFolderName(profile) && Exists(SaveFolder(profile, id)));
  };
  // The numbers run from the counter to the largest the counter holds, then
  // from 0: an id never takes a sign, and a counter a file left below 0
  // starts at 0.
  int32_t n = std::max(settings->numberSaves->Value(), 0);
  for (int tries = 0; tries < kSaveIdTries; ++tries) {
    const std::string id = "save_" + std::to_string(n);
    if (!taken(id)) return id;
    n = n == INT32_MAX ? 0 : n + 1;
  }
  ReportError("TPlayer.getNewSaveId error: the profile " + VisibleText(profile) + " has no free save id among " +
                  std::to_string(kSaveIdTries) + " numbers from save_" +
                  std::to_string(std::max(settings->numberSaves->Value(), 0)),
              "m");
  return "";
}

// ---- saving and loading ----

std::string TPlayer::SaveGame(const std::string& id) {
  const std::string profile = CurProfile();
  if (RefusedName("save id", id) || RefusedName("profile", profile)) return "";
  if (profile == kDefaultProfile) {
    ReportError(kDefaultProfileRefused, "m");
    return "";
  }
  // A save is written only inside the profiles folder, never through a link
  // out of it (a link at one of the save's own places is set aside below).
  const std::string saveRoot = ProfileFolder(profile) + "/save";
  if (!InsideProfiles(ProfileFolder(profile), "profile folder") || !InsideProfiles(saveRoot, "save folder")) return "";
  TPlayerSettings* settings = Settings();
  // A save the profile's settings could not list is not made: its entry
  // would make them unwritable, and the save counter would stay behind.
  if (!settings->saves->Find(id)) {
    size_t listed = 0;
    for (TBaseGameObject* c : *settings->saves->Children()) listed += c && !c->IsDeleted();
    if (listed + 1 > DataFileBounds().children) {
      ReportError("TPlayer.save error: the game could not be saved as " + id + ": the profile " + profile +
                      " lists " + std::to_string(listed) + " saves, as many as its settings can hold",
                  "m");
      return "";
    }
  }
  auto refuse = [&](const std::string& why) {
    ReportError("TPlayer.save error: the game could not be saved as " + id + ": " + why, "m");
    return std::string();
  };
  TBaseGameObject* s = getPShip();
  // 1-2.
  if (s) {
    AllRegimesToBase();
    TBaseGameObject* params = s->Find("param");
    if (auto* t = params ? dynamic_cast<TGameObjectParam*>(params->Find("temperature")) : nullptr)
      t->cur->setValue(0);
  }
  const std::string uniq = ScriptFunctionText(scriptcall::kGetUniqId);
  if (!uniq.empty()) gObjsNum->setValue(ads2i(uniq, "TPlayer.save"));
  // 3. Profile names are not saved with the settings. The counter stops at
  //    its largest number; the ids after it start again at 0.
  settings->profiles->DestroyChildren();
  const int32_t counted = settings->numberSaves->Value();
  const std::string current = settings->curSave->Value();
  if (counted < INT32_MAX) settings->numberSaves->setValue(counted + 1);
  settings->curSave->setValue(id);
  // 4. The save's folder, at its own name while every file is written: one
  //    transaction, each file's old version aside until the save is done
  //    (platform::WriteTransaction). No link in it leads a write out.
  const std::string folder = SaveFolder(profile, id);
  std::error_code ec;
  fs::create_directories(saveRoot, ec);
  platform::WriteTransaction save;
  std::string why;
  const bool begun = save.Begin(folder, std::vector<std::string>(std::begin(kSaveFiles), std::end(kSaveFiles)),
                                [](const std::string& text) { ReportError(text, "m"); }, &why);
  // 5-7. The save's entry, made anew from the one listed (if any) and
  //      "newSaveData": the one listed, and the old "newSaveData", wait aside
  //      until the save is done.
  TBaseGameObject* listed = settings->saves->Find(id);
  if (listed) listed->SetParent(nullptr);
  auto* entry = new TSavedGame(id, settings->saves);
  if (listed) listed->CopyTo(entry);
  settings->newSaveData->CopyTo(entry);
  TSavedGame* keptData = settings->RenewSaveData();
  if (entry->name->Value().empty()) entry->name->setValue("непоименованный сейв с идентификатором " + id);
  if (loadedLocations->Children())
    for (TBaseGameObject* l : *loadedLocations->Children()) {
      TBaseGameObject* loc =
          l ? FindObjectByPath("scene." + subsystem->Value() + ".locations." + l->stringValue()) : nullptr;
      if (!loc) continue;
      const std::string name = loc->Find("name") ? loc->Find("name")->stringValue() : "";
      const std::string description = loc->Find("description") ? loc->Find("description")->stringValue() : "";
      if (!name.empty()) entry->missionName->setValue(name);
      if (!description.empty()) entry->missionDescription->setValue(description);
      entry->missionId->setValue(loc->Name());
    }
  // A save that fails leaves the old save, the profile's lists and counters as they were.
  auto fail = [&](const std::string& text) {
    save.Abandon();
    entry->Destroy();
    if (listed) listed->SetParent(settings->saves);
    settings->PutBackSaveData(keptData);
    settings->numberSaves->setValue(counted);
    settings->curSave->setValue(current);
    return refuse(text);
  };
  if (!begun) return fail(why);
  // The settings that list the new save are still a file the game writes
  // and reads back (no more nodes, text and so on than a data file holds).
  if (std::string past = settings->DataBoundsFault(); !past.empty())
    return fail("the profile " + profile + " lists " + std::to_string(settings->saves->ChildCount() - 1) +
                " saves, as many as its settings can hold (one more " + past + ")");
  // 8-12. Each write is checked; the first failure stops the save.
  auto write = [&](TBaseGameObject* node, const char* file) {
    if (why.empty() && node) node->WriteDataFile(folder + "/" + file, why, &save);
  };
  // 8.
  write(this, "player.lua");
  // 9-10.
  EndItemUse();
  write(s, "pship.lua");
  // 11. The items of the ship and the items of no ship; put back whatever happens.
  {
    TBaseGameObject* items = SystemNode("items");
    auto* tmp = new TBaseGameObjectList("tmpItems", GameRoot());
    struct PutBack {
      TBaseGameObject *tmp, *items;
      ~PutBack() {
        if (items) MoveChildren(tmp, items);
        tmp->Destroy();
      }
    } putBack{tmp, items};
    if (items && items->Children()) {
      std::vector<TBaseGameObject*> mine;
      for (TBaseGameObject* c : *items->Children()) {
        auto* item = dynamic_cast<TGameItem*>(c);
        if (!item) continue;
        TEngineObject* owner = item->parentShip->Value();
        if (!owner || owner == s) mine.push_back(item);
      }
      for (TBaseGameObject* c : mine) c->SetParent(tmp);
    }
    write(tmp, "items.lua");
  }
  // 12.
  write(entry, "info.lua");
  if (why.empty()) SaveFilesInBounds(folder, why);
  if (!why.empty()) return fail(why);
  // 13. A save the profile does not list is lost to the player at the next
  //     start: the save is done when the profile is written.
  if (!WriteProfile(profile, why)) return fail("the profile " + profile + " could not be written: " + why);
  if (keptData) keptData->Destroy();
  if (listed) listed->Destroy();
  // The old versions go. A record that cannot say so puts the old save
  // back, as a kill here does at the next start.
  if (!save.Finish(&why)) return refuse(why);
  // 14.
  return id;
}

bool TPlayer::LoadGame(const std::string& id) {
  const std::string profile = CurProfile();
  if (RefusedName("save id", id) || RefusedName("profile", profile)) return false;
  const std::string folder = SaveFolder(profile, id);
  if (!InsideProfiles(folder, "save folder")) return false;
  RecoverSave(folder);
  // A save is outside input: each of its files is held to the bounds of a
  // shared file before any is read.
  std::string why;
  std::error_code ec;
  // A file of the save its game chose not to write: the game's loader answers it.
  constexpr auto kSaveFileAbsent = TBaseGameObject::Absent::kLoaderDecides;
  auto refuse = [&] {
    ReportError("TPlayer.load error: the save " + id + " was not loaded: " + why, "m");
    return false;
  };
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {
    why = folder + " holds no save";
    return refuse();
  }
  if (!SaveFilesInBounds(folder, why)) return refuse();
  TPlayerSettings* settings = Settings();
  TBaseGameObject* entry = settings->saves->Find(id);
  TBaseGameObject* items = SystemNode("items");
  // One load from the first file to the last, with the scripts' steps in
  // between: a refused file, or a step that fails, leaves the game as it
  // was, the player's ship with it, and what the load handed the ship's
  // controllers and told the scripts is handed and told back (recorded first
  // below, so put back last).
  std::optional<TTreeLoad> load(std::in_place);
  TEngineObject* const shipBefore = ship->getValue();
  const uint32_t shipBeforeHandle = shipBefore ? HandleRegistry().HandleOf(shipBefore) : 0;
  auto handedAnother = std::make_shared<bool>(false);
  TTreeLoad::Changed(this, [this, handedAnother] {
    if (*handedAnother) HandShipToControllers();
  });
  auto undo = [&] {
    load->Undo();
    return refuse();
  };
  // 1.
  if (!entry) entry = new TSavedGame(id, settings->saves);
  if (!entry->ReadDataFile(folder + "/info.lua", why, kSaveFileAbsent)) return undo();
  // 2-5. The objectives and the loaded locations are read back into emptied lists.
  objectives->Clear();
  loadedLocations->DestroyChildren();
  if (!ReadDataFile(folder + "/player.lua", why, kSaveFileAbsent)) return undo();
  HandShipToControllers();  // the loaded "ship" link may name another ship
  *handedAnother = ship->getValue() != shipBefore;
  TTreeLoad::Changed(this, KeptScriptValue("service", "objcount"));
  GameRunLua("service.objcount=" + std::to_string(gObjsNum->Value()));
  TTreeLoad::Changed(this, KeptScriptValue("player"));
  UpdateToScript("player");
  // 6. The scripts read the ship's file, within the bounds of a file's
  //    loader: their failure refuses the load as a loader's failure does.
  const std::string shipFile = folder + "/pship.lua";
  if (!RunLoadStep(scriptcall::kLoadPlayershipToLua, {shipFile}, why)) {
    why = shipFile + ": " + why;
    return undo();
  }
  // 7.
  if (items) {
    items->DestroyChildren();
    auto* tmp = new TBaseGameObjectList("tmpItems", GameRoot());
    const bool read = tmp->ReadDataFile(folder + "/items.lua", why, kSaveFileAbsent);
    MoveChildren(tmp, items);
    tmp->Destroy();
    if (!read) return undo();
  }
  // The game the load leaves plays on: nothing the files made or changed
  // ends the game at a later tick.
  if (why = load->Unplayable(); !why.empty()) {
    why = folder + ": " + why;
    return undo();
  }
  // The files are read: what the load told the scripts is told now.
  load.reset();
  // A loaded game plays its chance from the start, as a new one does.
  StartGameChance();
  // 8. The scripts rebuild the scene from the loaded tree, within the bounds
  //    of a file's loader. What they make of the world (ships, effects,
  //    sounds, motion) is theirs and is not undone; a rebuild that fails is
  //    told, never taken for a loaded game.
  const bool rebuilt = RunLoadStep(scriptcall::kLoadSavedScene, {subsystem->Value(), ""}, why);
  if (!rebuilt)
    ReportError("TPlayer.load error: the save " + id + " was read, but its scene was not rebuilt: " + why, "m");
  // The player's ship: a name the files gave that nothing had when they
  // were read waits for the next tick's link (after the objects made at its
  // "created" step), and the player flies the ship the scene step gave until
  // then (LinkLoadedShip). With no name waiting it is judged now.
  loadedSave_ = id;
  loadedPlayerFile_ = folder + "/player.lua";
  shipGiven_ = getPShip() != nullptr;
  TGameLinker* linker = ship->Linker();
  if (!(linker->onLink->IsActive() && linker->fromFile)) {
    if (shipBefore) ShipAfterSceneStep(shipBeforeHandle);
    loadedSave_.clear();
    loadedPlayerFile_.clear();
  }
  return rebuilt;
}

void TPlayer::ShipAfterSceneStep(uint32_t beforeHandle) {
  if (getPShip()) return;
  // A player who flew a ship flies one after the load (the heads-up display
  // follows the player's ship every tick): the one it had, if it is still there.
  auto* kept = dynamic_cast<TBaseGameObject*>(HandleRegistry().Resolve(beforeHandle));
  if (kept && kept->IsDeleted()) kept = nullptr;
  setPShip(kept);
  UpdateToScript("player");
  TellShipNamedByNothing(true);
}

void TPlayer::LinkLoadedShip(const std::string& name) {
  if (TBaseGameObject* found = ship->linkTable ? ship->linkTable->Find(name) : nullptr) {
    ship->setValue(found);
    HandShipToControllers();
    SetScriptField("player", "ship", &found->Name());
  } else {
    TellShipNamedByNothing(shipGiven_);
  }
  loadedSave_.clear();
  loadedPlayerFile_.clear();
}

void TPlayer::TellShipNamedByNothing(bool hadShip) {
  TBaseGameObject* kept = getPShip();
  // A file the scripts read into the player outside a load names it as such.
  const std::string named = loadedSave_.empty() ? "a file read into the player"
                                                : "the save " + loadedSave_ + " was loaded, but " + loadedPlayerFile_;
  ReportError("TPlayer.load error: " + named + " names no ship of the game for the player: " +
                  (kept ? "the player flies on in " + kept->Name()
                        : hadShip ? "the player's ship is gone" : "the player flies no ship"),
              "m");
}

// ---- profiles ----

bool TPlayer::saveProfile(const std::string& profile) {
  SetIniText("curPlayerProfile", profile);
  if (profile == kDefaultProfile) {
    ReportError(kDefaultProfileRefused, "mhl");
    return false;
  }
  if (RefusedName("profile", profile)) return false;
  if (!InsideProfiles(ProfileFolder(profile), "profile folder") ||
      !InsideProfiles(ProfileFolder(profile) + "/save", "profile folder"))
    return false;
  std::string why;
  if (WriteProfile(profile, why)) return true;
  ReportError("TPlayer.saveProfile error: " + ProfileFolder(profile) + "/settings.lua was not written: " + why, "m");
  return false;
}

bool TPlayer::WriteProfile(const std::string& profile, std::string& why) {
  std::error_code ec;
  fs::create_directories(ProfileFolder(profile) + "/save", ec);
  const std::string file = ProfileFolder(profile) + "/settings.lua";
  // Anything but a file where the settings go (a shared profile may carry a
  // folder or a link there) is kept beside them under another name, and the
  // settings are written.
  const fs::file_status status = fs::symlink_status(file, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    std::string where;
    if (!platform::SetAside(file, where, why)) return false;
    const char* shape = fs::is_symlink(status) ? "a link" : fs::is_directory(status) ? "a folder" : "no file";
    ReportError("TPlayer.saveProfile: " + file + " was " + shape + " and was moved to " + where, "m");
  }
  // The settings replace the old ones only when written whole (WriteDataFile
  // keeps the old ones beside them until then).
  return Settings()->WriteDataFile(file, why);
}

void TPlayer::loadProfile(const std::string& profile) {
  std::string name = profile;
  SetIniText("curPlayerProfile", name);
  TPlayerSettings* settings = Settings();
  settings->UpdateProfileNames();
  if (!IsGameFolderName(name) || !settings->profiles->Find(name)) {
    name = kDefaultProfile;
    SetIniText("curPlayerProfile", name);
  }
  // The saves are read back into an emptied list; a refused file leaves them
  // as they were.
  TTreeLoad load;
  settings->saves->DestroyChildren();
  const std::string file = ProfileFolder(name) + "/settings.lua";
  std::string why;
  // A write of the settings stopped by a kill is put right first: it may
  // have left their name empty, with the old ones beside it.
  if (IsGameFolderName(name) && PathResolvesInside(ProfilesFolder, ProfileFolder(name)) &&
      !platform::RecoverReplacingWrite(file, &why))
    WriteErrLog(file + ": " + why);
  why.clear();
  if (Exists(file) && InsideProfiles(file, "profile folder") && !settings->ReadDataFile(file, why)) {
    load.Undo();
    ReportError("TPlayer.loadProfile error: the settings of " + name + " were not read: " + why, "m");
  }
}

void TPlayer::loadDefProfile() { loadProfile(IniText("defPlayerProfile")); }

bool TPlayer::delProfile(const std::string& profile) {
  if (RefusedName("profile", profile)) return false;
  if (profile == kDefaultProfile) {
    ReportError("TPlayer.delProfile error: the profile \"default\" is never deleted", "m");
    return false;
  }
  const std::string folder = ProfileFolder(profile);
  if (!InsideProfiles(folder, "profile folder")) return false;
  if (Exists(folder + "/save")) deleteDir(folder + "/save");
  return Exists(folder) && deleteDir(folder);
}

bool TPlayer::newProfile(const std::string& profile, const std::string& playerName) {
  if (RefusedName("profile", profile)) return false;
  if (profile == kDefaultProfile || Exists(ProfileFolder(profile))) {
    ReportError("TPlayer.newProfile error: the profile \"" + profile + "\" exists already", "m");
    return false;
  }
  loadProfile(kDefaultProfile);
  TPlayerSettings* settings = Settings();
  settings->saves->DestroyChildren();
  settings->numberSaves->setValue(0);
  settings->PlayerName->setValue(playerName);
  saveProfile(profile);
  CallScriptFunction(scriptcall::kSaveGameAdv, "main", TScriptNil{}, TScriptNil{});
  return true;
}

// ---- actions ----

int TPlayer::Execute(lua_State* L) {
  TScriptArgs args(L, "TPlayer.Execute");
  const std::string& action = args.Text(2);
  auto pushText = [L](const std::string& t) {
    lua_pushlstring(L, t.data(), t.size());
    return 1;
  };
  auto zero = [L] {
    lua_pushnumber(L, 0);
    return 1;
  };
  if (action == "cockpitOff" || action == "cockpitOn") {
    UseCockpits(action == "cockpitOn");
    return zero();
  }
  if (action == "save") return pushText(SaveGame(args.Text(3)));
  if (action == "load") {
    LoadGame(args.Text(3));
    return zero();
  }
  if (action == "loadCurProfile") {
    loadProfile(IniText("playerProfile"));
    return zero();
  }
  if (action == "loadProfile") {
    loadProfile(args.Text(3));
    return zero();
  }
  if (action == "saveCurProfile") {
    saveProfile(IniText("curPlayerProfile"));
    return zero();
  }
  if (action == "delProfile") {
    delProfile(args.Text(3));
    return zero();
  }
  if (action == "newProfile") {
    newProfile(args.Text(3), args.Text(4));
    return zero();
  }
  if (action == "fastSave") {
    if (TBaseGameObject* s = getPShip()) {
      AllRegimesToBase();
      EndItemUse();
      s->UpdateToScript("playership");
    }
    return zero();
  }
  if (action == "getNewSaveId") return pushText(NewSaveId());
  ReportError("TPlayer.Execute error: action- \"" + action + "\" не используется", "mhl");
  return zero();
}

void RegisterPlayerClasses() {
  RegisterGameClass<TPlayerSelfShipControl>("TPlayerSelfShipControl");
  RegisterProfileClasses();
  RegisterPartClasses();
}
