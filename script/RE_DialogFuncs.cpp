#include "script/RE_DialogFuncs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "game/ge_dialog.h"
#include "platform/ImageFile.h"

namespace {

void PushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

// A whole number a script function of the list gives, read from its text.
template <class... Args>
int32_t ScriptNumber(TScriptFunction function, const Args&... args) {
  return ads2i(ScriptFunctionText(function, args...), "");
}

// engine_LoadDialog(file, first, second). Its failures are reported for the
// error report and the game goes on.
int LoadDialog(lua_State* L) {
  TScriptArgs args(L, "engine_LoadDialog");
  if (args.Count() < 3) {
    ReportError("engine_LoadDialog fault - low params", "m");
    return 0;
  }
  const int code = GameDialog() ? GameDialog()->LoadDialog(args.Text(1), args.Text(2), args.Text(3))
                                : kDialogFileMissing;
  // The report names the file the dialog was looked for at.
  if (code != kDialogLoaded)
    ReportError("engine_LoadDialog fault - error code: " + std::to_string(code) + ", file: " +
                    (GameDialog() ? GameDialog()->Folder() : std::string()) + args.Text(1),
                "m");
  return 0;
}

// engine_GetDialog(choice): 0 reads the current record; n > 0 picks answer n
// first (the empty text when the dialog ends there). A bad choice is
// reported and gives no result.
int GetDialog(lua_State* L) {
  TScriptArgs args(L, "engine_GetDialog");
  int32_t choice = 0;
  if (!TryTextToInt(args.Text(1), choice) || choice == -1) {
    ReportError("engine_GetDialog fault - wrong param: " + args.Text(1), "m");
    return 0;
  }
  TGameDialog* dialog = GameDialog();
  if (!dialog || (choice > 0 && !dialog->SelectAnswer(choice - 1))) {
    PushText(L, "");
    return 1;
  }
  PushText(L, DialogRecordText(dialog->GetDialogData()));
  return 1;
}

int AttackActualityFn(lua_State* L) {
  TScriptArgs args(L, "engine_AttackActuality");
  lua_pushnumber(L, AttackActuality(args.Text(1), args.Text(2), args.Text(3)));
  return 1;
}

int BitMapList(lua_State* L) {
  TScriptArgs args(L, "engine_BitMapList");
  return GuardScriptBody("engine_BitMapList fault...", [&] {
    if (args.Count() < 1) {
      ReportError("engine_BitMapList fault - parameters not found", "mhl");
      return 0;
    }
    const std::string& command = args.Text(1);
    if (command == "CLEAR") {
      BitmapList().Clear();
    } else if (command == "ADD") {
      if (args.Count() < 2) {
        ReportError("engine_BitMapList fault - filename not found", "mhl");
        return 0;
      }
      BitmapList().LoadBitMap(DataRoot + BackslashToSlash(args.Text(2)));
    } else if (command == "GET") {
      ReportError(" Команда engine_BitMapList(GET) временно отключена ...", "mhl");
    } else {
      ReportError("engine_BitMapList fault - unknow command: " + command, "mhl");
    }
    return 0;
  });
}

}  // namespace

std::string DialogRecordText(const TDialogData& data) {
  std::string s = "NPCName=" + data.npc.name + "^" + "NPCDuty=" + data.npc.duty + "^" + "NPCHead=" + data.npc.head +
                  "^" + "NPCCue=" + data.cue + "^";
  for (size_t i = 0; i < data.answers.size(); ++i)
    s += "Answer_" + std::to_string(i + 1) + "=" + data.answers[i].text + "^";
  return s;
}

float AttackActuality(const std::string& attacker, const std::string& target, const std::string& distance) {
  // 1-3. Loyalty and reputation: no attack while their sum is not negative.
  const int32_t loyalty = ScriptNumber("getAlParam", attacker, "loyalty");
  const int32_t loyaltyTerm = loyalty >= 50 ? -50 : loyalty - 150;
  const std::string fraction = ScriptFunctionText("getShipFraction", target);
  const int32_t reputation = ScriptNumber("getShipFractRep", attacker, fraction);
  const int32_t sum = loyaltyTerm + reputation;
  if (sum >= 0) return 0;
  // 4. The sensibility of the ship that looks (an alternative object when set).
  const std::string alt = ScriptFunctionText("getAlParam", attacker, "altObj");
  const int32_t sensibility = ScriptNumber("getRoundShipParamVar", alt.empty() ? attacker : alt, "sensibility", "cur");
  // 5. What it sees of the target at that distance, in Lua's arithmetic:
  // the distance as the scripts read its text, and the result's text as
  // Lua writes a number ("" when the invisibility is no number).
  const double far = std::strtod(ScriptFloatText(ads2f(distance, "2354") / 500).c_str(), nullptr);
  std::string seen;
  if (LuaMachine() && LuaMachine()->State())
    if (const std::optional<double> invisibility =
            LuaMachine()->CallForNumber("getRoundShipParamVar", target, "invisibility", "cur")) {
      char text[64];
      std::snprintf(text, sizeof text, LUA_NUMBER_FMT, sensibility - *invisibility - far);
      seen = text;
    }
  float visible = ads2f(seen, "");
  if (visible <= 0) return 0;
  // 6.
  visible = std::min(visible, 100.0f);
  return (visible - static_cast<float>(sum)) - ads2f(distance, "4563") / 1000;
}

void TBitmapList::LoadBitMap(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!platform::ReadFileBytes(path, bytes)) {
    ReportError("TBitmapList.LoadBitMap fault - wrong filename: " + path, "mhl");
    return;
  }
  Entry e{path, {}};
  platform::ImageInfo info;
  std::string why;
  if (!platform::DecodeImage(bytes, e.image, info, &why)) {
    ReportError("TBitmapList.LoadBitMap fault - not an image: " + path + ": " + why, "mhl");
    return;
  }
  entries_.push_back(std::move(e));
}

const TBitmapList::Entry* TBitmapList::GetBMap(int index) const {
  if (index < 0 || index >= Count()) {
    ReportError("TBitmapList.GetBMap fault - wrong index: " + std::to_string(index), "mhl");
    return nullptr;
  }
  return &entries_[index];
}

TBitmapList& BitmapList() {
  static TBitmapList list;
  return list;
}

EngineFunctionGroup DialogFunctions() {
  static const EngineFunction functions[] = {
      {"engine_AttackActuality", LuaEntry<AttackActualityFn>},
      {"engine_LoadDialog", LuaEntry<LoadDialog>},
      {"engine_GetDialog", LuaEntry<GetDialog>},
      {"engine_BitMapList", LuaEntry<BitMapList>},
  };
  return functions;
}
