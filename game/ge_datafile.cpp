// Files players share (saves, profile settings, camera tracks) read into the
// tree by the game's own loader (the script function loadData, in the game's
// own format). The engine holds the file to its bounds and watches what the
// load does to the tree where the tree changes (TTreeLoad): a load that
// breaks a rule, or whose loader fails, is undone whole.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/DataEventText.h"
#include "core/EngineCalls.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/ScriptIo.h"
#include "core/ge_system.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "platform/FileRecord.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingWrite.h"

namespace fs = std::filesystem;

namespace {

enum class Change : uint8_t { kMade, kMoved, kDestroyed, kValue, kOther };

// An index into the journal's lists, kNoEntry for none (a journal never
// holds 2^32 entries: each costs far more than the memory a load may take).
constexpr uint32_t kNoEntry = UINT32_MAX;

// A node made needs nothing but its entry to be undone (it is destroyed);
// every other change keeps its undo beside the entries, in the same order.
struct TJournalEntry {
  TBaseGameObject* node = nullptr;  // null once the node was freed
  uint32_t prev = kNoEntry;         // the node's entry before this one
  uint32_t undo = kNoEntry;         // its undo among the journal's undos
  Change change = Change::kOther;
};
static_assert(sizeof(TJournalEntry) <= 24, "a node made costs its journal 24 bytes");

// A list kept in blocks of a fixed size: an item never moves once made,
// however long the list grows (no copy of the whole list, no peak of two
// lists at once), and a million items take a few thousand allocations. The
// blocks go when the list is emptied.
template <class T, size_t kBlock>
class TBlockList {
 public:
  size_t size() const { return size_; }
  T& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const T& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  T& back() { return (*this)[size_ - 1]; }
  void push_back(T&& item) {
    if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<T[]>(kBlock));
    (*this)[size_++] = std::move(item);
  }
  // A block emptied goes at once: an undo gives back the journal's memory
  // as it makes its way back.
  void pop_back() {
    back() = T{};
    if (--size_ % kBlock == 0) blocks_.pop_back();
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

// The children of each node a read made one under, as the read counts them
// (those it found, and those it made since), the last node asked kept at
// hand: a file makes its nodes a list at a time.
class TChildCounts {
 public:
  TChildCounts() = default;
  TChildCounts(const TChildCounts& o) : of_(o.of_) {}
  TChildCounts& operator=(const TChildCounts& o) {
    of_ = o.of_;
    last_ = nullptr;
    lastCount_ = nullptr;
    return *this;
  }
  // The count of the parent's children, its children now when first asked.
  size_t& Of(const TBaseGameObject* parent) {
    if (parent == last_) return *lastCount_;
    auto [it, first] = of_.try_emplace(parent, 0);
    if (first) it->second = static_cast<size_t>(parent->ChildCount());
    last_ = parent;
    lastCount_ = &it->second;  // an entry stays where it is as the table grows
    return it->second;
  }

 private:
  std::unordered_map<const TBaseGameObject*, size_t> of_;
  const TBaseGameObject* last_ = nullptr;
  size_t* lastCount_ = nullptr;
};

// The journal of the open loads (the outermost owns it) and what the file
// being read broke.
struct TJournal {
  // Each node's entries are chained from its last one (the node's
  // journalLast_), so that a node freed during the load is forgotten at the
  // cost of its own entries; the entry of its first value change in the
  // innermost load is its journalValue_.
  TBlockList<TJournalEntry, 256> entries;
  TBlockList<TJournalUndo, 256> undos;
  // What the scripts are told once the loads end.
  TBlockList<TToldCall, 256> told;
  int open = 0;
  size_t innerMark = 0;
  bool undoing = false;
  // While the engine makes nodes of its own that the load does not change
  // the tree with (a blank of a class, looked at and freed).
  int quiet = 0;
  // While a file is read, into the node.
  bool reading = false;
  const TBaseGameObject* readInto = nullptr;
  // The file read is one the engine wrote and nobody changed since.
  bool own = false;
  size_t readMark = 0;
  std::string refused;
  // What the file being read made: nodes, text (paths below the node read
  // into and values), and the children of each node it made one under.
  size_t made = 0;
  size_t text = 0;
  TChildCounts childrenOf;
  // The engine's copies of the names and values files made since the
  // outermost load opened: they count in the loaders' memory.
  size_t copies = 0;
  // The strings kept (KeepString): a table in the registry of the state
  // keptIn, and how many it holds. It lives while a load is open or the
  // calls one told are being made (telling).
  lua_State* keptIn = nullptr;
  int keptRef = LUA_NOREF;
  uint32_t kept = 0;
  int telling = 0;
};

TJournal& Journal() {
  static TJournal j;
  return j;
}

void StopLoader();

// What a node costs the engine beyond its name, counted in a load's memory.
constexpr size_t kNodeBytes = 256;

// While a file is read: the first rule it broke is the reason, and its
// loader is stopped.
void RefuseRead(const std::string& why) {
  TJournal& j = Journal();
  if (!j.reading || !j.refused.empty()) return;
  j.refused = why;
  StopLoader();
}

// The length of the node's path below into (its name and the names and dots
// above it), looked at up to the depth bound.
size_t PathBytesBelow(const TBaseGameObject* node, const TBaseGameObject* into) {
  size_t bytes = node->Name().size();
  int level = 0;
  for (const TBaseGameObject* p = node->Parent(); p && p != into && level <= kDataFileDepth; p = p->Parent(), ++level)
    bytes += p->Name().size() + 1;
  return bytes;
}

// Counts text a file made (a path, a value) and the engine's copy of it
// (which the loaders' memory bound counts in); false, the read refused,
// past the text bound.
bool CountText(size_t bytes, size_t copied) {
  TJournal& j = Journal();
  j.text += bytes;
  j.copies += copied;
  if (j.text <= DataFileBounds().textBytes) return true;
  RefuseRead("holds more than " + std::to_string(DataFileBounds().textBytes) + " bytes of names and values");
  return false;
}

// True when a node made under parent lies more than kDataFileDepth levels
// below into. The walk up ends at into, at the top (a node made elsewhere),
// or past the bound, where only the rest of the chain is looked through.
bool NestsTooDeep(const TBaseGameObject* parent, const TBaseGameObject* into) {
  if (!into) return false;
  const TBaseGameObject* p = parent;
  for (int level = 1; p && level <= kDataFileDepth; p = p->Parent(), ++level)  // level: the new node's below p
    if (p == into) return false;
  return p && (p == into || into->IsAncestorOf(p));
}

}  // namespace

void TTreeLoad::Record(TBaseGameObject* node, int change, TJournalUndo undo) {
  TJournal& j = Journal();
  const uint32_t prev = node->journalLast_;
  uint32_t at = kNoEntry;
  if (undo) {
    at = static_cast<uint32_t>(j.undos.size());
    j.undos.push_back(std::move(undo));
  }
  j.entries.push_back(TJournalEntry{node, prev, at, static_cast<Change>(change)});
  node->journalLast_ = static_cast<uint32_t>(j.entries.size() - 1);
}

namespace {

// Sets a flag of the journal for a scope, and puts the old value back
// however the scope is left.
template <class T>
class TJournalFlag {
 public:
  TJournalFlag(T& flag, T value) : flag_(flag), old_(flag) { flag_ = value; }
  ~TJournalFlag() { flag_ = old_; }
  TJournalFlag(const TJournalFlag&) = delete;
  TJournalFlag& operator=(const TJournalFlag&) = delete;

