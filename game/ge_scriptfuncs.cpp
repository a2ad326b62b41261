// The script functions of the object tree: create, delete, test, read and
// write nodes, re-parent, list children, paths and handles, actions, and the
// Lua mirror of subtrees.
#include "game/ge_scriptfuncs.h"

#include <string_view>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/local.h"
#include "core/misc.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_pools.h"
#include "core/LuaArgs.h"

namespace {

TBaseGameObject* ParentOrRoot(const std::string& path) {
  return path.empty() ? GameRoot() : GetObjectByPath(path);
}

// While a data file from outside is read, a node its loader asks for that
// the tree refuses is not made, and the reader refuses the file: the game
// goes on. Notes what was refused; true when such a file is being read.
struct TRefusedInDataFile {};

bool InDataFile(const std::string& refused) {
  if (TTreeLoad::Refuse(refused)) return true;
  TValueErrorScope* scope = TValueErrorScope::Current();
  if (scope) scope->Note(refused);
  return scope != nullptr;
}

// The class of a new child: the third argument, else the parent's default
// child class, else TBaseGameObject; an unknown name is reported.
const TGameClass* ChildClass(const TScriptArgs& args, TBaseGameObject* parent) {
  std::string_view name = parent->DefaultChildClass();
  if (name.empty()) name = "TBaseGameObject";
  if (args.Count() > 2) name = args.Text(3);
  const TGameClass* cls = FindGameClass(name);
  if (!cls) {
    if (InDataFile("holds a node of the unknown class \"" + ReportExcerpt(std::string(name)) + "\"")) throw TRefusedInDataFile{};
    ReportError("Класс " + std::string(name) + " не зарегистрирован", "mhl");
    throw EScriptArgError("unknown class");
  }
  return cls;
}

// A request the tree refuses: reported, and nothing changes.
[[noreturn]] void Refuse(const std::string& text) {
  ReportError(text, "mhl");
  throw EScriptArgError(text);
}

// A new node the tree refuses (see TRefusedInDataFile).
[[noreturn]] void RefuseNew(const std::string& text) {
  if (InDataFile("holds a node the tree refuses: " + text)) throw TRefusedInDataFile{};
  Refuse(text);
}

// Why the node may not leave its place (be deleted or moved); "" when it may.
const char* FixedInPlace(TBaseGameObject* n) {
  if (n == GameRoot() || n->IsSystemNode()) return " is a system node";
  if (n->IsPart()) return " is a part of its parent";
  return "";
}

// Refuses a new child named name under parent: a node without a child list,
// a game list of the engine's entries, or a second node of a system node's name.
void CheckNewPlace(const std::string& function, TBaseGameObject* parent, const std::string& name) {
  const bool refused = !parent->Children() || parent->IsEntryList() || (parent == GameRoot() && SystemNode(name));
  if (!refused) return;
  if (TTreeLoad::Refuse("holds a node " + ReportExcerpt(name) + " that " + parent->GetChainName() + " cannot hold"))
    throw TRefusedInDataFile{};
  const std::string head = function + " error: " + parent->GetChainName();
  if (!parent->Children()) RefuseNew(head + " ,класс " + parent->ClassName() + " не может содержать " + name);
  if (parent->IsEntryList()) RefuseNew(head + " holds only the engine's entries");
  if (parent == GameRoot() && SystemNode(name))
    RefuseNew(function + " error: _G already holds the system node " + name);
}

// The template of a new node (fourth argument), or null. A template that is
// the new node's parent or one of its ancestors would copy into itself without end.
TBaseGameObject* Template(const TScriptArgs& args, TBaseGameObject* parent) {
  if (args.Count() <= 3) return nullptr;
  TBaseGameObject* tmpl = GetObjectByPath(args.Text(4));
  if (tmpl && (tmpl == parent || tmpl->IsAncestorOf(parent)))
    RefuseNew(args.Function() + " error: template " + tmpl->GetChainName() + " holds the new node's parent " +
              parent->GetChainName());
  return tmpl;
}

// Creates a node as engine_AddVar and engine_AddCashedVar do, after every
// argument was checked: a refused request creates nothing.
template <class Make>
int AddNode(lua_State* L, const char* function, Make&& make) {
  TScriptArgs args(L, function);
  TBaseGameObject* parent = ParentOrRoot(args.Text(1));
  if (!parent) return 0;
  try {
    const TGameClass* cls = ChildClass(args, parent);
    TBaseGameObject* tmpl = Template(args, parent);
    CheckNewPlace(function, parent, args.Text(2));
    if (TTreeLoad::RefusesClass(*cls, args.Text(2))) throw TRefusedInDataFile{};
    TBaseGameObject* node = make(*cls, args.Text(2), parent);
    // A load keeps the name's string: its mirror and what it tells of the
    // node push it again without looking it up.
    TTreeLoad::KeepName(node, L, 2);
    if (tmpl) tmpl->CopyTo(node);
  } catch (const TRefusedInDataFile&) {
  }
  return 0;
}

int AddVar(lua_State* L) {
  return GuardScriptBody("engine_AddVar error: AV", [&] {
    return AddNode(L, "engine_AddVar", [](const TGameClass& cls, const std::string& name, TBaseGameObject* parent) {
      return cls.create(name, parent);
    });
  });
}

int AddCashedVar(lua_State* L) {
  return GuardScriptBody("engine_AddCashedVar error: AV", [&] {
    return AddNode(L, "engine_AddCashedVar",
                   [](const TGameClass& cls, const std::string& name, TBaseGameObject* parent) {
                     if (!ObjManagers()) ObjManagers() = new TObjManagersManager();
                     TBaseGameObject* node = ObjManagers()->getObject(cls);
                     node->InitFromPool(name, parent);
                     return node;
                   });
  });
}

int DelVar(lua_State* L) {
  return GuardScriptBody("engine_DelVar error: AV", [&] {
    TScriptArgs args(L, "engine_DelVar");
    TBaseGameObject* n = GetObjectByPath(args.Text(1));
    if (!n) return 0;
    if (const char* why = FixedInPlace(n); *why) Refuse("engine_DelVar error: " + n->GetChainName() + why);
    n->Destroy();
    return 0;
  });
}

int IsVar(lua_State* L) {
  return GuardScriptBody("engine_IsVar error: AV", [&] {
    TScriptArgs args(L, "engine_IsVar");
    TBaseGameObject* n = FindObjectByPath(args.Text(1));
    lua_pushnumber(L, n && !n->IsDeleted() ? 1 : 0);
    return 1;
  });
}

int SetVar(lua_State* L) {
  return GuardScriptBody("engine_SetVar error: AV", [&] {
    TScriptArgs args(L, "engine_SetVar");
    if (args.Count() != 2) {
      ReportError("engine_SetVar error: lua_gettop(L)<>2", "mhl");
      throw EScriptArgError("engine_SetVar");
    }
    TBaseGameObject* n = GetObjectByPath(args.Text(1));
    if (!n) return 0;
    // A value with no text (a table, a function, a boolean) is no value of
    // any node: the node keeps its value and the call costs a report, not
    // the game. nil stays the empty text.
    if (const int kind = lua_type(L, 2); kind != LUA_TSTRING && kind != LUA_TNUMBER && kind != LUA_TNIL) {
      const std::string what = std::string("a ") + lua_typename(L, kind);
      if (TTreeLoad::Reading()) TTreeLoad::WrongValue(n, what);
      else ReportError("engine_SetVar error: " + n->GetPath() + " cannot hold " + what, "m");
      return 0;
    }
    // A number its node cannot hold (no number, not finite, past the type's
    // range: a save's value the scripts pass on) leaves the node as it was
    // and costs a report, not the game.
    // While a shared file is read, the load is refused instead.
    if (!TTreeLoad::TakesValue(n, args.Text(2))) return 0;
    TValueErrorScope values;
    n->stringUpdate(args.Text(2));
    if (values.Failed() && TTreeLoad::Reading()) TTreeLoad::WrongValue(n, values.FirstValue());
    else if (values.Failed())
      ReportError("engine_SetVar error: " + n->GetPath() + " cannot hold \"" + ReportExcerpt(args.Text(2)) + "\"",
                  "m");
    return 0;
  });
}

TBaseGameObject* ExistingNode(const TScriptArgs& args) {
  TBaseGameObject* n = FindObjectByPath(args.Text(1));
  if (!n) {
    ReportError(args.Function() + " error: элемента " + args.Text(1) + " не существует", "mhl");
    throw EScriptArgError(args.Function());
  }
  return n;
}

int GetVar(lua_State* L) {
  return GuardScriptBody("engine_GetVar error: AV", [&] {
    TScriptArgs args(L, "engine_GetVar");
    const std::string value = ExistingNode(args)->stringValue();
    lua_pushlstring(L, value.data(), value.size());
    return 1;
  });
}

int GetHex(lua_State* L) {
  return GuardScriptBody("engine_GetHex error: AV", [&] {
    TScriptArgs args(L, "engine_GetHex");
    TBaseGameObject* n = GetObjectByPath(args.Text(1));
    lua_pushstring(L, HandleTextOf(n).c_str());
    return 1;
  });
}

// The game object of a handle argument; an unknown handle is a fault.
TBaseGameObject* NodeOfHandle(const TScriptArgs& args, const std::string& label, const char* fault) {
  auto* n = dynamic_cast<TBaseGameObject*>(ObjectFromHandleArg(args.Text(1), label));
  if (!n) {
    ReportError(fault, "mhl");
    throw EScriptArgError(fault);
  }
  return n;
}

// A handle that names no object (a text that is no handle, 0, an object
// gone) is the script's mistake: it costs a report, and the path is empty.
int GetPath(lua_State* L) {
  return GuardScriptBody("engine_GetPath error: AV", [&] {
    TScriptArgs args(L, "engine_GetPath");
    TBaseGameObject* n = nullptr;
    {
      TValueErrorScope notAHandle;
      n = dynamic_cast<TBaseGameObject*>(ObjectFromHandleArg(args.Text(1), "engine_GetPath error:"));
    }
    if (!n) {
      ReportError("engine_GetPath error: the handle \"" + VisibleText(ReportExcerpt(args.Text(1))) +
                      "\" names no object",
                  "m");
      lua_pushstring(L, "");
      return 1;
    }
    lua_pushstring(L, n->GetPath().c_str());
    return 1;
  });
}

int GetId(lua_State* L) {
  return GuardScriptBody("engine_GetId error: AV", [&] {
    TScriptArgs args(L, "engine_GetId");
    const std::string& name = NodeOfHandle(args, "engine_GetId", "engine_GetId error: AV")->Name();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
  });
}

int Execute(lua_State* L) {
  return GuardScriptBody("engine_Execute error: AV", [&] {
    TScriptArgs args(L, "engine_Execute");
    return ExistingNode(args)->Execute(L);
  });
}

int SetParent(lua_State* L) {
  return GuardScriptBody("engine_SetParent error: AV", [&] {
    TScriptArgs args(L, "engine_SetParent");
    TBaseGameObject* n = GetObjectByPath(args.Text(1));
    TBaseGameObject* parent = n ? GetObjectByPath(args.Text(2)) : nullptr;
    if (!n || !parent || parent == n->Parent()) return 0;
    if (const char* why = FixedInPlace(n); *why) Refuse("engine_SetParent error: " + n->GetChainName() + why);
    CheckNewPlace("engine_SetParent", parent, n->Name());
    // A move under the node itself is refused by SetParent.
    n->SetParent(parent);
    return 0;
  });
}

// The names go in as Lua string literals, so the text always reads back.
int GetTable(lua_State* L) {
  return GuardScriptBody("engine_GetTable error: AV", [&] {
    TScriptArgs args(L, "engine_GetTable");
    std::string s = "{";
    if (TBaseGameObject* n = GetObjectByPath(args.Text(1))) {
      int it;
      TBaseGameObject* child;
      n->EnumFirst(it);
      while (n->EnumNext(it, child)) s += LuaLongOrQuoted(child->Name()) + ",";
    }
    s += "}";
    lua_pushlstring(L, s.data(), s.size());
    return 1;
  });
}

// Spawns from a space-object pattern under the parent (empty path: the root).
int SpawnVar(lua_State* L) {
  return GuardScriptBody("engine_SpawnVar error: AV", [&]() -> int {
    TScriptArgs args(L, "engine_SpawnVar");
    TBaseGameObject* pattern = GetObjectByPath(args.Text(1));
    TBaseGameObject* parent = ParentOrRoot(args.Text(2));
    if (!pattern || !parent) return 0;
    void* spawn = nullptr;
    if (pattern->QueryInterface(IID_ISpaceObjectPattern, &spawn) != S_OK || !spawn)
      Refuse("engine_SpawnVar error: " + pattern->GetChainName() + " is no space-object pattern");
    static_cast<ISpaceObjectPattern*>(spawn)->Spawn(parent, args.Text(3));
    return 0;
  });
}

template <void (TBaseGameObject::*Op)(const std::string&)>
int PathAndText(lua_State* L, const char* function, const char* fault) {
  return GuardScriptBody(fault, [&] {
    TScriptArgs args(L, function);
    if (TBaseGameObject* n = GetObjectByPath(args.Text(1))) (n->*Op)(args.Text(2));
    return 0;
  });
}

int SaveToFile(lua_State* L) {
  return PathAndText<&TBaseGameObject::SaveToFile>(L, "engine_SaveToFile", "engine_SaveToFile error: AV");
}
int LoadFromFile(lua_State* L) {
  return PathAndText<&TBaseGameObject::LoadFromFile>(L, "engine_LoadFromFile", "engine_LoadFromFile error: AV");
}
int UpdateToScript(lua_State* L) {
  return PathAndText<&TBaseGameObject::UpdateToScript>(L, "engine_UpdateToScript", "engine_UpdateToScript error: AV");
}
int UpdateToEngine(lua_State* L) {
  return PathAndText<&TBaseGameObject::UpdateToEngine>(L, "engine_UpdateToEngine", "engine_UpdateToEngine error: AV");
}

}  // namespace

EngineFunctionGroup ObjectTreeFunctions() {
  static const EngineFunction functions[] = {
      {"engine_AddVar", LuaEntry<AddVar>},
      {"engine_AddCashedVar", LuaEntry<AddCashedVar>},
      {"engine_DelVar", LuaEntry<DelVar>},
      {"engine_IsVar", LuaEntry<IsVar>},
      {"engine_SetVar", LuaEntry<SetVar>},
      {"engine_GetVar", LuaEntry<GetVar>},
      {"engine_GetHex", LuaEntry<GetHex>},
      {"engine_GetPath", LuaEntry<GetPath>},
      {"engine_GetId", LuaEntry<GetId>},
      {"engine_Execute", LuaEntry<Execute>},
      {"engine_SetParent", LuaEntry<SetParent>},
      {"engine_GetTable", LuaEntry<GetTable>},
      {"engine_SpawnVar", LuaEntry<SpawnVar>},
      {"engine_SaveToFile", LuaEntry<SaveToFile>},
      {"engine_LoadFromFile", LuaEntry<LoadFromFile>},
      {"engine_UpdateToScript", LuaEntry<UpdateToScript>},
      {"engine_UpdateToEngine", LuaEntry<UpdateToEngine>},
  };
  return functions;
}
