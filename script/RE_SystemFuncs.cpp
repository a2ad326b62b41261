/*
 * Gives scripts their way to run other script files, handle folders and saves, read and set
 * variables, field of view and volume, and convert text. Every include ends in RunFile, which
 * restores the Lua stack, and the global lastInclude is set just before each file is run. General
 * paths go through ScriptPath, which turns backslashes and finds entries whose case differs from
 * the text. The save functions take a bare folder name instead, which must pass IsSaveName before
 * it is joined to the save path. SystemFunctions ties each function to the name scripts call.
 */
#include "script/RE_SystemFuncs.h"

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/VarManager.h"
#include "core/local.h"
#include "core/misc.h"
#include "core/logFile.h"
#include "game/ge_camera.h"
#include "platform/Platform.h"
#include "sound/SE_Core.h"
#include "ui/IE_iTools.h"

namespace fs = std::filesystem;

namespace {

// The entry of the folder named name, exactly or else without regard to case
// (the first in name order); "" when none.
std::string MatchEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // An exact match wins before the folder is read, so a file that differs only in case can't take
  // the place of the one asked for.
  if (fs::exists(folder / name, ec)) return name;
  std::vector<std::string> found;
  // An empty folder is the start of a relative path and means the current one. The error code ends
  // the loop on an unreadable folder, which then counts as no match.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (TextEquals(n, name)) found.push_back(n);
  }
  // The file system lists entries in no fixed order. Sorting makes the choice repeatable: of
  // "Readme" and "README" the capitals come first and win.
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

// The length is passed along, so text with zero bytes inside reaches Lua whole.
void PushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

void SetLastInclude(lua_State* L, const std::string& path) {
  PushText(L, path);
  lua_setglobal(L, "lastInclude");
}

// Runs a script file in the calling state, as the base library's dofile; a
// Lua error of the file is the library's own output (stderr, no report) and
// the caller goes on (an engine function's fault inside it still ends the
// game when the outer chunk ends).
void RunFile(lua_State* L, const std::string& file, const char* function) {
  // The height is kept so that whatever the load or the run leaves behind can be dropped; callers
  // go on using their argument indexes afterwards.
  const int top = lua_gettop(L);
  const std::string path = ScriptPath(file);
  int rc = LoadTextFile(L, path.c_str());
  if (rc == 0) rc = lua_pcall(L, 0, 0, 0);
  if (rc != 0) {
    const char* msg = lua_tostring(L, -1);
    // The message is copied before the stack is cut, because Lua may free the string once it is no
    // longer on the stack.
    const std::string why = msg ? msg : "(error object is not a string)";
    lua_settop(L, top);
    // When the machine already holds a fault, the Lua error is not put out as well.
    if (!LuaMachine() || LuaMachine()->CurrentFault().empty())
      LuaLibraryErrorOutput(std::string(function) + ": Lua error: " + why, function);
  }
  lua_settop(L, top);
}

// Runs every "*.lua" file of the folder in name order.
void IncludeDir(lua_State* L, const std::string& folder) {
  // The names are gathered in full before the first file runs, so a script that adds or removes
  // files here can't disturb the listing.
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ScriptPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    // A file named just ".lua" is left out by the length test; "INIT.LUA" counts, as the ending is
    // compared without case.
    if (it->is_regular_file(ec) && n.size() > 4 && TextEquals(n.substr(n.size() - 4), ".lua")) names.push_back(n);
  }
  // The order is by byte value, so "B.lua" runs before "a.lua". Scripts that build on each other
  // depend on it.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    // The path keeps the folder as the script wrote it. RunFile resolves it again, so lastInclude
    // shows the unresolved form.
    const std::string path = folder + "/" + n;
    SetLastInclude(L, path);
    RunFile(L, path, "engine_IncludeDir");
  }
}

