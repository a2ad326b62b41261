/*
 * Keeps the tree of named interface nodes: adding and removing children, finding them by name,
 * copying patterns, properties and a text dump. Children lie in a vector sorted by childOrder_,
 * whose numbers AddChild hands out at either end, so a child's place is found by binary search.
 * The name index names_ is built at the first lookup; from then on AddChild, DropChildAt and
 * SetName must keep it in step with the list. Changes also raise revision counts, by which holders
 * of earlier lookups can tell that these may be stale.
 */
#include "ui/IE_SimpleNode.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unordered_map>

#include "core/Errors.h"
#include "core/eClassManager.h"
#include "core/misc.h"
#include "platform/Platform.h"
#include "ui/IE_iTools.h"

namespace {
// Shared by all nodes without a child vector, so that Children() can return a reference for them
// too.
const std::vector<TSimpleNode*> kNoChildren;
uint64_t interfaceRevision = 0;

// The node itself counts, and an earlier child's whole subtree comes before the next child: a deep
// match there wins over a later direct child.
TSimpleNode* FindDepthFirst(TSimpleNode* node, const std::string& name) {
  if (node->Name() == name) return node;
  for (TSimpleNode* child : node->Children())
    if (TSimpleNode* found = FindDepthFirst(child, name)) return found;
  return nullptr;
}

// The counts of NameRevision, by the names' hash: enough of them that a
// name rarely shares its count with the names that come and go.
uint64_t nameRevisions[4096];

// Names that share a slot raise each other's count. A changed count therefore means that the name
// may be affected, while an unchanged one means it was not noted since.
void NoteName(const std::string& name) { ++nameRevisions[std::hash<std::string>{}(name) % std::size(nameRevisions)]; }

// The node and those under it came or went.
void NoteNames(const TSimpleNode* node) {
  // The whole subtree is noted, since names deep inside it also become findable or vanish with its
  // top node.
  NoteName(node->Name());
  for (const TSimpleNode* child : node->Children()) NoteNames(child);
}

// A new, detached node of the registered class (an unknown class ends the game).
TSimpleNode* MakeNode(const std::string& className) {
  const TClassRef* ref = ClassManager().FindClass(className);
  return ref ? ref->Create<TSimpleNode>() : nullptr;
}
}  // namespace

// The children of one node by name: those of one name in child order.
class TSimpleNode::TChildNames {
 public:
  // The node needs its final name_ and childOrder_ before this call, as they decide the list and
  // the place in it.
  void Add(TSimpleNode* node) {
    std::vector<TSimpleNode*>& same = byName_[node->name_];
    // Children come last most often.
    auto at = same.end();
    if (!same.empty() && same.back()->childOrder_ > node->childOrder_)
      at = std::partition_point(same.begin(), same.end(),
                                [node](const TSimpleNode* n) { return n->childOrder_ < node->childOrder_; });
    same.insert(at, node);
  }
  // By address alone past the name: the node may be half destroyed.
  void Remove(const TSimpleNode* node) {
    // Filed under the current name, so the removal must come before a rename. Empty lists are
    // erased, or passing names would pile up in the map.
    const auto it = byName_.find(node->name_);
    if (it == byName_.end()) return;
    std::erase(it->second, node);
    if (it->second.empty()) byName_.erase(it);
  }
  // Without accept the first child of the name is returned, otherwise the first one that accept
  // approves.
  TSimpleNode* First(const std::string& name, bool (*accept)(TSimpleNode*)) const {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    for (TSimpleNode* node : it->second)
      if (!accept || accept(node)) return node;
    return nullptr;
  }

 private:
  std::unordered_map<std::string, std::vector<TSimpleNode*>> byName_;
};

uint64_t InterfaceRevision() { return interfaceRevision; }

uint64_t NameRevision(const std::string& name) {
  return nameRevisions[std::hash<std::string>{}(name) % std::size(nameRevisions)];
}

void NoteInterfaceChange() { ++interfaceRevision; }

TSimpleNode::TSimpleNode() = default;

TSimpleNode::~TSimpleNode() {
  // The tool object may already be gone, hence the test. The cache holds bare pointers and must
  // forget the node before its memory goes.
  if (iTools()) iTools()->NameCache().Remove(this);
  if (parent_) parent_->RemoveChild(this);
}

