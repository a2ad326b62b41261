#include "apps/SampleGames.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/HudWidgets.h"
#include "core/LuaEval.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_Lists.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_desktop.h"

namespace vltest {

const char kSampleReaders[] = R"lua(
function shipSpeed()
  local v = {}
  for n in string.gmatch(engine_GetStringPhParams(engine_GetVar('obj.pship.hex')), '%S+') do table.insert(v, tonumber(n)) end
  return #v == 15 and math.floor(math.sqrt(v[13] ^ 2 + v[14] ^ 2 + v[15] ^ 2) + 0.5) or -1
end
function state()
  local function n(path) return tostring(tonumber(engine_GetVar(path))) end
  local place = engine_GetStringPhParams(engine_GetVar('obj.pship.hex'))
  local hex = engine_IsVar('obj.enemy') == 1 and engine_GetVar('obj.enemy.hex') or ''
  local pirate = hex ~= '' and hex ~= '0' and tonumber(engine_GetVar('obj.enemy.isDestroyed')) ~= 1
  return table.concat({ n('obj.pship.param.shield.cur'), n('obj.pship.param.armor.cur'),
    n('obj.pship.param.durability.cur'), engine_GetVar('items.pship_gun.status'),
    engine_GetVar('items.pship_ion_gun.status'), engine_GetVar('items.pship_rockets.status'),
    n('items.pship_rockets.charge.cur'), string.match(place, '^(%S+) (%S+) (%S+)') }, ' ') ..
    ' ' .. tostring(pirate) .. ' ' .. (engine_GetVar('player.selected') == '' and '-' or engine_GetVar('player.selected'))
end
function mission_state()
  local open = {}
  for _, id in ipairs({ "pirate", "dock" }) do
    if engine_IsVar("player.objectives." .. id) == 1 then table.insert(open, id) end
  end
  return "enemyDown=" .. tostring(fight.enemyDown) .. " homeward=" .. tostring(fight.homeward) ..
         " docked=" .. tostring(fight.docked) .. " talk=" .. tostring(iDialog.open == true) ..
         " open=" .. table.concat(open, ",")
end
function destroy(id) engine_Execute("obj." .. id .. ".events.onDestroyed") end
)lua";

const char kSpendGauges[] = R"lua(
function spend(id)
  if engine_IsVar('obj.' .. id) ~= 1 or tonumber(engine_GetVar('obj.' .. id .. '.isDestroyed')) == 1 then return end
  for g, cur in pairs({ shield = '0', armor = '0', durability = '1' }) do
    engine_SetVar('obj.' .. id .. '.param.' .. g .. '.cur', cur)
  end
end
)lua";

namespace {

using vltest::Lua;
using vltest::Is;
std::string Number(const std::string& expression) {
  std::ostringstream out;
  out << std::stof(Lua("tostring(tonumber(" + expression + ") or -1)"));
  return out.str();
}

bool NodeVisible(const char* name) {
  uint8_t fault = 0;
  auto* node = Desktop() ? dynamic_cast<TRectNode*>(Desktop()->GetChild(fault, name, false)) : nullptr;
  return node && node->Visible();
}

// The pirate's attack target is the player's ship.
bool EnemyTargetsThePlayer() {
  return Is("engine_IsVar('obj.enemy') == 1 and "
            "engine_GetVar('obj.enemy.ai.curAttackTarget') == tostring(engine_GetHex('obj.pship'))");
}

// Two minutes of the game's time at the most (the won game twice that,
// the lost game, which plays on to a win and a second loss, five times).
constexpr int kFrames = 4000;

// The failures the run reported (the server that did not start, the game's
// child that did not end well), as text: each check that reads the game
// reports them itself.
std::string FailuresOf(const std::function<void()>& run) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    run();
  }
  std::string failures;
  for (int i = 0; i < results.size(); ++i)
    if (results.GetTestPartResult(i).failed()) failures += std::string(results.GetTestPartResult(i).message()) + "\n";
  return failures;
}

// The checks on the autopilot's way home: at the frame of the step, the
// screenshot (when named), the line with its word, then the key.
struct HomeCheck {
  int at;
  const char* shot;
  const char* word;
  const char* expression;
  const char* key;
};
constexpr HomeCheck kWayHome[] = {
    {10, "home.ppm", "panel",
     "get_visible('KillMessage') .. ' ' .. get_visible('TargetAnimationPanel') .. ' ' .. "
     "get_visible('EnemyShipInfo') .. ' ' .. get_visible('itAutopilot')",
     "key grave"},
    {20, "console.ppm", "console", "get_visible('ConsolePanel') .. ' ' .. get_visible('Hud') .. ' ' .. #iConsole.lines",
     "key grave"},
    {30, "", "console-closed", "get_visible('ConsolePanel') .. ' ' .. get_visible('Hud')", "key Escape"},
    {40, "pause.ppm", "pause",
     "get_visible('MainMenu') .. ' ' .. get_visible('arrow') .. ' ' .. getfast_text(get_hex('NewGameButton'))", "key Escape"},
    {50, "", "resumed", "get_visible('MainMenu') .. ' ' .. get_visible('cross') .. ' ' .. get_visible('arrow')", ""},
};

// A shown node of the interface by name, looked for under the parent when
// one is named; null when there is none or it is hidden or gone.
TRectNode* ShownNode(const char* name, const char* parent = nullptr) {
  if (!Desktop()) return nullptr;
  uint8_t fault = 0;
  TSimpleNode* under = parent ? Desktop()->GetChild(fault, parent, false) : Desktop();
  TSimpleNode* node = under ? under->ChildByName(fault, name, false) : nullptr;
  TRectNode* rect = node ? node->AsRect() : nullptr;
  return rect && rect->Visible() && !node->IsReleased() ? rect : nullptr;
}
Rect Box(const RECT& r) { return Rect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                                      static_cast<int>(r.bottom)}; }

// The pixels in the part of a node under a row of a list: none when the row
// or its part is not shown.
template <typename Colour>
int RowPartPixels(const Shot& shot, const char* list, const char* row, const char* part, Colour&& colour) {
  TRectNode* r = ShownNode(row, list);
  if (!r) return 0;
  uint8_t fault = 0;
  TSimpleNode* p = r->ChildByName(fault, part, false);
  return p && p->AsRect() ? shot.Count(Box(p->AsRect()->AbsoluteRect()), colour) : 0;
}

