// Textures and image information from files: every file kind, format
// requests, mip chains, colour keys and damaged files, on the recording
// device; DXT files drawn on the OpenGL back end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/DDSReader.h"
#include "platform/RecordingDevice.h"
#include "platform/d3dx9tex.h"
#include "render/TextureTestFiles.h"
#include "support/TestSupport.h"
#include "tests/platform/GLTestDevice.h"

namespace {

class ImageD3DXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = platform::CreateRecordingDirect3D(log_);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev_), D3D_OK);
  }
  void TearDown() override {
    SafeRelease(dev_);
    SafeRelease(d3d_);
  }
  HRESULT Load(const std::string& name, IDirect3DTexture9** tex, D3DFORMAT format = D3DFMT_UNKNOWN,
               UINT mips = 1, D3DCOLOR key = 0, D3DXIMAGE_INFO* info = nullptr, UINT w = 0, UINT h = 0) {
    return D3DXCreateTextureFromFileExA(dev_, dir_.File(name).c_str(), w, h, mips, 0, format, D3DPOOL_MANAGED,
                                        D3DX_DEFAULT, D3DX_DEFAULT, key, info, nullptr, tex);
  }
  // Level pixels as B, G, R, A (the texture must be A8R8G8B8 or X8R8G8B8).
  std::vector<uint8_t> Pixels(IDirect3DTexture9* tex, UINT level = 0) {
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(level, &d);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint8_t> out(size_t(d.Width) * d.Height * 4);
    for (UINT y = 0; y < d.Height; ++y)
      std::memcpy(&out[size_t(y) * d.Width * 4], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, d.Width * 4);
    tex->UnlockRect(level);
    return out;
  }
  D3DSURFACE_DESC Desc(IDirect3DTexture9* tex, UINT level = 0) {
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(level, &d);
    return d;
  }

  vltest::TempDir dir_;
  std::shared_ptr<platform::RecordingLog> log_ = std::make_shared<platform::RecordingLog>();
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

TEST_F(ImageD3DXTest, EveryFileKindLoadsWithItsInformation) {
  const auto px = vltest::PatternBGRA(8, 4);
  const struct {
    std::string kind;
    bool alpha;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT format;
    int tolerance;
  } cases[] = {{"bmp", false, D3DXIFF_BMP, D3DFMT_X8R8G8B8, 0},
               {"png", true, D3DXIFF_PNG, D3DFMT_A8R8G8B8, 0},
               {"tga", false, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 0},
               {"jpg", false, D3DXIFF_JPG, D3DFMT_X8R8G8B8, 40}};
  for (const auto& c : cases) {
    const std::string name = "image." + c.kind;
    ASSERT_TRUE(vltest::WriteImage(dir_.File(name), c.kind, 8, 4, px, c.alpha));
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(dir_.File(name).c_str(), &info), D3D_OK) << c.kind;
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Height, 4u);
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
    EXPECT_EQ(info.Format, c.format) << c.kind;
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(Load(name, &tex), D3D_OK) << c.kind;
    EXPECT_EQ(Desc(tex).Format, c.format);
    auto got = Pixels(tex);
    for (size_t i = 0; i < got.size(); ++i)
      if (i % 4 != 3) {
        ASSERT_NEAR(got[i], px[i], c.tolerance) << c.kind << " byte " << i;
      }
    tex->Release();
  }
}

