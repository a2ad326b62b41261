// The render unit: tree, searches, life cycle, render list and passes,
// transforms, bounds and screen projection, components, copies, effects,
// helpers, lights and ticks.
#include "render/RE_BaseRenderUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <typeinfo>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/RE_AbstractObjManager.h"
#include "core/RE_ObjManager.h"
#include "core/RE_Pause.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_Camera.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_Light.h"
#include "render/RE_ObjCounter.h"
#include "render/RE_RenderList.h"
#include "render/RE_TEngine.h"

// One set of makers for the whole program, built on the first call. A component whose maker is not
// set simply stays null, and the getters below then return false or null.
TBRUComponentMakers& BRUMakers() {
  static TBRUComponentMakers m;
  return m;
}

int32_t& LiveBRUCount() {
  static int32_t n = 0;
  return n;
}

// Runs when the last unit sharing the list lets go of it. Entries added with owned = false belong
// to someone else and are left alone.
BRURenderObjectList::~BRURenderObjectList() {
  for (Entry& e : items)
    if (e.owned && e.ro) e.ro->ReleaseRenderObject();
}

TBaseRenderUnit::~TBaseRenderUnit() = default;

// Stores the parent but does not enter the unit in the parent's child list; Attach, Adopt or
// AddChild does that. The viewport is taken from the parent once, so a later change there does not
// reach this unit.
void TBaseRenderUnit::Init(TBaseRenderUnit* parent) {
  PParent = parent;
  attachCount_ = 0;
  ++LiveBRUCount();
  if (ObjCounterNodes()) ObjCounterNodes()->Add(this);
  flags_ = options_ = 0;
  _Include(BRU_VISIBLE);
  name_.clear();
  viewport_ = parent ? parent->viewport_ : 0;
  // No real frame carries this number, so the first CalcBoundingSphere has to compute.
  sphereFrame_ = kBRUNeverFrame;
  base_ = transform_ = world_ = lastRendered_ = D3DXMATRIX();
  homeOwner_ = nullptr;
  poolObject_ = nullptr;
  kindBits_ = 4;
  boxMax = D3DXVECTOR3(1, 1, 1);
  boxMin = D3DXVECTOR3(-1, -1, -1);
  screenPos_ = D3DXVECTOR3(0, 0, 0);
  screenDepth_ = 1.0f;
  physicUnit_ = nullptr;
  layer_ = 0;
  frameSkip = 0;
  cachedRoot_ = nullptr;
}

void TBaseRenderUnit::Free() {
  --LiveBRUCount();
  if (ObjCounterNodes()) ObjCounterNodes()->Remove(this);
  TEngineObject::Free();
}

HRESULT TBaseRenderUnit::QueryInterface(const TGUID& iid, void** out) {
  // The physics interface is made at the first request. Without a maker the caller gets a null
  // pointer together with E_NOINTERFACE.
  if (out && iid == IID_IPhysicOps) {
    if (!physicOps_ && BRUMakers().physicOps) physicOps_ = BRUMakers().physicOps(this);
    *out = physicOps_;
    return physicOps_ ? S_OK : E_NOINTERFACE;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TBaseRenderUnit::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // A container that dies first announces itself here; MakeContainer subscribes the unit to its
  // helper containers for this. Without the clearing, GetHelper would go through a dangling
  // pointer.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    ClearRefIfSame(sender, helpers_);
    ClearRefIfSame(sender, uhelpers_);
    ClearRefIfSame(sender, bsContainer_);
  }
  TEngineObject::Message(sender, code, param);
}

std::string TBaseRenderUnit::Describe() {
  return std::string("[") + ClassName() + ", name: \"" + name_ + "\", strID: \"" + strID + "\"]";
}

// Tree.

void TBaseRenderUnit::ClearCachedRootTree() {
  // Every unit below may have cached the same root, so a change of parent has to reset the whole
  // subtree, not only the unit that moved.
  cachedRoot_ = nullptr;
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c) c->ClearCachedRootTree();
}

// Appends without looking for duplicates. PParent is not set here, so Attach and Adopt write it
// before they call this.
void TBaseRenderUnit::AddChild(TBaseRenderUnit* unit) {
  if (!ChildsBRU) ChildsBRU = std::make_unique<std::vector<TBaseRenderUnit*>>();
  ChildsBRU->push_back(unit);
  unit->OnAddedToParent(this);
}

// Only a unit with an attach count of 0 is accepted, so it cannot sit under two parents through
// this path. The parent is set and the cached roots are cleared before OnAddedToParent and
// OnAttach run, so both already see the new tree. Tick registration comes last.
void TBaseRenderUnit::Attach(TBaseRenderUnit* unit) {
  if (!unit) {
    ReportError("TBaseRenderUnit.Attach: tbru = nil: " + Describe(), "mhl");
    return;
  }
  if (unit->attachCount_ > 0) {
    ReportError("TBaseRenderUnit[" + Describe() + "].Attach: " + unit->Describe() + " already Attached", "mhl");
    return;
  }
  ++unit->attachCount_;
  unit->PParent = this;
  unit->ClearCachedRootTree();
  AddChild(unit);
  unit->OnAttach(this);
  if (BRUTickMan()) BRUTickMan()->Register(unit, unit->tickHandle_);
}

// Undoes Attach but does not release the unit; whoever detached it still has to deal with it.
// OnDetach runs while PParent is still set, so an override can reach the old parent.
void TBaseRenderUnit::Detach() {
  if (attachCount_ < 1) {
    ReportError("TBaseRenderUnit[" + Describe() + "].Detach: already Detached", "mhl");
    return;
  }
  --attachCount_;
  OnDetach();
  if (PParent) {
    PParent->RemoveChild(this);
    PParent = nullptr;
    ClearCachedRootTree();
    if (BRUTickMan()) BRUTickMan()->Unregister(tickHandle_);
  }
}

void TBaseRenderUnit::RemoveChild(TBaseRenderUnit* unit) {
  if (!ChildsBRU) {
    ReportError("TBaseRenderUnit.RemoveChild: ChildsBRU<>nil, " + Describe(), "mhl");
    return;
  }
  // The slot is not erased but given a placeholder, so the indices of the other children stay the
  // same and a loop over the list by index can go on.
  auto it = std::find(ChildsBRU->begin(), ChildsBRU->end(), unit);
  if (it == ChildsBRU->end()) {
    ReportError("TBaseRenderUnit.RemoveChild: ChildsBRU.IndexOf(tbru) = -1, " + Describe(), "mhl");
    return;
  }
  *it = CreateNullPlaceholder();
}

// The placeholder is born marked for release: the next clean-up pass discards it and leaves a null
// slot, which PackChildLists then removes.
TBaseRenderUnit* TBaseRenderUnit::CreateNullPlaceholder() {
  TBaseRenderUnit* p = BRUMakers().placeholder ? BRUMakers().placeholder(this) : Create<TBaseRenderUnit>(this);
  p->MarkForRelease();
  p->SetName("null");
  return p;
}

// Same swap as RemoveChild, but a missing unit is answered with false and no error report.
bool TBaseRenderUnit::ReplaceChildWithNull(TBaseRenderUnit* unit) {
  if (!ChildsBRU) return false;
  auto it = std::find(ChildsBRU->begin(), ChildsBRU->end(), unit);
  if (it == ChildsBRU->end()) return false;
  *it = CreateNullPlaceholder();
  return true;
}

// Moves a unit between parents without OnDetach or OnAttach and without touching its attach count
// or tick registration. homeOwner is kept so that ReturnToHome can bring the unit back; null makes
// the move permanent.
void TBaseRenderUnit::Adopt(TBaseRenderUnit* unit, TBaseRenderUnit* homeOwner) {
  if (!unit || !unit->PParent) return;
  // Must come before PParent is overwritten, since the old parent is reached through it.
  unit->PParent->ReplaceChildWithNull(unit);
  unit->PParent = this;
  unit->ClearCachedRootTree();
  unit->homeOwner_ = homeOwner;
  AddChild(unit);
}

void TBaseRenderUnit::ReturnToHome() {
  // A unit about to be released stays where it is, and its whole subtree with it.
  if (_Is(BRU_MARKEDFORRELEASE)) return;
  if (homeOwner_) {
    TBaseRenderUnit* home = homeOwner_;
    homeOwner_ = nullptr;
    home->Adopt(this, nullptr);
  }
  if (!ChildsBRU) return;
  // Adopting leaves placeholders: the list does not change length here.
  for (size_t i = 0; i < ChildsBRU->size(); ++i)
    if (TBaseRenderUnit* c = (*ChildsBRU)[i]) c->ReturnToHome();
}

