// File names from game data resolved without regard to case, through the
// folder listings the resolver keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/FileNames.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Marks a folder as unchanged for an hour, as installed data is.
void Settle(const std::string& folder) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(FileNames, NamesResolveInAnyCaseTheExactOneFirst) {
  vltest::TempDir dir;
  fs::create_directories(dir.File("Textures"));
  dir.Write("Textures/Hull.dds", "a");
  dir.Write("Textures/hull.dds", "b");
  std::string actual;
  ASSERT_TRUE(platform::ResolveFileNoCase(dir.Path(), "TEXTURES\\hull.dds", actual));
  EXPECT_EQ(actual, dir.Path() + "/Textures/hull.dds");
  ASSERT_TRUE(platform::ResolveFileNoCase(dir.Path(), "textures/HULL.DDS", actual));
  EXPECT_EQ(actual, dir.Path() + "/Textures/Hull.dds");  // the others in name order: "H" before "h"
  EXPECT_FALSE(platform::ResolveFileNoCase(dir.Path(), "textures/../textures/hull.dds", actual));
  EXPECT_FALSE(platform::ResolveFileNoCase(dir.Path(), "textures", actual));  // a folder is no file
}

TEST(FileNames, KeptListingsFollowFilesAddedAndRemoved) {
  vltest::TempDir dir;
  fs::create_directories(dir.File("data"));
  dir.Write("data/one.bmp", "1");
  Settle(dir.File("data"));
  std::string actual;
  ASSERT_TRUE(platform::ResolveFileNoCase(dir.Path(), "DATA/ONE.BMP", actual));  // the listing is kept now
  EXPECT_FALSE(platform::ResolveFileNoCase(dir.Path(), "DATA/TWO.BMP", actual));
  // A file added later changes the folder, so the listing is made again.
  dir.Write("data/two.bmp", "2");
  EXPECT_TRUE(platform::ResolveFileNoCase(dir.Path(), "DATA/TWO.BMP", actual));
  fs::remove(dir.File("data/one.bmp"));
  EXPECT_FALSE(platform::ResolveFileNoCase(dir.Path(), "DATA/ONE.BMP", actual));
}

// The kept listing tells files from folders; links are followed on disk.
TEST(FileNames, OnlyRegularFilesResolveLinksFollowed) {
  vltest::TempDir dir;
  fs::create_directories(dir.File("data/Sub.bmp"));
  dir.Write("data/real.bmp", "1");
  fs::create_symlink(dir.File("data/real.bmp"), dir.File("data/link.bmp"));
  fs::create_directory_symlink(dir.File("data/Sub.bmp"), dir.File("data/dirlink.bmp"));
  fs::create_symlink(dir.File("data/gone.bmp"), dir.File("data/dangling.bmp"));
  Settle(dir.File("data"));
  const struct {
    const char* name;
    bool resolves;
  } cases[] = {{"DATA/REAL.BMP", true},     {"DATA/LINK.BMP", true}, {"DATA/SUB.BMP", false},
               {"DATA/DIRLINK.BMP", false}, {"DATA/DANGLING.BMP", false}};
  for (const auto& c : cases) {
    std::string actual;
    EXPECT_EQ(platform::ResolveFileNoCase(dir.Path(), c.name, actual), c.resolves) << c.name;
  }
}

// Look-ups made together check each folder once: they agree with single
// look-ups, and a file added meanwhile is found by the next ones.
TEST(FileNames, LookupsMadeTogetherShareTheFolderChecks) {
  vltest::TempDir dir;
  fs::create_directories(dir.File("Textures"));
  dir.Write("Textures/ship.dds", "a");
  platform::NoCaseLookups together;
  std::string actual, single;
  for (const char* name : {"TEXTURES/SHIP.DDS", "TEXTURES/SHIP.DDS.JPG", "textures/ship.dds"}) {
    EXPECT_EQ(together.Resolve(dir.Path(), name, actual), platform::ResolveFileNoCase(dir.Path(), name, single))
        << name;
  }
  EXPECT_EQ(actual, dir.Path() + "/Textures/ship.dds");
  EXPECT_FALSE(together.Resolve(dir.Path(), "textures/../textures/ship.dds", actual));
  dir.Write("Textures/ship.jpg", "b");
  platform::NoCaseLookups next;
  EXPECT_TRUE(next.Resolve(dir.Path(), "TEXTURES/SHIP.JPG", actual));
}

}  // namespace
