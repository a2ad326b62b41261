/*
 * Opens the DirectSound device with its primary buffer and 3D listener, converts the master volume
 * between percent and decibels, and runs a callback on a worker thread. TSoundCore::Init has to
 * succeed before listener and volume calls reach the device; until then they are ignored, though
 * position, velocity, orientation and distance factor are still stored. Position, velocity and
 * orientation wait in the listener until Commit, so that one frame's changes take effect together.
 */
#include "sound/SE_Core.h"

#include <cmath>

#include "platform/Platform.h"

// Returns a reference, so the creator of the core assigns through it; null until then.
TSoundCore*& SoundCore() {
  static TSoundCore* c = nullptr;
  return c;
}

// A fourth-root curve: 100 gives 0, 50 gives -1591, and 0 gives -10000, DirectSound's silence. A
// negative percent has no real fourth root, so it must be refused before the call.
int32_t SoundPercentToVolume(double percent) {
  const long double v = (std::pow(static_cast<long double>(percent) / 100.0L, 0.25L) - 1.0L) * 10000.0L;
  return static_cast<int32_t>(std::nearbyint(v));
}

// The inverse: -1591 / 10000 + 1 is 0.8409, whose fourth power gives 50.
int SoundVolumeToPercent(int32_t volume) {
  const long double p = std::pow(static_cast<long double>(volume) / 10000.0L + 1.0L, 4.0L) * 100.0L;
  return static_cast<int>(std::nearbyint(p));
}

TSoundCore::~TSoundCore() { ReleaseAll(); }

// The device goes last, after the objects made from it. The cleared pointers make a second call
// harmless.
void TSoundCore::ReleaseAll() {
  if (listener_) listener_->Release();
  if (primary_) primary_->Release();
  if (device_) device_->Release();
  listener_ = nullptr;
  primary_ = nullptr;
  device_ = nullptr;
}

int32_t TSoundCore::Init(platform::Window* window) {
  ReleaseAll();
  if (DirectSoundCreate8(nullptr, &device_, nullptr) != DS_OK) {
    device_ = nullptr;
    return -1;
  }
  HRESULT hr = device_->SetCooperativeLevel(window, DSSCL_PRIORITY);
  if (hr != DS_OK) return hr;

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE;
  desc.guid3DAlgorithm = DS3DALG_DEFAULT;
  hr = device_->CreateSoundBuffer(&desc, &primary_, nullptr);
  if (hr != DS_OK) {
    primary_ = nullptr;
    return hr;
  }
  // 2 channels of 16 bits make 4 bytes a frame, and 44100 frames make 176400 bytes a second.
  WAVEFORMATEX fmt{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  hr = primary_->SetFormat(&fmt);
  if (hr != DS_OK) return hr;
  hr = primary_->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener_));
  if (hr != DS_OK) {
    listener_ = nullptr;
    return hr;
  }
  listener_->SetRolloffFactor(3.0f, DS3D_DEFERRED);
  listener_->SetDistanceFactor(1.0f, DS3D_DEFERRED);
  listener_->SetDopplerFactor(1.0f, DS3D_DEFERRED);
  listener_->CommitDeferredSettings();
  return 0;
}

void TSoundCore::SetListenerPosition(const D3DVECTOR& pos) {
  position_ = pos;
  if (listener_) listener_->SetPosition(pos.x, pos.y, pos.z, DS3D_DEFERRED);
}

void TSoundCore::SetListenerVelocity(const D3DVECTOR& vel) {
  velocity_ = vel;
  if (listener_) listener_->SetVelocity(vel.x, vel.y, vel.z, DS3D_DEFERRED);
}

void TSoundCore::SetListenerOrientation(const D3DVECTOR& front, const D3DVECTOR& top) {
  front_ = front;
  top_ = top;
  if (listener_) listener_->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, DS3D_DEFERRED);
}

void TSoundCore::SetDistanceFactor(float f) {
  distanceFactor_ = f;
  if (listener_) listener_->SetDistanceFactor(f, DS3D_IMMEDIATE);
}

void TSoundCore::SetDopplerFactor(float f) {
  if (listener_) listener_->SetDopplerFactor(f, DS3D_IMMEDIATE);
}

void TSoundCore::SetRolloffFactor(float f) {
  if (listener_) listener_->SetRolloffFactor(f, DS3D_IMMEDIATE);
}

void TSoundCore::Commit() {
  if (listener_) listener_->CommitDeferredSettings();
}

// 0 means silence, but also no device or a failed query.
int TSoundCore::GetVolume() {
  if (!listener_ || !primary_) return 0;
  int32_t v = 0;
  if (primary_->GetVolume(&v) != DS_OK) return 0;
  return SoundVolumeToPercent(v);
}

void TSoundCore::SetVolume(int percent) {
  // A negative percent has no volume on the curve; it is refused like any
  // value the primary buffer refuses, and the old volume stays.
  if (!listener_ || !primary_ || percent < 0) return;
  primary_->SetVolume(SoundPercentToVolume(percent));
}

TSoundThread::~TSoundThread() {
  Terminate();
  WaitFor();
}

void TSoundThread::Resume() {
  // Starts one thread at most. terminated_ is not cleared again, so a Resume after Terminate runs
  // no callback.
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

int TSoundThread::WaitFor() {
  // A thread cannot join itself, so a call from the callback returns without waiting.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return 0;
}

void TSoundThread::Execute() {
  // The flag is read once a round, so a stop may take one callback and one interval.
  while (!terminated_) {
    if (callback_) callback_();
    platform::SleepMs(static_cast<uint32_t>(interval_ > 0 ? interval_ : 0));
  }
}
