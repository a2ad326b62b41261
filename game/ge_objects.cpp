#include "game/ge_objects.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <unordered_set>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/EngineCalls.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "game/ge_params.h"
#include "core/misc.h"

namespace {
// The most decimal digits of a 32-bit handle.
constexpr size_t kHandleDigits = 10;
// A list of at least this many children finds them by name through an index.
constexpr size_t kIndexedChildren = 16;
// The longest name a destroyed node takes from its chain: the chain of an
// ordinary tree fits whole. Each child destroyed with its parent names the
// renamed parent in its own chain, so without a bound the names of a deep
// subtree would grow with its depth, and their cost with its square.
constexpr size_t kDeletedNameBytes = 256;
}  // namespace

// ---- the index of a long list's children ----

TChildIndex::TChildIndex(size_t children) {
  size_t capacity = 64;
  while (capacity < children * 2) capacity *= 2;
  slots_.assign(capacity, nullptr);
  hashes_.assign(capacity, 0);
}

uint32_t TChildIndex::Hash(std::string_view name) {
  return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
}

void TChildIndex::Grow() {
  std::vector<TBaseGameObject*> old(slots_.size() * 2, nullptr);
  std::vector<uint32_t> oldHashes(old.size(), 0);
  old.swap(slots_);
  oldHashes.swap(hashes_);
  count_ = 0;
  for (size_t i = 0; i < old.size(); ++i)
    if (old[i]) Put(old[i], oldHashes[i]);
}

void TChildIndex::Put(TBaseGameObject* child, uint32_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i]) i = (i + 1) & mask;
  slots_[i] = child;
  hashes_[i] = hash;
  ++count_;
}

void TChildIndex::Add(TBaseGameObject* child) {
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  Put(child, Hash(child->Name()));
}

void TChildIndex::Remove(const TBaseGameObject* child) {
  const size_t mask = slots_.size() - 1;
  size_t i = Hash(child->Name()) & mask;
  while (slots_[i] && slots_[i] != child) i = (i + 1) & mask;
  if (!slots_[i]) {
    // Renamed past the index (never by the tree's own renames): the child
    // is looked for among all, so that the index never keeps a child gone.
    auto it = std::find(slots_.begin(), slots_.end(), child);
    if (it == slots_.end()) return;
    i = static_cast<size_t>(it - slots_.begin());
  }
  // The entries after it that probed past its slot move back into it.
  size_t hole = i;
  for (size_t j = (i + 1) & mask; slots_[j]; j = (j + 1) & mask) {
    const size_t home = hashes_[j] & mask;
    // Whether home lies outside the stretch (hole, j]: then the entry may fill the hole.
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      hashes_[hole] = hashes_[j];
      hole = j;
    }
  }
  slots_[hole] = nullptr;
  --count_;
}

TBaseGameObject* TChildIndex::Only(std::string_view name, int& found) const {
  TBaseGameObject* match = nullptr;
  found = 0;
  const uint32_t hash = Hash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask; slots_[i]; i = (i + 1) & mask)
    if (hashes_[i] == hash && slots_[i]->Name() == name) {
      match = slots_[i];
      if (++found == 2) return nullptr;
    }
  return match;
}

// ---- game objects ----

TBaseGameObject::TBaseGameObject(const std::string& name, TBaseGameObject* parent) : name_(name) {
  SetParent(parent);
}

TBaseGameObject::TBaseGameObject(TBlank) { deleted_ = 1; }

TBaseGameObject::~TBaseGameObject() {
  if (TTreeLoad::Open()) TTreeLoad::Freed(this);
  // A node freed while still attached leaves no dangling entry behind.
  if (parent_) parent_->ClearSlot(this);
}

TBaseGameObject* TBaseGameObject::CreateOfClass(const std::string& name, TBaseGameObject* parent) const {
  return new TBaseGameObject(name, parent);
}

TBaseGameObject* TBaseGameObject::CreateBlankOfClass() const { return new TBaseGameObject(TBlank{}); }

