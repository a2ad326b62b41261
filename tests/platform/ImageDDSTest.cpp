// The DDS reader and the DXT block codecs: known texels, formats, mip
// chains and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DDSReader.h"
#include "render/TextureTestFiles.h"

namespace {

using platform::DecodeDXT;
using platform::ImageLevels;

// Channels are held as ints in r, g, b, a order, while the buffers under test store blue first.
// Ints let expected values be written as plain numbers and print as numbers rather than
// characters.
struct Texel {
  int r, g, b, a;
  bool operator==(const Texel&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so a failed comparison shows the four
// channels instead of raw bytes.
void PrintTo(const Texel& t, std::ostream* os) { *os << "(" << t.r << "," << t.g << "," << t.b << "," << t.a << ")"; }

// Reads one texel from tightly packed rows, where w is the image width in texels. Bytes 2, 1, 0, 3
// become r, g, b, a. With w = 4, texel (3, 3) starts at byte (3 * 4 + 3) * 4 = 60. Nothing is
// range checked.
Texel At(const std::vector<uint8_t>& bgra, UINT w, UINT x, UINT y) {
  const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
  return {p[2], p[1], p[0], p[3]};
}

// The blocks must cover the whole image, with partial blocks counted as full ones: 6x5 texels need
// 2x2 blocks.
std::vector<uint8_t> Decode(D3DFORMAT f, const std::vector<uint8_t>& blocks, UINT w = 4, UINT h = 4) {
  std::vector<uint8_t> out(size_t(w) * h * 4);
  DecodeDXT(f, blocks.data(), w, h, out.data());
  return out;
}

TEST(DXTDecodeTest, DXT1FourColourBlock) {
  // c0 red (0xF800) > c1 blue (0x001F); texels 0..3 take indices 0..3, the rest 0.
  auto px = Decode(D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00});
  EXPECT_EQ(At(px, 4, 0, 0), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(At(px, 4, 1, 0), (Texel{0, 0, 255, 255}));
  // 0xE4 is 11 10 01 00 in binary and is read from the low bits up, giving indices 0, 1, 2, 3.
  // Index 2 is two parts c0 to one part c1: red 2 * 255 / 3 = 170, blue 255 / 3 = 85.
  EXPECT_EQ(At(px, 4, 2, 0), (Texel{170, 0, 85, 255}));
  EXPECT_EQ(At(px, 4, 3, 0), (Texel{85, 0, 170, 255}));
  EXPECT_EQ(At(px, 4, 3, 3), (Texel{255, 0, 0, 255}));
}

TEST(DXTDecodeTest, DXT1ThreeColourBlockHasTransparentBlack) {
  // c0 blue (0x001F) <= c1 red (0xF800): index 2 is the mean, index 3 transparent.
  auto px = Decode(D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00});
  // The mean of 0 and 255 is rounded down to 127.
  EXPECT_EQ(At(px, 4, 2, 0), (Texel{127, 0, 127, 255}));
  EXPECT_EQ(At(px, 4, 3, 0), (Texel{0, 0, 0, 0}));
}

TEST(DXTDecodeTest, DXT3ExplicitAlpha) {
  // Alpha takes four bits per texel, low nibble first, and widens by 17: 8 becomes 136 and 15
  // becomes 255.
  std::vector<uint8_t> block = {0xF8, 0x00, 0, 0, 0, 0, 0, 0,      // texel 0 alpha 8, texel 1 alpha 15
                                0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0};  // green
  auto px = Decode(D3DFMT_DXT3, block);
  EXPECT_EQ(At(px, 4, 0, 0), (Texel{0, 255, 0, 136}));
  EXPECT_EQ(At(px, 4, 1, 0), (Texel{0, 255, 0, 255}));
  EXPECT_EQ(At(px, 4, 2, 0), (Texel{0, 255, 0, 0}));
}

TEST(DXTDecodeTest, DXT5InterpolatedAlpha) {
  // a0 255 > a1 0: eight values; texels 0..3 take alpha indices 0, 1, 2, 7.
  // Alpha bits (3 per texel): 0 | 1<<3 | 2<<6 | 7<<9 = 0x0E88.
  std::vector<uint8_t> block = {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0};
  auto px = Decode(D3DFMT_DXT5, block);
  EXPECT_EQ(At(px, 4, 0, 0), (Texel{0, 255, 0, 255}));
  EXPECT_EQ(At(px, 4, 1, 0), (Texel{0, 255, 0, 0}));
  // Index 2 is (6 * 255 + 1 * 0) / 7 = 218 and index 7 is (1 * 255 + 6 * 0) / 7 = 36, both rounded
  // down.
  EXPECT_EQ(At(px, 4, 2, 0), (Texel{0, 255, 0, 218}));
  EXPECT_EQ(At(px, 4, 3, 0), (Texel{0, 255, 0, 36}));
  // a0 0 <= a1 255: six values plus 0 and 255 at indices 6 and 7.
  block[0] = 0;
  block[1] = 255;
  px = Decode(D3DFMT_DXT5, block);
  // The index bits are unchanged, but the swapped end points select the other table: index 2 is
  // now (4 * 0 + 1 * 255) / 5 = 51.
  EXPECT_EQ(At(px, 4, 2, 0).a, 51);
  EXPECT_EQ(At(px, 4, 3, 0).a, 255);
}

TEST(DXTEncodeTest, TwoColourBlocksComeBackExactly) {
  const UINT w = 6, h = 5;  // partial blocks at the right and bottom
  std::vector<uint8_t> bgra(w * h * 4);
  for (UINT i = 0; i < w * h; ++i) {
    // A checkerboard of pure red and pure blue puts both colours in every block, even the 2x1
    // texels of the last one. Both are exact in 5:6:5, so a lossy codec can still return them
    // unchanged.
    bool red = (i % w + i / w) % 2 == 0;
    bgra[i * 4 + 2] = red ? 255 : 0;
    bgra[i * 4] = red ? 0 : 255;
    bgra[i * 4 + 3] = 255;
  }
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
    auto blocks = platform::EncodeDXT(f, bgra.data(), w, h);
    // For a DXT format FormatBytes counts the bytes of one block, not of one texel.
    EXPECT_EQ(blocks.size(), size_t(2 * 2 * platform::FormatBytes(f)));
    EXPECT_EQ(Decode(f, blocks, w, h), bgra) << f;
  }
}

TEST(DXTEncodeTest, DXT1KeepsCutOutAlphaAndDXT5KeepsAlphaSteps) {
  auto bgra = vltest::PatternBGRA(4, 4);
  bgra[3] = 0;  // texel 0 transparent
  auto dxt1 = Decode(D3DFMT_DXT1, platform::EncodeDXT(D3DFMT_DXT1, bgra.data(), 4, 4));
  EXPECT_EQ(At(dxt1, 4, 0, 0).a, 0);
  EXPECT_EQ(At(dxt1, 4, 1, 0).a, 255);
  for (UINT i = 0; i < 16; ++i) bgra[i * 4 + 3] = uint8_t(i * 17);
  auto dxt5 = Decode(D3DFMT_DXT5, platform::EncodeDXT(D3DFMT_DXT5, bgra.data(), 4, 4));
  // Eight alpha values from 0 to 255 lie about 36.4 apart, so the nearest is at most about 18.2
  // away; 19 leaves room for rounding.
  for (UINT i = 0; i < 16; ++i) EXPECT_NEAR(At(dxt5, 4, i % 4, i / 4).a, int(i * 17), 19) << i;
}

TEST(DDSReaderTest, FormatsAndMipChains) {
  const struct {
    D3DFORMAT format;
    UINT levels;
  } cases[] = {{D3DFMT_DXT1, 4}, {D3DFMT_DXT3, 1}, {D3DFMT_DXT5, 2}, {D3DFMT_A8R8G8B8, 3}, {D3DFMT_X8R8G8B8, 1},
               {D3DFMT_R8G8B8, 1}, {D3DFMT_R5G6B5, 4}, {D3DFMT_A1R5G5B5, 1}, {D3DFMT_A4R4G4B4, 2}};
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> levels;
    UINT w = 8, h = 8;
    // Each level is filled with its own number. The 4x4, 2x2 and 1x1 levels of DXT1 are all one
    // 8-byte block, so only the fill tells them apart.
    for (UINT i = 0; i < c.levels; ++i, w /= 2, h /= 2)
      levels.push_back(std::vector<uint8_t>(platform::FormatPitch(c.format, w) * platform::FormatRows(c.format, h),
                                            uint8_t(i + 1)));
    std::string file = vltest::MakeDDS(c.format, 8, 8, levels);
    ImageLevels img;
    std::string error;
    ASSERT_TRUE(platform::ReadDDS(reinterpret_cast<const uint8_t*>(file.data()), file.size(), img, &error))
        << c.format << ": " << error;
    EXPECT_EQ(img.format, c.format);
    EXPECT_EQ(img.width, 8u);
    ASSERT_EQ(img.levels.size(), c.levels) << c.format;
    // The last level is the telling one: its position depends on the sizes of all levels before
    // it.
    EXPECT_EQ(img.levels.back(), levels.back()) << c.format;
  }
}

