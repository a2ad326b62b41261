// The record of the files the engine wrote: a file is the game's own while
// its bytes are bytes the engine wrote, kept under a key of the record's
// own; it answers by content, wherever the bytes stand.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FileRecord.h"
#include "platform/RegularFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

using vltest::ReadFile;
using vltest::WriteFile;

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

using vltest::BytesRead;

// The record kept in folder, opened, holding the file written with the text.
void OpenHolding(platform::FileRecord& record, const std::string& folder, const std::string& file,
                 const std::string& text) {
  ASSERT_TRUE(record.Open(folder, nullptr));
  WriteFile(file, text);
  ASSERT_TRUE(record.Add(file, nullptr));
}

// A file written and recorded, then handled as a player or a program might:
// whether the record (reopened from disk, as the next start does) still
// holds the file at the place the case names.
TEST(FileRecord, AFileIsTheGamesOwnOnlyWhileItsBytesAreTheOnesTheEngineWrote) {
  const struct {
    const char* name;
    std::function<std::string(const std::string& dir, const std::string& file)> handle;  // the file to ask about
    bool own;
  } cases[] = {
      {"as written", [](const std::string&, const std::string& f) { return f; }, true},
      {"copied inside the game folder",
       [](const std::string& dir, const std::string& f) {
         fs::copy_file(f, dir + "/copy.lua");
         return dir + "/copy.lua";
       },
       true},
      {"renamed", [](const std::string& dir, const std::string& f) {
         fs::rename(f, dir + "/moved.lua");
         return dir + "/moved.lua";
       }, true},
      {"one byte appended", [](const std::string&, const std::string& f) {
         WriteFile(f, ReadFile(f) + " ");
         return f;
       }, false},
      {"one byte changed", [](const std::string&, const std::string& f) {
         std::string bytes = ReadFile(f);
         bytes[3] ^= 1;
         WriteFile(f, bytes);
         return f;
       }, false},
      {"cut short", [](const std::string&, const std::string& f) {
         WriteFile(f, ReadFile(f).substr(1));
         return f;
       }, false},
      {"written anew by hand with other bytes", [](const std::string&, const std::string& f) {
         WriteFile(f, "time = 8\n");
         return f;
       }, false},
      {"a folder in its place", [](const std::string&, const std::string& f) {
         fs::remove(f);
         fs::create_directory(f);
         return f;
       }, false},
      {"gone", [](const std::string&, const std::string& f) {
         fs::remove(f);
         return f;
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    platform::FileRecord record;
    ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
    const std::string file = dir.File("player.lua");
    WriteFile(file, "time = 42\nevent = 'HITS=(HITS or 0)+1'\n");
    std::string why;
    ASSERT_TRUE(record.Add(file, &why)) << why;
    const std::string asked = c.handle(dir.Path(), file);
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(dir.File("record"), &why)) << why;
    EXPECT_EQ(next.Holds(asked), c.own);
  }
}

// A reader that opened a file asks about the bytes it opened, from their
// start: whatever takes the file's name after it was opened, and however far
// the reader read it, answers nothing for it.
TEST(FileRecord, AnOpenFileIsAskedAboutByTheBytesItOpenedWhateverTakesItsNameSince) {
  const struct {
    const char* name;
    const char* opened;  // "own" or "other"
    std::function<void(const std::string& own, const std::string& other, int fd)> then;
    bool openedHeld, nameHeld;  // the answers for the open file, and for its name now
  } cases[] = {
      {"the game's own, then a file from elsewhere renamed over its name", "own",
       [](const std::string& own, const std::string& other, int) { fs::rename(other, own); }, true, false},
      {"a file from elsewhere, then the game's own renamed over its name", "other",
       [](const std::string& own, const std::string& other, int) { fs::rename(own, other); }, false, true},
      {"the game's own, read to its end first", "own",
       [](const std::string&, const std::string&, int fd) {
         char bytes[64];
         while (read(fd, bytes, sizeof bytes) > 0) {
         }
       },
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    platform::FileRecord record;
    ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
    const std::string own = dir.File("player.lua"), other = dir.File("other.lua");
    WriteFile(own, "time = 42\nevent = 'HITS=(HITS or 0)+1'\n");
    ASSERT_TRUE(record.Add(own, nullptr));
    WriteFile(other, "time = 8\nevent = 'os.exit()'\n");
    const std::string path = std::string(c.opened) == "own" ? own : other;
    platform::RegularFile opened;
    std::string why;
    ASSERT_TRUE(opened.Open(path, &why)) << why;
    c.then(own, other, opened.Descriptor());
    EXPECT_EQ(record.Holds(opened), c.openedHeld);
    EXPECT_EQ(record.Holds(path), c.nameHeld);
    // The bytes read once through the open file are judged as it is.
    std::string bytes;
    ASSERT_TRUE(opened.ReadAll(bytes, 1 << 20, &why)) << why;
    EXPECT_EQ(record.HoldsBytes(bytes), c.openedHeld);
  }
}

// A file read whole through its open file gives every byte it holds when
// read, also those written after it was opened, up to the bound asked; one
// byte past the bound refuses it.
TEST(RegularFile, ReadWholeItGivesTheBytesItHoldsThenAndOneBytePastTheBoundRefusesIt) {
  vltest::TempDir dir;
  const std::string file = dir.File("track.lua");
  WriteFile(file, "return {}\n");
  platform::RegularFile opened;
  std::string why, bytes;
  ASSERT_TRUE(opened.Open(file, &why)) << why;
  std::ofstream(file, std::ios::app) << "-- more";
  EXPECT_TRUE(opened.ReadAll(bytes, 17, &why)) << why;
  EXPECT_EQ(bytes, "return {}\n-- more");
  EXPECT_FALSE(opened.ReadAll(bytes, 16, &why));
  EXPECT_EQ(why, "larger than 16 bytes");
  EXPECT_EQ(bytes, "");
}

// The same bytes in another game folder (another record, another key), or a
// record whose key is gone or that is damaged, hold nothing; the game keeps a
// new record and goes on.
TEST(FileRecord, TheBytesOfAnotherRecordOrADamagedOneAreNoneOfTheGamesOwn) {
  vltest::TempDir game, other;
  const std::string file = game.File("settings.lua");
  WriteFile(file, "PlayerName = 'Ace'\n");
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(game.File("record"), nullptr));
  ASSERT_TRUE(record.Add(file, nullptr));
  ASSERT_TRUE(record.Holds(file));
  // Another game folder's record, holding a file of its own.
  platform::FileRecord elsewhere;
  ASSERT_TRUE(elsewhere.Open(other.File("record"), nullptr));
  WriteFile(other.File("own.lua"), "PlayerName = 'Rookie'\n");
  ASSERT_TRUE(elsewhere.Add(other.File("own.lua"), nullptr));
  EXPECT_FALSE(elsewhere.Holds(file));
  fs::copy_file(file, other.File("settings.lua"));
  EXPECT_FALSE(elsewhere.Holds(other.File("settings.lua")));
  // The digests are the record's own: the key never stands in the record file.
  EXPECT_EQ(ReadFile(game.File("record/files")).find(ReadFile(game.File("record/key"))), std::string::npos);
  // The same bytes held by both records have a digest of each key's own:
  // one record's digests copied into the other's folder (its key kept) prove
  // nothing there.
  const std::string otherDigests = ReadFile(other.File("record/files"));
  ASSERT_TRUE(elsewhere.Add(other.File("settings.lua"), nullptr));
  const std::string bothDigests = ReadFile(other.File("record/files"));
  const std::string gameDigests = ReadFile(game.File("record/files"));
  const std::string line = gameDigests.substr(gameDigests.find('\n') + 1);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(bothDigests.find(line.substr(0, line.find('\n'))), std::string::npos) << bothDigests;
  WriteFile(other.File("record/files"), otherDigests + line.substr(0, line.find('\n')) + "\n");
  {
    platform::FileRecord planted;
    std::string why;
    ASSERT_TRUE(planted.Open(other.File("record"), &why)) << why;
    EXPECT_TRUE(planted.Holds(other.File("own.lua")));
    EXPECT_FALSE(planted.Holds(other.File("settings.lua")));
  }
  // Its key gone, or the record damaged: told with the reason, and a new
  // record with a new key is kept from then on, holding nothing of the old
  // one's; what the game writes next is its own again.
  const struct {
    const char* name;
    std::function<void(const std::string& folder)> damage;
    const char* why;
  } cases[] = {
      {"its key gone", [](const std::string& f) { fs::remove(f + "/key"); }, "key is missing"},
      {"its key cut short", [](const std::string& f) { WriteFile(f + "/key", "short"); }, "key is damaged"},
      {"a line that is no digest", [](const std::string& f) { WriteFile(f + "/files", "written files 1\nnot a digest /x\n"); },
       "files is damaged"},
      {"another format", [](const std::string& f) { WriteFile(f + "/files", "something else\n"); }, "files is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir copy;
    const std::string folder = copy.File("record");
    fs::copy(game.File("record"), folder, fs::copy_options::recursive);
    c.damage(folder);
    platform::FileRecord damaged;
    std::string why;
    EXPECT_FALSE(damaged.Open(folder, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_NE(why.find("a new record is kept from now on"), std::string::npos) << why;
    EXPECT_TRUE(damaged.IsOpen());
    EXPECT_FALSE(damaged.Holds(file));
    const std::string next = copy.File("next.lua");
    WriteFile(next, "PlayerName = 'Rookie'\n");
    ASSERT_TRUE(damaged.Add(next, nullptr));
    platform::FileRecord reopened;
    ASSERT_TRUE(reopened.Open(folder, &why)) << why;
    EXPECT_TRUE(reopened.Holds(next));
    EXPECT_FALSE(reopened.Holds(file));
  }
}

// A file is recorded under one name however its path is spelled ("." and
// ".." resolved, doubled and trailing "/" dropped): its digest and its
// write's marks are found, and its marks dropped, by any spelling of it.
TEST(FileRecord, AFileIsRecordedUnderOneNameHoweverItsPathIsSpelled) {
  const char* spellings[] = {"save/./player.lua", "save/../save/player.lua", "other/../save//player.lua",
                             "./save/player.lua"};
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    vltest::TempDir dir;
    platform::FileRecord record;
    ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
    fs::create_directories(dir.File("save"));
    fs::create_directories(dir.File("other"));
    const std::string plain = dir.File("save/player.lua"), spelled = dir.File(spelling);
    EXPECT_EQ(platform::RecordName(spelled), platform::RecordName(plain));
    WriteFile(plain, "time = 1\n");
    std::string why;
    ASSERT_TRUE(record.Add(spelled, &why)) << why;
    ASSERT_TRUE(record.Add(plain, &why)) << why;
    EXPECT_EQ(record.Size(), 1u);
    const std::vector<platform::WriteMark> marks = {{platform::WriteMark::Kind::kMade, ".writing-1", 0}};
    ASSERT_TRUE(record.SetMarks(spelled, marks, &why)) << why;
    EXPECT_EQ(record.MarksOf(plain).size(), 1u);
    EXPECT_EQ(record.MarkedIn(dir.File("save")), std::vector<std::string>{"player.lua"});
    ASSERT_TRUE(record.SetMarks(dir.File("other/../save/player.lua"), {}, &why)) << why;
    EXPECT_TRUE(record.MarksOf(plain).empty());
  }
}

// The record answers by content: bytes the engine wrote stay the game's own
// after their name holds other bytes, wherever a copy of them stands (a save
// copied aside, then saved over twice).
TEST(FileRecord, BytesTheEngineWroteStayTheGamesOwnAfterTheirNameIsWrittenAnew) {
  vltest::TempDir dir;
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
  fs::create_directories(dir.File("save_0"));
  WriteFile(dir.File("save_0/player.lua"), "time = 1\n");
  ASSERT_TRUE(record.Add(dir.File("save_0/player.lua"), nullptr));
  fs::copy(dir.File("save_0"), dir.File("save_bak"), fs::copy_options::recursive);
  for (const char* next : {"time = 2\n", "time = 3\n"}) {
    WriteFile(dir.File("save_0/player.lua"), next);
    ASSERT_TRUE(record.Add(dir.File("save_0/player.lua"), nullptr));
  }
  // The same bytes again add nothing; a file that nothing wrote adds nothing and is no failure.
  ASSERT_TRUE(record.Add(dir.File("save_bak/player.lua"), nullptr));
  std::string why;
  EXPECT_TRUE(record.Add(dir.File("save_0/items.lua"), &why)) << why;
  EXPECT_EQ(record.Size(), 3u);
  platform::FileRecord next;
  ASSERT_TRUE(next.Open(dir.File("record"), &why)) << why;
  EXPECT_TRUE(next.Holds(dir.File("save_bak/player.lua")));
  EXPECT_TRUE(next.Holds(dir.File("save_0/player.lua")));
  EXPECT_EQ(next.Size(), 3u);
}

// A change appends one line and renames a tally of constant size over the
// old one, whatever the record holds: the record's file is never written
// anew by an Add (its number and its first bytes stay). Shown with a record
// of a million digests against one of ten.
TEST(FileRecord, ADigestAddedCostsTheSameWithAMillionDigestsAsWithTen) {
  for (size_t held : {size_t{10}, size_t{1000000}}) {
    SCOPED_TRACE(held);
    vltest::TempDir dir;
    const std::string folder = dir.File("record");
    {
      platform::FileRecord made;
      ASSERT_TRUE(made.Open(folder, nullptr));
    }
    // The digests of other bytes, as a long game leaves them.
    const std::string lines = vltest::OtherDigestsText(held);
    WriteFile(folder + "/files", lines);
    WriteFile(folder + "/tally", std::to_string(held) + "\n");
    platform::FileRecord record;
    std::string why;
    ASSERT_TRUE(record.Open(folder, &why)) << why;
    ASSERT_EQ(record.Size(), held);
    const auto ino = InodeOf(folder + "/files");
    WriteFile(dir.File("player.lua"), "time = 1\n");
    ASSERT_TRUE(record.Add(dir.File("player.lua"), &why)) << why;
    EXPECT_EQ(InodeOf(folder + "/files"), ino);
    EXPECT_EQ(fs::file_size(folder + "/files"), lines.size() + 65);
    EXPECT_EQ(ReadFile(folder + "/tally"), std::to_string(held + 1) + "\n");
    EXPECT_TRUE(record.Holds(dir.File("player.lua")));
  }
}

// A record that lost digests while its key stayed (its digests file gone, or
// cut at a line end) is told, as a damaged one is, and holds nothing of them.
TEST(FileRecord, ARecordThatLostDigestsButKeptItsKeyIsTold) {
  const struct {
    const char* name;
    std::function<void(const std::string& folder)> loss;
    const char* why;
  } cases[] = {
      {"its digests file gone", [](const std::string& f) { fs::remove(f + "/files"); }, "digests were lost"},
      {"cut at a line end",
       [](const std::string& f) {
         const std::string text = ReadFile(f + "/files");
         WriteFile(f + "/files", text.substr(0, text.size() - 65));
       },
       "lost digests"},
      {"its tally gone", [](const std::string& f) { fs::remove(f + "/tally"); }, "tally is missing"},
      {"its tally a folder",
       [](const std::string& f) {
         fs::remove(f + "/tally");
         fs::create_directory(f + "/tally");
       },
       "tally is damaged"},
      {"its tally emptied and its digests cut",
       [](const std::string& f) {
         WriteFile(f + "/tally", "");
         const std::string text = ReadFile(f + "/files");
         WriteFile(f + "/files", text.substr(0, text.size() - 65));
       },
       "tally is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    const std::string folder = dir.File("record");
    platform::FileRecord record;
    ASSERT_TRUE(record.Open(folder, nullptr));
    for (const char* bytes : {"a = 1\n", "a = 2\n"}) {
      WriteFile(dir.File("f.lua"), bytes);
      ASSERT_TRUE(record.Add(dir.File("f.lua"), nullptr));
    }
    c.loss(folder);
    platform::FileRecord next;
    std::string why;
    EXPECT_FALSE(next.Open(folder, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(next.IsOpen());
    EXPECT_FALSE(next.Holds(dir.File("f.lua")));
    // Told once: the next start reads the record kept since.
    platform::FileRecord after;
    EXPECT_TRUE(after.Open(folder, &why)) << why;
  }
}

// A record folder that is a link (to a folder outside the game) is set
// aside, told once, and a record of its own is kept in a folder made at its
// name: nothing is written through the link.
TEST(FileRecord, ARecordFolderThatIsALinkIsSetAsideAndNothingIsWrittenThroughIt) {
  vltest::TempDir game, outside;
  WriteFile(outside.File("kept.txt"), "kept\n");
  const std::string folder = game.File("record");
  fs::create_directory_symlink(outside.Path(), folder);
  platform::FileRecord record;
  std::string why;
  EXPECT_FALSE(record.Open(folder, &why));
  EXPECT_NE(why.find(folder + " was a link and was moved to " + folder + ".aside"), std::string::npos) << why;
  EXPECT_TRUE(record.IsOpen());
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::is_symlink(folder + ".aside"));
  WriteFile(game.File("f.lua"), "a = 1\n");
  ASSERT_TRUE(record.Add(game.File("f.lua"), nullptr));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(outside.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
  // Told once: the next start reads the record kept since.
  platform::FileRecord next;
  EXPECT_TRUE(next.Open(folder, &why)) << why;
  EXPECT_TRUE(next.Holds(game.File("f.lua")));
}

// A record an earlier version kept holds a list of the links its saves set
// aside beside the digests: whatever that list is, the record opens with
// every file it held and leaves the list where it stands, unread.
TEST(FileRecord, ARecordWithTheListOfLinksAnEarlierVersionKeptOpensWithEveryFile) {
  const struct {
    const char* what;
    std::function<void(const std::string& links)> keep;
  } cases[] = {
      {"a list of links", [](const std::string& l) { WriteFile(l, "links set aside 1\n0123456789abcdef\n"); }},
      {"a list whose last line a kill cut short", [](const std::string& l) { WriteFile(l, "links set aside 1\n0123"); }},
      {"a damaged list", [](const std::string& l) { WriteFile(l, "not a list\n"); }},
      {"a folder at its name", [](const std::string& l) { fs::create_directory(l); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vltest::TempDir dir;
    const std::string folder = dir.File("record"), own = dir.File("player.lua");
    {
      platform::FileRecord record;
      ASSERT_NO_FATAL_FAILURE(OpenHolding(record, folder, own, "time = 1\n"));
    }
    c.keep(folder + "/links");
    const std::string links = fs::is_regular_file(folder + "/links") ? ReadFile(folder + "/links") : "";
    platform::FileRecord record;
    std::string why, cut;
    ASSERT_TRUE(record.Open(folder, &why, &cut)) << why;
    EXPECT_EQ(cut, "");
    EXPECT_TRUE(record.Holds(own));
    WriteFile(dir.File("pship.lua"), "speed = 2\n");
    ASSERT_TRUE(record.Add(dir.File("pship.lua"), nullptr));
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(folder, &why)) << why;
    EXPECT_TRUE(next.Holds(own));
    EXPECT_TRUE(next.Holds(dir.File("pship.lua")));
    if (links.empty()) {
      EXPECT_TRUE(fs::is_directory(folder + "/links"));
    } else {
      EXPECT_EQ(ReadFile(folder + "/links"), links);
    }
  }
}

// The marks of a write (platform/ReplacingWrite.h) are on disk once set:
// the next start reads them back, by the file they belong to, also when the
// record's key is new, and the marks of its files follow a folder renamed
// as its names do; dropped, they are gone. A name that could not be read
// back is refused, and a damaged list is told and a new record kept, as for
// damaged digests.
TEST(FileRecord, AWritesMarksAreReadBackByTheNextStartUntilTheyAreDropped) {
  vltest::TempDir dir;
  using Kind = platform::WriteMark::Kind;
  auto text = [](const std::vector<platform::WriteMark>& marks) {
    std::string out;
    for (const auto& m : marks) out += std::to_string(static_cast<int>(m.kind)) + m.suffix + "#" + std::to_string(m.ino) + " ";
    return out;
  };
  const std::string file = dir.File("a profile/settings.lua"), other = dir.File("a profile/settings.lua.bak");
  const std::vector<platform::WriteMark> marks = {{Kind::kMade, ".writing-0123456789abcdef", 0},
                                                  {Kind::kAside, ".before-fedcba9876543210", 0x1234abcd},
                                                  {Kind::kDone, ".x", 7}};
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
  std::string why;
  ASSERT_TRUE(record.SetMarks(file, marks, &why)) << why;
  ASSERT_TRUE(record.SetMarks(other, {marks[2]}, &why)) << why;
  EXPECT_FALSE(record.SetMarks(file, {{Kind::kMade, ".writing- 1", 0}}, &why));
  EXPECT_FALSE(record.SetMarks(file, {{Kind::kMade, "/../x", 0}}, &why));
  {
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(dir.File("record"), &why)) << why;
    EXPECT_EQ(text(next.MarksOf(file)), text(marks));
    EXPECT_EQ(text(next.MarksOf(other)), text({marks[2]}));
    EXPECT_TRUE(next.MarksOf(dir.File("a profile/player.lua")).empty());
  }
  // A record that draws a new key (its key gone: told) keeps the marks.
  fs::remove(dir.File("record/key"));
  {
    platform::FileRecord next;
    EXPECT_FALSE(next.Open(dir.File("record"), &why));
    EXPECT_NE(why.find("key is missing"), std::string::npos) << why;
    ASSERT_TRUE(next.IsOpen());
    EXPECT_EQ(text(next.MarksOf(file)), text(marks));
    ASSERT_TRUE(next.SetMarks(file, {}, &why)) << why;
  }
  {
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(dir.File("record"), &why)) << why;
    EXPECT_TRUE(next.MarksOf(file).empty());
    EXPECT_EQ(text(next.MarksOf(other)), text({marks[2]}));
  }
  // Marks of several files change at once; the files marked below a folder
  // and the names marked in it are found by the folder.
  {
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(dir.File("record"), &why)) << why;
    const std::string slot = dir.File("save/save_0");
    ASSERT_TRUE(next.SetMarks({{slot, {{Kind::kFolder, "-", 9}}}, {slot + "/player.lua", {marks[1]}},
                               {slot + "/maps/notes.txt", {marks[0]}}},
                              &why))
        << why;
  }
  {
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(dir.File("record"), &why)) << why;
    const std::string slot = dir.File("save/save_0");
    EXPECT_EQ(text(next.MarksOf(slot)), text({{Kind::kFolder, "-", 9}}));
    EXPECT_EQ(next.MarkedBelow(slot), (std::vector<std::string>{slot + "/maps/notes.txt", slot + "/player.lua"}));
    EXPECT_EQ(next.MarkedIn(dir.File("save")), std::vector<std::string>{"save_0"});
    EXPECT_EQ(next.MarkedIn(dir.File("save/")), std::vector<std::string>{"save_0"});
    EXPECT_EQ(next.MarkedIn(dir.File("a profile")), std::vector<std::string>{"settings.lua.bak"});
    EXPECT_EQ(next.MarkedIn(dir.File("sav")), std::vector<std::string>{});
    ASSERT_TRUE(next.SetMarks({{slot, {}}, {slot + "/player.lua", {}}, {slot + "/maps/notes.txt", {}}}, &why)) << why;
    EXPECT_TRUE(next.MarkedBelow(slot).empty());
  }
  for (const char* damage : {"write marks 1\nmaybe 1 .x /a\n", "write marks 1\nmade zz .x /a\n",
                             "write marks 1\nmade 1 .x\n", "something else\n"}) {
    SCOPED_TRACE(damage);
    WriteFile(dir.File("record/marks"), damage);
    platform::FileRecord damaged;
    EXPECT_FALSE(damaged.Open(dir.File("record"), &why));
    EXPECT_NE(why.find("marks is damaged"), std::string::npos) << why;
    // A new record from then on, with no mark it cannot read.
    EXPECT_TRUE(damaged.IsOpen());
    EXPECT_TRUE(damaged.MarksOf(dir.File("b profile/settings.lua.bak")).empty());
  }
  // A list padded far past the most it holds is no list the engine wrote,
  // and is read no further.
  WriteFile(dir.File("record/marks"), "write marks 1\n");
  fs::resize_file(dir.File("record/marks"), std::uintmax_t{1} << 30);
  const size_t before = BytesRead();
  platform::FileRecord padded;
  EXPECT_FALSE(padded.Open(dir.File("record"), &why));
  EXPECT_LT(BytesRead() - before, size_t{256} << 20);
  EXPECT_NE(why.find("marks is damaged"), std::string::npos) << why;
  EXPECT_TRUE(padded.IsOpen());
}


// The digest lines of a record's file (its header left out).
std::vector<std::string> DigestLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = text.find('\n') + 1, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// A record kept in the earlier format (a name after each digest, with or
// without its tally) is read with every file it held, and written in the
// present format once, with its tally.
TEST(FileRecord, ARecordInTheEarlierFormatKeepsEveryFileAndIsWrittenInThePresentOne) {
  for (const bool tally : {false, true}) {
    SCOPED_TRACE(tally ? "with its tally" : "without a tally");
    vltest::TempDir dir;
    const std::string folder = dir.File("record");
    const std::vector<std::string> files = {dir.File("player.lua"), dir.File("pship.lua")};
    {
      platform::FileRecord record;
      ASSERT_TRUE(record.Open(folder, nullptr));
      for (const std::string& f : files) {
        WriteFile(f, f + " = 1\n");
        ASSERT_TRUE(record.Add(f, nullptr));
      }
    }
    const std::vector<std::string> digests = DigestLines(ReadFile(folder + "/files"));
    ASSERT_EQ(digests.size(), files.size());
    std::string earlier = "written files 1\n";
    for (size_t i = 0; i < digests.size(); ++i) earlier += digests[i] + " " + files[i] + "\n";
    WriteFile(folder + "/files", earlier);
    if (!tally) fs::remove(folder + "/tally");
    platform::FileRecord record;
    std::string why;
    ASSERT_TRUE(record.Open(folder, &why)) << why;
    EXPECT_EQ(record.Size(), files.size());
    for (const std::string& f : files) EXPECT_TRUE(record.Holds(f)) << f;
    const std::string present = ReadFile(folder + "/files");
    EXPECT_EQ(present.substr(0, present.find('\n')), "written files 2");
    EXPECT_EQ(DigestLines(present), digests);
    EXPECT_EQ(ReadFile(folder + "/tally"), "2\n");
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(folder, &why)) << why;
    for (const std::string& f : files) EXPECT_TRUE(next.Holds(f)) << f;
  }
}

// At start the digests file is read no further than the most it can hold.
// What follows its last whole line is cut off, so that the next digest
// starts a line of its own and the next start reads every file: a line a
// kill cut short (before its tally was written) quietly, anything longer
// (a file padded far past its bound, a last line longer than a digest's)
// said once.
TEST(FileRecord, TheDigestsFileIsReadNoFurtherThanItsBoundAndWhatFollowsItsLastWholeLineIsCutOff) {
  const struct {
    const char* what;
    std::function<void(const std::string& files)> cut;
    bool told;
  } cases[] = {
      {"a last line a kill cut short",
       [](const std::string& f) { WriteFile(f, ReadFile(f) + DigestLines(ReadFile(f))[0].substr(0, 20)); }, false},
      {"a last line one byte short of a whole one",
       [](const std::string& f) { WriteFile(f, ReadFile(f) + DigestLines(ReadFile(f))[0]); }, false},
      {"a last line longer than a digest's",
       [](const std::string& f) { WriteFile(f, ReadFile(f) + DigestLines(ReadFile(f))[0] + "0"); }, true},
      {"padded to a gibibyte",
       [](const std::string& f) { fs::resize_file(f, std::uintmax_t{1} << 30); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vltest::TempDir dir;
    const std::string folder = dir.File("record"), files = folder + "/files";
    {
      platform::FileRecord record;
      ASSERT_NO_FATAL_FAILURE(OpenHolding(record, folder, dir.File("player.lua"), "time = 1\n"));
    }
    const std::string whole = ReadFile(files);
    c.cut(files);
    platform::FileRecord record;
    std::string why, cut;
    const size_t before = BytesRead();
    ASSERT_TRUE(record.Open(folder, &why, &cut)) << why;
    // Far less than the gibibyte (the most the file holds is under 90 MB).
    EXPECT_LT(BytesRead() - before, size_t{256} << 20);
    EXPECT_EQ(!cut.empty(), c.told) << cut;
    if (c.told) {
      EXPECT_NE(cut.find(files), std::string::npos) << cut;
    }
    EXPECT_EQ(ReadFile(files), whole);
    WriteFile(dir.File("pship.lua"), "speed = 2\n");
    ASSERT_TRUE(record.Add(dir.File("pship.lua"), nullptr));
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(folder, &why, &cut)) << why;
    EXPECT_EQ(cut, "");  // said once
    EXPECT_TRUE(next.Holds(dir.File("player.lua")));
    EXPECT_TRUE(next.Holds(dir.File("pship.lua")));
  }
}

// Bytes the record holds already add no line: its file and tally stay as they were.
TEST(FileRecord, BytesHeldAlreadyAddNothingToTheRecordsFile) {
  vltest::TempDir dir;
  const std::string folder = dir.File("record");
  platform::FileRecord record;
  ASSERT_NO_FATAL_FAILURE(OpenHolding(record, folder, dir.File("player.lua"), "time = 1\n"));
  const std::string files = ReadFile(folder + "/files"), tally = ReadFile(folder + "/tally");
  WriteFile(dir.File("copy.lua"), "time = 1\n");
  for (const char* name : {"player.lua", "copy.lua"}) ASSERT_TRUE(record.Add(dir.File(name), nullptr));
  EXPECT_EQ(ReadFile(folder + "/files"), files);
  EXPECT_EQ(ReadFile(folder + "/tally"), tally);
  EXPECT_EQ(record.Size(), 1u);
}

// The digests file grows by appending until it holds a quarter more than
// the record keeps; the line past that is the one that writes it anew with
// the newest it keeps, exactly as many as its bound, the newest one added
// among them. A file a kill left at that line (before it was written anew)
// is written anew at the next start. The file stands a line short of its
// bound, or at that line, written directly as a long game leaves it. (A
// million digests cost the test some seconds: the file is only written
// anew past its bound.)
TEST(FileRecord, TheDigestsFileIsWrittenAnewWithTheNewestItKeepsOneLinePastAQuarterMoreThanItKeeps) {
  using platform::FileRecord;
  constexpr size_t kKept = FileRecord::kKeptDigests, kPast = FileRecord::kMostDigestLines;
  static_assert(kPast == kKept + kKept / 4 + 1);
  const struct {
    const char* what;
    size_t lines;               // in the file at start
    std::vector<size_t> held;   // at start, then after each digest added
  } cases[] = {
      {"a line short of a quarter more", kPast - 2, {kPast - 2, kPast - 1, kKept}},
      {"a kill left it at the line past", kPast, {kKept, kKept + 1}},
  };
  constexpr int kDigits = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vltest::TempDir dir;
    const std::string folder = dir.File("record"), path = folder + "/files";
    ASSERT_TRUE(FileRecord().Open(folder, nullptr));  // its key
    // Lines numbered from 0, the oldest first.
    std::string text = "written files 2\n";
    text.reserve(text.size() + c.lines * (kDigits + 1));
    char line[72];
    for (size_t i = 0; i < c.lines; ++i) {
      std::snprintf(line, sizeof line, "%0*zx\n", kDigits, i);
      text += line;
    }
    WriteFile(path, text);
    WriteFile(folder + "/tally", std::to_string(c.lines) + "\n");
    text = {};
    FileRecord record;
    std::string why;
    ASSERT_TRUE(record.Open(folder, &why)) << why;
    std::vector<size_t> held = {record.Size()};
    size_t added = 0;
    while (held.size() < c.held.size()) {
      const std::string file = dir.File("save" + std::to_string(added++) + ".lua");
      WriteFile(file, "time = " + std::to_string(added) + "\n");
      ASSERT_TRUE(record.Add(file, nullptr));
      ASSERT_TRUE(record.Holds(file));
      held.push_back(record.Size());
    }
    EXPECT_EQ(held, c.held);
    // The file holds what the record holds, the oldest gone: the newest of
    // the lines it stood with in order, then the ones added.
    EXPECT_EQ(fs::file_size(path), std::strlen("written files 2\n") + held.back() * (kDigits + 1));
    EXPECT_EQ(ReadFile(folder + "/tally"), std::to_string(held.back()) + "\n");
    const size_t written = c.lines + added;
    char oldestKept[72];
    std::snprintf(oldestKept, sizeof oldestKept, "%0*zx", kDigits, written - held.back());
    std::ifstream in(path, std::ios::binary);
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, "written files 2");
    EXPECT_EQ(first, oldestKept);
  }
}

// The scripts' writes list (AddScriptWrite), read back as the next start reads it.

// The open file at path, for reading and writing; -1 when it cannot be opened.
int OpenFile(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

// The scripts write the text whole at path and the record keeps it, as the
// close of their stream does.
void ScriptWrites(platform::FileRecord& record, const std::string& path, const std::string& text) {
  WriteFile(path, text);
  const int fd = OpenFile(path);
  ASSERT_GE(fd, 0);
  std::string why;
  EXPECT_TRUE(record.AddScriptWrite(path, fd, SIZE_MAX, nullptr, &why)) << why;
  ::close(fd);
}

// A place keeps its newest few whole writes: a player's copy of the file
// made between two rewrites stays the game's own, after a restart too; one
// older than those is from elsewhere, and no place grows the list past them.
TEST(FileRecord, APlaceKeepsItsNewestWholeWritesSoACopyMadeBetweenTwoRewritesStaysOwn) {
  vltest::TempDir dir;
  const std::string folder = dir.File("record");
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(folder, nullptr));
  const std::string place = dir.File("save_0/journal.txt");
  fs::create_directories(dir.File("save_0"));
  constexpr size_t kWrites = platform::FileRecord::kKeptPlaceVersions + 2;
  std::vector<std::string> texts;
  for (size_t i = 0; i < kWrites; ++i) {
    texts.push_back("journal " + std::to_string(i) + "\n");
    ScriptWrites(record, place, texts.back());
  }
  platform::FileRecord next;
  ASSERT_TRUE(next.Open(folder, nullptr));
  EXPECT_EQ(next.ScriptWrites(), 1u);
  for (size_t i = 0; i < kWrites; ++i) {
    SCOPED_TRACE(texts[i]);
    // The newest kKeptPlaceVersions are own, in this run and the next.
    const bool kept = i + platform::FileRecord::kKeptPlaceVersions >= kWrites;
    EXPECT_EQ(record.HoldsBytes(texts[i]), kept);
    EXPECT_EQ(next.HoldsBytes(texts[i]), kept);
  }
}

// Whatever stands at the scripts' writes list and is no list of theirs is
// told once at the start, moved aside, and the list written anew: what the
// scripts write afterwards is recorded and read back by the next start,
// which tells nothing.
TEST(FileRecord, AScriptWritesListOfAnyShapeIsToldOnceSetAsideAndWrittenAnew) {
  const struct {
    const char* name;
    std::function<void(const std::string& list, const std::string& dir)> make;
    const char* told;
  } shapes[] = {
      {"a folder", [](const std::string& list, const std::string&) { fs::create_directories(list + "/inner"); },
       "was a folder"},
      {"a link", [](const std::string& list, const std::string& dir) {
         WriteFile(dir + "/elsewhere", "script writes 1\n");
         fs::create_symlink(dir + "/elsewhere", list);
       },
       "was a link"},
      {"a FIFO", [](const std::string& list, const std::string&) { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); },
       "was not a file"},
      {"a file of another kind", [](const std::string& list, const std::string&) { WriteFile(list, "not a list\n"); },
       "was damaged"},
      {"a list with a damaged line",
       [](const std::string& list, const std::string&) { WriteFile(list, ReadFile(list) + "zz not a line\n"); },
       "was damaged (1 lines did not read)"},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    vltest::TempDir dir;
    const std::string folder = dir.File("record");
    const std::string list = folder + "/script-writes";
    {
      platform::FileRecord made;
      ASSERT_TRUE(made.Open(folder, nullptr));
      ScriptWrites(made, dir.File("before.txt"), "before\n");
    }
    if (std::string(s.name).find("damaged") == std::string::npos) fs::remove(list);
    s.make(list, dir.Path());
    platform::FileRecord record;
    std::string why, cut, setAside;
    ASSERT_TRUE(record.Open(folder, &why, &cut, &setAside)) << why;
    EXPECT_NE(setAside.find(list + " " + s.told + " and was moved to " + list + ".aside"), std::string::npos)
        << setAside;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list)));
    ScriptWrites(record, dir.File("after.txt"), "after\n");
    platform::FileRecord next;
    ASSERT_TRUE(next.Open(folder, &why, &cut, &setAside)) << why;
    EXPECT_EQ(setAside, "");
    EXPECT_TRUE(next.HoldsBytes("after\n"));
    // What of the damaged list read stays.
    EXPECT_EQ(next.HoldsBytes("before\n"), std::string(s.told).find("lines did not read") != std::string::npos);
    EXPECT_FALSE(fs::exists(list + ".next"));
  }
}

