/*
 * Answers the scripts' requests about campaign parts and mission objectives, and tells the scripts
 * in turn what to show. The Execute methods take an action name and its arguments from the Lua
 * stack, change the tree of nodes, and pass script calls to TTreeLoad::Tell, which holds them back
 * while a load is open. The current part is not kept here but in the player's "curPartId". An
 * objective read from a mirror takes a shorter path: ReadMirror notes the Lua value being read,
 * and setValue then tells the scripts by kept string numbers instead of copies.
 */
#include "game/ge_parts.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <type_traits>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/EngineCalls.h"
#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"

namespace {

// Null when there is no player node or its "curPartId" is not a text, so callers test it before
// use.
TGameObjectStringParam* CurPartId() {
  TBaseGameObject* player = SystemNode("player");
  return player ? dynamic_cast<TGameObjectStringParam*>(player->Find("curPartId")) : nullptr;
}

// function: a name of the list, held for the program's whole run.
void CallScript(TScriptFunction function, std::vector<std::string> arguments) {
  // The closure owns the arguments because the call may run after the caller's strings are gone;
  // the Lua machine is looked up only then, for the same reason.
  TTreeLoad::Tell([function, arguments = std::move(arguments)] {
    if (LuaMachine()) LuaMachine()->Call(function, arguments);
  });
}

}  // namespace

// ---- parts ----

