// A file written anew at its own name while the old one waits beside it:
// what the writer left there is taken only when it is a file of its own that
// the writer wrote, a failed or stopped write leaves the old file whole,
// nothing is written through a link, and the game's own files beside the
// file (whatever their names) stay as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Each writer does what a game's saveData (or something racing it) might do
// at the name it is handed; the old file is kept unless the new one is taken.
// A writer that writes nothing leaves the old file (or none) as it was and
// is no failure; an empty file is the game's own. Whatever the writer puts
// beside the file stays.
TEST(ReplacingWrite, OnlyARegularFileOfItsOwnThatTheWriterWroteTakesTheOldOnesPlace) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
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
      // with the old one's text and permissions; the old one waits beside it,
      // marked by its own number and a part drawn at random (a first write's
      // file has its mark, by its own number, for a second name).
      EXPECT_EQ(place.Path(), file);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_NE(Inode(file), oldInode);
      std::set<std::string> beside = Names(dir.File("data"));
      ASSERT_EQ(beside.size(), 2u);
      EXPECT_EQ(beside.count("settings.lua"), 1u);
      beside.erase("settings.lua");
      const std::string mark = *beside.begin();
      if (c.first) {
        EXPECT_EQ(ReadText(file), "");
        EXPECT_TRUE(DrawnAfter(mark, "settings.lua.writing-" + Hex(Inode(file)) + "-")) << mark;
      } else {
        EXPECT_EQ(ReadText(file), "old\n");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(DrawnAfter(mark, "settings.lua.before-" + Hex(oldInode) + "-")) << mark;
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
  }
  // Each write drew its own names.
  EXPECT_EQ(marksSeen.size(), std::size(cases));
}

