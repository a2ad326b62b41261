// What bursts and smoke trails give each particle they throw: speed, life and
// size drawn from their ranges, the colours and the friction, all read from
// the same fx keys.
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3dx9math.h"

class FXParticleClass;
class TBaseRenderUnit;

struct FXParticleThrow {
  float vmin = 0, vmax = 0, lifeMax = 0, lifeMin = 0, sizeMax = 1, sizeMin = 1, friction = 0;
  std::string particleName;
  uint32_t color = 0xFFFFFFFF, color2 = 0xFFFFFFFF;

  // vmax, vmin, MaxSize, MinSize, MaxLifeTime, MinLifeTime, particleID,
  // color, color2 (the colour when empty) and friction of fx[name]; a value
  // that does not convert is reported with the context followed by its key.
  void Read(const std::string& name, const std::string& context);
  // The particle flies along the unit direction with a speed, life and size
  // of the ranges, the colours and the friction.
  void Apply(FXParticleClass* p, const D3DXVECTOR3& direction) const;
};
