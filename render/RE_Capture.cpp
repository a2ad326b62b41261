/*
 * Records the frame copy to numbered bitmap files on background threads and saves single
 * screenshots. Start launches TimerLoop, whose passes claim an idle writer through its busy flag;
 * the writer copies the pixels into its own buffer under frameLock_, then writes the file with the
 * lock released. Counters and flags that cross threads are atomic, and the failure text has
 * failureLock_. Writers only note failures; ReportFailures reports them later on its caller's
 * thread. Stop joins the threads before it reads the totals.
 */
#include "render/RE_Capture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <utility>

#include "core/Errors.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/BmpFile.h"
#include "platform/Platform.h"
#include "platform/d3dx9tex.h"
#include "core/LuaEval.h"

namespace {

CaptureClass*& Instance() {
  static CaptureClass* capture = nullptr;
  return capture;
}

std::string IniValue(const char* key) { return EvalLuaString(std::string("ini[\"") + key + "\"]"); }

int64_t MicrosecondsOf(int64_t ticks) {
  return ticks * 1000000 / platform::QueryPerformanceFrequency();
}

}  // namespace

CaptureConfig ReadCaptureConfig() {
  CaptureConfig c;
  int32_t v = 0;
  // Text that is not a number leaves the default, since v is used only after a successful
  // conversion. Paths and init are taken even when empty.
  if (TryTextToInt(IniValue("capture_fps"), v)) c.fps = v;
  if (TryTextToInt(IniValue("capture_num_devices"), v)) c.writers = v;
  for (int i = 0; i < kCaptureMaxWriters; ++i)
    c.paths[size_t(i)] = IniValue(("capture_path_" + std::to_string(i)).c_str());
  c.init = IniValue("capture_init");
  return c;
}

std::string ScreenshotFileName(const std::tm& t, int milliseconds, int number) {
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900, so month 0 prints as 01 and year 124 as 24.
  std::snprintf(text, sizeof text, "Veloran_%d-%02d-%02d_%02d-%02d-%02d-%03d_%d.bmp", t.tm_mday, t.tm_mon + 1,
                t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec, milliseconds, number);
  return text;
}

std::string CaptureFrameFileName(int64_t counter) {
  char text[32];
  std::snprintf(text, sizeof text, "%06lld.bmp", static_cast<long long>(counter));
  return text;
}

// ---- Life cycle ----

CaptureClass::CaptureClass(IDirect3DSurface9* frame, const CaptureConfig& config) : config_(config) {
  if (Instance()) ReportError("Only one copy of CaptureClass may exists at time", "mhl");
  Instance() = this;
  // A rate of zero or less would break the division below; 10 gives a period of 100000
  // microseconds.
  if (config_.fps <= 0) config_.fps = 10;
  periodUs_ = 1000000 / config_.fps;
  frame_ = frame;
  frame_->AddRef();
  CheckHR(frame_->GetDesc(&desc_), "surf.GetDesc(SurfDesc)", "mhl");
  for (auto& b : buffers_) {
    b.assign(platform::BmpFileSize(desc_.Width, desc_.Height), 0);
    // The size stays the same, so the header is written once here and WriteFrame replaces just the
    // pixels behind it.
    platform::BmpHeader(b.data(), desc_.Width, desc_.Height);
  }
}

CaptureClass::~CaptureClass() {
  stop_ = true;
  JoinThreads();
  frame_->Release();
  if (Instance() == this) Instance() = nullptr;
}

void CaptureClass::JoinThreads() {
  // The timer goes first because it launches writers: afterwards no entry of writers_ can be
  // replaced while it is being joined.
  if (timer_.joinable()) timer_.join();
  for (auto& w : writers_)
    if (w.joinable()) w.join();
}

// ---- Recording ----

void CaptureClass::Start() {
  if (recording_ || Off()) return;
  const int64_t stamp = platform::QueryPerformanceCounter();
  const int writers = std::min(config_.writers, kCaptureMaxWriters);
  // Checked here rather than at creation: a screenshot needs no recording folders.
  for (int i = 0; i < writers; ++i)
    if (config_.paths[size_t(i)].empty())
      ReportError("CaptureClass.Init: CapturePaths[i]=\"\": ini[\"capture_path_X\"]", "mhl");
  for (int i = 0; i < writers; ++i) {
    std::string folder = config_.paths[size_t(i)] + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      // Recording does not start without its folders.
      ReportError("CaptureClass.Start: cannot create the folder " + folder + ": " + ec.message(), "l");
      return;
    }
    folders_[size_t(i)] = folder + "/";
  }
  countdownUs_ = 0;
  skipped_ = 0;
  failedFrames_ = 0;
  {
    std::lock_guard<std::mutex> lock(failureLock_);
    writeFailure_.clear();
    writeFailureReported_ = false;
  }
  recordStart_ = stamp;
  lastStamp_ = stamp;
  // Frame numbers run on across recordings; the start value lets Stop count just this one.
  startCounter_ = frameCounter_;
  recording_ = true;
  // Must be cleared before the thread starts, or TimerLoop would end at once.
  stop_ = false;
  WriteLog("CAPTURE: TIMER(BEGIN): " + std::to_string(stamp));
  if (!byHand_) timer_ = std::thread(&CaptureClass::TimerLoop, this);
}