TEST_F(ImageD3DXTest, DDSKeepsItsBlocksAndLevels) {
  std::vector<std::vector<uint8_t>> levels = {vltest::SolidDXT1(8, 8, 0xF800), vltest::SolidDXT1(4, 4, 0x07E0),
                                              vltest::SolidDXT1(2, 2, 0x001F)};
  vltest::WriteBytes(dir_.File("three.dds"), vltest::MakeDDS(D3DFMT_DXT1, 8, 8, levels));
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(Load("three.dds", &tex, D3DFMT_UNKNOWN, D3DX_FROM_FILE, 0, &info), D3D_OK);
  EXPECT_EQ(info.MipLevels, 3u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  EXPECT_EQ(tex->GetLevelCount(), 3u);
  EXPECT_EQ(Desc(tex).Format, D3DFMT_DXT1);
  for (UINT level = 0; level < 3; ++level) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(lr.pBits, levels[level].data(), levels[level].size()), 0) << level;
    tex->UnlockRect(level);
  }
  tex->Release();
  // Asked for 32-bit texels, the blocks are decoded; the full chain is made.
  ASSERT_EQ(Load("three.dds", &tex, D3DFMT_A8R8G8B8, 0), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 4u);
  EXPECT_EQ(Pixels(tex, 0)[2], 255);  // red
  EXPECT_EQ(Pixels(tex, 1)[1], 255);  // green, from the file's level
  EXPECT_EQ(Pixels(tex, 2)[0], 255);  // blue
  EXPECT_EQ(Pixels(tex, 3)[0], 255);  // halved from the blue level
  tex->Release();
}

// A DDS file whose chain ends early keeps its complete levels (the rest of
// a full chain is halved from the last); one cut inside its first level is damaged.
TEST_F(ImageD3DXTest, ADDSChainCutShortKeepsItsCompleteLevels) {
  const std::vector<std::vector<uint8_t>> levels = {vltest::SolidDXT1(8, 8, 0xF800), vltest::SolidDXT1(4, 4, 0x07E0),
                                                    vltest::SolidDXT1(2, 2, 0x001F)};
  const std::string dds = vltest::MakeDDS(D3DFMT_DXT1, 8, 8, levels);
  vltest::WriteBytes(dir_.File("short.dds"), dds.substr(0, dds.size() - 1));
  vltest::WriteBytes(dir_.File("cut.dds"), dds.substr(0, 128 + levels[0].size() - 1));
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(Load("short.dds", &tex, D3DFMT_UNKNOWN, D3DX_FROM_FILE, 0, &info), D3D_OK);
  EXPECT_EQ(info.MipLevels, 2u);
  ASSERT_EQ(tex->GetLevelCount(), 2u);
  for (UINT level : {0u, 1u}) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(lr.pBits, levels[level].data(), levels[level].size()), 0) << level;
    tex->UnlockRect(level);
  }
  tex->Release();
  ASSERT_EQ(Load("short.dds", &tex, D3DFMT_A8R8G8B8, 0), D3D_OK);
  ASSERT_EQ(tex->GetLevelCount(), 4u);
  EXPECT_EQ(Pixels(tex, 1)[1], 255);  // green, from the file
  EXPECT_EQ(Pixels(tex, 2)[1], 255);  // halved from the green level
  tex->Release();
  tex = nullptr;
  EXPECT_EQ(Load("cut.dds", &tex), D3DXERR_INVALIDDATA);
  EXPECT_EQ(tex, nullptr);
}

TEST_F(ImageD3DXTest, PlainImagesAreCompressedAndHalvedOnRequest) {
  auto px = vltest::PatternBGRA(4, 4);
  ASSERT_TRUE(vltest::WriteImage(dir_.File("p.bmp"), "bmp", 4, 4, px));
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(Load("p.bmp", &tex, D3DFMT_DXT1, 0), D3D_OK);
  EXPECT_EQ(Desc(tex).Format, D3DFMT_DXT1);
  EXPECT_EQ(tex->GetLevelCount(), 3u);
  EXPECT_TRUE(log_->Contains(platform::CallText("CreateTexture", 4, 4, 3, 0, D3DFMT_DXT1, D3DPOOL_MANAGED)));
  tex->Release();
  // The last level is the mean of the whole image.
  ASSERT_EQ(Load("p.bmp", &tex, D3DFMT_A8R8G8B8, 0), D3D_OK);
  auto last = Pixels(tex, 2);
  EXPECT_NEAR(last[2], 128, 1);
  EXPECT_NEAR(last[1], 128, 1);
  EXPECT_EQ(last[0], 64);
  tex->Release();
  // A size of its own is resampled.
  ASSERT_EQ(Load("p.bmp", &tex, D3DFMT_R5G6B5, 1, 0, nullptr, 2, 2), D3D_OK);
  EXPECT_EQ(Desc(tex).Width, 2u);
  EXPECT_EQ(Desc(tex).Format, D3DFMT_R5G6B5);
  tex->Release();
}

