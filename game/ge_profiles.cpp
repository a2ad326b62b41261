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
    // (once a stopped write, which may have left the name empty, is put
    // right: the check does that first).
    std::string refused;
    if (DataFileInBounds(file, refused) || !fs::exists(fs::symlink_status(file, ec))) continue;
    why = refused;
    return false;
  }
  return true;
}

namespace {

// A folder's identity on disk: what a save made or moved is told from
// whatever may take its name since.
struct TFolderId {
  unsigned long long dev = 0, ino = 0;
  bool known = false;
};

TFolderId FolderIdOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), true};
}

// Whether a folder of the number stands at the path (never a link).
bool FolderStands(const std::string& path, unsigned long long ino) {
  const TFolderId id = FolderIdOf(path);
  return ino != 0 && id.known && id.ino == ino;
}

// A rename that never replaces what stands at the new name (nor follows a
// link): what took that name since the way was cleared (another process) is
// set aside with one report, and the rename made once more; false with the
// reason.
bool MoveFolder(const std::string& from, const std::string& to, std::string& why) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  std::string where;
  if (errno == EEXIST && SetAside(to, where, why)) {
    ReportError(to + " took the save's place while it was written and was moved to " + where, "m");
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  }
  why = std::strerror(errno);
  return false;
}

// How many names a copy of a save's folder draws when each one is taken,
// and how many characters of a drawn name it keeps ("<id>.<r>" fits the
// bytes of a name with the longest id).
constexpr int kCopyNameTries = 100;
constexpr size_t kCopyNameChars = 7;
static_assert(kMaxGameFolderName + 1 + kCopyNameChars <= 255);

std::string CopySuffix() { return "." + platform::DrawnName().substr(0, kCopyNameChars); }

// The name the slot's marks are recorded under: its path in its resolved folder.
std::string SlotKey(const std::string& folder) {
  const fs::path given = fs::path(folder).lexically_normal();
  const fs::path slot = given.has_filename() ? given : given.parent_path();
  std::error_code ec;
  const fs::path parent = fs::weakly_canonical(slot.parent_path(), ec);
  return platform::RecordName(((ec ? slot.parent_path() : parent) / slot.filename()).string());
}

// A copy of the engine's ("old" or "new") that cannot be removed stays
// where it is, told once (the record no longer holds it: it is the
// player's to remove).
bool RemoveCopy(const std::string& slot, const std::string& copy, const char* which) {
  std::error_code ec;
  fs::remove_all(copy, ec);  // never follows a link
  if (!ec) return true;
  ReportError(std::string("the ") + which + " copy of the save " + fs::path(slot).filename().string() + ", " + copy +
                  ", could not be removed (" + ec.message() + ") and stays there",
              "m");
  return false;
}

}  // namespace

