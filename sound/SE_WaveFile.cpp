/*
 * Opens a sound file, either RIFF WAVE or Ogg Vorbis, and hands out its sound data as one run of
 * bytes. LoadHeader must come first: it closes what was open, picks the file and fills in format,
 * size and length through OpenWave or OpenOgg. After that Read, Rewind and IsEOF branch on which
 * source is open, oggState_ or wave_; at most one of them is. Ogg data is decoded to 16-bit
 * samples, and bytes decoded beyond a request wait in decode_ for the next Read. The free
 * functions answer questions about a file by name, two of them through a temporary TWaveFile3.
 */
#include "sound/SE_WaveFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Errors.h"
#include "platform/Platform.h"

namespace {

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters: 44 AC 00 00 in hexadecimal gives 44100.
uint32_t LE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// avgBytesPerSec must not be 0; both open methods see to that before they call. The product is
// taken as a double because dataSize * 1000 would overflow 32 bits. 44100 bytes at 176400 a second
// give 250 ms.
int32_t LengthMs(uint32_t dataSize, uint32_t avgBytesPerSec) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(dataSize) * 1000.0 / avgBytesPerSec));
}

// libvorbisfile reads the Ogg file through these; closing frees the stream.
size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
  return std::fread(ptr, size, count, static_cast<std::FILE*>(source));
}
int OggSeek(void* source, ogg_int64_t offset, int whence) {
  return fseeko(static_cast<std::FILE*>(source), static_cast<off_t>(offset), whence);
}
int OggClose(void* source) { return std::fclose(static_cast<std::FILE*>(source)); }
long OggTell(void* source) { return static_cast<long>(ftello(static_cast<std::FILE*>(source))); }

// Gaps in one read before the stream counts as ended.
constexpr int kMaxHoles = 64;

}  // namespace

struct TWaveFile3::OggState {
  OggVorbis_File vf{};
};

// Replaces the last three characters, whatever they are: wind.wav becomes wind.ogg. A name of
// fewer than three gives an empty string, which callers take as no twin.
std::string OggTwinName(const std::string& name) {
  if (name.size() < 3) return {};
  return name.substr(0, name.size() - 3) + "ogg";
}

bool SoundFileExists(const std::string& name) {
  if (platform::FileExists(name)) return true;
  const std::string twin = OggTwinName(name);
  return !twin.empty() && platform::FileExists(twin);
}

int32_t SoundFileDuration(const std::string& name) {
  if (!SoundFileExists(name)) {
    ReportError("function SoundDuration fault. File not found - " + name, "mhl");
    return 0;
  }
  TWaveFile3 w;
  // The result is not tested: a refused file leaves the length at the 0 that LoadHeader set, and
  // that is what the caller gets.
  w.LoadHeader(name);
  const int32_t length = w.GetLength();
  w.Close();
  return length;
}

// An empty answer means the header could be read. Missing files and files that cannot be opened
// leave no refusal text, so they get the general one; LoadHeader has reported them as well.
std::string SoundFileRefusal(const std::string& name) {
  TWaveFile3 w;
  if (w.LoadHeader(name)) return {};
  return w.Refusal().empty() ? std::string("unreadable sound file") : w.Refusal();
}

void OggErrorReport(int code, const std::string& name) {
  const char* text = nullptr;
  switch (code) {
    case OV_EVERSION: text = "Vorbis version mismatch."; break;
    case OV_EBADHEADER: text = "Invalid Vorbis bitstream header."; break;
    case OV_ENOTVORBIS: text = "Bitstream is not Vorbis data."; break;
    case OV_EFAULT: text = "Internal logic fault; indicates a bug or heap/stack corruption."; break;
    case OV_EREAD: text = "A read from media returned an error."; break;
    // Other codes are passed over without a report.
    default: return;
  }
  ReportError(std::string(text) + " File: \"" + name + "\"", "mhl");
}

TWaveFile3::TWaveFile3() = default;

TWaveFile3::~TWaveFile3() { Close(); }

void TWaveFile3::Close() {
  if (oggState_) {
    // ov_clear closes the file through OggClose, so the FILE must not be closed again here.
    ov_clear(&oggState_->vf);
    oggState_.reset();
  }
  if (wave_) {
    std::fclose(wave_);
    wave_ = nullptr;
  }
  // Without this, bytes decoded from the old file would open the next one. The decode buffer
  // itself is kept for reuse.
  leftOffset_ = leftCount_ = 0;
}

bool TWaveFile3::LoadHeader(const std::string& name) {
  Close();
  ogg_ = false;
  refusal_.clear();
  fileName_ = name;
  dataOffset_ = 0;
  dataSize_ = 0;
  format_ = {};
  length_ = 0;
  const std::string twin = OggTwinName(name);
  // The Ogg twin wins even when the named file exists, and if the twin cannot be opened there is
  // no falling back to the WAVE file.
  if (!twin.empty() && platform::FileExists(twin)) return OpenOgg(twin);
  if (platform::FileExists(name)) return OpenWave(name);
  ReportError("Sound file not found: \"" + name + "\". Check game data.", "mhl");
  return false;
}