void CaptureClass::Stop() {
  if (!recording_ || Off()) return;
  recording_ = false;
  stop_ = true;
  // No frame is started after the timer's last pass; the frames in flight are finished.
  JoinThreads();
  // Failed frames also took a number, so they are subtracted: 120 numbers with 3 failures leave
  // 117 written, which over 11.7 seconds is 10 fps.
  const int64_t written = frameCounter_ - startCounter_ - failedFrames_;
  const double seconds = static_cast<double>(lastStamp_ - recordStart_) / platform::QueryPerformanceFrequency();
  WriteLog("CAPTURE: TIMER(END): " + std::to_string(lastStamp_.load()) + ", TotalFrames: " +
           std::to_string(frameCounter_.load()) + ", SkippedFramesNum: " + std::to_string(skipped_.load()) +
           ", FailedFramesNum: " + std::to_string(failedFrames_.load()) + ", average fps: " + std::to_string(seconds > 0 ? written / seconds : 0.0));
  startCounter_ = frameCounter_;
}

void CaptureClass::TimerLoop() {
  int64_t elapsed = 0;
  while (!stop_) {
    const int64_t stamp = platform::QueryPerformanceCounter();
    lastStamp_ = stamp;
    TimerPass(elapsed);
    platform::SleepMs(kCaptureTimerPassMs);
    // Measured, not assumed to be 30 ms, so the time of the pass and a late wake-up count too.
    elapsed = MicrosecondsOf(platform::QueryPerformanceCounter() - stamp);
  }
}

void CaptureClass::TimerPass(int64_t elapsedUs) {
  countdownUs_ -= elapsedUs;
  if (elapsedUs == 0 || countdownUs_ > 0) return;
  // Adding the period keeps the overshoot. At 10 fps and passes of 30000, the countdown goes from
  // 0 to -30000, a frame starts and 70000 remain; then come 40000, 10000 and -20000, and the next
  // frame starts.
  countdownUs_ += periodUs_;
  if (config_.writers < 1 || config_.writers > kCaptureMaxWriters) return;
  for (int i = 0; i < config_.writers; ++i) {
    // Set afresh for each writer, because a failed exchange stores the value it saw here.
    bool expected = false;
    // The scheduler claims the writer, so a frame never starts twice on it.
    if (busy_[size_t(i)].compare_exchange_strong(expected, true)) {
      Launch(i);
      return;
    }
  }
  ++skipped_;
}

void CaptureClass::Launch(int writer) {
  if (byHand_) {
    WriteFrame(writer);
    return;
  }
  // The writer's last thread has finished its frame (it was not busy).
  std::thread& t = writers_[size_t(writer)];
  // Assigning to a thread that is still joinable would terminate the program.
  if (t.joinable()) t.join();
  t = std::thread(&CaptureClass::WriteFrame, this, writer);
}

void CaptureClass::WriteFrame(int writer) {
  std::vector<uint8_t>& buffer = buffers_[size_t(writer)];
  try {
    {
      std::lock_guard<std::mutex> lock(frameLock_);
      D3DLOCKED_RECT r{};
      // Before the first copy the frame holds no picture yet: skipped like a frame that cannot be read.
      if (!frameCopied_ || frame_->LockRect(&r, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        ++skipped_;
        // This return skips the release at the end, so the writer is freed here; otherwise it
        // would stay busy.
        busy_[size_t(writer)] = false;
        return;
      }
      platform::BmpPixelsFromTexels(static_cast<const uint8_t*>(r.pBits), r.Pitch, desc_.Width, desc_.Height,
                                    buffer.data() + platform::kBmpHeaderSize);
      frame_->UnlockRect();
    }
    // Numbers are taken atomically: two writers never share one.
    const int64_t number = frameCounter_++;
    const std::string file = folders_[size_t(writer)] + CaptureFrameFileName(number);
    // Every step is checked: on a full disk the write or the close fails.
    FILE* f = std::fopen(file.c_str(), "wb");
    int error = f ? 0 : errno;
    if (f) {
      if (std::fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) error = errno ? errno : EIO;
      // Buffered data may reach the disk only at the close, so its failure counts too; an earlier
      // error is kept.
      if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
    }
    if (error) {
      std::remove(file.c_str());
      ++failedFrames_;
      std::lock_guard<std::mutex> lock(failureLock_);
      if (writeFailure_.empty() && !writeFailureReported_) writeFailure_ = file + ": " + std::strerror(error);
    }
  } catch (...) {
    // An exception leaving a thread function would end the program, so just the writer's index is
    // kept for ReportFailures.
    failedWriter_ = writer;
  }
  busy_[size_t(writer)] = false;
}

void CaptureClass::ReportFailures() {
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(failureLock_);
    if (!writeFailure_.empty()) writeFailureReported_ = true;
    // The text is taken under the lock but reported after it, so a failing writer does not wait
    // for the log.
    failure = std::exchange(writeFailure_, std::string());
  }
  if (!failure.empty()) ReportError("CAPTURE: a frame was not written: " + failure, "l");
  const int32_t writer = failedWriter_.exchange(-1);
  if (writer < 0) return;
  WriteLog("CAPTURE AV" + std::to_string(writer));
  ReportError("CAPTURE AV" + std::to_string(writer), "mhl");
}

// ---- Screenshots ----

void CaptureClass::Screenshot() {
  static std::mt19937 random(static_cast<uint32_t>(platform::QueryPerformanceCounter()));
  std::error_code ec;
  std::filesystem::create_directories("screenshots", ec);
  bool saved = false;
  if (!ec) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::string file =
        "screenshots/" + ScreenshotFileName(local, ms, std::uniform_int_distribution<int>(0, 999)(random));
    // Keeps writers from locking the surface, and the frame copy from being refilled, during the
    // save.
    std::lock_guard<std::mutex> lock(frameLock_);
    saved = D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_BMP, frame_, nullptr, nullptr) == D3D_OK;
  }
  if (!saved) {
    WriteLog("CAPTURE S AV0");
    ReportError("CAPTURE S AV0", "mhl");
  }
}
