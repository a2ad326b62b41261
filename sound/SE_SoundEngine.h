// The sound engine's one interface, the channels by number and the engine
// behind it: five stream channels, the Interface channel, the Space channel,
// the sound thread and the engine's own log.
#pragma once
#include <cstdint>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9math.h"
#include "sound/SE_Buffers.h"
#include "sound/SE_Core.h"

namespace platform {
class Window;
}
class IEngineObject;
class ISoundObjectController;
class TSoundThread;
class TStreamSoundChannel;
class TSoundChannel;
class TSpaceChannel;

// Channel numbers.
enum : uint8_t {
  sgAll = 0,
  sgMusic = 1,
  sgAmbience = 2,
  sgRadio = 3,
  sgBattle = 4,
  sgDialog = 5,
  sgInterface = 6,
  sgSpace = 7,
  sgUnknown = 8
};
// The number of a channel name (any case); 8 for a name that is none.
uint8_t SoundGroupByName(const std::string& name);
// The display name of a channel number; the text is left as it is above 8.
void SoundGroupName(uint8_t group, std::string& name);
std::string SoundGroupName(uint8_t group);

// {EDEB1B3E-6008-4652-B41C-7D9976BE9580}
class ISoundEngine {
 public:
  virtual ~ISoundEngine() = default;
  virtual void Start(uint8_t channel) = 0;
  virtual void Stop(uint8_t channel) = 0;
  virtual int32_t Add(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                      const std::string& endScript, bool loop) = 0;
  virtual void Clear(uint8_t channel) = 0;
  virtual void SetVolume(uint8_t channel, float volume) = 0;
  virtual float GetVolume(uint8_t channel) = 0;
  virtual uint8_t GetState(uint8_t channel, uint8_t defaultState) = 0;
  virtual std::string GetCurrentFile(uint8_t channel) = 0;
  virtual void SetLoop(uint8_t channel, bool loop) = 0;
  virtual bool GetLoop(uint8_t channel) = 0;
  virtual int32_t Play(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                       const std::string& endScript) = 0;
  virtual int32_t PlaySound(uint8_t channel, int32_t id) = 0;
  virtual int32_t SetMute(uint8_t channel, bool mute) = 0;
  virtual void SetMuteTime(uint8_t channel, int32_t ms) = 0;
  virtual void Enum(uint8_t channel, std::vector<std::string>* list) = 0;
  virtual void SetMaxPlayCount(uint8_t channel, int32_t count) = 0;
  virtual void SetSmartStopStep(uint8_t channel, int32_t step) = 0;
  virtual int32_t Play3DSound(uint8_t channel, int32_t id, int32_t minDistance, int32_t maxDistance,
                              int32_t divisor, IEngineObject* controller, ISoundObjectController** link) = 0;
  virtual void SetListenerPosition(const D3DXVECTOR3& position) = 0;
  virtual void SetListenerOrientation(const D3DXVECTOR3& front, const D3DXVECTOR3& top) = 0;
  virtual void SetListenerVelocity(const D3DXVECTOR3& velocity) = 0;
  virtual void SetCommitInterval(int32_t ms) = 0;
  virtual void SetRolloffFactor(float factor) = 0;
  virtual void SetDistanceFactor(float factor) = 0;
  virtual void SetDopplerFactor(float factor) = 0;
  virtual void SetTimeFactor(int32_t factor) = 0;
  // A frame of elapsed milliseconds; streamElapsedMs is the same frame as
  // measured, before the game's speed-up and cap, fractions kept. The device
  // plays a stream in real time, so the stream channels' themes and fades go
  // by streamElapsedMs.
  virtual void Tick(int32_t elapsed, float streamElapsedMs) = 0;
  // A frame at the game's own speed.
  void Tick(int32_t elapsed) { Tick(elapsed, static_cast<float>(elapsed)); }
  virtual int32_t GetThreadCounter() = 0;
  virtual int32_t Init(platform::Window* window) = 0;
  virtual int32_t StopThread() = 0;
  virtual bool IsSoundEnabled() = 0;
  virtual void SetLogCallback(TSoundLogMethod callback) = 0;
  virtual void* GetSelf() = 0;
  virtual int32_t GetPlayingCount(uint8_t channel) = 0;
  virtual int32_t GetReserved() = 0;
  virtual void SetFileFolder(const std::string& folder) = 0;
  virtual std::string GetFileFolder() = 0;
  virtual void LogCapabilities() = 0;
  virtual std::string GetStatus() = 0;
  virtual void GetSpacePlayingCount(std::string& text) = 0;
  virtual std::string GetLog(int32_t count) = 0;
  // The implementing class, for reports.
  virtual const char* ClassName() const = 0;
};