// The rows of the heads-up lists as the screenshot shows them, after the
// word: each list's rows in order, each as list:row/marker/backdrop, the
// marker the white pixels of its flash panel (6 x 18 at the row's left) and
// the backdrop the share in per cent of the list's ground in the row's part
// right of its name and bar. The ground is a faint blue-grey laid over
// whatever lies behind (a fifth of 60A0C0, or of 90C0E0 while the row
// flashes): over the violet sky, a grey hull or a white one lit by the sun,
// it leaves blue over red by 16 or more, lifts the sky (blue 40 or more) and
// dims even white (red 235 at most). The bare sky is too dark and not as
// blue, a bare lit or white hull too grey or too light.
void TellListRows(const char* word, const Shot& shot, std::ostream& out) {
  auto white = [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 200; };
  auto ground = [](const uint8_t* p) { return p[2] >= 40 && p[2] >= p[0] + 16 && p[0] <= 235; };
  out << word << "-rows";
  for (const char* list : {"EnemyList", "FriendList", "TargetList"}) {
    TRectNode* l = ShownNode(list);
    if (!l) continue;
    // A list lays its rows out when it is drawn: rows the tick before this
    // check moved stand where the frame drew them once the list is laid out.
    if (auto* rows = dynamic_cast<TListNode*>(l)) rows->LayOut();
    for (TSimpleNode* child : l->Children()) {
      TRectNode* row = child->AsRect();
      if (!row || !row->Visible() || child->IsReleased()) continue;
      const Rect box = Box(row->AbsoluteRect());
      int marker = 0;
      for (TSimpleNode* part : child->Children())
        if (part->Name().find("FlashPanel") != std::string::npos && part->AsRect() && part->AsRect()->Visible())
          marker = shot.Count(Box(part->AsRect()->AbsoluteRect()), white);
      const Rect strip{box.left + 140, box.top + 3, box.left + 178, box.top + 19};
      const int area = (strip.right - strip.left) * (strip.bottom - strip.top);
      out << " " << list << ":" << child->Name() << "/" << marker << "/" << shot.Count(strip, ground) * 100 / area;
    }
  }
  out << "\n";
}

}  // namespace

// The pirate as the player sees it in the second fight, as lines after the
// word: the target panel (the kill message, the ship's info, its viewport,
// the name shown), the selection, the pirate's rows in the enemy and target
// lists, the lists' texts; and counted in the screenshot, the pirate's
// picture in the panel's viewport (its dark blue ground, and the lit hull on
// it: light pixels that are not the ground's blue), the white bar of its row
// in the target list under the panel and the white name in its row of the
// enemy list.
void TellThePirate(const char* word, const Shot& shot, std::ostream& out) {
  const Rect viewport{17, 17, 215, 80};
  auto ground = [](const uint8_t* p) {
    return p[2] >= 0x38 && p[2] < 0x70 && p[2] > p[0] + 30 && p[1] > p[0] + 10 && p[2] > p[1] + 10;
  };
  auto hull = [&](const uint8_t* p) { return p[0] + p[1] + p[2] > 150 && !ground(p); };
  auto white = [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 150; };
  out << word << "-panel " << Lua("get_visible('KillMessage') .. ' ' .. get_visible('EnemyShipInfo') .. ' ' .. "
                                  "get_visible('TargetViewport') .. ' ' .. getfast_text(get_hex('ShipName'))")
      << "\n";
  out << word << "-selected " << Lua("engine_GetVar('player.selected')") << "\n";
  out << word << "-rows " << (ShownNode("enemy_enemy", "EnemyList") != nullptr) << " "
      << (ShownNode("target_enemy", "TargetList") != nullptr) << "\n";
  out << word << "-lists" << ListTexts("EnemyList") << " /" << ListTexts("TargetList") << "\n";
  out << word << "-pixels " << shot.Count(viewport, ground) << " " << shot.Count(viewport, hull) << " "
      << RowPartPixels(shot, "TargetList", "target_enemy", "TargetComplexBar", white) << " "
      << RowPartPixels(shot, "EnemyList", "enemy_enemy", "EnemyTextPanel", white) << "\n";
}

// The pirate flies: in the world with its render unit, not destroyed, and
// the load's or New game's work on it done (placed, armed, selected again).
bool PirateBack() {
  return Is("engine_IsVar('obj.enemy') == 1 and engine_GetVar('obj.enemy.hex') ~= '0' and "
            "tonumber(engine_GetVar('obj.enemy.isDestroyed')) ~= 1 and saves.pending.enemy == nil and "
            "saves.pending.select == nil and saves.pending.gunsAt == nil");
}

// What the pirate and the saves' work on it are, for a step that waits.
std::string PirateState() {
  return Lua("engine_IsVar('obj.enemy') .. ' ' .. (engine_IsVar('obj.enemy') == 1 and engine_GetVar('obj.enemy.hex') .. "
             "' ' .. engine_GetVar('obj.enemy.isDestroyed') or '-') .. ' pending ' .. tostring(saves.pending.enemy ~= nil) .. "
             "' ' .. tostring(saves.pending.select) .. ' ' .. tostring(saves.pending.gunsAt) .. ' ticks ' .. ticks");
}

// A step that waits goes on while it has not waited the frames; once it has,
// the run ends with a line telling what it waited on.
bool Waiting(int since, int frames, std::ostream& out, const std::string& state) {
  if (since < frames) return true;
  out << "stuck " << state << "\n";
  return false;
}