bool TBaseRenderUnit::GetParent(TBaseRenderUnit*& out) const {
  out = PParent;
  return PParent != nullptr;
}

// A false result leaves out unchanged. A true result can still hand out null, because clean-up
// empties slots before they are packed.
bool TBaseRenderUnit::GetChild(int32_t index, TBaseRenderUnit*& out) const {
  if (!ChildsBRU || index < 0 || index >= static_cast<int32_t>(ChildsBRU->size())) return false;
  out = (*ChildsBRU)[static_cast<size_t>(index)];
  return true;
}

TBaseRenderUnit* TBaseRenderUnit::GetRoot() {
  // The parent's cached root goes before the unit's own, which spares the walk up for each further
  // child of the same parent.
  if (PParent && PParent->cachedRoot_) cachedRoot_ = PParent->cachedRoot_;
  if (cachedRoot_) return cachedRoot_;
  // Used when the walk finds no flagged ancestor. With A under B and neither flagged, B returns
  // itself, as it has no parent, but A returns null.
  TBaseRenderUnit* result = (_Is(BRU_ROOT) || !PParent) ? this : nullptr;
  try {
    TBaseRenderUnit* u = this;
    // A walk longer than this has met a cycle.
    for (int steps = 0;; ++steps) {
      if (PParent == this) {
        ReportError("TBaseRenderUnit.GetRoot: PParent = self, against conception", "mhl");
        return nullptr;
      }
      if (steps > 1000000) throw EEngineError("cycle");
      u = u->PParent;
      if (!u) return result;
      // The nearest flagged ancestor wins, and it is cached. Even a unit that is itself flagged as
      // root gets the flagged unit above it, since the walk starts at the parent.
      if (u->_Is(BRU_ROOT)) {
        cachedRoot_ = u;
        return u;
      }
    }
  } catch (const EEngineError&) {
    ReportError("TBaseRenderUnit.GetRoot AV: " + Describe(), "mhl");
  }
  return nullptr;
}

// Life cycle.

void TBaseRenderUnit::MarkForRelease() {
  // The early return makes sure the physics unit is told only once. The unit itself lives on until
  // its parent's next clean-up pass.
  if (_Is(BRU_MARKEDFORRELEASE)) return;
  _Include(BRU_MARKEDFORRELEASE);
  if (physicUnit_) physicUnit_->OnOwnerRelease();
}

void TBaseRenderUnit::CleanAndRemoveZeroElementsFromChildsBRUList() {
  // Marked children are discarded and their slots set to null; unmarked ones are searched in turn.
  // The list keeps its length here, and PackChildLists removes the empty slots later.
  if (!ChildsBRU) return;
  for (size_t i = 0; i < ChildsBRU->size(); ++i) {
    TBaseRenderUnit* c = (*ChildsBRU)[i];
    if (!c) continue;
    if (!c->_Is(BRU_MARKEDFORRELEASE)) {
      c->CleanAndRemoveZeroElementsFromChildsBRUList();
      continue;
    }
    // Taken before the release, because the child may no longer exist when the error text is put
    // together.
    const std::string childId = c->GetHexID();
    try {
      if (c->DiscardBRU()) c->Release();
    } catch (const std::exception&) {
      ReportError("TBaseRenderUnit.CleanAndRemoveZeroElementsFromChildsBRUList AV: \"" + name_ + "\"[" +
                      GetHexID() + "] try release child: [" + childId + "]",
                  "mhl");
    }
    (*ChildsBRU)[i] = nullptr;
  }
}

void TBaseRenderUnit::PackChildLists() {
  if (!ChildsBRU) return;
  // Empty slots are erased first, which is why the loop below needs no null test. Indices change
  // here, so this must not run inside a loop over the same list.
  std::erase(*ChildsBRU, nullptr);
  for (TBaseRenderUnit* c : *ChildsBRU) c->PackChildLists();
}

// Runs one part of the teardown under its own guard: a std::exception is reported with the step's
// name, and the steps after it still run.
void TBaseRenderUnit::DiscardStep(const char* step, const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception&) {
    ReportError("TBaseRenderUnit.DiscardBRU AV: \"" + name_ + "\"[" + GetHexID() + "]: " + step, "mhl");
  }
}

void TBaseRenderUnit::DiscardChildren() {
  if (!ChildsBRU) return;
  for (size_t i = 0; i < ChildsBRU->size(); ++i) {
    TBaseRenderUnit* c = (*ChildsBRU)[i];
    if (!c) continue;
    // Stays false if DiscardBRU throws, and the child is then not released. Its slot is cleared in
    // either case.
    bool discarded = false;
    DiscardStep("bru.DiscardBRU", [&] { discarded = c->DiscardBRU(); });
    if (discarded) {
      try {
        c->Release();
      } catch (const std::exception&) {
        WriteLog("TBaseRenderUnit.DiscardBRU AV: \"" + name_ + "\"[" + GetHexID() + "]: bru.free");
        WriteLog("--->" + c->GetName() + ", " + c->ClassName());
        ReportError("TBaseRenderUnit.DiscardBRU AV: \"" + name_ + "\"[" + GetHexID() + "]: bru.free", "mhl");
      }
    }
    (*ChildsBRU)[i] = nullptr;
  }
  ChildsBRU.reset();
}

// The member is cleared before the calls, so anything they lead back to finds no rotator on this
// unit.
void TBaseRenderUnit::ReleaseRotator() {
  if (!rotator_) return;
  IBRURotator* r = rotator_;
  rotator_ = nullptr;
  RemoveMutualSubscriber(r);
  r->Release();
}

// Takes the unit apart step by step, from its links to others down to its own data. The order
// matters: the camera is found through the viewport and flags, and the children go while this
// unit's components still exist. It does not free the unit; the caller does that with Release when
// it gets true.
bool TBaseRenderUnit::DiscardBRU() {
  DiscardStep("list", [this] {
    if (_Is(BRU_OPAQUE))
      if (IRenderCamera* cam = GetCamera()) cam->RemoveObject(this);
  });
  DiscardStep("BaseAIUnit", [this] {
    if (!physicUnit_) return;
    // The pointer is taken out of the member first, so GetBPU returns false to any code reached
    // from the calls below.
    IBRUPhysicUnit* p = physicUnit_;
    physicUnit_ = nullptr;
    p->OnOwnerRelease();
    p->SetOwnerBRU(nullptr);
    // Others may still use it in this frame: it goes through the destroy queue.
    TEngineObject* self = p->GetSelf();
    if (self && !self->IsReleased()) self->Release();
  });
  DiscardStep("ChildsBRU", [this] { DiscardChildren(); });
  try {
    // Copies share the list; the last unit holding it gives up what it owns.
    roList_.reset();
  } catch (const std::exception&) {
    ReportError("bru.release.ROList AV: " + name_ + ", " + GetHexID() + ", class: " + ClassName() +
                    ", frame: " + std::to_string(RenderFrameNumber()),
                "mhl");
  }
  DiscardStep("components", [this] {
    // Only the references are dropped. Containers that are units were added as children, so the
    // ChildsBRU step has already discarded them.
    helpers_ = uhelpers_ = nullptr;
    renderStates_ = nullptr;
    keyAnimation_ = nullptr;
    gameOps_ = nullptr;
    rotator_ = nullptr;
    lights_ = nullptr;
    fog_ = nullptr;
    physicOps_ = nullptr;
    killer_ = nullptr;
  });
  DiscardStep("tick", [this] {
    // Unregistered here as well as in Detach, because spawned effects are registered without ever
    // being attached.
    if (BRUTickMan()) BRUTickMan()->Unregister(tickHandle_);
    if (poolObject_) {
      ManagedObjectClass* slot = poolObject_;
      poolObject_ = nullptr;
      slot->Release();
    }
  });
  DiscardStep("cmtree", [this] { cmTree_.reset(); });
  // What is left is marked as dead: the prefix keeps the old names from matching, and
  // BRU_UNDEFINED makes the searches below pass over the unit.
  name_ = "_deleted_" + name_;
  strID = "_deleted_" + strID;
  flags_ = BRU_UNDEFINED;
  options_ = 0x1;
  homeOwner_ = nullptr;
  PParent = nullptr;
  return true;
}

// Searches.

