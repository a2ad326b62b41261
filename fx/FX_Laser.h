// Lasers: a beam quad from a ship, turret or cannon to a target, facing the
// camera, fading over its life, with bursts where its one hit test at set-up
// finds an object on the beam.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "fx/FX_Shield.h"
#include "render/RE_TEngine.h"

class TRenderObject;

class FXLaserClass : public FXBaseClass, public ILaserBeamUnit, public IShieldCrossing {
 public:
  VL_BRU_CLASS(FXLaserClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  bool DiscardBRU() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void CreateFromLua(const std::string& name) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Laser; }
  // From the start unit (at its helper) to the end unit; one hit test.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  // The nearest of the engine's ships on the beam gets the bursts; true on a hit.
  bool UpdateTargetHit();

  void Tick(float ms) override;
  void RenderSelf() override;

  // The beam quad in view space from s to e: six corners, or none when the
  // two ends meet on the screen.
  static bool BuildBeamQuad(const D3DXVECTOR3& s, const D3DXVECTOR3& e, float thickness, D3DXVECTOR3 out[6]);

  TBaseRenderUnit* GetFromObject() override;
  bool GetCrossLine(D3DXVECTOR3& start, D3DXVECTOR3& end) override;
  const D3DXVECTOR3& Start() const { return start_; }
  const D3DXVECTOR3& End() const { return end_; }
  uint32_t CurrentColor() const { return current_; }
  float Thickness() const { return thickness_; }
  const std::vector<BurstData>* Bursts() const { return bursts_.get(); }

 protected:
  friend class TBaseRenderUnit;
  FXLaserClass() = default;

 private:
  void RefreshPoints();
  void DropSources();
  void FreeBeam();

  float total_ = 100, remaining_ = 100;
  uint32_t color_ = 0x80FFFFFF, current_ = 0x80FFFFFF;
  float thickness_ = 10;
  std::shared_ptr<std::vector<BurstData>> bursts_;
  IDynamicTargetPosition *endSource_ = nullptr, *startSource_ = nullptr;
  D3DXVECTOR3 start_{0, 0, 0}, end_{0, 0, 0};
  // The beam quad, made when the laser first draws and freed with it.
  TRenderObject* beam_ = nullptr;
};