TGamePart::TGamePart(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGamePart::TGamePart(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// Both constructors run this, so a blank node has the same children as a named one. The three
// interface texts have no member and are reached by name.
void TGamePart::MakeChildren() {
  sceneId = Part(new TGameObjectStringParam("sceneId", this));
  locations = Part(new TBaseGameObjectList("locations", this));
  partNumber = Part(new TGameObjectIntParam("partNumber", this));
  for (const char* n : {"interfaceId", "loadingInterface", "toBlackInterface"}) Part(new TGameObjectStringParam(n, this));
}

TGamePartsList::TGamePartsList(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  SetDefaultChildClass("TGamePart");
}

TGamePartsList::TGamePartsList(TBlank b) : TBaseGameObjectList(b) { SetDefaultChildClass("TGamePart"); }

// Equal numbers go to the part listed first, and a part numbered 9999999 or more is not found.
TGamePart* TGamePartsList::FirstPart() const {
  TGamePart* best = nullptr;
  int32_t lowest = 9999999;
  if (Children())
    for (TBaseGameObject* c : *Children())
      if (auto* p = dynamic_cast<TGamePart*>(c); p && p->partNumber->Value() < lowest) {
        lowest = p->partNumber->Value();
        best = p;
      }
  return best;
}

// The list needs no order and the numbers may have gaps: after part 1, a list numbered 1, 5, 3
// first picks 5, then replaces it with 3. Parts sharing the given part's number are skipped. The
// part must not be null.
TGamePart* TGamePartsList::NextPart(TGamePart* part) const {
  TGamePart* best = nullptr;
  if (Children())
    for (TBaseGameObject* c : *Children())
      if (auto* p = dynamic_cast<TGamePart*>(c); p && p->partNumber->Value() > part->partNumber->Value() &&
                                                 (!best || p->partNumber->Value() < best->partNumber->Value()))
        best = p;
  if (!best) ReportError("TGamePartsList.getNextPart error: часть " + part->Name() + " -ПОСЛЕДНЯЯ!!!", "mhl");
  return best;
}

int TGamePartsList::Execute(lua_State* L) {
  TScriptArgs args(L, "TGamePartsList.Execute");
  const std::string& action = args.Text(2);
  if (action == "loadPart") {
    auto* part = dynamic_cast<TGamePart*>(Get(args.Text(3)));
    if (!part) return 0;
    CallScript("loadScene", {part->sceneId->Value(), ""});
    if (TGameObjectStringParam* cur = CurPartId()) cur->setValue(part->Name());
    return 0;
  }
  if (action == "getCurPartId") {
    const std::string id = CurPartId() ? CurPartId()->Value() : std::string();
    lua_pushlstring(L, id.data(), id.size());
    return 1;
  }
  if (action == "getNextPartId") {
    const std::string cur = CurPartId() ? CurPartId()->Value() : std::string();
    // An empty id, or one that names no part of this list, starts again from the first part; only
    // a known part moves on to the next.
    auto* current = cur.empty() ? nullptr : dynamic_cast<TGamePart*>(Find(cur));
    TGamePart* next = current ? NextPart(current) : FirstPart();
    // An empty list (or no part after the last one) answers an empty id.
    const std::string id = next ? next->Name() : std::string();
    lua_pushlstring(L, id.data(), id.size());
    return 1;
  }
  ReportError("TGamePartsList.Execute error: action- \"" + action + "\" не используется", "mhl");
  return 0;
}

// ---- objectives ----

namespace {

// The scripts told of an objective: its name and text held in place, pushed
// straight onto the stack (a load of many objectives tells each without a
// heap allocation of the call's own).
struct TObjectiveTold {
  TObjectiveTold(const std::string& name, const std::string& text) : nameAndText(name + text), nameBytes(name.size()) {}
  std::string nameAndText;
  size_t nameBytes;
  void operator()() const {
    if (TLuaMachine* lua = LuaMachine())
      lua->Call(scriptcall::kAddObjectiveReal, 2, [this](lua_State* L) {
        lua_pushlstring(L, nameAndText.data(), nameBytes);
        lua_pushlstring(L, nameAndText.data() + nameBytes, nameAndText.size() - nameBytes);
      });
  }
};
// With a 64-bit libstdc++ the string takes 32 bytes and the length 8, exactly 40. Two separate
// strings would not fit, hence the joined text: "obj1" and "Find" are held as "obj1Find" with 4,
// and split again when pushed.
static_assert(sizeof(TObjectiveTold) <= 40 && std::is_nothrow_move_constructible_v<TObjectiveTold>,
              "an objective's told call is held in place");

// The same call with the name and the text as Lua strings the load keeps.
struct TObjectiveToldKept {
  uint32_t name, text;
  void operator()() const {
    if (TLuaMachine* lua = LuaMachine())
      lua->Call(scriptcall::kAddObjectiveReal, 2, [this](lua_State* L) {
        // The call declares two arguments, so a string that can't be pushed is replaced by an
        // empty one to keep the stack count right.
        for (uint32_t kept : {name, text})
          if (!TTreeLoad::PushKept(L, kept)) lua_pushliteral(L, "");
      });
  }
};

// The Lua value an objective's ReadMirror reads, while it reads it (the
// one before is back however the read is left).
struct TReadText {
  TReadText(lua_State* state, int at);
  ~TReadText();
  TReadText(const TReadText&) = delete;
  TReadText& operator=(const TReadText&) = delete;
  lua_State* L;
  int index;
  const TReadText* outer;
};
const TReadText* readText = nullptr;
// Nested reads form a chain through outer, so these objects must end in reverse order of their
// making, as locals do.
TReadText::TReadText(lua_State* state, int at) : L(state), index(at), outer(std::exchange(readText, this)) {}
TReadText::~TReadText() { readText = outer; }

// The number of the kept Lua string of the text being read when it is the
// text v byte for byte; 0 when none.
uint32_t KeptReadText(const std::string& v) {
  // Numbers are turned away before lua_tolstring, which would change the value in place into a
  // string; they take the copying path.
  if (!readText || lua_type(readText->L, readText->index) != LUA_TSTRING) return 0;
  size_t len = 0;
  const char* s = lua_tolstring(readText->L, readText->index, &len);
  // The text being set may differ from the one being read, so only an exact match, zero bytes
  // included, may stand in for it.
  if (len != v.size() || std::memcmp(s, v.data(), len) != 0) return 0;
  return TTreeLoad::KeepString(readText->L, readText->index);
}

}  // namespace

// An empty text is stored without telling the scripts.
void TGameObjective::setValue(const std::string& v) {
  if (!v.empty()) {
    const uint32_t name = TTreeLoad::KeptName(this);
    // Both numbers are needed for the kept form, so the text is not kept when the name has none.
    const uint32_t text = name ? KeptReadText(v) : 0;
    if (text) TTreeLoad::Tell(TObjectiveToldKept{name, text});
    else TTreeLoad::Tell(TObjectiveTold{Name(), v});
  }
  TGameObjectStringParam::setValue(v);
}

void TGameObjective::ReadMirror(lua_State* L, int index) {
  // Must live until the base read returns, since setValue looks at it during that read.
  const TReadText reading(L, index);
  TGameObjectStringParam::ReadMirror(L, index);
}

TGameObjectives::TGameObjectives(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  SetDefaultChildClass("TGameObjective");
}

TGameObjectives::TGameObjectives(TBlank b) : TBaseGameObjectList(b) { SetDefaultChildClass("TGameObjective"); }

void TGameObjectives::Clear() {
  // Told before the nodes go and by the same route as the added objectives: a load clears first
  // and then reads new ones, which a later clear would wipe from the interface.
  TTreeLoad::Tell([] { CallScriptFunction(scriptcall::kClearObjectivesReal); });
  DestroyChildren();
}

int TGameObjectives::Execute(lua_State* L) {
  TScriptArgs args(L, "TGameObjectives.Execute");
  const std::string& action = args.Text(2);
  if (action == "add") {
    // Adding a name already listed changes that objective's text instead of making a second node.
    auto* o = dynamic_cast<TGameObjective*>(Find(args.Text(3)));
    if (!o) o = new TGameObjective(args.Text(3), this);
    o->setValue(args.Text(4));
  } else if (action == "done" || action == "failed") {
    TBaseGameObject* o = Get(args.Text(3));
    if (!o) return 0;
    // The name is copied from the script's argument, so the call does not depend on the node
    // destroyed next.
    CallScript(action == "done" ? TScriptFunction(scriptcall::kDoneObjectiveReal)
                                : TScriptFunction(scriptcall::kFailedObjectiveReal),
               {args.Text(3)});
    o->Destroy();
  } else if (action == "clear") {
    Clear();
  } else {
    ReportError("TGameObjectives.Execute error: action- \"" + action + "\" не используется", "mhl");
  }
  return 0;
}

// The names must match those given to SetDefaultChildClass above.
void RegisterPartClasses() {
  RegisterGameClass<TGamePart>("TGamePart");
  RegisterGameClass<TGamePartsList>("TGamePartsList");
  RegisterGameClass<TGameObjective>("TGameObjective");
  RegisterGameClass<TGameObjectives>("TGameObjectives");
}
