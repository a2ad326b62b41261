#include "platform/ImageFile.h"

#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

constexpr int kMaxSide = 16384;

ImageFileKind KindOf(const std::vector<uint8_t>& f) {
  if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return kImageBMP;
  if (f.size() >= 2 && f[0] == 0xFF && f[1] == 0xD8) return kImageJPG;
  if (f.size() >= 4 && std::memcmp(f.data(), "\x89PNG", 4) == 0) return kImagePNG;
  return kImageTGA;
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool CheckInfo(int w, int h, int comp, ImageFileKind kind, ImageInfo& info, std::string* error) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return Fail(error, "bad image size");
  info.width = UINT(w);
  info.height = UINT(h);
  info.levels = 1;
  info.kind = kind;
  info.format = comp == 2 || comp == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  return true;
}

bool StbInfo(const std::vector<uint8_t>& file, ImageInfo& info, int& comp, std::string* error) {
  int w = 0, h = 0;
  if (file.empty() || file.size() > size_t(INT32_MAX) ||
      !stbi_info_from_memory(file.data(), int(file.size()), &w, &h, &comp))
    return Fail(error, stbi_failure_reason() ? stbi_failure_reason() : "unknown image format");
  return CheckInfo(w, h, comp, KindOf(file), info, error);
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool ReadImageInfo(const std::vector<uint8_t>& file, ImageInfo& info, std::string* error) {
  if (IsDDS(file.data(), file.size())) {
    info.kind = kImageDDS;
    return ReadDDSInfo(file.data(), file.size(), info.width, info.height, info.format, info.levels, error);
  }
  int comp = 0;
  return StbInfo(file, info, comp, error);
}

bool ReadImageInfoFromFile(const std::string& path, ImageInfo& info, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open the file");
  std::vector<uint8_t> head(128);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  if (IsDDS(head.data(), head.size())) return ReadImageInfo(head, info, error);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info(path.c_str(), &w, &h, &comp))
    return Fail(error, stbi_failure_reason() ? stbi_failure_reason() : "unknown image format");
  return CheckInfo(w, h, comp, KindOf(head), info, error);
}

bool DecodeImage(const std::vector<uint8_t>& file, ImageLevels& out, ImageInfo& info, std::string* error) {
  if (IsDDS(file.data(), file.size())) {
    if (!ReadDDS(file.data(), file.size(), out, error)) return false;
    info = {out.width, out.height, UINT(out.levels.size()), out.format, kImageDDS};
    return true;
  }
  int comp = 0;
  if (!StbInfo(file, info, comp, error)) return false;
  int w = 0, h = 0;
  stbi_uc* rgba = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, 4);
  if (!rgba) return Fail(error, stbi_failure_reason() ? stbi_failure_reason() : "damaged image");
  out.format = info.format == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  out.width = UINT(w);
  out.height = UINT(h);
  std::vector<uint8_t> bgra(size_t(w) * h * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i];
    bgra[i + 3] = rgba[i + 3];
  }
  stbi_image_free(rgba);
  out.levels.clear();
  out.levels.push_back(std::move(bgra));
  return true;
}

}  // namespace platform
