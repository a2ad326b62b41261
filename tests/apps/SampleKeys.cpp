#include "apps/SampleKeys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "core/LuaEval.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_desktop.h"

namespace vltest {

namespace {

// The columns: S then W (the speed setting), H (the repair pack), C then C
// again (the view), F1 - F5 (the wingman's orders), 4 and 5 (answers), the
// right and the middle mouse button on the row's button.
enum Column { kSpeed, kRepair, kView, kOrders, kAnswers, kButtons, kColumns };

struct Row {
  const char* state;
  const char* cells;   // kColumns cells: '+' acts, '-' does nothing, '.' not pressed
  const char* button;  // the button the mouse presses, or none
};

// In flight the keys that would change the fight (the repair pack, the
// wingman's orders) stay unpressed: the runs that carry the rows go on.
constexpr Row kRows[] = {
    {"first menu", "----.-", "NewGameButton"},
    {"options", "----.-", "OptionMusicDown"},
    {"intro clip", "----..", nullptr},
    {"fly-by", "----..", nullptr},
    {"fight", "+.+...", nullptr},
    {"way home", "+.+...", nullptr},
    {"console", "+.+...", nullptr},
    {"paused", "----.-", "NewGameButton"},
    {"talk", "------", "DialogAnswer1"},
    {"paused in the talk", "----.-", "NewGameButton"},
    {"loss message", "----..", nullptr},
    {"wreck", "----..", nullptr},
    {"menu after a win", "----.-", "NewGameButton"},
    {"menu after a loss", "----.-", "NewGameButton"},
    {"first menu with a save", "----.-", "ContinueButton"},
    {"continue loading", "----..", nullptr},
};

const Row* RowOf(const std::string& state) {
  for (const Row& row : kRows)
    if (state == row.state) return &row;
  return nullptr;
}

// The desktop's key codes.
constexpr int kW = 17, kS = 31, kH = 35, kC = 46, kF1 = 59, kFour = 5, kFive = 6;

void Press(int key) {
  Desktop()->KeyEvent(key, true);
  Desktop()->KeyEvent(key, false);
}

// What each column's keys act on, as a line of the game's state.
const char* const kWatched[kColumns] = {
    "engine_IsVar('obj.pship.param.p_engine') == 1 and engine_GetVar('obj.pship.param.p_engine.cur') or '-'",
    "engine_IsVar('items.repair_pack') == 1 and "
    "engine_GetVar('items.repair_pack.used') .. ' ' .. engine_GetVar('items.repair_pack.charge.cur') or '-'",
    "tostring(pilot.view)",
    "tostring(keysOrders)",
    "tostring(iDialog.open) .. ' ' .. tostring(iDialog.record)",
    "table.concat({ tostring(game.started), tostring(iMenu.inGame), tostring(iMenu.optionsShown), "
    "tostring(iMenu.over), tostring(iDialog.record), tostring(saves.continuing), tostring(iCinema.playing), "
    "iMenu.options[1].level, iMenu.options[2].level }, ' ')",
};

// The keys pressed (and, where a column presses two, whether each changed
// what it acts on): '+' both acted, '-' neither, '?' one.
char Keys(Column column, std::initializer_list<int> keys) {
  const std::string watched = kWatched[column];
  int acted = 0;
  for (int key : keys) {
    const std::string before = EvalLuaString(watched);
    Press(key);
    acted += EvalLuaString(watched) != before;
  }
  return acted == 0 ? '-' : acted == static_cast<int>(keys.size()) ? '+' : '?';
}

// The right and then the middle button pressed and released on the middle
// of the button, the pointer put back where it stood.
char Buttons(const char* name) {
  uint8_t fault = 0;
  TSimpleNode* node = Desktop()->GetChild(fault, name, false);
  TRectNode* rect = node ? node->AsRect() : nullptr;
  if (!rect || !rect->Visible()) return 'x';
  const RECT r = rect->AbsoluteRect();
  const int x = Cursor().GetX(), y = Cursor().GetY();
  auto pointAt = [](int px, int py) {
    EvalLuaString("tostring(engine_Serv('CURSOR', 'SETPOS', '" + std::to_string(px) + "', '" + std::to_string(py) +
                  "'))");
  };
  const std::string before = EvalLuaString(kWatched[kButtons]);
  pointAt(static_cast<int>((r.left + r.right) / 2), static_cast<int>((r.top + r.bottom) / 2));
  for (int button : {1, 2}) {
    Desktop()->MouseButton(button, true);
    Desktop()->MouseButton(button, false);
  }
  pointAt(x, y);
  return EvalLuaString(kWatched[kButtons]) != before ? '+' : '-';
}

}  // namespace

std::string PressedKeys(const std::string& state) {
  const Row* row = RowOf(state);
  if (!row) return "keys " + state + ": no row";
  std::string cells(kColumns, '.');
  auto pressed = [&](Column c) { return row->cells[c] != '.'; };
  if (pressed(kSpeed)) cells[kSpeed] = Keys(kSpeed, {kS, kW});
  if (pressed(kRepair)) {
    const std::string before = EvalLuaString(kWatched[kRepair]);
    cells[kRepair] = Keys(kRepair, {kH});
    // A pack used where it should not be is put away, so that the rows
    // after this one see the key again.
    if (EvalLuaString(kWatched[kRepair]) != before)
      EvalLuaString("tostring(engine_Execute('items.repair_pack.events.onEndUse'))");
  }
  // C twice: the view back as it was.
  if (pressed(kView)) cells[kView] = Keys(kView, {kC, kC});
  if (pressed(kOrders)) {
    // The orders the keys give, counted on their way to the engine (whose
    // cool-downs would hide a second one).
    EvalLuaString(
        "tostring((function() keysOrders, keysExecute = 0, engine_Execute\n"
        "  engine_Execute = function(path, action, ...)\n"
        "    if path == 'player.followers' and action == 'sendCommand' then keysOrders = keysOrders + 1 end\n"
        "    return keysExecute(path, action, ...)\n"
        "  end end)())");
    cells[kOrders] = Keys(kOrders, {kF1, kF1 + 1, kF1 + 2, kF1 + 3, kF1 + 4});
    EvalLuaString("tostring((function() engine_Execute, keysExecute, keysOrders = keysExecute, nil, nil end)())");
  }
  if (pressed(kAnswers)) cells[kAnswers] = Keys(kAnswers, {kFour, kFive});
  if (pressed(kButtons)) cells[kButtons] = Buttons(row->button);
  return "keys " + state + ": " + cells;
}

void ExpectKeysAsTheReadmeSays(const std::string& text, std::initializer_list<const char*> states) {
  for (const char* state : states) {
    const Row* row = RowOf(state);
    ASSERT_NE(row, nullptr) << state;
    const std::string word = "keys " + std::string(state) + ": ";
    std::string cells = "(not reached)";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(word, 0) == 0) {
        cells = line.substr(word.size());
        break;
      }
    // The cells: S and W, H, C, F1 - F5, 4 and 5, the right and middle buttons.
    EXPECT_EQ(cells, row->cells) << state << "\n" << text;
  }
}

}  // namespace vltest
