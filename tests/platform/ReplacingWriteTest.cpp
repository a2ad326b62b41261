// A file written anew at its own name while the old one waits beside it:
// what the writer left there is taken only when it is a file of its own that
// the writer wrote, a failed or stopped write leaves the old file whole,
// nothing is written through a link, and the game's own files beside the
// file (whatever their names) stay as they are: the write's marks are the
// ones the record of written files holds, never a name anyone can make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <vector>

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

// The names in the folder, sorted.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The one name in the folder that starts with the prefix ("" when none or more).
std::string OneNamed(const std::string& folder, const std::string& prefix) {
  std::string found;
  int count = 0;
  for (const std::string& n : Names(folder))
    if (n.rfind(prefix, 0) == 0) {
      found = n;
      ++count;
    }
  return count == 1 ? found : "";
}

std::string Hex(unsigned long long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", n);
  return text;
}

unsigned long long Inode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether the name is "<prefix><16 lower-case hexadecimal digits>".
bool DrawnAfter(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) return false;
  return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// The steps a write makes, and a write stopped at one of them.
std::vector<std::string> stepsSeen;
int stopAt = -1;
void RecordStep(const char* step) { stepsSeen.push_back(step); }
void StopAtStep(const char*) {
  if (--stopAt == 0) _exit(0);
}
const char* stopAtName = nullptr;
void StopAtNamedStep(const char* step) {
  if (std::strcmp(step, stopAtName) == 0) _exit(0);
}

// A write of "new\n" in two halves, with a step between them.
void WriteNew(const std::string& file, void (*hook)(const char*)) {
  platform::ReplacingWrite place;
  std::string why;
  if (!place.Open(file, &why)) return;
  std::ofstream out(place.Path(), std::ios::binary | std::ios::trunc);
  out << "ne" << std::flush;
  hook("half written");
  out << "w\n" << std::flush;
  out.close();
  hook("written");
  place.Commit(&why);
}

// Each test keeps the record of written files in a folder of its own, and
// leaves the write's hooks as it found them.
class ReplacingWrite : public ::testing::Test {
 protected:
  void SetUp() override { ReadRecordAgain(); }
  void TearDown() override {
    platform::WrittenFiles().Close();
    platform::SetUnnamedFilesRefused(false);
    platform::SetDrawnNameSource(nullptr);
    platform::SetReplacingWriteStepHook(nullptr);
  }
  // A write of "new\n" killed after the named step, in a process of its own;
  // the record is read again as the next start reads it.
  void KillWriteAfter(const std::string& file, const char* step, bool readRecord = true) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      stopAtName = step;
      platform::SetReplacingWriteStepHook(StopAtNamedStep);
      WriteNew(file, StopAtNamedStep);
      _exit(1);  // not stopped: the step was not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (readRecord) ReadRecordAgain();
  }
  // write run in a process of its own, killed after its step-th step (from
  // 1); the record is read again as the next start reads it.
  void KillAfterStep(size_t step, const std::function<void()>& write) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      stopAt = static_cast<int>(step);
      platform::SetReplacingWriteStepHook(StopAtStep);
      write();
      _exit(1);  // not stopped: the step was not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ReadRecordAgain();
  }
  void ReadRecordAgain() { ASSERT_TRUE(platform::WrittenFiles().Open(recordDir_.File("record"), nullptr)); }
  // The marks the record holds for the file.
  static std::vector<platform::WriteMark> Marks(const std::string& file) {
    const fs::path p(file);
    return platform::WrittenFiles().MarksOf((fs::canonical(p.parent_path()) / p.filename()).string());
  }

 private:
  vltest::TempDir recordDir_;
};

// Both ways of making the new file: without a name first (where the file
// system can), and at its mark (where it cannot).
const struct {
  const char* what;
  bool refused;
} kWays[] = {{"made without a name", false}, {"O_TMPFILE refused", true}};