// Sub-folders first (in name order, each walked the same way), then the files.
void IncludeTree(lua_State* L, const std::string& folder) {
  std::vector<std::string> subs;
  std::error_code ec;
  for (fs::directory_iterator it(ScriptPath(folder), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) subs.push_back(it->path().filename().string());
  std::sort(subs.begin(), subs.end());
  // The walk finishes each sub-folder before this folder's own files: with a/b/x.lua and a/y.lua,
  // x.lua runs first. The sub-folder list is complete before any script runs.
  for (const std::string& s : subs) IncludeTree(L, folder + "/" + s);
  IncludeDir(L, folder);
}

int Include(lua_State* L) {
  TScriptArgs args(L, "engine_Include");
  for (int i = 1; i <= args.Count(); ++i) {
    const std::string& path = args.Text(i);
    // Each path gets its own guard, so that the report can name the path that failed.
    GuardScriptBody(("engine_Include fault on " + path).c_str(), [&] {
      // Set through the API: a quote or backslash in the path stays text.
      SetLastInclude(L, path);
      // Only a string or a number is run as a path; another type has already set lastInclude but
      // runs nothing. Index i still names the argument because RunFile restores the stack.
      const int t = lua_type(L, i);
      if (t == LUA_TSTRING || t == LUA_TNUMBER) RunFile(L, path, "engine_Include");
      return 0;
    });
  }
  return 0;
}

int IncludeDirFn(lua_State* L) {
  TScriptArgs args(L, "engine_IncludeDir");
  return GuardScriptBody("engine_IncludeDir fault", [&] {
    // Slashes are turned here already, since the folder becomes part of lastInclude. Include, by
    // contrast, stores its path as given.
    IncludeDir(L, BackslashToSlash(args.Text(1)));
    return 0;
  });
}

int IncludeTreeFn(lua_State* L) {
  TScriptArgs args(L, "engine_IncludeTree");
  return GuardScriptBody("engine_IncludeTree fault", [&] {
    IncludeTree(L, BackslashToSlash(args.Text(1)));
    return 0;
  });
}

int DoString(lua_State* L) {
  TScriptArgs args(L, "engine_DoString");
  return GuardScriptBody("engine_DoString fault", [&] {
    for (int i = 1; i <= args.Count(); ++i) {
      const int t = lua_type(L, i);
      // Arguments that are neither string nor number are skipped, and the ones after them still
      // run.
      if (t != LUA_TSTRING && t != LUA_TNUMBER) continue;
      const std::string& chunk = args.Text(i);
      const int top = lua_gettop(L);
      // The chunk's own text also serves as its name, which Lua uses to point to the source in its
      // messages.
      int rc = LoadTextBuffer(L, chunk.data(), chunk.size(), chunk.c_str());
      // The chunk gets no arguments and its results are dropped. An error is handled as in
      // RunFile, and the loop goes on to the next argument.
      if (rc == 0) rc = lua_pcall(L, 0, 0, 0);
      if (rc != 0) {
        const char* msg = lua_tostring(L, -1);
        const std::string why = msg ? msg : "(error object is not a string)";
        lua_settop(L, top);
        if (!LuaMachine() || LuaMachine()->CurrentFault().empty())
          LuaLibraryErrorOutput("engine_DoString: Lua error: " + why, "engine_DoString");
      }
      lua_settop(L, top);
    }
    return 0;
  });
}

int GetTickCount(lua_State* L) {
  // The counter is passed on without conversion, so the unit is that of the platform's counter.
  // Use differences between two calls.
  lua_pushnumber(L, static_cast<lua_Number>(platform::QueryPerformanceCounter()));
  return 1;
}

int PrintLog(lua_State* L) {
  WriteLog(LuaArgText(L, 1));
  return 0;
}

int PrintFastLog(lua_State* L) {
  WriteEngineLog(LuaArgText(L, 1));
  return 0;
}

int Error(lua_State* L) {
  ReportError("Script ERROR: " + LuaArgText(L, 1), "mhl");
  return 0;
}

int GetSPTS(lua_State* L) {
  PushText(L, SpVars().GetText("spts"));
  return 1;
}

int GetDirContent(lua_State* L) {
  TScriptArgs args(L, "engine_GetDirContent");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_GetDirContent", [&] {
    const std::vector<std::string> names = DirContent(args.Text(1));
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
      PushText(L, names[i]);
      // Lua lists start at 1, so names[0] goes to key 1. Index -2 is the table below the pushed
      // text, and the call pops that text again.
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
  });
}

int CreateDir(lua_State* L) {
  TScriptArgs args(L, "engine_CreateDir");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_CreateDir", [&] {
    std::error_code ec;
    // Makes one level only, so the parent must exist. A path not there yet comes back from
    // ScriptPath as written, with just its slashes turned. A failure is not reported to the
    // script.
    fs::create_directory(ScriptPath(args.Text(1)), ec);
    return 0;
  });
}

int RemoveDir(lua_State* L) {
  TScriptArgs args(L, "engine_RemoveDir");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_RemoveDir", [&] {
    const std::string path = ScriptPath(args.Text(1));
    std::error_code ec;
    // Only an empty folder, never a file or a link.
    if (fs::is_directory(fs::symlink_status(path, ec))) fs::remove(path, ec);
    return 0;
  });
}

