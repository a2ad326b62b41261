/*
 * Implements the ship unit: loading through the builder, drawing by level of detail, and reacting
 * to collisions. A tick asks the collision detector first and, on a hit, stores the data, moves
 * the ship to the contact point and fires the events. Drawing picks a level by screen size, then
 * adds the extra and attached objects. The level set, the nozzles controller and the collision
 * data are held by the ship and given up in Free.
 */
#include "scene/RE_Ship.h"

#include "core/Core.h"
#include "core/Errors.h"
#include "core/RE_Pause.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_Builder.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_ShipsOps.h"

// Returned by reference so that Init and Free can change it; each Init needs exactly one Free to
// keep the count right.
int32_t& LiveShipCount() {
  static int32_t n = 0;
  return n;
}

void ShipClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  ++LiveShipCount();
  _Include(BRU_SHIP | BRU_OPAQUE);
  _Include2(BRUO_ENVAMBIENT | BRUO_TRANSFORMSPHERES);
  SetSortValue(1.0f);
  lightKinds_ = 2;
  IBRUComponent* ops = nullptr;
  GetGameOps(ops);
  CreateBSContainer();
}

void ShipClass::Free() {
  --LiveShipCount();
  if (collData_) collData_->Release();
  collData_ = nullptr;
  if (lod_) lod_->Free();
  lod_ = nullptr;
  // The jets stay in their tree; the lamps go with the ship.
  if (nozzles_) nozzles_->Free();
  nozzles_ = nullptr;
  TBaseRenderUnit::Free();
}

NozzlesController* ShipClass::GetNozzles() {
  if (!nozzles_) nozzles_ = new NozzlesController(this);
  return nozzles_;
}

HRESULT ShipClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IBRUCollisionInfo) {
    // There is nothing to hand out until a first collision has been stored.
    if (!collData_) return E_NOINTERFACE;
    *out = collData_->CreateCollisionInformator(this);
    return S_OK;
  }
  return TBaseRenderUnit::QueryInterface(iid, out);
}

// The config comes as a void pointer and is cast unchecked, so it must point to a ShipConfigClass.
// The result is 0 in every case.
int32_t ShipClass::LoadShip(const std::string& meshName, const std::string& unitName, void* config) {
  BRUBuilderClass builder(this, kShipBuildFlags, meshName, unitName);
  builder.SetShipConfig(static_cast<ShipConfigClass*>(config));
  builder.Build();
  return 0;
}

TBRULOD* ShipClass::GetLOD() {
  if (!lod_) lod_ = new TBRULOD();
  return lod_;
}

// The ship takes over the new set and frees the old one, unless both are the same. After a null,
// GetLOD makes an empty set on the next request.
void ShipClass::SetLOD(TBRULOD* lod) {
  if (lod_ && lod_ != lod) lod_->Free();
  lod_ = lod;
}

// Without a physics unit the output is left untouched, so the caller should give it a starting
// value.
void ShipClass::GetVelocity(D3DXVECTOR3& out) {
  if (IBRUPhysicUnit* bpu = BPUOf(this)) bpu->GetVelocity(&out, nullptr, nullptr);
}

void ShipClass::RenderSelf() {
  // Cleared first, so an early return does not leave the level of an earlier frame.
  lastLOD_ = nullptr;
  if (!d3dd || LowPolyDebug || !IsInView()) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(lightKinds_);
  PreRender();
  lastLOD_ = GetLOD()->Select(LODScreenValue(this));
  if (EngineRoot()) EngineRoot()->IncDrawnCount();
  // The visible flag holds back only the chosen level; extra and attached objects are drawn
  // regardless.
  if (lastLOD_ && _Is(BRU_VISIBLE)) lastLOD_->Draw();
  for (TRenderObject* ro : extra_) ro->Draw();
  DrawAtIdentity(attached_);
  ClearDynamicLights();
}

void ShipClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  TBaseRenderUnit::SmartTransform(parentWorld);
  CalcBoundingSphere(nullptr, nullptr, nullptr);
}

void ShipClass::AddBoundingSpheres(const std::vector<BRUSphereStruct>& spheres) {
  TBaseRenderUnit::AddBoundingSpheres(spheres);
  const BRUSphereList* list = GetBSphereList();
  // If the list is still empty, the main sphere is added so that it has at least one entry.
  if (list && !list->empty()) return;
  const BRUSphereStruct* main = GetMainBSphere();
  AddBoundingSphere(main->center, main->radius, 0);
}

void ShipClass::Tick(float ms) {
  // A pause stops only the collision check; the base tick below still runs.
  if (!(RenderPause() && RenderPause()->IsPaused())) {
    GameOpsClass* ops = GameOpsOf(this);
    CollDataClass* data = nullptr;
    if (ops && ops->HasCollDetector() && ops->GetCollDetector()->CheckCollision(ms, data) && data) OnCollision(data);
  }
  TBaseRenderUnit::Tick(ms);
}

// The data must not be null. It is kept without adding a reference and released when other data
// replaces it or the ship is freed; the same object arriving again is not released.
void ShipClass::OnCollision(CollDataClass* data) {
  if (collData_ && collData_ != data) collData_->Release();
  collData_ = data;
  SetPosition(data->point);
  SetWorldPosition(data->point);
  // Fired last, so that handlers find the ship already at the contact point and the new data
  // stored.
  FireCollisionEvents(this, data->GetOtherUnit());
}

TBaseRenderUnit* ShipClass::CreateCopy(TBRUClass, TBaseRenderUnit*) {
  ReportError("ShipClass.CreateCopy: NOT SUPPORTED", "mhl");
  return nullptr;
}

void RegisterShipMakers() {
  BRUMakers().shipsOps = [](TBaseRenderUnit* u) -> IShipsOps* {
    GameOpsClass* ops = GameOpsOf(u);
    return ops ? ops->GetShipsOps() : nullptr;
  };
}
