// Saves shared by another player, made from the player's own F6 save with
// some of their files changed, loaded as F9 loads a save (the sample's
// game.loadSave) in a game started as ./play.sh starts it. A save whose
// content would end the game, now or at a later load, tick or save, is
// refused by its file before anything changes, and the scripts' player is
// the engine's again; one the game takes plays on for a minute with no
// report that ends it, and a pirate's gauge value that no float holds is
// left as it is (the sample never hands it to the engine, which would
// report it). After each, the player's own save loads, F6 saves, F9 loads
// and the game plays on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace fs = std::filesystem;

namespace {

using vltest::kF6;
using vltest::kF9;
constexpr int kMinuteFrames = 2000;  // frames of 30 ms
constexpr int kPlayFrames = 20;      // after the player's own save is back

using vltest::Lua;
using vltest::Is;
using vltest::Press;

// How a case changes a file of the save.
enum class Edit {
  kValue,     // the value of the key after the anchor becomes value
  kEveryOne,  // every "1" of the file becomes value
  kInsert,    // value goes in after the anchor
  kSwap,      // the keys anchor and key change places
  kWhole,     // the file becomes value
};
struct FileEdit {
  const char* file;
  Edit edit;
  const char* anchor;
  const char* key;
  std::string value;  // as it stands in the file (between the quotes for kValue)
};
struct HostileSave {
  const char* name;
  std::vector<FileEdit> edits;
  const char* refusedBy;  // the file the refusal names; null when the game takes the save
};

// The player's own ship name and top-level keys, as the sample writes them.
constexpr const char* kShip = "\n  [\"ship\"] = ";
const FileEdit kWrongItemValue{"items.lua", Edit::kValue, "[\"charge\"]", "cur", "soon"};

// The changes of a save's files, each with whether it refuses the save.
const HostileSave kCases[] = {
    // The ship's file is read by the game's own scripts, which keep the values
    // it holds that the ship cannot take out of the game.
    {"a hull of nan in the ship", {{"pship.lua", Edit::kValue, "[\"durability\"]", "cur", "nan"}}, nullptr},
    {"a hull past a float in the ship", {{"pship.lua", Edit::kValue, "[\"durability\"]", "cur", "1e308"}}, nullptr},
    {"a handler given a word for its damage",
     {{"pship.lua", Edit::kValue, "[\"onDamaged\"]", "event", "fight.struck(\\\"x\\\")"}}, nullptr},
    {"a ship's file that calls out of its data",
     {{"pship.lua", Edit::kValue, "[\"durability\"]", "cur", "\" .. os.exit(3) .. \""}}, "pship.lua"},
    {"a time of inf in the player", {{"player.lua", Edit::kValue, "return", "time", "inf"}}, "player.lua"},
    {"rounds of nan in an item", {{"items.lua", Edit::kValue, "[\"charge\"]", "cur", "nan"}}, "items.lua"},
    {"a pirate's hull of nan", {{"player.lua", Edit::kValue, "[\"vars\"]", "enemy_durability", "nan"}}, nullptr},
    {"a pirate's shield past a float", {{"player.lua", Edit::kValue, "[\"vars\"]", "enemy_shield", "1e39"}}, nullptr},
    {"a pirate's place past a float",
     {{"player.lua", Edit::kValue, "[\"vars\"]", "enemy", "1e39 0 0 1 0 0 0 1 0 0 0 1 0 0 0"}}, nullptr},
    {"the ship's place with a huge axis",
     {{"pship.lua", Edit::kValue, "return", "position", "0 0 0 1e300 0 0 0 1 0 0 0 1 0 0 0"}}, nullptr},
    // The items' classes change with their 1s: a slot of the ship's file
    // would take an item of another class.
    {"every 1 of the items the least integer", {{"items.lua", Edit::kEveryOne, "", "", "-2147483648"}}, "items.lua"},
    {"a handler given the ship for its damage",
     {{"pship.lua", Edit::kValue, "[\"onDamaged\"]", "event", "fight.struck(tmp[1])"}}, nullptr},
    // The sample reads every entry of the items as an item, and mounts the
    // saved guns where the ship's file puts them.
    {"an extra entry of the items that is a value",
     {{"items.lua", Edit::kInsert, "return {", "", "\n  [\"zz\"] = \"x\","}}, "items.lua"},
    {"an extra entry of the items that is a list",
     {{"items.lua", Edit::kInsert, "return {", "", "\n  [\"zz\"] = { [\"engineType\"] = \"TBaseGameObjectList\" },"}},
     "items.lua"},
    {"the two guns swapped", {{"items.lua", Edit::kSwap, "\n  [\"pship_gun\"]", "\n  [\"pship_ion_gun\"]", ""}},
     "items.lua"},
    // The heads-up display follows the player's ship every tick: a player's
    // file that names no ship is loaded with a report, and the player flies
    // on in its ship.
    {"the ship named \"\"", {{"player.lua", Edit::kValue, kShip, "ship", ""}}, nullptr},
    {"the ship named after a list of the game", {{"player.lua", Edit::kValue, kShip, "ship", "items"}}, nullptr},
    // Refused after the player's file was read and mirrored to the scripts.
    {"the station as the ship and a wrong value in an item",
     {{"player.lua", Edit::kValue, kShip, "ship", "station"}, kWrongItemValue}, "items.lua"},
    {"no ship and a wrong value in an item", {{"player.lua", Edit::kValue, kShip, "ship", ""}, kWrongItemValue},
     "items.lua"},
    // A few bytes that would hold the game for minutes, or take gigabytes.
    {"items of 100001 nodes",
     {{"items.lua", Edit::kWhole, "", "", "local t = {} for i = 1, 100001 do t['n' .. i] = '1' end return t\n"}},
     "items.lua"},
    {"a ship's file growing past the loader's memory",
     {{"pship.lua", Edit::kWhole, "", "", "local s = 'xxxxxxxxxxxxxxxx' for i = 1, 26 do s = s .. s end return {}\n"}},
     "pship.lua"},
};

// The file's text with the change; empty when what it changes is not in it.
std::string Changed(std::string text, const FileEdit& e) {
  switch (e.edit) {
    case Edit::kWhole:
      return e.value;
    case Edit::kEveryOne: {
      const std::string one = "\"1\"", to = "\"" + e.value + "\"";
      size_t at = text.find(one);
      if (at == std::string::npos) return "";
      for (; at != std::string::npos; at = text.find(one, at + to.size())) text.replace(at, one.size(), to);
      return text;
    }
    case Edit::kInsert: {
      const size_t at = text.find(e.anchor);
      return at == std::string::npos ? "" : text.insert(at + std::string(e.anchor).size(), e.value);
    }
    case Edit::kSwap: {
      const std::string a = e.anchor, b = e.key, swap = "\n  [\"~swap~\"]";
      if (text.find(a) == std::string::npos || text.find(b) == std::string::npos) return "";
      text.replace(text.find(a), a.size(), swap);
      text.replace(text.find(b), b.size(), a);
      return text.replace(text.find(swap), swap.size(), b);
    }
    case Edit::kValue:
      break;
  }
  const size_t anchor = text.find(e.anchor);
  const std::string key = std::string("[\"") + e.key + "\"] = \"";
  const size_t at = anchor == std::string::npos ? anchor : text.find(key, anchor);
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size();
  size_t end = begin;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  return text.replace(begin, end - begin, e.value);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The most memory the process has held so far, in MiB.
long PeakMiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return 0;
}

// Each refused case in a save of its own; the cases taken all in one save,
// then a minute of play. After each save, the player's own save is loaded,
// F6 saves and F9 loads it, and the game plays on with the scripts' player
// the engine's.
TEST(SampleHostileSaveRun, ASharedSaveWhoseValuesWouldEndTheGameIsRefusedAndOneTakenPlaysOnForAMinute) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-hostile-save");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  // F9 is seen through the sample's own load, which answers whether it loaded.
  vltest::AfterPlayersTicks(dir,
                            "  if n == 3 and not started then started = true run('NewGameButton::ONMOUSECLICK') end\n",
                            "local started = false\n"
                            "local sampleLoad = game.loadSave\n"
                            "function game.loadSave(id) check_loaded = sampleLoad(id) return check_loaded end\n");
  const fs::path saves = fs::path(dir.Path()) / "data/profiles/pilot/save";
  // The saves loaded in turn: the refused cases one by one, then the cases taken.
  struct Save {
    std::string id;
    std::vector<const HostileSave*> cases;
    bool refused;
  };
  std::vector<Save> loads;
  std::vector<const HostileSave*> taken;
  for (const HostileSave& c : kCases) {
    if (c.refusedBy) loads.push_back({"save_h" + std::to_string(loads.size()), {&c}, true});
    else taken.push_back(&c);
  }
  loads.push_back({"save_taken", taken, false});