namespace {

// The menu's buttons from the top, as the rows of their frames' edges in the
// screenshot down the column left of their texts, below the title: each
// button's frame, lit or not, is brighter than any fill and than the
// panel's own frame. The first row of each edge, after the word.
void TellButtonEdges(const char* word, const Shot& shot, std::ostream& out) {
  out << word;
  int from = -1;
  for (int y = 270; y <= 700; ++y) {
    const uint8_t* p = shot.At(370, y);
    const bool edge = y < 700 && std::max({p[0], p[1], p[2]}) > 170;
    if (edge && from < 0) from = y;
    if (!edge && from >= 0) {
      out << " " << from;
      from = -1;
    }
  }
  out << "\n";
}

void PlayWon(PlayedGame& game) {
  XvfbServer x;
  const TempDir& dir = game.dir;
  if (!PlayersCopy(x, dir, "sample-won")) return;
  enum class Step {
    Menu, Pointing, Clicked, Flying, Chase, Fighting, Homeward, Keeper, Answered, Over, Message,
    // After the win: New game, the second fight with its F6 and F9s.
    WonMenu, AgainPointing, Again, AgainShown, Saving, Reloading, FightingAgain, Gone, Reloaded, Silent, Paused, Done
  };
  PlayerPath<Step> path{Step::Menu};
  bool picked = false, struck = false, shipShot = false, againRows = false, f9Rows = false, shieldLater = false;
  std::string shieldHit;
  int flyingAt = -1, shieldAtFirstHit = -1, answers = 0, laidOut = -1, flyOutImpact = 0;
  std::string shotsBack;
  Shot shot, firstMenu;
  std::ofstream layout;
  game.text = RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    path.Frame();
    const int since = path.since;
    // The interface's layout (layout.txt) from the menu to the flight: the
    // menu's widgets, no lamp lit for what did not happen, and the flight's
    // widgets a second into the pilot's flight.
    if (frame == 100) {
      layout.open(dir.File("layout.txt"));
      ReportLayout(layout, "menu");
      layout << "hud " << Lua("get_visible('Hud')") << "\n";
    } else if (frame > 100 && layout.is_open()) {
      if (Lua("tostring(get_visible('itMissionComplete'))") == "1") layout << "lit itMissionComplete " << frame << "\n";
      if (laidOut < 0 && Is("intro.done and pilot.step >= 60 and fight.started")) laidOut = frame;
      if (laidOut >= 0 && frame == laidOut + 30) {
        ReportLayout(layout, "flight");
        layout << "hud " << Lua("get_visible('Hud')") << "\n";
        layout << "names" << ListTexts("EnemyList") << " /" << ListTexts("FriendList") << "\n";
        layout.close();
      }
    }
    if (layout.is_open()) layout.flush();
    // The fly-out at the fight's start (the pilot's first eight seconds):
    // the frames the Collision lamp is lit.
    if (path.step > Step::Clicked && path.step < Step::Homeward && Is("pilot.step >= 1 and pilot.step <= 80"))
      flyOutImpact += Lua("tostring(get_visible('itImpact'))") == "1";
    // Through the flight: the pirate's choice of target, and its first hit.
    if (path.step > Step::Clicked && Is("pilot.step >= 1")) {
      if (!picked && EnemyTargetsThePlayer()) {
        picked = true;
        out << "picked " << Lua("engine_GetVar('obj.enemy.slots.nose.item')") << "\n";
      }
      if (!struck && Lua("tostring(fight.strikes.enemy or 0)") != "0") {
        struck = true;
        out << "struck " << Number("engine_GetVar('obj.pship.param.shield.cur')") << " "
            << Number("engine_GetVar('obj.pship.param.shield.max')") << " " << Lua("tostring(fight.enemyDown)") << "\n";
      }
    }
    // From the end of the fly-by to the pirate's end: the ship away from the
    // station's grey hull with every widget the interface shows, and the
    // shield bar at the pirate's first hit and once its fire has taken more
    // of the shield, five seconds or more later.
    if (flyingAt >= 0 && (path.step == Step::Chase || path.step == Step::Fighting)) {
      if (!shipShot && Is("engine_PhRange(obj.pship.hex, obj.station.hex) > 450")) {
        shipShot = true;
        if (!x.Screenshot(dir.File("flight.ppm"), shot)) out << "failed flight screenshot\n";
        const Rect ship = ShipBox(shot);
        out << "ship " << ship.left << " " << ship.top << " " << ship.right << " " << ship.bottom << "\n";
        for (const Widget& w : Widgets())
          if (w.box.left < ship.right && ship.left < w.box.right && w.box.top < ship.bottom && ship.top < w.box.bottom)
            out << "covered by " << w.name << "\n";
      }
      if (shieldAtFirstHit < 0 && Is("(fight.strikes.enemy or 0) > 0")) {
        if (!x.Screenshot(dir.File("hit.ppm"), shot)) out << "failed hit screenshot\n";
        shieldAtFirstHit = frame;
        shieldHit = Lua("tostring(tonumber(engine_GetVar('obj.pship.param.shield.cur')))");
        out << "hit " << ShieldBar(shot) << " " << Lua("engine_GetVar('obj.pship.param.shield.cur')") << "\n";
      }
      if (shieldAtFirstHit >= 0 && !shieldLater && frame >= shieldAtFirstHit + 150 &&
          Is("tonumber(engine_GetVar('obj.pship.param.shield.cur')) < " + shieldHit)) {
        shieldLater = true;
        if (!x.Screenshot(dir.File("later.ppm"), shot)) out << "failed later screenshot\n";
        out << "later " << ShieldBar(shot) << " " << Lua("engine_GetVar('obj.pship.param.shield.cur')") << "\n";
      }
    }
    switch (path.step) {
      case Step::Menu:
        // The menu has come in: a screenshot, its pointer where the mouse
        // is, then the mouse moves up onto New game.
        if (frame < 100) return true;
        if (!x.Screenshot(dir.File("menu.ppm"), firstMenu)) out << "failed menu screenshot\n";
        out << "menu " << Lua("get_visible('Hud') .. ' ' .. get_visible('MainMenu')") << "\n";
        out << "pointer " << Lua("iCursor.x .. ' ' .. iCursor.y") << "\n";
        x.XDoTool(kOntoNewGame);
        path.Next(Step::Pointing);
        return true;
      case Step::Pointing:
        if (!PointedAtNewGame(x, since)) return since < 200;
        out << "pointed " << Lua("iCursor.x .. ' ' .. iCursor.y") << "\n";
        if (!x.Screenshot(dir.File("pointed.ppm"), shot)) out << "failed pointed screenshot\n";
        x.XDoTool("click 1");
        path.Next(Step::Clicked);
        return true;
      case Step::Clicked:
        if (!Is("game.started")) return since < 200;
        out << "started " << frame << "\n";
        // Right after New game: the centre cross, not the arrow.
        if (!x.Screenshot(dir.File("aim.ppm"), shot)) out << "failed aim screenshot\n";
        out << "aim " << Lua("get_visible('cross') .. ' ' .. get_visible('arrow')") << "\n";
        out << "aim-arrow " << Lua("iCursor.x .. ' ' .. iCursor.y") << "\n";
        path.Next(Step::Flying);
        return true;
      case Step::Flying:
        // The opening fly-by over, the player flies in the chase view.
        if (!Is("intro.done and fight.started")) return since < 1500;
        out << "flying " << Lua("get_visible('Hud') .. ' ' .. get_visible('MainMenu')") << "\n";
        flyingAt = frame;
        path.Next(Step::Chase);
        return true;
      case Step::Chase:
        // The pilot's flight under way, before the first shot: the chase
        // view's screenshot; then fire.
        if (!Is("pilot.step >= 70")) return since < 1200;
        if (!x.Screenshot(dir.File("chase.ppm"), shot)) out << "failed chase screenshot\n";
        out << "chased " << frame << "\n";
        out << "fly-out-impact " << flyOutImpact << " " << Lua("tostring(pilot.step)") << "\n";
        x.XDoTool("keydown space");
        path.Next(Step::Fighting);
        return true;
      case Step::Fighting:
        // A rocket every five seconds, three in all.
        if (since % 166 == 0 && since <= 500) x.XDoTool("key r");
        if (Is("get_visible('itAutopilot') == 1 and not fight.enemyDown")) out << "fight-autopilot lit\n";
        if (!Is("fight.enemyDown")) return since < 2000;
        x.XDoTool("keyup space");
        out << "won " << Lua("engine_GetVar('items.pship_rockets.charge.cur')") << "\n";
        out << "down " << Lua("engine_GetVar('player.statistics.shotCounter')") << "\n";
        out << "downed " << frame << " " << Lua("engine_GetVar('player.statistics.shotCounter')") << "\n";
        path.Next(Step::Homeward);
        return true;
      case Step::Homeward:
        // On the way home, ten frames apart: the target panel after the
        // kill and the autopilot's lamp, the console opened and closed, the
        // pause menu and back.
        for (const HomeCheck& check : kWayHome) {
          if (since != check.at) continue;
          if (*check.shot && !x.Screenshot(dir.File(check.shot), shot)) out << "failed " << check.shot << " screenshot\n";
          out << check.word << " " << Lua(check.expression) << "\n";
          if (*check.key) x.XDoTool(check.key);
        }
        if (since <= 50 && Is("iDialog.open")) out << "early-keeper " << since << "\n";
        // Home, the keeper speaks: the first answer by its key.
        if (!Is("iDialog.open")) return since < 2000;
        if (!x.Screenshot(dir.File("keeper.ppm"), shot)) out << "failed keeper screenshot\n";
        out << "keeper " << Lua("get_visible('Hud') .. ' ' .. get_visible('DialogPanel')") << "\n";
        out << "cue " << Lua("iDialog.Parse(iDialog.record).NPCCue or ''") << "\n";
        out << "answer " << Lua("getfast_text(get_hex('DialogAnswer1'))") << "\n";
        out << "home-autopilot " << Lua("get_visible('itAutopilot')") << "\n";
        x.XDoTool("key 1");
        ++answers;
        path.Next(Step::Keeper);
        return true;
      case Step::Keeper:
        if (!Is("iDialog.open and string.find(iDialog.record, 'Fuel at') ~= nil")) return since < 200;
        out << "answered " << frame << "\n";
        // The keeper's price, and its one answer by the mouse: the pointer
        // from the middle of the screen down onto the first answer's button.
        x.XDoTool("mousemove_relative 0 84");
        path.Next(Step::Answered);
        return true;
      case Step::Answered:
        if (!Is("iCursor.y > 492 and iCursor.y < 526")) {
          if (since % 30 == 0 && Is("iCursor.y == 383")) x.XDoTool("mousemove_relative 0 84");
          return since < 200;
        }
        // The answer under the arrow is lit.
        {
          uint8_t fault = 0;
          auto* answer = Desktop() ? dynamic_cast<TPolygonNode*>(Desktop()->GetChild(fault, "DialogAnswer1", false)) : nullptr;
          out << "lit " << std::hex << (answer ? answer->FillColor() : 0) << std::dec << "\n";
        }
        x.XDoTool("click 1");
        ++answers;
        path.Next(Step::Over);
        return true;
      case Step::Over:
        if (!Is("fight.over")) return since < 200;
        out << "over " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('GameMessage') .. ' ' .. "
                              "get_visible('Hud') .. ' ' .. get_visible('DialogPanel')")
            << "\n";
        out << "home-range " << Number("engine_PhRange(obj.pship.hex, obj.station.hex)") << " "
            << NodeVisible("GameMessage") << "\n";
        out << "home " << frame << " " << answers << "\n";
        path.Next(Step::Message);
        return true;
      case Step::Message:
        // "Mission complete" stays over the menu long enough to read: the
        // run ends once it has shown 100 frames, or when it goes sooner.
        if (Is("get_visible('GameMessage') == 1") && since < 100) return true;
        out << "message " << since << "\n";
        path.Next(Step::WonMenu);
        return true;
      case Step::WonMenu: {
        // The menu after the win, its buttons in place: the first one names
        // New game, in the white letters it showed when the game began.
        if (since < 30) return true;
        if (!x.Screenshot(dir.File("won-menu.ppm"), shot)) out << "failed won-menu screenshot\n";
        out << "after-win " << Lua("get_visible('NewGameButton') .. ' ' .. getfast_text(get_hex('NewGameButton'))")
            << "\n";
        const Rect button{362, 290, 662, 338};
        auto white = [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 200; };
        int same = 0, apart = 0;
        for (int y = button.top; y < button.bottom; ++y)
          for (int x0 = button.left; x0 < button.right; ++x0) {
            const bool a = white(firstMenu.At(x0, y)), b = white(shot.At(x0, y));
            same += a && b;
            apart += a != b;
          }
        out << "after-win-letters " << same << " " << apart << "\n";
        x.XDoTool(kOntoNewGame);
        path.Next(Step::AgainPointing);
        return true;
      }
      case Step::AgainPointing:
        if (!PointedAtNewGame(x, since)) return Waiting(since, 200, out, "pointer " + Lua("iCursor.x .. ' ' .. iCursor.y"));
        x.XDoTool("click 1");
        path.Next(Step::Again);
        return true;
      case Step::Again:
        // The first frame the pirate made anew has its row: the lists'
        // rows on the screen.
        if (!againRows && ShownNode("enemy_enemy", "EnemyList")) {
          againRows = true;
          if (!x.Screenshot(dir.File("again-first.ppm"), shot)) out << "failed again-first screenshot\n";
          TellListRows("again-first", shot, out);
        }
        // The mission again from the start of the fight: the pirate made
        // anew, placed and at work.
        if (!Is("fight.started and not fight.over") || !PirateBack())
          return Waiting(since, 600, out, Lua("tostring(fight.started) .. ' ' .. tostring(fight.over)") + " " + PirateState());
        out << "again " << frame << "\n";
        path.Next(Step::AgainShown);
        return true;
      case Step::AgainShown:
        // Five seconds on, the display as the player sees it; then SPACE
        // held and F6 with the pirate alive and selected.
        if (since < 170) return true;
        if (!x.Screenshot(dir.File("again.ppm"), shot)) out << "failed again screenshot\n";
        TellThePirate("again", shot, out);
        x.XDoTool("keydown space");
        x.XDoTool("key F6");
        path.Next(Step::Saving);
        return true;
      case Step::Saving:
        // F9 at once: a reload whose objectives the list shows already.
        if (!Is("game.saveId ~= nil")) return Waiting(since, 100, out, "no save");
        out << "reload-before " << Lua("tostring(get_hex('mission_pirate'))") << ListTexts("MissionList") << "\n";
        x.XDoTool("key F9");
        path.Next(Step::Reloading);
        return true;
      case Step::Reloading:
        if (!Is("getfast_text(get_hex('GameMessage')) == 'Game loaded'"))
          return Waiting(since, 100, out, Lua("getfast_text(get_hex('GameMessage'))"));
        out << "reload-after " << Lua("tostring(get_hex('mission_pirate'))") << ListTexts("MissionList") << "\n";
        path.Next(Step::FightingAgain);
        return true;
      case Step::FightingAgain:
        // SPACE held until the player's guns destroy the pirate.
        if (!Is("fight.enemyDown")) return Waiting(since, 2500, out, PirateState());
        x.XDoTool("keyup space");
        out << "downed-again " << frame << "\n";
        path.Next(Step::Gone);
        return true;
      case Step::Gone:
        // Its wreck gone, the way home begun: F9.
        if (!Is("engine_IsVar('obj.enemy') ~= 1")) return Waiting(since, 300, out, PirateState());
        out << "before-f9" << ListTexts("MissionList") << "\n";
        x.XDoTool("key F9");
        path.Next(Step::Reloaded);
        return true;
      case Step::Reloaded:
        if (!f9Rows && ShownNode("enemy_enemy", "EnemyList")) {
          f9Rows = true;
          if (!x.Screenshot(dir.File("f9-first.ppm"), shot)) out << "failed f9-first screenshot\n";
          TellListRows("f9-first", shot, out);
        }
        // The pirate back, with SPACE up since the kill.
        if (!PirateBack()) return Waiting(since, 600, out, PirateState());
        shotsBack = Lua("engine_GetVar('player.statistics.shotCounter')");
        path.Next(Step::Silent);
        return true;
      case Step::Silent:
        // Five seconds on: the display as the player sees it, the guns still
        // silent, the objectives of the game loaded.
        if (since < 170) return true;
        if (!x.Screenshot(dir.File("reloaded.ppm"), shot)) out << "failed reloaded screenshot\n";
        TellThePirate("f9", shot, out);
        out << "f9-shots " << shotsBack << " " << Lua("engine_GetVar('player.statistics.shotCounter')") << "\n";
        out << "f9-objectives" << ListTexts("MissionList") << "\n";
        x.XDoTool("key Escape");
        path.Next(Step::Paused);
        return true;
      case Step::Paused:
        // The menu of a game saved: Continue under Exit, its buttons in place.
        if (since < 40) return true;
        if (!x.Screenshot(dir.File("paused.ppm"), shot)) out << "failed paused screenshot\n";
        out << "paused " << Lua("get_visible('ContinueButton') .. ' ' .. getfast_text(get_hex('ContinueButton'))")
            << "\n";
        TellButtonEdges("paused-edges", shot, out);
        path.Next(Step::Done);
        return false;
      case Step::Done:
        return false;
    }
    return false;
  }, 2 * kFrames);
}

