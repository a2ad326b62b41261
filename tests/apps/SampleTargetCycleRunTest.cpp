// T in the sample as ./play.sh starts it (New game clicked in the menu, the
// keys from xdotool, frames of exactly 30 ms): the player's ship flies on
// while the pirate fights it, until the others of the enemy list are far
// behind and off screen. Then T, pressed again and again, selects each enemy
// the list holds, on screen or not, in distance order, and comes round; so
// it does right after U; and each selection shows in the target panel.
// Over every frame of the fight the run plays, no helper's pointer stands
// over the objectives line while it shows rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/HudWidgets.h"
#include "apps/SampleGames.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_desktop.h"

namespace {

using vltest::Is;
using vltest::Lua;

// The keys in the order the player presses them, six frames apart; U once
// an enemy is on screen.
constexpr const char* kKeys[] = {"t", "t", "t", "t", "u", "t", "t", "t", "t"};
// Far behind: this many units from the player's ship.
constexpr int kFar = 5000;

TSimpleNode* HudNode(const char* name) {
  uint8_t fault = 0;
  return Desktop() ? Desktop()->GetChild(fault, name, false) : nullptr;
}

// The objects the enemy list shows rows of (each row is named "enemy_" and
// the object's name).
std::vector<std::string> ListedEnemies() {
  std::vector<std::string> ids;
  if (TSimpleNode* list = HudNode("EnemyList"))
    for (TSimpleNode* row : list->Children())
      if (!row->IsReleased() && row->Name().rfind("enemy_", 0) == 0) ids.push_back(row->Name().substr(6));
  return ids;
}

// The shown helper of the listed enemy; null when it has none or hides it.
TAHSelector* ShownHelper(const std::string& id) {
  TSimpleNode* layer = HudNode("EnemyAHLayer");
  if (!layer) return nullptr;
  for (TSimpleNode* child : layer->Children())
    if (auto* h = dynamic_cast<TAHSelector*>(child);
        h && !h->IsReleased() && h->Name() == id && h->Visible() && h->GetState() != TAHSelector::kHidden)
      return h;
  return nullptr;
}

// Each listed enemy as its helper shows it: name:distance:on screen (1 or 0),
// or name:-:- without a shown helper.
std::string ListedHelpers() {
  std::ostringstream out;
  for (const std::string& id : ListedEnemies()) {
    if (TAHSelector* h = ShownHelper(id))
      out << " " << id << ":" << h->Distance() << ":" << h->OnScreen();
    else
      out << " " << id << ":-:-";
  }
  return out.str();
}

bool AnEnemyOnScreen() {
  for (const std::string& id : ListedEnemies())
    if (TAHSelector* h = ShownHelper(id); h && h->OnScreen()) return true;
  return false;
}

// The pointers of the listed enemies far behind that stand over a widget of
// the heads-up display, as lines "over", the enemy and the widget.
void FarPointersOverWidgets(std::ostream& out) {
  const std::vector<vltest::Widget> widgets = vltest::Widgets();
  for (const std::string& id : ListedEnemies()) {
    TAHSelector* h = ShownHelper(id);
    if (!h || h->OnScreen() || h->Distance() <= kFar) continue;
    RECT box{};
    vltest::DrawnBox(h, box);
    for (const vltest::Widget& w : widgets)
      if (vltest::Overlap(box, w.box)) out << "over " << id << " " << w.name << "\n";
  }
}

// The objectives line as drawn while the heads-up display shows it with
// rows; false otherwise.
bool ObjectivesBox(RECT& box) {
  TSimpleNode *hud = HudNode("Hud"), *list = HudNode("MissionList");
  if (!hud || !list || !vltest::Shown(hud) || !vltest::Shown(list)) return false;
  bool rows = false;
  for (TSimpleNode* row : list->Children()) rows = rows || (!row->IsReleased() && row->Name().rfind("mission_", 0) == 0);
  box = {};
  if (rows) vltest::DrawnBox(list, box);
  return rows && vltest::HasArea(box);
}

// The helpers of every layer (waypoints, friends, enemies) that point to
// their objects off screen, each with its pointer's drawn box (the pointer
// and its distance label).
std::vector<std::pair<std::string, RECT>> ShownPointers() {
  std::vector<std::pair<std::string, RECT>> pointers;
  TSimpleNode* helpers = HudNode("spaceAH");
  if (!helpers) return pointers;
  for (TSimpleNode* layer : helpers->Children())
    for (TSimpleNode* child : layer->Children()) {
      auto* h = dynamic_cast<TAHSelector*>(child);
      if (!h || h->IsReleased() || !h->Visible() ||
          (h->GetState() != TAHSelector::kPointer && h->GetState() != TAHSelector::kActivePointer))
        continue;
      RECT box{};
      vltest::DrawnBox(h, box);
      if (vltest::HasArea(box)) pointers.push_back({layer->Name() + "/" + h->Name(), box});
    }
  return pointers;
}

// A frame's pointers against the objectives line: a line "objectives under"
// with the helper and both boxes the first time a helper's pointer stands
// over the line's rows; the frames that showed the rows and at least one
// pointer are counted.
struct ObjectivesWatch {
  int frames = 0;
  std::set<std::string> reported;
  void Frame(int frame, std::ostream& out) {
    RECT line{};
    if (!ObjectivesBox(line)) return;
    const std::vector<std::pair<std::string, RECT>> pointers = ShownPointers();
    frames += !pointers.empty();
    for (const auto& [name, box] : pointers)
      if (vltest::Overlap(box, line) && reported.insert(name).second)
        out << "objectives under " << name << " at frame " << frame << " [" << box.left << "," << box.top << ","
            << box.right << "," << box.bottom << "] over [" << line.left << "," << line.top << "," << line.right
            << "," << line.bottom << "]\n";
  }
};

// All but one of the listed enemies far from the player's ship.
bool OthersFarBehind() {
  const std::vector<std::string> ids = ListedEnemies();
  int far = 0;
  for (const std::string& id : ids)
    far += Is("engine_PhRange(engine_GetVar('obj.pship.hex'), engine_GetVar('obj." + id + ".hex')) > " +
              std::to_string(kFar));
  return ids.size() >= 3 && far == static_cast<int>(ids.size()) - 1;
}

// The selection and the target panel: the selected object's name, its
// displayed name, the panel's ship name and whether the panel shows it.
std::string Selection() {
  return Lua("(function() local id = engine_Serv('TARGET', 'GETID') "
             "return (id == '' and '-' or id) .. '|' .. (id ~= '' and engine_GetVar('obj.' .. id .. '.name') or '') .. "
             "'|' .. getfast_text(get_hex('ShipName')) .. '|' .. get_visible('EnemyShipInfo') end)()");
}

void PlayT(vltest::PlayedGame& game) {
  vltest::XvfbServer x;
  if (!vltest::PlayersCopy(x, game.dir, "sample-target-cycle")) return;
  enum class Step { Menu, Pointing, Clicked, Flying, Keys, Central };
  vltest::PlayerPath<Step> path{Step::Menu};
  size_t pressed = 0;
  ObjectivesWatch objectives;
  game.text = vltest::RunFramesInChild(
      game.dir,
      [&](int frame, std::ostream& out) {
        path.Frame();
        objectives.Frame(frame, out);
        const int since = path.since;
        switch (path.step) {
          case Step::Menu:
            if (frame < 100) return true;
            x.XDoTool(vltest::kOntoNewGame);
            path.Next(Step::Pointing);
            return true;
          case Step::Pointing:
            if (!vltest::PointedAtNewGame(x, since)) return since < 200;
            x.XDoTool("click 1");
            path.Next(Step::Clicked);
            return true;
          case Step::Clicked:
            if (!Is("intro.done and fight.started")) return vltest::Waiting(since, 2500, out, vltest::FightState());
            path.Next(Step::Flying);
            return true;
          case Step::Flying:
            // The ship flies on, the pirate after it, the others left behind.
            if (!OthersFarBehind()) return vltest::Waiting(since, 3000, out, "helpers" + ListedHelpers());
            out << "before" << ListedHelpers() << " |" << Selection() << "\n";
            path.Next(Step::Keys);
            return true;
          case Step::Keys:
            if (since == 1) x.XDoTool(std::string("key ") + kKeys[pressed]);
            if (since < 6) return true;
            out << kKeys[pressed] << ListedHelpers() << " |" << Selection() << "\n";
            FarPointersOverWidgets(out);
            if (++pressed == std::size(kKeys)) {
              out << "objectives shown with pointers " << objectives.frames << "\n";
              return false;
            }
            path.Next(*kKeys[pressed] == 'u' ? Step::Central : Step::Keys);
            return true;
          case Step::Central:
            // U once an enemy is on screen.
            if (!AnEnemyOnScreen())
              return vltest::Waiting(since, 2000, out, "on screen" + ListedHelpers());
            out << "aim" << ListedHelpers() << "\n";
            path.Next(Step::Keys);
            return true;
        }
        return false;
      },
      6000);
}

// A line of the run: "before" the keys or the key, each listed enemy's
// helper (name:distance:on screen), then after " |" the selection (object,
// its name, the panel's name, the panel shown, split by "|").
struct KeyLine {
  std::string key, selected, name, panelName, panelShown;
  std::map<std::string, int> distance;
  std::map<std::string, bool> onScreen;
};
KeyLine ParseKeyLine(const std::string& line) {
  KeyLine p;
  const size_t bar = line.find(" |");
  std::istringstream in(line.substr(0, bar)), selection(bar == std::string::npos ? "" : line.substr(bar + 2));
  std::getline(selection, p.selected, '|');
  std::getline(selection, p.name, '|');
  std::getline(selection, p.panelName, '|');
  std::getline(selection, p.panelShown, '|');
  std::string entry;
  in >> p.key;
  while (in >> entry) {
    const size_t a = entry.find(':'), b = entry.rfind(':');
    const std::string id = entry.substr(0, a), d = entry.substr(a + 1, b - a - 1);
    p.distance[id] = d == "-" ? -1 : std::stoi(d);
    p.onScreen[id] = entry.substr(b + 1) == "1";
  }
  return p;
}

// The enemy after the one given in distance order at that press, the
// nearest after the farthest.
std::string NextByDistance(const KeyLine& at, const std::string& after) {
  std::vector<std::pair<int, std::string>> order;
  for (const auto& [id, d] : at.distance) order.push_back({d, id});
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].second == after) return order[(i + 1) % order.size()].second;
  return order.empty() ? "" : order.front().second;
}