 private:
  T& flag_;
  T old_;
};

// A reason as the player reads it: it starts with the file's name (a script
// error already does; a reason that only quotes the name, as an event text
// of the file may, gets it in front too).
std::string NamingTheFile(const std::string& file, const std::string& why) {
  return why.compare(0, file.size(), file) == 0 ? why : file + ": " + why;
}

}  // namespace

TTreeLoad::TTreeLoad()
    : mark_(Journal().entries.size()),
      toldMark_(Journal().told.size()),
      outerMark_(Journal().innerMark),
      exceptions_(std::uncaught_exceptions()) {
  TJournal& j = Journal();
  ++j.open;
  j.innerMark = mark_;
}

TTreeLoad::~TTreeLoad() {
  // A load that an exception leaves (an engine function's fault) is not
  // taken: the tree is put back as a refused load's is.
  if (std::uncaught_exceptions() > exceptions_) {
    try {
      Undo();
    } catch (...) {
    }
  }
  TJournal& j = Journal();
  j.innerMark = outerMark_;
  if (--j.open > 0) return;
  for (size_t i = 0; i < j.entries.size(); ++i)
    if (TBaseGameObject* n = j.entries[i].node) {
      n->journalLast_ = n->journalValue_ = kNoEntry;
      n->keptName_ = 0;
    }
  j.entries.clear();
  j.undos.clear();
  j.innerMark = 0;
  j.copies = 0;
  // The calls may open loads of their own: the list is theirs from here.
  // The strings they push stay kept until the last of them was made
  // (however the calls are left).
  TBlockList<TToldCall, 256> told = std::move(j.told);
  j.told = {};
  struct TTelling {
    TJournal& j;
    explicit TTelling(TJournal& journal) : j(journal) { ++j.telling; }
    ~TTelling() {
      if (--j.telling > 0 || j.open > 0 || !j.keptIn) return;
      if (LuaMachine() && LuaMachine()->State() == j.keptIn) luaL_unref(j.keptIn, LUA_REGISTRYINDEX, j.keptRef);
      j.keptIn = nullptr;
      j.keptRef = LUA_NOREF;
      j.kept = 0;
    }
  } telling(j);
  for (size_t i = 0; i < told.size(); ++i) told[i]();
}

uint32_t TTreeLoad::KeepString(lua_State* L, int index) {
  TJournal& j = Journal();
  if (j.open == 0 || !L || lua_type(L, index) != LUA_TSTRING || (j.keptIn && j.keptIn != L) || j.kept >= INT_MAX)
    return 0;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  // The engine's own work on the state: the loader's bound on memory counts
  // it and refuses none of it.
  TEngineLuaWork work;
  lua_checkstack(L, 2);
  if (!j.keptIn) {
    lua_newtable(L);
    j.keptRef = luaL_ref(L, LUA_REGISTRYINDEX);
    j.keptIn = L;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, j.keptRef);
  lua_pushvalue(L, index);
  lua_rawseti(L, -2, static_cast<int>(++j.kept));
  lua_pop(L, 1);
  return j.kept;
}

bool TTreeLoad::PushKept(lua_State* L, uint32_t kept) {
  const TJournal& j = Journal();
  if (kept == 0 || kept > j.kept || !L || L != j.keptIn) return false;
  lua_checkstack(L, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, j.keptRef);
  lua_rawgeti(L, -1, static_cast<int>(kept));
  lua_remove(L, -2);
  return true;
}

void TTreeLoad::KeepName(TBaseGameObject* node, lua_State* L, int index) {
  // Only a node the open load made: its kept name is dropped as the load ends.
  if (!node || node->journalLast_ == kNoEntry || !Journaling() || lua_type(L, index) != LUA_TSTRING) return;
  size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  if (len == node->name_.size() && std::memcmp(s, node->name_.data(), len) == 0) node->keptName_ = KeepString(L, index);
}

void TTreeLoad::PushName(lua_State* L, const TBaseGameObject* node) {
  // Pushed only while it is still the node's name byte for byte.
  if (node->keptName_ && PushKept(L, node->keptName_)) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (s && len == node->name_.size() && std::memcmp(s, node->name_.data(), len) == 0) return;
    lua_pop(L, 1);
  }
  lua_pushlstring(L, node->name_.data(), node->name_.size());
}

