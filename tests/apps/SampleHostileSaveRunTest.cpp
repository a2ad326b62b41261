// Saves shared by another player, made from the player's own F6 save with one
// of their files changed, loaded as F9 loads a save (the sample's
// game.loadSave) in a game started as ./play.sh starts it. A save whose
// values would end the game is refused by its file before anything changes;
// one the game takes plays on for a minute with no report that ends it, and
// a pirate's gauge value that no float holds is left as it is (the sample
// never hands it to the engine, which would report it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace fs = std::filesystem;

namespace {

constexpr int kF6 = 64;
constexpr int kMinuteFrames = 2000;  // frames of 30 ms

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }
bool Is(const std::string& condition) { return Lua("tostring(" + condition + ")") == "true"; }

struct HostileSave {
  const char* name;
  const char* file;
  const char* anchor;  // the value of the key after the anchor is replaced
  const char* key;     // null: every "1" of the file is replaced
  const char* value;   // as it stands between the quotes of the file
  bool refused;
};

// The changes of a save's files, each with whether it refuses the save.
const HostileSave kCases[] = {
    // The ship's file is read by the game's own scripts, which keep the values
    // it holds that the ship cannot take out of the game.
    {"a hull of nan in the ship", "pship.lua", "[\"durability\"]", "cur", "nan", false},
    {"a hull past a float in the ship", "pship.lua", "[\"durability\"]", "cur", "1e308", false},
    {"a handler given a word for its damage", "pship.lua", "[\"onDamaged\"]", "event", "fight.struck(\\\"x\\\")",
     false},
    {"a ship's file that calls out of its data", "pship.lua", "[\"durability\"]", "cur", "\" .. os.exit(3) .. \"",
     true},
    {"a time of inf in the player", "player.lua", "return", "time", "inf", true},
    {"rounds of nan in an item", "items.lua", "[\"charge\"]", "cur", "nan", true},
    {"a pirate's hull of nan", "player.lua", "[\"vars\"]", "enemy_durability", "nan", false},
    {"a pirate's shield past a float", "player.lua", "[\"vars\"]", "enemy_shield", "1e39", false},
    {"a pirate's place past a float", "player.lua", "[\"vars\"]", "enemy", "1e39 0 0 1 0 0 0 1 0 0 0 1 0 0 0", false},
    {"the ship's place with a huge axis", "pship.lua", "return", "position", "0 0 0 1e300 0 0 0 1 0 0 0 1 0 0 0",
     false},
    {"every 1 of the items the least integer", "items.lua", "return", nullptr, "-2147483648", false},
    {"a handler given the ship for its damage", "pship.lua", "[\"onDamaged\"]", "event", "fight.struck(tmp[1])", false},
};

// The file's text with the change; empty when the anchor or the key is not in it.
std::string Changed(std::string text, const HostileSave& c) {
  if (!c.key) {
    const std::string one = "\"1\"", to = std::string("\"") + c.value + "\"";
    size_t at = text.find(one);
    if (at == std::string::npos) return "";
    for (; at != std::string::npos; at = text.find(one, at + to.size())) text.replace(at, one.size(), to);
    return text;
  }
  const size_t anchor = text.find(c.anchor);
  const std::string key = std::string("[\"") + c.key + "\"] = \"";
  const size_t at = anchor == std::string::npos ? anchor : text.find(key, anchor);
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size();
  size_t end = begin;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  return text.replace(begin, end - begin, c.value);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each refused change in a save of its own; the changes the game takes all
// in one save, then a minute of play.
TEST(SampleHostileSaveRun, ASharedSaveWhoseValuesWouldEndTheGameIsRefusedAndOneTakenPlaysOnForAMinute) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-hostile-save");
  vltest::AfterPlayersTicks(dir,
                            "  if n == 3 and not started then started = true run('NewGameButton::ONMOUSECLICK') end\n",
                            "local started = false\n");
  const fs::path saves = fs::path(dir.Path()) / "data/profiles/pilot/save";
  std::vector<const HostileSave*> refused, taken;
  for (const HostileSave& c : kCases) (c.refused ? refused : taken).push_back(&c);
  size_t next = 0;
  int playing = -1;  // frames of play left after the load of the save taken
  bool saved = false;
  const std::string text = vltest::RunFramesInChild(
      dir,
      [&](int frame, std::ostream& out) {
        if (!saved) {
          if (!Is("intro.done and fight.started")) return frame < 1500;
          Desktop()->KeyEvent(kF6, true);
          Desktop()->KeyEvent(kF6, false);
          saved = true;
          out << "saved " << Lua("tostring(game.saveId)") << "\n";
          return true;
        }
        if (playing >= 0) {
          if (playing == 0) out << "played a minute\n";
          return playing-- > 0;
        }
        // The save of the next refused change, or of all the changes taken.
        const bool all = next == refused.size();
        const std::string id = all ? "save_taken" : "save_h" + std::to_string(next);
        fs::copy(saves / Lua("game.saveId"), saves / id);
        for (const HostileSave* c : all ? taken : std::vector<const HostileSave*>{refused[next]}) {
          const std::string changed = Changed(ReadFile(saves / id / c->file), *c);
          if (changed.empty()) {
            out << "case " << c->name << ": no " << (c->key ? c->key : "\"1\"") << " after " << c->anchor << " in "
                << c->file << "\n";
            return false;
          }
          std::ofstream(saves / id / c->file, std::ios::binary | std::ios::trunc) << changed;
        }
        ++next;
        const bool loaded = Is("game.loadSave('" + id + "')");
        out << id << ": " << (loaded ? "loaded" : "refused") << "\n";
        if (all) playing = kMinuteFrames;
        return true;
      },
      kMinuteFrames + 2500);
  EXPECT_NE(text.find("saved save_"), std::string::npos) << text;
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_NE(text.find("save_h" + std::to_string(i) + ": refused\n"), std::string::npos) << refused[i]->name << "\n"
                                                                                         << text;
  EXPECT_NE(text.find("save_taken: loaded\nplayed a minute\n"), std::string::npos) << text;
  // Each refusal names the file that held the values; the save taken was not refused.
  const std::string errors = dir.Read("logs/errlog.txt");
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_NE(errors.find("the save save_h" + std::to_string(i) + " was not loaded: data/profiles/pilot/save/save_h" +
                          std::to_string(i) + "/" + refused[i]->file + ": "),
              std::string::npos)
        << refused[i]->name << "\n"
        << errors;
  EXPECT_EQ(errors.find("the save save_taken was not loaded"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("cannot hold"), std::string::npos) << errors;
}

}  // namespace