// A judgement of an open file reads no more of it than a load may read: a
// file past that bound is from elsewhere at once, unread, and its write
// adds nothing, even when its first bytes are the game's own.
TEST(FileRecord, AnOpenFilePastTheMostALoadReadsIsFromElsewhereUnreadAndItsWriteAddsNothing) {
  vltest::TempDir dir;
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
  const std::string file = dir.File("journal.txt");
  const std::string text = "journal\n";
  ScriptWrites(record, file, text);
  constexpr size_t kMost = 1 << 20;
  const int fd = OpenFile(file);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(record.HoldsOpenFile(fd, text.size()));
  EXPECT_FALSE(record.HoldsOpenFile(fd, text.size() - 1));
  // Grown far past the bound (a hole), then its write recorded.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 34), 0);
  const size_t before = BytesRead();
  EXPECT_FALSE(record.HoldsOpenFile(fd, kMost));
  const size_t writes = record.ScriptWrites();
  std::string why;
  EXPECT_TRUE(record.AddScriptWrite(dir.File("journal.txt"), fd, kMost, nullptr, &why)) << why;
  EXPECT_TRUE(record.AddOpenFile(fd, kMost, nullptr, &why)) << why;
  EXPECT_LT(BytesRead() - before, kMost);
  EXPECT_EQ(record.ScriptWrites(), writes);
  ::close(fd);
}