TBaseRenderUnit* TBaseRenderUnit::FindByText(std::string TBaseRenderUnit::*field, const std::string& text) {
  // Depth-first search shared by name and strID through a pointer to the member. The unit is
  // tested before its children, so the highest match on a branch wins. A discarded unit hides
  // everything below it.
  if (_Is(BRU_UNDEFINED)) return nullptr;
  if (TextEquals(this->*field, text)) return this;
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c)
        if (TBaseRenderUnit* hit = c->FindByText(field, text)) return hit;
  return nullptr;
}

TBaseRenderUnit* TBaseRenderUnit::FindChildBRU(const std::string& name) {
  return FindByText(&TBaseRenderUnit::name_, name);
}

TBaseRenderUnit* TBaseRenderUnit::FindChildByStrID(const std::string& text) {
  return FindByText(&TBaseRenderUnit::strID, text);
}

// The search starts with the unit itself, so the result can be this unit and not a true ancestor.
TBaseRenderUnit* TBaseRenderUnit::FindAncestorWithFlags(uint64_t mask) {
  if (_Is(BRU_UNDEFINED)) return nullptr;
  if (_Is(mask)) return this;
  return PParent ? PParent->FindAncestorWithFlags(mask) : nullptr;
}

bool TBaseRenderUnit::ContainsUnit(TBaseRenderUnit* unit) {
  if (unit == this) return true;
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c && c->ContainsUnit(unit)) return true;
  return false;
}

// Visits parents before children. One false from the visitor ends the whole walk, not just the
// current branch, and comes back as the result. The loop goes by index and rereads the size, so a
// visitor may add children.
bool TBaseRenderUnit::ForEachInTree(const std::function<bool(TBaseRenderUnit*, void*)>& visitor, void* data) {
  if (!visitor(this, data)) return false;
  if (ChildsBRU)
    for (size_t i = 0; i < ChildsBRU->size(); ++i)
      if (TBaseRenderUnit* c = (*ChildsBRU)[i])
        if (!c->ForEachInTree(visitor, data)) return false;
  return true;
}

std::vector<TBaseRenderUnit*> TBaseRenderUnit::ListUnitsWithFlags(uint64_t mask) {
  std::vector<TBaseRenderUnit*> list;
  ForEachInTree(
      [mask, &list](TBaseRenderUnit* u, void*) {
        if (u->_Is(mask) && !u->_Is(BRU_UNDEFINED)) list.push_back(u);
        return true;
      },
      nullptr);
  return list;
}

// Compares the class values themselves, so a unit whose GetClass differs because it is derived
// does not match.
bool IsExactClass(const TBaseRenderUnit* unit, TBRUClass cls) { return unit && unit->GetClass() == cls; }

// Looks at direct children only; out is left unchanged when none fits.
bool TBaseRenderUnit::FindChildOfClass(TBaseRenderUnit*& out, TBRUClass cls) {
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (IsExactClass(c, cls)) {
        out = c;
        return true;
      }
  return false;
}

void TBaseRenderUnit::ProbeTree() {
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c) {
        volatile TBaseRenderUnit* p = c->PParent;
        (void)p;
        c->ProbeTree();
      }
}

// Subtree setters and sorting.

void TBaseRenderUnit::SetVisible(bool on) {
  if (on) _Include(BRU_VISIBLE);
  else _Exclude(BRU_VISIBLE);
}

void TBaseRenderUnit::SetVisibleTree(bool on) {
  SetVisible(on);
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c) c->SetVisibleTree(on);
}

void TBaseRenderUnit::SetLayerTree(uint16_t layer) {
  layer_ = layer;
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c) c->SetLayerTree(layer);
}

void SetFrameSkipTree(TBaseRenderUnit* unit, int32_t count) {
  if (!unit) return;
  unit->ForEachInTree(
      [count](TBaseRenderUnit* u, void*) {
        u->frameSkip = count;
        return true;
      },
      nullptr);
}

// Returns true when the frame may be used. With frameSkip = 2 the calls give false, false and then
// true from there on.
bool TBaseRenderUnit::ConsumeFrameSkip() {
  if (frameSkip == 0) return true;
  --frameSkip;
  return false;
}

void TBaseRenderUnit::SortChilds() {
  if (!ChildsBRU) return;
  // Stable, so equal values keep their order and frames repeat; empty slots go last.
  std::stable_sort(ChildsBRU->begin(), ChildsBRU->end(), [](TBaseRenderUnit* a, TBaseRenderUnit* b) {
    // Two empty slots compare as equal, which the sort needs for a consistent order; a filled slot
    // goes before an empty one.
    if (!a || !b) return a && !b;
    return a->sortValue_ < b->sortValue_;
  });
}

void TBaseRenderUnit::AttachKiller(TBaseRenderUnit* unit) {
  // A unit holds at most one killer: a second one is reported and the first kept.
  if (killer_) {
    ReportError("TBaseRenderUnit.AttachKiller: killer already attached, " + Describe() + ", " +
                    (unit ? unit->Describe() : std::string("nil")),
                "mhl");
    return;
  }
  if (BRUMakers().killer) killer_ = BRUMakers().killer(this, unit);
}

// Render list and passes.

bool TBaseRenderUnit::IsSkippedInPass(uint16_t pass) {
  // True means leave the unit out. Blended units are skipped in the opaque pass and opaque ones in
  // the blended pass; a unit with neither flag is never drawn itself, though its children may be.
  if (_Is(BRU_BLENDED) && pass == BRU_PASS_OPAQUE) return true;
  if (_Is(BRU_OPAQUE) && pass == BRU_PASS_BLENDED) return true;
  if (!_Is(BRU_OPAQUE | BRU_BLENDED)) return true;
  if (!EngineRoot() || !EngineRoot()->HasEnvironment()) return true;
  return _Is(BRU_MARKEDFORRELEASE);
}

// Children are appended between the unit's RL_BEGIN and RL_END, so its states can hold around
// them. They are visited even if the unit is not listed, as each has its own layer and pass.
// Working out listed once keeps begin and end paired.
void TBaseRenderUnit::RenderInList(uint16_t layer, uint16_t pass) {
  const bool listed = !IsSkippedInPass(pass) && layer_ == layer;
  TRenderListClass* list = EngineRoot() ? &EngineRoot()->RenderList() : nullptr;
  if (listed && list) list->Append(this, RL_BEGIN);
  if (ChildsBRU)
    for (size_t i = 0; i < ChildsBRU->size(); ++i)
      if (TBaseRenderUnit* c = (*ChildsBRU)[i]) c->RenderInList(layer, pass);
  if (listed && list) list->Append(this, RL_END);
}

void TBaseRenderUnit::RenderBegin() {
  RenderSelf();
  // Bounding spheres are placed with this matrix, so they follow what was last drawn and not a
  // transform that has been set since.
  lastRendered_ = world_;
}

void TBaseRenderUnit::RenderEnd() {
  IBRURenderStates* rs = nullptr;
  if (GetRenderStates(rs)) rs->ApplyRestoreStates();
}

void TBaseRenderUnit::PreRender() {
  if (_Is2(BRUO_ENVAMBIENT) && BRUMakers().environment && d3dd)
    if (const TBRUEnvironmentView* env = BRUMakers().environment()) d3dd->SetRenderState(D3DRS_AMBIENT, env->ambient);
  IBRURenderStates* rs = nullptr;
  // The counterpart is ApplyRestoreStates in RenderEnd; the two have to run as a pair.
  if (GetRenderStates(rs)) rs->ApplySetStates();
}

namespace {
constexpr float kDegPerRad = 57.296f;
}  // namespace

namespace {
bool IsBlendedTechnique(int32_t t) {
  // A technique that is not in this table counts as opaque.
  static const int32_t blended[] = {50, 51, 60, 61, 62, 70, 80, 81, 82, 90, 100, 101, 102, 110, 111, 112};
  return std::find(std::begin(blended), std::end(blended), t) != std::end(blended);
}
}  // namespace

