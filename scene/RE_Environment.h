// The space environment of a planet system: the background drawn in render
// layer 1 before the scene, seen from the origin in the camera's direction,
// with the depth buffer cleared after it. One environment model gives the
// sky with its stars, the suns and, on request, the planets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class CMTreeClass;
class DustClass;
class PlanetClass;
class TSunsClass;

// {BEFD6824-1D55-42BD-9463-F571927B5CE1}
constexpr TGUID IID_IEnvironment = {0xBEFD6824, 0x1D55, 0x42BD, {0x94, 0x63, 0xF5, 0x71, 0x92, 0x7B, 0x5C, 0xE1}};
class IEnvironment {
 public:
  // The sky's name in the Lua table `mesh`; reported when empty.
  virtual std::string GetSkyLuaMeshName() = 0;

 protected:
  ~IEnvironment() = default;
};

// The record of the current environment, as other units read it.
struct TEnvironmentSet {
  std::string skyTexture, capTexture1, capTexture2;
  std::string fileName;
  float lightColor[4] = {0, 0, 0, 0};
  float sceneColor[4] = {0, 0, 0, 0};
  float emissiveColor[4] = {0, 0, 0, 0};
  int32_t reserved = 0;
  float sceneColorCopy[4] = {0, 0, 0, 0};
  D3DXVECTOR3 lightDirection{0, 0, 0};
  D3DXMATRIX skyMatrix;
  std::string SkyGeomobjName;
  std::string SkyLuaName;
  DWORD ambient = 0;
  // Made by the first AddPlanet; nothing enters it.
  std::unique_ptr<std::vector<PlanetClass*>> planets;
  // The suns in the order of the model's lights (borrowed: they are children).
  std::unique_ptr<std::vector<TSunsClass*>> suns;
};

class TEnvironmentClass : public TBaseRenderUnit, public IEnvironment {
 public:
  VL_BRU_CLASS(TEnvironmentClass)
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;

  // Loading.
  // Reads the model (through the model cache): sky, stars, suns.
  void LoadEnvironment(const std::string& file);
  // A planet of the game object `name`, a child of the environment; null
  // (after the report) without a loaded model.
  PlanetClass* AddPlanet(const std::string& name);
  std::string GetSkyLuaMeshName() override;
  CMTreeClass* EnvCM() const { return envCM_; }
  const std::string& GetFileName() const { return set_.fileName; }
  TEnvironmentSet& Set() { return set_; }
  // The dust (a child of the render root), null when it is gone.
  DustClass* Dust() const { return dust_; }

  // Drawing.
  void RenderInList(uint16_t layer, uint16_t pass) override;
  void RenderSelf() override;
  void RenderEnd() override;

 private:
  CMTreeClass* envCM_ = nullptr;
  TEnvironmentSet set_;
  DustClass* dust_ = nullptr;
};

// The environment's model tree; null when it has none.
CMTreeClass* EnvironmentGetTree(TEnvironmentClass* environment);

// The current environment: the one of the world's planet system. Null when
// there is no planet system or it has no environment; nothing is reported.
TEnvironmentSet* RE_GetEnvironmentSet();
TEnvironmentClass* RE_GetEnvironment();
// Shows or hides the current environment's dust; nothing without one.
void RE_SetDustMode(bool on);
// The current environment's ambient colour and suns for the units' lights;
// null without an environment. Registered as the render engine's source.
const TBRUEnvironmentView* RE_GetEnvironmentView();
