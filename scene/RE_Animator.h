// Key-frame animation of a unit's matrix: one track of a model, played at 30
// key frames per second, writes the current key's matrix into the unit's
// transform matrix each time the global updater advances it.
#pragma once
#include <cstdint>
#include <string>

#include "core/RE_Clam.h"
#include "core/RE_Updater.h"
#include "render/RE_BaseRenderUnit.h"

struct CMAnimationTrackStruct;
class CMTreeClass;

// Key frames per second of the model tracks.
constexpr float kKeyFramesPerSecond = 30.0f;

// Flags of a key animation.
enum : uint32_t {
  KA_INVERSE = 1,   // the key matrix is inverted, the unit keeps its own translation
  KA_NODRIVE = 4,   // the animation does not write its unit's matrix
};

// (end - start) of a track, truncated to whole frames; 0 without a track.
int32_t TrackSpan(const CMAnimationTrackStruct* track);
// The duration in seconds of a tree's first top-level track; 0 without tracks.
float FirstTrackDuration(const CMTreeClass* tree);

class SimpleKeyAnimationClass : public ClamClass, public IUpdatableInterface, public IBRUComponent {
 public:
  // Bound to the carrier unit (it goes with it) and registered with the
  // global updater's key-frame list; name is the animated object's.
  SimpleKeyAnimationClass(TBaseRenderUnit* carrier, const std::string& name);
  const char* ClassName() const override { return "SimpleKeyAnimationClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // Leaves the updater first.
  void Free() override;

  // The track is not owned; null gives false and changes nothing.
  bool SetTrack(const CMAnimationTrackStruct* track);
  // Advances by ms: wraps to 0 at the end (the overshoot dropped), picks
  // key trunc((keys - 1) x phase) and, unless KA_NODRIVE, gives the carrier
  // its matrix. Nothing while the desktop is paused or without a track.
  void Advance(float ms);
  // The current key's matrix (KA_INVERSE: inverted, with the carrier's
  // translation); false, with out untouched, when there is no such key.
  bool GetMatrix(D3DXMATRIX& out) const;
  void SetFlags(uint32_t f) { flags_ = f; }

  int32_t GetKeyIndex() const { return key_; }
  int32_t GetSpan() const { return span_; }
  float Phase() const { return phase_; }
  float Time() const { return time_; }
  float Duration() const { return duration_; }
  const std::string& Name() const { return name_; }
  TBaseRenderUnit* CarrierUnit() const { return unit_; }

  // A new animation of the same track, name and flags on the carrier; time 0.
  IBRUComponent* CopyToCarrier(TBaseRenderUnit* carrier) override;
  // IUpdatableInterface.
  void Update(float ms) override { Advance(ms); }
  void AfterUpdate() override {}
  TEngineObject* _GetSelf() override { return this; }

 protected:
  void CarrierLost() override;

 private:
  void LeaveUpdater();
  TBaseRenderUnit* unit_;
  std::string name_;
  int32_t key_ = 0, span_ = 0;
  float phase_ = 0, time_ = 0, duration_ = 0;
  const CMAnimationTrackStruct* track_ = nullptr;
  uint32_t flags_ = 0;
};

// The unit's key animation from the track of the model object of that name
// (geometry objects, helpers, lights, cameras, then the top-level tracks):
// an object without a track answers false and keeps the unit's animation;
// a name the tree does not hold, or a track that cannot be set, drops it.
bool SetKeyAnimationFromCM(TBaseRenderUnit* unit, CMTreeClass* tree, const std::string& name);
// The unit's key animation when it is one of these; null otherwise.
SimpleKeyAnimationClass* KeyAnimationOf(TBaseRenderUnit* unit);