// The first material decides for the whole unit, since a unit is drawn in one pass only. Materials
// that disagree are logged and change nothing. With no materials the unit's flags stay as they
// were and the result is false.
bool TBaseRenderUnit::CheckBlendStatus(IBRURenderObject* ro, TBaseRenderUnit* unit) {
  if (!ro || !unit) return false;
  const int32_t n = ro->GetMaterialCount();
  bool blended = false;
  if (n > 0) {
    blended = IsBlendedTechnique(ro->GetMaterialTechnique(0));
    if (blended) {
      unit->_Include(BRU_BLENDED);
      unit->_Exclude(BRU_OPAQUE);
      if (IBRURenderStates* rs = ro->GetRenderStates()) {
        // A blended surface should not write depth, or it would hide things drawn behind it later.
        // The old entry is removed before the new one is added, and depth writing is put back on
        // after the draw.
        rs->RemoveSetState(D3DRS_ZWRITEENABLE);
        rs->AddSetState(D3DRS_ZWRITEENABLE, FALSE);
        rs->AddRestoreState(D3DRS_ZWRITEENABLE, TRUE);
      }
    } else {
      unit->_Include(BRU_OPAQUE);
      unit->_Exclude(BRU_BLENDED);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const bool b = IsBlendedTechnique(ro->GetMaterialTechnique(i));
    // Mark [1] stands for a blended material in an opaque object, [2] for an opaque one in a
    // blended object.
    if (b == blended) continue;
    WriteLog(std::string("TBaseRenderUnit.CheckBlendStatus: can not mix blends and meshes ") +
             (b ? "[1]: " : "[2]: ") + unit->Describe() + ", geomobj: " + ro->GetName() +
             ", material: " + ro->GetMaterialName(i));
  }
  return blended;
}

// Components.

bool TBaseRenderUnit::GetRenderStates(IBRURenderStates*& out) {
  // Made at the first request and kept, like the other components below. The false result covers
  // the case where no maker is set.
  if (!renderStates_ && BRUMakers().renderStates) renderStates_ = BRUMakers().renderStates(this);
  out = renderStates_;
  return out != nullptr;
}

bool TBaseRenderUnit::GetFog(IEngineObject*& out) {
  if (!fog_ && BRUMakers().fog) {
    // The fog is built on the unit's render states, so those are created first; rs stays null if
    // they have no maker.
    IBRURenderStates* rs = nullptr;
    GetRenderStates(rs);
    fog_ = BRUMakers().fog(this, rs);
  }
  out = fog_;
  return out != nullptr;
}

IRenderOps* TBaseRenderUnit::GetRenderOps() {
  if (!renderOps_ && BRUMakers().renderOps) renderOps_ = BRUMakers().renderOps(this);
  return renderOps_;
}

bool TBaseRenderUnit::GetRotator(IBRURotator*& out) {
  if (!rotator_ && BRUMakers().rotator) rotator_ = BRUMakers().rotator(this);
  out = rotator_;
  return out != nullptr;
}

bool TBaseRenderUnit::GetGameOps(IBRUComponent*& out) {
  if (!gameOps_ && BRUMakers().gameOps) gameOps_ = BRUMakers().gameOps(this);
  out = gameOps_;
  return out != nullptr;
}

namespace {
// Goes through GetSelf because the container interfaces are not units themselves. Gives null for
// null and for objects that are not render units, so callers can test just once.
TBaseRenderUnit* UnitOf(IEngineObject* o) {
  return o ? dynamic_cast<TBaseRenderUnit*>(o->GetSelf()) : nullptr;
}
}  // namespace

IEngineObject* TBaseRenderUnit::CreateBSContainer() {
  if (!bsContainer_ && BRUMakers().bsContainer) {
    bsContainer_ = BRUMakers().bsContainer(this);
    // As a child, the container gets transforms and ticks with the tree and is discarded with it.
    if (TBaseRenderUnit* u = UnitOf(bsContainer_)) AddChild(u);
  }
  return bsContainer_;
}

bool TBaseRenderUnit::GetBSContainer(TBaseRenderUnit* unit, IEngineObject*& out) {
  out = unit ? unit->bsContainer_ : nullptr;
  return out != nullptr;
}

void TBaseRenderUnit::SetBSContainer(TBaseRenderUnit* unit, IEngineObject* container) {
  if (!unit) return;
  // Objects are compared through GetSelf, since two interface pointers to one object need not be
  // equal. Setting the same container again must do nothing, or it would be marked for release
  // while in use.
  TEngineObject* cur = unit->bsContainer_ ? unit->bsContainer_->GetSelf() : nullptr;
  if (cur == (container ? container->GetSelf() : nullptr)) return;
  // Marked and not freed at once: the old container is still in the child list, and the next
  // clean-up pass takes it out.
  if (TBaseRenderUnit* old = UnitOf(unit->bsContainer_)) old->MarkForRelease();
  unit->bsContainer_ = container;
  if (TBaseRenderUnit* u = UnitOf(container)) unit->AddChild(u);
}

bool TBaseRenderUnit::GetCollisionEvent(IEngineObject*& out) const {
  out = collisionEvent_;
  return out != nullptr;
}

void SetBRUCollisionEvent(TBaseRenderUnit* unit, IEngineObject* event) {
  if (unit) unit->SetCollisionEvent(event);
}

bool TBaseRenderUnit::GetBPU(IBRUPhysicUnit*& out) const {
  out = physicUnit_;
  return out != nullptr;
}

// Answers for a physics unit that does not move: speed 0, yet a direction of length 1, so callers
// can use it without a zero check. Each output may be null.
void IBRUPhysicUnit::GetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed) {
  if (velocity) *velocity = D3DXVECTOR3(0, 0, 0);
  if (direction) *direction = D3DXVECTOR3(0, 0, 1);
  if (speed) *speed = 0;
}

void IBRUPhysicUnit::GetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up) {
  if (forward) *forward = D3DXVECTOR3(1, 0, 0);
  if (side) *side = D3DXVECTOR3(0, 1, 0);
  if (up) *up = D3DXVECTOR3(0, 0, 1);
}

IBRUPhysicUnit* BPUOf(const TBaseRenderUnit* unit) {
  IBRUPhysicUnit* p = nullptr;
  return unit && unit->GetBPU(p) ? p : nullptr;
}

void UpdateBRUFromBPU(TBaseRenderUnit* unit) {
  IBRUPhysicUnit* p = nullptr;
  if (unit && unit->GetBPU(p)) p->UpdateOwnerMatrix();
}

// Render objects and the model tree.

void TBaseRenderUnit::AddRenderObject(IBRURenderObject* ro, bool owned) {
  // The list may be shared with copies made by CreateCopy. An object added to a list that exists
  // at the time of copying then shows up in all of them.
  if (!roList_) roList_ = std::make_shared<BRURenderObjectList>();
  roList_->items.push_back({ro, owned});
}

IBRURenderObject* TBaseRenderUnit::CreateRenderObject(uint64_t setFlags, uint64_t restoreFlags) {
  if (!BRUMakers().renderObject) {
    ReportError("TBaseRenderUnit.CreateRenderObject: no render-object maker, " + Describe(), "mhl");
    return nullptr;
  }
  IBRURenderObject* ro = BRUMakers().renderObject(setFlags, restoreFlags);
  // Added as owned, so the list releases the object; the caller only borrows the pointer.
  AddRenderObject(ro, true);
  return ro;
}

IBRURenderObject* TBaseRenderUnit::FindRenderObject(const std::string& name) {
  IBRURenderObject* hit = nullptr;
  if (roList_)
    for (auto& e : roList_->items)
      if (e.ro && TextEquals(e.ro->GetName(), name)) hit = e.ro;
  return hit;
}

void TBaseRenderUnit::SortRenderObjects() {
  if (!roList_) return;
  // Stable, so equal sort values keep their order. Entries must not be null here, as the
  // comparison reads both. Copies sharing the list see the new order too.
  std::stable_sort(roList_->items.begin(), roList_->items.end(),
                   [](const auto& a, const auto& b) { return a.ro->GetSortValue() < b.ro->GetSortValue(); });
}

void TBaseRenderUnit::SetRenderObjectsHighFlag() {
  if (roList_)
    for (auto& e : roList_->items)
      if (e.ro) e.ro->SetFlags(0, RO_HIDDEN_HI);
}

void TBaseRenderUnit::SetCMTree(CMTreeClass* tree, bool owned) {
  // An owned tree is deleted with its last holder. Otherwise the pointer is wrapped with an empty
  // owner, so it can be stored and copied the same way but resetting it deletes nothing.
  if (owned) cmTree_ = std::shared_ptr<CMTreeClass>(tree);
  else cmTree_ = std::shared_ptr<CMTreeClass>(std::shared_ptr<CMTreeClass>(), tree);
}

// Copies and effects.

