// Mesh effects: sub-objects of a model of the script table mesh shown at a
// point for a life time; the directed mesh also turns them towards a
// destination (bullet trails, pointers).
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

class FXMeshClass : public FXBaseClass {
 public:
  VL_BRU_CLASS(FXMeshClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // The life and the model's listed sub-objects as visible multirole parts.
  void CreateFromLua(const std::string& name) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Mesh; }
  // On the mesh group's target helper; the sounds play with it.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  // Follows the source: under the root its world matrix, else its position.
  virtual void UpdatePosition();

  void Tick(float ms) override;
  void RenderSelf() override;

  float RemainingLife() const { return remaining_; }

 protected:
  friend class TBaseRenderUnit;
  FXMeshClass() = default;

 private:
  D3DXMATRIX matrix_;
  float total_ = 0, remaining_ = 0;
};

class FXDirectedMeshClass : public FXMeshClass {
 public:
  VL_BRU_CLASS(FXDirectedMeshClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::DirectedMesh; }
  // As the mesh, turning to the player's ship when the group names a
  // destination (to the named unit while the player has no ship); the
  // directed flag freezes the direction after the first placing.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  void UpdatePosition() override;

  bool Frozen() const { return frozen_; }

 protected:
  friend class TBaseRenderUnit;
  FXDirectedMeshClass() = default;

 private:
  IDynamicTargetPosition* destination_ = nullptr;
  bool frozen_ = false;
};