// Each writer does what a game's saveData (or something racing it) might do
// at the name it is handed; the old file is kept unless the new one is taken.
// A writer that writes nothing leaves the old file (or none) as it was and
// is no failure; an empty file is the game's own. Whatever the writer puts
// beside the file stays. The table runs in both ways of making the new file,
// and no mark of a write stays recorded once it ends.
TEST_F(ReplacingWrite, OnlyARegularFileOfItsOwnThatTheWriterWroteTakesTheOldOnesPlace) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("data/settings.lua");
  const std::string victim = outside.File("victim.txt");
  std::string otherAtMark;  // the name of the file put where the old one waited
  const struct {
    const char* what;
    std::function<void(const std::string& path)> write;
    const char* refusal;  // null: Commit answers true
    const char* after;    // the file's text afterwards; null: no file
    std::set<std::string> beside;  // the names left beside the file, besides its own
    bool first = false;   // a first write: no old file
  } cases[] = {
      {"a file", [](const std::string& p) { WriteText(p, "new\n"); }, nullptr, "new\n", {}},
      {"the same text again", [](const std::string& p) { WriteText(p, "old\n"); }, nullptr, "old\n", {}},
      // A game's own copies beside its file, under names of its choosing.
      {"a file with the game's own backup of what it found there, and a second copy",
       [](const std::string& p) {
         WriteText(p + ".previous", ReadText(p));
         WriteText(p, "new\n");
         WriteText(p + ".bak", "new\n");
       },
       nullptr, "new\n", {"settings.lua.previous", "settings.lua.bak"}},
      {"a file renamed over the name",
       [](const std::string& p) {
         WriteText(p + ".tmp", "new\n");
         fs::rename(p + ".tmp", p);
       },
       nullptr, "new\n", {}},
      // The old file's place taken by another file while the write runs:
      // only the old file the write set aside goes, never what stands there now.
      {"another file where the old one waits",
       [&](const std::string& p) {
         const std::string folder = fs::path(p).parent_path();
         otherAtMark = OneNamed(folder, "settings.lua.before-");
         fs::rename(folder + "/" + otherAtMark, outside.File("moved-old.txt"));
         WriteText(folder + "/" + otherAtMark, "not the old file\n");
         WriteText(p, "new\n");
       },
       nullptr, "new\n", {"(other)"}},
      // The game's format decides: an empty file is its file, and a file it
      // does not write keeps what it held.
      {"an empty file", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::trunc).close(); },
       nullptr, "", {}},
      {"nothing written", [](const std::string&) {}, nullptr, "old\n", {}},
      {"nothing written after an open to append",
       [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app).close(); }, nullptr, "old\n", {}},
      {"a link to an outside file",
       [&](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(victim, p);
       },
       "the new file is a link, and the game writes no file through a link", "old\n", {}},
      {"a second name of an outside file",
       [&](const std::string& p) {
         fs::remove(p);
         fs::create_hard_link(victim, p);
       },
       "the new file is not a file of its own", "old\n", {}},
      {"a folder",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "the new file is not a file of its own", "old\n", {}},
      {"nothing", [](const std::string& p) { fs::remove(p); }, "the new file is not there: No such file or directory",
       "old\n", {}},
      // The file's folder swapped for another one while the file is written:
      // the name leads elsewhere, and nothing is taken.
      {"the folder swapped",
       [&](const std::string& p) {
         fs::rename(dir.File("data"), dir.File("held"));
         fs::create_directories(dir.File("data"));
         WriteText(p, "new\n");
       },
       "its folder was replaced while it was written", "old\n", {}},
      // A first write: the file made at the name has a second name of its
      // own until the write is done, and no other file with two names is taken.
      {"a first write", [](const std::string& p) { WriteText(p, "new\n"); }, nullptr, "new\n", {}, true},
      {"an empty first write", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::trunc).close(); },
       nullptr, "", {}, true},
      {"nothing written on a first write", [](const std::string&) {}, nullptr, nullptr, {}, true},
      {"a second name of an outside file on a first write",
       [&](const std::string& p) {
         fs::remove(p);
         fs::create_hard_link(victim, p);
       },
       "the new file is not a file of its own", nullptr, {}, true},
      {"a link to an outside file on a first write",
       [&](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(victim, p);
       },
       "the new file is a link, and the game writes no file through a link", nullptr, {}, true},
  };
  std::set<std::string> marksSeen;
  for (const auto& way : kWays)
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(way.what) + ": " + c.what);
    platform::SetUnnamedFilesRefused(way.refused);
    fs::remove_all(dir.File("data"));
    fs::create_directories(dir.File("data"));
    if (!c.first) {
      WriteText(file, "old\n");
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    const unsigned long long oldInode = Inode(file);
    WriteText(victim, "victim\n");
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      // The writer is handed the file's own name, where a file of ours stands
      // with the old one's text and permissions; the old one waits beside it
      // under a mark drawn at random (a first write's file has its mark for
      // a second name), and the record holds that mark with the number of
      // the file it names.
      EXPECT_EQ(place.Path(), file);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_NE(Inode(file), oldInode);
      std::set<std::string> beside = Names(dir.File("data"));
      ASSERT_EQ(beside.size(), 2u);
      EXPECT_EQ(beside.count("settings.lua"), 1u);
      beside.erase("settings.lua");
      const std::string mark = *beside.begin();
      const std::vector<platform::WriteMark> marks = Marks(file);
      std::set<std::string> recorded;
      for (const auto& m : marks) recorded.insert("settings.lua" + m.suffix + " " + Hex(m.ino));
      if (c.first) {
        EXPECT_EQ(ReadText(file), "");
        EXPECT_TRUE(DrawnAfter(mark, "settings.lua.writing-")) << mark;
        EXPECT_EQ(recorded, std::set<std::string>{mark + " " + Hex(Inode(file))});
      } else {
        EXPECT_EQ(ReadText(file), "old\n");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(DrawnAfter(mark, "settings.lua.before-")) << mark;
        // The new file's mark is gone (the file took the name), and it is still recorded.
        EXPECT_EQ(recorded.count(mark + " " + Hex(oldInode)), 1u);
        EXPECT_EQ(recorded.size(), 2u);
      }
      marksSeen.insert(mark.substr(mark.size() - 16));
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
    EXPECT_EQ(Stands(file), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(ReadText(file), c.after);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    }
    std::set<std::string> beside = Names(dir.File("data"));
    beside.erase("settings.lua");
    std::set<std::string> expected = c.beside;
    if (expected.erase("(other)")) {
      expected.insert(otherAtMark);
      EXPECT_EQ(dir.Read("data/" + otherAtMark), "not the old file\n");
    }
    EXPECT_EQ(beside, expected);
    if (expected.count("settings.lua.previous")) {
      EXPECT_EQ(dir.Read("data/settings.lua.previous"), "old\n");
    }
    EXPECT_EQ(ReadText(victim), "victim\n");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
    EXPECT_TRUE(Marks(file).empty());
  }
  // Each write drew its own names.
  EXPECT_EQ(marksSeen.size(), std::size(kWays) * std::size(cases));
}