void TTreeLoad::Tell(TToldCall call) {
  TJournal& j = Journal();
  if (j.open > 0) j.told.push_back(std::move(call));
  else call();
}

bool TTreeLoad::Journaling() {
  const TJournal& j = Journal();
  return j.open > 0 && !j.undoing && j.quiet == 0;
}

bool TTreeLoad::Open() { return Journal().open > 0; }

void TTreeLoad::Undo() {
  TJournal& j = Journal();
  TJournalFlag undoing(j.undoing, true);
  while (j.entries.size() > mark_) {
    const TJournalEntry e = j.entries.back();
    j.entries.pop_back();
    TJournalUndo undo;
    if (e.undo != kNoEntry) {
      undo = std::move(j.undos.back());  // the last undo is this entry's
      j.undos.pop_back();
    }
    if (!e.node) continue;
    e.node->journalLast_ = e.prev;
    if (e.node->journalValue_ == j.entries.size()) e.node->journalValue_ = kNoEntry;
    if (e.change == Change::kMade) {
      if (!e.node->IsDeleted()) e.node->Destroy();
    } else if (undo) {
      undo();
    }
  }
  while (j.told.size() > toldMark_) j.told.pop_back();
}

std::string TTreeLoad::Unplayable() const {
  // Each node changed is asked once, at its last entry; a parent with no
  // entry of its own since the mark once, however many children changed.
  const TJournal& j = Journal();
  std::unordered_set<TBaseGameObject*> asked;
  const TBaseGameObject* lastAsked = nullptr;  // children of a parent mostly come together
  for (size_t i = mark_; i < j.entries.size(); ++i) {
    TBaseGameObject* n = j.entries[i].node;
    if (!n || n->journalLast_ != i) continue;
    if (!n->IsDeleted())
      if (std::string why = n->LoadedFault(); !why.empty()) return why;
    TBaseGameObject* p = n->Parent();
    if (!p || p == lastAsked || p->IsDeleted() || (p->journalLast_ != kNoEntry && p->journalLast_ >= mark_) ||
        !asked.insert(p).second)
      continue;
    lastAsked = p;
    if (std::string why = p->LoadedFault(); !why.empty()) return why;
  }
  return "";
}

void TTreeLoad::Made(TBaseGameObject* node, TBaseGameObject* parent) {
  // Made during the load: gone when it is undone.
  Record(node, static_cast<int>(Change::kMade), TJournalUndo());
  // A file's load past a bound of a data file is stopped at the node that
  // passes it, before the load costs more: each level costs the loader's
  // resolving of the levels above it, each name and child its copies.
  TJournal& j = Journal();
  if (!j.reading || !j.refused.empty()) return;
  if (++j.made > DataFileBounds().nodes)
    return RefuseRead("reaches more than " + std::to_string(DataFileBounds().nodes) + " nodes");
  if (node->Name().size() > kDataNameBytes)
    return RefuseRead("holds a node name of more than " + std::to_string(kDataNameBytes) + " bytes (\"" +
                      ReportExcerpt(node->Name()) + "\")");
  if (NestsTooDeep(parent, j.readInto))
    return RefuseRead("nests nodes more than " + std::to_string(kDataFileDepth) + " levels deep");
  if (parent) {
    if (++j.childrenOf.Of(parent) > DataFileBounds().children)
      return RefuseRead("holds a table of more than " + std::to_string(DataFileBounds().children) + " entries");
  }
  const size_t path = node->Name().size() + (parent && parent != j.readInto ? PathBytesBelow(parent, j.readInto) + 1 : 0);
  CountText(path, node->Name().size() + kNodeBytes);
}

