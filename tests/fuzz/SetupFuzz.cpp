// libFuzzer target of the setup program's readers. The first byte picks one:
//   'L' a language file (UTF-16LE text of numbered captions),
//   'C' a "config.bin" settings record (both record sizes),
//   'I' the lines of a text settings file ("local.ini", "mirk_extra.ini");
// the rest of the input is the file. Each reads any bytes without fault, and
// what it reads keeps the promises its users rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "apps/setup/SetupIni.h"
#include "apps/setup/SetupLanguages.h"
#include "core/SExtraSettings.h"
#include "core/SettingsRecord.h"

namespace {

void Language(std::string_view bytes) {
  const TLanguage lang = ParseLanguage(bytes);
  TLanguages languages;
  languages.items.push_back(lang);
  languages.current = 0;
  // The first text of a number is the one shown.
  std::map<int, std::u16string> first;
  for (const auto& [number, text] : lang.texts) first.emplace(number, text);
  for (const auto& [number, text] : first)
    if (languages.GetText(number) != text) std::abort();
  for (uint16_t id : lang.ids)
    if (languages.FindByLangID(id) != 0) std::abort();
}

void Record(std::string_view bytes) {
  for (size_t size : {kFullSettingsRecordSize, kShortSettingsRecordSize}) {
    if (bytes.size() < size) continue;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const SettingsRecord r = UnpackSettings(p, size);
    // The adapter text ends within its field; a code is up to two letters.
    if (r.AdapterText().size() >= kAdapterTextSize) std::abort();
    if (!IsValidLanguageCode(r.LanguageCode())) std::abort();
    (void)r.IsUsable();
    // What was read is written back the same.
    const SettingsRecord again = UnpackSettings(PackSettings(r, size).data(), size);
    if (again.Pack() != r.Pack()) std::abort();
  }
}

void IniLines(std::string_view bytes) {
  std::vector<std::string> lines = SplitIniText(std::string(bytes));
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  const size_t count = lines.size();
  for (size_t i = 0; i < count; ++i) {
    const auto [key, value] = SplitKeyValue(lines[i]);
    ParsePostFXModes(value);
    (void)DesktopModeIndex(key);
    // Setting a key found in the file edits its line in place.
    SetIniValue(lines, key, "1");
    if (lines.size() != count) std::abort();
  }
  SetIniValue(lines, "fuzz_key", "v");
  if (lines.size() > count + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0]) {
    case 'L': Language(bytes); break;
    case 'C': Record(bytes); break;
    case 'I': IniLines(bytes); break;
    default: break;
  }
  return 0;
}
