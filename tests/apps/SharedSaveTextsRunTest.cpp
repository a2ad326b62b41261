// Event texts of saves shared by another player, in the sample played as a
// game that declares no handlers for the texts of its files (its autorun
// takes the table away) and that has the fade every game has, toBlack, which
// runs the code it is handed. Each text is planted in the player's file of a
// copy of the player's own save and the save is loaded as F9 loads one (the
// sample's game.loadSave); the event then fires. Whatever the text names (a
// file, code, an engine function), the save is taken, the game's programs,
// its ini files and a folder outside the game are byte for byte as before,
// and the game plays on with the player's own save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "core/LuaAdapter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using vltest::Is;
using vltest::Lua;

constexpr int kPlayFrames = 20;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes of the game's programs and ini files (the files of its folder
// itself, but the record the run writes) and of every file of the outside
// folder, by name.
std::map<std::string, std::string> Guarded(const std::string& game, const std::string& outside) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(game))
    if (e.is_regular_file() && e.path().filename() != "frames.txt") files[e.path().string()] = ReadFile(e.path());
  for (const auto& e : fs::recursive_directory_iterator(outside))
    if (e.is_regular_file()) files[e.path().string()] = ReadFile(e.path());
  return files;
}

// A Lua expression of the text by its character codes: string.char(...).
std::string CharCodes(const std::string& text) {
  std::string codes;
  for (unsigned char c : text) codes += (codes.empty() ? "" : ",") + std::to_string(c);
  return "string.char(" + codes + ")";
}

TEST(SharedSaveTextsRun, AnEventTextOfASharedSaveWritesNoFileRunsNoCodeAndTheGamePlaysOn) {
  vltest::TempDir dir, outside;
  outside.Write("kept.txt", "kept");
  vltest::CopyGame(dir, "shared-save-texts");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterSampleTicks(dir, "",
                           "fileEventHandlers = nil\n"
                           "function toBlack(code) local run = loadstring(code) if run then run() end end\n");
  const std::string beyond = "../" + fs::path(outside.Path()).filename().string() + "/x";
  const std::vector<std::string> texts = {
      R"(saveData("player","setup"))",
      R"(saveData("player","local.ini"))",
      R"(_G.saveData("player","x"))",
      R"x(toBlack("io.open('x','w'):write('x')"))x",
      "toBlack(\"io.open(" + CharCodes(beyond) + ",'w'):write('x')\")",
      R"x(toBlack("engine_Serv('GAME','QUIT')"))x",
      "engine_Serv('GAME','QUIT')",
  };
  const fs::path saves = fs::path(dir.Path()) / "data/profiles/pilot/save";
  std::vector<std::function<bool(std::ostream&)>> steps;
  steps.push_back([](std::ostream& out) {
    if (!Is("fight.started and player.ship ~= nil")) return false;
    Lua("game.save()");
    out << "saved " << Lua("tostring(game.saveId)") << "\n";
    return true;
  });
  int waited = 0;
  std::map<std::string, std::string> before;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string id = "save_t" + std::to_string(i);
    steps.push_back([&, id, text = texts[i]](std::ostream& out) {
      fs::copy(saves / Lua("game.saveId"), saves / id);
      std::string player = ReadFile(saves / id / "player.lua");
      const std::string empty = "[\"event\"] = \"\"";
      const size_t at = player.find(empty, player.find("[\"sayHelp\"]"));
      if (player.find("[\"sayHelp\"]") == std::string::npos || at == std::string::npos) {
        out << id << ": no event to plant\n";
        return true;
      }
      player.replace(at, empty.size(), "[\"event\"] = " + LuaQuote(text));
      std::ofstream(saves / id / "player.lua", std::ios::binary | std::ios::trunc) << player;
      before = Guarded(dir.Path(), outside.Path());
      out << id << ": " << (Is("game.loadSave('" + id + "')") ? "loaded" : "refused") << "\n";
      Lua("engine_Execute('player.sayHelp')");
      Lua("engine_Execute('player.sayHelp')");
      return true;
    });
    steps.push_back([&waited](std::ostream&) { return ++waited % kPlayFrames == 0; });
    steps.push_back([&, id](std::ostream& out) {
      out << id << " files: " << (Guarded(dir.Path(), outside.Path()) == before ? "as before" : "changed") << "\n";
      const bool same = Is("player.ship ~= nil and player.ship == engine_GetVar('player.ship')");
      out << id << " player: " << (same ? "the engine's" : "not the engine's") << "\n";
      out << id << " own: " << (Is("game.loadSave(game.saveId)") ? "loaded" : "refused") << "\n";
      return true;
    });
  }
  steps.push_back([&waited](std::ostream& out) {
    if (++waited % kPlayFrames != 0) return false;
    out << "played on\n";
    return true;
  });
  const std::string text = vltest::RunStepsInChild(dir, steps, 1500 + static_cast<int>(texts.size()) * (kPlayFrames + 10));
  EXPECT_NE(text.find("saved save_"), std::string::npos) << text;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string id = "save_t" + std::to_string(i);
    for (const std::string& line : {id + ": loaded\n", id + " files: as before\n", id + " player: the engine's\n",
                                    id + " own: loaded\n"})
      EXPECT_NE(text.find(line), std::string::npos) << texts[i] << ": " << line << text;
  }
  EXPECT_NE(text.find("played on\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(fs::path(outside.Path()) / "x"));
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "x"));
  // Each text is told once: left empty as the file is read, or, naming a
  // function the engine calls or none of the game's own, not run as its
  // event fires.
  const std::string errors = dir.Read("logs/errlog.txt");
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    const std::string told =
        i == 2 ? "\"" + texts[i] + "\" read from a file names a function the engine calls: it does not run"
               : "save_t" + std::to_string(i) + "/player.lua: event texts a file from elsewhere may not hold are left empty";
    EXPECT_NE(errors.find(told), std::string::npos) << texts[i] << "\n" << errors;
  }
  EXPECT_NE(errors.find("read from a file does not name a function of the game's script files: it does not run"),
            std::string::npos)
      << errors;
}

}  // namespace
