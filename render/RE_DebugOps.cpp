/*
 * Builds one named performance counter per Kind and a single set created on the first call of
 * DebugOps.
 */
#include "render/RE_DebugOps.h"

DebugOpsClass::DebugOpsClass() {
  // The order must match Kind, because the index is the only link between name and counter.
  static const char* const names[KindCount] = {
      "BulletsPC", "JetsPC",      "ParticlesPC", "BurstPC",   "ShieldsPC", "GlowPC",   "CollisionPC",
      "Smokes",    "Morph",       "Animator",    "JetsLinesPC", "ShipsPC", "TurretsPC", "DustsPC",
      "LampsPC",   "SoundsPC",    "User9PC",     "User10PC",  "User11PC"};
  for (int i = 0; i < KindCount; ++i) counters_[static_cast<size_t>(i)] = new PerfomanceCounterClass(names[i]);
}

void DebugOpsClass::Free() {
  for (auto*& c : counters_) {
    if (c) c->Free();
    c = nullptr;
  }
  TEngineObject::Free();
}

DebugOpsClass*& DebugOps() {
  static DebugOpsClass* d = new DebugOpsClass();
  return d;
}