HRESULT TBaseGameObject::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IStringValue) {
    *out = static_cast<IStringValue*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TBaseGameObject::Free() {
  if (poolSlot_) {
    IGamePoolSlot* slot = poolSlot_;
    poolSlot_ = nullptr;
    // Back in its pool a node has no parent.
    if (parent_) parent_->ClearSlot(this);
    parent_ = nullptr;
    index_ = -1;
    const bool kept = slot->ReturnToPool();
    NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
    // A handle held from before never reaches the object in its next use.
    ForgetHandles();
    if (kept) return;
    // One its pool lets go is freed as any other node.
  }
  // The parts go with the node; other children were queued by their own Destroy.
  for (TBaseGameObject* p : Parts()) p->Free();
  children_.reset();
  byName_.reset();
  firstFree_ = 0;
  TEngineObject::Free();
}

std::vector<TBaseGameObject*> TBaseGameObject::Parts() const {
  std::vector<TBaseGameObject*> parts;
  if (children_)
    for (TBaseGameObject* c : *children_)
      if (IsOwnPart(c)) parts.push_back(c);
  return parts;
}

bool TBaseGameObject::HoldsOnlyParts() const {
  if (children_)
    for (const TBaseGameObject* c : *children_)
      if (c && !IsOwnPart(c)) return false;
  return true;
}

bool TBaseGameObject::IsOwnPart(const TBaseGameObject* c) const { return c && c->IsPart() && c->parent_ == this; }

// The parts are walked in place, by index: a pooled node goes out and comes
// back for every shot, and no list is made for it.
void TBaseGameObject::ForgetHandles() {
  HandleRegistry().Forget(this);
  if (children_)
    for (size_t i = 0; i < children_->size(); ++i)
      if (TBaseGameObject* p = (*children_)[i]; IsOwnPart(p)) p->ForgetHandles();
}

void TBaseGameObject::KeepFirstState() {
  if (children_)
    for (TBaseGameObject* p : *children_)
      if (IsOwnPart(p)) p->KeepFirstState();
}

void TBaseGameObject::ReviveParts() {
  if (children_)
    for (size_t i = 0; i < children_->size(); ++i)
      if (TBaseGameObject* p = (*children_)[i]; IsOwnPart(p)) p->InitFromPool(p->name_, this);
}

int32_t TBaseGameObject::PutInSlot(TBaseGameObject* child) {
  MakeChildList();
  auto& v = *children_;
  size_t i = std::min<size_t>(firstFree_, v.size());
  while (i < v.size() && v[i]) ++i;
  if (i == v.size()) v.push_back(child);
  else v[i] = child;
  firstFree_ = static_cast<uint32_t>(i + 1);
  return static_cast<int32_t>(i);
}

void TBaseGameObject::ClearSlot(TBaseGameObject* child) {
  if (!children_) return;
  if (child->parent_ == this) Unindexed(child);
  auto& v = *children_;
  const int32_t i = child->index_;
  if (i >= 0 && static_cast<size_t>(i) < v.size() && v[i] == child) {
    EmptySlot(static_cast<size_t>(i));
    return;
  }
  // The stored index is stale (a compaction moved it): find the child itself.
  auto it = std::find(v.begin(), v.end(), child);
  if (it != v.end()) EmptySlot(static_cast<size_t>(it - v.begin()));
}

void TBaseGameObject::EmptySlot(size_t index) {
  if (!children_ || index >= children_->size()) return;
  (*children_)[index] = nullptr;
  firstFree_ = std::min(firstFree_, static_cast<uint32_t>(index));
}

void TBaseGameObject::Indexed(TBaseGameObject* child) {
  if (byName_) byName_->Add(child);
}

void TBaseGameObject::Unindexed(TBaseGameObject* child) {
  if (byName_) byName_->Remove(child);
}

void TBaseGameObject::Rename(const std::string& name) {
  if (parent_) parent_->Unindexed(this);
  name_ = name;
  keptName_ = 0;
  if (parent_) parent_->Indexed(this);
}

void TBaseGameObject::SetParent(TBaseGameObject* newParent) {
  if (newParent == parent_) return;
  if (newParent && !newParent->children_) {
    ReportError("TBaseGameObject.SetParent error: " + newParent->GetChainName() + " ,класс " +
                    newParent->ClassName() + " не может содержать " + name_,
                "mhl");
    return;
  }
  // A node never goes under itself: the tree stays a tree.
  if (newParent && (newParent == this || IsAncestorOf(newParent))) {
    ReportError("TBaseGameObject.SetParent error: " + newParent->GetChainName() + " lies inside " + GetChainName(),
                "mhl");
    return;
  }
  if (TTreeLoad::Journaling()) {
    if (parent_) TTreeLoad::Moved(this, parent_, index_);
    else TTreeLoad::Made(this, newParent);
  }
  if (parent_) parent_->ClearSlot(this);
  index_ = newParent ? newParent->PutInSlot(this) : -1;
  parent_ = newParent;
  if (newParent) newParent->Indexed(this);
}

void TBaseGameObject::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  Rename(name);
  deleted_ = 0;
  SetParent(parent);
  ReviveParts();
}

