#include "platform/d3dx9tex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/ImageFile.h"
#include "platform/d3d9state.h"

namespace {

using platform::ImageInfo;
using platform::ImageLevels;
using platform::ImageLevelViews;

bool CanEncode(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: case D3DFMT_DXT1: case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      return true;
    default: return false;
  }
}

void FillInfo(const ImageInfo& ii, D3DXIMAGE_INFO* info) {
  if (!info) return;
  *info = {ii.width, ii.height, 1, ii.levels, ii.format, D3DRTYPE_TEXTURE, D3DXIMAGE_FILEFORMAT(ii.kind)};
}

// Bilinear resampling of 32-bit pixels.
std::vector<uint8_t> Resize(const std::vector<uint8_t>& src, UINT sw, UINT sh, UINT dw, UINT dh) {
  std::vector<uint8_t> out(size_t(dw) * dh * 4);
  for (UINT y = 0; y < dh; ++y) {
    float fy = std::max(0.0f, (y + 0.5f) * sh / dh - 0.5f);
    UINT y0 = std::min(UINT(fy), sh - 1), y1 = std::min(y0 + 1, sh - 1);
    float ty = fy - float(y0);
    for (UINT x = 0; x < dw; ++x) {
      float fx = std::max(0.0f, (x + 0.5f) * sw / dw - 0.5f);
      UINT x0 = std::min(UINT(fx), sw - 1), x1 = std::min(x0 + 1, sw - 1);
      float tx = fx - float(x0);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](UINT xx, UINT yy) { return float(src[(size_t(yy) * sw + xx) * 4 + c]); };
        float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        out[(size_t(y) * dw + x) * 4 + c] = uint8_t(top + (bottom - top) * ty + 0.5f);
      }
    }
  }
  return out;
}

// The next mip level: the mean of each 2 x 2 square.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& src, UINT sw, UINT sh, UINT dw, UINT dh) {
  std::vector<uint8_t> out(size_t(dw) * dh * 4);
  for (UINT y = 0; y < dh; ++y)
    for (UINT x = 0; x < dw; ++x) {
      UINT xs[2] = {std::min(2 * x, sw - 1), std::min(2 * x + 1, sw - 1)};
      UINT ys[2] = {std::min(2 * y, sh - 1), std::min(2 * y + 1, sh - 1)};
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (UINT yy : ys)
          for (UINT xx : xs) sum += src[(size_t(yy) * sw + xx) * 4 + c];
        out[(size_t(y) * dw + x) * 4 + c] = uint8_t((sum + 2) / 4);
      }
    }
  return out;
}

void ApplyColorKey(std::vector<uint8_t>& bgra, D3DCOLOR key) {
  if (key == 0) return;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    uint32_t c = uint32_t(bgra[i]) | uint32_t(bgra[i + 1]) << 8 | uint32_t(bgra[i + 2]) << 16 |
                 uint32_t(bgra[i + 3]) << 24;
    if (c == key) std::memset(&bgra[i], 0, 4);
  }
}

bool CopyLevel(IDirect3DTexture9* tex, UINT level, D3DFORMAT f, UINT w, UINT h, const uint8_t* data) {
  D3DLOCKED_RECT lr{};
  // Every row of the level is written below, so its former contents need not be kept.
  if (FAILED(tex->LockRect(level, &lr, nullptr, D3DLOCK_DISCARD))) return false;
  const UINT row = platform::FormatPitch(f, w), rows = platform::FormatRows(f, h);
  const UINT bytes = std::min<UINT>(row, UINT(lr.Pitch));
  for (UINT r = 0; r < rows; ++r)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(r) * UINT(lr.Pitch), data + size_t(r) * row, bytes);
  tex->UnlockRect(level);
  return true;
}