// A second call does nothing. The rename comes first, so that a lookup made by a callback no
// longer finds the node under its old name: "Menu" is "_deleted_Menu" by then.
void TSimpleNode::Release() {
  if (IsReleased()) return;
  NoteInterfaceChange();
  SetName("_deleted_" + name_);
  TEngineObject::Release();
  ClearChildren();
  if (parent_) parent_->ChildReleased(this);
  // Runs while parent_ is still set. For a child released by ClearChildren, that is why the link
  // is cut after Release and not before.
  for (TSimpleNode* a = parent_; a; a = a->parent_) a->DescendantReleased(this);
}

void TSimpleNode::ClearChildren() {
  if (!children_) return;
  // Every name goes: the index is not kept while the children go (and not
  // kept when a release looked a child up meanwhile).
  names_.reset();
  for (size_t i = children_->size(); i-- > 0;) {
    TSimpleNode* child = (*children_)[i];
    child->Release();
    // Cut so that the child's destructor, which may run later, does not reach for a parent that is
    // gone.
    child->parent_ = nullptr;
    // Before the number is reset, since TSensNode finds the child's tick entry by that number.
    ChildLeft(child);
    child->childOrder_ = kNotAChild;
  }
  children_->clear();
  names_.reset();
}

void TSimpleNode::SetName(const std::string& name) {
  // Filed anew by the parent whose list holds the node.
  TChildNames* index = parent_ && childOrder_ != kNotAChild ? parent_->names_.get() : nullptr;
  // The index files by name, so the node leaves under the old name and comes back under the new
  // one. Both names are noted, because lookups of either may now end differently.
  if (index) index->Remove(this);
  NoteName(name_);
  NoteName(name);
  name_ = name;
  if (index) index->Add(this);
}

TSimpleNode* TSimpleNode::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) {
    iTools()->ReportError("TSimpleNode.GetChild fault: incorect index: " + std::to_string(index), NodeFault::EndsGame);
    return nullptr;
  }
  return (*children_)[static_cast<size_t>(index)];
}

const std::vector<TSimpleNode*>& TSimpleNode::Children() const { return children_ ? *children_ : kNoChildren; }

// The node must not be in another parent's list, as it is not taken out of one here.
void TSimpleNode::AddChild(TSimpleNode* node, bool first) {
  NoteInterfaceChange();
  if (!children_) children_ = std::make_unique<std::vector<TSimpleNode*>>();
  node->parent_ = this;
  if (first) {
    children_->insert(children_->begin(), node);
    // Front numbers fall and back numbers rise, so the vector stays sorted without renumbering and
    // a number is not given twice.
    node->childOrder_ = firstOrder_--;
  } else {
    children_->push_back(node);
    node->childOrder_ = lastOrder_++;
  }
  // After the numbering, which the index sorts by. ChildJoined comes last, when list, number and
  // names all agree.
  if (names_) names_->Add(node);
  NoteNames(node);
  ChildJoined(node);
}

// Takes the child out of the list without releasing it. parent_ stays set, so that a following
// Release can still tell the ancestors.
void TSimpleNode::DropChildAt(size_t index) {
  TSimpleNode* child = (*children_)[index];
  children_->erase(children_->begin() + static_cast<std::ptrdiff_t>(index));
  if (names_) names_->Remove(child);
  // By the TSimpleNode part alone: the child may be half destroyed.
  NoteNames(child);
  // The hook needs the old number, so that is reset afterwards.
  ChildLeft(child);
  child->childOrder_ = kNotAChild;
}

void TSimpleNode::RemoveChild(TSimpleNode* node) {
  if (!children_) return;
  NoteInterfaceChange();
  // Found by its number: a node in no list, or in another's, is not here.
  const size_t at = ChildPlace(node->childOrder_);
  // The number alone proves nothing, as other parents hand out the same ones; the address settles
  // it.
  if (at < children_->size() && (*children_)[at] == node) DropChildAt(at);
}

// The index of the first child whose number is not below order, or the list size if there is none.
size_t TSimpleNode::ChildPlace(int64_t order) const {
  const auto& list = Children();
  // Children come last most often.
  if (list.empty() || list.back()->childOrder_ < order) return list.size();
  return static_cast<size_t>(
      std::partition_point(list.begin(), list.end(), [order](const TSimpleNode* c) { return c->childOrder_ < order; }) -
      list.begin());
}

TSimpleNode* TSimpleNode::ChildNamed(const std::string& name, bool (*accept)(TSimpleNode*)) const {
  if (!children_ || children_->empty()) return nullptr;
  // Built at the first lookup, so nodes never searched by name pay nothing for an index.
  if (!names_) {
    names_ = std::make_unique<TChildNames>();
    for (TSimpleNode* child : *children_) names_->Add(child);
  }
  return names_->First(name, accept);
}

