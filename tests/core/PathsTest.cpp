/*
 * Checks how the data root and the profiles folder come from path.data, and how file names are
 * turned into paths that can't leave their folder. The results live in globals that InitPaths
 * works out, so a change of path.data counts only after InitPaths has run. DataPath works on the
 * data root, GameFile on the game folder, where it also looks for the real spelling of a name.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Paths.h"
#include "core/VarManager.h"
#include "support/TestSupport.h"
#include "ui/IE_Console.h"

namespace {

// Sets path.data for one test and derives the paths; restores both after.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = IniVars().GetText("path.data"); }
  void TearDown() override {
    IniVars().Put("path.data", saved_);
    // Putting the variable back is not enough; the derived globals would keep the folders of this
    // test.
    InitPaths();
  }
  void Derive(const std::string& pathData) {
    IniVars().Put("path.data", pathData);
    InitPaths();
  }

 private:
  std::string saved_;
};

TEST_F(PathsTest, DataRootAndProfilesFolderFromPathData) {
  // The root ends with a slash unless it is empty, and backslashes become slashes. The profiles
  // folder is the root with profiles/ behind it.
  struct {
    const char* pathData;
    const char* root;
    const char* profiles;
  } cases[] = {
      {"data/", "data/", "data/profiles/"},
      {"data", "data/", "data/profiles/"},  // the profiles stay inside the data root
      {"", "", "profiles/"},                // the current folder
      {"/srv/game/data/", "/srv/game/data/", "/srv/game/data/profiles/"},
      {"d:\\game\\data\\", "d:/game/data/", "d:/game/data/profiles/"},
      {"../data", "../data/", "../data/profiles/"},
  };
  for (auto& c : cases) {
    Derive(c.pathData);
    EXPECT_EQ(DataRoot, c.root) << c.pathData;
    EXPECT_EQ(ProfilesFolder, c.profiles) << c.pathData;
  }
}

TEST_F(PathsTest, DataPathsStayInsideTheDataRoot) {
  Derive("data/");
  // Dots are resolved before the check: a/../b.txt stays inside, while a/../../secret goes one
  // folder down and two up and is refused.
  struct {
    const char* relative;
    bool ok;
    const char* path;
  } cases[] = {
      {"Scripts/main.lua", true, "data/Scripts/main.lua"},
      {"Dialogs/", true, "data/Dialogs/"},
      {"a/../b.txt", true, "data/b.txt"},
      {"./x/./y", true, "data/x/y"},
      {"", true, "data/"},
      {"textures\\ship.dds", true, "data/textures/ship.dds"},
      {"../secret", false, ""},
      {"a/../../secret", false, ""},
      {"..\\secret", false, ""},
      {"/etc/passwd", false, ""},
  };
  for (auto& c : cases) {
    // A refused name must leave the caller's text as it was.
    std::string out = "untouched";
    EXPECT_EQ(DataPath(c.relative, out), c.ok) << c.relative;
    EXPECT_EQ(out, c.ok ? c.path : "untouched") << c.relative;
  }
  Derive("");
  std::string out;
  ASSERT_TRUE(DataPath("Scripts/main.lua", out));
  EXPECT_EQ(out, "Scripts/main.lua");
}

TEST_F(PathsTest, GameFilesAreFoundInTheGameFolderWithEitherSeparatorInAnyCase) {
  vltest::TempDir game;
  game.Write("data/Models/Ship.cm", "x");
  game.Write("data/Models/space/sky.cm", "x");
  const std::string saved = GameFolder;
  GameFolder = game.Path();
  // The folder x does not exist, yet data/x/../Models is accepted, so the dots are resolved in the
  // text and not on disk. A missing file still gives true, so success does not mean that the file
  // exists.
  struct {
    const char* name;
    bool ok;
    const char* file;  // under the game folder; "" when refused
  } cases[] = {
      {"data/Models/Ship.cm", true, "data/Models/Ship.cm"},
      {"data/models/ship.cm", true, "data/Models/Ship.cm"},  // case ignored
      {"DATA\\MODELS\\SHIP.CM", true, "data/Models/Ship.cm"},  // the other separator
      {"data\\models/SPACE/Sky.cm", true, "data/Models/space/sky.cm"},
      {"./data/x/../Models/ship.cm", true, "data/Models/Ship.cm"},
      {"data/models/none.cm", true, "data/models/none.cm"},  // missing: as given, for its reader
      {"data\\models\\none.cm", true, "data/models/none.cm"},
      {"../data/Models/Ship.cm", false, ""},  // out of the game folder
      {"data/../../x.cm", false, ""},
      {"..\\x.cm", false, ""},
      {"/etc/passwd", false, ""},
      {"", false, ""},
  };
  for (auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(GameFile(c.name, out), c.ok) << c.name;
    EXPECT_EQ(out, c.ok ? game.Path() + "/" + c.file : "untouched") << c.name;
  }
  // The game's own folder is the current one: names stay relative.
  GameFolder.clear();
  std::string out;
  ASSERT_TRUE(GameFile("data\\models\\none.cm", out));
  EXPECT_EQ(out, "data/models/none.cm");
  GameFolder = saved;
}

TEST_F(PathsTest, ConsoleAssignmentOfPathDataGivesTheDataRoot) {
  Console().ExecLine("path.data = sample/data/");
  // The console line just stores the value.
  InitPaths();
  EXPECT_EQ(DataRoot, "sample/data/");
  EXPECT_EQ(ProfilesFolder, "sample/data/profiles/");
}

}  // namespace
