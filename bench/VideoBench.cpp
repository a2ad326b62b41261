// One 640 x 480 picture of a clip, decoded, converted and uploaded into its
// texture through the video library's texture renderer on the GL device (the
// texture is drawn once so the upload happens), against FFmpeg's decode of a
// picture alone (decoded up to the picture of the same time, not converted).
// Through the pair harness, picture by picture: both must be at the same
// picture of the clip; "engine_x" is the engine's time for a
// picture over the bare decode's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchDevice.h"
#include "platform/VideoFile.h"
#include "platform/dshow.h"

namespace {

constexpr int kW = 640, kH = 480, kFps = 25, kPictures = 50;

// A clip of moving bars and noise-like detail, so each picture costs real work.
std::string WriteClip() {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vl-videobench-" + std::to_string(getpid()) + ".avi")).string();
  platform::VideoWriteDesc d;
  d.width = kW;
  d.height = kH;
  d.fps = kFps;
  d.pictures = kPictures;
  const bool ok = platform::WriteVideoFile(file, d, [](int i, uint8_t* t, int pitch) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = t + y * pitch + x * 4;
        const uint32_t h = uint32_t(x * 7919 + y * 104729 + i * 31) * 2654435761u;
        p[0] = uint8_t(((x + 3 * i) / 40) * 30 + (h >> 28));
        p[1] = uint8_t(y / 2 + (h >> 29));
        p[2] = uint8_t((x * y + i) >> 6);
        p[3] = 255;
      }
  }, nullptr);
  return ok ? file : std::string();
}

void BM_VideoFrameDecodeAndUpload(benchmark::State& state) {
  static BenchDevice device("video bench", 64, 64);
  static const std::string clip = WriteClip();
  if (!device.ok || clip.empty()) {
    state.SkipWithError("no GL device or no clip");
    return;
  }
  device.UseDevice();
  double clock = 0;
  platform::SetVideoClock([&] { return clock; });
  ITextureRendererAbstractClass* renderer = platform::CreateTexRen();
  renderer->Init(device.d3d, device.dev);
  auto bare = platform::VideoFile::Open(clip, nullptr);
  if (FAILED(renderer->Load(clip)) || !bare) {
    state.SkipWithError("the clip does not open");
    return;
  }
  IMediaControl* control = renderer->GetMediaControl();
  IMediaPosition* position = renderer->GetMediaPosition();
  control->Run();
  IDirect3DDevice9* dev = device.dev;
  struct V {
    float x, y, z, rhw, u, v;
  };
  const V tri[3] = {{0, 0, 0.5f, 1, 0, 0}, {4, 0, 0.5f, 1, 1, 0}, {0, 4, 0.5f, 1, 0, 1}};
  dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  dev->SetTexture(0, renderer->GetTexture());
  // The picture each side is at, counted from the clip's start.
  auto pictureOf = [](double seconds) { return vlbench::Proof(std::llround(seconds * kFps)); };
  vlbench::Side engine{[&] {
                         renderer->Render();
                         dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
                         glFinish();
                       },
                       [&] {
                         REFTIME at = 0;
                         position->get_CurrentPosition(&at);
                         return pictureOf(at);
                       },
                       [&] {
                         // The next picture's time; after the last picture the clip starts again.
                         clock += 1.0 / kFps;
                         REFTIME at = 0;
                         position->get_CurrentPosition(&at);
                         if (at >= double(kPictures - 1) / kFps) position->put_CurrentPosition(0);
                       }};
  // The bare side steps through the same pictures: the engine's position
  // goes 1 .. kPictures - 2 pictures in and then back to the start.
  int barePicture = 0;
  vlbench::Side decode{[&] { bare->ShowAt(double(barePicture) / kFps); },
                       [&] { return pictureOf(bare->PictureTime()); },
                       [&] { barePicture = (barePicture + 1) % (kPictures - 1); }};
  vlbench::RunPair(state, engine, decode);
  dev->SetTexture(0, nullptr);
  renderer->Release();
  platform::SetVideoClock(nullptr);
}
BENCHMARK(BM_VideoFrameDecodeAndUpload)->Iterations(201)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