TBaseRenderUnit* TBaseRenderUnit::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  // Builds a second unit with its own matrices and flags that shares the model tree, the render
  // objects and the extra spheres with this one. The copy is given the parent but not entered in
  // its child list; the caller does that with AddChild.
  if (_Is(BRU_DONTCREATECOPY)) {
    ReportError("TBaseRenderUnit.CreateCopy: _Is(BRU_DONTCREATECOPY): " + name_ + ", " + ClassName(), "mhl");
    return nullptr;
  }
  const TBRUClass made = cls ? cls : GetClass();
  TBaseRenderUnit* c = BRUMakers().unitFromPool ? BRUMakers().unitFromPool(made, parent) : made(parent);
  // The copy's address-based ID keeps the names of several copies apart.
  c->name_ = "_copy_of_" + name_ + "_" + c->GetHexID();
  c->strID = c->name_;
  c->base_ = base_;
  c->transform_ = transform_;
  c->viewport_ = viewport_;
  c->flags_ = flags_;
  c->options_ = options_;
  c->kindBits_ = kindBits_;
  c->radius_ = radius_;
  c->sphereCenter_ = sphereCenter_;
  c->sphereWorldCenter_ = sphereWorldCenter_;
  c->template_ = template_;
  c->extraSpheres_ = extraSpheres_;
  c->cmTree_ = cmTree_;
  // The shared flags are set after options_ has been copied over, or the copy would lose them.
  c->_Include2(BRUO_SHAREDCM);
  c->roList_ = roList_;
  c->_Include2(BRUO_SHAREDRO);
  // These components hold state of their own, so each is duplicated and bound to the copy. The fog
  // and render states are left out; the copy makes them on first request.
  if (keyAnimation_) c->keyAnimation_ = keyAnimation_->CopyToCarrier(c);
  if (gameOps_) c->gameOps_ = gameOps_->CopyToCarrier(c);
  if (lights_) c->lights_ = lights_->CreateCopy(c);
  if (renderOps_) c->renderOps_ = renderOps_->CreateCopy(c);
  if (rotator_) c->rotator_ = dynamic_cast<IBRURotator*>(rotator_->CopyToCarrier(c));
  if (ChildsBRU)
    for (size_t i = 0; i < ChildsBRU->size(); ++i) {
      TBaseRenderUnit* child = (*ChildsBRU)[i];
      // Tested here so that a child that must not be copied is passed over quietly, while a direct
      // call for it reports an error.
      if (!child || child->_Is(BRU_DONTCREATECOPY)) continue;
      if (TBaseRenderUnit* cc = child->CreateCopy(child->GetClass(), c)) c->AddChild(cc);
    }
  return c;
}

TBaseRenderUnit* TBaseRenderUnit::SpawnEffect(TBaseRenderUnit* templ, const FXDescrStruct* description) {
  if (!templ) return nullptr;
  TBaseRenderUnit* copy = templ->CreateCopy(templ->GetClass(), this);
  if (!copy) return nullptr;
  // Set after copying, because CreateCopy hands down the template's own template_.
  copy->template_ = templ;
  // The description is applied before the copy joins the tree and gets ticks, so no tick sees it
  // half set up.
  if (description) copy->SetFromDescStruct(description);
  AddChild(copy);
  if (BRUTickMan()) BRUTickMan()->Register(copy, copy->tickHandle_);
  return copy;
}

TBaseRenderUnit* TBaseRenderUnit::SpawnEffect2(IEngineObject* configuration) {
  IFXConfigBase* cb = nullptr;
  if (!configuration || configuration->QueryInterface(IID_IFXConfigBase, reinterpret_cast<void**>(&cb)) != S_OK ||
      !cb) {
    ReportError("TBaseRenderUnit.SpawnEffect2: _fConfig.QueryInterface(IID_IFXConfigBase, fCB)<>S_OK: " + Describe(),
                "mhl");
    return nullptr;
  }
  TBaseRenderUnit* copy = nullptr;
  try {
    // This unit serves as the template, and the configuration names the parent. Without a parent
    // the copy is in no child list, but it is still registered for ticks.
    TBaseRenderUnit* parent = cb->GetParent();
    copy = CreateCopy(GetClass(), parent);
    if (!copy) return nullptr;
    cb->SetOwner(copy);
    copy->SetFromDescStruct2(configuration);
    if (parent) parent->AddChild(copy);
    if (BRUTickMan()) BRUTickMan()->Register(copy, copy->tickHandle_);
    // Given up only after the copy has been set up from it; the early returns above leave the
    // configuration with the caller.
    configuration->Release();
  } catch (const std::exception&) {
    ReportError("TBaseRenderUnit.SpawnEffect2: AV: _fC=" + configuration->GetSelf()->GetAddressHex() + ", ct=" +
                    ClassName() + ", r=" + (copy ? copy->GetHexID() : std::string("nil")),
                "mhl");
  }
  return copy;
}

TBaseRenderUnit* TBaseRenderUnit::FindFXTemplate(TBaseRenderUnit*, const std::string& name,
                                                 const std::vector<TBaseRenderUnit*>* list) {
  // A null list means the registered templates. Names are compared exactly, and a miss is reported
  // on each call.
  if (!list && BRUMakers().fxTemplates) list = BRUMakers().fxTemplates();
  if (list)
    for (TBaseRenderUnit* t : *list)
      if (t && t->GetName() == name) return t;
  ReportUnregisteredFx(name, "mhl");
  return nullptr;
}

void TBaseRenderUnit::ReportUnregisteredFx(const std::string& name, const char* flags) {
  ReportError("TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"" + name + "\" (see \"" +
                  "data/fx/*.lua" + "\")",
              flags);
}

void TBaseRenderUnit::ReportUnregisteredFxOnce(const std::string& name) {
  static std::set<std::string> reported;
  // insert gives true in second only for a new name, so each name is reported once per run.
  if (reported.insert(name).second) ReportUnregisteredFx(name, "ml");
}

// Helpers.

IBRUHelpersContainer* TBaseRenderUnit::MakeContainer(
    IBRUHelpersContainer*& slot, const std::function<IBRUHelpersContainer*(TBaseRenderUnit*)>& maker,
    const char* what) {
  // slot is a reference to helpers_ or uhelpers_, so one routine serves both and fills the member
  // directly. An existing container is returned without asking for a maker.
  if (slot) return slot;
  if (!maker) {
    ReportError(std::string("TBaseRenderUnit.") + what + ": no helper container, " + Describe(), "mhl");
    return nullptr;
  }
  slot = maker(this);
  if (TBaseRenderUnit* u = UnitOf(slot)) {
    // The subscription brings the message on which Message clears the slot again when the
    // container goes away.
    u->AddSubscriber(this);
    AddChild(u);
  }
  return slot;
}

TBaseRenderUnit* TBaseRenderUnit::HelpersUnit() const { return UnitOf(helpers_); }

bool TBaseRenderUnit::GetHelper(const std::string& name, TBaseRenderUnit*& out) {
  // Asking never creates a container; only the Add methods do.
  return helpers_ && helpers_->Get(name, out);
}

TBaseRenderUnit* TBaseRenderUnit::AddHelper(const std::string& name, const D3DXVECTOR3& position) {
  IBRUHelpersContainer* c = MakeContainer(helpers_, BRUMakers().helpers, "AddHelper");
  return c ? c->Add(name, position, 0) : nullptr;
}

void TBaseRenderUnit::AddHelpersFromCM(CMTreeClass* tree) {
  if (IBRUHelpersContainer* c = MakeContainer(helpers_, BRUMakers().helpers, "AddHelpersFromCM")) c->AddFromCM(tree);
}

void TBaseRenderUnit::GetHelperWorldMatrix(const std::string& name, D3DXMATRIX& out) {
  if (helpers_) helpers_->GetWorldMatrix(name, out);
}

void TBaseRenderUnit::RemoveHelper(const std::string& name) {
  if (!helpers_) {
    ReportError("TBaseRenderUnit.RemoveHelper: " + name_ + " have no helpers", "mhl");
    return;
  }
  helpers_->Remove(name);
}

void TBaseRenderUnit::MarkHelpersWithLamps(float size) {
  if (helpers_) helpers_->MarkWithLamps(size);
}

bool TBaseRenderUnit::GetUHelper(const std::string& name, TBaseRenderUnit*& out) {
  return uhelpers_ && uhelpers_->Get(name, out);
}

bool TBaseRenderUnit::GetUHelperByIndex(int32_t index, TBaseRenderUnit*& out) {
  return uhelpers_ && uhelpers_->GetByIndex(index, out);
}