// No separator is added after DataRoot, so it must bring its own. An empty name would give the
// folder of all saves, which is why callers check the name first.
std::string SaveFolder(const std::string& name) { return DataRoot + "save/" + name; }

// A save name that is no single folder name goes to the error log and the
// game goes on; answers whether it was one.
bool CheckSaveName(const char* function, const std::string& name) {
  if (IsSaveName(name)) return true;
  ReportError(std::string(function) + " fault - not a save name: \"" + name + "\"", "");
  return false;
}

int CopySaveDir(lua_State* L) {
  TScriptArgs args(L, "engine_CopySaveDir");
  return GuardScriptBody("engine_CopySaveDir fault", [&] {
    const std::string& source = args.Text(1);
    const std::string& target = args.Text(2);
    // Both names are checked before anything is created. The first bad one ends the call, so there
    // is one report at most.
    if (!CheckSaveName("engine_CopySaveDir", source) || !CheckSaveName("engine_CopySaveDir", target)) return 0;
    const std::string from = SaveFolder(source) + "/";
    const std::string to = SaveFolder(target) + "/";
    std::error_code ec;
    // create_directory also answers false when the folder is already there, so a copy onto an
    // existing save is refused and reported, not merged.
    if (!fs::create_directory(to, ec) || ec) {
      ReportError("Function \"engine_CopySaveDir\" fault: can not create dir " + to, "mhl");
      return 0;
    }
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code per file keeps one failed entry from ending the loop, which stops on
      // ec.
      std::error_code e2;
      // The status is that of the entry itself, not of a link's target: links and sub-folders are
      // not copied.
      if (!fs::is_regular_file(it->symlink_status(e2))) continue;
      fs::copy_file(it->path(), to + it->path().filename().string(), fs::copy_options::overwrite_existing, e2);
    }
    return 0;
  });
}

int DeleteSaveDir(lua_State* L) {
  TScriptArgs args(L, "engine_DeleteSaveDir");
  return GuardScriptBody("engine_DeleteSaveDir fault", [&] {
    const std::string& name = args.Text(1);
    if (!CheckSaveName("engine_DeleteSaveDir", name)) return 0;
    // Keep this free of a trailing slash: with one, the system would follow a link and the test
    // below would see its target.
    const std::string folder = SaveFolder(name);
    std::error_code ec;
    // A link in place of the save is removed itself; what it points to stays.
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
      fs::remove(folder, ec);
      return 0;
    }
    // Names are collected first and removed afterwards, because it is unspecified whether a
    // running directory iterator notices entries deleted meanwhile.
    std::vector<std::string> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      const fs::file_status s = it->symlink_status(e2);
      // A link inside the save is listed and removed as a link. Sub-folders are not listed.
      if (fs::is_regular_file(s) || fs::is_symlink(s)) files.push_back(it->path().filename().string());
    }
    for (const std::string& f : files) {
      std::error_code e2;
      // remove answers false without an error when the file is already gone, so that case is
      // reported too.
      if (!fs::remove(folder + "/" + f, e2) || e2)
        ReportError("engine_DeleteSaveDir fault - can`t delete file " + f + " in " + folder, "mhl");
    }
    // This succeeds only on an empty folder: a sub-folder or a file that could not be deleted
    // keeps the save folder in place.
    fs::remove(folder, ec);
    return 0;
  });
}

int GetIniParam(lua_State* L) {
  TScriptArgs args(L, "engine_GetIniParam");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_GetIniParam", [&] {
    lua_pushnumber(L, VarToFloat(IniVars().Get(args.Text(1))));
    return 1;
  });
}

int SetIniParam(lua_State* L) {
  TScriptArgs args(L, "engine_SetIniParam");
  args.ExpectCount(2);
  return GuardScriptBody("function engine_SetIniParam", [&] {
    // The value is made whole before its type is chosen, so even a float variable receives a whole
    // number: 0.7 is stored as 1.0.
    const auto n = static_cast<int32_t>(RoundHalfEven(lua_tonumber(L, 2)));
    const std::string& name = args.Text(1);
    // The number takes the type of the variable.
    const TVarValue old = IniVars().Exists(name) ? IniVars().Get(name) : TVarValue{};
    // With n = 2, a float variable gets 2.0, a bool gets true and a string gets "2"; otherwise the
    // integer stands. This keeps later readers of the variable on the type they had.
    TVarValue v = n;
    if (std::holds_alternative<float>(old)) v = static_cast<float>(n);
    if (std::holds_alternative<bool>(old)) v = n != 0;
    if (std::holds_alternative<std::string>(old)) v = std::to_string(n);
    IniVars().Put(name, v);
    return 0;
  });
}

