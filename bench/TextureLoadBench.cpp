// Loading 100 textures of 512 x 512 with full mip chains through the texture
// manager onto the OpenGL device, counted up to their first use (the device
// uploads a texture when a draw first binds it), against a bare program
// doing the same work with plain GL calls in its own context: the file
// decoded, the levels made by halving (DDS: read from the file), compressed
// to DXT1 by the same encoder where the engine compresses, uploaded and drawn
// with once. Cases: DDS with DXT1 blocks; JPG as it comes; JPG compressed to
// DXT1 by the plain-colour rule. Every file differs from the others. The
// two sides go through the pair harness, load by load: each proves the
// pixels its GL textures hold, read back from GL (the top level and the
// last one of each, in the order of the files; the blocks where they are
// compressed, the colours where not), so that both must have made the same
// 100 textures from the files (a file that failed, shown with the checker
// texture, proves other pixels); "engine_ms" and "bare_ms" are the times of
// 100 textures, "engine_x" their ratio.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "core/Paths.h"
#include "platform/DDSReader.h"
#include "platform/GLResources.h"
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
    // The game folder's checker, shown for a file that cannot be read.
    std::filesystem::create_directories(root + "textures/general");
    if (!vltest::WriteImage(root + "textures/general/checker.bmp", "bmp", 8, 8, vltest::PatternBGRA(8, 8))) return;
    std::vector<std::vector<uint8_t>> levels;
    auto px = vltest::PatternBGRA(kSide, kSide);
    for (UINT side = kSide; side >= 1; side /= 2) {
      auto level = vltest::PatternBGRA(side, side);
      levels.push_back(platform::EncodeDXT(D3DFMT_DXT1, level.data(), side, side));
    }
    for (int i = 0; i < kTextures; ++i) {
      // Files differ, so nothing can be shared by content: a pixel of the
      // picture, the first block's colour of the compressed top level.
      px[size_t(i) * 4] = uint8_t(i);
      levels[0][0] = uint8_t(i);
      vltest::WriteBytes(root + "textures/d" + std::to_string(i) + ".dds",
                         vltest::MakeDDS(D3DFMT_DXT1, kSide, kSide, levels));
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

// What a GL texture of the current context holds, folded into a proof: the
// top level and the last one, as blocks when compressed, else as colours
// (BGR, the alpha of an opaque picture left aside).
vlbench::Proof TexturePixels(GLuint name, vlbench::Proof h) {
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLint last = 0;
  for (GLint width = 1; last < 16; ++last) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, last + 1, GL_TEXTURE_WIDTH, &width);
    if (width == 0) break;
  }
  std::vector<uint8_t> bytes;
  for (GLint level : {0, last}) {
    GLint compressed = 0, width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    h = (h ^ (uint64_t(width) << 32 | uint64_t(height))) * 1099511628211ull;
    size_t step = 1;
    if (compressed) {
      GLint size = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
      bytes.assign(size_t(size), 0);
      glGetCompressedTexImage(GL_TEXTURE_2D, level, bytes.data());
    } else {
      bytes.assign(size_t(width) * size_t(height) * 4, 0);
      glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
      step = 4;
    }
    for (size_t i = 0; i < bytes.size(); ++i)
      if (step == 1 || i % 4 != 3) h = (h ^ bytes[i]) * 1099511628211ull;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return h;
}

constexpr vlbench::Proof kNoPixels = 14695981039346656037ull;

struct TexturedVertex {
  float x, y, z, rhw, u, v;
};

// The engine's side: every file loaded through the texture manager and drawn with once.
void EngineLoad(TextureFiles& f, char prefix, D3DFORMAT format) {
  const TexturedVertex tri[3] = {{0, 0, 0.5f, 1, 0, 0}, {4, 0, 0.5f, 1, 1, 0}, {0, 4, 0.5f, 1, 0, 1}};
  f.dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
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
}