void TBaseGameObject::Destroy() {
  if (deleted_) return;
  if (TTreeLoad::Journaling()) TTreeLoad::Destroying(this);
  if (IsPart()) {
    // A part keeps its name and its place: it leaves with its parent.
    NotifyAllSubscribers(EM_SENDER_IS_DELETED, 0);
  } else {
    // Built aside and copied in: a pooled node's name keeps its storage from
    // one use to the next, with room for the longer handles of later uses.
    // The game tree lives on the main thread. (Not thread_local: the first
    // use of one with a destructor waits for the program loader's lock, which
    // a library loading beside the start holds for a long while.)
    static std::string deletedName;
    deletedName.assign("_");
    AppendChainName(deletedName, kDeletedNameBytes);
    // Detached under its name, then renamed: out of its parent's index at
    // one look-up.
    SetParent(nullptr);
    if (name_.capacity() < deletedName.size()) name_.reserve(deletedName.size() + kHandleDigits);
    name_ = deletedName;
    keptName_ = 0;
    NotifyAllSubscribers(EM_SENDER_IS_DELETED, 0);
    if (TBaseGameObjectList* del = GameGlobals().deleted) {
      del->MakeChildList();
      del->children_->push_back(this);
    } else {
      Release();  // no "deleted" list: freed at the end of the frame instead
    }
  }
  deleted_ = 1;
  if (children_)
    for (size_t i = 0; i < children_->size(); ++i)
      if (TBaseGameObject* c = (*children_)[i]) c->Destroy();
}

const std::string& TBaseGameObject::DefaultChildClass() const {
  static const std::string none;
  return defaultChildClass_ ? *defaultChildClass_ : none;
}

void TBaseGameObject::SetDefaultChildClass(const std::string& cls) {
  // The names set are a handful of class names, each kept once for the run.
  static std::unordered_set<std::string> names;
  defaultChildClass_ = cls.empty() ? nullptr : &*names.insert(cls).first;
}

void TBaseGameObject::Tick(float) {}

int TBaseGameObject::Execute(lua_State*) {
  ReportError("TBaseGameObject.Execute error: " + GetChainName() + " ,класс " + ClassName() +
                  " - попытка запустить не перегруженный Execute",
              "mhl");
  return 0;
}

void TBaseGameObject::stringUpdate(const std::string&) {
  ReportError("TBaseGameObject.stringUpdate error: попытка инициализации обьекта " + GetChainName() + " ,класса " +
                  ClassName() + " ,без переопределения процедуры апдейта",
              "mhl");
}

std::string TBaseGameObject::stringValue() {
  ReportError("TBaseGameObject.stringValue error: попытка запроса данных обьекта " + GetChainName() + " ,класса " +
                  ClassName() + " ,без переопределения процедуры запроса",
              "mhl");
  return "";
}

float TBaseGameObject::singleValue() {
  ReportError("TBaseGameObject.singleValue error: обьект " + GetChainName() + " класса " + ClassName() +
                  " не поддерживает этот метод!",
              "mhl");
  return 0.0f;
}

TBaseGameObject* TBaseGameObject::Find(const std::string& name) const {
  if (!children_) return nullptr;
  if (!byName_ && children_->size() >= kIndexedChildren && !IsEntryList()) {
    byName_ = std::make_unique<TChildIndex>(children_->size());
    for (TBaseGameObject* c : *children_)
      if (c && c->parent_ == this) byName_->Add(c);
  }
  if (byName_) {
    int found = 0;
    TBaseGameObject* only = byName_->Only(name, found);
    if (found < 2) return only;
    // Several children of the name: the last of them in the list, as below.
  }
  TBaseGameObject* found = nullptr;
  for (TBaseGameObject* c : *children_)
    if (c && c->name_ == name) found = c;
  return found;
}

