/*
 * Builds a wing from a mesh entry, draws it and ties its jets and lamps to the ship it hangs on.
 * Build stores the mesh name and the objects to draw, and has to come before OnAttach, which reads
 * the nozzles of that entry and shares them with the ship's controller. OnDetach takes them back
 * and frees the wing's own controller; DiscardBRU goes through it first.
 */
#include "scene/RE_Wing.h"

#include "core/Errors.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"

namespace {
constexpr uint64_t kWingLightKinds = 2;

// The nozzles of the ship the wing hangs on; null without one.
INozzlesOwner* ParentShipNozzles(TBaseRenderUnit* wing) {
  GameOpsClass* ops = GameOpsOf(wing);
  TBaseRenderUnit* ship = nullptr;
  if (!ops || !ops->GetParentShip(ship)) return nullptr;
  return dynamic_cast<INozzlesOwner*>(ship);
}
}  // namespace

void WingClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_OPAQUE | BRU_SHIPPART | BRU_MOUNTED);
  _Include2(BRUO_ENVAMBIENT | BRUO_TRANSFORMSPHERES);
  mesh_.clear();
  nozzles_ = nullptr;
  drawn_.clear();
  IBRUComponent* ops = nullptr;
  GetGameOps(ops);
}

void WingClass::Free() {
  if (nozzles_) nozzles_->Free();
  nozzles_ = nullptr;
  drawn_.clear();
  TBaseRenderUnit::Free();
}

void WingClass::Build(WingClass* wing, const std::string& mesh, const std::string& unitName) {
  BRUBuilderClass builder(wing, kWingBuildFlags, mesh, unitName);
  builder.Build();
  wing->mesh_ = mesh;
  // The base object the builder gave the wing is what it draws.
  for (int32_t i = 0; i < wing->RenderObjectCount(); ++i)
    if (auto* ro = dynamic_cast<TRenderObject*>(wing->RenderObject(i))) wing->drawn_.push_back(ro);
}

NozzlesController* WingClass::GetNozzles() {
  if (!nozzles_) nozzles_ = new NozzlesController(this);
  return nozzles_;
}

void WingClass::RenderSelf() {
  if (!d3dd) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(kWingLightKinds);
  PreRender();
  // A hidden wing skips just the drawing: its lights are still set above and cleared below.
  if (_Is(BRU_VISIBLE))
    for (TRenderObject* ro : drawn_) ro->Draw();
  ClearDynamicLights();
}

void WingClass::OnAttach(TBaseRenderUnit* parent) {
  if (parent) SmartTransform(&parent->WorldMatrix());
  // GetNozzles makes the controller when there is none, so nozzles_ can be used directly below.
  GetNozzles()->CreateNozzles(ReadMeshEntry(mesh_).nozzles);
  GameOpsClass* ops = GameOpsOf(this);
  TBaseRenderUnit* ship = nullptr;
  // Having no ship is accepted silently; a ship that owns no nozzles is reported.
  if (!ops || !ops->GetParentShip(ship)) return;
  INozzlesOwner* shipNozzles = dynamic_cast<INozzlesOwner*>(ship);
  if (!shipNozzles) {
    ReportError("WingClass.OnAttach: " + Describe(), "mhl");
    return;
  }
  shipNozzles->GetNozzles()->AddJets(nozzles_->GetJets());
  shipNozzles->GetNozzles()->AddLamps(nozzles_->GetLamps());
}

void WingClass::OnDetach() {
  // A second call, such as DiscardBRU after a detach, ends here.
  if (!nozzles_) return;
  if (INozzlesOwner* ship = ParentShipNozzles(this))
    if (NozzlesController* shipNozzles = ship->Nozzles()) {
      // The ship has to let go before own->Free() below, while the wing's controller still exists.
      shipNozzles->ReleaseJets(nozzles_->GetJets());
      shipNozzles->ReleaseLamps(nozzles_->GetLamps());
    }
  NozzlesController* own = nozzles_;
  nozzles_ = nullptr;
  own->Free();
}

bool WingClass::DiscardBRU() {
  OnDetach();
  return TBaseRenderUnit::DiscardBRU();
}

bool WingClass::GetBPU(IBRUPhysicUnit*& out) const { return ShipPartBPU(this, out, "WingClass.GetBPU: fGameOps=nil"); }
