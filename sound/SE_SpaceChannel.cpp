/*
 * Starts 3D sounds and decides on each tick which of them are heard. Play sets up the buffer that
 * the base channel picked; Tick then runs Optimize, which rebuilds list_ from buffers_ through
 * AddToList, lowest priority value first, and updates the head of the list while HoldBack pauses
 * or fades the rest. The list holds plain pointers into buffers_, so it describes the last
 * Optimize only.
 */
#include "sound/SE_SpaceChannel.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>

#include "core/Errors.h"
#include "sound/SE_Core.h"

std::string ShortVolumeText(float volume) {
  char text[64];
  // Cutting at seven characters does not round: 0.7f widens to 0.699999988079071 and shows as
  // 0.69999.
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(volume));
  return std::string(text).substr(0, 7);
}

namespace {
// Hundred-millionths of the day elapsed since local midnight.
int32_t DayStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // localtime_r gives whole seconds only, so the milliseconds come from the clock's own count.
  const double ms = ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 +
                    static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            now.time_since_epoch()).count() % 1000);
  // Noon is 43200000 ms, half a day, and gives 50000000. A full day is 100000000, which fits
  // int32_t; the stamp starts again from 0 at midnight.
  return static_cast<int32_t>(std::trunc(ms / 86400000.0 * 100000000.0));
}

std::string Fixed2(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}
}  // namespace

int32_t TSpaceChannel::Play(int32_t id, int32_t minDistance, int32_t maxDistance, int32_t divisor,
                            IEngineObject* controller, ISoundObjectController** link) {
  if (link) *link = nullptr;
  const int32_t playing = TSoundChannel::Play(id);
  if (ValidId(playing)) {
    // The id may be that of a copy, so the settings go to the buffer that really plays. The cast
    // relies on NewBuffer, which creates 3D buffers for this channel.
    auto* b = static_cast<TCustom3DSoundBuffer*>(buffers_[static_cast<size_t>(playing)].get());
    b->SetLogCallback(LogMethod());
    b->SetDistances(minDistance, maxDistance, divisor);
    b->SetPlayStamp(DayStamp());
    b->SetVolume(ChannelVolumeValue(volume_));
    b->GetController(controller, link);
  }
  if (SoundCore()) SoundCore()->Commit();
  return playing;
}

void TSpaceChannel::Tick(int32_t elapsed) {
  TCustomSoundChannel::Tick(elapsed);
  CountPlayed(elapsed);
  try {
    // An exception here costs only this tick's ordering: it is reported, and the next tick builds
    // the list afresh.
    Optimize();
  } catch (const std::exception&) {
    ReportError("TSpaceChannel.Tick: Optimize", "mhl");
  }
}

void TSpaceChannel::HoldBack(TCustom3DSoundBuffer* b) {
  // A paused loop still passes the test in AddToList, so it keeps competing and Optimize can play
  // it again. A stopped sound drops out of the list.
  if (b->IsLooping()) {
    b->Pause();
    return;
  }
  // The step works on the device volume itself (hundredths of a decibel).
  const int32_t step = smartStopStep_;
  const int32_t v = b->GetVolume() - (step > 0 ? step : 0);
  b->SetDeviceVolume(v < -10000 ? -10000 : v);
  // Stops once one more step would reach the floor of -10000: with a step of 2000 the limit is
  // -8000, which a sound at 0 reaches on its fourth call. A step below 1 leaves the volume alone
  // and stops at once.
  if (step < 1 || b->GetVolume() <= step - 10000) b->Stop();
}

void TSpaceChannel::Optimize() {
  PurgeFinished();
  listCount_ = 0;
  for (size_t i = 0; i < buffers_.size(); ++i)
    AddToList(static_cast<TCustom3DSoundBuffer*>(buffers_[i].get()), static_cast<int32_t>(i));
  lastCount_ = listCount_;
  for (int32_t i = 0; i < listCount_; ++i) {
    TCustom3DSoundBuffer* b = list_[static_cast<size_t>(i)].buffer;
    // The test includes maxPlayCount_ itself, so the default of 5 lets the entries 0 to 5 play.
    if (i <= maxPlayCount_) {
      b->Update3D();
      if (b->IsPaused()) b->Play();
    } else {
      HoldBack(b);
    }
  }
}

void TSpaceChannel::AddToList(TCustom3DSoundBuffer* b, int32_t id) {
  try {
    if (!b->GetPlaying() && !b->IsPaused()) return;
    const D3DVECTOR l = SoundCore() ? SoundCore()->GetListenerPosition() : D3DVECTOR{0, 0, 0};
    const D3DXVECTOR3 p = b->GetPosition();
    const double dx = p.x - l.x, dy = p.y - l.y, dz = p.z - l.z;
    const int32_t divisor = b->GetPriorityDivisor() > 0 ? b->GetPriorityDivisor() : 1;
    // At distance 300 with divisor 3, half played and a time factor of 20, the priority is 300 / 3
    // + 0.5 * 20 = 110. A larger divisor moves a sound forward, and a sound nearer its end falls
    // behind.
    const float priority = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / divisor +
                                              static_cast<double>(b->GetPlayedFraction()) * timeFactor_);
    // The walk passes entries of equal priority, so equals keep their order in buffers_.
    int32_t at = 0;
    while (at < listCount_ && !(list_[static_cast<size_t>(at)].priority > priority)) ++at;
    if (listCount_ == kSpaceListSize) {
      // The list is full: whichever comes last may not play at all.
      if (at == kSpaceListSize) {
        HoldBack(b);
        return;
      }
      HoldBack(list_[kSpaceListSize - 1].buffer);
      --listCount_;
    }
    // Runs from the back so that no entry is overwritten before it has moved. A full list has just
    // lost its last entry, so the highest index written is kSpaceListSize - 1.
    for (int32_t i = listCount_; i > at; --i) list_[static_cast<size_t>(i)] = std::move(list_[static_cast<size_t>(i - 1)]);
    TSortNodeR& e = list_[static_cast<size_t>(at)];
    e.priority = priority;
    e.fileName = b->GetFileName();
    e.distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    e.id = id;
    e.buffer = b;
    ++listCount_;
  } catch (const std::exception&) {
    ReportError("TSpaceChannel.AddToList: AV", "mhl");
  }
}

void TSpaceChannel::EnumList(std::vector<std::string>* list) {
  if (!list) return;
  for (int32_t i = 0; i < listCount_; ++i) {
    const TSortNodeR& e = list_[static_cast<size_t>(i)];
    // Adding 100 or 10000 and dropping the first digit pads with zeros: place 7 becomes 107 and
    // shows as 07, id 42 becomes 10042 and shows as 0042. From place 100 on, only the last two
    // digits show.
    list->push_back(std::to_string(i + 100).substr(1, 2) + " - " + std::to_string(e.id + 10000).substr(1, 4) + "  " +
                    Fixed2(e.priority) + "  " + Fixed2(e.distance) + "  " + e.fileName);
  }
}

std::string TSpaceChannel::GetStatusLine() { return "Space: Playing, Vol=" + ShortVolumeText(volume_); }