// The width of the ship in the chase view from wing tip to wing tip: the
// band of its wings (y 560 - 590) from the leftmost to the rightmost lit
// grey hull pixel of the view's middle; 0 when none is lit there.
int WingSpan(const Shot& shot) {
  int left = kXvfbWidth, right = -1;
  for (int y = 560; y < 590; ++y)
    for (int x = 300; x < 724; ++x) {
      const uint8_t* p = shot.At(x, y);
      const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
      if (lo > 70 && hi < 235 && hi - lo < 40) left = std::min(left, x), right = std::max(right, x);
    }
  return right < 0 ? 0 : right + 1 - left;
}

// The player's ship as a line: its shield, armour and hull, its rockets
// left, the status of its laser and ion gun, and where it is (x y z).
const char kShipState[] = R"lua(
function shipState()
  local function n(path) return tostring(tonumber(engine_GetVar(path))) end
  local hex = engine_GetVar('obj.pship.hex')
  local place = (hex ~= '' and hex ~= '0') and engine_GetStringPhParams(hex) or '- - -'
  return table.concat({ n('obj.pship.param.shield.cur'), n('obj.pship.param.armor.cur'),
    n('obj.pship.param.durability.cur'), n('items.pship_rockets.charge.cur'), engine_GetVar('items.pship_gun.status'),
    engine_GetVar('items.pship_ion_gun.status'), string.match(place, '^(%S+) (%S+) (%S+)') }, ' ')