TEST_F(ImageD3DXTest, ColourKeyMakesTransparentBlack) {
  std::vector<uint8_t> px = {0, 0, 255, 255, 255, 0, 255, 255};  // red, magenta
  ASSERT_TRUE(vltest::WriteImage(dir_.File("k.png"), "png", 2, 1, px));
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(Load("k.png", &tex, D3DFMT_A8R8G8B8, 1, 0xFFFF00FF), D3D_OK);
  auto got = Pixels(tex);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  tex->Release();
}

// A 16-colour paletted bitmap of 4 or 8 bits a pixel, plain or run-length
// coded as common tools write it: each row (bottom-up) in runs of one index,
// its last four pixels in absolute mode, then an end of line; an end of
// bitmap closes the data. index holds the rows top-down.
std::string IndexedBmp(int bits, bool rle, int w, int h, const std::vector<uint8_t>& index) {
  auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  auto nibbles = [&](std::string& s, const uint8_t* p, int n) {  // high nibble first
    for (int i = 0; i < n; i += 2) s += char(p[i] << 4 | (i + 1 < n ? p[i + 1] : 0));
  };
  std::string data;
  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* row = &index[size_t(y) * w];
    if (!rle) {
      const size_t start = data.size();
      if (bits == 8) data.append(reinterpret_cast<const char*>(row), size_t(w));
      else nibbles(data, row, w);
      data.resize(start + (size_t(w) * bits + 31) / 32 * 4, '\0');
      continue;
    }
    int x = 0;
    for (int end = w - 4; x < end;) {
      int n = 1;
      while (x + n < end && row[x + n] == row[x]) ++n;
      data += char(n), data += char(bits == 8 ? row[x] : row[x] << 4 | row[x]);
      x += n;
    }
    data += '\0', data += char(4);  // absolute: four indexes, a whole number of words
    if (bits == 8) data.append(reinterpret_cast<const char*>(row + x), 4);
    else nibbles(data, row + x, 4);
    data += '\0', data += '\0';
  }
  if (rle) data += '\0', data += '\1';
  std::string palette;
  for (uint32_t i = 0; i < 16; ++i) u32(palette, (i * 16) | (255 - i * 16) << 8 | ((i * 37) & 0xFF) << 16);
  std::string s = "BM";
  const uint32_t offset = 14 + 40 + uint32_t(palette.size());
  u32(s, offset + uint32_t(data.size())), u32(s, 0), u32(s, offset);
  u32(s, 40), u32(s, uint32_t(w)), u32(s, uint32_t(h)), u16(s, 1), u16(s, uint32_t(bits));
  u32(s, rle ? (bits == 8 ? 1 : 2) : 0), u32(s, uint32_t(data.size())), u32(s, 2835), u32(s, 2835), u32(s, 16), u32(s, 0);
  return s + palette + data;
}

// Run-length bitmaps of 4 and 8 bits a pixel load with the pixels of the
// plain bitmap of the same indexes.
TEST_F(ImageD3DXTest, RunLengthBitmapsLoadAsTheirPlainTwins) {
  const int w = 13, h = 7;
  std::vector<uint8_t> index(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) index[size_t(y) * w + x] = uint8_t((x / 3 + y) % 16);
  for (int bits : {4, 8}) {
    SCOPED_TRACE(bits);
    dir_.Write("plain.bmp", IndexedBmp(bits, false, w, h, index));
    dir_.Write("rle.bmp", IndexedBmp(bits, true, w, h, index));
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(dir_.File("rle.bmp").c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, UINT(w));
    EXPECT_EQ(info.Height, UINT(h));
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    IDirect3DTexture9 *plain = nullptr, *rle = nullptr;
    ASSERT_EQ(Load("plain.bmp", &plain), D3D_OK);
    ASSERT_EQ(Load("rle.bmp", &rle), D3D_OK);
    EXPECT_EQ(Desc(rle).Format, D3DFMT_X8R8G8B8);
    const auto want = Pixels(plain), got = Pixels(rle);
    EXPECT_EQ(got, want);
    // Not two equal failures: the bottom-right pixel is palette entry (4 + 6) % 16.
    const uint8_t* last = &want[want.size() - 4];
    EXPECT_EQ(last[0], 10 * 16);
    EXPECT_EQ(last[1], 255 - 10 * 16);
    EXPECT_EQ(last[2], (10 * 37) & 0xFF);
    plain->Release();
    rle->Release();
  }
}

