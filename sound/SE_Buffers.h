// Sound buffers: one secondary buffer of the sound device together with the
// file it was loaded from. Static buffers are loaded whole, 3D buffers add
// position, distances and a controller link, and the stream buffer is a ring
// of two halves that the sound thread refills while it plays.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9math.h"
#include "platform/dsound.h"
#include "sound/SE_WaveFile.h"

class TDynamicLink;
class IEngineObject;
class ISoundObjectController;

using TSoundLogMethod = std::function<void(const std::string&)>;

// The device volume of a buffer volume value a: Trunc(a / (11 + a / 1000)).
// False when there is no such volume (the denominator is not positive).
bool SoundBufferCurve(int32_t a, int32_t* volume);

// Queues the text, a CR and the result's error text for the error report
// (without writing it) when hr is not 0.
void CheckSoundHR(HRESULT hr, const std::string& text);

class TCustomSoundBuffer {
 public:
  TCustomSoundBuffer();
  TCustomSoundBuffer(const TCustomSoundBuffer&) = delete;
  TCustomSoundBuffer& operator=(const TCustomSoundBuffer&) = delete;
  virtual ~TCustomSoundBuffer();

  virtual void FillDesc();
  virtual HRESULT QueryBuffer8();
  virtual HRESULT StopPlaying();
  virtual HRESULT LoadSound() { return 0; }
  virtual HRESULT StartPlaying();

  HRESULT CreateBuffer();
  HRESULT LoadFile(const std::string& name, bool loop);
  bool Play();
  HRESULT Stop();
  void Pause();
  bool GetPlaying();
  int32_t GetVolume();
  void SetVolume(int32_t a);
  // The device volume itself (hundredths of a decibel); the volume value stays.
  void SetDeviceVolume(int32_t volume) {
    if (fdsb8_) fdsb8_->SetVolume(volume);
  }
  bool IsLooping() const { return playFlags_ & DSBPLAY_LOOPING; }
  bool IsPaused() const { return paused_; }
  // Whether Stop was called since the last Play.
  bool StopRequested() const { return stopRequested_; }
  // The game's milliseconds played since Play (a resumed pause goes on
  // counting); the channel's tick adds them while the buffer is not paused.
  int32_t PlayedMs() const { return playedMs_; }
  void CountPlayed(int32_t ms) {
    if (!paused_ && ms > 0) playedMs_ += ms;
  }
  // Milliseconds of the sound data the buffer holds; 0 when unknown.
  int32_t LengthMs() const {
    return format_.nAvgBytesPerSec ? static_cast<int32_t>(uint64_t(size_) * 1000 / format_.nAvgBytesPerSec) : 0;
  }
  float GetPlayedFraction();
  // A new buffer of the same class sharing this one's sound data.
  TCustomSoundBuffer* Duplicate();
  void SetLogCallback(TSoundLogMethod callback) { log_ = std::move(callback); }
  void Log(const std::string& text);

  int32_t VolumeValue() const { return volume_; }
  uint32_t CreationFlags() const { return creationFlags_; }
  const std::string& GetFileName() const { return fileName_; }
  uint32_t GetSize() const { return size_; }
  const WAVEFORMATEX& GetFormat() const { return format_; }
  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }
  IDirectSoundBuffer8* Buffer8() const { return fdsb8_; }

 protected:
  struct Blank {};
  // Plain construction: every field zero (duplicates start so).
  explicit TCustomSoundBuffer(Blank) : volume_(0), creationFlags_(0) {}
  virtual TCustomSoundBuffer* NewBlank() const { return new TCustomSoundBuffer(Blank{}); }

  TSoundLogMethod log_;
  int32_t volume_ = -10000;
  bool paused_ = false;
  bool stopRequested_ = false;
  int32_t playedMs_ = 0;
  uint32_t playFlags_ = 0;
  uint32_t creationFlags_ = DSBCAPS_CTRLVOLUME;
  DSBUFFERDESC desc_{};
  IDirectSoundBuffer* buffer_ = nullptr;
  IDirectSoundBuffer8* fdsb8_ = nullptr;
  std::string fileName_;
  std::unique_ptr<TWaveFile3> wave_;
  WAVEFORMATEX format_{};
  uint32_t size_ = 0;
  int32_t index_ = 0;
};