end
-- The ship as the player's F6 saved it, and as Continue loaded it.
local save, loadSave = game.save, game.loadSave
function game.save() save() savedState = shipState() end
function game.loadSave(id) local loaded = loadSave(id) continuedState = shipState() return loaded end
)lua";

// How the player's ship is turned (to a ten-thousandth) and how fast it
// moves (to a hundredth of a unit a second), with the pirate's hits on it so
// far; "" when it has no place in the world. The chase view of a ship that
// keeps these stays as it is.
const char kShipMotion[] = R"lua((function()
  local hex = engine_GetVar('obj.pship.hex')
  if hex == '' or hex == '0' then return '' end
  local numbers = {}
  for n in string.gmatch(engine_GetStringPhParams(hex), '%S+') do table.insert(numbers, tonumber(n)) end
  local kept = {}
  for i = 4, 15 do table.insert(kept, string.format(i <= 12 and '%.4f' or '%.2f', numbers[i] or 0)) end
  return table.concat(kept, ' ') .. ' ' .. tostring(fight.strikes.enemy or 0)
end)())lua";
// Two seconds of the game's time.
constexpr int kStillFrames = 66;

}  // namespace

Rect Grown(const Rect& r, int margin) {
  return Rect{std::max(0, r.left - margin), std::max(0, r.top - margin), std::min(kXvfbWidth, r.right + margin),
              std::min(kXvfbHeight, r.bottom + margin)};
}

// The sky is a dark violet, bluer than it is red: a body between the camera
// and the sky that shows no lit face is near black without that blue.
int DarkBody(const Shot& shot, const Rect& part) {
  return shot.Count(part, [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 40 && p[2] <= p[0] + 2; });
}

// The red and green position lights are pure; the orange nozzle glows
// (E0FF8030), drawn additively four times as large as the fighter's, burn to
// a yellow-white core. The planets' lit faces stay below that green, the
// target helpers' arrows (FF4040, 40FF60, FFE040) are not as pure and the
// yellow one holds less blue, and scorched plates in the light (B07850) are
// darker.
int LightGlow(const Shot& shot, const Rect& part) {
  return shot.Count(part, [](const uint8_t* p) {
    const bool red = p[0] > 200 && p[1] < 56 && p[2] < 56, green = p[1] > 200 && p[0] < 56 && p[2] < 120;
    const bool core = p[0] >= 250 && p[1] >= 200 && p[2] >= 100 && p[2] < 200;
    return red || green || core;
  });
}

// The wreck's scorched plates (B07850 under the ambient C08858): brown, in
// the light or out of it. The sky is bluer, the planets redder or greyer.
int WreckPlates(const Shot& shot, const Rect& part) {
  return shot.Count(part, [](const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r >= 60 && r <= 200 && g * 100 >= r * 62 && g * 100 <= r * 82 && b * 100 >= r * 40 && b * 100 <= r * 66;
  });
}

