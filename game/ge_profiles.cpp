#include "game/ge_profiles.h"

#include <fcntl.h>
#include <stdio.h>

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

// How many numbered names SetAside tries (".aside", ".aside1" ...), and how
// many drawn at random after them.
constexpr int kAsideNumbered = 100;
constexpr int kAsideDrawn = 100;

// The names of the entries of a folder (files and folders) that start with
// the prefix and are names of the game's folders (IsGameFolderName: no ".",
// nothing that would show as another name); sorted. A missing folder has none.
std::vector<std::string> FolderNames(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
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
    // (once a stopped write, which may have left the name empty, is put right).
    if (!fs::exists(fs::symlink_status(file, ec))) RecoverDataFile(file);
    if (!fs::exists(fs::symlink_status(file, ec))) continue;
    if (!DataFileInBounds(file, why)) return false;
  }
  return true;
}

void RecoverSave(const std::string& folder) {
  const std::string old = folder + ".old", writing = folder + ".writing";
  std::error_code ec;
  auto stands = [&](const std::string& p) { return fs::exists(fs::symlink_status(p, ec)); };
  // Only a copy that is a folder of its own takes the slot's place, never a link.
  auto copy = [&](const std::string& p) { return fs::is_directory(fs::symlink_status(p, ec)); };
  if (!stands(folder)) {
    // The old save is set aside only once every file of the new one is
    // written: that is the new copy's mark of a whole save.
    if (copy(writing) && copy(old) && WrittenWhole(writing)) {
      fs::rename(writing, folder, ec);
      WriteErrLog("RecoverSave: " + folder + " finished from its new copy" + (ec ? ": " + ec.message() : ""));
    } else if (copy(old)) {
      fs::rename(old, folder, ec);
      WriteErrLog("RecoverSave: " + folder + " rolled back to its old copy" + (ec ? ": " + ec.message() : ""));
    }
  }
  if (!copy(folder)) return;
  // What cannot be removed waits for the next save of the slot, which sets it aside.
  for (const std::string& leftover : {writing, old})
    if (copy(leftover)) fs::remove_all(leftover, ec);
}

void RecoverSaves(const std::string& saveRoot) {
  std::vector<std::string> slots;
  std::error_code ec;
  for (fs::directory_iterator it(saveRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const std::string suffix : {".old", ".writing"})
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        slots.push_back(name.substr(0, name.size() - suffix.size()));
  }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (const std::string& slot : slots)
    if (IsGameFolderName(slot)) RecoverSave(saveRoot + slot);
}

bool SetAside(const std::string& path, std::string& where, std::string& why) {
  // The numbered names first; past them, names drawn at random, which no
  // number of leftovers takes.
  for (int n = 0; n < kAsideNumbered + kAsideDrawn; ++n) {
    where = path + ".aside" + (n >= kAsideNumbered ? "-" + platform::RandomName() : n ? std::to_string(n) : "");
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, where.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) break;
  }
  why = path + " cannot be moved aside: " + std::strerror(errno);
  where.clear();
  return false;
}

bool ClearWay(const std::string& path, bool keepFolder, std::string& why) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return true;
  std::string shape;
  if (fs::is_directory(status)) {
    if (keepFolder) return true;
    fs::remove_all(path, ec);  // never follows a link
    if (!ec) return true;
    shape = "could not be removed (" + ec.message() + ")";
  } else {
    shape = fs::is_symlink(status) ? "was a link" : "was not a folder";
  }
  std::string where;
  if (!SetAside(path, where, why)) return false;
  ReportError(path + " " + shape + " and was moved to " + where, "m");
  return true;
}

bool InsideProfiles(const std::string& path, const std::string& what) {
  if (PathResolvesInside(ProfilesFolder, path)) return true;
  ReportError("the " + what + " " + path + " leads out of the profiles folder and is not used", "m");
  return false;
}

std::string NameRefusal(const std::string& name) {
  if (name.size() > kMaxGameFolderName)
    return "of " + std::to_string(name.size()) + " bytes is longer than the " + std::to_string(kMaxGameFolderName) +
           " bytes a folder name of the game may have";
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
  newSaveData = new TSavedGame("newSaveData", this);
  PlayerName = Part(new TGameObjectStringParam("PlayerName", this));
}

TSavedGame* TPlayerSettings::RenewSaveData() {
  TSavedGame* kept = newSaveData;
  if (kept) kept->SetParent(nullptr);
  newSaveData = new TSavedGame("newSaveData", this);
  return kept;
}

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
  saves->DestroyChildren();
  if (!IsGameFolderName(profile)) return;
  const std::string folder = ProfilesFolder + profile + "/save/";
  if (!InsideProfiles(folder, "save folder")) return;
  RecoverSaves(folder);
  for (const std::string& name : FolderNames(folder, "save")) {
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
