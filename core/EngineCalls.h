// The functions of the game's scripts that the engine calls by name: with a
// file name (saveData, loadData), with code to run (toBlack, setHook, log,
// DialogVar), or at a moment of its own (a step of a load, the tick, the
// start, a key, a sound of the heads-up display). An event text read from a
// file from elsewhere never calls one of them.
//
// This is the one list: every call the engine makes of a script function by
// its name names one of these (a test reads the engine's sources for calls
// and finds each of them here).
#pragma once
#include <algorithm>
#include <iterator>
#include <string_view>

namespace scriptcall {
// Files and loads.
inline constexpr std::string_view kSaveData = "saveData";
inline constexpr std::string_view kLoadData = "loadData";
inline constexpr std::string_view kLoadPlayershipToLua = "loadPlayershipToLua";
inline constexpr std::string_view kLoadSavedScene = "loadSavedScene";
inline constexpr std::string_view kGetUniqId = "getUniqId";
inline constexpr std::string_view kSaveGameAdv = "saveGameAdv";
// Objectives.
inline constexpr std::string_view kAddObjectiveReal = "AddObjectiveReal";
inline constexpr std::string_view kClearObjectivesReal = "ClearObjectivesReal";
inline constexpr std::string_view kDoneObjectiveReal = "DoneObjectiveReal";
inline constexpr std::string_view kFailedObjectiveReal = "FailedObjectiveReal";
}  // namespace scriptcall

inline constexpr std::string_view kEngineCalledFunctions[] = {
    scriptcall::kSaveData, scriptcall::kLoadData, scriptcall::kLoadPlayershipToLua, scriptcall::kLoadSavedScene,
    scriptcall::kGetUniqId, scriptcall::kSaveGameAdv, scriptcall::kAddObjectiveReal,
    scriptcall::kClearObjectivesReal, scriptcall::kDoneObjectiveReal, scriptcall::kFailedObjectiveReal,
    // The start, the tick and shutdown.
    "beh_Init", "obj_Tick", "iProfiles.Save", "iLoading.Open",
    // Event texts are bracketed by these.
    "setHook", "emptyHook",
    // The world, its scenes and locations.
    "loadScene", "realLoadLocation", "loadLocationFiles", "CreateObj", "createGlobalObj", "addTrigger",
    "addPlayerShip", "updateLocSpheres", "updateGlobalHelpers", "updateLocalHelpers", "updateMeshToEngine",
    "getHelperHex", "setAi", "iActiveHelpers.i_AddMineAHHers",
    "toBlack", "toWideScreen", "camera.fluctuation", "camera.callback", "iSubtitles.Start", "iSubtitles.Stop",
    "ingame.MissionFailed",
    // The player and the heads-up display.
    "updatePlayerShip", "updateSelectedShip", "setVar", "play_ex", "showDistanceToRocket", "SetPPParam",
    "iGame.CorterModeOn", "iGame.CorterModeOff", "iGame.StealthModeOn", "iGame.StealthModeOff",
    "iGame.ParseCheatCode", "iCursor.SetPos", "iDesktop.SetMode", "iDebug.SetVisible", "log",
    // The console.
    "iConsole.AddLine", "iConsole.Clear",
    // Dialogs.
    "DialogVar", "getPersFace", "getAlParam", "getShipFraction", "getShipFractRep", "getRoundShipParamVar",
    // Data tables.
    "length", "GetGameTable",
};

// Whether the name is one of kEngineCalledFunctions, as written.
constexpr bool ListedEngineCall(std::string_view name) {
  for (std::string_view listed : kEngineCalledFunctions)
    if (listed == name) return true;
  return false;
}

// The name of a function the engine calls through the game's Lua state,
// taken from the list as the program is compiled: a script function of
// kEngineCalledFunctions, or one of the engine's own ("engine_..."). A name
// that is neither does not compile.
class TScriptFunction {
 public:
  consteval TScriptFunction(const char* name) : TScriptFunction(std::string_view(name)) {}
  consteval TScriptFunction(std::string_view name) : name_(name) {
    if (!ListedEngineCall(name) && name.substr(0, 7) != "engine_")
      throw "the engine calls only the script functions of kEngineCalledFunctions";
  }
  constexpr std::string_view Name() const { return name_; }

 private:
  std::string_view name_;
};

// The functions the engine calls by a name it makes: a location's hooks,
// "loc." + the location's name + "_npc" or "_startscript"; a follower's
// command, "followers.commands." + the command's name. middle names what
// stands between start and end.
struct TEngineCalledForm {
  std::string_view start, end, middle;
};
inline constexpr TEngineCalledForm kLocationNpc = {"loc.", "_npc", "<location>"};
inline constexpr TEngineCalledForm kLocationStartScript = {"loc.", "_startscript", "<location>"};
inline constexpr TEngineCalledForm kFollowerCommand = {"followers.commands.", "", "<command>"};
inline constexpr TEngineCalledForm kEngineCalledForms[] = {kLocationNpc, kLocationStartScript, kFollowerCommand};

// Whether the engine calls the script function of that name (a global or a
// dotted path, as written).
inline bool EngineCallsScriptFunction(std::string_view name) {
  if (std::find(std::begin(kEngineCalledFunctions), std::end(kEngineCalledFunctions), name) !=
      std::end(kEngineCalledFunctions))
    return true;
  for (const TEngineCalledForm& form : kEngineCalledForms)
    if (name.size() > form.start.size() + form.end.size() && name.substr(0, form.start.size()) == form.start &&
        name.substr(name.size() - form.end.size()) == form.end)
      return true;
  return false;
}

// Whether start is the start of a name the engine makes to call (one of
// kEngineCalledForms).
inline bool EngineCallsScriptFunctionsStartingWith(std::string_view start) {
  for (const TEngineCalledForm& form : kEngineCalledForms)
    if (start == form.start) return true;
  return false;
}
