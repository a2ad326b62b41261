// The binary settings record "config.bin", shared by the game and the setup program.
// One module reads and writes it; the build option VL_SHORT_CONFIG selects the
// shorter record without the language code.
// The game reads "config.bin" from its working folder; the setup program, which the
// game starts from the program folder when the record is missing or unusable,
// inherits that working folder and writes the record there.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The full record and the short one (no language code at its end).
constexpr size_t kFullSettingsRecordSize = 570;
constexpr size_t kShortSettingsRecordSize = 567;

#ifdef VL_SHORT_CONFIG
constexpr size_t kSettingsRecordSize = kShortSettingsRecordSize;
#else
constexpr size_t kSettingsRecordSize = kFullSettingsRecordSize;
#endif

constexpr size_t kAdapterTextSize = 513;
// The largest width or height of a window or display mode the game accepts.
constexpr uint32_t kMaxDisplaySide = 16384;

struct SettingsRecord {
  int32_t marker = 1;            // 0
  uint8_t fullScreen = 0;        // 4
  uint8_t spare5 = 0;            // 5
  uint8_t sound = 0;             // 6: 0 silent, any other value sound on (the
                                 //    setup program's "Enable Audio" box)
  int32_t deviceType = 1;        // 7
  uint32_t width = 1024;         // 11
  uint32_t height = 768;         // 15
  int32_t refreshRate = 60;      // 19
  int32_t backBufferFormat = 22; // 23
  int32_t modeIndex = 0;         // 27
  int32_t depthFormat = 75;      // 31
  std::array<char, kAdapterTextSize> adapter{};  // 35, zero-terminated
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

  // A record of zero bytes only.
  static SettingsRecord Zeroed();

  std::string AdapterText() const;
  // Stores at most 512 characters, always followed by a terminator.
  void SetAdapterText(const std::string& s);
  // The language code, empty when the record has none.
  std::string LanguageCode() const;
  // Stores a code of up to two ASCII letters; anything else stores no code.
  void SetLanguageCode(const std::string& code);
  // A record the game can run with: a display size that a window or a mode
  // can have, 1 to kMaxDisplaySide pixels each way. UnusableReason says what
  // makes it unusable ("" when it is usable).
  bool IsUsable() const { return UnusableReason().empty(); }
  std::string UnusableReason() const;

  // Packs the record little-endian into exactly kSettingsRecordSize bytes.
  std::array<uint8_t, kSettingsRecordSize> Pack() const;
  // Reads kSettingsRecordSize bytes (see UnpackSettings).
  static SettingsRecord Unpack(const uint8_t* bytes);
};

// True for a code the record may carry: up to two ASCII letters.
bool IsValidLanguageCode(const std::string& code);

// Packs into a record of the given size (570 or 567 bytes).
std::vector<uint8_t> PackSettings(const SettingsRecord& rec, size_t recordSize);
// Unpacks a record of the given size. The adapter text is cut to end within
// its field, and a language code that is not up to two ASCII letters is dropped.
SettingsRecord UnpackSettings(const uint8_t* bytes, size_t recordSize);

enum class SettingsReadResult { Ok, Missing, WrongSize, ShortRead, Unusable };
const char* SettingsReadResultText(SettingsReadResult r);

// Reads a whole record file of exactly recordSize bytes; anything else is not
// Ok and leaves out alone. For an Unusable record, why (when given) receives
// what makes it so.
SettingsReadResult ReadSettingsFile(const std::filesystem::path& path, SettingsRecord& out,
                                    size_t recordSize = kSettingsRecordSize, std::string* why = nullptr);
// Writes the record through a temporary file renamed into place.
bool WriteSettingsFile(const std::filesystem::path& path, const SettingsRecord& rec,
                       size_t recordSize = kSettingsRecordSize);

// The interface scale that start-up sets from the record: screen width / 1024
// and height / 768.
extern float InterfaceScaleX, InterfaceScaleY;
