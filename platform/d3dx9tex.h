// The texture loading entry points of the D3DX helper library: image
// information and textures from image files (DDS, BMP, JPG, TGA, PNG).
#pragma once
#include "platform/d3d9.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;
constexpr D3DFORMAT D3DFMT_FROM_FILE = D3DFORMAT(0xFFFFFFFDu);

enum D3DXIMAGE_FILEFORMAT : uint32_t {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// D3DXERR_INVALIDDATA for a missing, damaged or unknown file.
HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info);

// Width and height of 0, D3DX_DEFAULT, D3DX_DEFAULT_NONPOW2 or D3DX_FROM_FILE
// take the file's size; a mip count of 0 or D3DX_DEFAULT makes the full
// chain, D3DX_FROM_FILE the file's levels; format D3DFMT_UNKNOWN or
// D3DFMT_FROM_FILE keeps the file's format. Missing
// levels are made by halving. A DXT texture the device cannot hold is made
// as D3DFMT_A8R8G8B8 from the decoded blocks. A colour key other than 0
// turns texels of exactly that colour into transparent black. The filters
// are box filters whatever is asked; palettes are not supported.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, void* palette,
                                     IDirect3DTexture9** texture);
// The file's size and format, a full mip chain, the managed pool.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* file, IDirect3DTexture9** texture);

// Saves a surface of 32-bit texels (X8R8G8B8 or A8R8G8B8) as a 24-bit BMP
// file (the only file format written); a render target is read back
// through its device first. Palettes and source rectangles are not
// supported: both must be null.
HRESULT D3DXSaveSurfaceToFileA(const char* file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const void* palette, const RECT* sourceRect);
