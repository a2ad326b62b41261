// The binary settings record "config.bin", shared by the game and the setup program.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#ifdef VL_SHORT_CONFIG
constexpr size_t kSettingsRecordSize = 567;
#else
constexpr size_t kSettingsRecordSize = 570;
#endif

struct SettingsRecord {
  int32_t marker = 1;            // 0
  uint8_t fullScreen = 0;        // 4
  uint8_t spare5 = 0;            // 5
  uint8_t sound = 0;             // 6
  int32_t deviceType = 1;        // 7
  uint32_t width = 1024;         // 11
  uint32_t height = 768;         // 15
  int32_t refreshRate = 60;      // 19
  int32_t backBufferFormat = 22; // 23
  int32_t modeIndex = 0;         // 27
  int32_t depthFormat = 75;      // 31
  std::array<char, 513> adapter{};  // 35, zero-terminated
  int32_t textureDivider = 1;    // 548
  uint8_t nozzles = 1;           // 552
  uint8_t lowPoly = 0;           // 553
  uint8_t bspheres = 0;          // 554
  uint8_t spare555 = 0;          // 555
  uint8_t setupLog = 0;          // 556
  uint8_t memLog = 0;            // 557
  int32_t multisample = 0;       // 558
  int32_t adapterOrdinal = 0;    // 562
  uint8_t postProcess = 0;       // 566
  uint8_t langLength = 0;        // 567 (absent in the short record)
  std::array<char, 2> lang{};    // 568

  std::string AdapterText() const;
  void SetAdapterText(const std::string& s);
  std::string LanguageCode() const;

  // Packs the record little-endian into exactly kSettingsRecordSize bytes.
  std::array<uint8_t, kSettingsRecordSize> Pack() const;
  static SettingsRecord Unpack(const uint8_t* bytes);
};

// Reads a whole record file; false when missing, of another size or short.
bool ReadSettingsFile(const std::string& path, SettingsRecord& out);
// Writes the record through a temporary file renamed into place.
bool WriteSettingsFile(const std::string& path, const SettingsRecord& rec);
