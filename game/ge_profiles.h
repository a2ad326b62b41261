// What belongs to a player profile: the saved games with their descriptions,
// the number of saves made, the current save, the player's name and the
// scripts' data; and the lists of profiles and saves found on disk.
#pragma once
#include <cstddef>
#include <functional>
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
// True when every file of the save folder that stands there is within the
// bounds of a shared file (DataFileInBounds); else false with the reason,
// naming the file. A file the game chose not to write is absent, which its
// loader answers. What the files hold is the game's format.
bool SaveFilesInBounds(const std::string& folder, std::string& why);
// A save writes its new copy into a folder beside the slot, then sets the
// old save aside beside it, puts the new one in its place, and removes the
// old one once the profile that lists the new one is written. Both copies
// are named "<id>.<r>" with r drawn at random when the name is made (a name
// found taken is drawn again); a save id holds no ".", so they are never
// listed. They are the engine's because the record of written files says so
// (platform/FileRecord.h), never because of their names: each is recorded
// under the slot as a mark (WriteMark: kMade the new copy, kAside the old
// save, kDone an old save whose replacement the profile lists) with the
// folder's number, before it is made or takes its name, and dropped once it
// is gone or took the slot. Whatever else stands beside the slot, at any
// name (a game's own "<id>.old", "<id>.writing" or "<id>.bak"), is the
// game's and is never moved, removed or taken for a save. Without the
// record open nothing is recorded and nothing is recovered.
class TSaveCopies {
 public:
  // folder is the slot's path.
  explicit TSaveCopies(const std::string& folder);
  TSaveCopies(const TSaveCopies&) = delete;
  TSaveCopies& operator=(const TSaveCopies&) = delete;

  // 1. The new copy, an empty folder beside the slot; the folder at the
  // slot now is the old save. False with the reason (nothing is left).
  bool MakeNew(std::string& why);
  const std::string& NewCopy() const { return newPath_; }
  // 2. The old save, when it still stands at the slot, set aside beside it;
  // naming is told the name it takes before it takes it. False with the
  // reason (the old save stays at the slot).
  bool SetOldAside(const std::function<void(const std::string&)>& naming, std::string& why);
  bool HadOld() const { return hadOld_; }
  const std::string& OldCopy() const { return oldPath_; }
  // 3. The new copy takes the slot; whatever took the slot meanwhile is set
  // aside with a report (SetAside). False with the reason.
  bool TakeSlot(std::string& why);
  // 4. The save is done: the old copy goes (one that cannot be removed
  // stays where it is, reported once) and the marks are dropped.
  void Finish();
  // What was done is undone: the new copy leaves the slot and goes, and the
  // old save takes its place back. False, with the reason in left, when the
  // new copy could not leave the slot or the old save could not come back.
  bool Abandon(std::string& left);

 private:
  // The record holds the marks as newMark_ and oldMark_ say; the step is
  // told once they are kept. False with the reason.
  bool Note(const char* step, std::string* why);
  std::string folder_, key_, newPath_, oldPath_;
  platform::WriteMark newMark_, oldMark_;
  bool recorded_ = false, hadOld_ = false, taken_ = false;
  // The numbers of the copies, and of the old save as it stood at the start.
  unsigned long long newIno_ = 0, oldIno_ = 0;
  unsigned long long beforeDev_ = 0, beforeIno_ = 0;
};

// Puts right, by the marks the record holds for the slot, what a save
// stopped on the way left beside it. When the slot's folder is missing, the
// new copy takes its place when the old save was set aside (which a save
// does only once every file of the new one is written) and no file of it
// is cut short (WrittenWhole); else the old save takes it back; the copy
// not taken goes. When the slot stands, the old save goes once the new copy
// is in the slot, and a new copy that is not goes. A recorded name where no
// folder of the recorded number stands is dropped and what stands there
// stays; a copy that cannot be removed stays, reported once. False when
// something is left to put right: a link or a file stands at the slot (a
// save sets it aside first), or a copy could not be renamed or the record
// kept. folder is the slot's path. RecoverSaves does it for every slot of a
// "save" folder that the record holds marks for.
bool RecoverSave(const std::string& folder);
void RecoverSaves(const std::string& saveRoot);
// What stands at a place a save or profile write needs moved beside it to
// the first free "<path>.aside", "<path>.aside1" ... "<path>.aside99", then
// to a free "<path>.aside-<r>" with r drawn at random, so no number of
// leftovers blocks it (a rename never follows a link, and never replaces
// anything); false with the reason when the rename fails. Nothing of the
// player's is deleted this way.
bool SetAside(const std::string& path, std::string& where, std::string& why);
// The save's own place made ready: a folder there stays (the old save, or
// one the save writes its files into); anything else there (a link, a file)
// is set aside (SetAside) and reported once ("m"). False, with the reason,
// only when it stays in the way.
bool ClearWay(const std::string& path, std::string& why);

// The longest profile name or save id, in bytes: a copy of a save's folder
// ("<id>.<r>") and a folder set aside ("<name>.aside99") still fit the 255
// bytes of a file system's name.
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
