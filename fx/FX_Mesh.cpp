/*
 * Shows parts of a model at a followed point for a limited time, and in the directed form turns
 * them towards a second point. CreateFromLua builds the parts on a template, CreateCopy hands on
 * the settings, and SetFromDescStruct attaches the position source and places the mesh. Tick then
 * counts the life down and calls UpdatePosition, which is virtual, so the base class's set-up and
 * tick run the directed placing as well. The position sources are held as plain pointers and
 * dropped in Message when their sender goes.
 */
#include "fx/FX_Mesh.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/RE_Pause.h"
#include "core/misc.h"
#include "scene/RE_GameWorld.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_TEngine.h"
#include "render/CMParser.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_DynamicPosition.h"
#include "core/LuaEval.h"

namespace {
// The render-object options of a mesh effect's parts.
constexpr uint64_t kPartOptions = 0xB8;

}  // namespace

// ---- FXMeshClass ----

void FXMeshClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  D3DXMatrixIdentity(&matrix_);
  total_ = remaining_ = 0;
}

void FXMeshClass::Free() {
  try {
    // The source was made for the mesh and releases itself with it.
    SetPositionSourceObject(nullptr);
  } catch (const std::exception&) {
    ReportError("FXMeshClass.Free AV", "mhl");
  }
  FXBaseClass::Free();
}

void FXMeshClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && SameObject(sender, PositionSource())) {
    SetPositionSourceObject(nullptr);
    // Without its source the mesh has nothing to follow, so it goes before its life is over.
    MarkForRelease();
  }
  FXBaseClass::Message(sender, code, param);
}

TBaseRenderUnit* FXMeshClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  if (auto* m = dynamic_cast<FXMeshClass*>(c)) {
    m->matrix_ = matrix_;
    // Taken from total_, so a copy has its whole life ahead even if the template's has been
    // running.
    m->total_ = m->remaining_ = total_;
  }
  return c;
}

void FXMeshClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  // The life is read before the model, so an entry with no mesh name or no model still has its
  // life time, only no parts.
  total_ = remaining_ = ads2f(EvalLuaString(entry + ".LifeTime"), "FXMeshClass.CreateFromLua: " + name + ": LifeTime");
  const std::string meshName = EvalLuaString(entry + ".meshname");
  if (meshName.empty()) {
    ReportError("fx[\"" + name + "\"].meshname = \"\"", "mhl");
    return;
  }
  // The model of the entry; each listed sub-object of it becomes a visible part.
  LuaAdapterClass& lua = LuaAdapter();
  lua.SetMesh(meshName);
  CMTreeClass* tree = GameModel(lua.GetMeshPath() + "/" + lua.GetMeshName() + ".cm");
  if (!tree) return;
  int index = 0;
  lua.FirstSubObjectIndex(index);
  std::string object;
  while (lua.NextSubObject(index, object) && !object.empty()) {
    MultiroleBRUClass* part = AddMultiroleFromCM(object, this, tree, nullptr, kPartOptions);
    if (!part) continue;
    AddChild(part);
    part->SetVisible(true);
  }
}

void FXMeshClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d || !d->mesh.target) return;
  SetPositionSourceObject(DynamicPositionClass::Init(this, d->mesh.helper, d->mesh.target));
  // Placed at once, so the mesh is at its source before the sounds start and before the first
  // tick.
  UpdatePosition();
  FXDescrStruct sound;
  sound.sound.positionSource = PositionSource();
  SpawnSounds(EngineRoot(), &sound);
}

void FXMeshClass::UpdatePosition() {
  IDynamicTargetPosition* source = PositionSource();
  if (!source) return;
  TBaseRenderUnit* parent = Parent();
  if (!parent || parent == EngineRoot()) {
    D3DXMATRIX m;
    source->GetMatrix(m);
    SetTransformMatrix(m);
    SmartTransform(nullptr);
    return;
  }
  D3DXVECTOR3 at;
  source->GetPosition(at);
  SetPosition(at);
  SmartTransform(&parent->WorldMatrix());
}