TEST(DDSReaderTest, SixteenBitTexelsExpandToEightBits) {
  std::vector<uint8_t> level = {0x00, 0xF8, 0xE0, 0x07};  // R5G6B5 red, green
  std::vector<uint8_t> bgra;
  ASSERT_TRUE(platform::LevelToBGRA(D3DFMT_R5G6B5, level.data(), 2, 1, bgra));
  EXPECT_EQ(At(bgra, 2, 0, 0), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(At(bgra, 2, 1, 0), (Texel{0, 255, 0, 255}));
  std::vector<uint8_t> back;
  // Full-range channels survive the way back to 5:6:5, so the bytes must match exactly.
  ASSERT_TRUE(platform::BGRAToLevel(D3DFMT_R5G6B5, bgra.data(), 2, 1, back));
  EXPECT_EQ(back, level);
  level = {0x0F, 0x80};  // A4R4G4B4: alpha 8, blue 15
  ASSERT_TRUE(platform::LevelToBGRA(D3DFMT_A4R4G4B4, level.data(), 1, 1, bgra));
  EXPECT_EQ(At(bgra, 1, 0, 0), (Texel{0, 0, 255, 136}));
}

TEST(DDSReaderTest, DamagedFilesAreRefused) {
  std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(32, 0)};
  const std::string good = vltest::MakeDDS(D3DFMT_DXT1, 8, 8, levels);
  // Copies the good file and overwrites one 32-bit field. Offsets count from the start of the
  // file, including the four magic bytes, so height is at 12 and width at 16.
  auto variant = [&](size_t at, uint32_t v) {
    std::string s = good;
    vltest::PutU32(s, at, v);
    return s;
  };
  std::string withCube = variant(112, 0x200);
  // The code is stored little-endian, so adding one to the top byte changes its last character.
  std::string unknownFourCC = variant(84, 0x31545844 + 0x01000000);  // "DXT2"
  const struct {
    std::string name, file;
  } cases[] = {
      {"empty", ""},
      {"no magic", "XXXX" + good.substr(4)},
      {"short header", good.substr(0, 100)},
      {"truncated data", good.substr(0, good.size() - 1)},
      {"zero width", variant(16, 0)},
      {"huge height", variant(12, 1u << 20)},
      {"bad header size", variant(4, 100)},
      {"cube map", withCube},
      {"unknown format", unknownFourCC},
  };
  for (const auto& c : cases) {
    ImageLevels img;
    std::string error;
    EXPECT_FALSE(platform::ReadDDS(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), img, &error))
        << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // A mip chain cut short keeps its complete levels.
  levels.push_back(std::vector<uint8_t>(8, 0));
  // The levels take 32 and 8 bytes. Losing 4 bytes damages only the second, so one level remains.
  std::string chain = vltest::MakeDDS(D3DFMT_DXT1, 8, 8, levels);
  chain.resize(chain.size() - 4);
  ImageLevels img;
  ASSERT_TRUE(platform::ReadDDS(reinterpret_cast<const uint8_t*>(chain.data()), chain.size(), img, nullptr));
  EXPECT_EQ(img.levels.size(), 1u);
}

}  // namespace

