// The global set of performance counters per kind of effect and object.
#pragma once
#include <array>

#include "render/RE_Perfomance.h"

class IDebugOps {
 public:
  virtual IPerfomanceCounter* GetBulletsCounter() = 0;
  virtual IPerfomanceCounter* GetJetsCounter() = 0;
  virtual IPerfomanceCounter* GetParticlesCounter() = 0;
  virtual IPerfomanceCounter* GetBurstCounter() = 0;
  virtual IPerfomanceCounter* GetShieldsCounter() = 0;
  virtual IPerfomanceCounter* GetGlowCounter() = 0;

 protected:
  // Protected, so the object cannot be deleted through this interface.
  ~IDebugOps() = default;
};

// Owns the counters: the constructor makes one for each kind and Free gives them up. After Free
// the getters return null.
class DebugOpsClass : public TEngineObject, public IDebugOps {
 public:
  // The values index counters_. KindCount stays last, as it sizes the array, and a new kind also
  // needs a name in the constructor's table.
  enum Kind {
    Bullets, Jets, Particles, Burst, Shields, Glow, Collision, Smokes, Morph, Animator, JetsLines,
    Ships, Turrets, Dusts, Lamps, Sounds, User9, User10, User11, KindCount
  };
  DebugOpsClass();
  const char* ClassName() const override { return "DebugOpsClass"; }
  IPerfomanceCounter* GetBulletsCounter() override { return counters_[Bullets]; }
  IPerfomanceCounter* GetJetsCounter() override { return counters_[Jets]; }
  IPerfomanceCounter* GetParticlesCounter() override { return counters_[Particles]; }
  IPerfomanceCounter* GetBurstCounter() override { return counters_[Burst]; }
  IPerfomanceCounter* GetShieldsCounter() override { return counters_[Shields]; }
  IPerfomanceCounter* GetGlowCounter() override { return counters_[Glow]; }
  IPerfomanceCounter* GetSoundsCounter() { return counters_[Sounds]; }
  PerfomanceCounterClass* Counter(Kind k) const { return counters_[k]; }
  void Free() override;

 private:
  std::array<PerfomanceCounterClass*, KindCount> counters_{};
};

// Returns the pointer by reference, so a caller can clear or replace it; the set is made only
// once, and a cleared pointer stays null.
DebugOpsClass*& DebugOps();
