// Engine jets: the exhaust of one nozzle, either a ribbon drawn through the
// nozzle's recent positions or a trail of particles dropped along its path.
// The nozzles controller makes one per nozzle from a "nozzlejet" template.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FX_Base.h"

class SwapManagerClass;
class TRenderObject;

class FXJetClass : public FXBaseClass, public INozzleJet {
 public:
  VL_BRU_CLASS(FXJetClass)
  static constexpr size_t kMaxPoints = 50;
  static constexpr uint32_t kRibbonQuads = 300;

  struct Point {
    D3DXVECTOR3 position;
    float total, remaining;
    uint32_t color;
  };

  void Free() override;
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void CreateFromLua(const std::string& name) override;
  void SetFromDescStruct(const FXDescrStruct* d) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  bool DiscardBRU() override;
  void Tick(float ms) override;
  void RenderSelf() override;

  // INozzleJet.
  void ScaleLifeTime(float factor) override { life_ = baseLife_ * factor; }
  void ScaleSpawnTimeDelta(float factor) override { spawnInterval_ = baseSpawnInterval_ * factor; }
  float GetThickness() const override { return thickness_; }
  float LifeTime() const { return life_; }
  uint32_t Color() const { return color_; }
  float SpawnInterval() const { return spawnInterval_; }
  const std::vector<Point>& Points() const { return points_; }
  uint64_t PointsAdded() const { return added_; }
  TBaseRenderUnit* ParticleTemplate() const { return particleTemplate_; }
  // The quads written for the last frame drawn.
  uint32_t LastQuadCount() const { return lastQuads_; }

 protected:
  friend class TBaseRenderUnit;
  FXJetClass() = default;

 private:
  struct Record {
    D3DXVECTOR3 position, segment, side, corner1, corner2;
    uint32_t color;
    float halfWidth;
    bool dropped;
  };
  void Age(float ms);
  // Once its nozzle is gone (released by its ship, or lost) the jet follows
  // nothing and adds no points; spent when fewer than two are left.
  void LeaveNozzle();
  bool Spent() const;
  void RibbonStep();
  void ParticleStep(float ms);
  void AddPoint(const D3DXVECTOR3& q, const D3DXVECTOR3& p, const D3DXVECTOR3& v);
  void DropParticle(const D3DXVECTOR3& q, const D3DXVECTOR3& p, const D3DXVECTOR3& v);
  void BuildRibbon(const D3DXMATRIX& toView, std::vector<Record>& out) const;
  void DropSource();
  void MakeRibbon();
  void FreeRibbon();

  float baseLife_ = 100, life_ = 100;
  uint32_t color_ = 0x80FFFFFF;
  float thickness_ = 10;
  std::string textureName_;
  std::vector<Point> points_;
  uint64_t added_ = 0;
  float baseSpawnInterval_ = 0.3f, spawnInterval_ = 0.3f;
  D3DXVECTOR3 lastDrop_{0, 0, 0};
  float dropDistance_ = 0, dropSpacing_ = 200;
  SwapManagerClass* ribbon_ = nullptr;
  TBaseRenderUnit* particleTemplate_ = nullptr;
  std::string particleName_;
  uint32_t lastQuads_ = 0;
};
