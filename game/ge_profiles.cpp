/*
 * Finds profiles and saves on disk, decides which folder names and save files the game accepts,
 * and holds the settings node that lists them. Scripts reach the lists through Execute, which
 * rebuilds one of the two. The list of saves needs a fixed order: the profile name is checked, its
 * folder is confirmed to lie inside the profiles root, stopped saves are put right, and then the
 * info.lua of each slot is read into a TSavedGame.
 */
#include "game/ge_profiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/ge_system.h"
#include "core/local.h"
#include "core/logFile.h"
#include "game/ge_settings.h"
#include "core/LuaArgs.h"
#include "platform/ReplacingWrite.h"

namespace fs = std::filesystem;

namespace {

// The names of the entries of a folder (files and folders) that start with
// the prefix and are names of the game's folders (IsGameFolderName: no ".",
// nothing that would show as another name); sorted. A missing folder has none.
std::vector<std::string> FolderNames(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the walk quietly: a folder that cannot be opened gives an empty list, and a
  // failure midway gives the names read so far. A directory walk has no specified order, hence the
  // sort below.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && IsGameFolderName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool WrittenWhole(const std::string& folder) {
  std::error_code ec;
  for (const char* f : kSaveFiles) {
    const std::string file = folder + "/" + f;
    // symlink_status does not follow a link, so a link counts as no regular file and fails the
    // folder; an absent file passes unless a stopped write is found for it.
    const fs::file_status status = fs::symlink_status(file, ec);
    if ((fs::exists(status) && !fs::is_regular_file(status)) || platform::WriteStopped(file)) return false;
  }
  return true;
}

bool SaveFilesInBounds(const std::string& folder, std::string& why) {
  std::error_code ec;
  for (const char* f : kSaveFiles) {
    const std::string file = folder + "/" + f;
    // A file the game chose not to write is no fault: its loader decides
    // (once a stopped write, which may have left the name empty, is put
    // right: the check does that first).
    // A save file is never read through a link (it could lead to any file).
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
      why = file + " is a link, and a save file is never read through a link";
      return false;
    }
    std::string refused;
    if (DataFileInBounds(file, refused) || !fs::exists(fs::symlink_status(file, ec))) continue;
    why = refused;
    return false;
  }
  return true;
}

bool RecoverSave(const std::string& folder) {
  std::string why;
  if (platform::RecoverTransaction(folder, &why)) return true;
  WriteErrLog("RecoverSave: " + folder + ": " + why);
  return false;
}

void RecoverSaves(const std::string& saveRoot) {
  platform::FileRecord& record = platform::WrittenFiles();
  if (!record.IsOpen() || !record.HasMarks()) return;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(saveRoot, ec);
  // A slot's marks, or those of the files of a save under way in it.
  const std::string rootName = platform::RecordName(ec ? saveRoot : root.string());
  std::vector<std::string> slots;
  for (const std::string& file : record.MarkedBelow(rootName)) {
    // With rootName "p/save" and file "p/save/save_3/info.lua", the slot starts at 7, the next
    // slash is at 13, and 13 - 6 - 1 = 6 bytes give "save_3". With no further slash the count is
    // huge and substr stops at the end, so a mark on the slot itself works too.
    const std::string slot = file.substr(rootName.size() + 1, file.find('/', rootName.size() + 1) - rootName.size() - 1);
    if (IsGameFolderName(slot) && (slots.empty() || slots.back() != slot)) slots.push_back(slot);
  }
  for (const std::string& slot : slots) RecoverSave((fs::path(saveRoot) / slot).string());
}

bool InsideProfiles(const std::string& path, const std::string& what) {
  if (PathResolvesInside(ProfilesFolder, path)) return true;
  ReportError("the " + what + " " + path + " leads out of the profiles folder and is not used", "m");
  return false;
}

std::string NameRefusal(const std::string& name) {
  // The first rule that fails gives the reason: 248 bytes are refused here while 247 go on, and
  // ".." is caught by the next rule, not by the "." rule at the end.
  if (name.size() > kMaxGameFolderName)
    return "of " + std::to_string(name.size()) + " bytes is longer than the " + std::to_string(kMaxGameFolderName) +
           " bytes a folder name of the game may have";
  // The length 3 is given so that the zero byte belongs to the set; read as a plain C string, the
  // literal would end before it.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return "is not a single folder name";
  // A name shows in menus and reports as what it is, never as another one.
  if (HoldsControlCharacter(name)) return "holds a control character, which would show it as another name";
  if (!IsUtf8Text(name)) return "does not read as UTF-8 text";
  if (name[0] == '-') return "starts with \"-\", which a command reads as an option";
  if (name.find('.') != std::string::npos) return "holds a \".\", which no name in the game's tree may hold";
  return "";
}

