// The named game object tree: every node is a TBaseGameObject, nodes that hold
// children are TBaseGameObjectList; the root "_G" is TGlobalObjects. Nodes
// mirror themselves into Lua tables and read themselves back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/DataEventText.h"
#include "core/EngineCalls.h"
#include "core/GameObjects.h"
#include "core/LuaAdapter.h"
#include "core/eClasses.h"

struct lua_State;
namespace platform {
class FileRecord;
class WriteTransaction;
}
class TBaseGameObject;
class TBaseGameObjectList;
class TGlobalObjects;

// {4E02E3C8-5E49-4798-AE47-D06D2FA180A6}
constexpr TGUID IID_IStringValue = {0x4E02E3C8, 0x5E49, 0x4798, {0xAE, 0x47, 0xD0, 0x6D, 0x2F, 0xA1, 0x80, 0xA6}};

// A node whose value is read and written as text.
class IStringValue : public virtual IEngineObject {
 public:
  virtual void stringUpdate(const std::string& text) = 0;
  virtual std::string stringValue() = 0;

 protected:
  ~IStringValue() = default;
};

// The slot of an object pool that handed a node out; returning it gives the
// slot back to its pool.
class IGamePoolSlot {
 public:
  // True when the pool keeps the node for its next hand-out; false when it
  // lets the node go (the node is then freed) and makes a new one instead.
  virtual bool ReturnToPool() = 0;

 protected:
  ~IGamePoolSlot() = default;
};

// Tag of the blank constructor that object pools use.
struct TBlank {};

// Walks up the parent chain end after this many steps, so a damaged chain
// can never hold a walk forever.
inline constexpr int kMaxTreeDepth = 4096;

