// What the record takes of a file the game's scripts write whole: the bytes
// of the very file their stream wrote, never whatever stands at its name
// when the stream closes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "core/Paths.h"
#include "core/ScriptIo.h"
#include "platform/FileRecord.h"
#include "support/TestSupport.h"
#include "tests/core/LuaTestFixture.h"

namespace fs = std::filesystem;

namespace {

class ScriptWriteRecord : public LuaMachineFixture {
 protected:
  void SetUp() override {
    LuaMachineFixture::SetUp();
    fs::create_directories(ProfilesFolder + "p/save/s");
    ASSERT_TRUE(platform::WrittenFiles().Open(dir.File("record"), nullptr));
    // Every file in the profiles folder is judged.
    const std::string profiles = fs::path(ProfilesFolder).lexically_normal().string();
    SetJudgedFileTest([profiles](const std::string& path) { return path.rfind(profiles, 0) == 0; });
  }
  void TearDown() override {
    SetScriptWriteClosingHook(nullptr);
    SetJudgedFileTest(nullptr);
    platform::WrittenFiles().Close();
    LuaMachineFixture::TearDown();
  }
};

// Between the scripts' last write and the close, another writer puts a file
// of its own at the name, or a link to a file outside the profiles folder:
// the bytes the scripts wrote are recorded, the file put there is not, and
// no file the link leads to is.
TEST_F(ScriptWriteRecord, AFileSwappedAtItsNameBeforeTheCloseIsNotRecordedOwn) {
  const std::string file = ProfilesFolder + "p/save/s/player.lua";
  const std::string outside = dir.File("outside.lua");
  const struct {
    const char* name;
    std::function<void()> swap;
    std::string standing;  // the file the name reaches afterwards
  } swaps[] = {
      {"another file renamed over the name",
       [&] {
         dir.Write("data/profiles/p/save/s/theirs.lua", "theirs = true\n");
         fs::rename(ProfilesFolder + "p/save/s/theirs.lua", file);
       },
       file},
      {"a link to a file outside put at the name",
       [&] {
         fs::remove(file);
         fs::create_symlink(outside, file);
       },
       outside},
  };
  for (const char* mode : {"w", "w+"}) {
    for (const auto& s : swaps) {
      SCOPED_TRACE(std::string(mode) + ": " + s.name);
      fs::remove(file);
      dir.Write("outside.lua", std::string("outside = '") + mode + s.name + "'\n");
      SetScriptWriteClosingHook([&](const std::string& name) {
        if (name == file) s.swap();
      });
      const std::string ours = std::string("ours = '") + mode + s.name + "'\n";
      Run("local f = assert(io.open(" + LuaQuote(file) + ", " + LuaQuote(mode) + ")) f:write(" + LuaQuote(ours) +
          ") f:close()");
      SetScriptWriteClosingHook(nullptr);
      EXPECT_TRUE(platform::WrittenFiles().HoldsBytes(ours));
      EXPECT_FALSE(platform::WrittenFiles().Holds(s.standing)) << dir.Read(fs::relative(s.standing, dir.Path()));
    }
  }
}

// A 64 GiB file (a hole) at a name the game's scripts open, in a slot and
// in the data folder, at the name or through a link there: every opener
// returns having read a small part of it at most, and the record takes
// nothing of it.
TEST_F(ScriptWriteRecord, EveryOpenerOfA64GiBFileAtAJudgedNameReadsABoundedPartOfItAndRecordsNothing) {
  const std::string data = fs::path(DataRoot).lexically_normal().string();
  SetJudgedFileTest([data](const std::string& path) { return path.rfind(data, 0) == 0; });
  fs::create_directories(DataRoot + "cams");
  const std::string huge = dir.File("huge.bin");
  const struct {
    const char* name;
    std::string path;
    bool link;
  } places[] = {
      {"at a name in a slot", ProfilesFolder + "p/save/s/journal.txt", false},
      {"through a link at a name in a slot", ProfilesFolder + "p/save/s/journal.txt", true},
      {"at a name in the data folder", DataRoot + "cams/z.trk", false},
      {"through a link at a name in the data folder", DataRoot + "cams/z.trk", true},
  };
  const char* const openers[] = {
      "local f = io.open(p, 'r') if f then f:read(1) f:close() end",
      "local f = io.open(p, 'w') if f then f:write('x') f:close() end",
      "local f = io.open(p, 'w+') if f then f:write('x') f:close() end",
      "local f = io.open(p, 'a') if f then f:write('x') f:close() end",
      "local f = io.open(p, 'a+') if f then f:write('x') f:close() end",
      "local f = io.open(p, 'r+') if f then f:write('x') f:close() end",
      "pcall(io.lines, p)",
      "local old = io.input() pcall(io.input, p) io.input(old)",
      "local old = io.output() if pcall(io.output, p) then io.write('x') io.close() end io.output(old)",
      "loadfile(p)",
      "pcall(dofile, p)",
  };
  // The record holds a file of the game's own, so that a judgement has
  // digests to look for.
  Run("local f = assert(io.open(" + LuaQuote(ProfilesFolder + "p/save/s/own.txt") + ", 'w')) f:write('own') f:close()");
  ASSERT_GT(platform::WrittenFiles().ScriptWrites(), 0u);
  constexpr off_t kHuge = off_t{64} << 30;
  // Far below the 1 GiB a load may read, far above what an open reads.
  constexpr size_t kMostRead = size_t{64} << 20;
  for (const auto& place : places) {
    for (const char* opener : openers) {
      SCOPED_TRACE(std::string(place.name) + ": " + opener);
      fs::remove(place.path);
      fs::remove(huge);
      const std::string file = place.link ? huge : place.path;
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, kHuge), 0);
      ::close(fd);
      if (place.link) fs::create_symlink(huge, place.path);
      const size_t digests = platform::WrittenFiles().Size();
      const size_t writes = platform::WrittenFiles().ScriptWrites();
      const size_t before = vltest::BytesRead();
      Run("local p = " + LuaQuote(place.path) + " " + opener);
      EXPECT_LT(vltest::BytesRead() - before, kMostRead);
      EXPECT_EQ(platform::WrittenFiles().Size(), digests);
      EXPECT_EQ(platform::WrittenFiles().ScriptWrites(), writes);
    }
  }
  fs::remove(huge);
  fs::remove(ProfilesFolder + "p/save/s/journal.txt");
  fs::remove(DataRoot + "cams/z.trk");
}

// A player's copy of a slot file the game's scripts rewrite whole, made
// between two of their rewrites, stays the game's own while the place keeps
// the write it copied, at the next start too; past the place's newest
// writes it is from elsewhere.
TEST_F(ScriptWriteRecord, ACopyMadeBetweenTwoRewritesOfASlotFileStaysOwnAfterARestart) {
  const std::string file = ProfilesFolder + "p/save/s/journal.txt";
  const std::string copy = ProfilesFolder + "p/save/s/journal copy.txt";
  auto rewrite = [&](int i) {
    Run("local f = assert(io.open(" + LuaQuote(file) + ", 'w')) f:write('entry " + std::to_string(i) + "') f:close()");
  };
  rewrite(0);
  fs::copy_file(file, copy);
  int i = 1;
  for (; i < static_cast<int>(platform::FileRecord::kKeptPlaceVersions); ++i) rewrite(i);
  ASSERT_TRUE(platform::WrittenFiles().Open(dir.File("record"), nullptr));
  EXPECT_TRUE(platform::WrittenFiles().Holds(copy));
  rewrite(i);
  EXPECT_FALSE(platform::WrittenFiles().Holds(copy));
  EXPECT_TRUE(platform::WrittenFiles().Holds(file));
}

}  // namespace
