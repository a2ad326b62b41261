// The render-side ship: drawn through a level-of-detail list chosen by its
// size on the screen, answering the collision information of its last
// collision and firing its collision event. Built by the render unit builder
// from the mesh table (`LoadShip`).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_GameInterfaces.h"
#include "scene/RE_LOD.h"
#include "scene/RE_Nozzles.h"

class CollDataClass;
class ShipConfigClass;
class TRenderObject;

class ShipClass : public TBaseRenderUnit, public IBRULODOwner, public IPhysicState, public INozzlesOwner {
 public:
  VL_BRU_CLASS(ShipClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // Builds the ship from the mesh entry with every ship builder flag; the
  // builder takes over the config (may be null).
  int32_t LoadShip(const std::string& meshName, const std::string& unitName, void* config) override;
  void RenderSelf() override;
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  // The model's spheres; without any, the main bounding sphere stands alone.
  void AddBoundingSpheres(const std::vector<BRUSphereStruct>& spheres) override;
  // Asks the collision detector (when there is one) and reports a collision.
  void Tick(float ms) override;
  // A ship is never copied: reported.
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // The level-of-detail list, made on first request; SetLOD frees the old one.
  TBRULOD* GetLOD() override;
  void SetLOD(TBRULOD* lod);
  void GetVelocity(D3DXVECTOR3& out) override;
  void SetLightKinds(uint32_t kinds) { lightKinds_ = kinds; }
  // Render objects drawn with the ship's world matrix (extra) or with the identity (attached).
  void AddExtraRO(TRenderObject* ro) { extra_.push_back(ro); }
  void AddAttachedRO(TRenderObject* ro) { attached_.push_back(ro); }
  // The last collision's record (kept until the next one), null before any.
  CollDataClass* GetCollisionData() const { return collData_; }
  // The nozzles' controller, made on first request; Nozzles() never makes one.
  NozzlesController* GetNozzles() override;
  NozzlesController* Nozzles() const override { return nozzles_; }
  // The render object drawn in the last frame.
  TRenderObject* LastDrawnLOD() const { return lastLOD_; }

 private:
  // Keeps the record of a collision and fires the ship's collision event.
  void OnCollision(CollDataClass* data);

  TBRULOD* lod_ = nullptr;
  std::vector<TRenderObject*> attached_, extra_;
  uint32_t lightKinds_ = 2;
  CollDataClass* collData_ = nullptr;
  TRenderObject* lastLOD_ = nullptr;
  NozzlesController* nozzles_ = nullptr;
};

int32_t& LiveShipCount();

void RegisterShipMakers();