void TTreeLoad::Moved(TBaseGameObject* node, TBaseGameObject* oldParent, int32_t oldIndex) {
  // Back in its own slot when that is free, so the order of the children
  // (which a mirror and a file follow) is the order before the load.
  Record(node, static_cast<int>(Change::kMoved), [node, oldParent, oldIndex] {
    if (node->parent_) node->parent_->ClearSlot(node);
    node->parent_ = oldParent;
    oldParent->MakeChildList();
    auto& slots = *oldParent->children_;
    if (oldIndex >= 0 && static_cast<size_t>(oldIndex) < slots.size() && !slots[oldIndex]) {
      slots[oldIndex] = node;
      node->index_ = oldIndex;
    } else if (oldIndex >= 0 && static_cast<size_t>(oldIndex) == slots.size()) {
      slots.push_back(node);
      node->index_ = oldIndex;
    } else {
      node->index_ = oldParent->PutInSlot(node);
    }
    oldParent->Indexed(node);
  });
}

void TTreeLoad::Destroying(TBaseGameObject* node) {
  // A destroyed node waits in the "deleted" list until the next tick; without
  // that list it is freed at the end of the frame and cannot come back.
  TBaseGameObjectList* deleted = GameGlobals().deleted;
  if (!deleted && !node->IsPart()) return;
  // Undone in the reverse order of the destroying: the node is then mostly
  // the last of the "deleted" list, which is searched from its end.
  Record(node, static_cast<int>(Change::kDestroyed), [node, name = node->name_] {
    node->Rename(name);
    node->deleted_ = 0;
    TBaseGameObjectList* deleted = GameGlobals().deleted;
    if (deleted && deleted->children_) {
      auto& queued = *deleted->children_;
      if (auto it = std::find(queued.rbegin(), queued.rend(), node); it != queued.rend()) queued.erase(std::next(it).base());
      deleted->firstFree_ = 0;
    }
  });
}

void TTreeLoad::ValueSet(TBaseGameObject* node, TJournalUndo undo) {
  TJournal& j = Journal();
  if (node->journalValue_ != kNoEntry && node->journalValue_ >= j.innerMark) return;
  node->journalValue_ = static_cast<uint32_t>(j.entries.size());
  Record(node, static_cast<int>(Change::kValue), std::move(undo));
}

bool TTreeLoad::MadeInInnermost(const TBaseGameObject* node) {
  const TJournal& j = Journal();
  const uint32_t last = node->journalLast_;
  if (j.open == 0 || last == kNoEntry || last < j.innerMark || last >= j.entries.size()) return false;
  const TJournalEntry& e = j.entries[last];
  return e.node == node && e.change == Change::kMade;
}

void TTreeLoad::Changed(TBaseGameObject* node, TJournalUndo undo) {
  Record(node, static_cast<int>(Change::kOther), std::move(undo));
}

void TTreeLoad::Freed(TBaseGameObject* node) {
  TJournal& j = Journal();
  for (uint32_t at = node->journalLast_; at != kNoEntry && at < j.entries.size() && j.entries[at].node == node;) {
    TJournalEntry& e = j.entries[at];
    at = e.prev;
    e.node = nullptr;
    if (e.undo != kNoEntry) j.undos[e.undo].Reset();
  }
  node->journalLast_ = node->journalValue_ = kNoEntry;
}

bool TTreeLoad::Refuse(const std::string& reason) {
  TJournal& j = Journal();
  if (!j.reading) return false;
  if (j.refused.empty()) j.refused = reason;
  return true;
}

bool TTreeLoad::Reading() { return Journal().reading; }

bool TTreeLoad::ReadingOwnFile() { return Journal().reading && Journal().own; }

namespace {
// A node named by its path below the node read into, as the file places it.
std::string PathInFile(const TBaseGameObject* node) {
  const TBaseGameObject* into = Journal().readInto;
  std::string path = node->GetPath();
  if (into && into->IsAncestorOf(node) && into != GameRoot()) path.erase(0, into->GetPath().size() + 1);
  return path;
}
}  // namespace

void TTreeLoad::WrongValue(const TBaseGameObject* node, const std::string& text) {
  Refuse("holds a wrong value \"" + ReportExcerpt(text) + "\" for " + PathInFile(node));
}

bool TTreeLoad::TakesValue(const TBaseGameObject* node, const std::string& text) {
  TJournal& j = Journal();
  if (!j.reading) return true;
  if (text.size() > kDataValueBytes) {
    RefuseRead("holds a value of more than " + std::to_string(kDataValueBytes) + " bytes for " + PathInFile(node));
    return false;
  }
  return CountText(text.size(), text.size()) && j.refused.empty();
}

