// Files players share (saves, profile settings, camera tracks) read into the
// tree: the whole file is judged against the tree before anything changes,
// then the game's loader (the script function loadData) applies it.
#include <cctype>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <unordered_set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/DataEventText.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/ge_system.h"
#include "core/misc.h"
#include "game/ge_ai.h"
#include "game/ge_camtracks.h"
#include "game/ge_events.h"
#include "game/ge_fractions.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "platform/MappedFile.h"
#include "platform/ReplacingWrite.h"

namespace {

// A key the loader takes as a node's name (as the scripts' plainName).
bool PlainName(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// An entry that the load drops before the loader runs: one that appeared
// after the file was written (a kill's statistics entry, a var the scripts
// added). It is no part of its parent, which is a plain list (so nothing of
// the parent refers to it), and the file holds the list's table without it.
bool Unheld(const TBaseGameObject& list, const TBaseGameObject& entry, const TDataValue& listTable) {
  return !entry.IsPart() && typeid(list) == typeid(TBaseGameObjectList) && !listTable.Field(entry.Name());
}

// Calls f(child, its table in the file or null) for each live child of the
// node that the file's table at the node keeps.
template <class F>
void EachHeldChild(TBaseGameObject& n, const TDataValue& t, F&& f) {
  if (!n.Children()) return;
  for (TBaseGameObject* c : *n.Children())
    if (c && c->Parent() == &n && !c->IsDeleted() && !Unheld(n, *c, t)) {
      const TDataValue* field = t.Field(c->Name());
      f(*c, field && field->kind == TDataValue::kTable ? field : nullptr);
    }
}

// The entries the load drops under the node, whose table in the file is t.
void CollectUnheld(TBaseGameObject& n, const TDataValue& t, std::vector<TBaseGameObject*>& out) {
  if (!n.Children()) return;
  for (TBaseGameObject* c : *n.Children())
    if (c && c->Parent() == &n && !c->IsDeleted() && Unheld(n, *c, t)) out.push_back(c);
  EachHeldChild(n, t, [&](TBaseGameObject& c, const TDataValue* field) {
    if (field) CollectUnheld(c, *field, out);
  });
}

// Walks a file's value as the loader will: the nodes it makes in lists that
// the read finds empty (fillEmptyLists / addNodes of the scripts, and the
// entries a camera list makes), then every value it sets (UpdateToEngine).
// The tree is only looked at: a node the read would make is stood for by a
// blank of its class, which no list holds.
class TDataJudge {
 public:
  explicit TDataJudge(std::initializer_list<const TBaseGameObject*> emptied) : emptied_(emptied) {}
  ~TDataJudge() {
    for (TBaseGameObject* b : blanks_) b->FreeSubtree();
  }
  TDataJudge(const TDataJudge&) = delete;
  TDataJudge& operator=(const TDataJudge&) = delete;

  bool Judge(TBaseGameObject* target, const TDataValue& value) {
    Node* root = NodeOf(target);
    if (value.kind != TDataValue::kTable) return Refuse("holds no table");
    std::vector<TBaseGameObject*> unheld;
    if (!root->emptied) CollectUnheld(*target, value, unheld);
    for (TBaseGameObject* u : unheld)
      if (!IsEmptied(u->Parent())) dropped_.insert(u);
    return Fill(*root, value) && Values(*root, &value, "");
  }
  std::string why;

 private:
  struct Node {
    TBaseGameObject* model = nullptr;
    bool emptied = false;  // the read finds it without children
    std::vector<std::pair<std::string, Node*>> added;
    std::unordered_map<std::string, Node*> addedByName;
  };

  bool IsEmptied(const TBaseGameObject* model) const {
    for (const TBaseGameObject* e : emptied_)
      if (e == model) return true;
    return false;
  }
  bool Live(const TBaseGameObject* c) const { return c && !c->IsDeleted() && !dropped_.count(c); }

  Node* NodeOf(TBaseGameObject* model) {
    auto [it, made] = nodes_.try_emplace(model, nullptr);
    if (made) {
      owned_.push_back(std::make_unique<Node>());
      it->second = owned_.back().get();
      it->second->model = model;
      it->second->emptied = IsEmptied(model);
    }
    return it->second;
  }

  // The child of that name as the loader sees it (engine_IsVar), or null.
  Node* Find(Node& n, const std::string& name) {
    if (auto it = n.addedByName.find(name); it != n.addedByName.end()) return it->second;
    if (n.emptied) return nullptr;
    TBaseGameObject* c = n.model->Find(name);
    return Live(c) ? NodeOf(c) : nullptr;
  }

  // engine_GetTable gives "{}".
  bool IsEmpty(const Node& n) const {
    if (!n.added.empty()) return false;
    if (n.emptied) return true;
    int it;
    TBaseGameObject* c;
    n.model->EnumFirst(it);
    while (n.model->EnumNext(it, c))
      if (!dropped_.count(c)) return false;
    return true;
  }

  template <class F>
  bool EachChild(Node& n, F&& f) {
    if (!n.emptied) {
      int it;
      TBaseGameObject* c;
      n.model->EnumFirst(it);
      while (n.model->EnumNext(it, c))
        if (!dropped_.count(c) && !f(c->Name(), *NodeOf(c))) return false;
    }
    for (auto& [name, node] : n.added)
      if (!f(name, *node)) return false;
    return true;
  }

  bool Refuse(const std::string& text) {
    why = text;
    return false;
  }

  // engine_AddVar of the class under the node; null when the tree refuses it.
  Node* Create(Node& parent, const std::string& name, const std::string& className) {
    const TGameClass* cls = FindGameClass(className);
    if (!cls || !cls->createBlank) {
      Refuse("holds a node of the unknown class \"" + ReportExcerpt(className) + "\"");
      return nullptr;
    }
    TBaseGameObject* p = parent.model;
    if (!p->Children() || p->IsEntryList() || (p == GameRoot() && SystemNode(name))) {
      Refuse("holds a node " + ReportExcerpt(name) + " that " + p->GetChainName() + " cannot hold");
      return nullptr;
    }
    blanks_.push_back(cls->createBlank());
    // The objects of the world come from the game's own scenes: one made by
    // a file would enter the world without what it needs there.
    void* meshed = nullptr;
    if (blanks_.back()->QueryInterface(IID_IGameMeshedObject, &meshed) == S_OK) {
      Refuse("holds " + ReportExcerpt(name) + ", an object of the world (" + className + ")");
      return nullptr;
    }
    owned_.push_back(std::make_unique<Node>());
    Node* node = owned_.back().get();
    node->model = blanks_.back();
    parent.added.emplace_back(name, node);
    parent.addedByName[name] = node;
    return node;
  }

  // fillEmptyLists.
  bool Fill(Node& n, const TDataValue& t) {
    if (IsEmpty(n)) return AddNodes(n, t);
    for (const auto& [name, value] : t.fields)
      if (PlainName(name) && value.kind == TDataValue::kTable)
        if (Node* c = Find(n, name); c && !Fill(*c, value)) return false;
    return true;
  }

  // addNodes.
  bool AddNodes(Node& n, const TDataValue& t) {
    for (const auto& [name, value] : t.fields) {
      if (!PlainName(name) || name == "engineType") continue;
      const TDataValue* type = value.Field("engineType");
      if (value.kind == TDataValue::kTable && type && type->kind == TDataValue::kString) {
        Node* c = Find(n, name);
        if (!c && !(c = Create(n, name, type->text))) return false;
        if (!AddNodes(*c, value)) return false;
      } else if (value.IsText() && !Find(n, name)) {
        const std::string& cls = n.model->DefaultChildClass();
        if (!Create(n, name, cls.empty() ? "TBaseGameObject" : cls)) return false;
      }
    }
    return true;
  }

  // UpdateToEngine; t is the value at the node's path (null: none).
  bool Values(Node& n, const TDataValue* t, const std::string& path) {
    if (++visited_ > kDataReadNodes) return Refuse("reaches more than " + std::to_string(kDataReadNodes) + " nodes");
    TBaseGameObject* m = n.model;
    if (dynamic_cast<TGameObjectIntNonSavedParam*>(m) || dynamic_cast<TGameObjectFreeLink*>(m) ||
        dynamic_cast<TGameObjectBaseAIModel*>(m))
      return true;
    if (dynamic_cast<TGameObjectBaseParam*>(m)) {
      const std::string text = t && t->IsText() ? t->text : std::string();
      // A link names its object in a table: one without a table could take
      // no name (a fraction link finds the game's fractions itself).
      if (auto* link = dynamic_cast<TGameObjectLinkParam*>(m);
          link && !link->linkTable && !(dynamic_cast<TFractionLink*>(m) && SystemNode("fractions")))
        return Refuse("holds a link " + (path.empty() ? std::string("node") : path) + " that names no table");
      int32_t i = 0;
      double f = 0;
      if ((dynamic_cast<TGameObjectIntParam*>(m) && !TryTextToInt(text, i)) ||
          (dynamic_cast<TGameObjectSubParam*>(m) && !TryTextToFloat(text, f)))
        return Refuse("holds a wrong value \"" + ReportExcerpt(text) + "\" for " + (path.empty() ? "the node" : path));
      return true;
    }
    if (auto* list = dynamic_cast<TCameraEntryList*>(m);
        list && !list->EntryClass().empty() && t && t->kind == TDataValue::kTable) {
      for (const auto& [name, value] : t->fields) {
        const TDataValue* type = value.Field("engineType");
        if (value.kind != TDataValue::kTable || name.find('^') != std::string::npos || Find(n, name) || !type ||
            !type->IsText() || type->text != list->EntryClass())
          continue;
        if (!Create(n, name, list->EntryClass())) return false;
      }
    }
    return EachChild(n, [&](const std::string& name, Node& c) {
      return Values(c, t && t->kind == TDataValue::kTable ? t->Field(name) : nullptr,
                    path.empty() ? name : path + "." + name);
    });
  }

  std::vector<const TBaseGameObject*> emptied_;
  std::vector<TBaseGameObject*> blanks_;
  std::vector<std::unique_ptr<Node>> owned_;
  std::unordered_map<TBaseGameObject*, Node*> nodes_;
  std::unordered_set<const TBaseGameObject*> dropped_;  // the entries the load drops
  size_t visited_ = 0;
};

}  // namespace

bool TBaseGameObject::JudgeDataFile(const std::string& file, std::string& error,
                                    std::initializer_list<const TBaseGameObject*> emptied, TJudgedDataFile* judged) {
  std::string bytes;
  auto value = std::make_shared<TDataValue>();
  if (!ReadDataFileBytes(file, bytes, error) || !DataTextValue(file, FileKind(), bytes, *value, error)) return false;
  TDataJudge judge(emptied);
  if (!judge.Judge(this, *value)) {
    error = file + ": " + judge.why;
    return false;
  }
  if (judged) *judged = TJudgedDataFile{file, std::move(bytes), std::move(value)};
  return true;
}

bool TBaseGameObject::ReadCheckedDataFile(const TJudgedDataFile& judged, std::string& error) {
  const std::string& file = judged.file;
  // The loader reads the judged bytes, never the file again: a file changed
  // or replaced since it was judged cannot reach the game.
  platform::SealedBytesFile held;
  if (std::string why; !held.Create(judged.bytes, &why)) {
    error = file + ": cannot be read: " + why;
    return false;
  }
  if (judged.value) {
    std::vector<TBaseGameObject*> unheld;
    CollectUnheld(*this, *judged.value, unheld);
    for (TBaseGameObject* u : unheld) u->Destroy();
  }
  TValueErrorScope values;
  if (!GameRunLua("loadData(" + LuaQuote(GetPath()) + "," + LuaQuote(held.Path()) + ")")) {
    error = LuaMachine() ? ReportExcerpt(LuaMachine()->LastScriptError(), held.Path().size() + kReportExcerptBytes)
                         : "no script state";
    for (size_t at = error.find(held.Path()); at != std::string::npos; at = error.find(held.Path(), at + file.size()))
      error.replace(at, held.Path().size(), file);
    if (error.find(file) == std::string::npos) error = file + ": " + error;
    return false;
  }
  if (!values.Failed()) return true;
  error = file + ": holds a wrong value \"" + ReportExcerpt(values.FirstValue()) + "\"";
  return false;
}

bool TBaseGameObject::ReadDataFile(const std::string& file, std::string& error) {
  TJudgedDataFile judged;
  return JudgeDataFile(file, error, {}, &judged) && ReadCheckedDataFile(judged, error);
}

namespace {

// Why the mirror at the top of the stack is past what a data file may hold
// (the depth and entry limits of a read); "" when it is within them.
class TMirrorBounds {
 public:
  explicit TMirrorBounds(lua_State* L) : L_(L) {}
  std::string Check() { return Walk(1) ? std::string() : why_; }

