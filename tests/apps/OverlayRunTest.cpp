// The statistics overlay of the running game, read back from the text layer
// after each frame: the player's planet system under the frame rate, and,
// while the service command asks for them, the sound engine's status and the
// list of the space channel.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"

namespace {

// One overlay line as "<x> <y> <colour> <size>|<text>" (the text is ASCII).
void WriteLines(const char* tag, std::ostream& out) {
  for (const TALine& l : TextLayer()->Lines())
    out << tag << ' ' << l.x << ' ' << l.y << ' ' << std::hex << l.colour << std::dec << ' ' << l.size << '|'
        << std::string(l.text.begin(), l.text.end()) << '\n';
}

// The texts of the lines with the tag at (x, y) in the style ("<colour> <size>").
std::vector<std::string> At(const std::string& written, const std::string& tag, int x, int y, const char* style) {
  std::vector<std::string> texts;
  std::istringstream lines(written);
  std::string line;
  const std::string head = tag + ' ' + std::to_string(x) + ' ' + std::to_string(y) + ' ' + style + '|';
  while (std::getline(lines, line))
    if (line.rfind(head, 0) == 0) texts.push_back(line.substr(head.size()));
  return texts;
}

std::vector<std::string> Tagged(const std::string& written, const std::string& tag) {
  std::vector<std::string> texts;
  std::istringstream lines(written);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(tag + '|', 0) == 0) texts.push_back(line.substr(tag.size() + 1));
  return texts;
}

TEST(OverlayRun, TheOverlayNamesThePlayersSystemAndShowsTheSoundDataWhileTheServiceAsks) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "overlay");
  // The sample turns the sound on: the real sound engine on OpenAL's null
  // output. The game runs frames of 30 ms; the overlay goes on after the
  // first, and the sound data once the sample's ships have sounds in space.
  int shownAt = -1;
  const std::string written = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (frame == 0) {
      Desktop()->SetShowFPS(true);
      GameGlobals().player->subsystem->stringUpdate("sample_system");
      return true;
    }
    if (frame == 1) {
      WriteLines("plain", out);
      LuaMachine()->RunCommand("engine_Serv('DEBUG', 'SHOWSOUNDDATA')");
      return true;
    }
    if (shownAt < 0) {
      std::vector<std::string> space;
      SoundEngine()->Enum(sgSpace, &space);
      if (space.empty() && frame < 2000) return true;
      // The space channel's list as it stood when the frame drew.
      WriteLines("sound", out);
      for (const std::string& s : space) out << "space|" << s << '\n';
      LuaMachine()->RunCommand("engine_Serv('DEBUG', 'HIDESOUNDDATA')");
      shownAt = frame;
      return true;
    }
    WriteLines("hidden", out);
    return false;
  });
  // Under the frame rate, in white at size 12: the player's current system.
  EXPECT_EQ(At(written, "plain", 2, 14, "ffffffff 12"), std::vector<std::string>{"System: sample_system"}) << written;
  ASSERT_EQ(At(written, "plain", 2, 2, "ffffffff 12").size(), 1u) << written;
  EXPECT_EQ(At(written, "plain", 2, 2, "ffffffff 12")[0].rfind("FPS: ", 0), 0u);
  // No sound data before the command, nor after the one that hides it.
  EXPECT_TRUE(At(written, "plain", 2, 30, "8fffffff 15").empty()) << written;
  EXPECT_TRUE(At(written, "hidden", 2, 30, "8fffffff 15").empty()) << written;
  EXPECT_EQ(At(written, "hidden", 2, 14, "ffffffff 12"), std::vector<std::string>{"System: sample_system"});
  // Shown: the status at y 30 (its lines parted by "#R"), in $8FFFFFFF at
  // size 15, with the sample's music on its channel and the space channel.
  const std::vector<std::string> status = At(written, "sound", 2, 30, "8fffffff 15");
  ASSERT_EQ(status.size(), 1u) << written;
  EXPECT_EQ(status[0].rfind("Sound Engine Status: #R", 0), 0u) << status[0];
  EXPECT_NE(status[0].find("#RMusic Playing, Vol=0.69999, File="), std::string::npos) << status[0];
  EXPECT_NE(status[0].find("/data/sounds/music/theme.ogg, FIT=2000, FOT=2000#R"), std::string::npos) << status[0];
  EXPECT_NE(status[0].find("Space: Playing"), std::string::npos) << status[0];
  // Then each line of the space channel's list, 15 apart from y 50.
  const std::vector<std::string> space = Tagged(written, "space");
  ASSERT_FALSE(space.empty()) << "no sound reached space in 2000 frames";
  for (size_t i = 0; i < space.size(); ++i)
    EXPECT_EQ(At(written, "sound", 2, int(50 + 15 * i), "8fffffff 15"), std::vector<std::string>{space[i]}) << i;
  EXPECT_TRUE(At(written, "sound", 2, int(50 + 15 * space.size()), "8fffffff 15").empty());
  // The list's lines name the sounds playing: "<nn> - <id>  <priority>  <distance>  <file>".
  EXPECT_EQ(space[0].rfind("00 - ", 0), 0u) << space[0];
  EXPECT_NE(space[0].find("data/sounds/space/"), std::string::npos) << space[0];
}

}  // namespace
