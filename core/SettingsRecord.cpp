/*
 * Converts the settings record between its struct and a fixed-offset byte image, and moves that
 * image to and from disk. Reading checks the file's size first, decodes the bytes into a local
 * record, then checks the display size before handing the result over. Writing packs the struct
 * and passes the bytes to WriteFileReplacing. The packing and unpacking functions carry the same
 * offsets by hand, so a change to one must be matched in the other.
 */
#include "core/SettingsRecord.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/misc.h"

namespace {
template <class T>
void Put(uint8_t* p, size_t off, T v) {
  // Shifting rather than copying memory fixes the byte order on any host and lets fields sit at
  // unaligned offsets such as 7. A width of 1024 at offset 11 becomes 00 04 00 00.
  for (size_t i = 0; i < sizeof(T); ++i) p[off + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
template <class T>
T Get(const uint8_t* p, size_t off) {
  // Gathered unsigned and narrowed at the end, so four FF bytes read as int32_t give -1.
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(p[off + i]) << (8 * i);
  return static_cast<T>(v);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length byte; the two letters follow at 568 and 569, which ends the full record at 570 bytes.
constexpr size_t kLanguageOffset = 567;
}  // namespace

// Decoding zero bytes replaces the member defaults, such as width 1024, so the result has a zero
// display size and does not count as usable.
SettingsRecord SettingsRecord::Zeroed() {
  std::array<uint8_t, kFullSettingsRecordSize> zero{};
  return UnpackSettings(zero.data(), kFullSettingsRecordSize);
}

std::string SettingsRecord::AdapterText() const {
  return std::string(adapter.data(), strnlen(adapter.data(), adapter.size()));
}

void SettingsRecord::SetAdapterText(const std::string& s) {
  adapter.fill(0);
  // One byte less than the field is copied, so the last zero from the fill stays as terminator.
  std::memcpy(adapter.data(), s.data(), std::min(s.size(), adapter.size() - 1));
}

std::string SettingsRecord::LanguageCode() const {
  // The length is capped before the letters are read because langLength is a public field that may
  // exceed the array. A length of 5 reads two letters here, then the next line returns an empty
  // code.
  std::string code(lang.data(), std::min<size_t>(langLength, lang.size()));
  return IsValidLanguageCode(code) && langLength <= lang.size() ? code : std::string();
}

void SettingsRecord::SetLanguageCode(const std::string& code) {
  // Cleared before the check, so an invalid code also erases the one stored earlier.
  lang.fill(0);
  langLength = 0;
  if (!IsValidLanguageCode(code)) return;
  std::memcpy(lang.data(), code.data(), code.size());
  langLength = static_cast<uint8_t>(code.size());
}

std::string SettingsRecord::UnusableReason() const {
  if (width != 0 && height != 0 && width <= kMaxDisplaySide && height <= kMaxDisplaySide) return "";
  return "the display size " + std::to_string(width) + " x " + std::to_string(height) +
         " is not one a window or a display mode can have (1 to " + std::to_string(kMaxDisplaySide) +
         " pixels each way)";
}

bool IsValidLanguageCode(const std::string& code) {
  // An empty code passes, since all_of is true for an empty range.
  return code.size() <= 2 && std::all_of(code.begin(), code.end(), IsAsciiLetter);
}

std::vector<uint8_t> PackSettings(const SettingsRecord& r, size_t recordSize) {
  // Any size other than 567 yields the full 570 bytes. The buffer starts zeroed, so a one-letter
  // code leaves byte 569 at zero.
  std::vector<uint8_t> b(recordSize == kShortSettingsRecordSize ? kShortSettingsRecordSize
                                                                 : kFullSettingsRecordSize);
  uint8_t* p = b.data();
  Put(p, 0, r.marker);
  p[4] = r.fullScreen;
  p[5] = r.spare5;
  p[6] = r.sound;
  Put(p, 7, r.deviceType);
  Put(p, 11, r.width);
  Put(p, 15, r.height);
  Put(p, 19, r.refreshRate);
  Put(p, 23, r.backBufferFormat);
  Put(p, 27, r.modeIndex);
  Put(p, 31, r.depthFormat);
  std::memcpy(p + 35, r.adapter.data(), kAdapterTextSize);
  // Byte 547, the last of the adapter field, is forced to zero even if the array was filled
  // directly without a terminator.
  p[35 + kAdapterTextSize - 1] = 0;
  Put(p, 548, r.textureDivider);
  p[552] = r.nozzles;
  p[553] = r.lowPoly;
  p[554] = r.bspheres;
  p[555] = r.spare555;
  p[556] = r.setupLog;
  p[557] = r.memLog;
  Put(p, 558, r.multisample);
  Put(p, 562, r.adapterOrdinal);
  p[566] = r.postProcess;
  if (b.size() == kFullSettingsRecordSize) {
    std::string code = r.LanguageCode();
    p[kLanguageOffset] = static_cast<uint8_t>(code.size());
    for (size_t i = 0; i < code.size(); ++i) p[kLanguageOffset + 1 + i] = static_cast<uint8_t>(code[i]);
  }
  return b;
}

// The buffer must hold at least 567 bytes whatever recordSize says; the language bytes are touched
// only when it is 570.
SettingsRecord UnpackSettings(const uint8_t* p, size_t recordSize) {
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
  std::memcpy(r.adapter.data(), p + 35, kAdapterTextSize);
  // The text comes from a file: it always ends within its field.
  r.adapter[kAdapterTextSize - 1] = 0;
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
  r.SetLanguageCode("");
  if (recordSize == kFullSettingsRecordSize) {
    size_t n = p[kLanguageOffset];
    // A length above 2 or other characters than letters is no code at all.
    if (n <= 2) r.SetLanguageCode(std::string(reinterpret_cast<const char*>(p + kLanguageOffset + 1), n));
  }
  return r;
}

std::array<uint8_t, kSettingsRecordSize> SettingsRecord::Pack() const {
  std::array<uint8_t, kSettingsRecordSize> out{};
  auto bytes = PackSettings(*this, kSettingsRecordSize);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

SettingsRecord SettingsRecord::Unpack(const uint8_t* bytes) { return UnpackSettings(bytes, kSettingsRecordSize); }

const char* SettingsReadResultText(SettingsReadResult r) {
  switch (r) {
    case SettingsReadResult::Ok: return "ok";
    case SettingsReadResult::Missing: return "missing";
    case SettingsReadResult::WrongSize: return "wrong size";
    case SettingsReadResult::ShortRead: return "short read";
    case SettingsReadResult::Unusable: return "unusable";
  }
  return "?";
}

SettingsReadResult ReadSettingsFile(const std::filesystem::path& path, SettingsRecord& out, size_t recordSize,
                                    std::string* why) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return SettingsReadResult::Missing;
  std::ifstream f(path, std::ios::binary);
  // An open failure reads as an invalid size.
  if (!f) return SettingsReadResult::WrongSize;
  f.seekg(0, std::ios::end);
  std::streamoff size = f.tellg();
  // The exact match also tells the two layouts apart: a 567-byte file is WrongSize when 570 is
  // expected.
  if (size < 0 || static_cast<uint64_t>(size) != recordSize) return SettingsReadResult::WrongSize;
  f.seekg(0, std::ios::beg);
  std::vector<uint8_t> buf(recordSize);
  f.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
  // Catches a file that yields fewer bytes than its measured size, before any are decoded.
  if (static_cast<uint64_t>(f.gcount()) != recordSize) return SettingsReadResult::ShortRead;
  SettingsRecord rec = UnpackSettings(buf.data(), recordSize);
  if (!rec.IsUsable()) {
    if (why) *why = rec.UnusableReason();
    return SettingsReadResult::Unusable;
  }
  out = rec;
  return SettingsReadResult::Ok;
}

bool WriteSettingsFile(const std::filesystem::path& path, const SettingsRecord& rec, size_t recordSize) {
  const auto bytes = PackSettings(rec, recordSize);
  return WriteFileReplacing(path.string(), bytes.data(), bytes.size());
}