// Fills every level of the texture from the image.
bool FillLevels(IDirect3DTexture9* tex, const ImageLevelViews& img, D3DFORMAT f, UINT w, UINT h, D3DCOLOR key) {
  const bool sameSize = w == img.width && h == img.height;
  std::vector<uint8_t> bgra;  // pixels of level `have`
  int have = -1;
  UINT lw = w, lh = h, pw = w, ph = h;
  for (UINT i = 0; i < tex->GetLevelCount(); ++i) {
    const bool fromFile = sameSize && i < img.levels.size();
    std::vector<uint8_t> converted;
    const uint8_t* data = nullptr;
    if (fromFile && f == img.format && key == 0) {
      data = img.levels[i];
    } else {
      if (fromFile) {
        if (!platform::LevelToBGRA(img.format, img.levels[i], lw, lh, bgra)) return false;
        ApplyColorKey(bgra, key);
      } else if (i == 0) {
        std::vector<uint8_t> src;
        if (!platform::LevelToBGRA(img.format, img.levels[0], img.width, img.height, src)) return false;
        ApplyColorKey(src, key);
        bgra = Resize(src, img.width, img.height, w, h);
      } else {
        if (have != int(i) - 1) {  // the level above came straight from the file
          if (!platform::LevelToBGRA(img.format, img.levels[i - 1], pw, ph, bgra)) return false;
          ApplyColorKey(bgra, key);
        }
        bgra = Halve(bgra, pw, ph, lw, lh);
      }
      have = int(i);
      if (!platform::BGRAToLevel(f, bgra.data(), lw, lh, converted)) return false;
      data = converted.data();
    }
    if (!CopyLevel(tex, i, f, lw, lh, data)) return false;
    pw = lw;
    ph = lh;
    lw = std::max<UINT>(lw / 2, 1);
    lh = std::max<UINT>(lh / 2, 1);
  }
  return true;
}