class TFastSoundBuffer : public TCustomSoundBuffer {
 public:
  TFastSoundBuffer() = default;
  HRESULT LoadSound() override;
  HRESULT StartPlaying() override;
  virtual void OnFinished() {}

  bool started = false;
  bool duplicate = false;
  TFastSoundBuffer* nextDuplicate = nullptr;

 protected:
  explicit TFastSoundBuffer(Blank b) : TCustomSoundBuffer(b) {}
  TCustomSoundBuffer* NewBlank() const override { return new TFastSoundBuffer(Blank{}); }
};

class TCustom3DSoundBuffer : public TFastSoundBuffer {
 public:
  TCustom3DSoundBuffer() = default;
  ~TCustom3DSoundBuffer() override;

  // Releases the controller link; a looping buffer stops.
  void OnFinished() override;
  virtual void Apply3D() {}
  virtual void ApplyDistances() {}

  void SetDistances(int32_t minDistance, int32_t maxDistance, int32_t divisor);
  void SetPosition(const D3DXVECTOR3& v);
  void SetVelocity(const D3DXVECTOR3& v);
  D3DXVECTOR3 GetPosition() const { return position_; }
  D3DXVECTOR3 GetVelocity() const { return velocity_; }
  int32_t GetPriorityDivisor() const { return divisor_; }
  int32_t GetMinDistance() const { return minDistance_; }
  int32_t GetMaxDistance() const { return maxDistance_; }
  void SetPlayStamp(int32_t stamp) { playStamp_ = stamp; }
  bool IsChanged() const { return changed_; }
  void Update3D();
  // Makes the link through which the controller moves the sound.
  void GetController(IEngineObject* controller, ISoundObjectController** link);
  TDynamicLink* Link() const { return link_; }

 protected:
  explicit TCustom3DSoundBuffer(Blank b) : TFastSoundBuffer(b), divisor_(0), changed_(false) {}
  TCustomSoundBuffer* NewBlank() const override { return new TCustom3DSoundBuffer(Blank{}); }

  int32_t divisor_ = 1;
  bool changed_ = true;
  TDynamicLink* link_ = nullptr;
  int32_t playStamp_ = 0;
  int32_t minDistance_ = 0;
  int32_t maxDistance_ = 0;
  D3DXVECTOR3 position_;
  D3DXVECTOR3 velocity_;
};

class TFast3DSoundBuffer : public TCustom3DSoundBuffer {
 public:
  TFast3DSoundBuffer();
  ~TFast3DSoundBuffer() override;
  void FillDesc() override;
  HRESULT QueryBuffer8() override;
  void Apply3D() override;
  void ApplyDistances() override;
  IDirectSound3DBuffer* Buffer3D() const { return ds3d_; }

 protected:
  explicit TFast3DSoundBuffer(Blank b) : TCustom3DSoundBuffer(b) {}
  TCustomSoundBuffer* NewBlank() const override { return new TFast3DSoundBuffer(Blank{}); }

 private:
  IDirectSound3DBuffer* ds3d_ = nullptr;
};

constexpr uint32_t kStreamHalf = 0x20000;

class TStreamSoundBuffer : public TCustomSoundBuffer {
 public:
  TStreamSoundBuffer();
  HRESULT LoadSound() override;
  // Refills the half the play cursor has left (sound thread). Device faults met
  // on the way are kept for TakeRefillReports, never reported from that thread.
  HRESULT Refill();
  // The fault texts Refill kept since the last call (main thread reports them).
  std::vector<std::string> TakeRefillReports();
  bool IsEnded() const { return ended_; }
  bool IsExhausted() const { return exhausted_; }
  // Milliseconds of the loaded file; 0 when none is loaded or it is unknown.
  int32_t FileLengthMs() const { return wave_ ? wave_->GetLength() : 0; }
  uint32_t LastHalf() const { return lastHalf_; }

 protected:
  explicit TStreamSoundBuffer(Blank b) : TCustomSoundBuffer(b) {}
  TCustomSoundBuffer* NewBlank() const override { return new TStreamSoundBuffer(Blank{}); }

 private:
  // Reads up to the block's size; the rest after the end of the file is silence.
  uint32_t FillBlock(uint8_t* block, uint32_t bytes);
  void KeepRefillReport(HRESULT hr, const std::string& text);
  uint32_t lastHalf_ = 0;
  bool ended_ = false;
  bool exhausted_ = false;
  std::vector<std::string> refillReports_;
};