namespace {
// True for a class whose nodes are objects of the world: those come from the
// game's own scenes, and one made by a file would enter the world without
// what it needs there.
bool WorldObject(TBaseGameObject* node) {
  void* meshed = nullptr;
  return node->QueryInterface(IID_IGameMeshedObject, &meshed) == S_OK;
}

// WorldObject of the class's nodes: asked once of a blank of the class
// (made and freed outside the journal), then known.
bool WorldClass(const TGameClass& cls) {
  static std::unordered_map<TBaseGameObject* (*)(), bool> known;
  if (auto it = known.find(cls.createBlank); it != known.end()) return it->second;
  TJournalFlag quiet(Journal().quiet, Journal().quiet + 1);
  TBaseGameObject* blank = cls.createBlank();
  const bool world = WorldObject(blank);
  blank->FreeSubtree();
  known.emplace(cls.createBlank, world);
  return world;
}
}  // namespace

bool TTreeLoad::RefusesClass(const TGameClass& cls, const std::string& name) {
  if (!Journal().reading || !cls.createBlank) return false;
  return WorldClass(cls) && Refuse("holds " + ReportExcerpt(name) + ", an object of the world (" + cls.name + ")");
}

namespace {

// The game's loader is stopped once it ran kDataFileInstructions, or once
// the file it reads is refused: the error (the refusal's reason, else "runs
// too long") comes again after each short grace (room for the loader to put
// its own state back), and at every instruction after a few, so a loader
// that catches it cannot go on.
constexpr int kLoaderGraceInstructions = 100'000;
constexpr int kLoaderGraces = 10;
int loaderTooLong = 0;
void LoaderTooLong(lua_State* L, lua_Debug*) {
  ++loaderTooLong;
  lua_sethook(L, LoaderTooLong, LUA_MASKCOUNT, loaderTooLong > kLoaderGraces ? 1 : kLoaderGraceInstructions);
  const std::string& refused = Journal().refused;
  if (!refused.empty()) luaL_error(L, "refused: %s", refused.c_str());
  luaL_error(L, "runs too long");
}

// The loader's memory: what it may take in the game's state beyond what the
// state held when it began, kDataLoaderBytes; past that an allocation fails
// ("not enough memory"), as a data file's own state does. The engine's own
// work on the state (TEngineLuaWork) is never refused: it counts.
struct TLoaderBudget {
  lua_Alloc alloc;
  void* ud;
  int64_t grown = 0;  // below 0 once it freed what it found
};
void* LoaderAlloc(void* ud, void* ptr, size_t oldSize, size_t newSize) {
  auto* budget = static_cast<TLoaderBudget*>(ud);
  const int64_t delta = static_cast<int64_t>(newSize) - static_cast<int64_t>(ptr ? oldSize : 0);
  // The engine's copies of what the files made count in the same memory.
  const int64_t copies = static_cast<int64_t>(Journal().copies);
  if (delta > 0 && !TEngineLuaWork::Active() && budget->grown + copies + delta > static_cast<int64_t>(DataFileBounds().loaderBytes))
    return nullptr;
  void* p = budget->alloc(budget->ud, ptr, oldSize, newSize);
  if (p || newSize == 0) budget->grown += delta;
  return p;
}

void StopLoader() {
  if (lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr) lua_sethook(L, LoaderTooLong, LUA_MASKCOUNT, 1);
}

// The bounds of one run of the game's scripts that a load makes (a file's
// loader, a step of a load): kDataFileInstructions, kDataLoaderBytes of
// growth. Set for the run, and the state's own hook and allocator put back
// however the run is left (a return, a Lua error, a stop, an exception).
// Runs nest: an inner one counts its memory in the outer one's budget too.
class TLoaderBounds {
 public:
  explicit TLoaderBounds(lua_State* L)
      : L_(L), hook_(lua_gethook(L)), mask_(lua_gethookmask(L)), count_(lua_gethookcount(L)), stops_(loaderTooLong) {
    budget_.alloc = lua_getallocf(L, &budget_.ud);
    loaderTooLong = 0;
    lua_sethook(L, LoaderTooLong, LUA_MASKCOUNT, DataFileBounds().instructions);
    lua_setallocf(L, LoaderAlloc, &budget_);
  }
  ~TLoaderBounds() {
    lua_setallocf(L_, budget_.alloc, budget_.ud);
    lua_sethook(L_, hook_, mask_, count_);
    loaderTooLong = stops_;
  }
  TLoaderBounds(const TLoaderBounds&) = delete;
  TLoaderBounds& operator=(const TLoaderBounds&) = delete;
  // True once the run was stopped for its time.
  bool Stopped() const { return loaderTooLong > 0; }

