// Loading 100 textures of 512 x 512 with full mip chains through the texture
// manager onto the OpenGL device, counted up to their first use (the device
// uploads a texture when a draw first binds it), against a bare program
// that decodes the same files and uploads the same levels with plain GL
// calls and draws with each once: DDS with DXT1 blocks; JPG as it comes;
// JPG compressed to DXT1 by the plain-colour rule (the bare program lets
// the driver compress). "seconds_per_texture" is the time of one texture in seconds; the bare
// program's figures carry "engine_x", the engine's time over the bare one.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "core/Paths.h"
#include "platform/ImageFile.h"
#include "render/RE_D3D.h"
#include "render/RE_TextureMan.h"
#include "tests/render/TextureTestFiles.h"

namespace {

constexpr int kTextures = 100;
constexpr UINT kSide = 512;

// The data root with the files, and a GL device as d3dd.
struct TextureFiles : BenchDevice {
  std::string root;
  bool files = false;

  TextureFiles() : BenchDevice("texture bench", 64, 64) {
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
    // Folders of installed data have not changed for a while (look-ups keep their listings).
    std::error_code ec;
    for (const std::string& folder : {root, root + "textures"})
      std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1),
                                       ec);
    files = true;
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

// Seconds per texture of the engine's runs, by case, for the bare runs' ratio.
std::map<std::string, double>& EngineTimes() {
  static std::map<std::string, double> times;
  return times;
}

void PerTexture(benchmark::State& state) {
  state.counters["seconds_per_texture"] =
      benchmark::Counter(kTextures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct TexturedVertex {
  float x, y, z, rhw, u, v;
};

void LoadAll(benchmark::State& state, char prefix, D3DFORMAT format, const std::string& name) {
  TextureFiles& f = Files();
  if (!f.ok || !f.files) return state.SkipWithError("no GL device or files");
  const std::string oldRoot = DataRoot;
  DataRoot = f.root;
  d3dd = f.dev;
  const TexturedVertex tri[3] = {{0, 0, 0.5f, 1, 0, 0}, {4, 0, 0.5f, 1, 1, 0}, {0, 4, 0.5f, 1, 0, 1}};
  f.dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TextureManager().FreeAll();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kTextures; ++i) {
      ITextureNode* node = nullptr;
      TextureManager().LoadTextureExactSize(prefix + std::to_string(i), format, node, true);
      // First use: a draw binds the texture, which uploads it.
      IDirect3DTexture9* tex = nullptr;
      node->GetTexture(tex);
      f.dev->SetTexture(0, tex);
      f.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TexturedVertex));
    }
    f.dev->SetTexture(0, nullptr);
    glFinish();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  TextureManager().FreeAll();
  d3dd = nullptr;
  DataRoot = oldRoot;
  PerTexture(state);
  if (state.iterations() > 0) EngineTimes()[name] = seconds / double(state.iterations()) / kTextures;
}

GLuint BareProgram() {
  static const GLuint program = BenchProgram(
      "#version 330 core\nlayout(location=0) in vec2 aPos;\nout vec2 vTex;\n"
      "void main() { vTex = aPos; gl_Position = vec4(aPos * 0.01, 0.5, 1.0); }\n",
      "#version 330 core\nin vec2 vTex;\nuniform sampler2D uTex;\nout vec4 o;\n"
      "void main() { o = texture(uTex, vTex); }\n");
  return program;
}

// The bare program: the file decoded, every level uploaded, one draw with it.
void BareAll(benchmark::State& state, char prefix, const char* ext, GLenum internalFormat,
             const std::string& name) {
  TextureFiles& f = Files();
  if (!f.ok || !f.files) return state.SkipWithError("no GL device or files");
  // The device's context is current; the bare program owns its objects and restores the bindings it changed.
  GLuint vao = 0, vbo = 0, fbo = 0, color = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  const float tri[6] = {0, 0, 1, 0, 0, 1};
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glUseProgram(BareProgram());
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<GLuint> names(kTextures);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    glGenTextures(kTextures, names.data());
    for (int i = 0; i < kTextures; ++i) {
      std::vector<uint8_t> bytes;
      platform::ImageLevels img;
      platform::ImageInfo info;
      if (!platform::ReadFileBytes(f.root + "textures/" + prefix + std::to_string(i) + ext, bytes) ||
          !platform::DecodeImage(bytes, img, info, nullptr))
        return state.SkipWithError("cannot decode");
      glBindTexture(GL_TEXTURE_2D, names[size_t(i)]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      if (img.format == D3DFMT_DXT1) {
        GLsizei w = GLsizei(img.width), h = GLsizei(img.height);
        for (size_t l = 0; l < img.levels.size(); ++l) {
          glCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, h, 0,
                                 GLsizei(img.levels[l].size()), img.levels[l].data());
          w = std::max(w / 2, 1);
          h = std::max(h / 2, 1);
        }
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), GLsizei(img.width), GLsizei(img.height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, img.levels[0].data());
        glGenerateMipmap(GL_TEXTURE_2D);
      }
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    glDeleteTextures(kTextures, names.data());
    state.ResumeTiming();
  }
  PerTexture(state);
  const double engine = EngineTimes()[name];
  if (engine > 0 && seconds > 0) state.counters["engine_x"] = engine / (seconds / double(state.iterations()) / kTextures);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteRenderbuffers(1, &color);
  glDeleteFramebuffers(1, &fbo);
  // The device keeps its own bindings and will set them again: the ones changed here are reset to none.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// The engine's runs come first, on the device as it was made; the bare runs
// then give the ratio.
void BM_TextureLoadDDS(benchmark::State& s) { LoadAll(s, 'd', D3DFMT_UNKNOWN, "dds"); }
void BM_TextureLoadJPG(benchmark::State& s) { LoadAll(s, 'j', D3DFMT_UNKNOWN, "jpg"); }
void BM_TextureLoadJPGAsDXT1(benchmark::State& s) { LoadAll(s, 'j', D3DFMT_X8R8G8B8, "jpg dxt1"); }
void BM_TextureBareDDS(benchmark::State& s) { BareAll(s, 'd', ".dds", GL_RGBA8, "dds"); }
void BM_TextureBareJPG(benchmark::State& s) { BareAll(s, 'j', ".jpg", GL_RGBA8, "jpg"); }
void BM_TextureBareJPGAsDXT1(benchmark::State& s) {
  BareAll(s, 'j', ".jpg", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "jpg dxt1");
}

BENCHMARK(BM_TextureLoadDDS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureLoadJPG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureLoadJPGAsDXT1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureBareDDS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureBareJPG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureBareJPGAsDXT1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
