// The game's scripts' openers in the profiles folder, where a handed slot
// may hold anything: only a regular or a new file opens, never through a
// link, and none is written through another hard link.
#include "core/ScriptIo.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

TEST_F(ScriptIo, EachOpenerInTheProfilesFolderOpensOnlyARegularOrNewFileReachedThroughNoLink) {
  const struct {
    const char* name;
    const char* opener;
    bool writes, creates;
  } openers[] = {
      {"io.open r", "local f, m = io.open(p, 'r') if f then f:close() return 'opened' end return m", false, false},
      {"io.open w", "local f, m = io.open(p, 'w') if f then f:close() return 'opened' end return m", true, true},
      {"io.open a", "local f, m = io.open(p, 'a') if f then f:close() return 'opened' end return m", true, true},
      {"io.open r+", "local f, m = io.open(p, 'r+') if f then f:close() return 'opened' end return m", true, false},
      {"io.lines", "local ok, m = pcall(io.lines, p) return ok and 'opened' or m", false, false},
      {"io.input",
       "local old = io.input() local ok, m = pcall(io.input, p) io.input(old) return ok and 'opened' or m", false,
       false},
      {"io.output",
       "local old = io.output() local ok, m = pcall(io.output, p) io.output(old) return ok and 'opened' or m", true,
       true},
      {"loadfile", "local f, m = loadfile(p) return f and 'opened' or m", false, false},
      {"dofile", "local ok, m = pcall(dofile, p) return ok and 'opened' or m", false, false},
  };
  const std::string outside = dir.File("outside/file.lua");
  const struct {
    const char* name;
    const char* entry;  // below profiles/p
    std::function<void(const std::string& path)> make;
    const char* refused;  // "" when a reader opens it
  } stands[] = {
      {"a regular file", "file.lua", [&](const std::string& p) { dir.Write(fs::relative(p, dir.Path()), "return 1\n"); }, ""},
      {"no file", "new.lua", [](const std::string&) {}, "No such file or directory"},
      {"a FIFO", "fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file (a FIFO)"},
      {"a socket", "sock", [](const std::string& p) { MakeSocket(p); }, "not a regular file (a socket)"},
      {"a link to a device", "null", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       "reached through a link"},
      {"a link to an outside file", "link.lua", [&](const std::string& p) { fs::create_symlink(outside, p); },
       "reached through a link"},
      {"a link to an outside folder on the way", "via/file.lua",
       [&](const std::string& p) { fs::create_directory_symlink(dir.File("outside"), fs::path(p).parent_path()); },
       "reached through a link"},
      {"a hard link to an outside file", "hard.lua", [&](const std::string& p) { fs::create_hard_link(outside, p); },
       ""},
  };
  for (const auto& stand : stands) {
    const std::string path = ProfilesFolder + "p/" + stand.entry;
    stand.make(path);
    const bool hardLink = std::string(stand.name) == "a hard link to an outside file";
    for (const auto& opener : openers) {
      SCOPED_TRACE(std::string(stand.name) + ", opened by " + opener.name);
      std::string refused = stand.refused;
      if (!*stand.refused && hardLink && opener.writes) refused = "has another hard link";
      const bool created = std::string(stand.name) == "no file" && opener.creates;
      const std::string result = Open(opener.opener, path);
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

// Outside the profiles folder the library's own open takes the name, a
// link included; a name outside that reaches in through a link does not.
TEST_F(ScriptIo, OutsideTheProfilesFolderALinkOpensAsBeforeButNoneLeadsIntoIt) {
  fs::create_directories(DataRoot + "Scripts");
  fs::create_symlink(dir.File("outside/file.lua"), DataRoot + "Scripts/link.lua");
  EXPECT_EQ(Eval("dofile(" + LuaQuote(DataRoot + "Scripts/link.lua") + ")"), "outside");
  EXPECT_EQ(Eval("io.open(" + LuaQuote(DataRoot + "Scripts/link.lua") + "):read('*a')"), kOutside);
  dir.Write("data/profiles/p/save.lua", "return 'save'\n");
  fs::create_directory_symlink(ProfilesFolder + "p", dir.File("into"));
  const std::string into = dir.File("into/save.lua");
  EXPECT_EQ(Eval("select(2, io.open(" + LuaQuote(into) + ", 'w'))"), into + ": reached through a link");
  EXPECT_EQ(dir.Read("data/profiles/p/save.lua"), "return 'save'\n");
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

}  // namespace
