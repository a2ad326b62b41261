/*
 * Groups sound buffers under one volume with a timed mute fade, and addresses them by their index
 * in buffers_. Volume changes and fade steps both end in ApplyVolume, which passes the channel's
 * value to every buffer. A buffer counts as busy from its start until PurgeFinished clears the
 * started flag, so CountPlayed and PurgeFinished must keep running for the multisound channel to
 * reuse its copies.
 */
#include "sound/SE_Channels.h"

#include <cmath>
#include <cstdio>

// Volume 1 gives 0, 0.75 gives -2500 and 0 gives -10000; the buffer then applies its own curve.
int32_t ChannelVolumeValue(float volume) { return static_cast<int32_t>(std::trunc((1.0 - volume) * -10000.0)); }

// ---- TCustomSoundChannel ----

void TCustomSoundChannel::Log(const std::string& text) {
  if (log_) log_(text);
}

void TCustomSoundChannel::SetVolume(float v) {
  // Written as a negation so that NaN is refused too.
  if (!(v >= 0.0f && v <= 1.0f)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    Log(std::string("TCustomSoundChannel.SetVolume fault. Invalid value = ") + text);
    return;
  }
  // muted_ stays true until a fade up has finished, so a volume set meanwhile becomes the fade's
  // target and Tick scales it.
  if (muted_) {
    savedVolume_ = v;
  } else {
    volume_ = v;
    // A fade up that runs ends at the volume asked for, not at an older one.
    if (fadeRemaining_ > 0 && fadeDirection_ == 1) savedVolume_ = v;
  }
  ApplyVolume();
}

// Only sets up the fade; Tick changes the volume. Unmuting a channel that was never muted fades up
// from silence to savedVolume_.
void TCustomSoundChannel::SetMute(bool mute) {
  if (mute) {
    if (muted_ && fadeDirection_ == 0) return;
    fadeDirection_ = 0;
    fadeRemaining_ = muteTime_;
    // Muting again during a fade up must not store the half-faded volume as the one to return to.
    if (!muted_) savedVolume_ = volume_;
    muted_ = true;
  } else if (fadeDirection_ != 1) {
    fadeDirection_ = 1;
    fadeRemaining_ = muteTime_;
  }
}

void TCustomSoundChannel::Tick(int32_t elapsed) {
  if (fadeRemaining_ == 0) return;
  fadeRemaining_ -= elapsed;
  if (fadeRemaining_ <= 0) {
    fadeRemaining_ = 0;
    if (fadeDirection_ == 1) muted_ = false;
  }
  // The mute time may have been set to 0 while a fade ran: it ends at once.
  const float part = muteTime_ > 0 ? static_cast<float>(fadeRemaining_) / static_cast<float>(muteTime_) : 0.0f;
  // With 500 of 2000 ms left and a saved volume of 0.8, a fade down gives 0.8 * 0.25 = 0.2 and a
  // fade up 0.8 * 0.75 = 0.6.
  const float factor = fadeDirection_ == 0 ? part : 1.0f - part;
  volume_ = savedVolume_ * factor;
  ApplyVolume();
}

// ---- TSoundChannel ----

TSoundChannel::~TSoundChannel() {
  StopAll();
  Clear();
}

uint32_t TSoundChannel::GetMemorySize() {
  uint32_t sum = 0;
  for (auto& b : buffers_) sum += b->GetSize();
  return sum;
}

void TSoundChannel::ApplyVolume() {
  const int32_t a = ChannelVolumeValue(volume_);
  for (auto& b : buffers_) b->SetVolume(a);
}

int32_t TSoundChannel::GetPlayingCount() {
  int32_t n = 0;
  for (auto& b : buffers_)
    if (b->GetPlaying()) ++n;
  return n;
}

int32_t TSoundChannel::PlayBuffer(int32_t id) {
  if (!ValidId(id)) return -1;
  TFastSoundBuffer* b = buffers_[static_cast<size_t>(id)].get();
  b->SetVolume(ChannelVolumeValue(volume_));
  b->Play();
  return 0;
}

void TSoundChannel::StopAll() {
  for (auto& b : buffers_) b->Stop();
}

