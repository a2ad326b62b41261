#include "core/SettingsRecord.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {
template <class T>
void Put(uint8_t* p, size_t off, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) p[off + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
template <class T>
T Get(const uint8_t* p, size_t off) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(p[off + i]) << (8 * i);
  return static_cast<T>(v);
}
}  // namespace

std::string SettingsRecord::AdapterText() const {
  return std::string(adapter.data(), strnlen(adapter.data(), adapter.size()));
}

void SettingsRecord::SetAdapterText(const std::string& s) {
  adapter.fill(0);
  std::memcpy(adapter.data(), s.data(), std::min(s.size(), adapter.size() - 1));
}

std::string SettingsRecord::LanguageCode() const {
  return std::string(lang.data(), std::min<size_t>(langLength, 2));
}

std::array<uint8_t, kSettingsRecordSize> SettingsRecord::Pack() const {
  std::array<uint8_t, kSettingsRecordSize> b{};
  uint8_t* p = b.data();
  Put(p, 0, marker);
  p[4] = fullScreen;
  p[5] = spare5;
  p[6] = sound;
  Put(p, 7, deviceType);
  Put(p, 11, width);
  Put(p, 15, height);
  Put(p, 19, refreshRate);
  Put(p, 23, backBufferFormat);
  Put(p, 27, modeIndex);
  Put(p, 31, depthFormat);
  std::memcpy(p + 35, adapter.data(), 513);
  Put(p, 548, textureDivider);
  p[552] = nozzles;
  p[553] = lowPoly;
  p[554] = bspheres;
  p[555] = spare555;
  p[556] = setupLog;
  p[557] = memLog;
  Put(p, 558, multisample);
  Put(p, 562, adapterOrdinal);
  p[566] = postProcess;
#ifndef VL_SHORT_CONFIG
  p[567] = langLength;
  p[568] = static_cast<uint8_t>(lang[0]);
  p[569] = static_cast<uint8_t>(lang[1]);
#endif
  return b;
}

SettingsRecord SettingsRecord::Unpack(const uint8_t* p) {
  SettingsRecord r;
  r.marker = Get<int32_t>(p, 0);
  r.fullScreen = p[4];
  r.spare5 = p[5];
  r.sound = p[6];
  r.deviceType = Get<int32_t>(p, 7);
  r.width = Get<uint32_t>(p, 11);
  r.height = Get<uint32_t>(p, 15);
  r.refreshRate = Get<int32_t>(p, 19);
  r.backBufferFormat = Get<int32_t>(p, 23);
  r.modeIndex = Get<int32_t>(p, 27);
  r.depthFormat = Get<int32_t>(p, 31);
  std::memcpy(r.adapter.data(), p + 35, 513);
  r.textureDivider = Get<int32_t>(p, 548);
  r.nozzles = p[552];
  r.lowPoly = p[553];
  r.bspheres = p[554];
  r.spare555 = p[555];
  r.setupLog = p[556];
  r.memLog = p[557];
  r.multisample = Get<int32_t>(p, 558);
  r.adapterOrdinal = Get<int32_t>(p, 562);
  r.postProcess = p[566];
#ifndef VL_SHORT_CONFIG
  r.langLength = p[567];
  r.lang[0] = static_cast<char>(p[568]);
  r.lang[1] = static_cast<char>(p[569]);
#else
  r.langLength = 0;
#endif
  return r;
}

bool ReadSettingsFile(const std::string& path, SettingsRecord& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size != kSettingsRecordSize) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> buf(kSettingsRecordSize);
  f.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
  if (static_cast<size_t>(f.gcount()) != size) return false;
  out = SettingsRecord::Unpack(buf.data());
  return true;
}

bool WriteSettingsFile(const std::string& path, const SettingsRecord& rec) {
  auto bytes = rec.Pack();
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (!f) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}