 private:
  lua_State* L_;
  lua_Hook hook_;
  int mask_, count_;
  int stops_;
  TLoaderBudget budget_;
};

// Runs a call into the game's scripts within a loader's bounds (run answers
// whether it ran to its end); false with the reason (excerpt room: the room
// the reason keeps beyond a report's excerpt).
bool RunBounded(const std::function<bool()>& run, size_t room, std::string& error) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) {
    error = "no script state";
    return false;
  }
  bool ran = false, stopped = false;
  {
    TLoaderBounds bounds(L);
    ran = run();
    stopped = bounds.Stopped();
  }
  if (ran && !stopped) return true;
  error = stopped ? "runs too long" : ReportExcerpt(LuaMachine()->LastScriptError(), room + kReportExcerptBytes);
  return false;
}

std::function<void(const std::string& file)>& JudgedHook() {
  static std::function<void(const std::string& file)> hook;
  return hook;
}

// Runs loadData(path, file) in the game's state within a loader's bounds;
// false with the loader's error.
bool RunLoader(const std::string& path, const std::string& file, std::string& error) {
  // Whatever the loader compiles is the file's, never the game's own code.
  TDataChunkScope chunks(DataChunks::kAll);
  return RunBounded([&] { return CallScriptFunction(scriptcall::kLoadData, path, file); }, file.size(), error);
}

// The rules the changes since mark break, checked once the loader ran: a
// node made that is an object of the world, and, in a file from elsewhere,
// an event text the game does not declare for the file's kind.
// In a game that declares no handlers, an event text a file from elsewhere
// may not hold is no reason to refuse the load: it is left empty and named
// in dropped (the first kDroppedNamed of them; the others counted).
constexpr size_t kDroppedNamed = 10;
std::string BrokenRule(size_t mark, DataFileKind kind, bool own, std::string& dropped) {
  size_t count = 0;
  TJournal& j = Journal();
  lua_State* game = LuaMachine() ? LuaMachine()->State() : nullptr;
  const bool declared = !game || DeclaresFileEventHandlers(game);
  for (size_t i = mark; i < j.entries.size(); ++i) {
    TBaseGameObject* n = j.entries[i].node;
    if (!n || n->IsDeleted()) continue;
    if (j.entries[i].change == Change::kMade && WorldObject(n))
      return "holds " + ReportExcerpt(n->Name()) + ", an object of the world (" + n->ClassName() + ")";
    // An event's text is a part of its event: a value of any other node
    // is passed over before its parent's class is looked at.
    if (own || j.entries[i].change != Change::kValue || !n->IsPart()) continue;
    auto* e = dynamic_cast<TGameEvent*>(n->Parent());
    if (!e || e->event != n || e->event->Value().empty()) continue;
    std::string why;
    if (CheckDataEventText(game, kind, e->event->Value(), why)) continue;
    if (declared)
      return "the event text \"" + ReportExcerpt(e->event->Value()) + "\" of " + e->GetPath() + " " + why;
    if (++count <= kDroppedNamed)
      dropped += (dropped.empty() ? "\"" : ", \"") + ReportExcerpt(e->event->Value()) + "\" of " + e->GetPath() + " " + why;
    // Left empty; the entry stays, so a refusal of the whole load still puts
    // the value from before the load back.
    e->event->setValue("");
  }
  if (count > kDroppedNamed) dropped += " and " + std::to_string(count - kDroppedNamed) + " more";
  return "";
}

// The camera tracks read or written in this run, by their plain paths: a
// track's name is the game's choosing.
std::unordered_set<std::string>& TrackFiles() {
  static std::unordered_set<std::string> tracks;
  return tracks;
}

void NoteDataFile(DataFileKind kind, const std::string& file) {
  if (kind == DataFileKind::kTrack) TrackFiles().insert(platform::RecordName(file));
}

}  // namespace

namespace {
// The parts of the plain path below the folder (absolute or not); none when
// it is not below it.
std::vector<std::string> PartsBelow(const std::string& folder, const std::string& path) {
  std::error_code ec;
  fs::path base = fs::absolute(folder, ec).lexically_normal();
  if (base.has_relative_path() && base.filename().empty()) base = base.parent_path();
  std::vector<std::string> parts;
  if (ec) return parts;
  for (const fs::path& part : fs::path(path).lexically_relative(base)) parts.push_back(part.string());
  if (!parts.empty() && (parts[0] == ".." || parts[0] == ".")) parts.clear();
  return parts;
}
}  // namespace

bool JudgedDataFile(const std::string& path) {
  // Anything in the game's data (the profiles folder included), at any
  // depth, whatever it is loaded as later; a track read or written outside
  // it in this run.
  if (!ProfilesFolder.empty() && !PartsBelow(ProfilesFolder, path).empty()) return true;
  return (!DataRoot.empty() && !PartsBelow(DataRoot, path).empty()) || TrackFiles().count(path) > 0;
}

void SetDataFileJudgedHook(std::function<void(const std::string& file)> hook) { JudgedHook() = std::move(hook); }