// Every size and offset is checked against the file before it is used: a
// damaged or truncated file is refused rather than read past its end.
bool TWaveFile3::OpenWave(const std::string& name) {
  wave_ = std::fopen(name.c_str(), "rb");
  if (!wave_) {
    ReportError("TWaveFile3.LoadHeader: cant open " + name, "mhl");
    return false;
  }
  // Every refusal after the file is open goes through here, so the file is closed and no half-read
  // format or length remains. It returns false so that callers can return its result directly.
  auto refuse = [this](const char* why) {
    refusal_ = why;
    std::fclose(wave_);
    wave_ = nullptr;
    format_ = {};
    length_ = 0;
    return false;
  };
  if (fseeko(wave_, 0, SEEK_END) != 0) return refuse("the file cannot be read");
  const off_t end = ftello(wave_);
  // Twelve bytes are the RIFF header alone. The test also catches the -1 of a failed ftello before
  // the size is made unsigned.
  if (end < 12 || fseeko(wave_, 0, SEEK_SET) != 0) return refuse("not a RIFF WAVE file");
  const uint64_t fileSize = static_cast<uint64_t>(end);
  uint8_t head[12];
  if (std::fread(head, 1, 12, wave_) != 12) return refuse("the file cannot be read");
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return refuse("not a RIFF WAVE file");

  uint64_t pos = 12;
  bool haveFormat = false;
  // pos never exceeds fileSize, so the unsigned subtraction cannot wrap; every advance of pos
  // below is checked against what is left first.
  while (fileSize - pos >= 8) {
    uint8_t chunk[8];
    if (std::fread(chunk, 1, 8, wave_) != 8) return refuse("the file cannot be read");
    pos += 8;
    const uint32_t size = LE32(chunk + 4);
    const uint64_t left = fileSize - pos;
    if (std::memcmp(chunk, "data", 4) == 0) {
      // The length below divides by the byte rate, which is known and nonzero only after the
      // format chunk.
      if (!haveFormat) return refuse("the sound data comes before its format");
      // The second test guards the cast to int32_t for dataOffset_.
      if (size > left || pos > INT32_MAX) return refuse("the sound data runs past the end of the file");
      dataOffset_ = static_cast<int32_t>(pos);
      dataSize_ = size;
      length_ = LengthMs(dataSize_, format_.nAvgBytesPerSec);
      // The file already stands at the first data byte, so Read can go on without a seek.
      wavePos_ = pos;
      return true;
    }
    // A size of 5 skips 6. The sum is 64 bits wide because the largest odd 32-bit size plus 1
    // would wrap to 0 and the walk would stay inside the chunk.
    uint64_t skip = static_cast<uint64_t>(size) + (size & 1);  // chunks are padded to even sizes
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t f[16];
      if (size < 16 || left < 16 || std::fread(f, 1, 16, wave_) != 16) return refuse("damaged format chunk");
      format_.wFormatTag = LE16(f);
      format_.nChannels = LE16(f + 2);
      format_.nSamplesPerSec = LE32(f + 4);
      format_.nAvgBytesPerSec = LE32(f + 8);
      format_.nBlockAlign = LE16(f + 12);
      format_.wBitsPerSample = LE16(f + 14);
      format_.cbSize = 0;
      if (format_.nChannels == 0 || format_.nSamplesPerSec == 0 || format_.nAvgBytesPerSec == 0 ||
          format_.nBlockAlign == 0 || format_.wBitsPerSample == 0)
        return refuse("damaged format chunk");
      haveFormat = true;
      pos += 16;
      // Sixteen bytes are already consumed; a format chunk of 18 leaves 2 to skip.
      skip -= 16;
    }
    if (skip > fileSize - pos) break;
    pos += skip;
    if (fseeko(wave_, static_cast<off_t>(pos), SEEK_SET) != 0) return refuse("the file cannot be read");
  }
  return refuse("the file ends before its sound data");
}