TBaseRenderUnit* TBaseRenderUnit::AddUHelper(const std::string& name, const D3DXVECTOR3& position, float radius) {
  const bool fresh = !uhelpers_;
  IBRUHelpersContainer* c = MakeContainer(uhelpers_, BRUMakers().uhelpers, "AddUHelper");
  if (!c) return nullptr;
  // A container made just now has not been through SmartTransform yet. Passing world_ down at once
  // gives it a proper place before the next frame.
  if (fresh)
    if (TBaseRenderUnit* u = UnitOf(c)) u->SmartTransform(&world_);
  return c->Add(name, position, radius);
}

void TBaseRenderUnit::AddUHelpersFromCM(CMTreeClass* tree) {
  if (IBRUHelpersContainer* c = MakeContainer(uhelpers_, BRUMakers().uhelpers, "AddUHelpersFromCM"))
    c->AddFromCM(tree);
}

bool TBaseRenderUnit::RemoveUHelperByRef(TBaseRenderUnit* ref) {
  if (!uhelpers_) {
    ReportError("TBaseRenderUnit.RemoveUHelper: " + name_ + " have no helpers", "mhl");
    return false;
  }
  return uhelpers_->FindByRef(ref);
}

void TBaseRenderUnit::GetUHelperWorldMatrix(const std::string& name, D3DXMATRIX& out) {
  if (uhelpers_) uhelpers_->GetWorldMatrix(name, out);
}

void TBaseRenderUnit::RemoveUHelper(const std::string& name) {
  if (!uhelpers_) {
    ReportError("TBaseRenderUnit.RemoveUHelper: " + name_ + " have no helpers", "mhl");
    return;
  }
  uhelpers_->Remove(name);
}

// Lights and ticks.

void TBaseRenderUnit::AddLightToManager(const D3DXVECTOR3& position, const float color[4], float att0, float att1,
                                        const D3DCOLORVALUE* specular) {
  if (!EngineRoot()) return;
  const D3DCOLORVALUE diffuse{color[0], color[1], color[2], color[3]};
  D3DLIGHT9* l = EngineRoot()->Viewports().GetLightManager().AddPointLight(kLightOwnerUnits, position, diffuse, att0,
                                                                            att1);
  // The manager's copy keeps the specular colour; the device keeps the one it was given.
  if (l && specular) l->Specular = *specular;
}

void TBaseRenderUnit::SetLights(uint64_t kindMask) {
  // The parent's lights go in first, and the same mask is passed on up. The unit's own lights are
  // added whatever the mask says; bit 2 adds the suns and bit 4 the lamps among the direct
  // children.
  if (_Is2(BRUO_PARENTLIGHTS) && PParent) PParent->SetLights(kindMask);
  if (lights_) {
    D3DLIGHT9 rec{};
    for (int32_t i = 0; lights_->GetLight(i, rec); ++i) {
      const float c[4] = {rec.Diffuse.r, rec.Diffuse.g, rec.Diffuse.b, rec.Diffuse.a};
      AddLightToManager(rec.Position, c, 1.0f, 0.0f, &rec.Specular);
    }
  }
  if ((kindMask & 2) && BRUMakers().environment)
    if (const TBRUEnvironmentView* env = BRUMakers().environment())
      for (const TBRUSun& s : env->suns) {
        const D3DCOLORVALUE spec{s.color[0], s.color[1], s.color[2], s.color[3]};
        AddLightToManager(s.position, s.color, 1.0f, 0.0f, &spec);
      }
  if ((kindMask & 4) && ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU) {
      if (!c || !c->_Is(BRU_LAMP)) continue;
      auto* lamp = dynamic_cast<IBRULampLight*>(c);
      // Must stay ahead of the division by the range below; a lamp with range 0 gives no light.
      if (!lamp || lamp->GetLightRange() == 0.0f) continue;
      float col[4];
      lamp->GetLightColor(col);
      const float k = lamp->GetIntensity();
      // Intensity scales red, green and blue but not alpha: a red of 0.5 at intensity 2 becomes
      // 1.0.
      const float lit[4] = {col[0] * k, col[1] * k, col[2] * k, col[3]};
      D3DXVECTOR3 pos;
      c->GetPosition(pos);
      // The attenuation is the inverse of the range, so a range of 50 gives 0.02 and a longer
      // range fades less.
      AddLightToManager(pos, lit, 1.0f / lamp->GetLightRange(), 0.0f, nullptr);
    }
}

void TBaseRenderUnit::ClearDynamicLights() {
  if (_Is2(BRUO_KEEPLIGHTS) || !EngineRoot()) return;
  EngineRoot()->Viewports().GetLightManager().RemoveLightsByOwner(kLightOwnerDynamic);
}

void TBaseRenderUnit::Tick(float ms) {
  // A lifetime of 0 means the unit does not expire. The remaining time is in seconds and ms in
  // milliseconds: with 0.01 left, a tick of 16 gives -0.006 and marks the unit. The negated test
  // also catches a remaining time that is not a number.
  if (lifetime != 0.0f) {
    remainingLifetime -= ms * 0.001f;
    if (!(remainingLifetime >= 0.0f)) MarkForRelease();
  }
  if (rotator_) {
    IRenderPause* pause = nullptr;
    // A pause stops only the rotation; the lifetime above keeps running. A unit without the pause
    // interface counts as not paused.
    const bool paused = QueryInterface(IID_IRenderPause, reinterpret_cast<void**>(&pause)) == S_OK && pause &&
                        pause->IsPaused();
    if (!paused) rotator_->Advance(ms);
  }
}

void TBaseRenderUnit::MakeTicks(float ms) {
  Tick(ms);
  if (ChildsBRU)
    for (size_t i = 0; i < ChildsBRU->size(); ++i)
      if (TBaseRenderUnit* c = (*ChildsBRU)[i]) c->MakeTicks(ms);
}

void TBaseRenderUnit::MakeTicksFromCore() { MakeTicks(Core() ? Core()->GetFrameTime() : 0.0f); }

// Transforms.

namespace {
// The matrices work on row vectors: rows 0 to 2 are the axes with their scale, row 3 is the
// position.
D3DXVECTOR3 RowOf(const D3DMATRIX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Drops w without dividing, so it suits world and view matrices but not projections.
D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& p, const D3DMATRIX& m) {
  D3DXVECTOR4 o;
  D3DXVec3Transform(&o, &p, &m);
  return {o.x, o.y, o.z};
}

// A sphere must still cover its object under uneven scale, so the largest axis counts: scales of
// 1, 2 and 3 give 3.
float LargestAxisLength(const D3DMATRIX& m) {
  float best = 0;
  for (int r = 0; r < 3; ++r) {
    const D3DXVECTOR3 a = RowOf(m, r);
    best = std::max(best, D3DXVec3Length(&a));
  }
  return best;
}

bool SegmentHitsSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, float r) {
  const D3DXVECTOR3 ab = b - a, ac = c - a;
  const float len2 = D3DXVec3Dot(&ab, &ab);
  // t is where the point of the line nearest to the centre lies, from 0 at a to 1 at b. Clamping
  // keeps it on the segment: from x = 0 to x = 10 with a centre at x = 12, t is 1.2, becomes 1,
  // and the distance is 2. A segment of no length uses its start.
  float t = len2 > 0 ? D3DXVec3Dot(&ac, &ab) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const D3DXVECTOR3 d = a + ab * t - c;
  return D3DXVec3Dot(&d, &d) <= r * r;
}

// The screen area of a box's corners on the 1024 x 768 interface screen.
float ScreenAreaOfCorners(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, const D3DMATRIX& m) {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the corner: i = 5 takes the largest x, the smallest y and the largest z.
    const D3DXVECTOR3 p((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
    D3DXVECTOR4 c;
    D3DXVec3Transform(&c, &p, &m);
    if (c.w == 0.0f) continue;
    // Maps -1 to 1 onto 0 to 1024 across and, turned over because screen y grows downwards, 1 to
    // -1 onto 0 to 768.
    const float sx = (c.x / c.w + 1) * 512.0f, sy = (1 - c.y / c.w) * 384.0f;
    x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    any = true;
  }
  return any ? (x1 - x0) * (y1 - y0) : 0.0f;
}
}  // namespace

