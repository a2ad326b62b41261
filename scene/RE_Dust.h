// Space dust: faint points in eight cubic cells around the camera, each
// drawn as two short lines along its apparent motion on the screen, so that
// the streaks grow with the camera's speed and turn. Cells left behind move
// ahead with their points; no point is ever made again.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class IRenderCamera;
class TEnvironmentClass;
class TRenderObject;

// {C64B77AE-1F2B-43CF-A301-28A6B3E63ECC}
constexpr TGUID IID_IDustOperations = {0xC64B77AE, 0x1F2B, 0x43CF, {0xA3, 0x01, 0x28, 0xA6, 0xB3, 0xE6, 0x3E, 0xCC}};

class DustClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(DustClass)
  void Init(TBaseRenderUnit* parent) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  // Point count, outer and inner radius; makes the render object and the points.
  void Setup(int32_t count, float outer, float inner);
  // The settings under mesh["<sky>"].DustParticles; reported when not declared. True.
  bool DustLoadFromLua(const std::string& sky);
  // The environment it belongs to (they subscribe to each other).
  void SetEnvironment(TEnvironmentClass* environment);
  void UpdateCamera(const IRenderCamera& camera);
  // Moves the cells with the camera and writes the streaks.
  void Rebuild();

  void Tick(float ms) override;
  void RenderSelf() override;

  // The grid point nearest the camera, in cells: the corner its eight cells share.
  std::array<int32_t, 3> CameraCell() const { return {camCell_[0], camCell_[1], camCell_[2]}; }
  float StreakLength() const { return streak_; }
  DWORD BaseColor() const { return baseColor_; }
  float DustLen() const { return dustLen_; }
  // Lines written by the last rebuild (two per point in the ring).
  int32_t LineCount() const;

 private:
  struct Cell {
    int32_t x = 0xFFFF, y = 0xFFFF, z = 0xFFFF;
    bool used = false;
  };
  static constexpr int kCells = 8;
  int32_t perCell_ = 0, count_ = 0;
  float outer_ = 250, inner_ = 25, band_ = 112.5f, cellSize_ = 500;
  Cell cells_[kCells];
  std::vector<D3DXVECTOR3> points_[kCells];
  int32_t camCell_[3] = {0, 0, 0};
  D3DXVECTOR3 position_{0, 0, 0}, previous_{0, 0, 0};
  D3DXMATRIX camera_, previousCamera_;
  DWORD baseColor_ = 0xFF302020, color_ = 0;
  float streak_ = 0;
  float decay_ = 4000, lengthDecay_ = 1500, dustLen_ = 15;
  TEnvironmentClass* environment_ = nullptr;
  TRenderObject* ro_ = nullptr;
};