// Virtual constructors by class: every creatable class supplies both.
#define VL_GAME_CLASS(cls)                                                                 \
 public:                                                                                   \
  const char* ClassName() const override { return #cls; }                                 \
  TBaseGameObject* CreateOfClass(const std::string& n, TBaseGameObject* p) const override { \
    return new cls(n, p);                                                                 \
  }                                                                                        \
  TBaseGameObject* CreateBlankOfClass() const override { return new cls(TBlank{}); }

// The children of a long list by name: an open-addressed table of the
// children themselves (linear probing by the hash of the name, removal by
// shifting the entries after it back), grown with the list and never
// shrunk, so that children coming and going (pooled nodes handed out and
// back) take nothing from the heap. Each slot keeps its child's hash beside
// it: a probe reads a child's name only when the hashes match.
class TChildIndex {
 public:
  explicit TChildIndex(size_t children);
  void Add(TBaseGameObject* child);
  // Removes the child, found by its name as it stands.
  void Remove(const TBaseGameObject* child);
  // The child of the name when exactly one has it; found counts them (0, 1,
  // or 2 for two or more).
  TBaseGameObject* Only(std::string_view name, int& found) const;

 private:
  static uint32_t Hash(std::string_view name);
  void Put(TBaseGameObject* child, uint32_t hash);
  void Grow();
  std::vector<TBaseGameObject*> slots_;
  std::vector<uint32_t> hashes_;  // of the child in the slot of the same index
  size_t count_ = 0;
};

class TBaseGameObject : public TEngineObject, public IStringValue, public IGameObjectNode {
 public:
  // Create: named, live, attached to the parent (may be null; it must hold a
  // child list).
  TBaseGameObject(const std::string& name, TBaseGameObject* parent);
  // CreateBlank: empty name, deleted, no parent.
  explicit TBaseGameObject(TBlank);

  const char* ClassName() const override { return "TBaseGameObject"; }
  // A new node of this object's own class (Create / CreateBlank by class).
  virtual TBaseGameObject* CreateOfClass(const std::string& name, TBaseGameObject* parent) const;
  virtual TBaseGameObject* CreateBlankOfClass() const;

  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // A pooled node goes back to its pool; any other node is freed.
  void Free() override;

  virtual void SetParent(TBaseGameObject* newParent);
  // Names, attaches and revives a node its pool hands out: the node is again
  // what its constructor made. Its parts come back to the state kept by
  // KeepFirstState; a class resets its own fields here.
  virtual void InitFromPool(const std::string& name, TBaseGameObject* parent);
  // Keeps the state the constructor left in the node's parts, which every
  // later InitFromPool puts back: the pool calls it on each node it makes.
  // A value keeps its value; a node passes the call on to its parts.
  virtual void KeepFirstState();
  // Deferred delete: renamed, detached, announced and queued in "deleted".
  virtual void Destroy();
  virtual void Tick(float ms);
  // Script action; answers the number of results pushed.
  virtual int Execute(lua_State* L);
  void stringUpdate(const std::string& text) override;
  std::string stringValue() override;
  float singleValue() override;
  // Child by name; a missing child is reported.
  TBaseGameObject* Get(const std::string& name);
  // Child by name (the last of several), or null. Lists that build their
  // entries on first use override it.
  TBaseGameObject* Find(const std::string& name) const override;
  // The node's mirror in the game's Lua state: a table for a node
  // ({engineType = its class, [a child's name] = the child's mirror}), a
  // value for a value node. UpdateToScript sets the Lua place luaPath (an
  // expression the statement "luaPath = mirror" assigns to) to the mirror;
  // UpdateToEngine reads the subtree back from the value there (a missing
  // one reads as nil). Built and read through the state's stack, a node at
  // a time, whatever the subtree's size and depth.
  void UpdateToScript(const std::string& luaPath);
  void UpdateToEngine(const std::string& luaPath);
  // Pushes the node's mirror (nil for a node left out of it).
  virtual void PushMirror(lua_State* L);
  // Reads the node from the value at the (absolute) index of the stack.
  virtual void ReadMirror(lua_State* L, int index);
  // One child read from its field of the table at index (nothing for null).
  void ReadMirrorChild(lua_State* L, int index, TBaseGameObject* child);
  // Copies the subtree's structure (value classes their values too).
  virtual void CopyTo(TBaseGameObject* dest, bool byReference = false);
  void SaveToFile(const std::string& file);
  void LoadFromFile(const std::string& file);
  // SaveToFile that tells whether saveData ran to its end; false with the
  // script's reason (saveData raises an error on any write that fails). The
  // mirror handed to saveData holds what a read takes: an event text that a
  // file may not hold (CheckDataEventText; the scripts may set any) is
  // mirrored empty, and reported once with the file's name; a tree past the
  // bounds of a data file (DataBoundsFault) is not written. saveData writes the file at its own name while the old one
  // waits beside it; a write that fails or is stopped leaves the old one whole, and one that writes nothing leaves
  // it as it was and is no failure: the game's format decides what its file holds, an empty one too
  // (platform/ReplacingWrite.h). Within a transaction (a saved game's) the
  // old file waits aside until the transaction ends.
  bool WriteDataFile(const std::string& file, std::string& error, platform::WriteTransaction* within = nullptr);
  // Why the subtree below this node is past the bounds of a data file (the
  // depth, children, nodes, name, value and text bounds of core/LuaAdapter.h);
  // "" within them. A read is refused and a write not done past them.
  std::string DataBoundsFault();
  // Why this node, as a load from shared files left it (made or changed it,
  // or a value of it), would end the game at a later tick of the engine's
  // own; "" when it plays on (TTreeLoad::Unplayable asks).
  virtual std::string LoadedFault() { return ""; }
  // The kind of data file this subtree is written to and read from, which
  // decides the event handlers its texts may call: its parent's, a save's at
  // the root (the camera player's tracks say otherwise).
  virtual DataFileKind FileKind() const;
  // A file from outside (a save, the profile settings, camera tracks) read
  // into this node by the game's loader, loadData(path, file), in the game's
  // own format, as one load (TTreeLoad): a file out of bounds, a loader that
  // fails or a load that breaks a rule of TTreeLoad is refused whole, with
  // the reason naming the file, and the tree is as it was. Every read of a
  // shared file goes through here; the event texts it sets are known as the
  // file's as they fire (TGameEventText). A file that is not there is
  // refused, unless absent is kLoaderDecides (a file of a save its game chose
  // not to write): then the game's loader is asked for it all the same.
  enum class Absent : unsigned char { kRefused, kLoaderDecides };
  bool ReadDataFile(const std::string& file, std::string& error, Absent absent = Absent::kRefused);
  void EnumFirst(int& iterator) const { iterator = 0; }
  bool EnumNext(int& iterator, TBaseGameObject*& child) const;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { Rename(name); }
  TBaseGameObject* Parent() const { return parent_; }
  int32_t IndexInParent() const { return index_; }
  bool IsDeleted() const { return deleted_ != 0; }
  IGamePoolSlot* PoolSlot() const { return poolSlot_; }
  void SetPoolSlot(IGamePoolSlot* slot) { poolSlot_ = slot; }
  // The child list (null for a plain node); entries may be null.
  std::vector<TBaseGameObject*>* Children() const { return children_.get(); }
  int32_t ChildCount() const;

  // "->" + name for the node and each ancestor (->armor->param->ship1->obj->_G).
  std::string GetChainName() const;
  // Dotted path below "_G" (obj.ship1.param.armor).
  std::string GetPath() const;
  // Appends the decimal handle to the name.
  void MakeUniqueName();
  // Nearest ancestor of exactly the named class; reported when none.
  TBaseGameObject* getParentByClass(const std::string& className);
  // Removes the holes of the child lists of this node and its live descendants.
  void PackChildren();
  // Removes the holes of this node's own child list, renewing the children's indexes.
  void RemoveHoles();
  void DestroyChildren();
  // Frees the node and at once every descendant it parents (children first),
  // for owners that end a whole subtree together.
  void FreeSubtree();
  // The class of children that scripts create here without naming one
  // (empty: TBaseGameObject).
  const std::string& DefaultChildClass() const;
  void SetDefaultChildClass(const std::string& cls);
  // Empties the slot at the index of the child list (an entry that leaves a
  // list of entries it does not parent).
  void EmptySlot(size_t index);
  // Called on a node whose slot in holder's child list moved to newIndex.
  virtual void SlotMoved(TBaseGameObject* holder, int32_t newIndex);
  // True when node is a child, grandchild ... of this node.
  bool IsAncestorOf(const TBaseGameObject* node) const;

  // Guards. A system node is one start-up made under "_G": it is never
  // deleted or moved. A part is a child its parent holds by reference: it lives
  // exactly as long as its parent (destroyed with it but never detached or
  // queued alone, freed with it, handed out again with a pooled parent). An
  // entry list holds entries it does not parent (the game lists of events and
  // deleted nodes): scripts put no children into it.
  void MarkSystemNode() { guards_ |= kSystemNode; }
  void MarkEntryList() { guards_ |= kEntryList; }
  bool IsSystemNode() const { return guards_ & kSystemNode; }
  bool IsPart() const { return guards_ & kPart; }
  bool IsEntryList() const { return guards_ & kEntryList; }
  // True when every child of the node is one of its parts.
  bool HoldsOnlyParts() const;

 protected:
  ~TBaseGameObject() override;
  // Puts a child into the first free slot (else appends); answers the index.
  int32_t PutInSlot(TBaseGameObject* child);
  // Writes null into the child's slot.
  void ClearSlot(TBaseGameObject* child);
  void MakeChildList() {
    if (!children_) children_ = std::make_unique<std::vector<TBaseGameObject*>>();
  }
  // Marks a child made by this node's constructor as its part; answers it.
  template <class T>
  T* Part(T* child) {
    child->guards_ |= kPart;
    return child;
  }

 private:
  friend class TBaseGameObjectList;
  friend class TTreeLoad;
  enum : uint8_t { kSystemNode = 1, kPart = 2, kEntryList = 4 };
  // The parts of this node (children flagged as parts that it parents).
  std::vector<TBaseGameObject*> Parts() const;
  // Frees every descendant that is no part of its parent.
  void FreeDescendants();
  // Brings the parts of a pooled node handed out again back to the state
  // their owner's constructor left (KeepFirstState).
  void ReviveParts();
  // Forgets the handles of the node and its parts.
  void ForgetHandles();
  // True when c is a part of this node (flagged as a part and parented here).
  bool IsOwnPart(const TBaseGameObject* c) const;
  // Appends "->" + name for the node and each ancestor; with a bound, only
  // the links that keep out within maxBytes (the node's own link always).
  void AppendChainName(std::string& out, size_t maxBytes = std::string::npos) const;
  // The name changed, in the parent's index too.
  void Rename(const std::string& name);
  // The index of the children by name (see byName_): a child this node
  // parents enters it and leaves it.
  void Indexed(TBaseGameObject* child);
  void Unindexed(TBaseGameObject* child);
  // The fields are laid out by size: a node of a long list (an objective, a
  // loaded location) costs a load its bytes a node.
  TBaseGameObject* parent_ = nullptr;
  IGamePoolSlot* poolSlot_ = nullptr;
  std::unique_ptr<std::vector<TBaseGameObject*>> children_;
  // The children this node parents, by name, once a look-up found the list
  // long (kIndexedChildren), so that a look-up in a long list (a list a file
  // fills) costs the same as in a short one; kept as children come, go and
  // are renamed. Lists of the engine's entries, which are not theirs, are
  // searched child by child.
  mutable std::unique_ptr<TChildIndex> byName_;
  std::string name_;
  // The class of the children scripts make here without naming one, among
  // the names ever set (null: none).
  const std::string* defaultChildClass_ = nullptr;
  int32_t index_ = -1;
  // Every slot of the child list below it holds a child: a new child goes
  // into the first free slot at or past it.
  uint32_t firstFree_ = 0;
  // While a load is open (TTreeLoad): the node's last entry in its journal,
  // and the entry of its first value change in the innermost load
  // (UINT32_MAX: none).
  uint32_t journalLast_ = UINT32_MAX;
  uint32_t journalValue_ = UINT32_MAX;
  // While a load that made the node is open: the number of the Lua string
  // its loader named it with (TTreeLoad::KeepName), 0 for none; a rename
  // drops it.
  uint32_t keptName_ = 0;

 protected:
  uint8_t deleted_ = 0;

 private:
  uint8_t guards_ = 0;
};

class TBaseGameObjectList : public TBaseGameObject {
  VL_GAME_CLASS(TBaseGameObjectList)
 public:
  TBaseGameObjectList(const std::string& name, TBaseGameObject* parent);
  explicit TBaseGameObjectList(TBlank);
  void Tick(float ms) override;
  // First free slot, else appended; answers the index.
  virtual int32_t AddChild(TBaseGameObject* child);
};

// The root "_G" of the tree.
class TGlobalObjects : public TBaseGameObjectList {
  VL_GAME_CLASS(TGlobalObjects)
 public:
  TGlobalObjects(const std::string& name, TBaseGameObject* parent);
  explicit TGlobalObjects(TBlank b) : TBaseGameObjectList(b) {}
};

// The root "_G" of the game object tree.
TGlobalObjects*& GameRoot();
// A child of "_G" by name, or null.
TBaseGameObject* GameList(const std::string& name);

class tGameIniTable;
class TPlayerSettings;
class TPlayer;
// The nodes start-up made, which the engine reaches directly: filled by the
// start-up steps that make them, never by looking names up, so a node a script
// adds under the same name is never taken for one of them.
struct TGameGlobals {
  TBaseGameObjectList *deleted = nullptr, *created = nullptr, *created2 = nullptr, *ticked = nullptr,
                      *packed = nullptr, *linked = nullptr, *obj = nullptr, *mesh = nullptr,
                      *targetedObjects = nullptr, *gameDetectors = nullptr, *bal = nullptr, *sequences = nullptr;
  tGameIniTable* ini = nullptr;
  TPlayerSettings* playerSettings = nullptr;
  TPlayer* player = nullptr;
};
TGameGlobals& GameGlobals();
// The system node of "_G" with the name, or null.
TBaseGameObject* SystemNode(const std::string& name);

// Dotted path from "_G": a missing step is reported (Get) or answers null (Find).
TBaseGameObject* GetObjectByPath(const std::string& path);
TBaseGameObject* FindObjectByPath(const std::string& path);

// A creatable class: its name and its two virtual constructors.
struct TGameClass {
  std::string name;
  TBaseGameObject* (*create)(const std::string& name, TBaseGameObject* parent) = nullptr;
  TBaseGameObject* (*createBlank)() = nullptr;
};
// The classes scripts may create by name (case-insensitive; the first
// registration of a name wins).
void RegisterGameClass(const TGameClass& cls);
// The registered class, or null.
const TGameClass* FindGameClass(std::string_view name);
// The names of the registered classes, as registered, in the order of their
// lower-case names.
std::vector<std::string> GameClassNames();
// The number by which an int value refers to a class: fixed by the class
// name (case ignored), so it survives a save and a restart; never 0, which
// refers to no class.
int32_t GameClassId(std::string_view name);
// The registered class of that number, or null (0, or no such class).
const TGameClass* GameClassById(int32_t id);
template <class T>
void RegisterGameClass(const std::string& name) {
  RegisterGameClass(TGameClass{name, [](const std::string& n, TBaseGameObject* p) -> TBaseGameObject* {
                                 return new T(n, p);
                               },
                               []() -> TBaseGameObject* { return new T(TBlank{}); }});
}
// Registers the classes of the tree, the values and the events (once).
void RegisterGameObjectClasses();

// Runs one Lua statement on the game's Lua state (nothing without one); true
// when it ran to its end.
// Changes the record of the files the engine wrote for the game
// (platform/FileRecord.h). A record that cannot be kept is reported once a
// run: the files then load as files from elsewhere.
void KeepWrittenRecord(const std::function<bool(platform::FileRecord&, std::string*)>& change,
                       const std::string& file);
bool GameRunLua(const std::string& statement);

// A Lua literal for a text pasted into a mirror statement: the long-bracket
// form [[text]] when the text survives it unchanged, else a quoted string.
std::string LuaLongOrQuoted(const std::string& text);

// A call a load keeps for later (an undo of its journal, what the scripts
// are told once it ends): a callable of up to Bytes is held in place, a
// larger one on the heap, so that a load of a million nodes makes no heap
// allocation per entry. Moved, never copied; empty when default-made.
template <size_t Bytes>
class TLoadCall {
 public:
  TLoadCall() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TLoadCall>>>
  TLoadCall(F&& f) {  // NOLINT: any callable converts, as into a std::function
    using T = std::decay_t<F>;
    if constexpr (kInPlace<T>) {
      new (buf_) T(std::forward<F>(f));
      ops_ = &kOps<T>;
    } else {
      new (buf_) T*(new T(std::forward<F>(f)));
      ops_ = &kOps<T>;
    }
  }
  TLoadCall(TLoadCall&& o) noexcept { Take(o); }
  TLoadCall& operator=(TLoadCall&& o) noexcept {
    if (this != &o) {
      Reset();
      Take(o);
    }
    return *this;
  }
  TLoadCall(const TLoadCall&) = delete;
  TLoadCall& operator=(const TLoadCall&) = delete;
  ~TLoadCall() { Reset(); }
  explicit operator bool() const { return ops_ != nullptr; }
  void operator()() { ops_->call(buf_); }
  void Reset() {
    if (ops_) ops_->destroy(buf_);
    ops_ = nullptr;
  }

 private:
  template <class T>
  static constexpr bool kInPlace =
      sizeof(T) <= Bytes && alignof(T) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<T>;
  struct TOps {
    void (*call)(void*);
    void (*move)(void* to, void* from);  // from is left destroyed
    void (*destroy)(void*);
  };
  template <class T>
  static T& Held(void* p) {
    if constexpr (kInPlace<T>) return *std::launder(static_cast<T*>(p));
    else return **std::launder(static_cast<T**>(p));
  }
  template <class T>
  static constexpr TOps kOps = {
      [](void* p) { Held<T>(p)(); },
      [](void* to, void* from) {
        if constexpr (kInPlace<T>) {
          T* f = std::launder(static_cast<T*>(from));
          new (to) T(std::move(*f));
          f->~T();
        } else {
          new (to) T*(*std::launder(static_cast<T**>(from)));
        }
      },
      [](void* p) {
        if constexpr (kInPlace<T>) std::launder(static_cast<T*>(p))->~T();
        else delete *std::launder(static_cast<T**>(p));
      }};
  void Take(TLoadCall& o) {
    if (!o.ops_) return;
    o.ops_->move(buf_, o.buf_);
    ops_ = o.ops_;
    o.ops_ = nullptr;
  }
  alignas(std::max_align_t) unsigned char buf_[Bytes < sizeof(void*) ? sizeof(void*) : Bytes];
  const TOps* ops_ = nullptr;
};
// An undo of the load journal: room for a node and an old text beside it.
using TJournalUndo = TLoadCall<40>;
// A call the scripts are told once a load ends: room for a text and a
// length beside it (a function's name and the list of its arguments, two
// arguments of a known function in one text).
using TToldCall = TLoadCall<40>;

// One load from shared files into the tree, undone whole when it is refused.
// While a load is open, the tree journals each change where it is made: a
// node attached from no parent (made, or handed out by a pool), moved or
// detached, destroyed, a value set through its typed setter, a link's
// object, an event deactivated. Undo puts back, in reverse order, what
// changed since the load opened: the nodes made are destroyed, the nodes
// moved, detached or destroyed are back in their slots under their names,
// the values, links and event texts are as they were. Loads nest: an inner
// one undoes only its own part, the outermost ends the journal (what is not
// undone stays). A load that an exception leaves is undone. The game's Lua
// state is the game's own and is not undone. Main thread only.
//
// While a file is read (TBaseGameObject::ReadDataFile) the load also holds
// its loader to the rules of shared data: a node it makes is no object of
// the world (those come from the game's scenes), each value lands in a node
// that can hold it, each event text it sets is a call a file of the kind may
// hold (CheckDataEventText: in a game without a table of handlers, a text
// that is not is left out of the load and reported, and the rest taken), it
// makes at most kDataFileEntries nodes, none more than kDataFileDepth levels
// below the node read into, none with a name past kDataNameBytes or under a
// node past kDataTableEntries children, sets no value past kDataValueBytes,
// makes and sets at most kDataTextBytes of text (paths below the node read
// into and values), and runs at most kDataFileInstructions instructions: a
// loader past one of these is stopped there. The tree it leaves below the
// node read into is then within the bounds a write holds it to
// (DataBoundsFault), so what a load takes the game writes again.
class TTreeLoad {
 public:
  TTreeLoad();
  ~TTreeLoad();
  TTreeLoad(const TTreeLoad&) = delete;
  TTreeLoad& operator=(const TTreeLoad&) = delete;
  // The tree as it was when this load opened.
  void Undo();
  // Why the tree as this load left it would end the game at a later tick:
  // the first LoadedFault of the nodes it made or changed, or of their
  // parents; "" when it plays on.
  std::string Unplayable() const;
  // True while a load journals the tree's changes (open, not undoing).
  static bool Journaling();
  // True while a load is open (journaling or undoing).
  static bool Open();
  // The hooks of the tree's mutation points (only while Journaling()); a
  // node is made as it goes under its first parent.
  static void Made(TBaseGameObject* node, TBaseGameObject* parent);
  static void Moved(TBaseGameObject* node, TBaseGameObject* oldParent, int32_t oldIndex);
  static void Destroying(TBaseGameObject* node);
  // The first change of a value since the innermost load opened: undo puts
  // the value back.
  static void ValueSet(TBaseGameObject* node, TJournalUndo undo);
  // True when the node was made by the innermost open load and nothing of
  // it was journaled since: undoing that load destroys it, so a value set
  // in it needs no undo of its own.
  static bool MadeInInnermost(const TBaseGameObject* node);
  // Any other change a load undoes by calling undo.
  static void Changed(TBaseGameObject* node, TJournalUndo undo);
  // What the engine tells the game's scripts of the tree's changes (an
  // objective added, the objectives cleared): while a load is open, told
  // once it ends and only when it was not undone; else at once.
  static void Tell(TToldCall call);
  // A node freed while a load is open: nothing of the journal refers to it
  // any more.
  static void Freed(TBaseGameObject* node);
  // While a file is read: the first rule the load broke, kept as the reason
  // of the refusal; false when no file is being read.
  static bool Refuse(const std::string& reason);
  // True while a file is read into the tree.
  static bool Reading();
  // True while the file read is one the engine wrote for the game and nobody
  // changed since (platform/FileRecord.h): what it holds is the game's own.
  static bool ReadingOwnFile();
  // While a file is read: refuses (Refuse) the text its node could not hold.
  static void WrongValue(const TBaseGameObject* node, const std::string& text);
  // While a file is read: the value text the file sets in the node, held to
  // the bounds of a data file (its length, the text of the file in all, the
  // load's memory); false, the load refused and its loader stopped, past them.
  static bool TakesValue(const TBaseGameObject* node, const std::string& text);
  // While a file is read: refuses (Refuse) a node of the class, an object of
  // the world, before it is made; true when refused.
  static bool RefusesClass(const TGameClass& cls, const std::string& name);
  // The Lua strings the loads keep in the game's state while one is open and
  // until the calls it told are made: a node's name as its loader gave it,
  // a text the scripts are told. A kept string is pushed again without a
  // look-up among the state's strings, which for a file of a few hundred
  // thousand names costs misses of the cache at every push.
  // KeepString answers the number of the string at the index of the stack,
  // 0 when it keeps none (no load open, no string there); PushKept pushes
  // the string of the number, false (nothing pushed) when none is kept.
  static uint32_t KeepString(lua_State* L, int index);
  static bool PushKept(lua_State* L, uint32_t kept);
  // Keeps the string at the index as the name of a node the open load made,
  // when it is the node's name byte for byte.
  static void KeepName(TBaseGameObject* node, lua_State* L, int index);
  // The number of the node's kept name (0: none).
  static uint32_t KeptName(const TBaseGameObject* node) { return node->keptName_; }
  // Pushes the node's name: its kept string, else a copy of it.
  static void PushName(lua_State* L, const TBaseGameObject* node);

 private:
  friend class TBaseGameObject;
  static void Record(TBaseGameObject* node, int change, TJournalUndo undo);
  size_t mark_;
  size_t toldMark_;
  size_t outerMark_;
  int exceptions_;  // in flight when the load opened
};

// Pushes the entry of the child's name (TTreeLoad::PushName) of the table at
// the (absolute) index of the stack, read as Lua reads it (GetTableField: raw
// for a table without a metatable, its __index otherwise); nil when the
// value there is no table. False (nil pushed) when a metamethod failed: that
// refuses the load being read, or is reported; the child is left as it is.
bool PushMirrorField(lua_State* L, int index, const TBaseGameObject* child);

// A step of a load that the game's scripts take between its files (the
// player's ship file read, the saved scene rebuilt): the script function
// called with text arguments within the bounds of a file's loader
// (kDataFileInstructions, kDataLoaderBytes of growth; the state's own hook and
// allocator are back however the step is left). A function the game does
// not define is no step: true. False with the reason when the step raises
// an error or is stopped.
bool RunLoadStep(TScriptFunction function, const std::vector<std::string>& arguments, std::string& error);
// Whether the engine may judge the file at the path (absolute, plain) when
// it reads it, by its content, whatever it reads it as: a file anywhere in
// the game's data folder or the profiles folder, at any depth, or a camera
// track read or written elsewhere in this run.
// Bound as the scripts' io's judged-file test (core/ScriptIo.h) at start-up.
bool JudgedDataFile(const std::string& path);
// Tests only: called with a data file's name once the engine judged its
// bytes, before the game's loader reads them (TBaseGameObject::ReadDataFile);
// null for none.
void SetDataFileJudgedHook(std::function<void(const std::string& file)> hook);
