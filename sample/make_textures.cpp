// Writes the sample game's small textures as 24-bit BMP files: the checker
// that stands in for missing textures ("general/checker.bmp") and the maps of
// the sample materials.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Pixel = std::function<uint32_t(int x, int y)>;  // 0xRRGGBB

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

bool WriteBmp(const std::string& path, int size, const Pixel& pixel) {
  const int row = (size * 3 + 3) & ~3;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put(b, uint32_t(54 + row * size), 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, uint32_t(size), 4);
  Put(b, uint32_t(size), 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  for (int y = size - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < size; ++x) Put(b, pixel(x, y), 3);
    for (int p = size * 3; p < row; ++p) b.push_back(0);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

uint32_t Rgb(float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// A smooth value of fixed waves over the texture, in [0, 1].
float Waves(int x, int y, int size, float k) {
  const float u = float(x) / float(size) * 6.2831853f, v = float(y) / float(size) * 6.2831853f;
  return 0.5f + 0.25f * std::sin(u * k + 1.7f * std::cos(v * 2)) + 0.25f * std::sin(v * k * 1.3f + u);
}

// The textures of the sample planet system (space/) and the big star (Stars/).
bool WriteSpace(const std::string& dir) {
  std::filesystem::create_directories(dir + "/space");
  std::filesystem::create_directories(dir + "/Stars");
  std::filesystem::create_directories(dir + "/Fx");
  // The lens flare's soft spot and ring (added onto the screen).
  bool flare = WriteBmp(dir + "/Fx/lens.bmp", 32, [](int x, int y) {
    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
    const float k = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 16.0f);
    return Rgb(k * k, k * k * 0.9f, k * k * 0.7f);
  });
  flare = flare && WriteBmp(dir + "/Fx/lens_ring.bmp", 32, [](int x, int y) {
    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
    const float r = std::sqrt(dx * dx + dy * dy) / 16.0f;
    const float k = std::max(0.0f, 1.0f - std::fabs(r - 0.8f) * 8.0f);
    return Rgb(k * 0.5f, k * 0.7f, k * 0.9f);
  });
  // The sky: deep blue-black with a faint milky band across the middle rows.
  bool ok = flare && WriteBmp(dir + "/space/space_sky.bmp", 64, [](int x, int y) {
    const float band = std::exp(-float((y - 32) * (y - 32)) / 60.0f);
    const float w = Waves(x, y, 64, 3);
    return Rgb(0.02f + 0.10f * band * w, 0.02f + 0.08f * band * w, 0.06f + 0.14f * band * w);
  });
  // The stars' density: dense in the band, sparse but never empty elsewhere.
  ok = ok && WriteBmp(dir + "/space/space_sky_alpha.bmp", 64, [](int, int y) {
    const float d = 0.25f + 0.75f * std::exp(-float((y - 32) * (y - 32)) / 80.0f);
    return Rgb(d, d, d);
  });
  ok = ok && WriteBmp(dir + "/space/nebula.bmp", 64, [](int x, int y) {
    const float w = Waves(x, y, 64, 2) * Waves(y, x, 64, 1);
    return Rgb(0.12f * w, 0.03f * w, 0.14f * w);
  });
  ok = ok && WriteBmp(dir + "/space/sun.bmp", 16, [](int, int) { return 0xFFF4D8u; });
  ok = ok && WriteBmp(dir + "/space/planet_red.bmp", 64, [](int x, int y) {
    const float w = Waves(x, y, 64, 4);
    const float bands = 0.5f + 0.5f * std::sin(float(y) * 0.6f + w * 2);
    return Rgb(0.55f + 0.35f * bands, 0.22f + 0.18f * bands * w, 0.12f + 0.08f * w);
  });
  ok = ok && WriteBmp(dir + "/space/planet_blue.bmp", 64, [](int x, int y) {
    const float w = Waves(x, y, 64, 5);
    const float land = w > 0.62f ? 1.0f : 0.0f;
    return Rgb(0.10f + 0.25f * land, 0.25f + 0.35f * land, 0.65f - 0.35f * land);
  });
  ok = ok && WriteBmp(dir + "/space/air.bmp", 16, [](int x, int y) {
    const float w = Waves(x, y, 16, 2);
    return Rgb(0.10f + 0.15f * w, 0.18f + 0.2f * w, 0.35f + 0.2f * w);
  });
  ok = ok && WriteBmp(dir + "/Stars/skystar.bmp", 16, [](int x, int y) {
    const int dx = x - 8, dy = y - 8;
    const int v = 255 - std::min(255, (dx * dx + dy * dy) * 5);
    return uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
  });
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_textures <textures folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir + "/general");
  bool ok = WriteBmp(dir + "/general/checker.bmp", 16,
                     [](int x, int y) { return ((x / 4 + y / 4) % 2) ? 0xFF00FFu : 0x202020u; });
  ok = ok && WriteBmp(dir + "/hull.bmp", 32, [](int x, int y) {
    return (x % 16 == 0 || y % 16 == 0) ? 0x505860u : 0x9098A0u;  // grey panels
  });
  ok = ok && WriteBmp(dir + "/hull_light.bmp", 32, [](int x, int) { return x < 16 ? 0xFFFFFFu : 0x808080u; });
  ok = ok && WriteBmp(dir + "/glow.bmp", 16, [](int x, int y) {
    const int dx = x - 8, dy = y - 8;
    const int v = 255 - std::min(255, (dx * dx + dy * dy) * 4);
    return uint32_t(v / 2) << 16 | uint32_t(v) << 8 | uint32_t(v);
  });
  ok = ok && WriteSpace(dir);
  if (!ok) {
    std::fprintf(stderr, "make_textures: cannot write the textures under %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