// What stands beside the file or at its name before the write: a stopped
// write's leftover is put right first, by the marks its record holds; a
// game's own or a planted file, link or folder stays and blocks nothing,
// whatever its name (one named as a mark and numbered as the file it would
// mark, a second name of the file itself, a name of the earlier marks, a
// "<name>.writing-0", any number of them), and so does a file put in place
// of a recorded mark; a link, a folder or a pipe at the name refuses the
// write and is left as it was.
TEST_F(ReplacingWrite, AStoppedWriteIsPutRightFirstAndTheGamesOwnFilesBesideItStay) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("track.lua");
  const std::string drawn = "-0123456789abcdef";
  using NameSet = std::set<std::string>;
  // A file made with the text and given the name its own number makes with the tag.
  auto numbered = [&](const std::string& tag, const std::string& text, const std::string& after = "") {
    const std::string made = dir.File("made-for-mark");
    WriteText(made, text);
    const std::string name = "track.lua" + tag + Hex(Inode(made)) + after;
    fs::rename(made, dir.File(name));
    return name;
  };
  // A second name of the file at the name, numbered as the file.
  auto secondName = [&](const std::string& tag, const std::string& after) {
    const std::string name = "track.lua" + tag + Hex(Inode(file)) + after;
    fs::create_hard_link(file, dir.File(name));
    return name;
  };
  // The names the earlier way took for the file at the name: its number, and 0.
  auto earlierNames = [&] {
    return NameSet{"track.lua.before-" + Hex(Inode(file)), "track.lua.writing-" + Hex(Inode(file)), "track.lua.writing-0"};
  };
  const struct {
    const char* what;
    std::function<NameSet()> plant;  // the names beside the file that stay as they were
    const char* found;             // what the writer finds at the name; null: the write is refused
    const char* refusal;           // for a refused write
    bool stopped = false;          // a stopped write is told before the write
  } cases[] = {
      {"nothing", [] { return NameSet{}; }, "old\n", nullptr},
      // The engine's own stopped writes.
      {"a write stopped with its new file beside the old one",
       [&] { return KillWriteAfter(file, "placed"), NameSet{}; }, "old\n", nullptr, true},
      {"a write stopped with the old file aside", [&] { return KillWriteAfter(file, "aside"), NameSet{}; }, "old\n",
       nullptr, true},
      {"a write stopped in the writer's writing", [&] { return KillWriteAfter(file, "half written"), NameSet{}; },
       "old\n", nullptr, true},
      {"a first write stopped in the writer's writing",
       [&] {
         fs::remove(file);
         KillWriteAfter(file, "half written");
         return NameSet{};
       },
       "", nullptr, true},
      // A file put in place of a stopped write's recorded mark is not the file it marked.
      {"another file in place of a stopped write's new file",
       [&] {
         KillWriteAfter(file, "placed");
         const std::string mark = OneNamed(dir.Path(), "track.lua.writing-");
         dir.Write("planted", "planted\n");
         fs::rename(dir.File("planted"), dir.File(mark));
         return NameSet{mark};
       },
       "old\n", nullptr},
      // A write stopped after noting the mark of a new file it was about to
      // make at that name (its number not yet known): a second name of the
      // file put there is not a file the write made.
      {"a second name of the file at a stopped write's mark of unknown number",
       [&] {
         platform::SetUnnamedFilesRefused(true);
         KillWriteAfter(file, "noted");
         platform::SetUnnamedFilesRefused(false);
         const std::vector<platform::WriteMark> marks = Marks(file);
         if (marks.size() != 1 || marks[0].ino != 0) {
           ADD_FAILURE() << "the stopped write's mark of unknown number is not recorded";
           return NameSet{};
         }
         const std::string mark = "track.lua" + marks[0].suffix;
         fs::create_hard_link(file, dir.File(mark));
         return NameSet{mark};
       },
       "old\n", nullptr},
      // Names anyone can make: a second name of the file, or a file numbered
      // as itself, where the marks of this way or the earlier one would be.
      {"a second name of the file named as a first write's mark",
       [&] { return NameSet{secondName(".writing-", drawn), secondName(".writing-", "")}; }, "old\n", nullptr},
      {"a second name of the file named as the old file's mark",
       [&] { return NameSet{secondName(".before-", drawn), secondName(".before-", "")}; }, "old\n", nullptr},
      {"files named as marks, each numbered as itself",
       [&] {
         return NameSet{numbered(".before-", "planted\n", drawn), numbered(".before-", "planted\n"),
                      numbered(".writing-", "planted\n", drawn), numbered(".writing-", "")};
       },
       "old\n", nullptr},
      {"files named as marks of this way", [&] {
         dir.Write("track.lua.before" + drawn, "planted\n");
         dir.Write("track.lua.writing" + drawn, "planted\n");
         return NameSet{"track.lua.before" + drawn, "track.lua.writing" + drawn};
       }, "old\n", nullptr},
      // A game's own file at the name the earlier way made its file under.
      {"the game's own file named as the earlier way's place",
       [&] {
         WriteText(dir.File("track.lua.writing-0"), "the game's own\n");
         return NameSet{"track.lua.writing-0"};
       },
       "old\n", nullptr},
      {"a second name of an outside file at the earlier way's place",
       [&] {
         fs::create_hard_link(outside.File("keep.txt"), dir.File("track.lua.writing-0"));
         return NameSet{"track.lua.writing-0"};
       },
       "old\n", nullptr},
      {"the game's own earlier copy",
       [&] {
         dir.Write("track.lua.previous", "the game's own\n");
         return NameSet{"track.lua.previous"};
       },
       "old\n", nullptr},
      {"the game's own files named as marks of other files",
       [&] {
         dir.Write("track.lua.before-1", "the game's own\n");
         dir.Write("track.lua.writing-2" + drawn, "the game's own\n");
         dir.Write("copied", "a copy of an old file\n");
         const std::string other = "track.lua.before-" + Hex(Inode(dir.File("copied")) + 1) + drawn;
         fs::rename(dir.File("copied"), dir.File(other));
         return NameSet{"track.lua.before-1", "track.lua.writing-2" + drawn, other};
       },
       "old\n", nullptr},
      // Whatever stands at the names the earlier way took blocks nothing.
      {"folders at the earlier way's names",
       [&] {
         for (const std::string& n : earlierNames()) fs::create_directories(dir.File(n + "/inside"));
         return earlierNames();
       },
       "old\n", nullptr},
      {"links to outside at the earlier way's names",
       [&] {
         for (const std::string& n : earlierNames()) fs::create_symlink(outside.File("made.txt"), dir.File(n));
         return earlierNames();
       },
       "old\n", nullptr},
      {"links inside at the earlier way's names",
       [&] {
         for (const std::string& n : earlierNames()) fs::create_symlink(file, dir.File(n));
         return earlierNames();
       },
       "old\n", nullptr},
      {"a hundred leftovers of the game's named as marks",
       [&] {
         NameSet names;
         for (int n = 0; n < 100; ++n) {
           const std::string name = "track.lua.before-" + std::to_string(n + 1) + drawn;
           dir.Write(name, "left\n");
           names.insert(name);
         }
         return names;
       },
       "old\n", nullptr},
      {"a link beside it",
       [&] {
         fs::create_symlink(outside.File("made.txt"), file + ".previous");
         return NameSet{"track.lua.previous"};
       },
       "old\n", nullptr},
      {"a folder beside it",
       [&] {
         fs::create_directory(file + ".previous");
         return NameSet{"track.lua.previous"};
       },
       "old\n", nullptr},
      {"a link on the file",
       [&] {
         fs::remove(file);
         fs::create_symlink(outside.File("made.txt"), file);
         return NameSet{};
       },
       nullptr, "it is a link, and the game writes no file through a link"},
      {"a folder on the file",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
         return NameSet{};
       },
       nullptr, "a folder stands in its place"},
      {"a pipe on the file",
       [&] {
         fs::remove(file);
         mkfifo(file.c_str(), 0600);
         return NameSet{};
       },
       nullptr, "something other than a file stands in its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : Names(dir.Path())) fs::remove_all(dir.File(n));
    outside.Write("keep.txt", "kept");
    WriteText(file, "old\n");
    const NameSet keptNames = c.plant();
    std::map<std::string, std::string> kept;
    for (const std::string& n : keptNames)
      kept[n] = fs::is_regular_file(fs::symlink_status(dir.File(n))) ? dir.Read(n) : "";
    EXPECT_EQ(platform::WriteStopped(file), c.stopped);
    platform::ReplacingWrite place;
    std::string why;
    EXPECT_EQ(place.Open(file, &why), c.found != nullptr) << why;
    if (!c.found) {
      EXPECT_EQ(why, c.refusal);
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(file)));
    } else {
      // The file the writer's file replaces is the one a read would have seen.
      EXPECT_EQ(ReadText(place.Path()), c.found);
      WriteText(place.Path(), "new\n");
      EXPECT_TRUE(place.Commit(&why)) << why;
      EXPECT_EQ(ReadText(file), "new\n");
      NameSet beside = Names(dir.Path());
      beside.erase("track.lua");
      EXPECT_EQ(beside, keptNames);
    }
    for (const auto& [n, text] : kept) {
      EXPECT_TRUE(Stands(dir.File(n))) << n;
      if (fs::is_regular_file(fs::symlink_status(dir.File(n)))) {
        EXPECT_EQ(dir.Read(n), text) << n;
      }
    }
    EXPECT_FALSE(Stands(outside.File("made.txt")));
    EXPECT_EQ(outside.Read("keep.txt"), "kept");
    EXPECT_TRUE(Marks(file).empty());
  }
  std::string why;
  platform::ReplacingWrite place;
  EXPECT_FALSE(place.Open(dir.File("missing/track.lua"), &why));
  EXPECT_EQ(why, "its folder cannot be used: No such file or directory");
}