 private:
  bool Walk(int depth) {
    if (!lua_istable(L_, -1)) return true;
    if (depth > kDataFileDepth) return Refuse("nests tables deeper than " + std::to_string(kDataFileDepth) + " levels");
    if (!lua_checkstack(L_, 3)) return Refuse("no memory");
    const int table = lua_gettop(L_);
    size_t width = 0;
    lua_pushnil(L_);
    while (lua_next(L_, table) != 0) {
      std::string why;
      if (++width > kDataTableEntries) why = "holds a table of more than " + std::to_string(kDataTableEntries) + " entries";
      else if (++entries_ > kDataFileEntries) why = "holds more than " + std::to_string(kDataFileEntries) + " entries";
      if (!why.empty()) Refuse(why);
      if (!why.empty() || !Walk(depth + 1)) {
        lua_settop(L_, table);
        return false;
      }
      lua_pop(L_, 1);
    }
    return true;
  }
  bool Refuse(const std::string& why) {
    why_ = why;
    return false;
  }
  lua_State* L_;
  size_t entries_ = 0;
  std::string why_;
};

}  // namespace

bool TBaseGameObject::WriteDataFile(const std::string& file, std::string& error) {
  auto refuse = [&](const std::string& why) {
    error = file + ": not written: " + why;
    return false;
  };
  if (!WriteStaysInData(file))
    return refuse("its folder leads out of the game's data folder through a link, and the game writes no file through a link");
  lua_State* game = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!game) return refuse("no script state");
  // The events whose texts a read would refuse, emptied while the mirror is made.
  std::vector<std::pair<TGameEvent*, std::string>> left;
  std::string leftOut;
  std::vector<TBaseGameObject*> stack{this};
  while (!stack.empty()) {
    TBaseGameObject* n = stack.back();
    stack.pop_back();
    if (auto* e = dynamic_cast<TGameEvent*>(n); e && e->event) {
      std::string reason;
      if (!CheckDataEventText(game, FileKind(), e->event->Value(), reason)) {
        leftOut += (leftOut.empty() ? "" : ", ") + ("\"" + ReportExcerpt(e->event->Value()) + "\" of " + e->GetPath() + " " + reason);
        left.emplace_back(e, e->event->Value());
        e->event->setValue("");
      }
    }
    if (n->Children())
      for (TBaseGameObject* c : *n->Children())
        if (c && c->Parent() == n) stack.push_back(c);
  }
  GameRunLua("exec_table=nil");
  UpdateToScript("exec_table");
  for (auto& [e, text] : left) e->event->setValue(text);
  // The mirror the game's saveData is handed holds no more than a read takes.
  lua_pushstring(game, kDataFileTable);
  lua_rawget(game, LUA_GLOBALSINDEX);
  const std::string past = TMirrorBounds(game).Check();
  lua_pop(game, 1);
  if (!past.empty()) {
    GameRunLua("exec_table=nil");
    return refuse(past);
  }
  if (!leftOut.empty())
    ReportError(file + ": event texts a file may not hold are written empty: " + leftOut, "m");
  // The game's saveData writes the file at its own name; the old file waits
  // beside it until the new one is whole (platform/ReplacingWrite.h).
  platform::ReplacingWrite place;
  if (std::string why; !place.Open(file, &why)) return refuse(why);
  if (!GameRunLua("saveData(" + LuaQuote(GetPath()) + "," + LuaQuote(file) + ")")) {
    error = LuaMachine() ? LuaMachine()->LastScriptError() : "no script state";
    if (error.find(file) == std::string::npos) error = file + ": " + error;
    return false;  // the old file is put back
  }
  if (std::string why; !place.Commit(&why)) return refuse(why);
  return true;
}
