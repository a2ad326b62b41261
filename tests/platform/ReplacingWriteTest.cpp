// A file written anew at its own name while the old one waits beside it:
// what the writer left there is taken only when it is a file of its own, a
// failed or stopped write leaves the old file whole, and nothing is written
// through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "platform/MappedFile.h"
#include "platform/ReplacingWrite.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Stands(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// Each writer does what a game's saveData (or something racing it) might do
// at the name it is handed; the old file is kept unless the new one is taken.
// Whatever the writer puts beside the file stays.
TEST(ReplacingWrite, OnlyARegularFileOfItsOwnTakesTheOldOnesPlace) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("data/settings.lua");
  const std::string victim = outside.File("victim.txt");
  const struct {
    const char* what;
    std::function<void(const std::string& path)> write;
    const char* refusal;  // null: the new file is taken
  } cases[] = {
      {"a file", [](const std::string& p) { WriteText(p, "new\n"); }, nullptr},
      {"a file and a second one beside it",
       [](const std::string& p) {
         WriteText(p, "new\n");
         WriteText(p + ".index", "the game's own\n");
       },
       nullptr},
      {"a file renamed over the name", [](const std::string& p) {
         WriteText(p + ".tmp", "new\n");
         fs::rename(p + ".tmp", p);
       },
       nullptr},
      {"a link to an outside file",
       [&](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(victim, p);
       },
       "the new file is a link, and the game writes no file through a link"},
      {"a second name of an outside file",
       [&](const std::string& p) {
         fs::remove(p);
         fs::create_hard_link(victim, p);
       },
       "the new file is not a file of its own"},
      {"a folder",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "the new file is not a file of its own"},
      {"nothing", [](const std::string& p) { fs::remove(p); }, "the new file is not there: No such file or directory"},
      // The file's folder swapped for another one while the file is written:
      // the name leads elsewhere, and nothing is taken.
      {"the folder swapped",
       [&](const std::string& p) {
         fs::rename(dir.File("data"), dir.File("held"));
         fs::create_directories(dir.File("data"));
         WriteText(p, "new\n");
       },
       "its folder was replaced while it was written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.File("data"));
    fs::create_directories(dir.File("data"));
    WriteText(file, "old\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    WriteText(victim, "victim\n");
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      // The writer is handed the file's own name, where a file of ours stands
      // with the old one's permissions; the old one waits beside it.
      EXPECT_EQ(place.Path(), file);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_EQ(fs::file_size(file), 0u);
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(ReadText(file + ".previous"), "old\n");
      c.write(place.Path());
      EXPECT_EQ(place.Commit(&why), c.refusal == nullptr);
      if (c.refusal) {
        EXPECT_EQ(why, c.refusal);
      }
    }
    if (fs::exists(dir.File("held"))) {
      EXPECT_EQ(ReadText(dir.File("held/settings.lua")), "old\n");
      fs::remove_all(dir.File("data"));
      fs::rename(dir.File("held"), dir.File("data"));
    }
    EXPECT_EQ(ReadText(file), c.refusal ? "old\n" : "new\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_FALSE(Stands(file + ".previous"));
    if (std::string(c.what) == "a file and a second one beside it") {
      EXPECT_EQ(ReadText(file + ".index"), "the game's own\n");
    }
    EXPECT_EQ(ReadText(victim), "victim\n");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
  }
}

// What stands at the file's place or at "<name>.previous" before the write:
// a stopped write's old file is put back first, a link, a folder or a pipe
// refuses the write and is left as it was.
TEST(ReplacingWrite, AStoppedWritesOldFileIsPutBackAndALinkRefusesTheWrite) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("track.lua");
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* refusal;  // null: the write goes on
  } cases[] = {
      {"nothing", [] {}, nullptr},
      {"a stopped write's old file", [&] { dir.Write("track.lua.previous", "older\n"); }, nullptr},
      {"a stopped first write's mark", [&] { dir.Write("track.lua.previous", ""); }, nullptr},
      {"a link beside it", [&] { fs::create_symlink(outside.File("made.txt"), file + ".previous"); },
       "track.lua.previous beside it is a link, and the game writes no file through a link"},
      {"a link to a folder beside it", [&] { fs::create_directory_symlink(outside.Path(), file + ".previous"); },
       "track.lua.previous beside it is a link, and the game writes no file through a link"},
      {"a folder beside it", [&] { fs::create_directory(file + ".previous"); },
       "track.lua.previous beside it is not a file the game can use"},
      {"a link on the file",
       [&] {
         fs::remove(file);
         fs::create_symlink(outside.File("made.txt"), file);
       },
       "it is a link, and the game writes no file through a link"},
      {"a folder on the file",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       "a folder stands in its place"},
      {"a pipe on the file",
       [&] {
         fs::remove(file);
         mkfifo(file.c_str(), 0600);
       },
       "something other than a file stands in its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outside.Write("keep.txt", "kept");
    WriteText(file, "old\n");
    c.plant();
    const bool stoppedWrite = fs::is_regular_file(fs::symlink_status(file + ".previous"));
    platform::ReplacingWrite place;
    std::string why;
    EXPECT_EQ(place.Open(file, &why), c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(why, c.refusal);
      EXPECT_TRUE(Stands(file + ".previous") || !fs::is_regular_file(fs::symlink_status(file)));
    } else {
      // The old file the writer's file replaces is the one a read would have seen.
      if (stoppedWrite) {
        EXPECT_EQ(ReadText(file + ".previous"), std::string(c.what).find("mark") != std::string::npos ? "" : "older\n");
      }
      WriteText(place.Path(), "new\n");
      EXPECT_TRUE(place.Commit(&why)) << why;
      EXPECT_EQ(ReadText(file), "new\n");
      EXPECT_FALSE(Stands(file + ".previous"));
    }
    EXPECT_FALSE(Stands(outside.File("made.txt")));
    EXPECT_EQ(outside.Read("keep.txt"), "kept");
    std::error_code ec;
    fs::remove_all(file, ec);
    fs::remove_all(file + ".previous", ec);
  }
  std::string why;
  platform::ReplacingWrite place;
  EXPECT_FALSE(place.Open(dir.File("missing/track.lua"), &why));
  EXPECT_EQ(why, "its folder cannot be used: No such file or directory");
}