// The next level of 32-bit pixels: each pixel the rounded mean of a 2 x 2 square (edges repeat).
std::vector<uint8_t> HalfLevel(const std::vector<uint8_t>& px, UINT w, UINT h) {
  const UINT hw = std::max(w / 2, 1u), hh = std::max(h / 2, 1u);
  std::vector<uint8_t> out(size_t(hw) * hh * 4);
  for (UINT y = 0; y < hh; ++y) {
    const uint8_t* r0 = &px[size_t(std::min(2 * y, h - 1)) * w * 4];
    const uint8_t* r1 = &px[size_t(std::min(2 * y + 1, h - 1)) * w * 4];
    for (UINT x = 0; x < hw; ++x) {
      const size_t a = size_t(std::min(2 * x, w - 1)) * 4, b = size_t(std::min(2 * x + 1, w - 1)) * 4;
      for (size_t c = 0; c < 4; ++c)
        out[(size_t(y) * hw + x) * 4 + c] = uint8_t((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
    }
  }
  return out;
}

// The bare program's side, in its own context: each file decoded, its levels uploaded, one draw with it.
class BareLoads {
 public:
  BareLoads() : names_(kTextures) {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    const float tri[6] = {0, 0, 1, 0, 0, 1};
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    program_ = BenchProgram(
        "#version 330 core\nlayout(location=0) in vec2 aPos;\nout vec2 vTex;\n"
        "void main() { vTex = aPos; gl_Position = vec4(aPos * 0.01, 0.5, 1.0); }\n",
        "#version 330 core\nin vec2 vTex;\nuniform sampler2D uTex;\nout vec4 o;\n"
        "void main() { o = texture(uTex, vTex); }\n");
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  ~BareLoads() {
    Free();
    glDeleteProgram(program_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }
  BareLoads(const BareLoads&) = delete;
  BareLoads& operator=(const BareLoads&) = delete;

  void Free() {
    if (made_) glDeleteTextures(kTextures, names_.data());
    made_ = false;
  }
  // The pixels of the textures made (see TexturePixels).
  vlbench::Proof Pixels() const {
    vlbench::Proof h = kNoPixels;
    if (made_)
      for (GLuint name : names_) h = TexturePixels(name, h);
    return h;
  }

  // False when a file cannot be read or decoded.
  bool Load(const std::string& folder, char prefix, const char* ext, bool toDXT1) {
    glGenTextures(kTextures, names_.data());
    made_ = true;
    for (int i = 0; i < kTextures; ++i) {
      std::vector<uint8_t> bytes;
      platform::ImageLevels img;
      platform::ImageInfo info;
      if (!platform::ReadFileBytes(folder + prefix + std::to_string(i) + ext, bytes) ||
          !platform::DecodeImage(bytes, img, info, nullptr))
        return false;
      glBindTexture(GL_TEXTURE_2D, names_[size_t(i)]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      GLsizei w = GLsizei(img.width), h = GLsizei(img.height);
      if (img.format == D3DFMT_DXT1) {
        for (size_t l = 0; l < img.levels.size(); ++l, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
          glCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, h, 0,
                                 GLsizei(img.levels[l].size()), img.levels[l].data());
      } else {
        std::vector<uint8_t> px = std::move(img.levels[0]);
        for (GLint l = 0;; ++l) {
          if (toDXT1) {
            const std::vector<uint8_t> blocks = platform::EncodeDXT(D3DFMT_DXT1, px.data(), UINT(w), UINT(h));
            glCompressedTexImage2D(GL_TEXTURE_2D, l, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, w, h, 0, GLsizei(blocks.size()),
                                   blocks.data());
          } else {
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
          }
          if (w == 1 && h == 1) break;
          px = HalfLevel(px, UINT(w), UINT(h));
          w = std::max(w / 2, 1);
          h = std::max(h / 2, 1);
        }
      }
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
    return true;
  }

 private:
  std::vector<GLuint> names_;
  bool made_ = false;
  BareTarget target_{64, 64, false};
  GLuint vao_ = 0, vbo_ = 0, program_ = 0;
};

// Frees the texture manager's nodes made since it held `mark` of them: the
// loads' own, not the textures other benchmarks hold.
void FreeLoaded(size_t mark) {
  TextureManagerClass& manager = TextureManager();
  while (manager.Nodes().size() > mark) {
    ITextureNode* node = manager.Nodes().back();
    manager.RemoveNode(node);
    node->GetSelf()->Free();
  }
}

// The engine's loads and the bare program's alternate; before each the
// other's textures of the last round are freed, outside the timed spans.
void LoadPair(benchmark::State& state, char prefix, D3DFORMAT format, const char* ext, bool toDXT1, int warmRounds) {
  TextureFiles& f = Files();
  if (!f.ok || !f.files) return state.SkipWithError("no GL device or files");
  const BenchGlobals saved;
  f.UseDevice();
  ::d3d = f.d3d;
  d3dd = f.dev;
  DataRoot = f.root;
  const size_t mark = TextureManager().Nodes().size();
  // Each side's proof: the pixels of the textures it made, in the order of the files.
  auto made = [&] {
    vlbench::Proof h = kNoPixels;
    for (size_t i = mark; i < TextureManager().Nodes().size(); ++i) {
      IDirect3DTexture9* tex = nullptr;
      TextureManager().Nodes()[i]->GetTexture(tex);
      auto* gl = dynamic_cast<platform::GLTexture*>(tex);
      h = gl ? TexturePixels(gl->Name(), h) : (h ^ 1) * 1099511628211ull;
    }
    return h;
  };
  bool bareOk = false;
  BareSide<BareLoads> bare;
  bare.run = [&](BareLoads& loads) { bareOk = loads.Load(f.root + "textures/", prefix, ext, toDXT1); };
  bare.proof = [&](BareLoads& loads) { return bareOk ? loads.Pixels() : vlbench::Proof(0); };
  bare.before = [](BareLoads& loads) { loads.Free(); };
  RunGLPair<BareLoads>(state, f, {[&] { EngineLoad(f, prefix, format); }, made, [&] { FreeLoaded(mark); }}, bare,
                       {.warmRounds = warmRounds});
  FreeLoaded(mark);
}

void BM_TextureLoadDDS(benchmark::State& s) { LoadPair(s, 'd', D3DFMT_UNKNOWN, ".dds", false, 3); }
void BM_TextureLoadJPG(benchmark::State& s) { LoadPair(s, 'j', D3DFMT_UNKNOWN, ".jpg", false, 1); }
void BM_TextureLoadJPGAsDXT1(benchmark::State& s) { LoadPair(s, 'j', D3DFMT_X8R8G8B8, ".jpg", true, 1); }

// A JPG round takes most of a second and more when compressed: the fewest
// rounds a median is given on, and one warm-up round.
BENCHMARK(BM_TextureLoadDDS)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureLoadJPG)->Iterations(vlbench::kMinRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureLoadJPGAsDXT1)->Iterations(vlbench::kMinRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