// A folder reached through a link (a game's data folder may be one) is the
// folder the link leads to: the file is written there, by the name given.
TEST_F(ReplacingWrite, AFolderReachedThroughALinkIsWrittenWhereTheLinkLeads) {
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
  EXPECT_EQ(Names(dir.File("real")), std::set<std::string>{"settings.lua"});
  EXPECT_TRUE(fs::is_symlink(dir.File("linked")));
}

// Without the record of written files (a tool keeps none) a write still
// lands, and nothing beside a file is taken for a mark: not what a write
// killed without the record left, nor a second name of the file.
TEST_F(ReplacingWrite, WithoutTheRecordAWriteLandsAndNothingBesideTheFileIsTouched) {
  vltest::TempDir dir;
  const std::string file = dir.File("settings.lua");
  platform::WrittenFiles().Close();
  WriteText(file, "old\n");
  {
    platform::ReplacingWrite place;
    std::string why;
    ASSERT_TRUE(place.Open(file, &why)) << why;
    WriteText(place.Path(), "new\n");
    ASSERT_TRUE(place.Commit(&why)) << why;
  }
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"settings.lua"});
  EXPECT_EQ(ReadText(file), "new\n");
  const std::string secondName = file + ".writing-" + Hex(Inode(file)) + "-0123456789abcdef";
  fs::create_hard_link(file, secondName);
  KillWriteAfter(file, "aside", false);
  const std::set<std::string> left = Names(dir.Path());
  EXPECT_EQ(left.size(), 3u);  // the old file aside, the new one beside it, the second name
  EXPECT_FALSE(platform::WriteStopped(file));
  std::string why;
  EXPECT_TRUE(platform::RecoverReplacingWrite(file, &why)) << why;
  EXPECT_EQ(Names(dir.Path()), left);
  EXPECT_FALSE(Stands(file));
  EXPECT_EQ(ReadText(secondName), "new\n");
  EXPECT_EQ(ReadText(dir.File(OneNamed(dir.Path(), "settings.lua.before-"))), "new\n");
}