namespace {

// Bounded fuzzing of the reader: every mutated file is refused or read
// within its data (AddressSanitizer watches), and what is read decodes.
TEST(DDSReaderTest, MutatedFilesAreRefusedOrReadWithinTheirData) {
  std::vector<std::vector<uint8_t>> levels;
  for (UINT side = 8; side >= 1; side /= 2)
    levels.push_back(std::vector<uint8_t>(
        platform::FormatPitch(D3DFMT_DXT5, side) * platform::FormatRows(D3DFMT_DXT5, side), 0x5A));
  const std::string seeds[] = {vltest::MakeDDS(D3DFMT_DXT5, 8, 8, levels),
                               vltest::MakeDDS(D3DFMT_R5G6B5, 4, 2, {std::vector<uint8_t>(16, 0x33)})};
  // A fixed start value makes every run produce the same files, so a failing round can be
  // repeated.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::string file = seeds[round % 2];
    for (int k = 0, n = 1 + next() % 4; k < n; ++k) {
      const size_t at = next() % file.size();
      // Header fields matter most: bytes are set to edge values as often as to random ones.
      static const uint8_t kEdges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
      file[at] = char(next() % 2 ? kEdges[next() % 5] : uint8_t(next()));
    }
    // The new length runs from 0 to one less than the old, so the reader may also be given an
    // empty buffer.
    if (next() % 4 == 0) file.resize(next() % file.size());
    std::vector<uint8_t> heap(file.begin(), file.end());  // exactly the file's bytes, for the sanitizer
    platform::ImageLevels img;
    // Refusal is a valid outcome; only accepted files go on to the checks below.
    if (!platform::ReadDDS(heap.data(), heap.size(), img, nullptr)) continue;
    ASSERT_FALSE(img.levels.empty());
    std::vector<uint8_t> bgra;
    // Decoding with the reported size would run past the level's data if the reader had accepted
    // dimensions that its bytes do not cover.
    EXPECT_TRUE(platform::LevelToBGRA(img.format, img.levels[0].data(), img.width, img.height, bgra));
  }
}

}  // namespace
