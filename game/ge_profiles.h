// What belongs to a player profile: the saved games with their descriptions,
// the number of saves made, the current save, the player's name and the
// scripts' data; and the lists of profiles and saves found on disk.
#pragma once
#include <cstddef>
#include <string>

#include "game/ge_params.h"
#include "platform/FileRecord.h"

class TSavedGame : public TBaseGameObjectList {
  VL_GAME_CLASS(TSavedGame)
 public:
  TSavedGame(const std::string& name, TBaseGameObject* parent);
  explicit TSavedGame(TBlank b);
  TGameObjectStringParam* name = nullptr;
  TGameObjectIntParam *mission = nullptr, *intermission = nullptr;
  TGameObjectStringParam *missionDescription = nullptr, *missionName = nullptr, *missionId = nullptr;

 private:
  void MakeChildren();
};

class TPlayerSettings : public TBaseGameObjectList {
  VL_GAME_CLASS(TPlayerSettings)
 public:
  TPlayerSettings(const std::string& name, TBaseGameObject* parent);
  explicit TPlayerSettings(TBlank b);
  // "updateProfileNames", "updateSaveNames".
  int Execute(lua_State* L) override;
  // Every folder of the profiles root whose name has no ".".
  void UpdateProfileNames();
  // The "save*" folders of the profile's "save" folder, each with its
  // "info.lua", after RecoverSaves; a save whose info.lua fails as data or
  // holds a wrong value is reported by its file name and not listed.
  void UpdateSaveNames(const std::string& profile);
  // A fresh empty "newSaveData" in place of the old one, which is handed
  // back detached from the tree: the caller destroys it, or puts it back
  // with PutBackSaveData (the fresh one then goes).
  TSavedGame* RenewSaveData();
  void PutBackSaveData(TSavedGame* kept);

  TGameObjectStringParam* curSave = nullptr;
  TGameObjectIntParam* numberSaves = nullptr;
  TBaseGameObjectList *saves = nullptr, *profiles = nullptr, *userData = nullptr;
  TSavedGame* newSaveData = nullptr;
  TGameObjectStringParam* PlayerName = nullptr;

 private:
  void MakeChildren();
};

// The files of a saved game, in its folder.
inline constexpr const char* kSaveFiles[] = {"info.lua", "player.lua", "pship.lua", "items.lua"};
// True when no file of the save folder is cut short: each one that stands is
// a regular file whose write ran to its end (no mark of a stopped write
// beside it, platform/ReplacingWrite.h). Its size says nothing: the game's
// format may leave a file empty.
bool WrittenWhole(const std::string& folder);
// True when every file of the save folder that stands there is a file, no
// link, within the bounds of a shared file (DataFileInBounds); else false with the reason,
// naming the file. A file the game chose not to write is absent, which its
// loader answers. What the files hold is the game's format.
bool SaveFilesInBounds(const std::string& folder, std::string& why);
// Puts right, by the marks the record holds, what a save stopped on the way
// left in its folder (platform::RecoverTransaction): the old save whole
// again, or the new one. folder is the slot's path; false, told in the
// error log, when something is left to put right. RecoverSaves does it for
// every slot of a "save" folder that the record holds marks for.
bool RecoverSave(const std::string& folder);
void RecoverSaves(const std::string& saveRoot);

// The longest profile name or save id, in bytes: a folder set aside
// ("<name>.aside99") still fits the 255 bytes of a file system's name.
inline constexpr size_t kMaxGameFolderName = 255 - 8;
// A profile name or save id is one folder name that the game's tree also
// holds as a node's name: not empty, no separator or zero byte, no "." (the
// tree's paths are split there) and at most kMaxGameFolderName bytes; and
// it shows as itself: UTF-8 text without a control character, not starting
// with "-" (a command would read it as an option). The lists of profiles
// and saves leave out the folders whose names are none.
// NameRefusal says why a name is not one ("" when it is), as said after the
// name: "... is not a single folder name".
std::string NameRefusal(const std::string& name);
bool IsGameFolderName(const std::string& name);

// True when the path, every link in it followed, stays inside the profiles
// root: a profile or save folder that is a link leading out of it is refused
// (reported with "m", naming the path and what it is), so a save neither
// writes nor reads through it.
bool InsideProfiles(const std::string& path, const std::string& what);

void RegisterProfileClasses();