int32_t TSoundChannel::Add(const std::string& fileName, bool loop) {
  const int32_t known = IndexOfFile(fileName);
  // A known file keeps the loop setting of its first load; the new one is ignored.
  if (known >= 0) return known;
  std::unique_ptr<TFastSoundBuffer> b(NewBuffer());
  b->SetLogCallback(LogMethod());
  lastLoadResult_ = b->LoadFile(fileName, loop);
  if (lastLoadResult_ != 0) return -1;
  return AddBuffer(b.release());
}

int32_t TSoundChannel::AddBuffer(TFastSoundBuffer* buffer) {
  buffer->SetVolume(ChannelVolumeValue(volume_));
  // Buffers are removed only by Clear, all together, so an id stays valid until then.
  const int32_t id = static_cast<int32_t>(buffers_.size());
  buffers_.emplace_back(buffer);
  buffer->SetIndex(id);
  return id;
}

int32_t TSoundChannel::Play(int32_t id) { return ValidId(id) ? PlayBuffer(id) : -1; }

bool TSoundChannel::GetBuffer(int32_t id, TFastSoundBuffer** buffer) {
  if (!ValidId(id) || !buffers_[static_cast<size_t>(id)]) return false;
  *buffer = buffers_[static_cast<size_t>(id)].get();
  return true;
}

// Duplicates carry the same file name but are added later, so the search finds the original first.
int32_t TSoundChannel::IndexOfFile(const std::string& fileName) {
  for (size_t i = 0; i < buffers_.size(); ++i)
    if (buffers_[i]->GetFileName() == fileName) return static_cast<int32_t>(i);
  return -1;
}

void TSoundChannel::Clear() {
  StopAll();
  buffers_.clear();
}

void TSoundChannel::Enum(std::vector<std::string>* list) {
  if (!list) return;
  for (auto& b : buffers_) list->push_back(b->GetFileName());
}

void TSoundChannel::CountPlayed(int32_t ms) {
  for (auto& b : buffers_)
    if (b->started) b->CountPlayed(ms);
}

namespace {
// A sound of 88200 bytes at 44100 bytes per second ends once 2000 ms are counted, even if its
// device still plays. A paused one never counts as finished.
bool Finished(TFastSoundBuffer& b) {
  if (!b.started || b.IsPaused()) return false;
  if (b.StopRequested()) return true;
  const int32_t length = b.LengthMs();
  if (b.IsLooping() || length <= 0) return !b.GetPlaying();
  return b.PlayedMs() >= length;
}
}  // namespace

void TSoundChannel::PurgeFinished() {
  for (auto& b : buffers_) {
    if (!Finished(*b)) continue;
    if (!b->StopRequested() && b->GetPlaying()) b->Stop();
    b->OnFinished();
    b->started = false;
  }
}

// ---- TMultisoundChannel ----

int32_t TMultisoundChannel::PlayBuffer(int32_t id) {
  if (!ValidId(id)) return -1;
  TFastSoundBuffer* b = buffers_[static_cast<size_t>(id)].get();
  int32_t copies = 1;
  // Walks the chain to the first free buffer and makes a new copy only when all are busy.
  while (b->started) {
    if (b->nextDuplicate) {
      b = b->nextDuplicate;
      ++copies;
      continue;
    }
    if (copies >= kMaxSoundCopies) {
      // Every copy is busy: the first one that does not loop starts over
      // rather than the chain growing without end.
      for (TFastSoundBuffer* c = buffers_[static_cast<size_t>(id)].get(); c; c = c->nextDuplicate) {
        if (c->IsLooping()) continue;
        c->Stop();
        c->OnFinished();
        c->started = false;
        c->Play();
        return c->GetIndex();
      }
      return -1;
    }
    auto* copy = static_cast<TFastSoundBuffer*>(b->Duplicate());
    copy->duplicate = true;
    copy->SetLogCallback(LogMethod());
    copy->Play();
    // Added after Play because starting sends the copy's raw volume, still 0 and so full;
    // AddBuffer then sets the channel's volume.
    const int32_t copyId = AddBuffer(copy);
    // b is still valid although buffers_ may have grown, since the vector moves its pointers, not
    // the buffers.
    b->nextDuplicate = copy;
    return copyId;
  }
  b->Play();
  return b->GetIndex();
}