int GetFov(lua_State* L) {
  TScriptArgs args(L, "engine_GetFov");
  args.ExpectCount(0);
  return GuardScriptBody("function engine_GetFov", [&] {
    // Scripts read a whole number, and 0 when there is no camera. SetFov passes its value on
    // unrounded, so a fraction set there does not come back here.
    lua_pushnumber(L, GameCamera() ? lua_Number(RoundHalfEven(GameCamera()->GetFOV())) : 0);
    return 1;
  });
}

int SetFov(lua_State* L) {
  TScriptArgs args(L, "engine_SetFov");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_SetFov", [&] {
    if (GameCamera()) GameCamera()->SetFOV(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
  });
}

int GetGeneralVolume(lua_State* L) {
  TScriptArgs args(L, "engine_GetGeneralVolume");
  args.ExpectCount(0);
  return GuardScriptBody("function engine_GetGeneralVolume", [&] {
    lua_pushnumber(L, SoundCore() ? SoundCore()->GetVolume() : 0);
    return 1;
  });
}

int SetGeneralVolume(lua_State* L) {
  TScriptArgs args(L, "engine_SetGeneralVolume");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_SetGeneralVolume", [&] {
    if (SoundCore()) SoundCore()->SetVolume(static_cast<int>(RoundHalfEven(lua_tonumber(L, 1))));
    return 0;
  });
}

// A hexadecimal wide text as UTF-8; other text as it is.
std::string PlainText(const std::string& text) {
  // Text that looks like hexadecimal wide text is decoded, so the caller works with the characters
  // and not with their digits.
  return IsHexString(text) ? Utf16ToUtf8(HexStr2WideString(text)) : text;
}

int GetLineWidth(lua_State* L) {
  TScriptArgs args(L, "engine_GetLineWidth");
  args.ExpectCount(2);
  return GuardScriptBody("function engine_GetLineWidth", [&] {
    const std::string text = PlainText(args.Text(1));
    const float size = args.Float(2);
    // The width goes back as text, not as a number, and is "0" while there are no interface tools.
    PushText(L, std::to_string(iTools() ? iTools()->GetTextWidth(text, size) : 0));
    return 1;
  });
}

int AnsiStr2HexString(lua_State* L) {
  TScriptArgs args(L, "engine_AnsiStr2HexString");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_AnsiStr2HexString", [&] {
    // The argument is taken as UTF-8 in spite of the name, widened to UTF-16 and written as
    // hexadecimal. engine_HexStr2AnsiString goes the opposite way.
    PushText(L, WideStr2HexString(Utf8ToUtf16(args.Text(1))));
    return 1;
  });
}

int HexStr2AnsiString(lua_State* L) {
  TScriptArgs args(L, "engine_HexStr2AnsiString");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_HexStr2AnsiString", [&] {
    PushText(L, Utf16ToUtf8(HexStr2WideString(args.Text(1))));
    return 1;
  });
}

int UpperCaseFn(lua_State* L) {
  TScriptArgs args(L, "engine_UpperCase");
  args.ExpectCount(1);
  return GuardScriptBody("function engine_UpperCase", [&] {
    const std::string& text = args.Text(1);
    // The answer has the form of the argument: hexadecimal text is decoded, raised and encoded
    // again, plain text stays UTF-8. Both are raised in wide form, so whole characters are changed
    // and not single bytes.
    PushText(L, IsHexString(text) ? WideStr2HexString(UpperCaseWide(HexStr2WideString(text)))
                                  : Utf16ToUtf8(UpperCaseWide(Utf8ToUtf16(text))));
    return 1;
  });
}

int GetTime(lua_State* L) {
  TScriptArgs args(L, "engine_GetTime");
  args.ExpectCount(0);
  return GuardScriptBody("function engine_GetTime", [&] {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same moment as the seconds, so the two parts can't disagree when a second
    // turns over between two clock readings.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    PushText(L, TimeDigits(tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)));
    return 1;
  });
}

}  // namespace

// Joins the parts without separators, padding one-digit values to two. Milliseconds get no third
// digit: 9, 5, 7 and 42 give "09050742", while 123 milliseconds give "090507123", so the length
// varies.
std::string TimeDigits(int hours, int minutes, int seconds, int milliseconds) {
  std::string s;
  for (int v : {hours, minutes, seconds, milliseconds}) {
    const std::string d = std::to_string(v);
    s += d.size() == 1 ? "0" + d : d;
  }
  return s;
}