bool RunLoadStep(TScriptFunction function, const std::vector<std::string>& arguments, std::string& error) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return true;
  size_t room = 0;  // the reason may name the arguments (the file read)
  for (const std::string& a : arguments) room += a.size();
  // A chunk of a string, or of a file in the profiles folder, that the step
  // compiles is data. A step the game does not define is no step; one it
  // defines is found as any call finds it (a module loaded on first use
  // through the globals' metatable too).
  TDataChunkScope chunks(DataChunks::kStrings);
  return RunBounded([&] { return LuaMachine()->CallIfDefinedWith(function, arguments, nullptr); }, room, error);
}

bool TBaseGameObject::ReadDataFile(const std::string& file, std::string& error, Absent absent) {
  // 1. The file's bounds: a regular file (never a pipe or a device, which
  //    could hold the game), at most kDataFileBytes; an empty one, or none
  //    at all (a file the game chose not to write), is the game's format's
  //    to read.
  //    A stopped write, which may have left the name empty, is put right first.
  NoteDataFile(FileKind(), file);
  platform::RegularFile opened;
  if (std::string refused; !OpenDataFile(file, opened, refused)) {
    std::error_code ec;
    if (absent != Absent::kLoaderDecides || fs::exists(fs::symlink_status(file, ec))) {
      error = refused;
      return false;
    }
  }
  // 2. The file's bytes are read once. What the engine wrote for the game
  //    and nobody changed since is the game's own: its event texts come
  //    back as the game set them. The bytes judged are the very bytes the
  //    loader reads at the file's name, whatever stands there meanwhile.
  std::shared_ptr<std::string> bytes;
  if (opened.IsOpen()) {
    bytes = std::make_shared<std::string>();
    if (std::string why; !opened.ReadAll(*bytes, DataFileBounds().fileBytes, &why)) {
      error = NamingTheFile(file, why);
      return false;
    }
  }
  const bool own = bytes && platform::WrittenFiles().HoldsBytes(*bytes);
  //    An own file loaded stays own wherever it is copied, however often
  //    the game's scripts write its place again.
  if (own)
    KeepWrittenRecord([&](platform::FileRecord& r, std::string* why) { return r.KeepLoaded(*bytes, why); }, file);
  if (JudgedHook()) JudgedHook()(file);
  //    An own file's bytes are held; a file from elsewhere (as large as
  //    any) is read again from the very file judged, open till the load
  //    ends, its bytes dropped before the loader makes its own copy.
  const bool holdFile = bytes && !own;
  const size_t judgedBytes = bytes ? bytes->size() : 0;
  if (holdFile)
    bytes.reset();
  else
    opened.Close();
  const THeldDataFile held =
      holdFile ? THeldDataFile(file, opened, judgedBytes) : THeldDataFile(file, std::move(bytes));
  // 3. The game's loader reads it in the game's own format; the load is
  //    watched as it changes the tree.
  TTreeLoad load;
  TJournal& j = Journal();
  bool ok;
  std::string why, dropped;
  {
    // While the file is read (what an outer read had is back however the
    // loader is left).
    TJournalFlag reading(j.reading, true);
    TJournalFlag<const TBaseGameObject*> into(j.readInto, this);
    TJournalFlag ownFile(j.own, own);
    TJournalFlag readMark(j.readMark, load.mark_);
    TJournalFlag<std::string> refused(j.refused, std::string());
    TJournalFlag made(j.made, size_t{0});
    TJournalFlag text(j.text, size_t{0});
    TJournalFlag childrenOf(j.childrenOf, decltype(j.childrenOf){});
    {
      TValueErrorScope values;
      ok = RunLoader(GetPath(), file, why);
      if (ok && values.Failed() && j.refused.empty())
        j.refused = "holds a wrong value \"" + ReportExcerpt(values.FirstValue()) + "\"";
    }
    // 4. What the load did, against the rules of shared data; a load of its
    //    own (no outer one to end it) leaves a tree the game plays on.
    if (ok && j.refused.empty()) j.refused = BrokenRule(load.mark_, FileKind(), own, dropped);
    // What the node holds now, the game writes and reads again.
    if (ok && j.refused.empty()) j.refused = DataBoundsFault();
    if (ok && j.refused.empty() && j.open == 1) j.refused = load.Unplayable();
    // A rule the loader broke is the reason, even when the loader failed after it.
    if (!j.refused.empty()) {
      ok = false;
      why = j.refused;
    }
  }
  if (ok) {
    // The texts left out are reported once the whole load is taken.
    if (!dropped.empty())
      TTreeLoad::Tell([message = file + ": event texts a file from elsewhere may not hold are left empty (the rest of "
                                        "the file is read): " +
                                 dropped] { ReportError(message, "m"); });
    return true;
  }
  // 5. A refused load leaves the tree as it was.
  load.Undo();
  error = NamingTheFile(file, why);
  return false;
}

