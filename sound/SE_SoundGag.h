// The silent sound engine, in place of the real one when sound is off: it
// answers every operation and plays nothing.
#pragma once
#include "sound/SE_SoundEngine.h"

// Gives every operation an empty body or a fixed answer and adds no fields of its own, so calls
// may come in any order and a setter never changes what a getter returns. Two methods still act on
// what the caller hands in: Play3DSound clears the caller's link, and SetLogCallback calls the
// method it is given.
class TSoundGag : public ISoundEngine {
 public:
  void Start(uint8_t) override {}
  void Stop(uint8_t) override {}
  int32_t Add(uint8_t, const std::string&, int32_t, int32_t, const std::string&, bool) override { return 0; }
  void Clear(uint8_t) override {}
  void SetVolume(uint8_t, float) override {}
  float GetVolume(uint8_t) override { return 0.0f; }
  // 3 is the value of ssNotExist in TStreamState, so a caller that reads the answer as a stream
  // state sees neither a waiting nor a playing channel.
  uint8_t GetState(uint8_t, uint8_t) override { return 3; }
  std::string GetCurrentFile(uint8_t) override { return ""; }
  void SetLoop(uint8_t, bool) override {}
  bool GetLoop(uint8_t) override { return false; }
  int32_t Play(uint8_t, const std::string&, int32_t, int32_t, const std::string&) override { return 0; }
  int32_t PlaySound(uint8_t, int32_t) override { return 0; }
  int32_t SetMute(uint8_t, bool) override { return 0; }
  void SetMuteTime(uint8_t, int32_t) override {}
  // The list is left as it came, not emptied.
  void Enum(uint8_t, std::vector<std::string>*) override {}
  void SetMaxPlayCount(uint8_t, int32_t) override {}
  void SetSmartStopStep(uint8_t, int32_t) override {}
  int32_t Play3DSound(uint8_t, int32_t, int32_t, int32_t, int32_t, IEngineObject*,
                      ISoundObjectController** link) override {
    // Cleared so that the caller does not go on using the controller of an earlier sound. The -1
    // says that no buffer plays; 0 could pass for a buffer id.
    if (link) *link = nullptr;
    return -1;
  }
  void SetListenerPosition(const D3DXVECTOR3&) override {}
  void SetListenerOrientation(const D3DXVECTOR3&, const D3DXVECTOR3&) override {}
  void SetListenerVelocity(const D3DXVECTOR3&) override {}
  void SetCommitInterval(int32_t) override {}
  void SetRolloffFactor(float) override {}
  void SetDistanceFactor(float) override {}
  void SetDopplerFactor(float) override {}
  void SetTimeFactor(int32_t) override {}
  using ISoundEngine::Tick;
  // This override alone would hide any other Tick overloads of the interface from calls through
  // TSoundGag; the using-declaration above keeps them visible.
  void Tick(int32_t, float) override {}
  int32_t GetThreadCounter() override { return -1; }
  int32_t Init(platform::Window*) override { return 0; }
  int32_t StopThread() override { return 0; }
  bool IsSoundEnabled() override { return false; }
  // The method hears that sound is off and is not kept.
  void SetLogCallback(TSoundLogMethod callback) override {
    if (callback) callback("Sound is disable");
  }
  void* GetSelf() override { return nullptr; }
  int32_t GetPlayingCount(uint8_t) override { return 0; }
  int32_t GetReserved() override { return 0; }
  void SetFileFolder(const std::string&) override {}
  std::string GetFileFolder() override { return ""; }
  void LogCapabilities() override {}
  std::string GetStatus() override { return "Sound is disable"; }
  void GetSpacePlayingCount(std::string&) override {}
  std::string GetLog(int32_t) override { return "Sound is disable"; }
  const char* ClassName() const override { return "TSoundGag"; }
};