// A menu's button (its rows top to bottom) clicked by the mouse, once the
// menu has stood the frames given and the arrow stands over the button:
// Clicked then. While the arrow does not, the mouse moves towards the
// button's middle now and then (relative moves travel half as far again in
// the menu): Pointing; when it has not come in ten seconds, Stuck, with the
// line telling where the arrow stands.
Click ClickMenuButton(XvfbServer& x, int top, int bottom, int settle, int since, std::ostream& out) {
  if (since < settle) return Click::Pointing;
  // The cursor's own point, where the arrow is drawn and a click lands: the
  // menu places it without a move (the desktop's and the scripts' copies
  // follow only the mouse's moves).
  const int y = Cursor().GetY();
  if (y > top + 4 && y < bottom - 4) {
    x.XDoTool("click 1");
    return Click::Clicked;
  }
  if (since % 20 == 1) x.XDoTool("mousemove_relative 0 " + std::to_string(((top + bottom) / 2 - y) * 2 / 3));
  return Waiting(since, settle + 300, out, "pointer " + std::to_string(y)) ? Click::Pointing : Click::Stuck;
}

// The pirate's state and the fight's, for a step that waits.
std::string FightState() {
  return PirateState() + " " + Lua("tostring(fight.started) .. ' ' .. tostring(fight.over) .. ' ' .. "
                                   "tostring(fight.lostAt) .. ' ' .. tostring(pilot.renewing ~= nil)");
}