// A folder reached through a link (a game's data folder may be one) is the
// folder the link leads to: the file is written there, by the name given.
TEST(ReplacingWrite, AFolderReachedThroughALinkIsWrittenWhereTheLinkLeads) {
  vltest::TempDir dir;
  fs::create_directories(dir.File("real"));
  fs::create_directory_symlink(dir.File("real"), dir.File("linked"));
  dir.Write("real/settings.lua", "old\n");
  platform::ReplacingWrite place;
  std::string why;
  ASSERT_TRUE(place.Open(dir.File("linked/settings.lua"), &why)) << why;
  EXPECT_EQ(place.Path(), dir.File("linked/settings.lua"));
  WriteText(place.Path(), "new\n");
  ASSERT_TRUE(place.Commit(&why)) << why;
  EXPECT_EQ(dir.Read("real/settings.lua"), "new\n");
  EXPECT_FALSE(Stands(dir.File("real/settings.lua.previous")));
  EXPECT_TRUE(fs::is_symlink(dir.File("linked")));
}

// A writer that fails (a full disk, an error of the game's saveData) after
// writing part of the file: the old file is put back whole, or, when there
// was none, no file is left.
TEST(ReplacingWrite, AFailedWriteLeavesTheOldFileWholeOrNoFile) {
  vltest::TempDir dir;
  const std::string file = dir.File("settings.lua");
  for (const bool hadOld : {true, false}) {
    SCOPED_TRACE(hadOld ? "an old file" : "no old file");
    if (hadOld) WriteText(file, "old\n");
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      WriteText(place.Path(), "ne");
      place.Abandon();
      EXPECT_FALSE(place.Commit(&why));
    }
    EXPECT_EQ(Stands(file), hadOld);
    if (hadOld) {
      EXPECT_EQ(ReadText(file), "old\n");
    }
    EXPECT_FALSE(Stands(file + ".previous"));
    // Never committed: the end of the write puts the old file back too.
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      WriteText(place.Path(), "ne");
    }
    EXPECT_EQ(Stands(file), hadOld);
    if (hadOld) {
      EXPECT_EQ(ReadText(file), "old\n");
    }
    EXPECT_FALSE(Stands(file + ".previous"));
    std::error_code ec;
    fs::remove(file, ec);
  }
}

// The process killed at each step of a write (each change on disk, and in
// the middle of the writer's own writing): the next read finds the old file
// or the new one whole, or, for a first write, the new one or none; nothing
// is left beside it.
std::vector<std::string> stepsSeen;
int stopAt = -1;
void RecordStep(const char* step) { stepsSeen.push_back(step); }
void StopAtStep(const char*) {
  if (--stopAt == 0) _exit(0);
}

// A write of "new\n" in two halves, with a step between them.
void WriteNew(const std::string& file, void (*hook)(const char*)) {
  platform::ReplacingWrite place;
  std::string why;
  if (!place.Open(file, &why)) return;
  std::ofstream out(place.Path(), std::ios::binary);
  out << "ne" << std::flush;
  hook("half written");
  out << "w\n" << std::flush;
  out.close();
  hook("written");
  place.Commit(&why);
}

TEST(ReplacingWrite, AKillAtEachStepLeavesTheOldFileOrTheNewOneWhole) {
  vltest::TempDir dir;
  const std::string file = dir.File("settings.lua");
  for (const bool hadOld : {true, false}) {
    SCOPED_TRACE(hadOld ? "an old file" : "no old file");
    std::error_code ec;
    fs::remove(file, ec);
    if (hadOld) WriteText(file, "old\n");
    stepsSeen.clear();
    platform::SetReplacingWriteStepHook(RecordStep);
    WriteNew(file, RecordStep);
    platform::SetReplacingWriteStepHook(nullptr);
    EXPECT_EQ(ReadText(file), "new\n");
    const std::vector<std::string> steps = stepsSeen;
    EXPECT_EQ(steps, (std::vector<std::string>{"aside", "made", "half written", "written", "synced", "done"}));
    std::set<std::string> results;
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("killed after " + steps[i]);
      fs::remove(file, ec);
      if (hadOld) WriteText(file, "old\n");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        stopAt = static_cast<int>(i) + 1;
        platform::SetReplacingWriteStepHook(StopAtStep);
        WriteNew(file, StopAtStep);
        _exit(1);  // not stopped: the step was not reached
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      std::string why;
      EXPECT_TRUE(platform::RecoverReplacingWrite(file, &why)) << why;
      const std::string now = Stands(file) ? ReadText(file) : "(none)";
      EXPECT_TRUE(now == "new\n" || now == (hadOld ? "old\n" : "(none)")) << now;
      EXPECT_FALSE(Stands(file + ".previous"));
      results.insert(now);
    }
    // The kills before the end keep the old state; the last one the new file.
    EXPECT_EQ(results.size(), 2u);
  }
}

}  // namespace
