// Sound file readers: RIFF WAVE files and Ogg Vorbis files, delivered as PCM
// bytes with a wave format. A name whose Ogg twin (the same name ending in
// "ogg") exists is read from the twin.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dsound.h"

class WaveFileBase {
 public:
  WaveFileBase() = default;
  WaveFileBase(const WaveFileBase&) = delete;
  WaveFileBase& operator=(const WaveFileBase&) = delete;
  virtual ~WaveFileBase() = default;

  virtual bool LoadHeader(const std::string& name) = 0;
  virtual uint32_t Read(void* dest, uint32_t count) = 0;
  virtual void Close() = 0;
  virtual void Rewind() = 0;
  virtual bool IsAtDataStart() = 0;
  virtual bool IsEOF() = 0;

  uint8_t GetSilenceByte() const { return format_.wBitsPerSample == 8 ? 128 : 0; }
  uint32_t GetDataSize() const { return dataSize_; }
  const WAVEFORMATEX& GetFormat() const { return format_; }
  int32_t GetLength() const { return length_; }
  const std::string& GetFileName() const { return fileName_; }

 protected:
  std::string fileName_;
  int32_t dataOffset_ = 0;
  uint32_t dataSize_ = 0;
  WAVEFORMATEX format_{};
  int32_t length_ = 0;
};

class TWaveFile3 : public WaveFileBase {
 public:
  TWaveFile3();
  ~TWaveFile3() override;

  // False for a file that is not a usable RIFF WAVE or Ogg Vorbis file (the
  // reason in Refusal()); a missing or unopenable file is reported with "mhl".
  bool LoadHeader(const std::string& name) override;
  // Why the last LoadHeader refused its file; empty after a file it took.
  const std::string& Refusal() const { return refusal_; }
  uint32_t Read(void* dest, uint32_t count) override;
  void Close() override;
  void Rewind() override;
  bool IsAtDataStart() override;
  bool IsEOF() override;
  bool IsOgg() const { return ogg_; }

 private:
  struct OggState;
  bool OpenWave(const std::string& name);
  bool OpenOgg(const std::string& name);
  uint32_t ReadOgg(uint8_t* dest, uint32_t count);

  bool ogg_ = false;
  std::FILE* wave_ = nullptr;
  uint64_t wavePos_ = 0;
  std::unique_ptr<OggState> oggState_;
  std::unique_ptr<uint8_t[]> decode_;
  int32_t leftOffset_ = 0;
  int32_t leftCount_ = 0;
  bool oggAtEnd_ = false;
  std::string refusal_;
};

constexpr int32_t kOggDecodeBufferSize = 16384;

// The name with its last three characters replaced by "ogg"; empty for names
// of fewer than three characters.
std::string OggTwinName(const std::string& name);
bool SoundFileExists(const std::string& name);
// Milliseconds; a missing file is reported with "mhl" and gives 0.
int32_t SoundFileDuration(const std::string& name);
// Reports the known libvorbisfile failure codes of the file with "mhl",
// the text followed by the file's name.
void OggErrorReport(int code, const std::string& name);
// Why the existing sound file (or its Ogg twin) cannot be played; empty
// when it can. Reads the header only.
std::string SoundFileRefusal(const std::string& name);