// With several children of the name, the index of the first in child order; -1 when there is none.
int TSimpleNode::IndexOfChild(const std::string& name) const {
  const TSimpleNode* child = ChildNamed(name);
  return child ? static_cast<int>(ChildPlace(child->childOrder_)) : -1;
}

// Searches this node and all below it, not just direct children. fault becomes 2 only for a miss
// that is also reported; a silent miss leaves it 0.
TSimpleNode* TSimpleNode::ChildByName(uint8_t& fault, const std::string& name, bool report) {
  fault = 0;
  TSimpleNode* found = FindDepthFirst(this, name);
  if (!found && report) {
    fault = 2;
    iTools()->ReportError("TSimpleNode.ChildByName fault: incorect name: " + name, NodeFault::GoesOn);
  }
  return found;
}

TSimpleNode* TSimpleNode::FindFromRoot(const std::string& name, bool report) {
  TSimpleNode* root = this;
  while (root->parent_) root = root->parent_;
  uint8_t fault = 0;
  return root->ChildByName(fault, name, report);
}

// The match may lie deep in the subtree, so it is taken out of its own parent's list and not this
// node's.
void TSimpleNode::DeleteChild(const std::string& name) {
  uint8_t fault = 0;
  TSimpleNode* node = ChildByName(fault, name, true);
  if (!node) return;
  if (TSimpleNode* holder = node->parent_) {
    // For a match below this node the index is that of the match itself: the depth-first search
    // would have met an earlier sibling of the same name first.
    const int index = holder->IndexOfChild(name);
    if (index >= 0) holder->DropChildAt(static_cast<size_t>(index));
  }
  node->Release();
}

TSimpleNode* TSimpleNode::CreateChild(const std::string& className, const std::string& patternName, bool first) {
  // 1. A node of the class.
  TSimpleNode* node = MakeNode(className);
  if (!node) return nullptr;
  // 2. Into the tree (first, so the tree owns it whatever a report does).
  node->parent_ = this;
  // AddChild gives the number and runs the hooks, so the pattern's content arrives in a node that
  // is already in the tree.
  AddChild(node, first);
  // 3. The pattern's content.
  if (!patternName.empty()) {
    if (TSimpleNode* pattern = FindFromRoot(patternName, true)) {
      pattern->CopyTo(node);
      // After CopyTo, which overwrites pattern_ with the pattern's own one.
      node->pattern_.Set(pattern);
    } else {
      iTools()->ReportError("TSimpleNode.CreateChild fault: pattern " + patternName + " not found",
                            NodeFault::EndsGame);
    }
  }
  return node;
}

// As above, but with the pattern at hand, so there is no search and no report of a missing one.
TSimpleNode* TSimpleNode::CreateChild(const std::string& className, TSimpleNode& pattern, bool first) {
  TSimpleNode* node = MakeNode(className);
  if (!node) return nullptr;
  node->parent_ = this;
  AddChild(node, first);
  pattern.CopyTo(node);
  node->pattern_.Set(&pattern);
  return node;
}

// Copies the children with all below them, and the pattern link. The target keeps its own name,
// and an override in a derived class adds its own fields.
void TSimpleNode::CopyTo(TSimpleNode* target) {
  // The count is taken first: copying into one's own subtree must not loop.
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    TSimpleNode* child = (*children_)[static_cast<size_t>(i)];
    TSimpleNode* copy = MakeNode(child->ClassName());
    if (!copy) continue;
    copy->parent_ = target;
    // The copy is filled before it joins the target, so that AddChild notes the whole finished
    // subtree.
    child->CopyTo(copy);
    // Set directly, without SetName: the copy is in no index yet, and AddChild files and notes the
    // name.
    copy->name_ = child->name_;
    copy->pattern_ = child->pattern_;
    target->AddChild(copy);
  }
  target->pattern_ = pattern_;
}

// Keys match in any case, as SetKey gets them in capitals. The revision rises and the ancestors
// are told even when the key turns out to be unknown.
bool TSimpleNode::SetProperty(const std::string& key, const std::string& value) {
  NoteInterfaceChange();
  const bool known = SetKey(UpperCase(key), value);
  TellAncestors();
  return known;
}

// Each ancestor is given its own direct child on the path, not the node that changed: for A over B
// over C, a change in C tells B about C and A about B.
void TSimpleNode::TellAncestors() {
  for (TSimpleNode *node = this, *holder = parent_; holder; node = holder, holder = holder->parent_)
    holder->DescendantChanged(node);
}