// Rebuilds the world matrices from this unit down, local matrix first and then the parent's; null
// makes the local matrix the world one. The rotator changes world_ before the children are
// visited, so they turn with the unit.
void TBaseRenderUnit::SmartTransform(const D3DXMATRIX* parentWorld) {
  if (parentWorld) D3DXMatrixMultiply(&world_, static_cast<const D3DXMATRIX*>(&transform_), parentWorld);
  else world_ = transform_;
  if (rotator_) rotator_->ApplyRotation(world_);
  if (_Is(BRU_BILLBOARD)) CalcBillboardMatrix();
  if (!ChildsBRU) return;
  static const D3DXMATRIX identity;
  // With this option the children's local matrices are already world matrices, and the unit's own
  // movement does not reach them.
  const D3DXMATRIX* m = _Is2(BRUO_IDENTITYCHILDREN) ? &identity : &world_;
  for (size_t i = 0; i < ChildsBRU->size(); ++i)
    if (TBaseRenderUnit* c = (*ChildsBRU)[i]) c->SmartTransform(m);
}

const D3DXMATRIX& TBaseRenderUnit::CalcBillboardMatrix() {
  // Strips the position and scale so that only the rotation is left. Multiplying world_ by its
  // inverse cancels the unit's turning and, for even scale, leaves just scale and position; the
  // camera's rotation is then put in front. The result goes to billboard_, and world_ is
  // unchanged.
  D3DXMATRIX r = world_;
  r._41 = r._42 = r._43 = 0;
  for (int row = 0; row < 3; ++row) {
    D3DXVECTOR3 a = RowOf(r, row);
    D3DXVec3Normalize(&a, &a);
    r.m[row][0] = a.x, r.m[row][1] = a.y, r.m[row][2] = a.z;
  }
  D3DXMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, &r)) inv = D3DXMATRIX();
  D3DXMATRIX b;
  D3DXMatrixMultiply(&b, &inv, &world_);
  // The camera's orientation only: its position is not the unit's.
  D3DXMATRIX cam;
  GetCameraWorldMatrix(cam);
  cam._41 = cam._42 = cam._43 = 0;
  D3DXMatrixMultiply(&billboard_, &cam, &b);
  return billboard_;
}

// Changes only the local matrix. GetPosition reads world_, so it shows the move after the next
// SmartTransform.
void TBaseRenderUnit::SetPosition(const D3DXVECTOR3& v) {
  transform_._41 = v.x, transform_._42 = v.y, transform_._43 = v.z;
  D3DXVECTOR3 c;
  GetBSphereCenter(c);
}

void TBaseRenderUnit::GetPosition(D3DXVECTOR3& out) const { out = RowOf(world_, 3); }

// Lasts only until the next SmartTransform, which builds world_ anew from the local matrix.
void TBaseRenderUnit::SetWorldPosition(const D3DXVECTOR3& v) {
  world_._41 = v.x, world_._42 = v.y, world_._43 = v.z;
}

// Bounds.

void TBaseRenderUnit::CalcBoundingSphere(D3DXVECTOR3* center, D3DXVECTOR3* worldCenter, float* radius) {
  const uint64_t frame = RenderFrameNumber();
  // The sphere is worked out once per frame; later calls in that frame return the stored values
  // even if the unit has moved since.
  if (sphereFrame_ != frame) {
    if (RenderObjectCount() > 0 && RenderObject(0)) RenderObject(0)->GetBoundingBox(boxMin, boxMax);
    sphereCenter_ = D3DXVECTOR3(0, 0, 0);
    sphereWorldCenter_ = RowOf(lastRendered_, 3);
    // Half the box diagonal times the length of the first local axis, so even scale is assumed and
    // the parent's scale is not included. A box from -1 to 1 on each side has a half diagonal of
    // 1.73, and at scale 2 the radius is 3.46.
    const D3DXVECTOR3 half = (boxMax - boxMin) * 0.5f, axis = RowOf(transform_, 0);
    radius_ = D3DXVec3Length(&half) * D3DXVec3Length(&axis);
  }
  if (center) *center = sphereCenter_;
  if (worldCenter) *worldCenter = sphereWorldCenter_;
  if (radius) *radius = radius_;
  if (sphereFrame_ == frame) return;
  if (_Is2(BRUO_TRANSFORMSPHERES)) TransformBoundingSpheres(lastRendered_);
  sphereFrame_ = frame;
}

void TBaseRenderUnit::GetBSphereCenter(D3DXVECTOR3& out) {
  CalcBoundingSphere(nullptr, nullptr, nullptr);
  out = sphereWorldCenter_;
}

BRUSphereStruct* TBaseRenderUnit::GetMainBSphere() {
  if (!mainSphere_) {
    // Stored before CalcBoundingSphere is called, because that can lead back here through
    // TransformBoundingSpheres. The inner call then finds the sphere and returns, which ends the
    // recursion.
    mainSphere_ = std::make_unique<BRUSphereStruct>();
    BRUSphereStruct& s = *mainSphere_;
    s.physicRadius = 0;
    s.name = s.name2 = name_;
    s.center = (boxMin + boxMax) * 0.5f;
    CalcBoundingSphere(nullptr, nullptr, nullptr);
    const D3DXVECTOR3 d = boxMax - s.center;
    s.radius = D3DXVec3Length(&d);
    TransformBSphere(s, lastRendered_);
  }
  return mainSphere_.get();
}

void TBaseRenderUnit::AddBoundingSphere(const D3DXVECTOR3& center, float radius, float physicRadius) {
  // The list is shared with copies, so a sphere added to an existing list appears in them as well.
  // A physicRadius of 0 leaves that value to TransformBSphere.
  if (!extraSpheres_) extraSpheres_ = std::make_shared<BRUSphereList>();
  BRUSphereStruct s;
  s.center = center;
  s.radius = radius;
  s.physicRadius = physicRadius;
  extraSpheres_->push_back(std::move(s));
}

void TBaseRenderUnit::AddBoundingSpheres(const std::vector<BRUSphereStruct>& spheres) {
  // Each sphere keeps its names: the scripts list a location's spheres by them.
  for (const BRUSphereStruct& s : spheres) {
    AddBoundingSphere(s.center, s.radius, 0);
    BRUSphereStruct& added = extraSpheres_->back();
    added.name = s.name, added.name2 = s.name2, added.name3 = s.name3;
  }
}

BRUSphereList* TBaseRenderUnit::GetBSphereList() {
  // Called for its side effect: it brings the world positions up to date for units that have
  // BRUO_TRANSFORMSPHERES. The result is null if no extra sphere was added.
  CalcBoundingSphere(nullptr, nullptr, nullptr);
  return extraSpheres_.get();
}

void TBaseRenderUnit::TransformBoundingSpheres(const D3DXMATRIX& m) {
  TransformBSphere(*GetMainBSphere(), m);
  if (extraSpheres_)
    for (BRUSphereStruct& s : *extraSpheres_) TransformBSphere(s, m);
}

void TBaseRenderUnit::TransformBSphere(BRUSphereStruct& s, const D3DXMATRIX& m) {
  s.worldCenter = TransformPoint(s.center, m);
  s.worldRadius = s.radius * LargestAxisLength(m);
  // 0 stands for not yet set. The value is worked out once from the world radius of that moment
  // and then kept, even if the scale changes later.
  if (physicUnit_ && s.physicRadius == 0) s.physicRadius = s.worldRadius * physicUnit_->GetCollDistFactor();
}

bool TBaseRenderUnit::IntersectsBSpheres(const D3DXVECTOR3& start, const D3DXVECTOR3& end) {
  const BRUSphereStruct* main = GetMainBSphere();
  // The main sphere is a quick first test, so extra spheres outside it cannot be hit on their own.
  // When extra spheres exist, one of them must be hit too; without any, the main sphere decides.
  if (!SegmentHitsSphere(start, end, main->worldCenter, main->worldRadius)) return false;
  const BRUSphereList* list = GetBSphereList();
  if (!list || list->empty()) return true;
  for (const BRUSphereStruct& s : *list)
    if (SegmentHitsSphere(start, end, s.worldCenter, s.worldRadius)) return true;
  return false;
}

// Camera and screen.

IRenderCamera* TBaseRenderUnit::GetCamera() const {
  return EngineRoot() ? EngineRoot()->Viewports().GetCamera(viewport_) : nullptr;
}

const D3DVIEWPORT9* TBaseRenderUnit::GetViewportRect() const {
  return EngineRoot() ? EngineRoot()->Viewports().GetRectPtr(viewport_) : nullptr;
}

void TBaseRenderUnit::GetViewMatrix(D3DXMATRIX& out) const {
  // Without a camera the result is the identity, so callers need no check of their own; the matrix
  // getters below do the same.
  if (IRenderCamera* c = GetCamera()) c->GetViewMatrix(out);
  else out = D3DXMATRIX();
}