// What stands beside the file or at its name before the write: a stopped
// write's leftover is put right first (the marks of the earlier way too); a
// game's own files, whatever their names (one that looks like a mark of ours
// but is not the file it names too, a "<name>.writing-0"), and whatever
// stands at a name the write used to take (a link, a folder, any number of
// them), stay and block nothing; a link, a folder or a pipe at the name
// refuses the write and is left as it was.
TEST(ReplacingWrite, AStoppedWriteIsPutRightFirstAndTheGamesOwnFilesBesideItStay) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("track.lua");
  std::string numbered;
  const std::string drawn = "-0123456789abcdef";
  // A file made with the text and given the name its own number makes with the tag.
  auto marked = [&](const std::string& tag, const std::string& text, const std::string& after = "") {
    const std::string made = dir.File("made-for-mark");
    WriteText(made, text);
    const std::string name = "track.lua" + tag + Hex(Inode(made)) + after;
    fs::rename(made, dir.File(name));
    return name;
  };
  // The file at the name, half written, with its first write's mark.
  auto firstWrite = [&](const std::string& after) {
    fs::remove(file);
    WriteText(file, "half");
    fs::create_hard_link(file, dir.File("track.lua.writing-" + Hex(Inode(file)) + after));
  };
  // The names the earlier way took for the file at the name: its number, and 0.
  auto earlierNames = [&] {
    return std::vector<std::string>{"track.lua.before-" + Hex(Inode(file)), "track.lua.writing-" + Hex(Inode(file)),
                                    "track.lua.writing-0"};
  };
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* found;    // what the writer finds at the name; null: the write is refused
    const char* refusal;  // for a refused write
    std::set<std::string> kept;  // the names beside the file that stay as they were
  } cases[] = {
      {"nothing", [] {}, "old\n", nullptr, {}},
      {"a stopped write's old file", [&] { marked(".before-", "older\n", drawn); }, "older\n", nullptr, {}},
      {"a stopped write's old file, marked the earlier way", [&] { marked(".before-", "older\n"); }, "older\n",
       nullptr, {}},
      {"a stopped first write's file and its mark", [&] { firstWrite(drawn); }, "", nullptr, {}},
      {"a stopped first write's file and its mark, the earlier way", [&] { firstWrite(""); }, "", nullptr, {}},
      {"a stopped write's new file beside the old one", [&] { marked(".writing-", "new\n", drawn); }, "old\n", nullptr,
       {}},
      {"a stopped first write's mark alone", [&] { marked(".writing-", ""); }, "old\n", nullptr, {}},
      // A game's own file at the name the earlier way made its file under.
      {"the game's own file named as the earlier way's place",
       [&] { WriteText(dir.File("track.lua.writing-0"), "the game's own\n"); }, "old\n", nullptr,
       {"track.lua.writing-0"}},
      {"a second name of an outside file at the earlier way's place",
       [&] { fs::create_hard_link(outside.File("keep.txt"), dir.File("track.lua.writing-0")); }, "old\n", nullptr,
       {"track.lua.writing-0"}},
      {"the game's own earlier copy", [&] { dir.Write("track.lua.previous", "the game's own\n"); }, "old\n", nullptr,
       {"track.lua.previous"}},
      // A name is a mark only of the file it numbers.
      {"the game's own files named as marks of other files",
       [&] {
         dir.Write("track.lua.before-1", "the game's own\n");
         dir.Write("track.lua.writing-2" + drawn, "the game's own\n");
         dir.Write("copied", "a copy of an old file\n");
         numbered = "track.lua.before-" + Hex(Inode(dir.File("copied")) + 1) + drawn;
         fs::rename(dir.File("copied"), dir.File(numbered));
       },
       "old\n", nullptr, {"track.lua.before-1", "track.lua.writing-2" + drawn, "(numbered)"}},
      // Whatever stands at the names the earlier way took (known before the
      // write) blocks nothing.
      {"folders at the earlier way's names",
       [&] {
         for (const std::string& n : earlierNames()) fs::create_directories(dir.File(n + "/inside"));
       },
       "old\n", nullptr, {"(earlier)"}},
      {"links to outside at the earlier way's names",
       [&] {
         for (const std::string& n : earlierNames()) fs::create_symlink(outside.File("made.txt"), dir.File(n));
       },
       "old\n", nullptr, {"(earlier)"}},
      {"links inside at the earlier way's names",
       [&] {
         for (const std::string& n : earlierNames()) fs::create_symlink(file, dir.File(n));
       },
       "old\n", nullptr, {"(earlier)"}},
      {"a hundred leftovers of the game's named as marks",
       [&] {
         for (int n = 0; n < 100; ++n) dir.Write("track.lua.before-" + std::to_string(n + 1) + drawn, "left\n");
       },
       "old\n", nullptr, {"(hundred)"}},
      {"a link beside it", [&] { fs::create_symlink(outside.File("made.txt"), file + ".previous"); }, "old\n", nullptr,
       {"track.lua.previous"}},
      {"a folder beside it", [&] { fs::create_directory(file + ".previous"); }, "old\n", nullptr,
       {"track.lua.previous"}},
      {"a link on the file",
       [&] {
         fs::remove(file);
         fs::create_symlink(outside.File("made.txt"), file);
       },
       nullptr, "it is a link, and the game writes no file through a link", {}},
      {"a folder on the file",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       nullptr, "a folder stands in its place", {}},
      {"a pipe on the file",
       [&] {
         fs::remove(file);
         mkfifo(file.c_str(), 0600);
       },
       nullptr, "something other than a file stands in its place", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : Names(dir.Path())) fs::remove_all(dir.File(n));
    outside.Write("keep.txt", "kept");
    WriteText(file, "old\n");
    const std::vector<std::string> earlier = earlierNames();
    c.plant();
    // "(numbered)" stands for the file the plant named by a number that is
    // not its own, "(earlier)" for the earlier way's names, "(hundred)" for
    // the hundred leftovers.
    std::set<std::string> keptNames;
    for (const std::string& n : c.kept) {
      if (n == "(numbered)") keptNames.insert(numbered);
      else if (n == "(earlier)") keptNames.insert(earlier.begin(), earlier.end());
      else if (n == "(hundred)")
        for (int k = 0; k < 100; ++k) keptNames.insert("track.lua.before-" + std::to_string(k + 1) + drawn);
      else keptNames.insert(n);
    }
    std::map<std::string, std::string> kept;
    for (const std::string& n : keptNames)
      kept[n] = fs::is_regular_file(fs::symlink_status(dir.File(n))) ? dir.Read(n) : "";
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
      std::set<std::string> beside = Names(dir.Path());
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
  EXPECT_EQ(Names(dir.File("real")), std::set<std::string>{"settings.lua"});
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

// The earlier way of writing moved the old file to "<name>.previous" while
// the new one was written, and marked a first write with an empty
// "<name>.previous". The leftover of it that no game means is a write it
// stopped before anything was written: an empty file at the name beside a
// non-empty "<name>.previous" renamed there after it was written. A read
// gets the old file back as a copy; "<name>.previous" stays, and in every
// other shape (a game's own empty file beside its own copy among them) both
// stay as they are. An empty "<name>.previous" tells a stopped write.
TEST(ReplacingWrite, TheEarlierWaysStoppedWriteIsReadAsTheOldFileAndItsCopyStays) {
  vltest::TempDir dir, outside;
  outside.Write("victim.txt", "the victim\n");
  const std::string file = dir.File("settings.lua");
  const struct {
    const char* what;
    const char* at;        // the file's text; null: no file
    const char* previous;  // "<name>.previous"'s text; null: a link to an outside file
    bool renamed;          // "<name>.previous" was renamed there after it was written
    const char* read;      // the file's text afterwards; null: no file
    bool stopped;          // a stopped write is told before the read
  } cases[] = {
      {"an empty file beside the old one", "", "old\n", true, "old\n", false},
      {"the game's own empty file beside its own copy", "", "old\n", false, "", false},
      {"the game's newest file beside its own older copy", "newest\n", "older\n", true, "newest\n", false},
      {"no file beside a copy", nullptr, "old\n", true, nullptr, false},
      {"an empty file beside an empty copy", "", "", true, "", true},
      {"a file beside an empty copy (a first write stopped)", "half", "", false, "half", true},
      {"an empty file beside a link", "", nullptr, true, "", false},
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
    EXPECT_EQ(platform::WriteStopped(file), c.stopped);
    std::string why;
    EXPECT_TRUE(platform::RecoverReplacingWrite(file, &why)) << why;
    EXPECT_EQ(Stands(file), c.read != nullptr);
    if (c.read) {
      EXPECT_EQ(ReadText(file), c.read);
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
  std::ofstream out(place.Path(), std::ios::binary | std::ios::trunc);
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
    std::vector<std::string> expected{"placed", "aside", "made", "half written", "written", "synced", "done"};
    if (!hadOld) expected.erase(expected.begin() + 1);
    EXPECT_EQ(steps, expected);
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
      EXPECT_EQ(Names(dir.Path()), Stands(file) ? std::set<std::string>{"settings.lua"} : std::set<std::string>{});
      EXPECT_FALSE(platform::WriteStopped(file));
      results.insert(now);
    }
    // The kills before the end keep the old state; the last one the new file.
    EXPECT_EQ(results.size(), 2u);
  }
}

}  // namespace