TBaseGameObject* TBaseGameObject::Get(const std::string& name) {
  TBaseGameObject* c = Find(name);
  if (!c)
    ReportError("TBaseGameObject.Get error: в элементе " + GetChainName() + " не найден элемент " + name, "mhl");
  return c;
}

bool TBaseGameObject::EnumNext(int& iterator, TBaseGameObject*& child) const {
  child = nullptr;
  if (!children_) return false;
  while (iterator >= 0 && static_cast<size_t>(iterator) < children_->size()) {
    TBaseGameObject* c = (*children_)[iterator++];
    if (c) {
      child = c;
      return true;
    }
  }
  return false;
}

int32_t TBaseGameObject::ChildCount() const {
  if (!children_) return 0;
  return static_cast<int32_t>(std::count_if(children_->begin(), children_->end(), [](auto* c) { return c; }));
}

std::string TBaseGameObject::GetChainName() const {
  std::string s;
  AppendChainName(s);
  return s;
}

void TBaseGameObject::AppendChainName(std::string& out, size_t maxBytes) const {
  int depth = 0;
  for (const TBaseGameObject* n = this; n && depth < kMaxTreeDepth; n = n->parent_, ++depth) {
    if (n != this && out.size() + 2 + n->name_.size() > maxBytes) break;
    out += "->";
    out += n->name_;
  }
}

std::string TBaseGameObject::GetPath() const {
  // The names from the node up, then joined from the top down: each name is
  // copied once, whatever the depth.
  std::vector<const std::string*> names{&name_};
  size_t bytes = name_.size();
  int depth = 0;
  for (const TBaseGameObject* p = parent_; p && p->name_ != "_G" && depth < kMaxTreeDepth; p = p->parent_, ++depth) {
    names.push_back(&p->name_);
    bytes += p->name_.size() + 1;
  }
  std::string s;
  s.reserve(bytes);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) s += '.';
    s += **it;
  }
  return s;
}

bool TBaseGameObject::IsAncestorOf(const TBaseGameObject* node) const {
  int depth = 0;
  for (const TBaseGameObject* p = node ? node->parent_ : nullptr; p && depth < kMaxTreeDepth; p = p->parent_, ++depth)
    if (p == this) return true;
  return false;
}

void TBaseGameObject::MakeUniqueName() { Rename(name_ + HandleToText(HandleRegistry().HandleOf(this))); }

TBaseGameObject* TBaseGameObject::getParentByClass(const std::string& className) {
  int depth = 0;
  for (TBaseGameObject* p = parent_; p && depth < kMaxTreeDepth; p = p->parent_, ++depth)
    if (className == p->ClassName()) return p;
  ReportError("TBaseGameObject.getParentByClass error: у обьекта " + GetChainName() + " не обнаружено предков класса " +
                  className,
              "mhl");
  return nullptr;
}

void TBaseGameObject::SlotMoved(TBaseGameObject* holder, int32_t newIndex) {
  if (parent_ == holder) index_ = newIndex;
}

void TBaseGameObject::RemoveHoles() {
  if (!children_) return;
  std::erase(*children_, nullptr);
  firstFree_ = static_cast<uint32_t>(children_->size());
  for (size_t i = 0; i < children_->size(); ++i) (*children_)[i]->SlotMoved(this, static_cast<int32_t>(i));
}

void TBaseGameObject::PackChildren() {
  if (!children_) return;
  for (TBaseGameObject* c : *children_)
    if (c && !c->deleted_ && c->parent_ == this) c->PackChildren();
  RemoveHoles();
}

void TBaseGameObject::DestroyChildren() {
  if (!children_) return;
  for (size_t i = 0; i < children_->size(); ++i)
    if (TBaseGameObject* c = (*children_)[i]) c->Destroy();
}

void TBaseGameObject::FreeSubtree() {
  FreeDescendants();
  Free();
}

void TBaseGameObject::FreeDescendants() {
  if (!children_) return;
  std::vector<TBaseGameObject*> kids;
  for (TBaseGameObject* c : *children_)
    if (c && c->parent_ == this) kids.push_back(c);
  // The parts themselves go with Free; the children they hold go here.
  for (TBaseGameObject* c : kids) c->IsPart() ? c->FreeDescendants() : c->FreeSubtree();
}