TSaveCopies::TSaveCopies(const std::string& folder)
    : folder_(fs::path(folder).lexically_normal().string()), key_(SlotKey(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

bool TSaveCopies::Note(const char* step, std::string* why) {
  if (!recorded_) return true;
  std::vector<platform::WriteMark> marks;
  for (const platform::WriteMark* m : {&newMark_, &oldMark_})
    if (!m->suffix.empty()) marks.push_back(*m);
  if (std::string reason; !platform::WrittenFiles().SetMarks(key_, marks, &reason)) {
    if (why) *why = "the record of written files cannot be kept: " + reason;
    return false;
  }
  platform::ReplacingWriteStep(step);
  return true;
}

bool TSaveCopies::MakeNew(std::string& why) {
  using Kind = platform::WriteMark::Kind;
  recorded_ = platform::WrittenFiles().IsOpen();
  const TFolderId before = FolderIdOf(folder_);
  beforeDev_ = before.dev;
  beforeIno_ = before.known ? before.ino : 0;
  // Recorded first, its number not yet known: a kill before it is known
  // leaves an empty folder at most, which is all a recovery removes then.
  bool made = false;
  for (int n = 0; !made && n < kCopyNameTries; ++n) {
    newMark_ = {Kind::kMade, CopySuffix(), 0};
    if (!Note("save folder noted", &why)) return false;
    newPath_ = folder_ + newMark_.suffix;
    made = mkdir(newPath_.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) break;
  }
  if (!made) {
    why = newPath_ + ": the save's new folder cannot be made: " + std::strerror(errno);
    newMark_ = {};
    Note("save folder dropped", nullptr);
    return false;
  }
  platform::ReplacingWriteStep("save folder made");
  newIno_ = FolderIdOf(newPath_).ino;
  newMark_.ino = newIno_;
  if (newIno_ == 0 || !Note("save folder numbered", &why)) {
    if (why.empty()) why = newPath_ + ": the save's new folder is gone";
    std::string left;
    Abandon(left);
    return false;
  }
  return true;
}

bool TSaveCopies::SetOldAside(const std::function<void(const std::string&)>& naming, std::string& why) {
  using Kind = platform::WriteMark::Kind;
  const TFolderId at = FolderIdOf(folder_);
  hadOld_ = beforeIno_ != 0 && at.known && at.dev == beforeDev_ && at.ino == beforeIno_;
  if (!hadOld_) return true;
  bool aside = false;
  for (int n = 0; !aside && n < kCopyNameTries; ++n) {
    oldMark_ = {Kind::kAside, CopySuffix(), beforeIno_};
    if (!Note("old save noted", &why)) break;
    oldPath_ = folder_ + oldMark_.suffix;
    naming(oldPath_);
    aside = renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, oldPath_.c_str(), RENAME_NOREPLACE) == 0;
    if (!aside && errno != EEXIST) {
      why = std::strerror(errno);
      break;
    }
  }
  if (!aside) {
    if (why.empty()) why = std::strerror(errno);
    hadOld_ = false;
    oldMark_ = {};
    oldPath_.clear();
    Note("old save dropped", nullptr);
    return false;
  }
  // What the rename moved is the old save: a folder that took the slot meanwhile goes back.
  if (!FolderStands(oldPath_, beforeIno_)) {
    renameat2(AT_FDCWD, oldPath_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_NOREPLACE);
    hadOld_ = false;
    oldMark_ = {};
    oldPath_.clear();
    Note("old save dropped", nullptr);
    why = "the old save changed as it was set aside";
    return false;
  }
  oldIno_ = beforeIno_;
  platform::ReplacingWriteStep("old save aside");
  return true;
}

bool TSaveCopies::TakeSlot(std::string& why) {
  if (!MoveFolder(newPath_, folder_, why)) return false;
  taken_ = true;
  platform::ReplacingWriteStep("new save in place");
  return true;
}

void TSaveCopies::Finish() {
  using Kind = platform::WriteMark::Kind;
  // The record says the old copy is to go before it goes: a kill from here
  // on only leaves it to remove.
  newMark_ = {};
  if (hadOld_) {
    oldMark_.kind = Kind::kDone;
    if (Note("old save done", nullptr) && FolderStands(oldPath_, oldIno_) && RemoveCopy(folder_, oldPath_, "old"))
      platform::ReplacingWriteStep("old save removed");
  }
  oldMark_ = {};
  Note("save folders forgotten", nullptr);
}

bool TSaveCopies::Abandon(std::string& left) {
  bool back = true;
  if (taken_) {
    back = FolderStands(folder_, newIno_) && MoveFolder(folder_, newPath_, left);
    taken_ = !back;
  }
  if (back && hadOld_ && FolderStands(oldPath_, oldIno_)) back = MoveFolder(oldPath_, folder_, left);
  std::error_code ec;
  if (!taken_ && FolderStands(newPath_, newIno_)) fs::remove_all(newPath_, ec);
  // A copy that could not be moved keeps its mark: the next recovery finishes or rolls back.
  if (!taken_) newMark_ = {};
  if (back) oldMark_ = {};
  Note("save folders put back", nullptr);
  hadOld_ = hadOld_ && !back;
  return back;
}

bool RecoverSave(const std::string& folder) {
  using Kind = platform::WriteMark::Kind;
  platform::FileRecord& record = platform::WrittenFiles();
  // No write left a mark: nothing to put right, and the slot is not resolved.
  if (!record.IsOpen() || !record.HasMarks()) return true;
  const std::string key = SlotKey(folder);
  const std::vector<platform::WriteMark> marks = record.MarksOf(key);
  if (marks.empty()) return true;
  std::string slot = fs::path(folder).lexically_normal().string();
  while (slot.size() > 1 && slot.back() == '/') slot.pop_back();
  const platform::WriteMark *made = nullptr, *old = nullptr;
  for (const platform::WriteMark& m : marks) (m.kind == Kind::kMade ? made : old) = &m;
  const std::string newPath = made ? slot + made->suffix : "", oldPath = old ? slot + old->suffix : "";
  // A new copy whose number is not yet known was made empty and nothing was written into it.
  const bool newStands =
      made && (made->ino ? FolderStands(newPath, made->ino) : fs::is_directory(fs::symlink_status(newPath)));
  const bool oldStands = old && FolderStands(oldPath, old->ino);
  auto keep = [&](const std::function<bool(platform::FileRecord&, std::string*)>& change) {
    KeepWrittenRecord(change, slot);
  };
  std::error_code ec;
  auto removeNew = [&] {
    if (!newStands) return;
    // Only an empty folder goes while its number is not known.
    if (made->ino == 0 ? !fs::remove(newPath, ec) : !RemoveCopy(slot, newPath, "new")) return;
    keep([&](platform::FileRecord& r, std::string* w) { return r.Forget(newPath, w); });
  };
  auto removeOld = [&] {
    if (oldStands && RemoveCopy(slot, oldPath, "old"))
      keep([&](platform::FileRecord& r, std::string* w) { return r.Forget(oldPath, w); });
  };
  const fs::file_status atSlot = fs::symlink_status(slot, ec);
  // A link or a file at the slot waits for the next save of it, which sets it aside first.
  if (fs::exists(atSlot) && !fs::is_directory(atSlot)) return false;
  if (old && old->kind == Kind::kDone) {
    removeOld();
  } else if (!fs::exists(atSlot)) {
    // The old save is set aside only once every file of the new one is
    // written: its mark is the new copy's mark of a whole save.
    if (newStands && made->ino && old && WrittenWhole(newPath)) {
      keep([&](platform::FileRecord& r, std::string* w) { return r.Alias(newPath, slot, w); });
      const bool taken = !fs::exists(fs::symlink_status(slot, ec)) &&
                         renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, slot.c_str(), RENAME_NOREPLACE) == 0;
      WriteErrLog("RecoverSave: " + slot + " finished from its new copy" +
                  (taken ? "" : std::string(": ") + std::strerror(errno)));
      if (!taken) return false;
      keep([&](platform::FileRecord& r, std::string* w) { return r.Forget(newPath, w); });
      removeOld();
    } else if (oldStands) {
      const bool back = renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, slot.c_str(), RENAME_NOREPLACE) == 0;
      WriteErrLog("RecoverSave: " + slot + " rolled back to its old copy" +
                  (back ? "" : std::string(": ") + std::strerror(errno)));
      if (!back) return false;
      removeNew();
    } else {
      // A first save stopped: its new copy alone is never taken.
      removeNew();
    }
  } else if (made && made->ino && FolderStands(slot, made->ino)) {
    // The new copy took the slot: the save landed.
    removeOld();
  } else {
    // The slot holds the old save: the new copy was never taken. An old
    // copy set aside while another folder took the slot is left there.
    removeNew();
    if (oldStands)
      WriteErrLog("RecoverSave: " + slot + " stands beside its old copy " + oldPath + ", which is left there");
  }
  std::string why;
  if (record.SetMarks(key, {}, &why)) return true;
  WriteErrLog("RecoverSave: " + slot + ": the record of written files cannot be kept: " + why);
  return false;
}

void RecoverSaves(const std::string& saveRoot) {
  platform::FileRecord& record = platform::WrittenFiles();
  if (!record.IsOpen()) return;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(saveRoot, ec);
  for (const std::string& slot : record.MarkedIn(ec ? saveRoot : root.string()))
    if (IsGameFolderName(slot)) RecoverSave((fs::path(saveRoot) / slot).string());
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

bool ClearWay(const std::string& path, std::string& why) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status) || fs::is_directory(status)) return true;
  const std::string shape = fs::is_symlink(status) ? "was a link" : "was not a folder";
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
