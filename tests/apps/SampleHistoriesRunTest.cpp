// The sample played through a history of plays in one run, as ./play.sh
// starts it (the built game folder, its settings, no bench: apps/SampleGames.h),
// on an X server of its own with the mouse and the keys from xdotool, in
// frames of exactly 30 ms. The plays follow each other as the table gives
// them: lost and won in several orders, New game and Continue after each, F6,
// the player's own kill and F9. Each fight plays from where the play starts
// until the pirate's first hit; then, to keep the run short, the player's
// ship stops (or, in a row that says so, flies on at full speed) and the
// check keeps the loser's gauges (the player's ship's, or
// the pirate's while SPACE is held) spent down to one point of hull and the
// winner's whole, so that the next hit ends the fight (the other run proofs
// play whole fights). A fight is as whole as the first: the pirate
// closes in and strikes, and at its first hit the target panel shows its
// name and picture, the enemy list its row and the target list its bar.
// In one fight the ship flies on at full speed after the first hit until the
// others of the enemy list are far behind and off screen; there T, pressed
// again and again, selects each enemy the list holds, on screen or not, in
// distance order, and comes round, and so it does right after U. Over every
// frame of the history no helper's pointer stands over the objectives line
// while it shows rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/HudWidgets.h"
#include "apps/SampleGames.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_desktop.h"

namespace {

using vltest::Is;
using vltest::Lua;

enum class Start { NewGame, Continue };
enum class End { Loss, Win, KillThenF9 };

struct Play {
  const char* name;
  Start start;
  bool f6;           // F6 once the pirate has struck
  End end;
  bool escInDialog;  // Esc while the station keeper speaks, then the pause menu's first button
  bool atSpeed = false;  // no S: the ship flies on at full speed to the fight's end
  // After the first hit, flying on until the others of the enemy list are
  // far behind: T again and again, U, T again (the keys of kKeys)
  bool cycleTargets = false;
};

constexpr Play kHistory[] = {
    {"New game, F6, lost", Start::NewGame, true, End::Loss, false},
    {"New game after a loss, won", Start::NewGame, false, End::Win, false},
    {"New game after a win, T and U far from the others, lost at full speed", Start::NewGame, false, End::Loss, false,
     true, true},
    {"Continue after a loss, won, Esc while the keeper speaks", Start::Continue, false, End::Win, true},
    {"New game after a win, F6, the pirate destroyed by the guns, F9", Start::NewGame, true, End::KillThenF9, false},
};
constexpr int kPlays = sizeof(kHistory) / sizeof(kHistory[0]);

// The check's Lua: a ship's gauges spent (vltest::kSpendGauges) or mended
// (full; not for a destroyed ship), and the range from the pirate to the
// player's ship.
const std::string kSetup = std::string(vltest::kSpendGauges) + R"lua(
function mend(id)
  if engine_IsVar('obj.' .. id) ~= 1 or tonumber(engine_GetVar('obj.' .. id .. '.isDestroyed')) == 1 then return end
  for _, g in ipairs({ 'shield', 'armor', 'durability' }) do
    local gauge = 'obj.' .. id .. '.param.' .. g
    engine_SetVar(gauge .. '.cur', tostring(tonumber(engine_GetVar(gauge .. '.max'))))
  end
end
function pirateRange()
  return math.floor(engine_PhRange(engine_GetVar('obj.enemy.hex'), engine_GetVar('obj.pship.hex')))
end
)lua";

// The name of the fight in the lines: "fight<play>" from 1, "-f9" after F9.
std::string FightWord(int play, bool afterF9) {
  return "fight" + std::to_string(play + 1) + (afterF9 ? "-f9" : "");
}

