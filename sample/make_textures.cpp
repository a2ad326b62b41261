// Writes the sample game's small textures as 24-bit BMP files: the checker
// that stands in for missing textures ("general/checker.bmp") and the maps of
// the sample materials, the interface's button face, and the film grain of
// the post effects as an uncompressed DDS file ("general/noise.dds").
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
  std::filesystem::create_directories(dir + "/fx");
  // The lens flare's soft spot and ring (added onto the screen).
  bool flare = WriteBmp(dir + "/fx/lens.bmp", 32, [](int x, int y) {
    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
    const float k = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 16.0f);
    return Rgb(k * k, k * k * 0.9f, k * k * 0.7f);
  });
  flare = flare && WriteBmp(dir + "/fx/lens_ring.bmp", 32, [](int x, int y) {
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

// A 32-bit TGA (uncompressed, top row first); pixel gives 0xAARRGGBB.
bool WriteTga(const std::string& path, int size, const Pixel& pixel) {
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;  // true colour
  b[12] = uint8_t(size), b[13] = uint8_t(size >> 8);
  b[14] = uint8_t(size), b[15] = uint8_t(size >> 8);
  b[16] = 32;
  b[17] = 0x28;  // 8 alpha bits, top-left origin
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) Put(b, pixel(x, y), 4);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

// A 32-bit X8R8G8B8 DDS file of one level.
bool WriteDds(const std::string& path, int size, const Pixel& pixel) {
  std::vector<uint8_t> b = {'D', 'D', 'S', ' '};
  Put(b, 124, 4);                          // header size
  Put(b, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, 4);  // caps, height, width, pitch, pixel format
  Put(b, uint32_t(size), 4);
  Put(b, uint32_t(size), 4);
  Put(b, uint32_t(size * 4), 4);  // pitch
  for (int i = 0; i < 13; ++i) Put(b, 0, 4);  // depth, mip count, reserved
  Put(b, 32, 4);                             // pixel format size
  Put(b, 0x40, 4);                           // RGB
  Put(b, 0, 4);                              // no four-character code
  Put(b, 32, 4);
  Put(b, 0xFF0000, 4);
  Put(b, 0xFF00, 4);
  Put(b, 0xFF, 4);
  Put(b, 0, 4);       // no alpha
  Put(b, 0x1000, 4);  // a texture
  for (int i = 0; i < 4; ++i) Put(b, 0, 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) Put(b, pixel(x, y), 4);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

// 1 at the centre of a size x size image, 0 at its rim and beyond.
float Falloff(int x, int y, int size) {
  const float c = (size - 1) / 2.0f;
  const float dx = (x - c) / c, dy = (y - c) / c;
  const float k = 1.0f - std::sqrt(dx * dx + dy * dy);
  return k < 0 ? 0 : k;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_textures <textures folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir + "/general");
  std::filesystem::create_directories(dir + "/interface");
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
  // Effect textures: a smoke puff with its own alpha and a spark in four
  // frames, from a white-hot star to a small red ember.
  std::filesystem::create_directories(dir + "/fx");
  ok = ok && WriteTga(dir + "/fx/smoke_puff.tga", 32, [](int x, int y) {
    const float k = Falloff(x, y, 32);
    const uint32_t a = uint32_t(k * k * 200.0f);
    const uint32_t grey = 150 + uint32_t(((x * 7 + y * 13) % 5) * 8);  // a little grain
    return a << 24 | grey << 16 | grey << 8 | grey;
  });
  // A lamp's glow: white at the heart fading to black at the edge (it is
  // added onto the scene); the lamp gives it its colour.
  ok = ok && WriteTga(dir + "/fx/lamp_glow.tga", 32, [](int x, int y) {
    const uint32_t v = uint32_t(std::min(1.0f, Falloff(x, y, 32) * 1.5f) * 255.0f);
    return v << 24 | v << 16 | v << 8 | v;
  });
  // A beam across its width: white in the middle, dark at both edges; the
  // laser gives it its colour.
  ok = ok && WriteBmp(dir + "/fx/laser.bmp", 32, [](int x, int) {
    const float across = 1.0f - std::fabs(2.0f * float(x) / 31.0f - 1.0f);
    const uint32_t v = uint32_t(across * across * 255.0f);
    return v << 16 | v << 8 | v;
  });
  // A gun's tracer: a thin hot core along the flight (the texture's v, the
  // head at the bottom row) in a soft glow, brightening towards the head;
  // the bullet gives it its colour.
  ok = ok && WriteBmp(dir + "/fx/tracer.bmp", 32, [](int x, int y) {
    const float across = 1.0f - std::fabs(2.0f * float(x) / 31.0f - 1.0f);
    const float core = std::pow(across, 10.0f) + 0.25f * std::pow(across, 3.0f);
    const float along = 0.3f + 0.7f * float(y) / 31.0f;
    const uint32_t v = uint32_t(std::min(1.0f, core * along) * 255.0f);
    return v << 16 | v << 8 | v;
  });
  for (int frame = 0; frame < 4 && ok; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/fx/spark%04d.bmp", frame);
    ok = WriteBmp(dir + name, 16, [frame](int x, int y) {
      const float k = Falloff(x, y, 16);
      const float star = std::max(k * k, (x == 7 || x == 8 || y == 7 || y == 8) ? k : 0.0f);
      const float heat = 1.0f - frame / 4.0f;  // white, yellow, orange, red
      const uint32_t r = uint32_t(255 * star), g = uint32_t(255 * star * heat), b = uint32_t(255 * star * heat * heat);
      return r << 16 | g << 8 | b;
    });
  }
  // The face of the menu's buttons: a dark blue body under a lighter rim.
  ok = ok && WriteBmp(dir + "/interface/button.bmp", 32, [](int x, int y) {
    const bool rim = x < 2 || y < 2 || x > 29 || y > 29;
    return rim ? 0x6080C0u : uint32_t(0x10 + y) << 8 | uint32_t(0x40 + 2 * y);
  });
  // The interface cursors (white on clear, tinted by the nodes): the arrow
  // with its point at the top left, the centre cross with its middle at the
  // texture's middle, and the white face of the status display's bars.
  ok = ok && WriteTga(dir + "/interface/cursor_arrow.tga", 32, [](int x, int y) {
    const bool inside = x <= y && x + y / 2 < 24 && y < 24;
    const bool edge = inside && (x == 0 || x == y || x + y / 2 >= 22 || y == 23);
    return inside ? (edge ? 0xFF000000u : 0xFFFFFFFFu) : 0u;
  });
  ok = ok && WriteTga(dir + "/interface/cursor_cross.tga", 32, [](int x, int y) {
    const int dx = x < 16 ? 15 - x : x - 16, dy = y < 16 ? 15 - y : y - 16;
    const bool arm = (dx <= 0 && dy >= 3 && dy <= 13) || (dy <= 0 && dx >= 3 && dx <= 13);
    return arm ? 0xFFFFFFFFu : 0u;
  });
  // The target helpers (white on clear, tinted by the nodes): a frame of
  // four corner brackets, and the border pointer, a wedge pointing up.
  ok = ok && WriteTga(dir + "/interface/helper_frame.tga", 64, [](int x, int y) {
    const int dx = x < 32 ? x : 63 - x, dy = y < 32 ? y : 63 - y;
    const bool bracket = (dx < 3 && dy < 18) || (dy < 3 && dx < 18);
    return bracket ? 0xFFFFFFFFu : 0u;
  });
  ok = ok && WriteTga(dir + "/interface/helper_pointer.tga", 32, [](int x, int y) {
    const int across = x < 16 ? 15 - x : x - 16;
    return y >= 4 && y < 28 && across * 2 <= y - 4 ? 0xFFFFFFFFu : 0u;
  });
  ok = ok && WriteTga(dir + "/interface/hud_bar.tga", 32, [](int, int y) {
    const uint32_t v = 0xC0u + uint32_t(y) * 2;
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
  // The menu's screen noise: three frames of white grain on clear.
  for (uint32_t frame = 0; frame < 3 && ok; ++frame)
    ok = WriteTga(dir + "/interface/noise_" + std::to_string(frame) + ".tga", 64, [frame](int x, int y) {
      uint32_t h = uint32_t(x) * 2246822519u + uint32_t(y) * 3266489917u + frame * 668265263u;
      h = (h ^ (h >> 15)) * 2654435761u;
      const uint32_t v = (h >> 24) & 0xFF;
      return v << 24 | 0xFFFFFFu;
    });
  // The radar (white on clear, tinted by the nodes): its face, a disc with a
  // rim and a cross through the middle; the marker, a filled dot; and the
  // marker of the selected object, a ring.
  ok = ok && WriteTga(dir + "/interface/radar.tga", 64, [](int x, int y) {
    const int dx = 2 * x - 63, dy = 2 * y - 63, r2 = dx * dx + dy * dy;
    if (r2 > 63 * 63) return 0u;
    const bool line = r2 > 59 * 59 || dx == 1 || dx == -1 || dy == 1 || dy == -1;
    return line ? 0xFFFFFFFFu : 0x60FFFFFFu;
  });
  ok = ok && WriteTga(dir + "/interface/radar_marker.tga", 16, [](int x, int y) {
    const int dx = 2 * x - 15, dy = 2 * y - 15;
    return dx * dx + dy * dy <= 15 * 15 ? 0xFFFFFFFFu : 0u;
  });
  ok = ok && WriteTga(dir + "/interface/radar_selected.tga", 16, [](int x, int y) {
    const int dx = 2 * x - 15, dy = 2 * y - 15, r2 = dx * dx + dy * dy;
    return r2 <= 15 * 15 && r2 >= 9 * 9 ? 0xFFFFFFFFu : 0u;
  });
  // The heads-up lists' row body (a faint band with a lit left edge) and
  // their foot (the band over a lit bottom line).
  ok = ok && WriteTga(dir + "/interface/list_body.tga", 32, [](int x, int) {
    return x < 2 ? 0xFFFFFFFFu : 0x50FFFFFFu;
  });
  ok = ok && WriteTga(dir + "/interface/list_foot.tga", 32, [](int, int y) {
    return y < 27 ? 0x50FFFFFFu : 0xFFFFFFFFu;
  });
  ok = ok && WriteDds(dir + "/general/noise.dds", 64, [](int x, int y) {
    // A fixed pseudo-random grain, the same on every build.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    const uint32_t v = (h >> 24) & 0xFF;
    return v << 16 | v << 8 | v;
  });
  if (!ok) {
    std::fprintf(stderr, "make_textures: cannot write the textures under %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
