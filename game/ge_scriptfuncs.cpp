// The script functions of the object tree: create, delete, test, read and
// write nodes, re-parent, list children, paths and handles, actions, and the
// Lua mirror of subtrees.
#include "game/ge_scriptfuncs.h"

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "script/RE_LUA.h"
#include "game/ge_objects.h"
#include "game/ge_pools.h"
#include "script/RE_LuaArgs.h"

namespace {

TBaseGameObject* ParentOrRoot(const std::string& path) {
  return path.empty() ? GameRoot() : GetObjectByPath(path);
}

// The class of a new child: the third argument, else the parent's default
// child class, else TBaseGameObject; an unknown name is reported.
const TGameClass* ChildClass(const TScriptArgs& args, TBaseGameObject* parent) {
  std::string name = parent->DefaultChildClass().empty() ? "TBaseGameObject" : parent->DefaultChildClass();
  if (args.Count() > 2) name = args.Text(3);
  const TGameClass* cls = FindGameClass(name);
  if (!cls) {
    ReportError("Класс " + name + " не зарегистрирован", "mhl");
    throw EScriptArgError("unknown class");
  }
  return cls;
}

void CopyTemplate(const TScriptArgs& args, TBaseGameObject* node) {
  if (args.Count() > 3)
    if (TBaseGameObject* tmpl = GetObjectByPath(args.Text(4))) tmpl->CopyTo(node);
}

int AddVar(lua_State* L) {
  return GuardScriptBody("engine_AddVar error: AV", [&] {
    TScriptArgs args(L, "engine_AddVar");
    TBaseGameObject* parent = ParentOrRoot(args.Text(1));
    if (!parent) return 0;
    TBaseGameObject* node = ChildClass(args, parent)->create(args.Text(2), parent);
    CopyTemplate(args, node);
    return 0;
  });
}

int AddCashedVar(lua_State* L) {
  return GuardScriptBody("engine_AddCashedVar error: AV", [&] {
    TScriptArgs args(L, "engine_AddCashedVar");
    TBaseGameObject* parent = ParentOrRoot(args.Text(1));
    if (!parent) return 0;
    const TGameClass* cls = ChildClass(args, parent);
    if (!ObjManagers()) ObjManagers() = new TObjManagersManager();
    TBaseGameObject* node = ObjManagers()->getObject(*cls);
    node->InitFromPool(args.Text(2), parent);
    CopyTemplate(args, node);
    return 0;
  });
}

int DelVar(lua_State* L) {
  return GuardScriptBody("engine_DelVar error: AV", [&] {
    TScriptArgs args(L, "engine_DelVar");
    if (TBaseGameObject* n = GetObjectByPath(args.Text(1))) n->Destroy();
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
    if (TBaseGameObject* n = GetObjectByPath(args.Text(1))) n->stringUpdate(args.Text(2));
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

int GetPath(lua_State* L) {
  return GuardScriptBody("engine_GetPath error: AV", [&] {
    TScriptArgs args(L, "engine_GetPath");
    lua_pushstring(L, NodeOfHandle(args, "engine_GetPath error:", "engine_GetPath error: AV")->GetPath().c_str());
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
    if (n && parent) n->SetParent(parent);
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

// Space-object patterns are not part of the tree yet: no node can spawn.
int SpawnVar(lua_State* L) {
  return GuardScriptBody("engine_SpawnVar error: AV", [&]() -> int {
    TScriptArgs args(L, "engine_SpawnVar");
    GetObjectByPath(args.Text(1));
    ReportError("engine_SpawnVar error: AV", "mhl");
    throw EScriptArgError("engine_SpawnVar");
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