// Resolves a script's path part by part against the names on disk: "Scripts\Init.lua" becomes
// "scripts/init.lua" when that is what exists. A path that exists as written is returned at once,
// without reading folders.
std::string ScriptPath(const std::string& path) {
  const std::string slashed = BackslashToSlash(path);
  std::error_code ec;
  if (slashed.empty() || fs::exists(slashed, ec)) return slashed;
  // An absolute path starts at its root. A relative one starts empty, which MatchEntry reads as
  // the current folder.
  fs::path found = fs::path(slashed).root_path();
  for (const fs::path& part : fs::path(slashed).relative_path()) {
    const std::string p = part.string();
    // These parts name no entry to look up. The empty one comes from a trailing slash, and
    // appending it keeps that slash.
    if (p.empty() || p == "." || p == "..") {
      found /= part;
      continue;
    }
    const std::string match = MatchEntry(found, p);
    // One part without a match gives the whole path back as written, so the caller's own open or
    // create meets the missing name.
    if (match.empty()) return slashed;
    found /= match;
  }
  return found.generic_string();
}

std::vector<std::string> DirContent(const std::string& mask) {
  const std::string slashed = BackslashToSlash(mask);
  const size_t slash = slashed.rfind('/');
  // The mask is cut at its last slash: "data\maps\*.xml" gives the folder "data/maps/" and the
  // pattern "*.xml". Only the folder is resolved on disk; without a slash the current folder is
  // listed.
  const std::string folder = slash == std::string::npos ? "." : ScriptPath(slashed.substr(0, slash + 1));
  std::string pattern = slash == std::string::npos ? slashed : slashed.substr(slash + 1);
  // "*.*" names every entry, with a dot or without.
  if (pattern == "*.*") pattern = "*";
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return names;
  auto add = [&](const std::string& n) {
    // The pattern is matched without regard to case, and "*" also takes names that begin with a
    // dot.
    if (fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) == 0) names.push_back(n);
  };
  // A directory iterator leaves out "." and "..", so they are offered by hand. The pattern still
  // decides: "*" lists them, "*.lua" does not.
  add(".");
  add("..");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    add(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Accepts just a single path part, so the joined path is a direct child of the save folder. A
// separator or ".." would lead elsewhere, and "" or "." would mean the folder of all saves.
bool IsSaveName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

EngineFunctionGroup SystemFunctions() {
  // The strings are the names scripts call, so changing one breaks the scripts that use it. The
  // table is static and outlives the call that returns it.
  static const EngineFunction functions[] = {
      {"engine_Include", LuaEntry<Include>},
      {"engine_IncludeDir", LuaEntry<IncludeDirFn>},
      {"engine_IncludeTree", LuaEntry<IncludeTreeFn>},
      {"engine_DoString", LuaEntry<DoString>},
      {"engine_GetTickCount", LuaEntry<GetTickCount>},
      {"engine_PrintLog", LuaEntry<PrintLog>},
      {"engine_PrintFastLog", LuaEntry<PrintFastLog>},
      {"engine_Error", LuaEntry<Error>},
      {"engine_GetSPTS", LuaEntry<GetSPTS>},
      {"engine_GetDirContent", LuaEntry<GetDirContent>},
      {"engine_CreateDir", LuaEntry<CreateDir>},
      {"engine_RemoveDir", LuaEntry<RemoveDir>},
      {"engine_CopySaveDir", LuaEntry<CopySaveDir>},
      {"engine_DeleteSaveDir", LuaEntry<DeleteSaveDir>},
      {"engine_GetIniParam", LuaEntry<GetIniParam>},
      {"engine_SetIniParam", LuaEntry<SetIniParam>},
      {"engine_GetFov", LuaEntry<GetFov>},
      {"engine_SetFov", LuaEntry<SetFov>},
      {"engine_GetGeneralVolume", LuaEntry<GetGeneralVolume>},
      {"engine_SetGeneralVolume", LuaEntry<SetGeneralVolume>},
      {"engine_GetLineWidth", LuaEntry<GetLineWidth>},
      {"engine_AnsiStr2HexString", LuaEntry<AnsiStr2HexString>},
      {"engine_HexStr2AnsiString", LuaEntry<HexStr2AnsiString>},
      {"engine_UpperCase", LuaEntry<UpperCaseFn>},
      {"engine_GetTime", LuaEntry<GetTime>},
  };
  return functions;
}