namespace {

void PlayLost(PlayedGame& game) {
  XvfbServer x;
  const TempDir& dir = game.dir;
  if (!PlayersCopy(x, dir, "sample-lost", std::string(kShipState) + kSpendGauges)) return;
  enum class Step {
    Menu, Pointing, Clicked, Flying,
    // After the loss: New game in a ship made anew, F6 and the win; New game
    // again, lost again, and Continue.
    NewGame, Renewed, Fighting, Homeward, WonMenu, Again, Losing, LostMenu, Continued, Later
  };
  PlayerPath<Step> path{Step::Menu};
  int stops = 0, lostAt = -1, overAt = -1, hintShownUnderOptions = 0;
  // The wheel's proof (below): its phase, the frames the ship has kept its
  // motion without a hit since the last change, and that motion.
  enum class Wheel { Settling, Turning, Turned, Done } wheel = Wheel::Settling;
  int still = 0;
  std::string motion;
  bool targeted = false, saving = false;
  Rect around{0, 0, 0, 0};
  std::string wreck;
  Shot shot;
  game.text = RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    path.Frame();
    const int since = path.since;
    switch (path.step) {
      case Step::Menu:
        // The menu has come in: the mouse moves up onto New game.
        if (frame < 100) return true;
        x.XDoTool(kOntoNewGame);
        path.Next(Step::Pointing);
        return true;
      case Step::Pointing:
        if (!PointedAtNewGame(x, since)) return since < 500;
        x.XDoTool("click 1");
        path.Next(Step::Clicked);
        return true;
      case Step::Clicked:
        if (!Is("game.started")) return since < 200;
        path.Next(Step::Flying);
        return true;
      case Step::Flying:
        break;
      case Step::NewGame:
        // The menu after the loss; New game by the mouse (the arrow stands
        // where Back was clicked, a second ago: no double click).
        wreck = Lua("engine_GetVar('obj.pship.hex')");
        if (const Click c = ClickMenuButton(x, 290, 338, 30, since, out); c != Click::Clicked) return c == Click::Pointing;
        path.Next(Step::Renewed);
        return true;
      case Step::Renewed:
        // The mission anew in a ship made anew: the player's ship, flying.
        if (!Is("pilot.renewing == nil and fight.started and not fight.over and obj.pship.hex ~= '0' and obj.pship.hex ~= ''"))
          return Waiting(since, 300, out, FightState());
        if (!x.Screenshot(dir.File("renewed.ppm"), shot)) out << "failed renewed screenshot\n";
        TellListRows("renewed-first", shot, out);
        out << "renewed " << (Lua("engine_GetVar('obj.pship.hex')") != wreck) << " "
            << Lua("engine_GetVar('obj.pship.isDestroyed') .. ' ' .. engine_IsVar('wrecks.pship') .. ' ' .. "
                   "engine_GetVar('player.selfShipControl') .. ' ' .. get_visible('Hud') .. ' ' .. get_visible('MainMenu')")
            << "\n";
        path.Next(Step::Fighting);
        return true;
      case Step::Fighting:
        // The new ship a third of a second on, its weapons mounted in their
        // slots on the tick after it came (as the first ship's); then SPACE
        // held.
        if (since < 10) return true;
        if (since == 10) {
          out << "renewed-ship " << Lua("shipState()") << "\n";
          x.XDoTool("keydown space");
        }
        // F6 with the pirate alive, out beyond the station; SPACE held until
        // the player's guns destroy the pirate.
        if (!saving && Is("engine_PhRange(obj.pship.hex, obj.station.hex) > 450 and not fight.enemyDown")) {
          saving = true;
          x.XDoTool("key F6");
        }
        if (!Is("fight.enemyDown")) return Waiting(since, 2500, out, FightState());
        x.XDoTool("keyup space");
        out << "saved " << Lua("tostring(savedState) .. ' ' .. tostring(game.saveId)") << "\n";
        path.Next(Step::Homeward);
        return true;
      case Step::Homeward:
        // Home, the keeper's answers by their keys until the mission ends.
        if (Is("iDialog.open") && since % 30 == 0) x.XDoTool("key 1");
        if (!Is("fight.over")) return Waiting(since, 2500, out, FightState());
        out << "won " << Lua("get_visible('MainMenu') .. ' ' .. get_visible('NewGameButton') .. ' ' .. "
                             "get_visible('ContinueButton') .. ' ' .. getfast_text(get_hex('GameMessage'))")
            << "\n";
        path.Next(Step::WonMenu);
        return true;
      case Step::WonMenu:
        if (const Click c = ClickMenuButton(x, 290, 338, 40, since, out); c != Click::Clicked) return c == Click::Pointing;
        stops = 0;
        path.Next(Step::Again);
        return true;
      case Step::Again:
        // The mission again; no fire.
        if (!Is("fight.started and not fight.over") || !PirateBack()) return Waiting(since, 600, out, FightState());
        out << "again " << Lua("shipState()") << "\n";
        path.Next(Step::Losing);
        return true;
      case Step::Losing:
        // Out beyond the station (under it, the station's hull takes the
        // pirate's rounds), S steps the speed down to a stop. The pirate
        // comes in for a volley about every ten seconds; the first fight
        // took the thirteen or so hits of a whole ship's gauges. Here, from
        // the pirate's first hit on, the ship's gauges are held spent, so
        // that its next hit ends the fight.
        if (stops == 0 && !Is("engine_PhRange(obj.pship.hex, obj.station.hex) > 450"))
          return Waiting(since, 600, out, FightState());
        if (stops < 24 && since % 5 == 0) {
          x.XDoTool("key s");
          ++stops;
        }
        if (Is("(fight.strikes.enemy or 0) > 0 and not fight.lostAt")) Lua("tostring(spend('pship'))");
        if (!Is("fight.over"))
          return Waiting(since, 8000, out,
                         FightState() + " hits " + Lua("tostring(fight.strikes.enemy or 0)") + " ship " + Lua("shipState()"));
        out << "lost-again " << Lua("engine_GetVar('obj.pship.isDestroyed') .. ' ' .. get_visible('MainMenu') .. ' ' .. "
                                    "get_visible('NewGameButton') .. ' ' .. get_visible('ContinueButton')")
            << "\n";
        path.Next(Step::LostMenu);
        return true;
      case Step::LostMenu:
        // Continue by the mouse, under Exit.
        wreck = Lua("engine_GetVar('obj.pship.hex')");
        if (const Click c = ClickMenuButton(x, 530, 578, 40, since, out); c != Click::Clicked) return c == Click::Pointing;
        path.Next(Step::Continued);
        return true;
      case Step::Continued:
        // The first frame of the game loaded: the ship as saved, made anew.
        if (!Is("continuedState ~= nil and pilot.renewing == nil")) return Waiting(since, 300, out, FightState());
        if (!x.Screenshot(dir.File("continued.ppm"), shot)) out << "failed continued screenshot\n";
        TellListRows("continue-first", shot, out);
        out << "continued " << Lua("continuedState") << "\n";
        out << "continued-ship " << (Lua("engine_GetVar('obj.pship.hex')") != wreck) << " "
            << Lua("engine_GetVar('obj.pship.isDestroyed') .. ' ' .. engine_IsVar('wrecks.pship') .. ' ' .. "
                   "get_visible('Hud') .. ' ' .. get_visible('MainMenu') .. ' ' .. getfast_text(get_hex('GameMessage'))")
            << "\n";
        path.Next(Step::Later);
        return true;
      case Step::Later:
        // Three seconds on: the game plays (the ship flies, the guns as
        // saved, the pirate alive and after the player's ship).
        if (since < 100) return true;
        out << "continued-later " << Lua("shipState()") << " " << PirateBack() << " " << EnemyTargetsThePlayer() << " "
            << Lua("tostring(fight.over) .. ' ' .. tostring(fight.lostAt)") << "\n";
        return false;
    }
    // Flying: S steps the speed down to a stop by the station.
    if (!Is("intro.done and pilot.step >= 1")) return since < 1500;
    if (!targeted && EnemyTargetsThePlayer()) {
      targeted = true;
      out << "struck " << NodeVisible("MainMenu") << "\n";
    }
    if (stops < 24 && (frame + 1) % 5 == 0) {
      x.XDoTool("key s");
      ++stops;
    }
    // The ship slowed down to its least speed, and keeping its motion (its
    // turn and its velocity the same, no hit on it) for two seconds of the
    // game's time: the ship in the chase view; the wheel turned forward eight
    // notches with left Alt held, and once the game has taken them (the S
    // pressed after them came with Alt) and the ship has kept its motion two
    // seconds more, the ship as large as before: the chase view keeps its
    // distance. Both views are taken as the game's clock settled them,
    // however fast the machine ran it; a hit or a change of motion on the way
    // starts the two seconds again.
    if (wheel != Wheel::Done && stops == 24 && lostAt < 0) {
      const std::string now = Lua(kShipMotion);
      still = !now.empty() && now == motion ? still + 1 : 0;
      motion = now;
      if (wheel == Wheel::Settling && still == kStillFrames) {
        Shot before;
        if (!x.Screenshot(dir.File("unwheeled.ppm"), before)) out << "failed unwheeled screenshot\n";
        out << "unwheeled " << WingSpan(before) << "\n";
        x.XDoTool("keydown Alt_L");
        x.XDoTool("click --repeat 8 --delay 10 4");
        // S (one step of speed less, none at a stop) tells in the game's log that Alt was held.
        x.XDoTool("key s");
        x.XDoTool("keyup Alt_L");
        wheel = Wheel::Turning;
      } else if (wheel == Wheel::Turning && game.Printed().find("key S with LALT") != std::string::npos) {
        still = 0;
        wheel = Wheel::Turned;
      } else if (wheel == Wheel::Turned && still == kStillFrames) {
        Shot wheeled;
        if (!x.Screenshot(dir.File("wheeled.ppm"), wheeled)) out << "failed wheeled screenshot\n";
        out << "wheeled " << WingSpan(wheeled) << "\n";
        wheel = Wheel::Done;
      }
    }
    // The loss: the ship's destruction plays in view before the menu (a
    // second into it, the ship's grey hull plates are gone from the view's
    // middle or torn apart).
    if (lostAt < 0 && Is("fight.lostAt ~= nil")) {
      lostAt = frame;
      Shot loss;
      if (!x.Screenshot(dir.File("loss.ppm"), loss)) out << "failed loss screenshot\n";
      const Rect box = ShipBox(loss);
      out << "loss " << (box.right - box.left) * (box.bottom - box.top) << " " << Lua("get_visible('MainMenu')") << "\n";
      out << "loss-glow " << EngineGlow(loss) << "\n";
      // Around the ship as it was lost: its lit plates and its lights.
      around = Grown(box, 50);
      out << "loss-around " << DarkBody(loss, around) << " " << LightGlow(loss, around) << "\n";
    }
    // Near three seconds into the loss, before the menu: where the ship was,
    // no body without light and no light without its ship.
    if (lostAt >= 0 && frame == lostAt + 90) {
      Shot after;
      if (!x.Screenshot(dir.File("after.ppm"), after)) out << "failed after screenshot\n";
      out << "after " << DarkBody(after, around) << " " << LightGlow(after, around) << " "
          << Lua("get_visible('MainMenu')") << "\n";
    }
    if (lostAt >= 0 && frame == lostAt + 30) {
      Shot wreck;
      if (!x.Screenshot(dir.File("wreck.ppm"), wreck)) out << "failed wreck screenshot\n";
      const Rect box = ShipBox(wreck);
      out << "wreck " << (box.right - box.left) * (box.bottom - box.top) << " " << Lua("get_visible('MainMenu')") << " "
          << Lua("get_visible('GameMessage')") << "\n";
    }
    if (overAt >= 0) {
      // The menu's hint typed out on one line within its box; then Options
      // by the mouse (the arrow stands on it and lights it), where the hint
      // stays away while the panel shows (ten seconds, past a whole round of
      // its typing), and Back by the mouse: the Options button is not lit.
      const int shown = frame - overAt;
      auto fill = [](const char* name) {
        uint8_t fault = 0;
        auto* node = dynamic_cast<TPolygonNode*>(Desktop()->GetChild(fault, name, false));
        std::ostringstream colour;
        colour << std::hex << (node ? node->FillColor() : 0);
        return colour.str();
      };
      if (shown == 120) {
        uint8_t fault = 0;
        auto* hint = dynamic_cast<TLabelNode*>(Desktop()->GetChild(fault, "MenuHint", false));
        const RECT box = hint ? hint->TextRect() : RECT{};
        int widest = 0;
        for (const std::string& line : hint ? hint->Lines() : std::vector<std::string>())
          widest = std::max(widest, int(iTools()->GetTextWidth(line, static_cast<float>(hint->FontSize()))));
        out << "hint " << (hint ? hint->LineCount() : -1) << " " << widest << " " << box.right - box.left << "\n";
        x.XDoTool("mousemove_relative 0 2");
      }
      if (shown == 125) {
        out << "options-lit " << Lua("iCursor.y") << " " << fill("OptionsButton") << "\n";
        x.XDoTool("click 1");
      }
      if (shown > 125 && shown % 10 == 0) hintShownUnderOptions += NodeVisible("MenuHint");
      // Down onto Back (440 - 488).
      if (shown == 440) x.XDoTool("mousemove_relative 0 54");
      if (shown == 445) {
        out << "options-hint " << hintShownUnderOptions << " " << Lua("iCursor.y") << "\n";
        x.XDoTool("click 1");
      }
      if (shown < 450) return true;
      out << "back-lit " << fill("OptionsButton") << "\n";
      out << "back " << Lua("get_visible('NewGameButton') .. ' ' .. get_visible('OptionsButton') .. ' ' .. "
                            "get_visible('ContinueButton')")
          << "\n";
      path.Next(Step::NewGame);
      return true;
    }
    if (Is("fight.over")) {
      overAt = frame;
      // Behind the menu, where the ship flew: its hull and its engine glow.
      Shot over;
      if (!x.Screenshot(dir.File("over.ppm"), over)) out << "failed over screenshot\n";
      const Rect box = ShipBox(over);
      out << "behind " << (box.right - box.left) * (box.bottom - box.top) << " " << EngineGlow(over) << "\n";
      out << "lost " << Lua("engine_GetVar('obj.pship.isDestroyed') .. ' ' .. get_visible('MainMenu') .. ' ' .. "
                            "get_visible('GameMessage') .. ' ' .. get_visible('Hud') .. ' ' .. tostring(fight.enemyDown)")
          << "\n";
      out << "ended " << Lua("engine_GetVar('obj.pship.isDestroyed')") << " " << NodeVisible("MainMenu") << " "
          << NodeVisible("GameMessage") << " " << Lua("tostring(fight.enemyDown)") << "\n";
      return true;
    }
    return true;
  }, 5 * kFrames);
}

}  // namespace