void TBaseRenderUnit::GetProjectionMatrix(D3DXMATRIX& out) const {
  if (IRenderCamera* c = GetCamera()) c->GetProjMatrix(out);
  else out = D3DXMATRIX();
}

void TBaseRenderUnit::GetCameraWorldMatrix(D3DXMATRIX& out) const {
  if (IRenderCamera* c = GetCamera()) c->GetCameraWorldMatrix(out);
  else out = D3DXMATRIX();
}

void TBaseRenderUnit::GetCameraInvViewMatrix(D3DXMATRIX& out) const {
  if (IRenderCamera* c = GetCamera()) c->GetInvViewMatrix(out);
  else out = D3DXMATRIX();
}

void TBaseRenderUnit::GetFacingCameraMatrix(D3DXMATRIX& out) const {
  D3DXVECTOR3 eye, up(0, 0, 1), at;
  if (IRenderCamera* c = GetCamera()) {
    c->GetPosition(eye);
    c->GetUpVector(up);
  }
  GetPosition(at);
  D3DXMATRIX look;
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  // Without the position, the view matrix is a pure rotation, and its inverse turns an object
  // towards the viewing direction. Identity is the fallback if it cannot be inverted.
  look._41 = look._42 = look._43 = 0;
  if (!D3DXMatrixInverse(&out, nullptr, &look)) out = D3DXMATRIX();
}

float TBaseRenderUnit::DistanceToCamera() const {
  D3DXVECTOR3 eye, pos;
  if (IRenderCamera* c = GetCamera()) c->GetPosition(eye);
  GetPosition(pos);
  const D3DXVECTOR3 d = pos - eye;
  return D3DXVec3Length(&d);
}

// Splits the unit's position in the space of m into distance, height and a direction in the
// horizontal plane. forward and lateral are the cosine and sine of the sideways angle: a view
// position of (3, 0, 4) gives distance 5, elevSin 0, forward 0.8 and lateral 0.6.
bool TBaseRenderUnit::GetViewAngles(const D3DXMATRIX& m, float& forward, float& lateral, float& elevSin,
                                    float& distance, float* azimuth, float* elevation) {
  D3DXVECTOR3 pos;
  GetPosition(pos);
  const D3DXVECTOR3 v = TransformPoint(pos, m);
  distance = D3DXVec3Length(&v);
  // A unit at the eye has no direction: like one straight above.
  elevSin = distance > 0 ? v.y / distance : 0.0f;
  const float elev = std::asin(std::clamp(elevSin, -1.0f, 1.0f));
  if (elevation) *elevation = elev;
  const float h = std::cos(elev) * distance;
  // Straight above or below the eye there is no sideways angle, and h would be a divisor near
  // zero. azimuth is not written in this case.
  if (!(h >= 1e-5f)) {
    forward = lateral = 0;
    return false;
  }
  forward = v.z / h;
  lateral = v.x / h;
  if (azimuth) *azimuth = AngleFromSinCos(forward, lateral);
  return true;
}

bool TBaseRenderUnit::IsInView() {
  IRenderCamera* cam = GetCamera();
  D3DXMATRIX view;
  GetViewMatrix(view);
  float f = 0, l = 0, es = 0, d = 0;
  // Units at the eye or straight above or below it count as out of view, and the stored screen
  // position is not refreshed for them.
  if (!GetViewAngles(view, f, l, es, d, nullptr, nullptr)) return false;
  const float fov = cam ? cam->GetFOV() : 0.0f;
  // The angle the sphere covers widens both limits, so a unit counts as visible while its edge is.
  // Radius 1 at distance 10 gives 5.7 degrees; with a field of view of 60 the limits are 28.2 up
  // and down and 35.7 sideways.
  const float angR = std::fabs(std::atan(radius_ / d)) * kDegPerRad;
  const float vlim = fov * 0.375f + angR, llim = fov * 0.5f + angR;
  D3DXVECTOR4 c;
  D3DXVECTOR3 s;
  ProjectToScreen(&c, &s, nullptr, nullptr, nullptr);
  // Here screenDepth_ is only a sign, 1 in front of the eye and -1 behind it, whereas
  // CalcScreenPosition stores an area in the same field. The last caller decides what it holds.
  screenDepth_ = c.w > 0 ? 1.0f : (c.w < 0 ? -1.0f : 0.0f);
  if (c.w < 0) screenPos_.z = -1;
  bool in = std::fabs(std::asin(std::clamp(es, -1.0f, 1.0f))) * kDegPerRad < vlim &&
            std::fabs(std::atan2(l, f)) * kDegPerRad < llim;
  // The eye is inside the sphere, so parts of the unit may be seen although its centre lies
  // outside the limits.
  if (radius_ > DistanceToCamera()) in = true;
  return in;
}

// Projects the unit's origin with the matrices of its own viewport. Each output may be null, but
// screenPos_ is overwritten on every call.
void TBaseRenderUnit::ProjectToScreen(D3DXVECTOR4* clip, D3DXVECTOR3* screen, IRenderCamera** camera,
                                      D3DXMATRIX* view, D3DXMATRIX* proj) {
  D3DXMATRIX v, p;
  GetViewMatrix(v);
  GetProjectionMatrix(p);
  const D3DVIEWPORT9* rp = GetViewportRect();
  const D3DVIEWPORT9 vp = rp ? *rp : D3DVIEWPORT9{0, 0, 0, 0, 0.0f, 1.0f};
  D3DXMATRIX wv, wvp;
  D3DXMatrixMultiply(&wv, static_cast<const D3DXMATRIX*>(&world_), &v);
  D3DXMatrixMultiply(&wvp, &wv, &p);
  const D3DXVECTOR3 origin(0, 0, 0);
  D3DXVECTOR4 c;
  D3DXVec3Transform(&c, &origin, &wvp);
  // A point in the eye's plane has no projection: it stays at the centre.
  const float nx = c.w != 0 ? c.x / c.w : 0.0f, ny = c.w != 0 ? c.y / c.w : 0.0f;
  // Moves -1 to 1 into the viewport's pixels: in an 800 x 600 viewport at 0, 0 the point (0.5,
  // 0.5) lands on x = 600, y = 150.
  D3DXVECTOR3 s(vp.X + (nx + 1) * vp.Width * 0.5f, vp.Y + (1 - ny) * vp.Height * 0.5f, c.z);
  // The meaning of z depends on the caller: with clip asked for it is the undivided clip depth,
  // otherwise the depth within the viewport's MinZ to MaxZ.
  if (!clip) s.z = vp.MinZ + (c.w != 0 ? c.z / c.w : 0.0f) * (vp.MaxZ - vp.MinZ);
  screenPos_ = s;
  if (clip) *clip = c;
  if (screen) *screen = s;
  if (camera) *camera = GetCamera();
  if (view) *view = v;
  if (proj) *proj = p;
}

// Stores the projected origin in screenPos_ and the screen area of the box in screenDepth_. Both
// are negated when the origin is behind the eye, so a negative area means not in front.
void TBaseRenderUnit::CalcScreenPosition() {
  D3DXVECTOR4 c;
  D3DXVECTOR3 s;
  D3DXMATRIX v, p;
  ProjectToScreen(&c, &s, nullptr, &v, &p);
  // Replaces what ProjectToScreen has just stored, so that z is 0 here.
  screenPos_ = D3DXVECTOR3(s.x, s.y, 0);
  D3DXMATRIX wv, wvp;
  D3DXMatrixMultiply(&wv, static_cast<const D3DXMATRIX*>(&world_), &v);
  D3DXMatrixMultiply(&wvp, &wv, &p);
  screenDepth_ = ScreenAreaOfCorners(boxMin, boxMax, wvp);
  if (c.w < 0) {
    screenDepth_ = -screenDepth_;
    screenPos_ = -screenPos_;
  }
}

float TBaseRenderUnit::ScaleForDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float factor,
                                        const float& value) const {
  const D3DXVECTOR3 d = a - b;
  // The scale falls with distance: factor 2 and value 5 at distance 10 give 3, at distance 20 they
  // give 1.5. The two points must differ, as their distance is the divisor.
  return factor * std::fabs(value) / D3DXVec3Length(&d) * 3.0f;
}

// Reports an error and returns false on each call; the output vector is not written.
bool TBaseRenderUnit::ConvertWToSC(const D3DXVECTOR3&, D3DXVECTOR3&) {
  ReportError("TBaseRenderUnit.ConvertWToSC: not supported", "mhl");
  return false;
}
