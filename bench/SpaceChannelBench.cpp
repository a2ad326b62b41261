// The space channel's per-tick work: purging, rebuilding the priority list
// and applying it, with many 3D sounds playing (null sound back end).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sound/SE_Core.h"
#include "sound/SE_SpaceChannel.h"

namespace {

// A mono 16-bit wave file of silence, long enough to play through the run.
std::string WriteSilence() {
  const std::string path = (std::filesystem::temp_directory_path() / "vl_bench_space.wav").string();
  const uint32_t rate = 8000, bytes = rate * 2 * 60;
  const uint32_t header[] = {0x46464952, 36 + bytes, 0x45564157, 0x20746d66, 16,          1u | (1u << 16),
                             rate,       rate * 2,   2u | (16u << 16), 0x61746164, bytes};
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path;
  std::fwrite(header, sizeof header, 1, f);
  for (uint32_t i = 0; i < bytes; ++i) std::fputc(0, f);
  std::fclose(f);
  return path;
}

void BM_SpaceChannelTick(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  TSoundCore core;
  if (core.Init(nullptr) != 0) {
    state.SkipWithError("no sound device");
    return;
  }
  SoundCore() = &core;
  const std::string file = WriteSilence();
  {
    TSpaceChannel space;
    space.SetVolume(1.0f);
    space.SetMaxPlayCount(10);
    const int32_t id = space.Add(file, true);
    for (int i = 0; i < state.range(0); ++i) {
      const int32_t playing = space.Play(id, 0, 1000, 1, nullptr, nullptr);
      TFastSoundBuffer* b = nullptr;
      if (space.GetBuffer(playing, &b))
        static_cast<TCustom3DSoundBuffer*>(b)->SetPosition({static_cast<float>(i * 7 % 500), 0, 0});
    }
    for (auto _ : state) space.Tick(16);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  SoundCore() = nullptr;
  std::filesystem::remove(file);
}
BENCHMARK(BM_SpaceChannelTick)->Arg(8)->Arg(32);

}  // namespace