// A run-length bitmap whose bits a pixel are not its compression's (8 for
// run-length 8, 4 for run-length 4) is damaged: neither read nor loaded.
TEST_F(ImageD3DXTest, ARunLengthBitmapWhoseBitsAPixelAreNotItsCompressionsIsRefused) {
  const int w = 13, h = 7;
  const std::vector<uint8_t> index(size_t(w) * h, 3);
  const struct {
    int coded;  // the bits a pixel its data is coded in (and its compression)
    int told;   // the bits a pixel its header tells
  } cases[] = {{8, 4}, {4, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coded);
    std::string bmp = IndexedBmp(c.coded, true, w, h, index);
    bmp[28] = char(c.told);
    dir_.Write("rle.bmp", bmp);
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileA(dir_.File("rle.bmp").c_str(), &info), D3DXERR_INVALIDDATA);
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(Load("rle.bmp", &tex), D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
  }
}

TEST_F(ImageD3DXTest, MissingAndDamagedFilesFail) {
  auto px = vltest::PatternBGRA(16, 16);
  ASSERT_TRUE(vltest::WriteImage(dir_.File("good.jpg"), "jpg", 16, 16, px));
  std::string jpg = dir_.Read("good.jpg");
  dir_.Write("cut.jpg", jpg.substr(0, 30));
  dir_.Write("noise.bmp", "BM this is not a bitmap");
  dir_.Write("text.dds", "DDS short");
  for (const char* name : {"missing.dds", "cut.jpg", "noise.bmp", "text.dds"}) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(Load(name, &tex), D3DXERR_INVALIDDATA) << name;
    EXPECT_EQ(tex, nullptr);
  }
  D3DXIMAGE_INFO info{};
  EXPECT_EQ(D3DXGetImageInfoFromFileA(dir_.File("missing.bmp").c_str(), &info), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, dir_.File("good.jpg").c_str(), nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(log_->Count("CreateTexture("), 0u);
}

// A JPEG whose Huffman table counts 16 x 255 codes (4,080 symbols) where
// at most 256 fit: a reader that trusts the counts writes past its table.
std::string OverfullHuffmanJpeg() {
  std::string s = "\xFF\xD8\xFF\xC4";
  const size_t length = 2 + 1 + 16 + 16 * 255;
  s += char(length >> 8);
  s += char(length & 0xFF);
  s += '\0';  // DC table 0
  s += std::string(16, '\xFF');
  s += std::string(16 * 255, '\x01');
  return s + "\xFF\xD9";
}

// A TGA header: run-length true colour when rle, of the given size and bits a pixel.
std::string TgaHeader(bool rle, uint16_t w, uint16_t h, uint8_t bits) {
  std::string s(18, '\0');
  s[2] = char(rle ? 10 : 2);
  s[12] = char(w & 0xFF), s[13] = char(w >> 8);
  s[14] = char(h & 0xFF), s[15] = char(h >> 8);
  s[16] = char(bits);
  return s;
}