  // The run's steps, one a frame: a step answers true once done.
  std::vector<std::function<bool(std::ostream&)>> steps;
  steps.push_back([](std::ostream& out) {
    if (!Is("intro.done and fight.started")) return false;
    Press(kF6);
    out << "saved " << Lua("tostring(game.saveId)") << "\n";
    return true;
  });
  int waited = 0;
  auto wait = [&waited](int frames) {
    return [&waited, frames](std::ostream&) {
      if (++waited < frames) return false;
      waited = 0;
      return true;
    };
  };
  std::string numberSaves;
  for (const Save& s : loads) {
    steps.push_back([&s, &saves](std::ostream& out) {
      fs::copy(saves / Lua("game.saveId"), saves / s.id);
      for (const HostileSave* c : s.cases)
        for (const FileEdit& e : c->edits) {
          const std::string changed = Changed(ReadFile(saves / s.id / e.file), e);
          if (changed.empty()) {
            out << "case " << c->name << ": " << e.file << " holds nothing to change\n";
            return true;
          }
          std::ofstream(saves / s.id / e.file, std::ios::binary | std::ios::trunc) << changed;
        }
      const long peak = PeakMiB();
      const bool loaded = Is("game.loadSave('" + s.id + "')");
      out << s.id << ": " << (loaded ? "loaded" : "refused") << "\n";
      out << s.id << " grew the peak by " << PeakMiB() - peak << " MiB\n";
      return true;
    });
    if (!s.refused) steps.push_back(wait(kMinuteFrames));
    steps.push_back([&s](std::ostream& out) {
      out << "own after " << s.id << ": " << (Is("game.loadSave(game.saveId)") ? "loaded" : "refused") << "\n";
      return true;
    });
    steps.push_back([&numberSaves](std::ostream&) {
      numberSaves = Lua("engine_GetVar('playerSettings.numberSaves')");
      Press(kF6);
      return true;
    });
    steps.push_back([&s, &numberSaves](std::ostream& out) {
      const bool saved = Lua("engine_GetVar('playerSettings.numberSaves')") != numberSaves;
      out << "F6 after " << s.id << ": " << (saved ? "saved" : "not saved") << "\n";
      LuaMachine()->RunCommand("check_loaded = nil");
      Press(kF9);
      return true;
    });
    steps.push_back([&s](std::ostream& out) {
      out << "F9 after " << s.id << ": " << (Is("check_loaded") ? "loaded" : "not loaded") << "\n";
      return true;
    });
    steps.push_back(wait(kPlayFrames));
    steps.push_back([&s](std::ostream& out) {
      const bool same = Is("player.ship ~= nil and player.ship == engine_GetVar('player.ship')");
      out << "player after " << s.id << ": " << (same ? "the engine's" : "not the engine's") << "\n";
      return true;
    });
  }
  const std::string text = vltest::RunStepsInChild(dir, steps, kMinuteFrames + 3000 + static_cast<int>(loads.size()) * (kPlayFrames + 10));
  EXPECT_NE(text.find("saved save_"), std::string::npos) << text;
  EXPECT_EQ(text.find("holds nothing to change"), std::string::npos) << text;
  for (const Save& s : loads) {
    const std::string name = s.refused ? s.cases[0]->name : "the cases taken";
    for (const std::string& line :
         {s.id + ": " + (s.refused ? "refused" : "loaded") + "\n", "own after " + s.id + ": loaded\n",
          "F6 after " + s.id + ": saved\n", "F9 after " + s.id + ": loaded\n",
          "player after " + s.id + ": the engine's\n"})
      EXPECT_NE(text.find(line), std::string::npos) << name << ": " << line << text;
  }
  EXPECT_NE(text.find("save_taken: loaded\n"), std::string::npos) << text;
  // The ship's file that grows is stopped at the loader's bound: the game
  // holds no more than that bound beyond what it held (with the allocator's
  // own keeping).
  for (const Save& s : loads) {
    if (!s.refused || std::string(s.cases[0]->name) != "a ship's file growing past the loader's memory") continue;
    const size_t at = text.find(s.id + " grew the peak by ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LT(std::stol(text.substr(at + s.id.size() + 18)), static_cast<long>(kDataLoaderBytes >> 20) + 512) << text;
  }
  // Each refusal names the file that held the values; the save taken was not refused.
  const std::string errors = dir.Read("logs/errlog.txt");
  for (const Save& s : loads) {
    if (!s.refused) continue;
    EXPECT_NE(errors.find("the save " + s.id + " was not loaded: data/profiles/pilot/save/" + s.id + "/" +
                          s.cases[0]->refusedBy + ": "),
              std::string::npos)
        << s.cases[0]->name << "\n"
        << errors;
  }
  EXPECT_EQ(errors.find("the save save_taken was not loaded"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("cannot hold"), std::string::npos) << errors;
}

}  // namespace