ISoundEngine*& SoundEngine();

class TSoundEngine : public ISoundEngine {
 public:
  TSoundEngine();
  ~TSoundEngine() override;

  void Start(uint8_t channel) override;
  void Stop(uint8_t channel) override;
  int32_t Add(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
              const std::string& endScript, bool loop) override;
  void Clear(uint8_t channel) override;
  void SetVolume(uint8_t channel, float volume) override;
  float GetVolume(uint8_t channel) override;
  uint8_t GetState(uint8_t channel, uint8_t defaultState) override;
  std::string GetCurrentFile(uint8_t channel) override;
  void SetLoop(uint8_t channel, bool loop) override;
  bool GetLoop(uint8_t channel) override;
  int32_t Play(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
               const std::string& endScript) override;
  int32_t PlaySound(uint8_t channel, int32_t id) override;
  int32_t SetMute(uint8_t channel, bool mute) override;
  void SetMuteTime(uint8_t channel, int32_t ms) override;
  void Enum(uint8_t channel, std::vector<std::string>* list) override;
  void SetMaxPlayCount(uint8_t channel, int32_t count) override;
  void SetSmartStopStep(uint8_t channel, int32_t step) override;
  int32_t Play3DSound(uint8_t channel, int32_t id, int32_t minDistance, int32_t maxDistance, int32_t divisor,
                      IEngineObject* controller, ISoundObjectController** link) override;
  void SetListenerPosition(const D3DXVECTOR3& position) override;
  void SetListenerOrientation(const D3DXVECTOR3& front, const D3DXVECTOR3& top) override;
  void SetListenerVelocity(const D3DXVECTOR3& velocity) override;
  void SetCommitInterval(int32_t ms) override { commitInterval_ = ms; }
  void SetRolloffFactor(float factor) override;
  void SetDistanceFactor(float factor) override;
  void SetDopplerFactor(float factor) override;
  void SetTimeFactor(int32_t factor) override;
  using ISoundEngine::Tick;
  void Tick(int32_t elapsed, float streamElapsedMs) override;
  int32_t GetThreadCounter() override { return threadCounter_; }
  int32_t Init(platform::Window* window) override;
  int32_t StopThread() override;
  bool IsSoundEnabled() override { return true; }
  void SetLogCallback(TSoundLogMethod callback) override { logCallback_ = std::move(callback); }
  void* GetSelf() override { return this; }
  int32_t GetPlayingCount(uint8_t channel) override;
  int32_t GetReserved() override { return 0; }
  void SetFileFolder(const std::string& folder) override;
  std::string GetFileFolder() override { return fileFolder_; }
  void LogCapabilities() override;
  std::string GetStatus() override;
  void GetSpacePlayingCount(std::string& text) override;
  std::string GetLog(int32_t count) override;
  const char* ClassName() const override { return "TSoundEngine"; }

  // Every message of the sound engine goes through here.
  void Log(const std::string& text);
  bool IsActive() const { return active_; }
  TStreamSoundChannel* Stream(uint8_t channel);
  TSoundChannel* Interface() { return interface_.get(); }
  TSpaceChannel* Space() { return space_.get(); }
  int32_t CommitCounter() const { return commitCounter_; }
  // Blocks until the sound thread has taken n steps since start-up (tests).
  void WaitThreadSteps(int32_t n);

 private:
  void ThreadStep();
  // Whether the readers refuse the existing file (reported, "ml").
  static bool RefusedSound(const std::string& file);
  // The channel's own volume and mute, for numbers 1 to 7; nil for others.
  class TCustomSoundChannel* Channel(uint8_t channel);

  std::deque<std::string> log_;  // newest first
  int32_t commitCounter_ = 0;
  int32_t commitInterval_ = 100;
  TSoundLogMethod logCallback_;
  std::string fileFolder_;
  std::unique_ptr<TSoundThread> thread_;
  std::atomic<int32_t> threadCounter_{0};
  std::unique_ptr<TStreamSoundChannel> streams_[5];
  std::unique_ptr<TSoundChannel> interface_;
  std::unique_ptr<TSpaceChannel> space_;
  bool active_ = false;
};