// An append judged own at its open is recorded at its close by going on
// from the digest of the bytes judged: its first bytes are not read again.
TEST(FileRecord, AnAppendIsRecordedFromTheDigestTakenAtItsOpenWithoutReadingItsFirstBytesAgain) {
  vltest::TempDir dir;
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(dir.File("record"), nullptr));
  const std::string file = dir.File("journal.txt");
  const std::string first(100000, 'j');
  ScriptWrites(record, file, first);
  const int fd = OpenFile(file);
  ASSERT_GE(fd, 0);
  platform::FileRecord::PartDigest part;
  ASSERT_TRUE(record.HoldsOpenFile(fd, SIZE_MAX, &part));
  ASSERT_TRUE(part.taken);
  EXPECT_EQ(part.bytes, first.size());
  ASSERT_EQ(::pwrite(fd, "more\n", 5, static_cast<off_t>(first.size())), 5);
  const size_t before = BytesRead();
  std::string why;
  ASSERT_TRUE(record.AddScriptWrite(file, fd, SIZE_MAX, &part, &why)) << why;
  EXPECT_LT(BytesRead() - before, first.size());
  EXPECT_TRUE(record.HoldsBytes(first + "more\n"));
  ::close(fd);
}

// What the engine loaded as own by a script write alone joins the engine's
// digests: it stays own after the place's later writes push it out of the
// scripts' writes list, in the next run too.
TEST(FileRecord, BytesLoadedAsOwnByAScriptWriteStayOwnAfterThePlaceIsRewrittenPastItsKeptWrites) {
  vltest::TempDir dir;
  const std::string folder = dir.File("record");
  platform::FileRecord record;
  ASSERT_TRUE(record.Open(folder, nullptr));
  const std::string place = dir.File("player.lua");
  ScriptWrites(record, place, "loaded\n");
  const size_t digests = record.Size();
  std::string why;
  ASSERT_TRUE(record.KeepLoaded("loaded\n", &why)) << why;
  EXPECT_EQ(record.Size(), digests + 1);
  // Bytes no write of the scripts' made stay out.
  ASSERT_TRUE(record.KeepLoaded("never written\n", &why)) << why;
  EXPECT_EQ(record.Size(), digests + 1);
  for (size_t i = 0; i <= platform::FileRecord::kKeptPlaceVersions; ++i)
    ScriptWrites(record, place, "later " + std::to_string(i) + "\n");
  platform::FileRecord next;
  ASSERT_TRUE(next.Open(folder, nullptr));
  EXPECT_TRUE(next.HoldsBytes("loaded\n"));
  EXPECT_FALSE(next.HoldsBytes("never written\n"));
}

}  // namespace