// A writer that fails (a full disk, an error of the game's saveData) after
// writing part of the file: the old file is put back whole, or, when there
// was none, no file is left.
TEST_F(ReplacingWrite, AFailedWriteLeavesTheOldFileWholeOrNoFile) {
  vltest::TempDir dir;
  const std::string file = dir.File("settings.lua");
  for (const bool hadOld : {true, false}) {
    SCOPED_TRACE(hadOld ? "an old file" : "no old file");
    if (hadOld) WriteText(file, "old\n");
    const std::set<std::string> before = Names(dir.Path());
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      WriteText(place.Path(), "ne");
      place.Abandon();
      EXPECT_FALSE(place.Commit(&why));
    }
    EXPECT_EQ(Names(dir.Path()), before);
    if (hadOld) {
      EXPECT_EQ(ReadText(file), "old\n");
    }
    // Never committed: the end of the write puts the old file back too.
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      WriteText(place.Path(), "ne");
    }
    EXPECT_EQ(Names(dir.Path()), before);
    if (hadOld) {
      EXPECT_EQ(ReadText(file), "old\n");
    }
    std::error_code ec;
    fs::remove(file, ec);
  }
}

// A "<name>.previous" beside the file (a game's own copy, or the shapes an
// earlier way of writing left: an empty file beside a copy renamed there
// after it was written, an empty copy) is a file like any other: no write
// is told as stopped, and the file and its copy stay as they are.
TEST_F(ReplacingWrite, ACopyNamedAsTheEarlierWaysIsNeverTakenForAStoppedWrite) {
  vltest::TempDir dir, outside;
  outside.Write("victim.txt", "the victim\n");
  const std::string file = dir.File("settings.lua");
  const struct {
    const char* what;
    const char* at;        // the file's text; null: no file
    const char* previous;  // "<name>.previous"'s text; null: a link to an outside file
    bool renamed;          // "<name>.previous" was renamed there after it was written
  } cases[] = {
      {"an empty file beside the old one", "", "old\n", true},
      {"the game's own empty file beside its own copy", "", "old\n", false},
      {"the game's newest file beside its own older copy", "newest\n", "older\n", true},
      {"no file beside a copy", nullptr, "old\n", true},
      {"an empty file beside an empty copy", "", "", true},
      {"a file beside an empty copy", "half", "", false},
      {"an empty file beside a link", "", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : Names(dir.Path())) fs::remove_all(dir.File(n));
    if (c.at) WriteText(file, c.at);
    if (c.previous) {
      WriteText(file + ".previous", c.previous);
      // Written an hour before its rename changed it.
      if (c.renamed) fs::last_write_time(file + ".previous", fs::file_time_type::clock::now() - std::chrono::hours(1));
    } else {
      fs::create_symlink(outside.File("victim.txt"), file + ".previous");
    }
    EXPECT_FALSE(platform::WriteStopped(file));
    std::string why;
    EXPECT_TRUE(platform::RecoverReplacingWrite(file, &why)) << why;
    EXPECT_EQ(Stands(file), c.at != nullptr);
    if (c.at) {
      EXPECT_EQ(ReadText(file), c.at);
    }
    if (c.previous) {
      EXPECT_EQ(ReadText(file + ".previous"), c.previous);
    } else {
      EXPECT_TRUE(fs::is_symlink(file + ".previous"));
    }
    std::set<std::string> expected{"settings.lua.previous"};
    if (c.at) expected.insert("settings.lua");
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(outside.Read("victim.txt"), "the victim\n");
  }
}

// Drawn names as a test hands them out: the queue's first, then random ones.
std::vector<std::string> namesToDraw;
size_t namesDrawn = 0;
std::string DrawFromQueue() {
  return ++namesDrawn <= namesToDraw.size() ? namesToDraw[namesDrawn - 1] : platform::RandomName();
}

// A drawn name that something already stands at is drawn again, for the new
// file's mark and for the old file's, in both ways of making the new file;
// what stood there (a second name of the file itself, a planted file) stays
// as it was. When every name drawn is taken the write is refused and the old
// file stays.
TEST_F(ReplacingWrite, ADrawnNameFoundTakenIsDrawnAgainAndWhatStandsThereStays) {
  vltest::TempDir dir;
  const std::string file = dir.File("settings.lua");
  const std::string taken = "00000000000000aa", fresh = "00000000000000bb";
  const std::vector<std::string> allTaken(100, taken);
  auto then = [](std::vector<std::string> first, const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const struct {
    const char* what;
    bool hadOld;
    std::vector<std::string> drawn;  // the names handed out first
    size_t draws;                    // how many names the write draws
    const char* refusal;             // null: the write lands
    const char* refusalUnnamed;      // the refusal when the new file is made without a name first
  } cases[] = {
      {"the new file's mark taken once", true, {taken}, 3, nullptr, nullptr},
      {"the old file's mark taken once", true, {fresh, taken}, 3, nullptr, nullptr},
      {"both taken once", true, {taken, fresh, taken}, 4, nullptr, nullptr},
      {"a first write's mark taken once", false, {taken}, 2, nullptr, nullptr},
      {"every name for the new file taken", true, allTaken, 100, "the new file beside it cannot be made: File exists",
       "the new file beside it cannot be named: File exists"},
      {"every name for the old file taken", true, then({fresh}, allTaken), 101,
       "the old file cannot be set aside: File exists", "the old file cannot be set aside: File exists"},
      {"every name for a first write taken", false, allTaken, 100,
       "the new file beside it cannot be made: File exists", "the new file beside it cannot be named: File exists"},
  };
  platform::SetDrawnNameSource(DrawFromQueue);
  for (const auto& way : kWays)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(way.what) + ": " + c.what);
      platform::SetUnnamedFilesRefused(way.refused);
      for (const std::string& n : Names(dir.Path())) fs::remove_all(dir.File(n));
      // At the taken names: a second name of the file (a planted file on a
      // first write), and a planted file.
      if (c.hadOld) {
        WriteText(file, "old\n");
        fs::create_hard_link(file, file + ".writing-" + taken);
      } else {
        WriteText(file + ".writing-" + taken, "planted\n");
      }
      WriteText(file + ".before-" + taken, "planted\n");
      const std::set<std::string> planted = Names(dir.Path());
      namesToDraw = c.drawn;
      namesDrawn = 0;
      {
        platform::ReplacingWrite place;
        std::string why;
        const bool opened = place.Open(file, &why);
        EXPECT_EQ(opened, c.refusal == nullptr) << why;
        if (opened) {
          WriteText(place.Path(), "new\n");
          EXPECT_TRUE(place.Commit(&why)) << why;
        } else {
          // A write meant to land has no refusal to compare with: the failure is told above.
          EXPECT_STREQ(why.c_str(), way.refused ? c.refusal : c.refusalUnnamed);
        }
      }
      EXPECT_EQ(namesDrawn, c.draws);
      std::set<std::string> left = planted;
      if (!c.refusal) left.insert("settings.lua");
      EXPECT_EQ(Names(dir.Path()), left);
      if (c.hadOld) {
        EXPECT_EQ(ReadText(file), c.refusal ? "old\n" : "new\n");
        EXPECT_EQ(ReadText(file + ".writing-" + taken), "old\n");
      } else {
        EXPECT_EQ(Stands(file), c.refusal == nullptr);
        EXPECT_EQ(ReadText(file + ".writing-" + taken), "planted\n");
      }
      EXPECT_EQ(ReadText(file + ".before-" + taken), "planted\n");
      EXPECT_TRUE(Marks(file).empty());
    }
}

