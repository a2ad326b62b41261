/*
 * Turns language files into TLanguage entries and answers caption lookups from the one that
 * current selects. Bytes become UTF-16 units, units become lines, and a line's place decides
 * whether it is the name, the identifiers, the code or a numbered text. Loading only appends to
 * items and leaves current alone, so until current is set to a valid index, lookups return their
 * fallbacks.
 */
#include "apps/setup/SetupLanguages.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace {

// Control characters, tab and NUL among them, count as blank too.
bool IsBlank(char16_t c) { return c <= u' '; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<int> DecimalNumber(std::u16string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  // Nine digits at most keep value within 999999999, so a 32-bit int cannot overflow.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int value = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

std::optional<uint16_t> HexIdentifier(std::u16string_view s) {
  // Four digits at most fit 16 bits, so the cast at the end loses nothing: "0419" gives 4 * 256 +
  // 1 * 16 + 9 = 1049.
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char16_t c : s) {
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<uint16_t>(value);
}

// "0409" or "0409;0419;": every identifier before a ";", and a last one
// without its ";"; pieces that are not hexadecimal are left out.
std::vector<uint16_t> ParseIdentifiers(std::u16string_view line) {
  std::vector<uint16_t> ids;
  while (!line.empty()) {
    size_t end = line.find(u';');
    // With no ";" left, end is npos and substr takes the whole rest. Pieces are not trimmed, so a
    // blank beside the digits drops that identifier.
    std::u16string_view piece = line.substr(0, end);
    if (auto id = HexIdentifier(piece)) ids.push_back(*id);
    if (end == std::u16string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  return ids;
}

// A numbered text line: the number token ends at the first blank or tab
// outside double quotes; the quotes are not part of the number.
std::optional<std::pair<int, std::u16string>> ParseTextLine(std::u16string_view line) {
  line = Trim(line);
  bool quoted = false;
  // Stays so when no blank follows the number: the whole line is then the token and the text is
  // empty.
  size_t end = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    else if (!quoted && (line[i] == u' ' || line[i] == u'\t')) {
      end = i;
      break;
    }
  }
  std::u16string token;
  for (char16_t c : line.substr(0, end))
    if (c != u'"') token += c;
  auto number = DecimalNumber(token);
  if (!number) return std::nullopt;
  std::u16string_view text = end < line.size() ? line.substr(end + 1) : std::u16string_view();
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return std::pair<int, std::u16string>(*number, std::u16string(text));
}

}  // namespace

std::vector<std::u16string> SplitLanguageLines(std::u16string_view units) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == 13) {
      lines.emplace_back(units.substr(start, i - start));
      start = i + 1;
    } else if (units[i] == 10) {
      // After a CR this merely skips the LF; in mid-line it drops the units since start, so
      // "a\nb\r" gives only "b".
      start = i + 1;
    }
  }
  if (start < units.size()) lines.emplace_back(units.substr(start));
  return lines;
}

TLanguage ParseLanguage(std::string_view bytes) {
  TLanguage lang;
  if (bytes.size() < 2) return lang;
  bytes.remove_prefix(2);  // the byte-order mark
  // The division leaves out an odd last byte.
  std::u16string units(bytes.size() / 2, u'\0');
  // Low byte first; the uint8_t casts keep bytes from 0x80 up from sign-extending into the other
  // half. Bytes 0x14 0x04 give 0x0414.
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  std::vector<std::u16string> lines = SplitLanguageLines(units);
  // A file that ends early keeps the defaults for the lines it lacks, such as the name "Untitled".
  if (lines.size() > 0) lang.name = lines[0];
  if (lines.size() > 1) lang.ids = ParseIdentifiers(lines[1]);
  if (lines.size() > 2) lang.code = Trim(lines[2]);
  for (size_t i = 3; i < lines.size(); ++i)
    if (auto entry = ParseTextLine(lines[i])) lang.texts.push_back(std::move(*entry));
  return lang;
}

void TLanguages::LoadFromFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return;
  items.push_back(ParseLanguage(bytes));
}

void TLanguages::LoadSetupLanguages(const std::filesystem::path& programFolder) {
  const std::filesystem::path folder = programFolder / "data" / "local";
  // Loaded first, so it wins in FindByLangID when a later language lists the same identifier.
  LoadFromFile(folder / "setup_eng.txt");
  static const char* const kOptional[][2] = {
      {"ge1.txt", "setup_ger.txt"}, {"fr1.txt", "setup_fra.txt"}, {"ru1.txt", "setup_rus.txt"}};
  std::error_code ec;
  for (const auto& [marker, file] : kOptional)
    if (std::filesystem::exists(folder / marker, ec)) LoadFromFile(folder / file);
}

// The pointer leads into items, so loading another language may invalidate it.
const TLanguage* TLanguages::Current() const {
  return current >= 0 && current < static_cast<int>(items.size()) ? &items[current] : nullptr;
}

std::u16string TLanguages::GetText(int number) const {
  if (const TLanguage* lang = Current())
    for (const auto& [n, text] : lang->texts)
      if (n == number) return text;
  std::string notFound = "NOT FOUND " + std::to_string(number);
  // The message is plain ASCII, so widening it character by character is exact.
  return std::u16string(notFound.begin(), notFound.end());
}

// An entry with an empty text counts as present.
bool TLanguages::HasText(int number) const {
  if (const TLanguage* lang = Current())
    for (const auto& entry : lang->texts)
      if (entry.first == number) return true;
  return false;
}

int TLanguages::FindByLangID(uint16_t id) const {
  for (size_t i = 0; i < items.size(); ++i)
    for (uint16_t own : items[i].ids)
      if (own == id) return static_cast<int>(i);
  return -1;
}

std::u16string TLanguages::GetCurrentCode() const {
  const TLanguage* lang = Current();
  return lang ? lang->code : u"En";
}
