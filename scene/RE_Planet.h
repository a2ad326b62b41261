// Planets of the space environment: a planet body placed by a geometry
// object of the environment model and drawn from its own model (named in
// the Lua table `spacemodel`), with atmosphere layers as child planets.
// Planets are drawn in a space scaled down by their divisor (1000) with near
// and far planes of their own (2 and 40000); each body and layer turns
// slowly about its local x axis.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/CM_RenderObjects.h"
#include "render/RE_BaseRenderUnit.h"

class CMTreeClass;
class IEnvironment;
class PlanetClass;
class TRenderObject;

// What draws one planet unit: its render objects by level, its spin and,
// for halos, the vertices bent towards the visible rim.
class AtmosphereClass {
 public:
  enum Kind : int32_t { kBody = 1, kLayer = 2, kHalo = 3 };
  // The object's levels of the tree become the unit's render objects;
  // phase and turn rate are read under the Lua prefix.
  AtmosphereClass(PlanetClass* unit, CMTreeClass* tree, const std::string& objectName, int32_t kind,
                  const float emissive[4], const std::string& luaPrefix);
  // The render object to draw for the size value; null when there is none.
  TRenderObject* Select(const D3DXVECTOR3& scaledEye, const D3DXVECTOR3& scaledCenter, float sizeValue);
  // A halo's render object gets its own vertices back after drawing.
  void RestoreVertices(TRenderObject* ro);
  void Rotate(float ms);
  void SetPhase(float radians) { phase_ = radians; }
  void SetTurnRate(float turnsPerSecond) { turnRate_ = turnsPerSecond; }
  float Phase() const { return phase_; }
  const D3DXMATRIX& GetSpinMatrix() const { return spin_; }
  int32_t GetKind() const { return kind_; }

 private:
  int32_t kind_;
  std::vector<LodStruct> levels_;
  float phase_ = 0, turnRate_ = 0;
  D3DXMATRIX spin_;
  PlanetClass* unit_;
  // A halo's own vertex positions (position then normal in each vertex).
  std::vector<D3DXVECTOR3> haloSource_;
};

class PlanetClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(PlanetClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  // Reads the game object `name` (its `max_name` and `spacemodel`) and
  // builds the body and its atmosphere layers; true.
  bool Build(CMTreeClass* environmentTree, const std::string& name, IEnvironment* environment);
  // Layer i (from 1) of the space model; null when its entry names no object.
  PlanetClass* BuildAtmosphere(const std::string& spaceModel, int32_t i);

  void Tick(float ms) override;
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  void CalcBoundingSphere(D3DXVECTOR3* center, D3DXVECTOR3* worldCenter, float* radius) override;
  BRUSphereStruct* GetMainBSphere() override;
  // Also stores the planet's screen position and depth on the 1024 x 768 screen.
  bool IsInView() override;
  void RenderSelf() override;
  void SetLights(uint64_t kindMask) override;
  void GetScreenPosition(D3DXVECTOR3& out) const override { out = screen_; }
  float GetScreenDepth() const override { return screenDepth_; }

  // The matrix shrunk by the divisor (rotation, scale and translation).
  void ScaleMatrix(D3DXMATRIX& out, const D3DXMATRIX& m) const;
  void GetScaledEye(D3DXVECTOR3& out, const IRenderCamera* camera) const;
  AtmosphereClass* Atmosphere() const { return atmosphere_.get(); }
  float Divisor() const { return divisor_; }
  float PlanetRadius() const { return planetRadius_; }
  const std::string& MaxName() const { return maxName_; }

 private:
  std::string maxName_, gameObjectName_;
  CMTreeClass* tree_ = nullptr;
  float divisor_ = 1000.0f;
  std::unique_ptr<AtmosphereClass> atmosphere_;
  float planetRadius_ = 0;
  D3DXVECTOR3 screen_{0, 0, 0};
  float screenDepth_ = 0;
};
