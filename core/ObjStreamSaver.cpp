/*
 * Writes registered memory fields as hexadecimal text and reads them back. The list of fields is
 * the only description of the format, so the loading object must have registered fields of the
 * same sizes in the same order as the saving one. Bytes go out in memory order, which ties the
 * text to the machine's byte order. Loading collects the decoded bytes aside and copies them to
 * the fields once the whole object has been checked.
 */
#include "core/ObjStreamSaver.h"

#include <cstdio>
#include <cstring>

#include "core/Errors.h"

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads digits hexadecimal digits at pos into value; false when the text is
// too short or holds another character.
bool ReadHex(const std::string& text, size_t pos, size_t digits, uint64_t& value) {
  // The first test keeps the unsigned subtraction from wrapping when pos lies beyond the end.
  if (pos > text.size() || text.size() - pos < digits) return false;
  value = 0;
  for (size_t k = 0; k < digits; ++k) {
    int v = HexValue(text[pos + k]);
    if (v < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 16 + 15 = 31.
    value = (value << 4) | static_cast<uint64_t>(v);
  }
  return true;
}

bool LoadFault(const std::string& why) {
  ReportError("TSaveDataClass.LoadFromString : " + why, "mhl");
  return false;
}
}  // namespace

TSaveDataClass::TSaveDataClass() { ReportError("TSaveDataClass.Create: use init", "mhl"); }

TSaveDataClass::TSaveDataClass(InitTag) {}

// Only the address is kept, so the memory must stay in place for as long as the object saves or
// loads.
void TSaveDataClass::RegisterData(void* address, uint32_t size) { fields_.push_back({address, size, kRawMemory}); }

void TSaveDataClass::SaveToString(TStringStream& stream) {
  stream_ = &stream;
  char buf[16];
  // A 4-byte field holding the bytes 01 00 00 00 becomes "0000000401000000".
  for (const Field& f : fields_) {
    std::snprintf(buf, sizeof buf, "%08X", f.size);
    stream.text += buf;
    const auto* bytes = static_cast<const unsigned char*>(f.address);
    for (uint32_t k = 0; k < f.size; ++k) {
      std::snprintf(buf, sizeof buf, "%02X", bytes[k]);
      stream.text += buf;
    }
  }
  // The position now stands behind the saved text; to load it from the same stream, set the
  // position back first.
  stream.position = stream.text.size();
}

bool TSaveDataClass::LoadFromString(TStringStream& stream) {
  stream_ = &stream;
  if (stream.text.empty()) return LoadFault("_pStringStream - пуст  ");
  // Every field is read and checked before any is written.
  std::vector<std::vector<unsigned char>> values;
  values.reserve(fields_.size());
  // A local copy advances, so a failed load leaves the stream's position where it was.
  size_t pos = stream.position;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string field = "field " + std::to_string(i) + ": ";
    uint64_t count = 0;
    if (!ReadHex(stream.text, pos, 8, count)) return LoadFault(field + "damaged byte count at " + std::to_string(pos));
    if (count != fields_[i].size)
      return LoadFault(field + "the text gives " + std::to_string(count) + " bytes, the field holds " +
                       std::to_string(fields_[i].size));
    pos += 8;
    std::vector<unsigned char> bytes(fields_[i].size);
    for (uint32_t k = 0; k < fields_[i].size; ++k, pos += 2) {
      uint64_t v = 0;
      if (!ReadHex(stream.text, pos, 2, v)) return LoadFault(field + "damaged byte at " + std::to_string(pos));
      bytes[k] = static_cast<unsigned char>(v);
    }
    values.push_back(std::move(bytes));
  }
  // A field of size 0 is skipped, since its empty vector may have no data pointer to give to
  // memcpy.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (!values[i].empty()) std::memcpy(fields_[i].address, values[i].data(), values[i].size());
  stream.position = pos;
  return true;
}