// The server started and the game copied into the folder as the player
// starts it, the display this process's (the child's game opens its window
// there); false, with the failure, when the server did not start.
bool PlayersCopy(XvfbServer& x, const TempDir& dir, const std::string& caption, const std::string& setup) {
  if (::testing::AssertionResult started = x.Start(); !started) {
    ADD_FAILURE() << started.message();
    return false;
  }
  CopyGame(dir, caption);
  AfterPlayersTicks(dir, "", PrintTo("printed.txt") + setup);
  x.UseHere();
  return true;
}

// The menu's arrow starts over Options; relative moves travel half as far
// again in the menu, so this lands on New game. The first motion may come
// before the window takes the pointer: while the arrow has not moved, the
// move is made again.
bool PointedAtNewGame(XvfbServer& x, int since) {
  if (Is("iCursor.y < 340")) return true;
  if (since % 30 == 0 && Is("iCursor.y == 383")) x.XDoTool(kOntoNewGame);
  return false;
}

const PlayedGame& PlayedOnce(void (*play)(PlayedGame&)) {
  // The games (and their folders) go when the test program ends, in the
  // process that played them: a game's child that the game ends itself (the
  // menu's Exit) runs the exit handlers and the destructors of statics too,
  // and leaves the folder to the games still to come.
  using Games = std::map<void (*)(PlayedGame&), std::unique_ptr<PlayedGame>>;
  static Games* played = new Games;
  static const pid_t owner = getpid();
  static const bool dropped = std::atexit([] {
    if (getpid() == owner) delete played;
  }) == 0;
  (void)dropped;
  std::unique_ptr<PlayedGame>& game = (*played)[play];
  if (!game) {
    game = std::make_unique<PlayedGame>();
    game->failure = FailuresOf([&] { play(*game); });
  }
  return *game;
}

const PlayedGame& WonSampleGame() { return PlayedOnce(PlayWon); }
const PlayedGame& LostSampleGame() { return PlayedOnce(PlayLost); }

std::string Said(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(word + " ", 0) == 0) return line.substr(word.size() + 1);
  return "";
}

// The nozzles' glow is orange (E0FF8030).
int EngineGlow(const Shot& shot) {
  return shot.Count(Rect{300, 400, 724, 720},
                    [](const uint8_t* p) { return p[0] > 200 && p[1] > 90 && p[1] < 190 && p[2] < 110; });
}

int ShieldBar(const Shot& shot) {
  return shot.Count(Rect{858, 30, 954, 38}, [](const uint8_t* p) { return p[2] > 160 && p[0] < 120; });
}

// The sky is a dark violet, the planets red and blue, the flashes of hits
// white: the hull's plates are the grey pixels.
Rect ShipBox(const Shot& shot) {
  const Rect middle{300, 400, 724, 720};
  auto lit = [&](int x, int y) {
    const uint8_t* p = shot.At(x, y);
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 70 && hi < 235 && hi - lo < 40;
  };
  // The chase camera shows the ship below the view's middle, around (512, 565).
  int sx = -1, sy = -1, nearest = 1 << 30;
  for (int y = 415; y < 640; ++y)
    for (int x = 380; x < 644; ++x) {
      const int d = (x - 512) * (x - 512) + (y - 565) * (y - 565);
      if (d < nearest && lit(x, y)) nearest = d, sx = x, sy = y;
    }
  if (sx < 0) return Rect{0, 0, 0, 0};
  Rect box{sx, sy, sx + 1, sy + 1};
  std::vector<char> seen(size_t(shot.width) * shot.height, 0);
  std::vector<std::pair<int, int>> todo{{sx, sy}};
  seen[size_t(sy) * shot.width + sx] = 1;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    // Neighbours within two pixels, so thin seams of the hull join up.
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (!middle.Holds(nx, ny)) continue;
        char& s = seen[size_t(ny) * shot.width + nx];
        if (s || !lit(nx, ny)) continue;
        s = 1;
        todo.push_back({nx, ny});
      }
  }
  return box;
}

}  // namespace vltest