bool GameRunLua(const std::string& statement) {
  return LuaMachine() && LuaMachine()->State() && LuaMachine()->RunCommand(statement);
}

std::string LuaLongOrQuoted(const std::string& text) {
  const bool longForm = text.find("[[") == std::string::npos && text.find("]]") == std::string::npos &&
                        text.find('\r') == std::string::npos && (text.empty() || (text.front() != '\n' && text.back() != ']'));
  return longForm ? "[[" + text + "]]" : LuaQuote(text);
}

// The mirror goes through the stack: no name is ever pasted into code, and a
// node costs the same at any depth.
void TBaseGameObject::UpdateToScript(const std::string& p) {
  if (!LuaMachine() || !LuaMachine()->State()) return;
  TEngineLuaWork work;
  LuaMachine()->RunCommandWith(p + "=...", 1, [this](lua_State* L) { PushMirror(L); });
}

void TBaseGameObject::UpdateToEngine(const std::string& p) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return;
  TEngineLuaWork work;
  LuaMachine()->PushQuietValue(p);
  ReadMirror(L, lua_gettop(L));
  lua_pop(L, 1);
}

void TBaseGameObject::PushMirror(lua_State* L) {
  lua_checkstack(L, 3);
  // Made at its size: a list of many children fills its table without
  // growing it step by step.
  const size_t fields = 1 + (children_ ? children_->size() : 0);
  lua_createtable(L, 0, static_cast<int>(std::min<size_t>(fields, INT_MAX)));
  const char* cls = ClassName();
  lua_pushstring(L, cls);
  lua_setfield(L, -2, "engineType");
  if (!children_) return;
  for (size_t i = 0; i < children_->size(); ++i) {
    TBaseGameObject* c = (*children_)[i];
    if (!c) continue;
    TTreeLoad::PushName(L, c);
    c->PushMirror(L);
    lua_rawset(L, -3);
  }
}

bool PushMirrorField(lua_State* L, int index, const TBaseGameObject* child) {
  lua_checkstack(L, 2);
  if (!lua_istable(L, index)) {
    lua_pushnil(L);
    return true;
  }
  TTreeLoad::PushName(L, child);
  // A table without a metatable is read raw, as Lua would read it.
  if (!lua_getmetatable(L, index)) {
    lua_rawget(L, index);
    return true;
  }
  lua_pop(L, 1);
  std::string error;
  if (GetTableField(L, index, &error)) return true;
  // The value the scripts' table gives (its __index) failed: a load of a
  // file is refused for it. Otherwise a text reads as the empty text, as a
  // failed read of a script value does (the error is the library's output);
  // any other node keeps its value, with a report.
  const std::string why = "reading " + child->GetPath() + " fails: " + ReportExcerpt(error);
  if (TTreeLoad::Reading()) {
    TTreeLoad::Refuse(why);
    return false;
  }
  if (dynamic_cast<const TGameObjectStringParam*>(child)) {
    LuaLibraryErrorOutput(error, "engine_UpdateToEngine: " + child->GetPath());
    lua_pushliteral(L, "");
    return true;
  }
  ReportError("TBaseGameObject.UpdateToEngine error: " + child->GetChainName() + " " + why, "m");
  return false;
}

void TBaseGameObject::ReadMirror(lua_State* L, int index) {
  if (!children_) return;
  for (size_t i = 0; i < children_->size(); ++i) ReadMirrorChild(L, index, (*children_)[i]);
}

void TBaseGameObject::ReadMirrorChild(lua_State* L, int index, TBaseGameObject* child) {
  if (!child) return;
  if (PushMirrorField(L, index, child)) child->ReadMirror(L, lua_gettop(L));
  lua_pop(L, 1);
}

void TBaseGameObject::CopyTo(TBaseGameObject* dest, bool byReference) {
  if (!children_ || !dest) return;
  for (size_t i = 0; i < children_->size(); ++i) {
    TBaseGameObject* c = (*children_)[i];
    if (!c) continue;
    TBaseGameObject* d = dest->Find(c->name_);
    if (!d) d = c->CreateOfClass(c->name_, dest);
    c->CopyTo(d, byReference);
  }
}