TEST_F(ImageD3DXTest, FilesTooSmallForTheirImageAreDamaged) {
  auto px = vltest::PatternBGRA(64, 64);
  ASSERT_TRUE(vltest::WriteImage(dir_.File("full.tga"), "tga", 64, 64, px));  // run-length coded
  ASSERT_TRUE(vltest::WriteImage(dir_.File("full.bmp"), "bmp", 64, 64, px));
  ASSERT_TRUE(vltest::WriteImage(dir_.File("full.png"), "png", 64, 64, px));
  ASSERT_TRUE(vltest::WriteImage(dir_.File("full.jpg"), "jpg", 64, 64, px));
  const std::string tga = dir_.Read("full.tga"), bmp = dir_.Read("full.bmp"), png = dir_.Read("full.png"),
                    jpg = dir_.Read("full.jpg");
  // 28 bytes declaring 8224 x 8224 run-length pixels: one packet per 128 pixels needs 2 MB at least.
  dir_.Write("huge-rle.tga", TgaHeader(true, 8224, 8224, 24) + std::string(10, '\x7F'));
  dir_.Write("cut-raw.tga", TgaHeader(false, 64, 64, 24) + std::string(64 * 63 * 3, '\x40'));
  dir_.Write("cut.tga", tga.substr(0, 18 + 10));
  // Run-length pixel data ending early: the header is whole, the pixels are not.
  dir_.Write("half.tga", tga.substr(0, tga.size() / 2));
  dir_.Write("short.tga", tga.substr(0, tga.size() - 1));
  dir_.Write("cut.bmp", bmp.substr(0, bmp.size() - 64 * 3));
  dir_.Write("cut.png", png.substr(0, png.size() / 2));
  dir_.Write("cut-data.jpg", jpg.substr(0, jpg.size() / 2));
  dir_.Write("huffman.jpg", OverfullHuffmanJpeg());
  ASSERT_EQ(dir_.Read("huge-rle.tga").size(), 28u);
  ASSERT_EQ(dir_.Read("huffman.jpg").size(), 4105u);
  const struct {
    const char* name;
    bool headerReadable;  // whether the header alone tells the damage
  } cases[] = {{"huge-rle.tga", false}, {"cut-raw.tga", false}, {"cut.tga", false},     {"cut.bmp", false},
               {"cut.png", true},       {"cut-data.jpg", true}, {"huffman.jpg", false},
               {"half.tga", true},      {"short.tga", true}};
  for (const auto& c : cases) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileA(dir_.File(c.name).c_str(), &info), c.headerReadable ? D3D_OK : D3DXERR_INVALIDDATA)
        << c.name;
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(Load(c.name, &tex), D3DXERR_INVALIDDATA) << c.name;
    EXPECT_EQ(tex, nullptr);
  }
  EXPECT_EQ(log_->Count("CreateTexture("), 0u);
  // The whole files still load.
  for (const char* name : {"full.tga", "full.bmp", "full.png", "full.jpg"}) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(Load(name, &tex), D3D_OK) << name;
    SafeRelease(tex);
  }
}

TEST_F(ImageD3DXTest, ImagesAboveThePixelBudgetAreRefused) {
  auto px = vltest::PatternBGRA(16, 16);
  ASSERT_TRUE(vltest::WriteImage(dir_.File("small.jpg"), "jpg", 16, 16, px));
  std::string jpg = dir_.Read("small.jpg");
  const size_t sof = jpg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Frame header: marker, length, precision, then height and width (big-endian).
  const auto declare = [&](uint16_t w, uint16_t h) {
    std::string s = jpg;
    s[sof + 5] = char(h >> 8), s[sof + 6] = char(h & 0xFF);
    s[sof + 7] = char(w >> 8), s[sof + 8] = char(w & 0xFF);
    return s;
  };
  dir_.Write("wide.jpg", declare(16384, 8192));  // 2 x the budget of 8192 x 8192
  dir_.Write("square.jpg", declare(8193, 8193));
  for (const char* name : {"wide.jpg", "square.jpg"}) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileA(dir_.File(name).c_str(), &info), D3DXERR_INVALIDDATA) << name;
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(Load(name, &tex), D3DXERR_INVALIDDATA) << name;
  }
  // At the budget the header is accepted (the data, cut short for that size, is not).
  dir_.Write("edge.jpg", declare(8192, 8192));
  D3DXIMAGE_INFO info{};
  EXPECT_EQ(D3DXGetImageInfoFromFileA(dir_.File("edge.jpg").c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Width, 8192u);
}

