// The channel of the scene's 3D sounds: every tick it orders what plays by
// distance to the listener and by how much has played, and lets only the
// best ones play.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "sound/SE_Channels.h"

struct TSortNodeR {
  float priority = 0.0f;  // lower comes first
  std::string fileName;
  float distance = 0.0f;  // from the listener in the x-y plane, for display
  int32_t id = 0;
  TCustom3DSoundBuffer* buffer = nullptr;
};

constexpr int32_t kSpaceListSize = 201;

class TSpaceChannel : public TMultisoundChannel {
 public:
  // The id of the buffer that plays (the given one or a copy of it), or -1.
  int32_t Play(int32_t id, int32_t minDistance, int32_t maxDistance, int32_t divisor, IEngineObject* controller,
               ISoundObjectController** link);
  void Tick(int32_t elapsed) override;
  void Optimize();
  void AddToList(TCustom3DSoundBuffer* buffer, int32_t id);
  void EnumList(std::vector<std::string>* list);
  std::string GetStatusLine();

  void SetSmartStopStep(int32_t step) { smartStopStep_ = step; }
  void SetTimeFactor(int32_t factor) { timeFactor_ = factor; }
  void SetMaxPlayCount(int32_t count) { maxPlayCount_ = count; }
  int32_t GetSmartStopStep() const { return smartStopStep_; }
  int32_t GetTimeFactor() const { return timeFactor_; }
  int32_t GetMaxPlayCount() const { return maxPlayCount_; }
  int32_t GetLastCount() const { return lastCount_; }
  int32_t GetListCount() const { return listCount_; }
  const TSortNodeR& Entry(int32_t i) const { return list_[static_cast<size_t>(i)]; }

 protected:
  TFastSoundBuffer* NewBuffer() const override { return new TFast3DSoundBuffer(); }

 private:
  // A sound that may not play now: a looping one pauses, others fade down
  // by the smart stop step and stop when they are all but silent.
  void HoldBack(TCustom3DSoundBuffer* buffer);

  int32_t smartStopStep_ = 2000;
  int32_t timeFactor_ = 20;
  std::array<TSortNodeR, kSpaceListSize> list_;
  int32_t listCount_ = 0;
  int32_t maxPlayCount_ = 5;
  int32_t lastCount_ = 0;
};

// The first characters of a volume written as a decimal number.
std::string ShortVolumeText(float volume);
