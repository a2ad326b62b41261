// libFuzzer target of the image readers and the texture loader: any bytes
// must be decoded whole or refused, never read or written past, never
// allocate beyond what the header and the pixel budget allow.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageFile.h"
#include "platform/RecordingDevice.h"
#include "platform/d3d9state.h"
#include "platform/d3dx9tex.h"

namespace {

// The recording device that the loader fills textures on; its call log is emptied per input.
struct Loader {
  std::shared_ptr<platform::RecordingLog> log = std::make_shared<platform::RecordingLog>();
  IDirect3D9* d3d = platform::CreateRecordingDirect3D(log);
  IDirect3DDevice9* dev = nullptr;
  std::string file = "/tmp/vl-image-fuzz-" + std::to_string(getpid());

  Loader() {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev) != D3D_OK) std::abort();
  }
  ~Loader() {
    std::remove(file.c_str());
    dev->Release();
    d3d->Release();
  }
};

// Textures are made for images up to this many pixels (the decoders see every size).
constexpr uint64_t kTexturePixels = 1u << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Loader loader;
  const std::vector<uint8_t> bytes(data, data + size);
  platform::ImageInfo header, decoded;
  platform::ImageLevels image;
  std::string error;
  const bool known = platform::ReadImageInfo(bytes, header, &error);
  const bool ok = platform::DecodeImage(bytes, image, decoded, &error);
  if (!ok && error.empty()) std::abort();  // a refusal always says why
  if (ok) {
    // What the texture loader relies on once a file is accepted.
    if (!known || header.width != image.width || header.height != image.height) std::abort();
    if (uint64_t(image.width) * image.height > platform::kMaxImagePixels || image.levels.empty()) std::abort();
    UINT w = image.width, h = image.height;
    for (const auto& level : image.levels) {
      if (level.size() < size_t(platform::FormatPitch(image.format, w)) * platform::FormatRows(image.format, h))
        std::abort();
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  if (!ok || uint64_t(image.width) * image.height > kTexturePixels) return 0;
  // The texture loader from a file: the image as it is with a full chain, and
  // compressed to DXT1 at half size with a colour key.
  std::ofstream(loader.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  D3DXIMAGE_INFO info{};
  if (D3DXGetImageInfoFromFileA(loader.file.c_str(), &info) != D3D_OK) std::abort();
  const struct {
    UINT w, h, mips;
    D3DFORMAT format;
    D3DCOLOR key;
  } requests[] = {{0, 0, 0, D3DFMT_UNKNOWN, 0},
                  {(image.width + 1) / 2, (image.height + 1) / 2, 0, D3DFMT_DXT1, 0xFF000000u}};
  for (const auto& r : requests) {
    IDirect3DTexture9* tex = nullptr;
    if (D3DXCreateTextureFromFileExA(loader.dev, loader.file.c_str(), r.w, r.h, r.mips, 0, r.format,
                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, r.key, nullptr, nullptr,
                                     &tex) == D3D_OK)
      tex->Release();
  }
  loader.log->Clear();
  return 0;
}