// The loss as the player sees it, the frames after it given: as it came, the
// ship's lights around it ("loss<play>-lights", from 1); a second on and
// two and a half, its wreck's plates in the view's middle, where the chase
// view showed the ship, and the lights about the place where the ship was
// ("loss<play>-1s", "loss<play>-2.5s").
void TellTheLoss(vltest::XvfbServer& x, const vltest::TempDir& dir, int play, int after, vltest::Rect& around,
                 std::ostream& out) {
  static constexpr std::pair<int, const char*> kShots[] = {{0, "lights"}, {33, "1s"}, {83, "2.5s"}};
  for (const auto& [frames, name] : kShots) {
    if (after != frames) continue;
    const std::string word = "loss" + std::to_string(play + 1) + "-" + name;
    vltest::Shot shot;
    if (!x.Screenshot(dir.File(word + ".ppm"), shot)) out << "failed " << word << " screenshot\n";
    if (after == 0) {
      around = vltest::Grown(vltest::ShipBox(shot), 50);
      out << word << " " << vltest::LightGlow(shot, around) << "\n";
    } else {
      out << word << " " << vltest::WreckPlates(shot, vltest::Rect{300, 400, 724, 720}) << " "
          << vltest::LightGlow(shot, around) << "\n";
    }
  }
}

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
// the heads-up display, as lines "far pointer over", the enemy and the widget.
void FarPointersOverWidgets(std::ostream& out) {
  const std::vector<vltest::Widget> widgets = vltest::Widgets();
  for (const std::string& id : ListedEnemies()) {
    TAHSelector* h = ShownHelper(id);
    if (!h || h->OnScreen() || h->Distance() <= kFar) continue;
    RECT box{};
    vltest::DrawnBox(h, box);
    for (const vltest::Widget& w : widgets)
      if (vltest::Overlap(box, w.box)) out << "far pointer over " << id << " " << w.name << "\n";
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
  // The count at the run's end, as the line "objectives shown with
  // pointers"; false, the run's last frame.
  bool Told(std::ostream& out) const {
    out << "objectives shown with pointers " << frames << "\n";
    return false;
  }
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

void PlayHistory(vltest::PlayedGame& game) {
  vltest::XvfbServer x;
  const vltest::TempDir& dir = game.dir;
  if (!vltest::PlayersCopy(x, dir, "sample-histories", kSetup)) return;
  enum class Step {
    Starting, Entering, Fighting, Flying, Keys, Central, Ending, Homeward, Keeper, Paused, Resumed, Over, Reloading, Done
  };
  vltest::PlayerPath<Step> path{Step::Starting};
  int play = 0, strikes = 0, firstRange = 0, nearest = 0, lostAt = -1;
  vltest::Rect around{0, 0, 0, 0};
  bool afterF9 = false;
  size_t pressed = 0;
  ObjectivesWatch objectives;
  std::string talk;
  vltest::Shot shot;
  auto strikesNow = [] { return std::stoi(Lua("tostring(fight.strikes.enemy or 0)")); };
  game.text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    path.Frame();
    objectives.Frame(frame, out);
    const int since = path.since;
    const Play& p = kHistory[play];
    switch (path.step) {
      case Step::Starting: {
        // The menu's New game (its first button) or Continue (under Exit);
        // the first time once the menu has come in.
        const bool continuing = p.start == Start::Continue;
        const vltest::Click c = vltest::ClickMenuButton(x, continuing ? 530 : 290, continuing ? 578 : 338,
                                                        play == 0 ? 100 : 40, since, out);
        if (c != vltest::Click::Clicked) return c == vltest::Click::Pointing;
        out << "play " << play + 1 << " " << p.name << "\n";
        path.Next(Step::Entering);
        return true;
      }
      case Step::Entering:
        // The fight under way (the first after the opening fly-by), the
        // pirate at work in it.
        if (!Is("fight.started and not fight.over and pilot.renewing == nil and obj.pship.hex ~= '0'") ||
            !vltest::PirateBack())
          return vltest::Waiting(since, play == 0 ? 2500 : 900, out, vltest::FightState());
        strikes = strikesNow();
        firstRange = nearest = std::stoi(Lua("tostring(pirateRange())"));
        path.Next(Step::Fighting);
        return true;
      case Step::Fighting: {
        // The pirate closes in and strikes.
        nearest = std::min(nearest, std::stoi(Lua("tostring(pirateRange())")));
        if (strikesNow() <= strikes)
          return vltest::Waiting(since, 1500, out, vltest::FightState() + " range " + std::to_string(nearest));
        const std::string word = FightWord(play, afterF9);
        if (!x.Screenshot(dir.File(word + ".ppm"), shot)) out << "failed " << word << " screenshot\n";
        out << word << "-closed " << firstRange << " " << nearest << "\n";
        vltest::TellThePirate(word.c_str(), shot, out);
        if (afterF9) {
          path.Next(Step::Done);
          return objectives.Told(out);
        }
        if (p.f6) x.XDoTool("key F6");
        if (p.end != End::Loss) x.XDoTool("keydown space");
        path.Next(p.cycleTargets ? Step::Flying : Step::Ending);
        return true;
      }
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
          path.Next(Step::Ending);
          return true;
        }
        path.Next(*kKeys[pressed] == 'u' ? Step::Central : Step::Keys);
        return true;
      case Step::Central:
        // U once an enemy is on screen.
        if (!AnEnemyOnScreen()) return vltest::Waiting(since, 2000, out, "on screen" + ListedHelpers());
        out << "aim" << ListedHelpers() << "\n";
        path.Next(Step::Keys);
        return true;
      case Step::Ending:
        // S steps the speed down to a stop (twenty steps), so that the
        // pirate's passes come within the guns' reach (a row at full speed
        // keeps the speed the fight started at); the loser's gauges
        // held spent (the tender heals the pirate, shields come back), and
        // the winner's whole, until the next hit ends the fight.
        if (!p.atSpeed && since <= 120 && since % 5 == 0) x.XDoTool("key s");
        // (From a third of a second on: the F6 of the row saves the fight as
        // it was at the hit, the window's keys reaching the game at the next
        // frame.)
        if (since >= 10 && !Is("fight.lostAt or fight.enemyDown"))
          Lua(p.end == End::Loss ? "tostring(spend('pship'))" : "tostring(spend('enemy')) .. tostring(mend('pship'))");
        if (p.end == End::Loss) {
          // The pirate comes in for a volley about every ten seconds.
          if (lostAt < 0 && Is("fight.lostAt ~= nil")) lostAt = since;
          if (lostAt >= 0) TellTheLoss(x, dir, play, since - lostAt, around, out);
          if (!Is("fight.over")) return vltest::Waiting(since, 2500, out, vltest::FightState());
          lostAt = -1;
          path.Next(Step::Over);
          return true;
        }
        if (!Is("fight.enemyDown")) return vltest::Waiting(since, 1500, out, vltest::FightState());
        x.XDoTool("keyup space");
        path.Next(p.end == End::Win ? Step::Homeward : Step::Reloading);
        return true;
      case Step::Homeward:
        // Home, the keeper speaks; Esc pauses the talk behind the menu in
        // the row that asks for it.
        if (!Is("iDialog.open")) return vltest::Waiting(since, 2500, out, vltest::FightState());
        if (!p.escInDialog) {
          path.Next(Step::Keeper);
          return true;
        }
        talk = Lua("iDialog.record");
        x.XDoTool("key Escape");
        path.Next(Step::Paused);
        return true;
      case Step::Paused: {
        // The pause menu over the talk; its first button (Resume game)
        // clicked by the mouse.
        if (since == 40)
          out << "paused " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('DialogPanel')") << "\n";
        const vltest::Click c = vltest::ClickMenuButton(x, 290, 338, 40, since, out);
        if (c != vltest::Click::Clicked) return c == vltest::Click::Pointing;
        path.Next(Step::Resumed);
        return true;
      }
      case Step::Resumed:
        // The game again, the talk where it was, unanswered.
        if (since < 10) return true;
        out << "resumed " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('DialogPanel')") << " "
            << (Lua("iDialog.record") == talk) << "\n";
        path.Next(Step::Keeper);
        return true;
      case Step::Keeper:
        // The keeper answered by the key 1 until the mission ends.
        if (since % 30 == 0) x.XDoTool("key 1");
        if (!Is("fight.over")) return vltest::Waiting(since, 900, out, vltest::FightState());
        path.Next(Step::Over);
        return true;
      case Step::Over:
        out << "over " << play + 1 << " " << Lua("tostring(fight.lostAt ~= nil) .. ' ' .. get_visible('MainMenu')") << "\n";
        if (++play == kPlays) return objectives.Told(out);
        path.Next(Step::Starting);
        return true;
      case Step::Reloading:
        // The pirate's wreck gone, F9: the game saved with F6 in this fight,
        // the pirate made anew.
        if (!Is("engine_IsVar('obj.enemy') ~= 1")) return vltest::Waiting(since, 600, out, vltest::FightState());
        x.XDoTool("key F9");
        afterF9 = true;
        path.Next(Step::Entering);
        return true;
      case Step::Done:
        return false;
    }
    return false;
  }, 26000);
}