bool IsGameFolderName(const std::string& name) { return NameRefusal(name).empty(); }

// ---- saved game ----

TSavedGame::TSavedGame(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TSavedGame::TSavedGame(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TSavedGame::MakeChildren() {
  name = Part(new TGameObjectStringParam("name", this));
  mission = Part(new TGameObjectIntParam("mission", this));
  intermission = Part(new TGameObjectIntParam("intermission", this));
  missionDescription = Part(new TGameObjectStringParam("missionDescription", this));
  missionName = Part(new TGameObjectStringParam("missionName", this));
  missionId = Part(new TGameObjectStringParam("missionId", this));
}

// ---- settings ----

TPlayerSettings::TPlayerSettings(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TPlayerSettings::TPlayerSettings(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TPlayerSettings::MakeChildren() {
  curSave = Part(new TGameObjectStringParam("curSave", this));
  numberSaves = Part(new TGameObjectIntParam("numberSaves", this));
  saves = Part(new TBaseGameObjectList("saves", this));
  saves->SetDefaultChildClass("TSavedGame");
  profiles = Part(new TBaseGameObjectList("profiles", this));
  userData = Part(new TBaseGameObjectList("userData", this));
  // The one child not made through Part: RenewSaveData and PutBackSaveData replace it at run time,
  // so a pointer to it must not be kept across those calls.
  newSaveData = new TSavedGame("newSaveData", this);
  PlayerName = Part(new TGameObjectStringParam("PlayerName", this));
}

TSavedGame* TPlayerSettings::RenewSaveData() {
  TSavedGame* kept = newSaveData;
  // The old node leaves the tree before its namesake is made, so the two do not stand under this
  // parent together.
  if (kept) kept->SetParent(nullptr);
  newSaveData = new TSavedGame("newSaveData", this);
  return kept;
}

// The fresh node is destroyed along with whatever was put in it since RenewSaveData. A null kept
// changes nothing and leaves the fresh node in place.
void TPlayerSettings::PutBackSaveData(TSavedGame* kept) {
  if (!kept) return;
  if (newSaveData) newSaveData->Destroy();
  kept->SetParent(this);
  newSaveData = kept;
}

int TPlayerSettings::Execute(lua_State* L) {
  TScriptArgs args(L, "TPlayerSettings.Execute");
  const std::string& action = args.Text(2);
  if (action == "updateProfileNames") {
    UpdateProfileNames();
  } else if (action == "updateSaveNames") {
    UpdateSaveNames(GameGlobals().ini ? GameGlobals().ini->GetParam("playerProfile") : std::string());
  } else {
    ReportError("TPlayerSettings.Execute error: action- \"" + action + "\" не используется", "mhl");
  }
  return 0;
}

void TPlayerSettings::UpdateProfileNames() {
  profiles->DestroyChildren();
  for (const std::string& name : FolderNames(ProfilesFolder, ""))
    (new TGameObjectStringParam(name, profiles))->setValue(name);
}

void TPlayerSettings::UpdateSaveNames(const std::string& profile) {
  // Cleared before the checks, so a refused profile shows no saves instead of those listed before.
  saves->DestroyChildren();
  if (!IsGameFolderName(profile)) return;
  const std::string folder = ProfilesFolder + profile + "/save/";
  if (!InsideProfiles(folder, "save folder")) return;
  // Comes before the listing, since putting a slot right can change which info.lua stands in it.
  RecoverSaves(folder);
  for (const std::string& name : FolderNames(folder, "save")) {
    // Each slot is checked too, because it may itself be a link even when the save folder is not.
    if (!InsideProfiles(folder + name, "save folder")) continue;
    auto* entry = new TSavedGame(name, saves);
    std::string why;
    if (entry->ReadDataFile(folder + name + "/info.lua", why)) continue;
    ReportError("TPlayerSettings.updateSaveNames: the save " + name + " is not listed: " + why, "m");
    entry->Destroy();
  }
}

void RegisterProfileClasses() {
  RegisterGameClass<TSavedGame>("TSavedGame");
  RegisterGameClass<TPlayerSettings>("TPlayerSettings");
}