// A regular file open for reading; closed when destroyed.
class OpenFile {
 public:
  explicit OpenFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    size_ = fd_ >= 0 ? uint64_t(st.st_size) : 0;
  }
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  // Reads n bytes from offset on; false when the file ends first or a read fails.
  bool ReadAt(uint64_t offset, void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      const ssize_t got = pread(fd_, p, n, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      offset += uint64_t(got);
      n -= size_t(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

constexpr size_t kDDSHeaderBytes = 128;

// Copies n bytes of a level into locked memory of the given pitch, row by row when it differs.
void CopyRows(const uint8_t* from, UINT row, UINT rows, uint8_t* to, UINT pitch) {
  if (pitch == row) {
    std::memcpy(to, from, size_t(row) * rows);
    return;
  }
  for (UINT r = 0; r < rows; ++r) std::memcpy(to + size_t(r) * pitch, from + size_t(r) * row, std::min(row, pitch));
}

// Fills every level of the texture with the level of a DDS file at the same
// place in its chain (offsets[i] in the file). The first level is read from
// the file straight into the level's memory; the smaller ones after it, when
// they follow one another in the file, are read with one call and copied in.
bool ReadLevels(IDirect3DTexture9* tex, OpenFile& in, const std::vector<size_t>& offsets, D3DFORMAT f, UINT w,
                UINT h) {
  const UINT levels = tex->GetLevelCount();
  if (levels > offsets.size()) return false;
  std::vector<size_t> bytes(levels);
  for (UINT i = 0, lw = w, lh = h; i < levels; ++i, lw = std::max<UINT>(lw / 2, 1), lh = std::max<UINT>(lh / 2, 1))
    bytes[i] = size_t(platform::FormatPitch(f, lw)) * platform::FormatRows(f, lh);
  bool together = levels > 2;
  for (UINT i = 1; i + 1 < levels && together; ++i) together = offsets[i + 1] == offsets[i] + bytes[i];
  std::unique_ptr<uint8_t[]> rest;
  if (together) {
    const size_t total = offsets[levels - 1] + bytes[levels - 1] - offsets[1];
    rest.reset(new uint8_t[total]);  // not cleared: read full below
    if (!in.ReadAt(offsets[1], rest.get(), total)) return false;
  }
  for (UINT i = 0; i < levels; ++i) {
    D3DLOCKED_RECT lr{};
    // Every row of the level is written below, so its former contents need not be kept.
    if (FAILED(tex->LockRect(i, &lr, nullptr, D3DLOCK_DISCARD))) return false;
    const UINT row = platform::FormatPitch(f, w), rows = platform::FormatRows(f, h);
    auto* bits = static_cast<uint8_t*>(lr.pBits);
    bool read = true;
    if (i > 0 && rest) {
      CopyRows(rest.get() + (offsets[i] - offsets[1]), row, rows, bits, UINT(lr.Pitch));
    } else if (UINT(lr.Pitch) == row) {
      read = in.ReadAt(offsets[i], bits, bytes[i]);
    } else {
      for (UINT r = 0; r < rows && read; ++r)
        read = in.ReadAt(offsets[i] + size_t(r) * row, bits + size_t(r) * UINT(lr.Pitch),
                         std::min<UINT>(row, UINT(lr.Pitch)));
    }
    tex->UnlockRect(i);
    if (!read) return false;
    w = std::max<UINT>(w / 2, 1);
    h = std::max<UINT>(h / 2, 1);
  }
  return true;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
  if (!file || !info) return D3DERR_INVALIDCALL;
  ImageInfo ii;
  if (!platform::ReadImageInfoFromFile(file, ii, nullptr)) return D3DXERR_INVALIDDATA;
  FillInfo(ii, info);
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD, DWORD,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info, void*, IDirect3DTexture9** texture) {
  if (!device || !file || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  OpenFile in(file);
  if (!in.ok()) return D3DXERR_INVALIDDATA;
  // What is asked of the image: its size, format and level count.
  UINT w = 0, h = 0, levels = 0;
  D3DFORMAT f = D3DFMT_UNKNOWN;
  auto plan = [&](UINT imageWidth, UINT imageHeight, D3DFORMAT imageFormat, size_t imageLevels) {
    w = width == 0 || width >= D3DX_FROM_FILE ? imageWidth : width;
    h = height == 0 || height >= D3DX_FROM_FILE ? imageHeight : height;
    f = format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE ? imageFormat : format;
    if (!CanEncode(f)) f = D3DFMT_A8R8G8B8;
    levels = platform::FullMipCount(w, h);
    if (mipLevels == D3DX_FROM_FILE) levels = UINT(imageLevels);
    else if (mipLevels != 0 && mipLevels != D3DX_DEFAULT) levels = std::min(levels, mipLevels);
  };
  ImageInfo ii;
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(in.size(), kDDSHeaderBytes)));
  if (!in.ReadAt(0, head.data(), head.size())) return D3DXERR_INVALIDDATA;
  if (platform::IsDDS(head.data(), head.size())) {
    // A DDS file taken as it is (its size, its format, the levels it holds, no colour key) is read
    // from the file straight into the texture.
    std::vector<size_t> offsets;
    UINT fileWidth = 0, fileHeight = 0;
    D3DFORMAT fileFormat = D3DFMT_UNKNOWN;
    if (!platform::ReadImageInfo(head, ii, nullptr) ||
        !platform::ReadDDSLayout(head.data(), head.size(), in.size(), fileWidth, fileHeight, fileFormat, offsets,
                                 nullptr))
      return D3DXERR_INVALIDDATA;
    ii.levels = UINT(offsets.size());
    plan(fileWidth, fileHeight, fileFormat, offsets.size());
    IDirect3DTexture9* tex = nullptr;
    if (w == fileWidth && h == fileHeight && f == fileFormat && colorKey == 0 && levels <= offsets.size() &&
        SUCCEEDED(device->CreateTexture(w, h, levels, usage, f, pool, &tex, nullptr))) {
      if (!ReadLevels(tex, in, offsets, f, w, h)) {
        tex->Release();
        return D3DXERR_INVALIDDATA;
      }
      FillInfo(ii, info);
      *texture = tex;
      return D3D_OK;
    }
  }
  std::vector<uint8_t> bytes(size_t(in.size()));
  ImageLevels decoded;
  ImageLevelViews img;
  if (!in.ReadAt(0, bytes.data(), bytes.size()) || !platform::DecodeImageViews(bytes, decoded, img, ii, nullptr))
    return D3DXERR_INVALIDDATA;
  FillInfo(ii, info);
  plan(img.width, img.height, img.format, img.levels.size());
  IDirect3DTexture9* tex = nullptr;
  HRESULT hr = device->CreateTexture(w, h, levels, usage, f, pool, &tex, nullptr);
  if (FAILED(hr) && platform::IsCompressed(f)) {
    // No block compression on this device: the blocks are decoded here.
    f = D3DFMT_A8R8G8B8;
    hr = device->CreateTexture(w, h, levels, usage, f, pool, &tex, nullptr);
  }
  if (FAILED(hr)) return hr;
  if (!FillLevels(tex, img, f, w, h, colorKey)) {
    tex->Release();
    return D3DXERR_INVALIDDATA;
  }
  *texture = tex;
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* file, IDirect3DTexture9** texture) {
  return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