// The process killed at each step of a write (each change on disk, the
// record's among them, and in the middle of the writer's own writing), in
// both ways of making the new file: the next read, with the record the kill
// left, finds the old file whole (none, for a first write) up to the new
// file made durable, and the new one from the step that records the write
// as done on; nothing is left beside it, and no mark in the record.
TEST_F(ReplacingWrite, AKillBeforeTheWriteIsRecordedDoneLeavesTheOldFileAndAfterItTheNewOne) {
  vltest::TempDir dir;
  const std::string file = dir.File("settings.lua");
  for (const auto& way : kWays)
  for (const bool hadOld : {true, false}) {
    SCOPED_TRACE(std::string(way.what) + (hadOld ? ": an old file" : ": no old file"));
    platform::SetUnnamedFilesRefused(way.refused);
    std::error_code ec;
    fs::remove(file, ec);
    if (hadOld) WriteText(file, "old\n");
    stepsSeen.clear();
    platform::SetReplacingWriteStepHook(RecordStep);
    WriteNew(file, RecordStep);
    platform::SetReplacingWriteStepHook(nullptr);
    EXPECT_EQ(ReadText(file), "new\n");
    const std::vector<std::string> steps = stepsSeen;
    // The record notes each mark before it is made and drops it after it is
    // gone; a new file made at its mark is noted before its number is known
    // and again with it.
    std::vector<std::string> expected{"noted", "placed"};
    if (way.refused) expected.insert(expected.begin(), "noted");
    if (hadOld) expected.insert(expected.end(), {"noted", "aside"});
    expected.insert(expected.end(), {"made", "half written", "written", "synced", "noted", "done", "noted"});
    EXPECT_EQ(steps, expected);
    // The write is recorded as done by the record's step after "synced".
    const size_t doneAt = static_cast<size_t>(std::find(steps.begin(), steps.end(), "synced") - steps.begin()) + 1;
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("killed after " + steps[i]);
      fs::remove(file, ec);
      if (hadOld) WriteText(file, "old\n");
      ASSERT_NO_FATAL_FAILURE(KillAfterStep(i + 1, [&] { WriteNew(file, StopAtStep); }));
      std::string why;
      EXPECT_TRUE(platform::RecoverReplacingWrite(file, &why)) << why;
      EXPECT_TRUE(Marks(file).empty());
      const std::string now = Stands(file) ? ReadText(file) : "(none)";
      EXPECT_EQ(now, i >= doneAt ? "new\n" : (hadOld ? "old\n" : "(none)"));
      EXPECT_EQ(Names(dir.Path()), Stands(file) ? std::set<std::string>{"settings.lua"} : std::set<std::string>{});
      EXPECT_FALSE(platform::WriteStopped(file));
    }
  }
}


// A saved game's folder written as one transaction: "<text>\n" into a.lua
// and b.lua, with notes.txt written beside them by the game itself (no
// write of the transaction's), as a game writes beside its save.
void SaveFolder(const std::string& folder, const std::string& text) {
  platform::WriteTransaction save;
  std::string why;
  if (!save.Begin(folder, {"a.lua", "b.lua"}, [](const std::string&) {}, &why)) return;
  WriteText(folder + "/notes.txt", "notes\n");
  for (const char* name : {"a.lua", "b.lua"}) {
    platform::ReplacingWrite file;
    if (!file.Open(folder + "/" + name, &why, &save)) return;
    WriteText(file.Path(), text + "\n");
    if (!file.Commit(&why)) return;
  }
  save.Finish(&why);
}

// A transaction begun on the folder, with "new\n" written into a.lua within it.
void BeginWritingA(platform::WriteTransaction& save, const std::string& folder) {
  std::string why;
  ASSERT_TRUE(save.Begin(folder, {"a.lua"}, [](const std::string&) {}, &why)) << why;
  platform::ReplacingWrite file;
  ASSERT_TRUE(file.Open(folder + "/a.lua", &why, &save)) << why;
  WriteText(file.Path(), "new\n");
  ASSERT_TRUE(file.Commit(&why)) << why;
}

// What stands in the folder: each name with its text ("(none)": no folder).
std::string FolderText(const std::string& folder) {
  if (!Stands(folder)) return "(none)";
  std::string text;
  for (const std::string& name : Names(folder)) text += name + ": " + ReadText(folder + "/" + name);
  return text;
}

