// Frame capture driven pass by pass: the frame schedule, busy and failing
// writers, the BMP files (odd widths included) and their names, and the
// switches of the configuration.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/d3d9ref.h"
#include "core/Errors.h"
#include "render/RE_Capture.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

namespace {

// A frame copy in memory: texel (x, y) is blue x, green y, red x + y; its
// lock can be made to fail.
class MemoryFrame final : public platform::D3DRefCounted<IDirect3DSurface9> {
 public:
  MemoryFrame(UINT w, UINT h) : w_(w), h_(h), bits_(size_t(w) * h * 4) {
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        uint8_t* t = &bits_[(size_t(y) * w + x) * 4];
        t[0] = uint8_t(x);
        t[1] = uint8_t(y);
        t[2] = uint8_t(x + y);
        t[3] = 0xFF;
      }
  }
  HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* d) override {
    *d = {D3DFMT_X8R8G8B8, D3DRTYPE_SURFACE, 0, D3DPOOL_SYSTEMMEM, D3DMULTISAMPLE_NONE, 0, w_, h_};
    return D3D_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* r, const RECT*, DWORD) override {
    if (failLock) return D3DERR_INVALIDCALL;
    r->Pitch = int32_t(w_ * 4);
    r->pBits = bits_.data();
    return D3D_OK;
  }
  HRESULT UnlockRect() override { return D3D_OK; }
  bool failLock = false;

 private:
  UINT w_, h_;
  std::vector<uint8_t> bits_;
};

class CaptureTest : public ::testing::Test {
 protected:
  CaptureConfig OneWriter(int writers = 1) {
    CaptureConfig c;
    c.writers = writers;
    for (int i = 0; i < kCaptureMaxWriters; ++i) c.paths[size_t(i)] = dir_.File("w" + std::to_string(i) + "/");
    return c;
  }
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  vltest::TempDir dir_;
};

TEST_F(CaptureTest, AtTenFramesASecondAFrameStartsEveryThirdOrFourthPassFromTheSecond) {
  MemoryFrame frame(4, 4);
  CaptureClass capture(&frame, OneWriter());
  capture.DriveByHand();
  capture.MarkFrameCopied();
  capture.Start();
  EXPECT_EQ(capture.PeriodUs(), 100000);
  std::vector<int> started;
  for (int pass = 1; pass <= 15; ++pass) {
    const int64_t before = capture.FrameCounter();
    capture.TimerPass(pass == 1 ? 0 : 30000);  // the first pass has no elapsed time
    if (capture.FrameCounter() != before) started.push_back(pass);
  }
  EXPECT_EQ(started, (std::vector<int>{2, 5, 8, 11, 15}));
  capture.Stop();
  EXPECT_EQ(Files(capture.Folder(0)),
            (std::vector<std::string>{"000000.bmp", "000001.bmp", "000002.bmp", "000003.bmp", "000004.bmp"}));
}

TEST_F(CaptureTest, AFrameNotCopiedYetBusyOrUnreadableIsSkippedAndTheWriterIsFreeAgain) {
  MemoryFrame frame(4, 4);
  CaptureClass capture(&frame, OneWriter(2));
  capture.DriveByHand();
  capture.Start();
  capture.TimerPass(0);
  // Before the root copied a frame there is nothing to write.
  capture.TimerPass(100000);
  EXPECT_EQ(capture.Skipped(), 1);
  EXPECT_FALSE(capture.Busy(0));
  capture.MarkFrameCopied();
  // Writer 0 busy: the frame goes to writer 1.
  capture.SetBusy(0, true);
  capture.TimerPass(100000);
  EXPECT_EQ(capture.Skipped(), 1);
  EXPECT_EQ(Files(capture.Folder(1)).size(), 1u);
  // Both busy: skipped.
  capture.SetBusy(1, true);
  capture.TimerPass(100000);
  EXPECT_EQ(capture.Skipped(), 2);
  // A frame that cannot be read is skipped and clears the writer's busy flag.
  capture.SetBusy(0, false);
  capture.SetBusy(1, false);
  frame.failLock = true;
  capture.TimerPass(100000);
  EXPECT_EQ(capture.Skipped(), 3);
  EXPECT_FALSE(capture.Busy(0));
  EXPECT_EQ(capture.FrameCounter(), 1);
  capture.Stop();
}