TEST(SampleTargetCycleRun, TSelectsEachListedEnemyInDistanceOrderOnScreenOrNotAndComesRoundAlsoAfterU) {
  const vltest::PlayedGame& game = vltest::PlayedOnce(PlayT);
  ASSERT_EQ(game.failure, "") << game.text;
  std::vector<KeyLine> presses;
  KeyLine aim;
  for (const std::string& line : vltest::Lines(game.text))
    if (line.rfind("aim ", 0) == 0)
      aim = ParseKeyLine(line);
    else if (line.rfind("before ", 0) == 0 || line.rfind("t ", 0) == 0 || line.rfind("u ", 0) == 0)
      presses.push_back(ParseKeyLine(line));
  ASSERT_EQ(presses.size(), std::size(kKeys) + 1) << game.text;
  // The enemy list holds the pirate, its tender and the raider, each with
  // its helper; all but one far behind and off screen.
  const KeyLine& before = presses.front();
  ASSERT_EQ(before.distance.size(), 3u) << game.text;
  int offScreen = 0;
  for (const auto& [id, d] : before.distance) {
    EXPECT_GE(d, 0) << id << " has no helper\n" << game.text;
    offScreen += !before.onScreen.at(id);
  }
  EXPECT_GE(offScreen, 2) << game.text;
  std::set<std::string> listed;
  for (const auto& entry : before.distance) listed.insert(entry.first);
  // Each T selects the enemy after the one selected, in distance order,
  // whether it is on screen or not: three presses select the three, the
  // fourth the first of them again. U selects the enemy on screen nearest
  // the centre and T goes on from there.
  for (size_t i = 1; i < presses.size(); ++i) {
    const KeyLine& p = presses[i];
    SCOPED_TRACE(std::to_string(i) + " " + p.key + " " + p.selected);
    if (p.key == "t") {
      EXPECT_EQ(p.selected, NextByDistance(p, presses[i - 1].selected)) << game.text;
    } else {
      EXPECT_TRUE(aim.onScreen[p.selected]) << game.text;
    }
    // The target panel shows the selected ship by its name.
    EXPECT_EQ(p.panelShown, "1");
    EXPECT_FALSE(p.name.empty());
    EXPECT_EQ(p.panelName, p.name);
  }
  // The far enemies' pointers stand clear of the other widgets.
  EXPECT_EQ(game.text.find("\nover "), std::string::npos) << game.text;
  for (size_t first : {1u, 6u}) {
    std::set<std::string> round;
    for (size_t i = first; i < first + 3; ++i) round.insert(presses[i].selected);
    EXPECT_EQ(round, listed) << "the presses from " << first << "\n" << game.text;
    EXPECT_EQ(presses[first + 3].selected, presses[first].selected) << game.text;
  }
}

// The objectives line stands where no pointer reaches: over the frames of
// the fight, with the pirate after the player's ship and the others left
// far behind, each helper's pointer (and its distance label) keeps off the
// line's rows.
TEST(SampleTargetCycleRun, NoHelpersPointerStandsOverTheObjectivesLineWhileItShowsRows) {
  const vltest::PlayedGame& game = vltest::PlayedOnce(PlayT);
  ASSERT_EQ(game.failure, "") << game.text;
  int frames = 0;
  for (const std::string& line : vltest::Lines(game.text))
    if (line.rfind("objectives shown with pointers ", 0) == 0) frames = std::stoi(line.substr(31));
  // The fight showed the rows with pointers round them for well over a
  // hundred frames (three seconds).
  EXPECT_GT(frames, 100) << game.text;
  EXPECT_EQ(game.text.find("objectives under "), std::string::npos) << game.text;
}

}  // namespace