// The process killed after each step a save's transaction names to the
// step hook, over a save that stood and as the first save of a slot (its
// folder noted in the record, then made, by the save):
// the recovery the next start makes leaves exactly the save the row names
// for the step, the old one (none for a first save: no folder at all, not
// even with the game's notes in it) until the transaction is recorded done,
// the new one from then on; and no mark stays in the record. A read at the
// slot's own name before that recovery changes nothing of it.
TEST_F(ReplacingWrite, ATransactionKilledAfterEachStepItNamesLeavesExactlyTheOldSaveUntilItIsRecordedDoneAndTheNewOneAfter) {
  const std::string oldSave = "a.lua: old\nb.lua: old\nnotes.txt: notes\n";
  const std::string newSave = "a.lua: new\nb.lua: new\nnotes.txt: notes\n";
  const std::string none = "(none)";
  // Each file's steps, without a name first: noted with its number, placed,
  // and made; over an old file, its old version noted and set aside first.
  const struct {
    const char* what;
    bool oldSave;
    std::vector<std::pair<std::string, std::string>> steps;  // each step, and the save a kill after it leaves
  } rows[] = {
      {"over a save that stood", true,
       {{"noted", oldSave}, {"placed", oldSave}, {"noted", oldSave}, {"aside", oldSave}, {"made", oldSave},
        {"synced", oldSave},
        {"noted", oldSave}, {"placed", oldSave}, {"noted", oldSave}, {"aside", oldSave}, {"made", oldSave},
        {"synced", oldSave},
        {"transaction done", newSave}, {"asides removed", newSave}}},
      {"the first save of a slot", false,
       {{"folder noted", none}, {"folder made", none},
        {"noted", none}, {"placed", none}, {"made", none}, {"synced", none},
        {"noted", none}, {"placed", none}, {"made", none}, {"synced", none},
        {"transaction done", newSave}, {"asides removed", newSave}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    vltest::TempDir dir;
    const std::string folder = dir.File("save_3");
    auto reset = [&] {
      fs::remove_all(folder);
      if (!row.oldSave) return;
      fs::create_directory(folder);
      for (const char* name : {"a.lua", "b.lua"}) WriteText(folder + "/" + name, "old\n");
      WriteText(folder + "/notes.txt", "notes\n");
    };
    reset();
    stepsSeen.clear();
    platform::SetReplacingWriteStepHook(RecordStep);
    SaveFolder(folder, "new");
    platform::SetReplacingWriteStepHook(nullptr);
    ASSERT_EQ(FolderText(folder), newSave);
    std::vector<std::string> expected;
    for (const auto& [step, left] : row.steps) expected.push_back(step);
    ASSERT_EQ(stepsSeen, expected);
    for (size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE("killed after step " + std::to_string(i + 1) + " (" + row.steps[i].first + ")");
      reset();
      ASSERT_NO_FATAL_FAILURE(KillAfterStep(i + 1, [&] { SaveFolder(folder, "new"); }));
      // A read at the slot's own name (a game's script may open it) comes
      // first: it leaves the folder's mark to the save's recovery.
      std::string why;
      EXPECT_TRUE(platform::RecoverReplacingWrite(folder, &why)) << why;
      EXPECT_TRUE(platform::RecoverTransaction(folder, &why)) << why;
      EXPECT_EQ(FolderText(folder), row.steps[i].second);
      EXPECT_EQ(Names(dir.Path()), Stands(folder) ? std::set<std::string>{"save_3"} : std::set<std::string>{});
      EXPECT_FALSE(platform::WrittenFiles().HasMarks());
    }
  }
}

// A transaction abandoned after its files were written puts the folder back
// as it stood: an old file takes back its name, a file that had no old
// version is gone, and a folder the transaction made goes with all in it.
TEST_F(ReplacingWrite, AnAbandonedTransactionLeavesTheFolderAsItStood) {
  const struct {
    const char* what;
    bool folderStood;
    const char* old;  // a.lua's old text; null: none
  } cases[] = {
      {"an old file", true, "old\n"},
      {"a file with no old version", true, nullptr},
      {"a folder the transaction made", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vltest::TempDir dir;
    const std::string folder = dir.File("save_3");
    if (c.folderStood) WriteText((fs::create_directory(folder), folder + "/keep.txt"), "kept\n");
    if (c.old) WriteText(folder + "/a.lua", c.old);
    const std::string before = FolderText(folder);
    platform::WriteTransaction save;
    ASSERT_NO_FATAL_FAILURE(BeginWritingA(save, folder));
    save.Abandon();
    EXPECT_EQ(FolderText(folder), before);
    EXPECT_FALSE(platform::WrittenFiles().HasMarks());
  }
}

// When the transaction ends, an old version set aside goes only while it is
// the very file that was set aside: a file put at its name since (a game's,
// a player's) stays.
TEST_F(ReplacingWrite, AFinishedTransactionRemovesOnlyTheFileItSetAside) {
  vltest::TempDir dir;
  const std::string folder = dir.File("save_3");
  fs::create_directory(folder);
  WriteText(folder + "/a.lua", "old\n");
  platform::WriteTransaction save;
  ASSERT_NO_FATAL_FAILURE(BeginWritingA(save, folder));
  const std::string aside = OneNamed(folder, "a.lua.before-");
  ASSERT_NE(aside, "");
  // The old version moves on (it keeps its number in use), and another file takes its name.
  fs::rename(folder + "/" + aside, dir.File("moved.lua"));
  WriteText(dir.File("planted.lua"), "planted\n");
  fs::rename(dir.File("planted.lua"), folder + "/" + aside);
  std::string why;
  ASSERT_TRUE(save.Finish(&why)) << why;
  EXPECT_EQ(ReadText(folder + "/a.lua"), "new\n");
  EXPECT_EQ(ReadText(folder + "/" + aside), "planted\n");
  EXPECT_FALSE(platform::WrittenFiles().HasMarks());
}

// Two saves into a slot of a game folder reached through a link (the paths
// the game hands hold it, its record's too): a link at the name of a file
// the save writes is set aside and told at the first save, and the second
// tells nothing; a link at any other name in the slot stays where it
// stands, told never. Nothing outside the game folder changes.
TEST_F(ReplacingWrite, ALinkAtANameASaveWritesIsToldOnceAlsoWhenTheGameFolderIsReachedThroughALink) {
  vltest::TempDir dir, outside;
  WriteText(outside.File("victim.txt"), "the victim\n");
  fs::create_directories(dir.File("game/profiles/save_0"));
  fs::create_directory_symlink(dir.File("game"), dir.File("linked"));
  const std::string game = dir.File("linked"), slot = game + "/profiles/save_0";
  ASSERT_TRUE(platform::WrittenFiles().Open(game + "/record", nullptr));
  fs::create_symlink(outside.File("victim.txt"), slot + "/a.lua");
  fs::create_symlink(outside.File("victim.txt"), slot + "/journal.txt");
  std::vector<std::vector<std::string>> told;
  for (const char* text : {"first", "second"}) {
    SCOPED_TRACE(text);
    told.emplace_back();
    platform::WriteTransaction save;
    std::string why;
    ASSERT_TRUE(save.Begin(slot, {"a.lua", "b.lua"}, [&](const std::string& line) { told.back().push_back(line); },
                           &why))
        << why;
    for (const char* name : {"a.lua", "b.lua"}) {
      platform::ReplacingWrite file;
      ASSERT_TRUE(file.Open(slot + "/" + name, &why, &save)) << why;
      WriteText(file.Path(), std::string(text) + "\n");
      ASSERT_TRUE(file.Commit(&why)) << why;
    }
    ASSERT_TRUE(save.Finish(&why)) << why;
    EXPECT_EQ(ReadText(slot + "/a.lua"), std::string(text) + "\n");
  }
  EXPECT_EQ(told, (std::vector<std::vector<std::string>>{
                      {slot + "/a.lua was a link and was moved to " + slot + "/a.lua.aside"}, {}}));
  EXPECT_TRUE(fs::is_symlink(slot + "/a.lua.aside"));
  EXPECT_TRUE(fs::is_symlink(slot + "/journal.txt"));
  EXPECT_EQ(Names(outside.Path()), std::set<std::string>{"victim.txt"});
  EXPECT_EQ(ReadText(outside.File("victim.txt")), "the victim\n");
}

// Whatever stands at a path is moved, never followed, to the first free
// "<path>.aside", "<path>.asideN", and past a hundred of them to a name
// drawn at random.
TEST_F(ReplacingWrite, SetAsideMovesWhatStandsToTheFirstFreeNameWithoutFollowingALink) {
  vltest::TempDir dir, outside;
  outside.Write("victim.txt", "the victim\n");
  const std::string link = dir.File("save_3");
  const struct {
    int taken;  // how many of the numbered names are taken
    std::string where;
  } cases[] = {
      {0, link + ".aside"},
      {2, link + ".aside2"},
      {100, ""},  // drawn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    for (int n = 0; n < c.taken; ++n) WriteText(link + ".aside" + (n ? std::to_string(n) : ""), "taken\n");
    fs::create_symlink(outside.File("victim.txt"), link);
    std::string where, why;
    ASSERT_TRUE(platform::SetAside(link, where, why)) << why;
    if (!c.where.empty()) {
      EXPECT_EQ(where, c.where);
    } else {
      EXPECT_TRUE(DrawnAfter(fs::path(where).filename().string(), "save_3.aside-")) << where;
    }
    EXPECT_FALSE(Stands(link));
    EXPECT_TRUE(fs::is_symlink(where));
    EXPECT_EQ(fs::read_symlink(where), outside.File("victim.txt"));
    EXPECT_EQ(outside.Read("victim.txt"), "the victim\n");
    EXPECT_EQ(Names(outside.Path()), std::set<std::string>{"victim.txt"});
    for (const std::string& name : Names(dir.Path())) fs::remove(dir.File(name));
  }
}


// A folder the game cannot write into (a shared profile's, handed read-only)
// is set aside whole, and the save is written into a folder of its own made
// at its name. Root writes into any folder, so as root the save runs in a
// process of its own as a user without rights (nobody).
TEST_F(ReplacingWrite, AFolderTheGameCannotWriteIntoIsSetAsideWholeAndTheSaveGoesIntoAFolderOfItsOwn) {
  constexpr int kNoUser = 3;  // the child could not become a user without rights
  vltest::TempDir dir;
  fs::permissions(dir.Path(), fs::perms::all);
  const std::string folder = dir.File("save_3");
  fs::create_directory(folder);
  WriteText(folder + "/keep.txt", "kept\n");
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(kNoUser);
    // A record the user can keep.
    if (!platform::WrittenFiles().Open(dir.File("record"), nullptr)) _exit(1);
    platform::WriteTransaction save;
    std::string why;
    if (!save.Begin(folder, {"a.lua"}, [](const std::string&) {}, &why)) _exit(1);
    platform::ReplacingWrite file;
    if (!file.Open(folder + "/a.lua", &why, &save)) _exit(1);
    WriteText(file.Path(), "new\n");
    _exit(file.Commit(&why) && save.Finish(&why) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoUser) GTEST_SKIP() << "run as root, and no user without rights could be taken";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FolderText(folder), "a.lua: new\n");
  EXPECT_EQ(FolderText(folder + ".aside"), "keep.txt: kept\n");
  fs::permissions(folder + ".aside", fs::perms::owner_all);
}

}  // namespace
