// The game's scripts' openers in the profiles folder, where a handed slot
// may hold anything: only a regular or a new file opens, never through a
// link at any step of its path, and none is written through another hard
// link; every mode opens there as it opens elsewhere.
#include "core/ScriptIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <limits.h>
#include <lua5.1/lua.hpp>

#include "platform/RegularFile.h"
#include "tests/core/LuaTestFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutside = "return 'outside'\n";

class ScriptIo : public LuaMachineFixture {
 protected:
  void SetUp() override {
    LuaMachineFixture::SetUp();
    dir.Write("outside/file.lua", kOutside);
    fs::create_directories(ProfilesFolder + "p");
  }
  // What the opener made of the path: "opened", or the message it gave.
  std::string Open(const std::string& opener, const std::string& path) {
    return Eval("(function(p) " + opener + " end)(" + LuaQuote(path) + ")");
  }
  // The same, in a child process an alarm ends: an opener that waits on
  // what stands there gives "waited" instead of holding the tests.
  std::string OpenInChild(const std::string& opener, const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return std::strerror(errno);
    const pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      alarm(kWaitSeconds);
      std::string result;
      try {
        result = Open(opener, path);
      } catch (...) {
        result = "(an exception)";
      }
      for (size_t at = 0; at < result.size();) {
        const ssize_t n = write(out[1], result.data() + at, result.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(out[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "no child process";
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "waited" : result;
  }
  // Far beyond any open that does not wait, on the busiest machine.
  static constexpr unsigned kWaitSeconds = 30;
};

// Every opener the scripts have, each giving "opened" or the message of its
// refusal for the path p.
const struct Opener {
  const char* name;
  const char* opener;
  bool writes, creates;
} kOpeners[] = {
    {"io.open r", "local f, m = io.open(p, 'r') if f then f:close() return 'opened' end return m", false, false},
    {"io.open w", "local f, m = io.open(p, 'w') if f then f:close() return 'opened' end return m", true, true},
    {"io.open a", "local f, m = io.open(p, 'a') if f then f:close() return 'opened' end return m", true, true},
    {"io.open r+", "local f, m = io.open(p, 'r+') if f then f:close() return 'opened' end return m", true, false},
    {"io.open w+", "local f, m = io.open(p, 'w+') if f then f:close() return 'opened' end return m", true, true},
    {"io.open a+", "local f, m = io.open(p, 'a+') if f then f:close() return 'opened' end return m", true, true},
    {"io.lines", "local ok, m = pcall(io.lines, p) return ok and 'opened' or m", false, false},
    {"io.input", "local old = io.input() local ok, m = pcall(io.input, p) io.input(old) return ok and 'opened' or m",
     false, false},
    {"io.output",
     "local old = io.output() local ok, m = pcall(io.output, p) io.output(old) return ok and 'opened' or m", true,
     true},
    {"loadfile", "local f, m = loadfile(p) return f and 'opened' or m", false, false},
    {"dofile", "local ok, m = pcall(dofile, p) return ok and 'opened' or m", false, false},
};

// Binds a socket at the path (left bound while the test runs).
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  close(fd);
}

// (engine_Include reads as loadfile does: tests/script/SystemFuncsTest.cpp.)
TEST_F(ScriptIo, EachOpenerInTheProfilesFolderOpensOnlyARegularOrNewFileThroughNoLinkNorWritesThroughAHardLink) {
  const std::string outside = dir.File("outside/file.lua");
  const struct {
    const char* name;
    const char* entry;  // below profiles/p
    std::function<void(const std::string& path)> make;
    const char* refused;  // "" when a reader opens it
    bool mayWait;         // opened in a child process an alarm ends
  } stands[] = {
      {"a regular file", "file.lua",
       [&](const std::string& p) { dir.Write(fs::relative(p, dir.Path()), "return 1\n"); }, "", false},
      {"no file", "new.lua", [](const std::string&) {}, "No such file or directory", false},
      {"a FIFO", "fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a regular file (a FIFO)", true},
      {"a socket", "sock", [](const std::string& p) { MakeSocket(p); }, "not a regular file (a socket)", false},
      {"a link to a device", "null", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       "reached through a link", false},
      {"a link to a FIFO", "fifolink",
       [](const std::string& p) { fs::create_symlink(fs::path(p).parent_path() / "fifo", p); },
       "reached through a link", true},
      {"a link to an outside file", "link.lua", [&](const std::string& p) { fs::create_symlink(outside, p); },
       "reached through a link", false},
      {"a link to an outside folder on the way", "via/file.lua",
       [&](const std::string& p) { fs::create_directory_symlink(dir.File("outside"), fs::path(p).parent_path()); },
       "reached through a link", false},
      {"a hard link to an outside file", "hard.lua", [&](const std::string& p) { fs::create_hard_link(outside, p); },
       "", false},
  };
  for (const auto& stand : stands) {
    const std::string path = ProfilesFolder + "p/" + stand.entry;
    stand.make(path);
    const bool hardLink = std::string(stand.name) == "a hard link to an outside file";
    for (const Opener& opener : kOpeners) {
      SCOPED_TRACE(std::string(stand.name) + ", opened by " + opener.name);
      std::string refused = stand.refused;
      if (!*stand.refused && hardLink && opener.writes) refused = "has another hard link";
      const bool created = std::string(stand.name) == "no file" && opener.creates;
      const std::string result = stand.mayWait ? OpenInChild(opener.opener, path) : Open(opener.opener, path);
      ASSERT_NE(result, "waited") << opener.name << " waited on " << stand.name;
      if (refused.empty() || created) {
        EXPECT_EQ(result, "opened");
      } else {
        EXPECT_NE(result.find(path), std::string::npos) << result;
        EXPECT_NE(result.find(refused), std::string::npos) << result;
      }
      if (created) fs::remove(path);
      // No byte of the file outside changed, a refused w-open of its hard link included.
      EXPECT_EQ(dir.Read("outside/file.lua"), kOutside);
    }
  }
}

// Each mode as fopen reads it (the first letter decides; "+", "x" and "e"
// among the next six count, "b", "t", "m", "c" and any other letter are
// ignored; ",ccs=" names a character set), opened by the scripts in a slot
// and in a folder outside the profiles folder, over a longer file and where
// none stands: the same answer (opened, where it starts, whether a write
// takes, what reads back; or the same error) and the same bytes afterwards.
TEST_F(ScriptIo, EveryModeOpensInTheProfilesFolderAsOutsideItLeavingTheSameBytes) {
  const char* const modes[] = {
      "r",        "rb",          "rt",          "w",            "wb",                "wt",      "a",
      "ab",       "at",          "r+",          "rb+",          "r+b",               "rt+",     "w+",
      "wt+",      "a+",          "at+",         "wx",           "w+x",               "ax",      "rx",
      "re",       "we",          "ae",          "rm",           "r+m",               "rm+",     "rc",
      "rtbe",     "wz?!",        "rbbbbb+",     "rbbbbbb+",     "wbbbbbbx",          "",        "z",
      "+r",       "R",           "W",           " r",           "r,ccs=UTF-8",       "w,ccs=UTF-8",
      "a+,ccs=UTF-8", "w,ccs=NO-SUCH-SET", "w,ccs="};
  struct Row {
    std::string name, opener;
  };
  std::vector<Row> rows;
  for (const char* mode : modes)
    rows.push_back({std::string("io.open '") + mode + "'",
                    "local f, m, e = io.open(p, " + LuaQuote(mode) + ") "
                    "if not f then return 'refused ' .. m .. ' ' .. tostring(e) end "
                    "local at = f:seek('cur') local wrote = f:write('new') ~= nil local after = f:seek('cur') "
                    "f:seek('set', 0) local read = f:read('*a') f:close() "
                    "return table.concat({'opened', tostring(at), tostring(wrote), tostring(after), "
                    "tostring(read)}, ' ')"});
  rows.push_back({"io.output",
                  "local old = io.output() io.output(p) io.write('new') io.close() io.output(old) return 'opened'"});
  rows.push_back({"io.lines", "local t = {} for l in io.lines(p) do t[#t + 1] = l end return table.concat(t, '/')"});
  rows.push_back({"io.input",
                  "local old = io.input() io.input(p) local r = io.read('*a') io.close() io.input(old) return r"});
  const std::string longer = "an old text, longer than new\n";
  fs::create_directories(dir.File("scratch"));
  const struct {
    const char* where;
    std::string path;
  } places[] = {{"in a slot", ProfilesFolder + "p/file.txt"}, {"outside", dir.File("scratch/file.txt")}};
  for (const Row& row : rows) {
    for (const bool stands : {true, false}) {
      SCOPED_TRACE(row.name + (stands ? " over a longer file" : " where no file stands"));
      std::string answers[2], bytes[2];
      for (int i = 0; i < 2; ++i) {
        const std::string& path = places[i].path;
        fs::remove(path);
        if (stands) dir.Write(fs::relative(path, dir.Path()), longer);
        std::string answer;
        try {
          answer = Open(row.opener, path);
        } catch (const std::exception& e) {
          answer = std::string("raised ") + e.what();
        }
        // The path is the place's own: the rest of the answer is compared.
        for (size_t at; (at = answer.find(path)) != std::string::npos;) answer.replace(at, path.size(), "<path>");
        answers[i] = answer;
        bytes[i] = fs::exists(path) ? dir.Read(fs::relative(path, dir.Path())) : "(no file)";
      }
      EXPECT_EQ(answers[0], answers[1]);
      EXPECT_EQ(bytes[0], bytes[1]);
    }
  }
  // What the table compares against: a "w" over a longer file keeps no old
  // tail, "a" appends, "r+" changes in place.
  const std::string slot = ProfilesFolder + "p/file.txt";
  const auto after = [&](const char* mode) {
    dir.Write(fs::relative(slot, dir.Path()), longer);
    Open(std::string("local f = io.open(p, '") + mode + "') f:write('new') f:close()", slot);
    return dir.Read(fs::relative(slot, dir.Path()));
  };
  EXPECT_EQ(after("w"), "new");
  EXPECT_EQ(after("a"), longer + "new");
  EXPECT_EQ(after("r+"), "new" + longer.substr(3));
}

// A path that enters a slot and climbs out through a link there is walked
// as the system walks it: the step through the link is refused by every
// opener, whatever the rest of the path, and nothing outside is created,
// changed or run. A path climbing out through plain folders opens where the
// system would.
TEST_F(ScriptIo, APathThroughALinkInASlotIsRefusedByEveryOpenerEvenWhenItClimbsOutWithDotDot) {
  fs::create_directories(dir.File("outside/a/b/c"));
  fs::create_directory_symlink(dir.File("outside/a/b/c"), ProfilesFolder + "p/deep");
  const auto outsideFolder = [&] {
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(dir.File("outside")))
      listing += entry.path().string() +
                 (entry.is_regular_file() ? "=" + dir.Read(fs::relative(entry.path(), dir.Path())) : "") + "\n";
    return listing;
  };
  const std::string before = outsideFolder();
  // Through deep: outside/file.lua (read as data/file.lua: out of the
  // folder), outside/new.txt (none stands there) and outside/a/b/x.lua (read
  // as p/x.lua: in the folder).
  // Spelled from the working folder too, as a game's relative data folder is.
  const struct WorkingFolder {
    fs::path old = fs::current_path();
    ~WorkingFolder() { fs::current_path(old); }
  } working;
  fs::current_path(dir.Path());
  for (const std::string& path :
       {ProfilesFolder + "p/deep/../../../file.lua", ProfilesFolder + "p/deep/../../../new.txt",
        ProfilesFolder + "p/deep/../x.lua", ProfilesFolder + "p/deep/./../../c/x.lua",
        std::string("data/profiles/p/deep/../../../file.lua"), std::string("./data/profiles/p/deep/../x.lua")}) {
    for (const Opener& opener : kOpeners) {
      SCOPED_TRACE(path + ", opened by " + opener.name);
      const std::string result = Open(opener.opener, path);
      EXPECT_NE(result.find(path + ": reached through a link"), std::string::npos) << result;
      EXPECT_EQ(outsideFolder(), before);
    }
    EXPECT_FALSE(fs::exists(ProfilesFolder + "p/x.lua"));
  }
  // Through plain folders, in and out again, as the system goes.
  fs::create_directories(ProfilesFolder + "p/plain");
  const std::string plain = ProfilesFolder + "p/plain/../../../x.txt";
  EXPECT_EQ(Open("local f = io.open(p, 'w') f:write('out') f:close() return 'opened'", plain), "opened");
  EXPECT_EQ(dir.Read("data/x.txt"), "out");
}

// Outside the profiles folder the library's own open takes the name, a
// link included; a name outside that reaches below the folder through a
// link does not. A link to the folder itself (as the folder may be one) is
// taken, and every step below it keeps the folder's rules.
TEST_F(ScriptIo, OutsideTheProfilesFolderALinkOpensAsBeforeButNoneLeadsBelowIt) {
  fs::create_directories(DataRoot + "Scripts");
  fs::create_symlink(dir.File("outside/file.lua"), DataRoot + "Scripts/link.lua");
  EXPECT_EQ(Eval("dofile(" + LuaQuote(DataRoot + "Scripts/link.lua") + ")"), "outside");
  EXPECT_EQ(Eval("io.open(" + LuaQuote(DataRoot + "Scripts/link.lua") + "):read('*a')"), kOutside);
  dir.Write("data/profiles/p/save.lua", "return 'save'\n");
  fs::create_directory_symlink(ProfilesFolder + "p", dir.File("into"));
  const std::string into = dir.File("into/save.lua");
  EXPECT_EQ(Eval("select(2, io.open(" + LuaQuote(into) + ", 'w'))"), into + ": reached through a link");
  fs::create_symlink(ProfilesFolder + "p/save.lua", dir.File("file-into.lua"));
  EXPECT_EQ(Eval("select(2, io.open(" + LuaQuote(dir.File("file-into.lua")) + ", 'a'))"),
            dir.File("file-into.lua") + ": reached through a link");
  EXPECT_EQ(dir.Read("data/profiles/p/save.lua"), "return 'save'\n");
  fs::create_directory_symlink(ProfilesFolder, dir.File("folder"));
  EXPECT_EQ(Eval("io.open(" + LuaQuote(dir.File("folder/p/save.lua")) + "):read('*a')"), "return 'save'\n");
  fs::create_symlink(dir.File("outside/file.lua"), ProfilesFolder + "p/link.lua");
  const std::string link = dir.File("folder/p/link.lua");
  EXPECT_EQ(Eval("select(2, io.open(" + LuaQuote(link) + "))"), link + ": reached through a link");
}

// A link in the profiles folder itself (no profile below it yet) is refused
// as one in a slot is: a folder link on the way, or the file's own name.
TEST_F(ScriptIo, ALinkInTheProfilesFolderItselfIsRefusedByEveryOpener) {
  fs::create_directory_symlink(dir.File("outside"), ProfilesFolder + "q");
  fs::create_symlink(dir.File("outside/file.lua"), ProfilesFolder + "s.lua");
  for (const std::string& path : {ProfilesFolder + "q/file.lua", ProfilesFolder + "s.lua"}) {
    for (const Opener& opener : kOpeners) {
      SCOPED_TRACE(path + ", opened by " + opener.name);
      const std::string result = Open(opener.opener, path);
      EXPECT_NE(result.find(path), std::string::npos) << result;
      EXPECT_NE(result.find("reached through a link"), std::string::npos) << result;
      EXPECT_EQ(dir.Read("outside/file.lua"), kOutside);
    }
  }
}

// Links outside the profiles folder are followed as the system follows
// them, forty at most in one path: a chain of forty that ends below the
// folder is refused as a single link there is, one that ends outside opens
// (reached from a slot too), and a loop gives the system's own answer
// whichever part of the path it stands at.
TEST_F(ScriptIo, AChainOrALoopOfLinksOutsideTheProfilesFolderIsFollowedAsTheSystemFollowsIt) {
  constexpr int kMostLinks = 40;  // the system's bound on the links of one path
  dir.Write("data/profiles/p/save.lua", "return 'save'\n");
  fs::create_directories(dir.File("outside/chain"));
  // A chain named prefix1 .. prefixN, the last leading to the target.
  const auto chain = [&](const std::string& prefix, int n, const std::string& target) {
    for (int i = 1; i <= n; ++i) {
      const std::string next = i == n ? target : dir.File("outside/chain/" + prefix + std::to_string(i + 1));
      fs::create_symlink(next, dir.File("outside/chain/" + prefix + std::to_string(i)));
    }
    return dir.File("outside/chain/" + prefix + "1");
  };
  const std::string intoSlot = chain("in", kMostLinks, ProfilesFolder + "p");
  const std::string toSave = chain("save", kMostLinks, ProfilesFolder + "p/save.lua");
  const std::string tooLong = chain("long", kMostLinks + 1, ProfilesFolder + "p");
  const std::string out = chain("out", kMostLinks, dir.File("outside"));
  fs::create_symlink("loop", dir.File("outside/loop"));
  const std::string loopError = std::strerror(ELOOP);
  const std::string fromSlot = ProfilesFolder + "p/../../../outside/";
  const struct {
    std::string path;
    std::string refused;  // "" when it opens
    bool mayWait;         // opened in a child process an alarm ends
  } rows[] = {
      {intoSlot + "/save.lua", "reached through a link", false},
      {toSave, "reached through a link", false},
      {tooLong + "/save.lua", loopError, false},
      {out + "/chained.lua", "", false},
      {fromSlot + "chain/out1/chained.lua", "", false},
      {dir.File("outside/loop/file.lua"), loopError, true},
      {dir.File("outside/loop"), loopError, true},
      {fromSlot + "loop/file.lua", loopError, true},
  };
  dir.Write("outside/chained.lua", "return 'chained'\n");
  // Every opener in one child process, their answers a line each.
  std::string allOpeners = "local r = {} ";
  for (const Opener& opener : kOpeners)
    allOpeners += "r[#r + 1] = tostring((function() " + std::string(opener.opener) + " end)()) ";
  allOpeners += "return table.concat(r, '\\n')";
  for (const auto& row : rows) {
    std::vector<std::string> results;
    if (row.mayWait) {
      std::istringstream lines(OpenInChild(allOpeners, row.path));
      for (std::string line; std::getline(lines, line);) results.push_back(line);
      ASSERT_EQ(results.size(), std::size(kOpeners)) << row.path << " waited or failed";
    } else {
      for (const Opener& opener : kOpeners) results.push_back(Open(opener.opener, row.path));
    }
    for (size_t i = 0; i < results.size(); ++i) {
      SCOPED_TRACE(row.path + ", opened by " + kOpeners[i].name);
      const std::string& result = results[i];
      if (row.refused.empty()) {
        EXPECT_EQ(result, "opened");
      } else {
        EXPECT_NE(result.find(row.path), std::string::npos) << result;
        EXPECT_NE(result.find(row.refused), std::string::npos) << result;
      }
      EXPECT_EQ(dir.Read("data/profiles/p/save.lua"), "return 'save'\n");
    }
  }
  // What the rows stand on: the system itself opens the chains of forty.
  for (const std::string& path : {intoSlot + "/save.lua", toSave, out + "/chained.lua"}) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path << ": " << std::strerror(errno);
    if (f) std::fclose(f);
  }
}

// A stream is closed on exec exactly when its mode asks it ("e"), in a slot
// as outside it; "+" with "m" updates as "+" alone does.
TEST_F(ScriptIo, AStreamIsClosedOnExecWhenItsModeAsksItInTheProfilesFolderAsOutsideIt) {
  fs::create_directories(dir.File("scratch"));
  const std::string places[] = {ProfilesFolder + "p/file.txt", dir.File("scratch/file.txt")};
  const struct {
    const char* mode;
    bool closeOnExec;
  } modes[] = {{"r", false}, {"re", true},   {"rbe", true},  {"r+", false}, {"r+e", true}, {"w", false},
               {"we", true}, {"a", false},   {"a+e", true},  {"rm", false}, {"rme", true}, {"r+m", false}};
  for (const auto& m : modes) {
    for (const std::string& path : places) {
      SCOPED_TRACE(std::string(m.mode) + " " + path);
      dir.Write(fs::relative(path, dir.Path()), "text");
      Run("held = io.open(" + LuaQuote(path) + ", " + LuaQuote(m.mode) + ")");
      lua_getglobal(L(), "held");
      auto* stream = static_cast<std::FILE**>(lua_touserdata(L(), -1));
      lua_pop(L(), 1);
      ASSERT_TRUE(stream && *stream);
      const int flags = fcntl(fileno(*stream), F_GETFD);
      EXPECT_EQ(flags >= 0 && (flags & FD_CLOEXEC) != 0, m.closeOnExec);
      Run("held:close() held = nil");
    }
  }
}

// A held data file's read-only stream is handed for reading only: r+ opens
// the file at the name.
TEST_F(ScriptIo, AHeldDataFileOpenedForUpdateIsTheFileAtItsName) {
  dir.Write("data/profiles/p/held.lua", "on disk");
  const std::string path = ProfilesFolder + "p/held.lua";
  const THeldDataFile held(path, std::make_shared<const std::string>("held"));
  EXPECT_EQ(Eval("io.open(" + LuaQuote(path) + "):read('*a')"), "held");
  EXPECT_EQ(Eval("io.open(" + LuaQuote(path) + ", 'r+'):read('*a')"), "on disk");
}

// A file held open is read from its start, at most the bytes judged, from
// the very file opened: a file renamed over its name is never read, and the
// entry keeps no copy of its bytes (what is appended after the judgement
// is not read either).
TEST_F(ScriptIo, AFileHeldOpenIsReadFromTheFileJudgedUpToTheBytesJudged) {
  const std::string path = ProfilesFolder + "p/save.lua";
  dir.Write("data/profiles/p/save.lua", "judged");
  platform::RegularFile opened;
  ASSERT_TRUE(opened.Open(path, nullptr));
  const THeldDataFile held(path, opened, opened.Size());
  {
    std::FILE* f = std::fopen(path.c_str(), "a");
    std::fputs(" and more", f);
    std::fclose(f);
  }
  dir.Write("data/profiles/p/other.lua", "put at the name");
  fs::rename(ProfilesFolder + "p/other.lua", path);
  const std::string q = LuaQuote(path);
  EXPECT_EQ(Eval("io.open(" + q + "):read('*a')"), "judged");
  EXPECT_EQ(Eval("(function() local f = io.open(" + q + ") f:seek('set', 3) return f:read('*a') end)()"), "ged");
  EXPECT_EQ(Eval("table.concat((function() local t = {} for l in io.lines(" + q + ") do t[#t + 1] = l end "
                 "return t end)())"), "judged");
}

// What the chunk (one line, named "M") returns in the state, or the error it raised.
std::string ChunkAnswer(lua_State* L, const std::string& chunk) {
  const int top = lua_gettop(L);
  std::string answer;
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=M") != 0 || lua_pcall(L, 0, 1, 0) != 0)
    answer = "raised ";
  const char* text = lua_tostring(L, -1);
  answer += text ? text : "(no text)";
  lua_settop(L, top);
  return answer;
}

// Every opener's refusal of a path the C library refuses gives the text and
// the error number a plain Lua 5.1 over the library gives, word for word
// (the function's name and the script's line included), in a slot and
// outside the profiles folder: a plain interpreter on the same library is
// the twin.
TEST_F(ScriptIo, EveryOpenersErrorTextAndNumberAreAPlainLuasOverTheLibraryInASlotAndOutside) {
  lua_State* twin = luaL_newstate();
  ASSERT_NE(twin, nullptr);
  luaL_openlibs(twin);
  const char* const openers[] = {
      "local f, m, e = io.open(P, 'r') if f then f:close() return 'opened' end return m .. ' ' .. e",
      "local f, m, e = io.open(P, 'w') if f then f:close() return 'opened' end return m .. ' ' .. e",
      "local f, m, e = io.open(P, 'a') if f then f:close() return 'opened' end return m .. ' ' .. e",
      "local f, m, e = io.open(P, 'r+') if f then f:close() return 'opened' end return m .. ' ' .. e",
      "local f, m, e = io.open(P, 'a+') if f then f:close() return 'opened' end return m .. ' ' .. e",
      "local ok, m = pcall(function() return io.lines(P) end) return ok and 'opened' or m",
      "local old = io.input() local ok, m = pcall(function() return io.input(P) end) io.input(old) "
      "return ok and 'opened' or m",
      "local old = io.output() local ok, m = pcall(function() return io.output(P) end) io.output(old) "
      "return ok and 'opened' or m",
      "local f, m = loadfile(P) return f and 'opened' or m",
      "local ok, m = pcall(function() return dofile(P) end) return ok and 'opened' or m",
  };
  fs::create_directories(ProfilesFolder + "p/sub");
  fs::create_directories(dir.File("scratch/sub"));
  const std::string longPath = std::string(PATH_MAX, 'x');
  const std::string climbs = [] {
    std::string path;
    while (path.size() < PATH_MAX) path += "sub/../";
    return path + "f.txt";
  }();
  const struct {
    const char* name;
    std::string path;  // below the place's folder; a Lua expression when it starts with "="
  } cases[] = {
      {"a missing file", "missing.txt"},
      {"a missing folder on the way", "none/f.txt"},
      {"a file named as a folder", "f.txt/"},
      {"a file's name as a folder on the way", "f.txt/g.txt"},
      {"a name longer than a folder's entry", std::string(NAME_MAX + 1, 'n')},
      {"a path of PATH_MAX bytes", longPath},
      {"a path past PATH_MAX that climbs back", climbs},
      {"a table for a name", "={}"},
  };
  const struct {
    const char* name;
    std::string folder;
  } places[] = {{"in a slot", ProfilesFolder + "p/"}, {"outside", dir.File("scratch/")}};
  for (const auto& place : places) {
    dir.Write(fs::relative(place.folder + "f.txt", dir.Path()), "return 1\n");
    for (const auto& c : cases)
      for (const char* opener : openers) {
        SCOPED_TRACE(std::string(place.name) + ", " + c.name + ": " + opener);
        const std::string path = c.path[0] == '=' ? c.path.substr(1) : LuaQuote(place.folder + c.path);
        const std::string chunk = "local P = " + path + " " + opener;
        EXPECT_EQ(ChunkAnswer(L(), chunk), ChunkAnswer(twin, chunk));
      }
  }
  lua_close(twin);
}

}  // namespace
