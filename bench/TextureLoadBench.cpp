// Loading 100 textures of 512 x 512 through the texture manager onto the
// OpenGL device (DDS with DXT1 blocks and a full mip chain; JPG, as it comes
// and compressed to DXT1 by the plain-colour rule), against the bare decode
// of the same files in the same run. "per_texture" is the time of one texture.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "platform/ImageFile.h"
#include "platform/Window.h"
#include "render/RE_D3D.h"
#include "render/RE_TextureMan.h"
#include "tests/render/TextureTestFiles.h"

namespace {

constexpr int kTextures = 100;
constexpr UINT kSide = 512;

// The data root with the files, and a GL device as d3dd.
struct TextureFiles {
  std::string root;
  std::unique_ptr<platform::Window> window;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  bool ok = false;

  TextureFiles() {
    root = (std::filesystem::temp_directory_path() / ("vl-texbench-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(root + "textures");
    std::vector<std::vector<uint8_t>> levels;
    auto px = vltest::PatternBGRA(kSide, kSide);
    for (UINT side = kSide; side >= 1; side /= 2) {
      auto level = vltest::PatternBGRA(side, side);
      levels.push_back(platform::EncodeDXT(D3DFMT_DXT1, level.data(), side, side));
    }
    const std::string dds = vltest::MakeDDS(D3DFMT_DXT1, kSide, kSide, levels);
    for (int i = 0; i < kTextures; ++i) {
      px[size_t(i) * 4] = uint8_t(i);  // files differ, so nothing can be shared by content
      vltest::WriteBytes(root + "textures/d" + std::to_string(i) + ".dds", dds);
      if (!vltest::WriteImage(root + "textures/j" + std::to_string(i) + ".jpg", "jpg", kSide, kSide, px)) return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::WindowDesc desc;
    desc.caption = "texture bench";
    desc.width = 64;
    desc.height = 64;
    window.reset(platform::Window::Create(desc, nullptr));
    if (!window || !(d3d = Direct3DCreate9(D3D_SDK_VERSION))) return;
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window->Handle();
    ok = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Handle(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) ==
         D3D_OK;
  }
  ~TextureFiles() {
    SafeRelease(dev);
    SafeRelease(d3d);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

TextureFiles& Files() {
  static TextureFiles files;
  return files;
}

void LoadAll(benchmark::State& state, char prefix, D3DFORMAT format) {
  TextureFiles& f = Files();
  if (!f.ok) return state.SkipWithError("no GL device or files");
  const std::string oldRoot = DataRoot;
  DataRoot = f.root;
  d3dd = f.dev;
  for (auto _ : state) {
    state.PauseTiming();
    TextureManager().FreeAll();
    state.ResumeTiming();
    for (int i = 0; i < kTextures; ++i) {
      IQVTexture* node = nullptr;
      TextureManager().LoadTextureExactSize(prefix + std::to_string(i), format, node, true);
      benchmark::DoNotOptimize(node);
    }
  }
  TextureManager().FreeAll();
  d3dd = nullptr;
  DataRoot = oldRoot;
  state.counters["per_texture"] =
      benchmark::Counter(kTextures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DecodeAll(benchmark::State& state, char prefix, const char* ext) {
  TextureFiles& f = Files();
  if (!f.ok) return state.SkipWithError("no GL device or files");
  for (auto _ : state) {
    for (int i = 0; i < kTextures; ++i) {
      std::vector<uint8_t> bytes;
      platform::ImageLevels img;
      platform::ImageInfo info;
      platform::ReadFileBytes(f.root + "textures/" + prefix + std::to_string(i) + ext, bytes);
      benchmark::DoNotOptimize(platform::DecodeImage(bytes, img, info, nullptr));
    }
  }
  state.counters["per_texture"] =
      benchmark::Counter(kTextures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextureLoadDDS(benchmark::State& s) { LoadAll(s, 'd', D3DFMT_UNKNOWN); }
void BM_TextureDecodeDDS(benchmark::State& s) { DecodeAll(s, 'd', ".dds"); }
void BM_TextureLoadJPG(benchmark::State& s) { LoadAll(s, 'j', D3DFMT_UNKNOWN); }
void BM_TextureLoadJPGAsDXT1(benchmark::State& s) { LoadAll(s, 'j', D3DFMT_X8R8G8B8); }
void BM_TextureDecodeJPG(benchmark::State& s) { DecodeAll(s, 'j', ".jpg"); }

BENCHMARK(BM_TextureLoadDDS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureDecodeDDS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureLoadJPG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureLoadJPGAsDXT1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureDecodeJPG)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
