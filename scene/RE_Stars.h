// The star sky and the suns of the space environment, drawn in render
// layer 1. The stars unit draws the sky model (sphere, "skytops", "STAR_"
// objects) and two generated render objects: point stars and star quads,
// scattered over the sky with a density an optional grey map controls.
// A sun is the position and colour of a light of the environment model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class CMTreeClass;
class IEnvironment;
class TRenderObject;

// The density map of the star sky: a grey image over azimuth and elevation.
struct StarDensityMap {
  uint32_t width = 0, height = 0;
  std::vector<float> density;  // (r + g + b) / 255 / 3 per pixel, rows top first
  bool Empty() const { return density.empty(); }
  // The density of a direction (1 without a map).
  float At(const D3DXVECTOR3& direction) const;
  // Reads a 24- or 32-bit image; false (and empty) when it cannot be read.
  bool Load(const std::string& file);
};

// Star counts by class, as the last generation made them.
struct StarCounts {
  int32_t smallByClass[3] = {0, 0, 0};
  int32_t bigByClass[2] = {0, 0};
  // Candidates the density map rejected; stars still missing when the tries ran out.
  int64_t rejected = 0;
  int32_t missing = 0;
};

class TStarsClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(TStarsClass)
  void Init(TBaseRenderUnit* parent) override;
  // Builds from the environment's sky; true.
  bool Build(CMTreeClass* tree, IEnvironment* environment);
  // Fills the generated render objects; seed 0 seeds from the clock.
  void Generate(uint32_t seed, const std::string& skyTextureFile);
  void RenderSelf() override;

  TRenderObject* ROStars() const { return roStars_; }
  TRenderObject* ROBigStars() const { return roBigStars_; }
  int32_t SmallStarCount() const { return smallCount_; }
  int32_t BigStarCount() const { return bigCount_; }
  const StarCounts& Counts() const { return counts_; }
  // The density map file of a sky texture ("sky.bmp" gives "sky_alpha.bmp").
  static std::string DensityMapFile(const std::string& skyTextureFile);
  // Candidates tried per star before a dark map gives up on it.
  static constexpr int32_t kTriesPerStar = 1000;

 private:
  TRenderObject *roStars_ = nullptr, *roBigStars_ = nullptr;
  TRenderObject *sky_ = nullptr, *skyTops_ = nullptr, *starObject_ = nullptr;
  int32_t smallCount_ = 0, bigCount_ = 0;
  std::string skyTextureFile_;
  StarCounts counts_;
};

class TSunsClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(TSunsClass)
  void Init(TBaseRenderUnit* parent) override;
  // The light `lightName` of the tree: colour and position; a billboard of
  // the sphere "<light>_mesh" when the tree has one. True.
  bool Build(CMTreeClass* tree, const std::string& lightName);
  void Free() override;
  // The second colour as four singles.
  void GetColorVector(float out[4]) const;
  const float* Color() const { return color_; }
  void GetTransformPosition(D3DXVECTOR3& out) const;

 private:
  DWORD color2_ = 0;
  float color_[4] = {0, 0, 0, 0};
};