bool TSimpleNode::GetProperty(const std::string& key, std::string& value) { return GetKey(UpperCase(key), value); }

bool TSimpleNode::SetKey(const std::string& key, const std::string& value) {
  if (key == "NAME") {
    SetName(value);
    return true;
  }
  // Reached when neither this class nor a derived one that passes its unknown keys down knew the
  // key.
  iTools()->ReportError("TSimpleNode.SetProperty fault: " + name_ + ", property: " + key + ", value: " + value,
                        NodeFault::EndsGame);
  return false;
}

bool TSimpleNode::GetKey(const std::string& key, std::string& value) {
  if (key == "NAME") {
    value = name_;
    return true;
  }
  // A node without a parent falls through to the fault at the end, as does PATTERN on a node that
  // never had one.
  if (key == "PARENT" && parent_) {
    value = parent_->name_;
    return true;
  }
  // A pattern a script deleted since is no name.
  if (key == "PATTERN" && (Pattern() || pattern_.Lost())) {
    value = Pattern() ? Pattern()->name_ : std::string();
    return true;
  }
  if (key == "CHILDCOUNT") {
    value = std::to_string(ChildCount());
    return true;
  }
  iTools()->ReportError("TSimpleNode.GetProperty fault: " + name_ + ", property: " + key, NodeFault::EndsGame);
  return false;
}

void TSimpleNode::PropertyFault(const char* cls, bool get, const std::string& key, const std::string& value) const {
  iTools()->ReportError(std::string(cls) + (get ? ".GetProperty" : ".SetProperty") + " fault: control - " + name_ +
                            ", property - " + key + ", value - " + value, NodeFault::EndsGame);
}

void TSimpleNode::DumpNode(std::ostream& out, int depth, int& counter) {
  const std::string shortIndent(static_cast<size_t>(std::max(depth - 1, 0)), '\t');
  const std::string longIndent(static_cast<size_t>(std::max(depth, 0)), '\t');
  // A root has no parent to name and is not written. Its children at depth 1 start without a tab,
  // with their properties one tab in.
  if (parent_ && IncludeInDump()) {
    out << shortIndent << "addControl(\"" << parent_->name_ << "->" << name_;
    if (const TSimpleNode* pattern = Pattern()) out << '(' << pattern->name_ << ')';
    out << "\",\"" << ClassName() << "\",{ ";
    WriteProperties(out, longIndent);
    out << shortIndent << "}) \n";
    ++counter;
  }
  // Asked apart from IncludeInDump, so an unwritten node can still have written children.
  if (DumpChildren())
    for (TSimpleNode* child : Children()) child->DumpNode(out, depth + 1, counter);
}

int32_t IntValue(const std::string& value) {
  int32_t v = 0;
  // Throws instead of returning a default, so a result of 0 means that the text really said 0.
  if (!TryTextToInt(value, v)) throw EEngineError("'" + value + "' is not a valid integer value");
  return v;
}

void DumpTree(TSimpleNode* root, const std::string& flag, const std::string& folder) {
  if (!root) return;
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H%M%S", &tm);
  // For example DesktopTree_ALL_140509.txt at 14:05:09. The stamp has no date, and trunc replaces
  // a file of the same name.
  const std::string name = "DesktopTree_" + flag + "_" + stamp + ".txt";
  if (!folder.empty()) platform::ForceDirectories(folder);
  std::ofstream out(folder.empty() ? name : (std::filesystem::path(folder) / name).string(), std::ios::trunc);
  if (!out) return;
  out << "-- Desktop controls list. WriteFlag = " << flag << "\n";
  int counter = 0;
  root->DumpNode(out, 0, counter);
  // Counts the nodes written, not those passed over by the filter.
  out << "-- Controls counter = " << counter << "\n";
}

void THashEngine::Add(TSimpleNode* node) {
  // The newest node goes to the front, so a full cache drops its last entry.
  if (nodes_.size() >= kCapacity) nodes_.pop_back();
  nodes_.insert(nodes_.begin(), node);
}

TSimpleNode* THashEngine::Find(const std::string& name) {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i]->Name() == name) {
      // A hit trades places with the front entry, so names in frequent use are found early:
      // finding C in A, B, C leaves C, B, A.
      std::swap(nodes_[i], nodes_[0]);
      return nodes_[0];
    }
  return nullptr;
}

// Called from the node's destructor, so that Find does not read the name of a destroyed node.
void THashEngine::Remove(TSimpleNode* node) {
  auto it = std::find(nodes_.begin(), nodes_.end(), node);
  if (it != nodes_.end()) nodes_.erase(it);
}
