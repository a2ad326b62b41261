/*
 * Holds the one camera pointer shared program-wide.
 */
#include "render/RE_Camera.h"

// Assigning through the returned reference replaces it for later callers.
IRenderCamera*& GameEngineCamera() {
  static IRenderCamera* c = nullptr;
  return c;
}