std::string TBaseGameObject::DataBoundsFault() {
  struct TAt {
    TBaseGameObject* node;
    int depth;    // levels below this node
    size_t path;  // the length of its path below this node
    size_t next;  // its children not walked yet: those before this place
  };
  const TDataFileBounds& bounds = DataFileBounds();
  size_t nodes = 0, text = 0;
  auto held = [](const TBaseGameObject* child, const TBaseGameObject* parent) {
    return child && child->Parent() == parent && !child->IsDeleted();
  };
  // The node's own bounds, then how many children it holds; "" within them.
  auto fault = [&](const TAt& at) -> std::string {
    TBaseGameObject* n = at.node;
    if (at.depth > 0) {
      if (n->Name().size() > kDataNameBytes)
        return "holds a node name of more than " + std::to_string(kDataNameBytes) + " bytes (\"" +
               ReportExcerpt(n->Name()) + "\")";
      if (at.depth > kDataFileDepth) return "nests nodes more than " + std::to_string(kDataFileDepth) + " levels deep";
      if (++nodes > bounds.nodes) return "reaches more than " + std::to_string(bounds.nodes) + " nodes";
      text += at.path;
      if (auto* param = dynamic_cast<TGameObjectBaseParam*>(n)) {
        const size_t value = param->ValueBytes();
        if (value > kDataValueBytes)
          return "holds a value of more than " + std::to_string(kDataValueBytes) + " bytes for " +
                 n->GetPath().substr(this == GameRoot() ? 0 : GetPath().size() + 1);
        text += value;
      }
      if (text > bounds.textBytes) return "holds more than " + std::to_string(bounds.textBytes) + " bytes of names and values";
    }
    if (const auto* children = n->Children()) {
      size_t width = 0;
      for (const TBaseGameObject* c : *children)
        if (held(c, n) && ++width > bounds.children)
          return "holds a table of more than " + std::to_string(bounds.children) + " entries";
    }
    return "";
  };
  // Depth first, a node's children from its last to its first, one frame a
  // level (no list of every child waiting: a list of half a million entries
  // is walked in place).
  auto frame = [](TBaseGameObject* n, int depth, size_t path) {
    return TAt{n, depth, path, n->Children() ? n->Children()->size() : 0};
  };
  std::vector<TAt> stack;
  stack.reserve(kDataFileDepth + 2);
  stack.push_back(frame(this, 0, 0));
  if (std::string why = fault(stack.back()); !why.empty()) return why;
  while (!stack.empty()) {
    TAt& at = stack.back();
    TBaseGameObject* child = nullptr;
    while (!child && at.next > 0)
      if (TBaseGameObject* c = (*at.node->Children())[--at.next]; held(c, at.node)) child = c;
    if (!child) {
      stack.pop_back();
      continue;
    }
    const TAt next = frame(child, at.depth + 1, at.path + child->Name().size() + (at.depth > 0 ? 1 : 0));
    if (std::string why = fault(next); !why.empty()) return why;
    stack.push_back(next);
  }
  return "";
}

void KeepWrittenRecord(const std::function<bool(platform::FileRecord&, std::string*)>& change,
                       const std::string& file) {
  platform::FileRecord& record = platform::WrittenFiles();
  if (!record.IsOpen()) return;
  static bool reported = false;
  if (std::string why; !change(record, &why) && !reported) {
    reported = true;
    ReportError("The record of the files the game wrote was not kept: " + why + "; " + file +
                    " loads as a file from elsewhere",
                "m");
  }
}

bool TBaseGameObject::WriteDataFile(const std::string& file, std::string& error, platform::WriteTransaction* within) {
  auto refuse = [&](const std::string& why) {
    error = file + ": not written: " + why;
    return false;
  };
  NoteDataFile(FileKind(), file);
  if (!WriteStaysInData(file))
    return refuse("its folder leads out of the game's data folder through a link, and the game writes no file through a link");
  lua_State* game = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!game) return refuse("no script state");
  // The game writes no more than a read takes back.
  if (std::string past = DataBoundsFault(); !past.empty()) return refuse(past);
  // Every event text goes out as the game set it: the file is the game's own.
  GameRunLua("exec_table=nil");
  UpdateToScript("exec_table");
  // The game's saveData writes the file at its own name; the old file waits
  // beside it until the new one is whole (platform/ReplacingWrite.h). What
  // saveData leaves as it found it (it keeps that file elsewhere, or not at
  // all) stays as it was.
  platform::ReplacingWrite place;
  if (std::string why; !place.Open(file, &why, within)) return refuse(why);
  bool saved;
  {
    // What the game's saveData writes whole is the game's own (core/ScriptIo.h).
    TEngineSaveScope engineSave;
    saved = CallScriptFunction(scriptcall::kSaveData, GetPath(), file);
  }
  if (!saved) {
    error = LuaMachine() ? LuaMachine()->LastScriptError() : "no script state";
    error = NamingTheFile(file, error);
    return false;  // the old file is put back
  }
  // The new bytes are recorded as the game's own before they take the name:
  // whatever a kill leaves there is recorded.
  KeepWrittenRecord([&](platform::FileRecord& r, std::string* why) { return r.Add(file, why); }, file);
  if (std::string why; !place.Commit(&why)) return refuse(why);
  return true;
}
