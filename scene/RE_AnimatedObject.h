// A render unit for an animated model of the script table mesh: one render
// object from the ".cm" file, its key-frame animation from the ".cma" beside
// it (or from the model itself), its own play, loop, pause and release-at-end
// flags, and a material it can fade.
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3d9types.h"
#include "render/RE_BaseRenderUnit.h"

class TRenderObject;

// Animation flags of an animated object.
enum : uint64_t { AO_PLAYING = 1, AO_LOOP = 8, AO_PAUSED = 16, AO_RELEASEATEND = 32 };

class AnimatedObjClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(AnimatedObjClass)
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // Loads <path>/<key>.cm (path: mesh[key].path) with its animation tree
  // (<key>.cma when it exists, else the model) and takes the geometry
  // object's render object, matrix and key animation.
  void LoadFromMesh(const std::string& key, const std::string& object, uint64_t options);
  // The first render object's material becomes the base and the current one.
  void SaveRoMaterial();
  void GetROMaterialPointer(D3DMATERIAL9*& base, D3DMATERIAL9*& current);
  TRenderObject* GetFirstRO();
  // The base colours become white and the current ones white times x.
  void SetMaterialIntensity(float x);

  // Animation.
  void StartAnimation(float t);
  void SetPaused(bool on);
  bool TestAnimFlags(uint64_t f) const { return (animFlags_ & f) != 0; }
  void IncludeAnimFlags(uint64_t f) { animFlags_ |= f; }
  float GetPhase() const { return phase_; }
  float Time() const { return time_; }
  float Duration() const { return duration_; }
  CMTreeClass* AnimationTree() const { return GetCMTree(); }

  void Tick(float ms) override;
  void RenderSelf() override;
  void SetLights(uint64_t kindMask) override;

 protected:
  friend class TBaseRenderUnit;
  AnimatedObjClass() = default;

 private:
  uint64_t animFlags_ = 0;
  float phase_ = 0;
  D3DMATERIAL9 base_{}, current_{};
  float time_ = 0, duration_ = 0;
};