const vltest::PlayedGame& HistoryGame() { return vltest::PlayedOnce(PlayHistory); }

// In each fight of the history the pirate closes in and strikes, and the
// display shows it whole at its first hit: its name and picture in the
// target panel (no kill message), selected, its row in the enemy list and
// its bar in the target list.
TEST(SampleHistoriesRun, EachFightOfAHistoryOfPlaysInOneRunIsAsWholeAsTheFirst) {
  const vltest::PlayedGame& game = HistoryGame();
  EXPECT_EQ(game.failure, "") << game.text;
  EXPECT_EQ(game.dir.Read("logs/errlog.txt"), "");
  const std::string& text = game.text;
  EXPECT_EQ(text.find("stuck"), std::string::npos) << text;
  for (int play = 0; play < kPlays; ++play)
    for (bool afterF9 : {false, true}) {
      if (afterF9 && kHistory[play].end != End::KillThenF9) continue;
      const std::string word = FightWord(play, afterF9);
      SCOPED_TRACE(word + ": " + kHistory[play].name);
      int first = -1, nearest = -1;
      std::istringstream(vltest::Said(text, word + "-closed")) >> first >> nearest;
      ASSERT_GE(nearest, 0) << text;
      EXPECT_LT(nearest, first) << text;
      EXPECT_EQ(vltest::Said(text, word + "-panel"), "0 1 1 Pirate Vex") << text;
      EXPECT_EQ(vltest::Said(text, word + "-selected"), "enemy") << text;
      EXPECT_EQ(vltest::Said(text, word + "-rows"), "1 1") << text;
      int ground = 0, hull = 0, bar = 0, name = 0;
      std::istringstream(vltest::Said(text, word + "-pixels")) >> ground >> hull >> bar >> name;
      EXPECT_GT(ground, 2000) << text;
      EXPECT_GT(hull, 200) << text;
      EXPECT_GT(bar, 180) << text;
      EXPECT_GT(name, 20) << text;
    }
  // Each play ended as its row says, in the menu.
  for (int play = 0; play < kPlays; ++play) {
    if (kHistory[play].end == End::KillThenF9) continue;
    EXPECT_EQ(vltest::Said(text, "over " + std::to_string(play + 1)),
              std::string(kHistory[play].end == End::Loss ? "true" : "false") + " 1")
        << text;
  }
}

