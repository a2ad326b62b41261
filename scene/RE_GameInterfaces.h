// Interfaces that scene units answer for game code and collision detection.
#pragma once
#include "platform/d3dx9math.h"

// A unit that knows its own velocity without a physics unit of its own
// (ships through theirs, bullet effects through their flight).
class IPhysicState {
 public:
  // Fills out with the velocity in world units per second; leaves it alone when there is none.
  virtual void GetVelocity(D3DXVECTOR3& out) = 0;

 protected:
  ~IPhysicState() = default;
};
