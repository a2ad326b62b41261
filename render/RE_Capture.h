// Frame capture and screenshots. While recording, a timer thread hands the
// render root's copy of the presented frame to writer threads at a fixed
// rate; each writer writes it as a numbered 24-bit BMP file into its own
// output folder, so that slow disks drop fewer frames. Screenshots write the
// copy of one frame into "screenshots".
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9.h"

inline constexpr int kCaptureMaxWriters = 3;
inline constexpr uint32_t kCaptureTimerPassMs = 30;

// The settings of the script table `ini` the capture reads once, at creation.
struct CaptureConfig {
  int32_t fps = 10;
  int32_t writers = kCaptureMaxWriters;
  std::array<std::string, kCaptureMaxWriters> paths;
  // "0" turns recording off.
  std::string init;
};
// Reads capture_fps, capture_num_devices, capture_path_0 to capture_path_2
// and capture_init; an empty value keeps the default.
CaptureConfig ReadCaptureConfig();

// "Veloran_d-mm-yy_hh-mm-ss-zzz_N.bmp" for a local time and N from 0 to 999.
std::string ScreenshotFileName(const std::tm& local, int milliseconds, int number);
// The frame file of a counter: at least six digits with leading zeros, ".bmp".
std::string CaptureFrameFileName(int64_t counter);

class CaptureClass {
 public:
  // The single instance: a second one is reported ("mhl"). The frame copy is
  // a lockable surface of 32-bit texels that the render root fills on the
  // main thread under FrameLock(); the capture holds a reference to it.
  CaptureClass(IDirect3DSurface9* frame, const CaptureConfig& config);
  ~CaptureClass();
  CaptureClass(const CaptureClass&) = delete;
  CaptureClass& operator=(const CaptureClass&) = delete;

  // Recording. Start reports a configured writer without a path ("mhl") and
  // makes one folder per writer (configured path + the counter stamp); a
  // folder that cannot be made is written to the error log and recording
  // stays off. Both do nothing when the configuration's init value is "0".
  void Start();
  void Stop();
  bool Recording() const { return recording_; }
  // The capture is switched off by its configuration.
  bool Off() const { return config_.init == "0"; }

  // Writes the frame copy as a screenshot file under "screenshots" (made
  // when missing); a failure is reported "CAPTURE S AV0" ("mhl").
  void Screenshot();
  // The main thread's check after each frame: a writer that failed is
  // reported "CAPTURE AV" + writer ("mhl"); the first frame of a recording
  // that could not be written (a full disk) is reported once to the error
  // log. Such frames are counted as failed, and their files removed.
  void ReportFailures();

  // The lock the render root holds while it fills the frame copy, and the
  // mark it sets once the copy holds a frame (until then frames are skipped).
  std::mutex& FrameLock() { return frameLock_; }
  void MarkFrameCopied() { frameCopied_ = true; }

  // Scheduling, as the timer thread runs it: each pass after the first gives
  // the microseconds since the previous one; a frame is started whenever the
  // countdown has run out, on the first writer that is not busy, or counted
  // as skipped.
  void TimerPass(int64_t elapsedUs);
  // Writer i's work on a frame (its busy flag is set by whoever started it).
  void WriteFrame(int writer);

  // Tests drive the passes themselves and run writers in place.
  void DriveByHand() { byHand_ = true; }
  int64_t FrameCounter() const { return frameCounter_; }
  int32_t Skipped() const { return skipped_; }
  int32_t FailedFrames() const { return failedFrames_; }
  bool Busy(int writer) const { return busy_[writer]; }
  void SetBusy(int writer, bool busy) { busy_[writer] = busy; }
  const std::string& Folder(int writer) const { return folders_[writer]; }
  int64_t PeriodUs() const { return periodUs_; }

 private:
  void TimerLoop();
  void Launch(int writer);
  void JoinThreads();

  CaptureConfig config_;
  IDirect3DSurface9* frame_ = nullptr;
  D3DSURFACE_DESC desc_{};
  std::mutex frameLock_;
  std::array<std::vector<uint8_t>, kCaptureMaxWriters> buffers_;
  std::array<std::string, kCaptureMaxWriters> folders_;
  std::array<std::atomic<bool>, kCaptureMaxWriters> busy_{};
  std::array<std::thread, kCaptureMaxWriters> writers_;
  std::thread timer_;
  std::atomic<bool> stop_{true};
  std::atomic<bool> recording_{false};
  std::atomic<bool> frameCopied_{false};
  std::atomic<int64_t> frameCounter_{0};
  std::atomic<int32_t> skipped_{0};
  std::atomic<int32_t> failedWriter_{-1};
  std::atomic<int32_t> failedFrames_{0};
  std::mutex failureLock_;
  std::string writeFailure_;  // the first failed frame of the recording, until reported
  bool writeFailureReported_ = false;
  int64_t startCounter_ = 0;
  int64_t recordStart_ = 0;
  std::atomic<int64_t> lastStamp_{0};
  int64_t countdownUs_ = 0;
  int64_t periodUs_ = 100000;
  bool byHand_ = false;
};
