// What render units and the scene know of effects: the description a
// spawner hands to a new effect (TBaseRenderUnit::SpawnEffect), where an
// effect sits, the particle a lamp draws with, the jet a nozzle burns, and
// the effect templates the scene's own units spawn. The effect layer
// implements the interfaces and is bound at start-up (BindEngineServices).
#pragma once
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class ITextureNode;
class TBaseRenderUnit;

// The description of one spawn: a group per kind of effect. A spawner fills
// the group of the effect it spawns; each effect reads only its own group.
// Unit fields are plain references (no ownership).
struct FXDescrStruct {
  struct {
    D3DXVECTOR3 start{0, 0, 0}, end{0, 0, 0};
    std::string startHelper, endHelper;
    TBaseRenderUnit *startUnit = nullptr, *endUnit = nullptr;
  } laser;
  struct {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXMATRIX transform;
  } portal;
  struct {
    D3DXVECTOR3 position{0, 0, 0};
    TBaseRenderUnit* target = nullptr;
    std::string helper;
    IEngineObject* initiator = nullptr;
  } burst;
  struct {
    D3DXVECTOR3 position{0, 0, 0};
  } particle;
  struct {
    TBaseRenderUnit *ship = nullptr, *spawner = nullptr;
  } shield;
  struct {
    TBaseRenderUnit* target = nullptr;
    IEngineObject* positionSource = nullptr;
  } sound;
  struct {
    TBaseRenderUnit* carrier = nullptr;
  } jet;
  struct {
    TBaseRenderUnit* target = nullptr;
    TBaseRenderUnit* shield = nullptr;
  } glow;
  struct {
    TBaseRenderUnit* parent = nullptr;
    float radius = 0;
    uint32_t color = 0;
    float opacity = 0;
  } sphere;
  struct {
    D3DXVECTOR3 position{0, 0, 0};
    TBaseRenderUnit* target = nullptr;
    std::string helper;
    IEngineObject* carrier = nullptr;
  } smoke;
  struct {
    TBaseRenderUnit *target = nullptr, *destination = nullptr;
    std::string helper;
    uint8_t directed = 0;
  } mesh;
};

// {9488CE6C-FBAA-40F4-B489-07ECEB260222}
constexpr TGUID IID_IFXPosition = {0x9488CE6C, 0xFBAA, 0x40F4, {0xB4, 0x89, 0x07, 0xEC, 0xEB, 0x26, 0x02, 0x22}};

// Where an effect sits: the unit its position source follows.
class IFXPosition : public virtual IEngineObject {
 public:
  virtual TBaseRenderUnit* GetCarrierObject() = 0;

 protected:
  ~IFXPosition() = default;
};

// A particle as the unit that carries one drives it (a lamp's glow, a
// fog cloud of a location).
class IFXParticle {
 public:
  // The start and current colour.
  virtual void SetColor(uint32_t argb) = 0;
  virtual void SetSizeFactor(float size) = 0;
  virtual void SetLifeTime(float seconds) = 0;
  virtual void SetTexture(const std::string& file) = 0;
  virtual void SetTextureNode(ITextureNode* texture) = 0;

 protected:
  ~IFXParticle() = default;
};

// A nozzle jet as the ship's nozzles drive it.
class INozzleJet {
 public:
  virtual float GetThickness() const = 0;
  // The life time and the spawn interval as factors of the template's.
  virtual void ScaleLifeTime(float factor) = 0;
  virtual void ScaleSpawnTimeDelta(float factor) = 0;

 protected:
  ~INozzleJet() = default;
};

// The templates the scene's own units spawn, found by the effect layer.
struct EffectTemplateFinders {
  // The particle template of the fx entry key: a loaded template of that
  // name, else one built from the script table fx; null when none (the
  // finder reports a name no loaded template has).
  TBaseRenderUnit* (*particle)(const std::string& key);
  // The loaded nozzle-jet template of the name; null while none is loaded
  // and for an unknown name, which the finder reports.
  TBaseRenderUnit* (*nozzleJet)(const std::string& name);
};
// Bound at start-up; unbound (or a null finder), nothing is found.
void SetEffectTemplateFinders(const EffectTemplateFinders& finders);
TBaseRenderUnit* FindParticleTemplate(const std::string& key);
TBaseRenderUnit* FindNozzleJetTemplate(const std::string& name);
