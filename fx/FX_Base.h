// Stand-in of the effects side that game events rely on, until the effects
// land: a laser or bullet hitting a unit fires its own unit's collision event.
#pragma once
#include "scene/RE_Collise.h"

// effectUnit hit hitUnit: effectUnit's event fires with hitUnit's event object.
inline void FXHitUnit(TCollisionCarrier& effectUnit, TCollisionCarrier& hitUnit) { BRUContact(effectUnit, hitUnit); }
