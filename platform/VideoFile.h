// Video clips on FFmpeg: decoding a clip's pictures into 32-bit texels at
// the time they are shown, reading its sound as 16-bit PCM, and writing
// clips (MPEG-4 part 2 pictures and PCM sound in an AVI file) for the sample
// data and the tests. VideoFile lives in the video module (VideoModule.h):
// only the module and programs linked with it use it directly.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class VideoFile {
 public:
  // The first video stream of the file (and its first audio stream, if
  // any); null with the reason when there is none or it cannot be decoded.
  static std::unique_ptr<VideoFile> Open(const std::string& path, std::string* error);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Seconds from the first picture to the end of the last one.
  double Duration() const { return duration_; }
  double FrameDuration() const { return frameDuration_; }

  // Makes the picture shown at `seconds` current: decodes forward, or seeks
  // back to the start for an earlier time. True when the current picture
  // changed; false when it stays as it was.
  bool ShowAt(double seconds);
  // Converts the current picture into width x height texels (blue, green,
  // red, 255; rows top first, pitch bytes apart).
  void CopyTexels(uint8_t* texels, int pitch) const;
  // Start time of the current picture; -1 before the first.
  double PictureTime() const { return pictureTime_; }

  // Decodes the next picture without converting it (benchmarks); false at
  // the end, after which it starts again from the beginning.
  bool DecodeNext();

  bool HasSound() const { return audioStream_ >= 0; }
  // The whole sound track as interleaved 16-bit samples.
  bool ReadSound(std::vector<int16_t>& samples, int& channels, int& rate, std::string* error);

 private:
  VideoFile() = default;
  struct Impl;
  bool Receive(bool convert);
  bool Rewind();

  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0;
  double duration_ = 0, frameDuration_ = 0;
  int videoStream_ = -1, audioStream_ = -1;
  double pictureTime_ = -1;
  bool ended_ = false;
};

// Picture i of a clip being written: fills width x height texels (blue,
// green, red, unused), rows pitch bytes apart.
using VideoPainter = std::function<void(int picture, uint8_t* texels, int pitch)>;

struct VideoWriteDesc {
  int width = 0, height = 0, fps = 25, pictures = 0;
  // Mono 16-bit sound at soundRate; empty for a silent clip.
  std::vector<int16_t> sound;
  int soundRate = 22050;
};

// Writes the clip through the video module; false with the reason.
bool WriteVideoFile(const std::string& path, const VideoWriteDesc& desc, const VideoPainter& paint,
                    std::string* error);
// The module's writer behind it.
bool EncodeVideoFile(const std::string& path, const VideoWriteDesc& desc, const VideoPainter& paint,
                     std::string* error);

}  // namespace platform