// A saved surface is a whole 24-bit file: its header gives the file's and
// the pixels' sizes (rows padded to four bytes), and it loads back as it was.
TEST_F(ImageD3DXTest, ASavedSurfaceIsAWholeBitmapFile) {
  for (UINT width : {1u, 3u, 4u}) {
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(width, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 2; ++y)
      for (UINT x = 0; x < width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            0xFF000000u | (x * 40 + 10) << 16 | (y * 100 + 20) << 8 | 30;
    s->UnlockRect();
    const std::string name = dir_.File("shot" + std::to_string(width) + ".bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(name.c_str(), D3DXIFF_BMP, s, nullptr, nullptr), D3D_OK);
    SafeRelease(s);
    const std::string file = dir_.Read("shot" + std::to_string(width) + ".bmp");
    const auto field = [&](size_t at) {
      return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 | uint32_t(uint8_t(file[at + 2])) << 16 |
             uint32_t(uint8_t(file[at + 3])) << 24;
    };
    const uint32_t row = (width * 3 + 3) / 4 * 4;
    EXPECT_EQ(field(2), file.size()) << width;
    EXPECT_EQ(field(34), row * 2) << width;
    EXPECT_EQ(file.size(), 54 + row * 2) << width;
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(Load("shot" + std::to_string(width) + ".bmp", &tex, D3DFMT_A8R8G8B8), D3D_OK) << width;
    const std::vector<uint8_t> px = Pixels(tex);
    for (UINT y = 0; y < 2; ++y)
      for (UINT x = 0; x < width; ++x) {
        const uint8_t* p = &px[(size_t(y) * width + x) * 4];
        EXPECT_EQ(p[2], x * 40 + 10) << width << " " << x << "," << y;
        EXPECT_EQ(p[1], y * 100 + 20) << width << " " << x << "," << y;
        EXPECT_EQ(p[0], 30) << width << " " << x << "," << y;
      }
    SafeRelease(tex);
  }
}

class ImageGLTest : public vltest::GLDeviceFixture {};

// A DXT file drawn on the OpenGL back end: block-compressed where the GL has
// it, decoded to 32-bit texels otherwise; the colours are the same.
TEST_F(ImageGLTest, DXTFilesDrawTheirColours) {
  vltest::TempDir dir;
  auto px = vltest::PatternBGRA(8, 8, 0);
  for (UINT i = 0; i < 64; ++i) {  // left half red, right half green
    bool left = i % 8 < 4;
    px[i * 4] = 0, px[i * 4 + 1] = left ? 0 : 255, px[i * 4 + 2] = left ? 255 : 0, px[i * 4 + 3] = 255;
  }
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT5}) {
    vltest::WriteBytes(dir.File("t.dds"), vltest::MakeDDS(f, 8, 8, {platform::EncodeDXT(f, px.data(), 8, 8)}));
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(dev_, dir.File("t.dds").c_str(), &tex), D3D_OK);
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(0, &d);
    EXPECT_TRUE(d.Format == f || d.Format == D3DFMT_A8R8G8B8);
    dev_->SetTexture(0, tex);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    struct V {
      float x, y, z, rhw;
      D3DCOLOR c;
      float u, v;
    } v[4] = {{0, 0, 0.5f, 1, ~0u, 0, 0}, {64, 0, 0.5f, 1, ~0u, 1, 0}, {0, 64, 0.5f, 1, ~0u, 0, 1},
              {64, 64, 0.5f, 1, ~0u, 1, 1}};
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->BeginScene();
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    dev_->EndScene();
    EXPECT_RGB(Pixel(10, 30), 255, 0, 0);
    EXPECT_RGB(Pixel(54, 30), 0, 255, 0);
    dev_->SetTexture(0, nullptr);
    tex->Release();
  }
}

}  // namespace