void FXMeshClass::Tick(float ms) {
  if (!(RenderPause() && RenderPause()->IsPaused())) {
    // Milliseconds against a life in seconds: a tick of 500 takes 0.5 off a life of 2. The mesh is
    // released only once the rest falls below 0, not at 0 itself.
    remaining_ -= ms * 0.001f;
    if (remaining_ < 0) MarkForRelease();
  }
  // Outside the pause test on purpose of placing: a paused mesh stops ageing but still follows its
  // source.
  UpdatePosition();
}

void FXMeshClass::RenderSelf() {
  if (ConsumeFrameSkip()) PreRender();
}

// ---- FXDirectedMeshClass ----

void FXDirectedMeshClass::Init(TBaseRenderUnit* parent) {
  FXMeshClass::Init(parent);
  frozen_ = false;
  destination_ = nullptr;
}

void FXDirectedMeshClass::Free() {
  try {
    // Made for the mesh: it releases itself with it.
    destination_ = nullptr;
  } catch (const std::exception&) {
    ReportError("FXDirectedMeshClass.Free AV", "mhl");
  }
  FXMeshClass::Free();
}

void FXDirectedMeshClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Losing the destination only stops the turning; the last direction stays and the mesh lives on.
  // Losing the position source is left to the base class, which releases the mesh.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && SameObject(sender, destination_)) destination_ = nullptr;
  FXMeshClass::Message(sender, code, param);
}

TBaseRenderUnit* FXDirectedMeshClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXMeshClass::CreateCopy(cls, parent);
  if (auto* m = dynamic_cast<FXDirectedMeshClass*>(c)) m->frozen_ = frozen_;
  return c;
}

void FXDirectedMeshClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d || !d->mesh.target) return;
  // A named destination means the player's ship; before the player has one,
  // the named unit itself.
  if (d->mesh.destination) {
    TBaseRenderUnit* player = PlayerShipUnit();
    destination_ = DynamicPositionClass::Init(this, "", player ? player : d->mesh.destination);
  }
  // The destination has to be set before this call, because the base class places the mesh through
  // the virtual UpdatePosition and the first placing already needs the direction.
  FXMeshClass::SetFromDescStruct(d);
  if (d->mesh.directed) {
    UpdatePosition();
    // Set only after the placing above, since a frozen mesh skips the turn and would keep no
    // direction towards its destination.
    frozen_ = true;
  }
}

void FXDirectedMeshClass::UpdatePosition() {
  IDynamicTargetPosition* source = PositionSource();
  TBaseRenderUnit* parent = Parent();
  if (parent && parent != EngineRoot()) {
    // A trail under its bullet sits at the bullet.
    SetPosition(D3DXVECTOR3(0, 0, 0));
    SmartTransform(&parent->WorldMatrix());
    return;
  }
  if (!source) return;
  D3DXMATRIX m;
  source->GetMatrix(m);
  if (!frozen_ && destination_) {
    // The destination in the source's frame gives the direction.
    D3DXVECTOR3 to, local;
    destination_->GetPosition(to);
    D3DXMATRIX inv;
    if (!D3DXMatrixInverse(&inv, nullptr, &m)) D3DXMatrixIdentity(&inv);
    // The basis is applied under the source's matrix, so the direction must be in that frame. With
    // an unturned source at (10,0,0) and the destination at (10,5,0), local is (0,5,0).
    D3DXVec3TransformCoord(&local, &to, &inv);
    D3DXMATRIX basis;
    MatrixGetBasisForDirVect(local, D3DXVECTOR3(1, 0, 0), basis);
    SetTransformMatrix(basis);
  }
  // Runs for a frozen mesh too: it keeps its direction relative to the source but still moves and
  // turns with it.
  SmartTransform(&m);
}