void TBaseGameObject::SaveToFile(const std::string& file) {
  GameRunLua("exec_table=nil");
  UpdateToScript("exec_table");
  CallScriptFunction(scriptcall::kSaveData, GetPath(), file);
}

void TBaseGameObject::LoadFromFile(const std::string& file) {
  CallScriptFunction(scriptcall::kLoadData, GetPath(), file);
}

DataFileKind TBaseGameObject::FileKind() const { return Parent() ? Parent()->FileKind() : DataFileKind::kSave; }

TBaseGameObjectList::TBaseGameObjectList(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObject(name, parent) {
  MakeChildList();
}

TBaseGameObjectList::TBaseGameObjectList(TBlank b) : TBaseGameObject(b) { MakeChildList(); }

void TBaseGameObjectList::Tick(float) {}

int32_t TBaseGameObjectList::AddChild(TBaseGameObject* child) { return PutInSlot(child); }

TGlobalObjects*& GameRoot() {
  static TGlobalObjects* r = nullptr;
  return r;
}

TBaseGameObject* GameList(const std::string& name) { return GameRoot() ? GameRoot()->Find(name) : nullptr; }

TGameGlobals& GameGlobals() {
  static TGameGlobals g;
  return g;
}

TBaseGameObject* SystemNode(const std::string& name) {
  if (!GameRoot() || !GameRoot()->Children()) return nullptr;
  for (TBaseGameObject* c : *GameRoot()->Children())
    if (c && c->IsSystemNode() && c->Name() == name) return c;
  return nullptr;
}

namespace {
template <bool Report>
TBaseGameObject* ResolvePath(const std::string& path) {
  TBaseGameObject* node = GameRoot();
  if (!node) return nullptr;
  size_t start = 0;
  std::string step;  // one buffer for every step
  for (;;) {
    const size_t dot = path.find('.', start);
    step.assign(path, start, dot == std::string::npos ? std::string::npos : dot - start);
    node = Report ? node->Get(step) : node->Find(step);
    if (!node || dot == std::string::npos) return node;
    start = dot + 1;
  }
}

std::map<std::string, TGameClass, std::less<>>& Classes() {
  static std::map<std::string, TGameClass, std::less<>> m;
  return m;
}
}  // namespace

TBaseGameObject* GetObjectByPath(const std::string& path) { return ResolvePath<true>(path); }
TBaseGameObject* FindObjectByPath(const std::string& path) { return ResolvePath<false>(path); }

void RegisterGameClass(const TGameClass& cls) { Classes().emplace(LowerCase(cls.name), cls); }

std::vector<std::string> GameClassNames() {
  std::vector<std::string> names;
  for (const auto& [key, cls] : Classes()) names.push_back(cls.name);
  return names;
}

const TGameClass* FindGameClass(std::string_view name) {
  // Looked up for every pooled shot: the lower-case key is made in a buffer
  // that keeps its storage (on the main thread, as the game tree; see Destroy).
  // A load asks for one class node after node: the last class found, by
  // the name it was asked by, is kept at hand (a class once registered is
  // there for the whole run, under the same name).
  static std::string lastName;
  static const TGameClass* last = nullptr;
  if (last && name == lastName) return last;
  static std::string key;
  key.assign(name);
  key = LowerCase(std::move(key));
  auto it = Classes().find(key);
  if (it == Classes().end()) return nullptr;
  lastName.assign(name);
  last = &it->second;
  return last;
}

int32_t GameClassId(std::string_view name) {
  // FNV-1a over the lower-case name, folded to a positive 31-bit number.
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    h *= 16777619u;
  }
  h &= 0x7FFFFFFFu;
  return static_cast<int32_t>(h ? h : 1);
}

const TGameClass* GameClassById(int32_t id) {
  if (id == 0) return nullptr;
  for (const auto& [key, cls] : Classes())
    if (GameClassId(key) == id) return &cls;
  return nullptr;
}

TGlobalObjects::TGlobalObjects(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  // "emptyObjects": a method parameter whose method does nothing.
  auto* empty = new TGameObjectMethodParam("emptyObjects", this);
  empty->setValue([] {});
  empty->MarkSystemNode();
}
