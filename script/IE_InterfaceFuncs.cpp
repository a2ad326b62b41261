// Script functions of the interface: the command language and the short
// functions that address nodes by name or by handle.
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "ui/IE_iTools.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/misc.h"
#include "ui/IE_ImageNode.h"

namespace {

// engine_Desktop, set, run: every argument is one text of the command.
int EngineDesktop(lua_State* L) {
  // A command may change anything the interface shows.
  NoteInterfaceChange();
  const int n = lua_gettop(L);
  try {
    if (n < 1 || !iTools()) throw std::runtime_error("no command");
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) texts.push_back(LuaArgText(L, i));
    bool fault = false;
    iTools()->RunScript(fault, texts);
    if (fault) {
      std::string script;
      for (const std::string& t : texts) script += " " + t;
      ReportError("engine_Desktop fault: script = " + script, "m");
    }
  } catch (const std::exception&) {
    ReportError("engine_Desktop fault. fucking lua...", "mhl");
  }
  return 0;
}

TSimpleNode* NodeByName(lua_State* L, const char* missing) {
  bool fault = false;
  TSimpleNode* node = iTools() ? iTools()->FindNode(fault, LuaArgText(L, 1)) : nullptr;
  if (!node) ReportError(missing, "mhl");
  return node;
}

// A node is handed to the scripts as its registry handle, in the "$" form
// the handle functions read back.
int GetHex(lua_State* L) {
  TSimpleNode* node = NodeByName(L, "fucking engine_InterfaceGetHex fault...");
  if (!node) return 0;
  const std::string hex = HandleToScriptHex(HandleRegistry().HandleOf(node));
  lua_pushlstring(L, hex.data(), hex.size());
  return 1;
}

int GetVisible(lua_State* L) {
  TSimpleNode* node = NodeByName(L, "fucking engine_InterfaceGetVisible fault...");
  if (!node) return 0;
  TSensNode* sens = node->AsSens();
  lua_pushnumber(L, sens && sens->Visible() ? 1 : 0);
  return 1;
}

// The live node of type T behind the handle argument; anything else is
// reported (the game goes on) and the function does nothing.
template <class T>
T* NodeByHandle(lua_State* L, const char* function) {
  const std::string text = LuaArgText(L, 1);
  T* node = ObjectFromHandleText<T>(text);
  if (!node || node->IsReleased()) {
    ReportError(std::string(function) + " fault: no interface node for the handle " + text, "m");
    return nullptr;
  }
  return node;
}

int SetFastVisible(lua_State* L) {
  if (TSensNode* node = NodeByHandle<TSensNode>(L, "setfast_visible"))
    node->SetVisible(RoundHalfEven(lua_tonumber(L, 2)) == 1);
  return 0;
}

int GetFastVisible(lua_State* L) {
  TSensNode* node = NodeByHandle<TSensNode>(L, "getfast_visible");
  if (!node) return 0;
  lua_pushnumber(L, node->Visible() ? 1 : 0);
  return 1;
}

int SetFastText(lua_State* L) {
  if (TLabelNode* node = NodeByHandle<TLabelNode>(L, "setfast_text")) node->SetText(LuaArgText(L, 2));
  return 0;
}

int GetFastText(lua_State* L) {
  TLabelNode* node = NodeByHandle<TLabelNode>(L, "getfast_text");
  if (!node) return 0;
  const std::string& text = node->GetText();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

const EngineFunction kInterfaceFunctions[] = {
    {"engine_Desktop", LuaEntry<EngineDesktop>},  {"set", LuaEntry<EngineDesktop>},
    {"run", LuaEntry<EngineDesktop>},             {"get_hex", LuaEntry<GetHex>},
    {"get_visible", LuaEntry<GetVisible>},        {"setfast_visible", LuaEntry<SetFastVisible>},
    {"setfast_text", LuaEntry<SetFastText>},      {"getfast_text", LuaEntry<GetFastText>},
    {"getfast_visible", LuaEntry<GetFastVisible>},
};
}  // namespace

EngineFunctionGroup InterfaceFunctions() { return kInterfaceFunctions; }