// Lost, stopped or at full speed, the ship's wreck takes its place where the
// chase view showed it and stays in the view's middle a second on and two
// and a half, through "Your ship is lost", with the ship's lights out.
TEST(SampleHistoriesRun, TheLostShipsWreckStaysInViewThroughTheLossWithItsLightsOutAlsoAtFullSpeed) {
  const vltest::PlayedGame& game = HistoryGame();
  EXPECT_EQ(game.failure, "") << game.text;
  for (int play = 0; play < kPlays; ++play) {
    if (kHistory[play].end != End::Loss) continue;
    SCOPED_TRACE(kHistory[play].name);
    const std::string word = "loss" + std::to_string(play + 1);
    int lights = 0;
    std::istringstream(vltest::Said(game.text, word + "-lights")) >> lights;
    // The ship as it was lost shows its lights: the measure sees them.
    EXPECT_GT(lights, 400) << game.text;
    int early = 0, late = 0, lightsLate = -1;
    std::istringstream(vltest::Said(game.text, word + "-1s")) >> early;
    std::istringstream(vltest::Said(game.text, word + "-2.5s")) >> late >> lightsLate;
    // Out of view, the middle shows a hundred or two brown pixels of the
    // planet's rim and the debris; the wreck there covers thousands.
    EXPECT_GT(early, 2000) << game.text;
    EXPECT_GT(late, 2000) << game.text;
    // Two and a half seconds on (a second on, the burst's cooling sparks
    // still burn in the lights' colours).
    EXPECT_GE(lightsLate, 0) << game.text;
    EXPECT_LT(lightsLate, lights / 10) << game.text;
  }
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

TEST(SampleHistoriesRun, TSelectsEachListedEnemyInDistanceOrderOnScreenOrNotAndComesRoundAlsoAfterU) {
  const vltest::PlayedGame& game = HistoryGame();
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
  EXPECT_EQ(game.text.find("far pointer over "), std::string::npos) << game.text;
  for (size_t first : {1u, 6u}) {
    std::set<std::string> round;
    for (size_t i = first; i < first + 3; ++i) round.insert(presses[i].selected);
    EXPECT_EQ(round, listed) << "the presses from " << first << "\n" << game.text;
    EXPECT_EQ(presses[first + 3].selected, presses[first].selected) << game.text;
  }
}

// The objectives line stands where no pointer reaches: over the frames of
// the history's fights, the pirate after the player's ship and, in one, the
// others left far behind, each helper's pointer (and its distance label) keeps off the
// line's rows.
TEST(SampleHistoriesRun, NoHelpersPointerStandsOverTheObjectivesLineWhileItShowsRows) {
  const vltest::PlayedGame& game = HistoryGame();
  ASSERT_EQ(game.failure, "") << game.text;
  int frames = 0;
  for (const std::string& line : vltest::Lines(game.text))
    if (line.rfind("objectives shown with pointers ", 0) == 0) frames = std::stoi(line.substr(31));
  // The fights showed the rows with pointers round them for well over a
  // hundred frames (three seconds).
  EXPECT_GT(frames, 100) << game.text;
  EXPECT_EQ(game.text.find("objectives under "), std::string::npos) << game.text;
}

// Esc while the station keeper speaks: the pause menu stands over the talk,
// which is hidden behind it; the menu's first button takes the click and
// resumes the game, where the talk goes on unanswered.
TEST(SampleHistoriesRun, EscWhileTheKeeperSpeaksPausesTheTalkBehindTheMenuWhoseButtonsTakeTheClicks) {
  const vltest::PlayedGame& game = HistoryGame();
  EXPECT_EQ(game.failure, "") << game.text;
  EXPECT_EQ(vltest::Said(game.text, "paused"), "1 0") << game.text;
  EXPECT_EQ(vltest::Said(game.text, "resumed"), "0 1 1") << game.text;
}

}  // namespace
