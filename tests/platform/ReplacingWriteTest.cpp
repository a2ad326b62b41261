// A file written anew in a private folder beside it and renamed over it:
// what the writer left there is taken only when it is a file of its own, and
// every step after the start stays with the folder first opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ReplacingWrite.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each writer does what a game's saveData (or something racing it) might do
// at the name it is handed; the old file is kept unless the copy is taken.
TEST(ReplacingWrite, OnlyARegularFileOfItsOwnTakesTheOldOnesPlace) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("data/settings.lua");
  const std::string victim = outside.File("victim.txt");
  const struct {
    const char* what;
    std::function<void(const std::string& path)> write;
    const char* refusal;  // null: the copy is taken
  } cases[] = {
      {"a file", [](const std::string& p) { WriteText(p, "new\n"); }, nullptr},
      {"a link to an outside file", [&](const std::string& p) { fs::create_symlink(victim, p); },
       "the new copy is a link, and the game writes no file through a link"},
      {"a second name of an outside file", [&](const std::string& p) { fs::create_hard_link(victim, p); },
       "the new copy is not a file of its own"},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "the new copy is not a file of its own"},
      {"nothing", [](const std::string&) {}, "the new copy is not there: No such file or directory"},
      // The file's folder swapped for a link to another folder while the copy
      // is written: the copy lands there and is never taken.
      {"the folder swapped",
       [&](const std::string& p) {
         fs::rename(dir.File("data"), dir.File("held"));
         fs::create_directories(outside.File("swapped/settings.lua.new"));
         fs::create_directory_symlink(outside.File("swapped"), dir.File("data"));
         WriteText(p, "new\n");
         fs::remove(dir.File("data"));
         fs::rename(dir.File("held"), dir.File("data"));
         fs::remove_all(outside.File("swapped"));
       },
       "the new copy is not there: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(dir.File("data"));
    WriteText(file, "old\n");
    WriteText(victim, "victim\n");
    {
      platform::ReplacingWrite place;
      std::string why;
      ASSERT_TRUE(place.Open(file, &why)) << why;
      EXPECT_EQ(place.Path(), fs::canonical(dir.File("data")).string() + "/settings.lua.new/settings.lua");
      // Only its owner may enter the private folder.
      EXPECT_EQ(fs::status(file + ".new").permissions(), fs::perms::owner_all);
      c.write(place.Path());
      EXPECT_EQ(place.Commit(&why), c.refusal == nullptr);
      if (c.refusal) {
        EXPECT_EQ(why, c.refusal);
      }
    }
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.refusal ? "old\n" : "new\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".new")));
    std::ifstream v(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(v), {}), "victim\n");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
  }
}

// What stands at the file's place or at "<name>.new" before the write: an
// earlier write's leftover is removed, a link or a folder refuses the write
// and is left as it was.
TEST(ReplacingWrite, ALeftoverTemporaryIsRemovedAndALinkRefusesTheWrite) {
  vltest::TempDir dir, outside;
  const std::string file = dir.File("track.lua");
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* refusal;  // null: the write goes on
  } cases[] = {
      {"a leftover file", [&] { dir.Write("track.lua.new", "half"); }, nullptr},
      {"a leftover folder",
       [&] {
         fs::create_directories(file + ".new/deeper");
         fs::create_symlink(outside.Path(), file + ".new/deeper/out");
         dir.Write("track.lua.new/track.lua", "half");
       },
       nullptr},
      {"a link on the temporary", [&] { fs::create_symlink(outside.File("made.txt"), file + ".new"); },
       "track.lua.new beside it is a link, and the game writes no file through a link"},
      {"a link to a folder on the temporary", [&] { fs::create_directory_symlink(outside.Path(), file + ".new"); },
       "track.lua.new beside it is a link, and the game writes no file through a link"},
      {"a link on the file", [&] { fs::create_symlink(outside.File("made.txt"), file); },
       "it is a link, and the game writes no file through a link"},
      {"a folder on the file", [&] { fs::create_directory(file); }, "a folder stands in its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outside.Write("keep.txt", "kept");
    c.plant();
    platform::ReplacingWrite place;
    std::string why;
    EXPECT_EQ(place.Open(file, &why), c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(why, c.refusal);
    } else {
      WriteText(place.Path(), "new\n");
      EXPECT_TRUE(place.Commit(&why)) << why;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    }
    EXPECT_FALSE(fs::exists(outside.File("made.txt")));
    EXPECT_EQ(outside.Read("keep.txt"), "kept");
    std::error_code ec;
    fs::remove_all(file, ec);
    fs::remove_all(file + ".new", ec);
  }
  std::string why;
  platform::ReplacingWrite place;
  EXPECT_FALSE(place.Open(dir.File("missing/track.lua"), &why));
  EXPECT_EQ(why, "its folder cannot be used: No such file or directory");
}

}  // namespace
