// The sound device holder (device, primary buffer, 3D listener) and the
// sound worker thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/dsound.h"

class TSoundCore {
 public:
  TSoundCore() = default;
  TSoundCore(const TSoundCore&) = delete;
  TSoundCore& operator=(const TSoundCore&) = delete;
  ~TSoundCore();

  // 0 on success, -1 when no device could be created, else the code of the
  // first step that failed.
  int32_t Init(platform::Window* window);

  // Stored, and passed to the listener as deferred settings.
  void SetListenerPosition(const D3DVECTOR& pos);
  void SetListenerVelocity(const D3DVECTOR& vel);
  void SetListenerOrientation(const D3DVECTOR& front, const D3DVECTOR& top);
  // Applied at once.
  void SetDistanceFactor(float f);
  void SetDopplerFactor(float f);
  void SetRolloffFactor(float f);
  // Applies the deferred 3D settings of the listener and the 3D buffers.
  void Commit();
  D3DVECTOR GetListenerPosition() const { return position_; }

  // The master volume in percent, on the primary buffer.
  int GetVolume();
  void SetVolume(int percent);

  IDirectSound8* Device() const { return device_; }
  IDirectSound3DListener* Listener() const { return listener_; }
  IDirectSoundBuffer* PrimaryBuffer() const { return primary_; }

 private:
  void ReleaseAll();
  D3DVECTOR position_{0, 0, 0};
  D3DVECTOR velocity_{0, 0, 0};
  D3DVECTOR top_{0, 0, 0};
  D3DVECTOR front_{0, 0, 0};
  float distanceFactor_ = 0.0f;
  IDirectSound3DListener* listener_ = nullptr;
  IDirectSound8* device_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
};

TSoundCore*& SoundCore();

// Master volume curve: percent to hundredths of a decibel and back (nearest
// integer, halves to even).
int32_t SoundPercentToVolume(double percent);
int SoundVolumeToPercent(int32_t volume);

// Calls its callback, then sleeps for the interval, until it is told to stop.
class TSoundThread {
 public:
  TSoundThread() = default;  // created suspended
  TSoundThread(const TSoundThread&) = delete;
  TSoundThread& operator=(const TSoundThread&) = delete;
  ~TSoundThread();

  void SetCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  void SetInterval(int32_t ms) { interval_ = ms; }
  int32_t Interval() const { return interval_; }
  void Resume();
  void Terminate() { terminated_ = true; }
  // Waits for the thread to finish; 0.
  int WaitFor();

 private:
  void Execute();
  int32_t interval_ = 0;
  std::function<void()> callback_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};