// A frame file on a full disk: its name is made to lead to /dev/full, which
// takes the file but fails its writes with "No space left on device". The
// frame is counted as failed, its file removed, and the failure reported to
// the error log once however many frames fail.
TEST_F(CaptureTest, AFrameThatCannotBeWrittenIsCountedAsFailedAndReportedOnce) {
  MemoryFrame frame(4, 4);
  CaptureClass capture(&frame, OneWriter());
  capture.DriveByHand();
  capture.MarkFrameCopied();
  capture.Start();
  for (const char* name : {"000001.bmp", "000002.bmp"})
    std::filesystem::create_symlink("/dev/full", capture.Folder(0) + name);
  const int reports0 = ReportedErrors().reports;
  capture.TimerPass(0);
  for (int i = 0; i < 3; ++i) {
    capture.TimerPass(100000);
    capture.ReportFailures();
  }
  EXPECT_EQ(capture.FrameCounter(), 3);
  EXPECT_EQ(capture.FailedFrames(), 2);
  EXPECT_EQ(Files(capture.Folder(0)), std::vector<std::string>{"000000.bmp"});
  EXPECT_EQ(ReportedErrors().reports, reports0 + 1);
  EXPECT_EQ(ReportedErrors().lastText,
            "CAPTURE: a frame was not written: " + capture.Folder(0) + "000001.bmp: No space left on device");
  capture.Stop();
}

TEST_F(CaptureTest, FramesAreBottomUpBmpFilesWithPaddedRowsThatAnImageLibraryOpens) {
  struct Case {
    UINT width, height;
    uintmax_t bytes;
  };
  // 641 x 3 bytes make rows of 1923 bytes, padded to 1924.
  for (const Case& c : {Case{640, 480, 921654}, Case{641, 3, 54 + 1924 * 3}, Case{5, 2, 54 + 16 * 2}}) {
    MemoryFrame frame(c.width, c.height);
    CaptureClass capture(&frame, OneWriter());
    capture.DriveByHand();
    capture.MarkFrameCopied();
    capture.Start();
    capture.SetBusy(0, true);
    capture.WriteFrame(0);
    capture.Stop();
    const std::string file = capture.Folder(0) + "000000.bmp";
    EXPECT_EQ(std::filesystem::file_size(file), c.bytes) << c.width;
    SDL_Surface* s = SDL_LoadBMP(file.c_str());
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(s);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(UINT(rgb->w), c.width);
    EXPECT_EQ(UINT(rgb->h), c.height);
    // The top row of the file's picture is the frame's top row.
    for (UINT y : {0u, c.height - 1})
      for (UINT x : {0u, c.width - 1}) {
        const uint8_t* p = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 3;
        EXPECT_EQ(p[0], uint8_t(x + y)) << c.width << " " << x << "," << y;  // red
        EXPECT_EQ(p[1], uint8_t(y));
        EXPECT_EQ(p[2], uint8_t(x));
      }
    SDL_FreeSurface(rgb);
  }
}

TEST_F(CaptureTest, FileNames) {
  EXPECT_EQ(CaptureFrameFileName(7), "000007.bmp");
  EXPECT_EQ(CaptureFrameFileName(123456), "123456.bmp");
  EXPECT_EQ(CaptureFrameFileName(1234567), "1234567.bmp");
  std::tm t{};
  t.tm_mday = 3;
  t.tm_mon = 3;  // April
  t.tm_year = 126;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(ScreenshotFileName(t, 5, 42), "Veloran_3-04-26_09-05-07-005_42.bmp");
}

TEST_F(CaptureTest, InitValueZeroSwitchesRecordingOff) {
  MemoryFrame frame(4, 4);
  CaptureConfig config = OneWriter();
  config.init = "0";
  CaptureClass capture(&frame, config);
  capture.DriveByHand();
  capture.Start();
  EXPECT_FALSE(capture.Recording());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("w0")));
}

TEST_F(CaptureTest, AFolderThatCannotBeMadeIsLoggedAndRecordingStaysOff) {
  dir_.Write("file", "x");
  MemoryFrame frame(4, 4);
  CaptureConfig config = OneWriter();
  config.paths[0] = dir_.File("file") + "/sub";  // under a plain file
  CaptureClass capture(&frame, config);
  capture.DriveByHand();
  const int reports = ReportedErrors().reports;
  capture.Start();
  EXPECT_FALSE(capture.Recording());
  EXPECT_EQ(ReportedErrors().reports, reports + 1);
  EXPECT_EQ(ReportedErrors().lastText.rfind("CaptureClass.Start: cannot create the folder ", 0), 0u);
  EXPECT_EQ(ReportedErrors().lastFlags, "l");
}

TEST_F(CaptureTest, AWriterWithoutAPathIsReportedWhenRecordingStarts) {
  vltest::HaltAtOnceForReports();
  MemoryFrame frame(4, 4);
  CaptureConfig config = OneWriter(2);
  config.paths[1].clear();
  CaptureClass capture(&frame, config);
  capture.DriveByHand();
  EXPECT_EQ(vltest::FirstReport([&] { capture.Start(); }),
            "CaptureClass.Init: CapturePaths[i]=\"\": ini[\"capture_path_X\"]");
}

}  // namespace
