// Sound channels: a group of sounds with one volume and one mute switch. The
// plain channel holds static buffers addressed by id; the multisound channel
// plays one sound several times at once through duplicate buffers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/SE_Buffers.h"

// The buffer volume value of a channel volume 0..1: Trunc((1 - v) * -10000).
int32_t ChannelVolumeValue(float volume);

class TCustomSoundChannel {
 public:
  TCustomSoundChannel() = default;
  TCustomSoundChannel(const TCustomSoundChannel&) = delete;
  TCustomSoundChannel& operator=(const TCustomSoundChannel&) = delete;
  virtual ~TCustomSoundChannel() = default;

  virtual int32_t GetCount() { return 0; }
  virtual uint32_t GetMemorySize() { return 0; }
  virtual void ApplyVolume() {}
  virtual int32_t GetPlayingCount() { return 0; }
  // One step of the mute fade.
  virtual void Tick(int32_t elapsed);

  void SetLogCallback(TSoundLogMethod callback) { log_ = std::move(callback); }
  void Log(const std::string& text);
  TSoundLogMethod LogMethod() {
    return [this](const std::string& t) { Log(t); };
  }

  float GetVolume() const { return volume_; }
  void SetVolume(float v);
  void SetMute(bool mute);
  void SetMuteTime(int32_t ms) { muteTime_ = ms; }

  int32_t GetMuteTime() const { return muteTime_; }
  bool IsMuted() const { return muted_; }
  float GetSavedVolume() const { return savedVolume_; }
  HRESULT GetLastLoadResult() const { return lastLoadResult_; }

 protected:
  TSoundLogMethod log_;
  float volume_ = 0.0f;
  int32_t fadeRemaining_ = 0;
  int32_t muteTime_ = 2000;
  uint8_t fadeDirection_ = 0;  // 0 towards silence, 1 back to the saved volume
  float savedVolume_ = 1.0f;
  bool muted_ = false;
  HRESULT lastLoadResult_ = 0;
};

class TSoundChannel : public TCustomSoundChannel {
 public:
  TSoundChannel() { buffers_.reserve(50); }
  ~TSoundChannel() override;

  int32_t GetCount() override { return static_cast<int32_t>(buffers_.size()); }
  uint32_t GetMemorySize() override;
  void ApplyVolume() override;
  int32_t GetPlayingCount() override;
  virtual int32_t PlayBuffer(int32_t id);
  virtual void StopAll();

  // Id of the buffer holding the file (loaded once), or -1 when it cannot be loaded.
  int32_t Add(const std::string& fileName, bool loop);
  // Takes the buffer over; its id.
  int32_t AddBuffer(TFastSoundBuffer* buffer);
  int32_t Play(int32_t id);
  bool GetBuffer(int32_t id, TFastSoundBuffer** buffer);
  int32_t IndexOfFile(const std::string& fileName);
  // Stops and frees every buffer.
  void Clear();
  void Enum(std::vector<std::string>* list);
  // The game's milliseconds of a tick reach the playing buffers.
  void CountPlayed(int32_t ms);
  // Buffers that have finished become free for reuse: stopped ones, and
  // those that do not loop once the game's clock has played their length
  // (their device may be a little ahead or behind). Only a sound of unknown
  // length, or a looping one, ends when its device stops.
  void PurgeFinished();

 protected:
  // The class of the buffers this channel makes.
  virtual TFastSoundBuffer* NewBuffer() const { return new TFastSoundBuffer(); }
  bool ValidId(int32_t id) const { return id >= 0 && id < static_cast<int32_t>(buffers_.size()); }

  std::vector<std::unique_ptr<TFastSoundBuffer>> buffers_;
};

// Most buffers one sound may have playing at once (itself and its duplicates).
constexpr int32_t kMaxSoundCopies = 32;

class TMultisoundChannel : public TSoundChannel {
 public:
  int32_t PlayBuffer(int32_t id) override;
};