bool TWaveFile3::OpenOgg(const std::string& name) {
  fileName_ = name;
  ogg_ = true;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    ReportError("TWaveFile3.LoadHeader: cant open " + name, "mhl");
    return false;
  }
  auto state = std::make_unique<OggState>();
  const ov_callbacks callbacks{OggRead, OggSeek, OggClose, OggTell};
  const int r = ov_open_callbacks(f, &state->vf, nullptr, 0, callbacks);
  if (r != 0) {
    std::fclose(f);  // a failed open leaves the stream to its owner
    refusal_ = "not an Ogg Vorbis stream";
    OggErrorReport(r, name);
    return false;
  }
  const vorbis_info* vi = ov_info(&state->vf, 0);
  const ogg_int64_t samples = ov_pcm_total(&state->vf, 0);
  // ov_pcm_total answers with a negative code on failure. The channel limit also keeps the block
  // size within 16 bits.
  if (!vi || vi->channels < 1 || vi->channels > 255 || vi->rate < 1 || vi->rate > INT32_MAX || samples < 0) {
    refusal_ = "damaged Ogg Vorbis stream";
    // Once the open has succeeded the decoder owns the file, so ov_clear is what closes it on this
    // path and the next.
    ov_clear(&state->vf);
    return false;
  }
  // Two bytes for each channel's sample: stereo gives 4, and at 44100 Hz 176400 bytes a second. At
  // that rate the 32-bit size limit is reached after about 6 hours 45 minutes.
  const uint32_t align = 2u * static_cast<uint32_t>(vi->channels);
  const uint64_t avg = static_cast<uint64_t>(vi->rate) * align;
  const uint64_t size = static_cast<uint64_t>(samples) * align;
  if (avg > UINT32_MAX || size > UINT32_MAX) {
    refusal_ = "the Ogg Vorbis stream is too long";
    ov_clear(&state->vf);
    return false;
  }
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = static_cast<uint16_t>(vi->channels);
  format_.nSamplesPerSec = static_cast<uint32_t>(vi->rate);
  format_.nAvgBytesPerSec = static_cast<uint32_t>(avg);
  format_.nBlockAlign = static_cast<uint16_t>(align);
  format_.wBitsPerSample = 16;
  format_.cbSize = 0;
  dataOffset_ = 0;
  // The size of the decoded samples, not of the file on disk.
  dataSize_ = static_cast<uint32_t>(size);
  length_ = LengthMs(dataSize_, format_.nAvgBytesPerSec);
  if (!decode_) decode_ = std::make_unique<uint8_t[]>(kOggDecodeBufferSize);
  leftOffset_ = leftCount_ = 0;
  oggAtEnd_ = false;
  // Only the pointer moves; the decoder's structure stays at the address where it was opened.
  oggState_ = std::move(state);
  return true;
}

uint32_t TWaveFile3::Read(void* dest, uint32_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  if (oggState_) return ReadOgg(out, count);
  if (!wave_) return 0;
  // Reading stops at the end of the data chunk, so chunks that follow it are not taken for sound.
  // A request past the end gives fewer bytes, or 0.
  const uint64_t end = static_cast<uint64_t>(dataOffset_) + dataSize_;
  const uint64_t left = wavePos_ < end ? end - wavePos_ : 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(count, left));
  const size_t got = want ? std::fread(out, 1, want, wave_) : 0;
  wavePos_ += got;
  return static_cast<uint32_t>(got);
}

uint32_t TWaveFile3::ReadOgg(uint8_t* dest, uint32_t count) {
  if (leftCount_ < 0) {
    ReportError("oggbufBytesToCopy<0", "mhl");
    return 0;
  }
  // Leftovers of the last decode come first, no more than were asked for.
  uint32_t delivered = std::min<uint32_t>(static_cast<uint32_t>(leftCount_), count);
  if (delivered > 0) {
    std::memcpy(dest, decode_.get() + leftOffset_, delivered);
    leftOffset_ += static_cast<int32_t>(delivered);
    leftCount_ -= static_cast<int32_t>(delivered);
  }
  int holes = 0;
  // Entered only when the leftovers are used up, so decoding over decode_ loses nothing.
  while (delivered < count) {
    int bitstream = 0;
    // Asks for little-endian, 2-byte, signed samples, which matches the format OpenOgg announced.
    const long r = ov_read(&oggState_->vf, reinterpret_cast<char*>(decode_.get()), kOggDecodeBufferSize, 0, 2, 1,
                           &bitstream);
    // Gaps are counted over this one call. The 64th fails this test and falls into the branch
    // below, which ends the stream.
    if (r == OV_HOLE && ++holes < kMaxHoles) continue;  // a gap in the stream: decoding goes on after it
    if (r <= 0) {  // the end, or a stream that cannot be decoded further
      oggAtEnd_ = true;
      break;
    }
    const uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(r), count - delivered);
    std::memcpy(dest + delivered, decode_.get(), take);
    delivered += take;
    // If a decode gives 400 bytes and 100 are still wanted, the offset becomes 100 and 300 bytes
    // wait for the next call.
    if (take < static_cast<uint32_t>(r)) {
      leftOffset_ = static_cast<int32_t>(take);
      leftCount_ = static_cast<int32_t>(r - take);
    }
  }
  return delivered;
}

void TWaveFile3::Rewind() {
  if (oggState_) {
    // Leftovers belong to the old position and would otherwise be played before the start.
    leftCount_ = 0;
    oggAtEnd_ = false;
    ov_time_seek(&oggState_->vf, 0.0);
  } else if (wave_) {
    // wavePos_ follows only a successful seek, so it keeps matching the file's real position.
    if (fseeko(wave_, dataOffset_, SEEK_SET) == 0) wavePos_ = static_cast<uint64_t>(dataOffset_);
  }
}

// An Ogg stream gives false even right after Rewind.
bool TWaveFile3::IsAtDataStart() { return !oggState_ && wave_ && wavePos_ == static_cast<uint64_t>(dataOffset_); }

bool TWaveFile3::IsEOF() {
  // The decoder's raw position stops short of the raw total (which ends where
  // the last page begins), so the end is when decoding has given all it has.
  if (oggState_) return oggAtEnd_ && leftCount_ == 0;
  if (!wave_) return true;
  return wavePos_ == static_cast<uint64_t>(dataOffset_) + dataSize_;
}
