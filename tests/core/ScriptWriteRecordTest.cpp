// What the record takes of a file the game's scripts write whole: the bytes
// of the very file their stream wrote, never whatever stands at its name
// when the stream closes.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/ScriptIo.h"
#include "platform/FileRecord.h"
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

}  // namespace
