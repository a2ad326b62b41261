// The base of every interface node: name, place in the tree, pattern and owned
// children; properties as upper-case text keys with text values; the tree dump;
// and the small name cache of recently found nodes.
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/ObjectRef.h"
#include "core/eClasses.h"

class TSensNode;
class TRectNode;
class TOpacityNode;

// The interface's revision: it moves on with every change made to the node
// tree from outside its drawing (a property set by key, a child added, removed
// or released, a shown or hidden node, a new text or image, a script call into
// the interface), so that the loading screen knows when a frame drawn again
// would show the picture that is already on the screen.
uint64_t InterfaceRevision();
void NoteInterfaceChange();

// A count that moves on whenever a node of that name may have come into a
// tree or left one, or taken or given up the name (names share counts by
// their hash, so it may move for another name too): a node found by that
// name from a root stays the one found while the count stands.
uint64_t NameRevision(const std::string& name);

// The class name every node class reports and registers under.
#define VL_NODE_CLASS(cls) \
 public:                   \
  const char* ClassName() const override { return #cls; }

class TSimpleNode : public TEngineObject {
  VL_NODE_CLASS(TSimpleNode)

 public:
  TSimpleNode();

  // Class views, so walkers need no type test per child.
  virtual TSensNode* AsSens() { return nullptr; }
  virtual TRectNode* AsRect() { return nullptr; }
  virtual TOpacityNode* AsOpacity() { return nullptr; }

  // Life cycle. Release renames the node "_deleted_" + name, queues it with
  // the destroy manager and releases the subtree, last child first; a second
  // release does nothing. The node stays in its parent's list until freed
  // (the parent is told at once) and is no longer drawn.
  void Release() override;
  // Releases every child, last to first, each detached before the next.
  void ClearChildren();

  // Tree.
  const std::string& Name() const { return name_; }
  // A parent that keeps its children by name files the node under its new name.
  void SetName(const std::string& name);
  TSimpleNode* Parent() const { return parent_; }
  void SetParent(TSimpleNode* parent) { parent_ = parent; }
  // The node copied into this one; null once a script deleted it.
  TSimpleNode* Pattern() const { return pattern_.Get(); }
  void SetPattern(TSimpleNode* pattern) { pattern_.Set(pattern); }
  int ChildCount() const { return children_ ? static_cast<int>(children_->size()) : 0; }
  // The child at a zero-based index; a bad index is an interface fault (level 2).
  TSimpleNode* GetChild(int index) const;
  // Children in order, for walkers (empty when there is no list).
  const std::vector<TSimpleNode*>& Children() const;
  // Appends the node (or puts it first) and becomes its parent.
  void AddChild(TSimpleNode* node, bool first = false);
  // Removes the first entry that is this node; the node is not released.
  virtual void RemoveChild(TSimpleNode* node);
  // Told when a child still in the list is released (it stays there until
  // freed at the end of the frame); nothing at this level.
  virtual void ChildReleased(TSimpleNode*) {}
  // Called on every ancestor of a node released, after it left: a node that
  // keeps descendants of its own lets go of a released one here.
  virtual void DescendantReleased(TSimpleNode*) {}
  // The node's place among its parent's children as a number that grows
  // with the order of the list (numbers are not reused while the parent
  // lives); kNotAChild while the node is in no parent's list.
  static constexpr int64_t kNotAChild = INT64_MIN;
  int64_t ChildOrder() const { return childOrder_; }
  // Position of the first child named exactly so, -1 when none.
  int IndexOfChild(const std::string& name) const;
  // The first child named exactly so that accept takes (any, without one),
  // or null. From the first look-up on the node keeps its children by name,
  // so that a look-up costs the same however many children it has.
  TSimpleNode* ChildNamed(const std::string& name, bool (*accept)(TSimpleNode*) = nullptr) const;
  // The place among the children of the first child at or after that
  // ChildOrder (the children's count when none): the children stand in
  // the order of their numbers.
  size_t ChildPlace(int64_t order) const;
  // Depth first from this node itself; the first match wins. A miss with
  // report set is an interface fault (level 1) and sets fault to 2.
  TSimpleNode* ChildByName(uint8_t& fault, const std::string& name, bool report);
  // ChildByName from the root of this node's tree.
  TSimpleNode* FindFromRoot(const std::string& name, bool report);
  // Finds the node (reporting), takes it out of its parent and releases it.
  void DeleteChild(const std::string& name);
  // A new node of the registered class as child of this node, copied from the
  // pattern found by name when one is given; the caller names it.
  TSimpleNode* CreateChild(const std::string& className, const std::string& patternName, bool first = false);
  // The same with the pattern already found (a borrowed node of this tree).
  TSimpleNode* CreateChild(const std::string& className, TSimpleNode& pattern, bool first = false);
  // Copies this node's content and a deep copy of its subtree into target.
  virtual void CopyTo(TSimpleNode* target);

  // Properties: the key is upper-cased once, then handed down the class chain.
  bool SetProperty(const std::string& key, const std::string& value);
  bool GetProperty(const std::string& key, std::string& value);

  // Dump: writes this node's line and its subtree's; counter counts lines.
  void DumpNode(std::ostream& out, int depth, int& counter);
  virtual bool IncludeInDump() { return true; }
  virtual bool DumpChildren() { return true; }
  virtual void WriteProperties(std::ostream&, const std::string&) {}

 protected:
  ~TSimpleNode() override;
  // The property chain: key is upper case. A class answers its own keys and
  // passes the others to its parent class; TSimpleNode ends the chain.
  virtual bool SetKey(const std::string& key, const std::string& value);
  virtual bool GetKey(const std::string& key, std::string& value);
  // "<cls>.SetProperty fault: control - name, property - key, value - value"
  // (GetProperty when get), level 2.
  void PropertyFault(const char* cls, bool get, const std::string& key, const std::string& value) const;
  // Told when a node has joined the children (its ChildOrder set) and when
  // one has left them (its ChildOrder still set; the node may be half
  // destroyed, so only its TSimpleNode part may be read); nothing here.
  virtual void ChildJoined(TSimpleNode*) {}
  virtual void ChildLeft(TSimpleNode*) {}
  // Told, after a property of a node under this one was set, or a node
  // under it moved, resized or scrolled, with the child that holds that node
  // (or is it); nothing here.
  virtual void DescendantChanged(TSimpleNode*) {}
  // Tells each node above this one that it changed (DescendantChanged).
  void TellAncestors();

 private:
  // Takes the child at that place out of the list.
  void DropChildAt(size_t index);

  std::string name_;
  TSimpleNode* parent_ = nullptr;
  TInterfaceRef<TSimpleNode> pattern_;
  std::unique_ptr<std::vector<TSimpleNode*>> children_;
  // The children by name, once a child was looked up by name (null before).
  class TChildNames;
  mutable std::unique_ptr<TChildNames> names_;
  int64_t childOrder_ = kNotAChild;
  // The numbers the next child put first and the next one appended take.
  int64_t firstOrder_ = -1, lastOrder_ = 0;
};

// Registers the node classes by name, so trees and patterns can make them.
// Registering again changes nothing.
void RegisterNodeClasses();

// Property values: "1" is true, anything else false; read back as "1"/"0".
inline bool BoolValue(const std::string& value) { return value == "1"; }
inline std::string BoolToStr01(bool b) { return b ? "1" : "0"; }
// Strict integer text (decimal or "$" hexadecimal); raises EEngineError otherwise.
int32_t IntValue(const std::string& value);

// Writes the file "DesktopTree_" + flag + "_" + hhnnss + ".txt" in the folder
// (the current folder when empty; made when missing): a head line,
// root->DumpNode from depth 0, the node count.
void DumpTree(TSimpleNode* root, const std::string& flag, const std::string& folder = "");

// The most recently used nodes found by name, at most 20; index 0 is the
// newest. Borrowed references: a node removes itself when it is freed.
class THashEngine {
 public:
  static constexpr size_t kCapacity = 20;
  THashEngine() { nodes_.reserve(kCapacity); }
  // Drops the oldest entry when full, then puts the node first.
  void Add(TSimpleNode* node);
  // The first node named exactly so, swapped with the entry at the front.
  TSimpleNode* Find(const std::string& name);
  void Remove(TSimpleNode* node);
  const std::vector<TSimpleNode*>& Entries() const { return nodes_; }

 private:
  std::vector<TSimpleNode*> nodes_;
};
