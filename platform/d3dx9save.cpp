/*
 * Turns a 32-bit surface into a BMP file: it gets a surface that can be locked, converts the
 * texels into a memory image of the whole file, then writes that out. The file is opened last, so
 * a failed readback leaves an existing one untouched.
 */
#include <cstdio>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/d3dx9tex.h"

namespace {

// The surface itself when it can be locked, else a memory copy of it.
IDirect3DSurface9* Readable(IDirect3DSurface9* surface, const D3DSURFACE_DESC& d) {
  D3DLOCKED_RECT probe{};
  if (surface->LockRect(&probe, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    surface->UnlockRect();
    // The added reference lets the caller release the result alike, whether it is this surface or
    // a new copy.
    surface->AddRef();
    return surface;
  }
  IDirect3DDevice9* device = nullptr;
  if (surface->GetDevice(&device) != D3D_OK || !device) return nullptr;
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData needs a system memory target of the same size and format.
  if (device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) == D3D_OK &&
      device->GetRenderTargetData(surface, copy) != D3D_OK)
    SafeRelease(copy);
  device->Release();
  return copy;
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const void* palette, const RECT* sourceRect) {
  if (!file || !surface || format != D3DXIFF_BMP || palette || sourceRect) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC d{};
  if (surface->GetDesc(&d) != D3D_OK || (d.Format != D3DFMT_X8R8G8B8 && d.Format != D3DFMT_A8R8G8B8))
    return D3DERR_INVALIDCALL;
  IDirect3DSurface9* source = Readable(surface, d);
  if (!source) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes(platform::BmpFileSize(d.Width, d.Height));
  D3DLOCKED_RECT r{};
  HRESULT hr = source->LockRect(&r, nullptr, D3DLOCK_READONLY);
  if (hr == D3D_OK) {
    platform::BmpHeader(bytes.data(), d.Width, d.Height);
    platform::BmpPixelsFromTexels(static_cast<const uint8_t*>(r.pBits), r.Pitch, d.Width, d.Height,
                                  bytes.data() + platform::kBmpHeaderSize);
    source->UnlockRect();
  }
  source->Release();
  if (hr != D3D_OK) return hr;
  FILE* f = std::fopen(file, "wb");
  if (!f) return D3DERR_INVALIDCALL;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is evaluated first, so the file is closed even after a short write; its result counts
  // because buffered bytes may fail only on this flush.
  return std::fclose(f) == 0 && written ? D3D_OK : D3DERR_INVALIDCALL;
}
