// The setup program's languages: one UTF-16LE text file per language in
// "data/local" next to the program, giving the language's name, the system
// language identifiers it serves, its short code and the numbered caption texts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TLanguage {
  std::u16string name = u"Untitled";
  std::vector<uint16_t> ids;  // system language identifiers (0x0409 English, ...)
  std::u16string code;        // "En", "ru", ...
  std::vector<std::pair<int, std::u16string>> texts;  // number, text; the first of a number counts
};

// Parses the bytes of a language file.
// File: a two-byte order mark (skipped unchecked), then UTF-16LE units.
// Lines end at CR; an LF moves the next line's start past itself. Line 1 is
// the name, line 2 the hexadecimal identifiers (one, or each followed by ";"),
// line 3 the code, every further line a number (double quotes allowed) and,
// after the first blank or tab outside quotes, its text.
// A line whose number or identifier is not a number is skipped, never fatal.
TLanguage ParseLanguage(std::string_view bytes);

// The lines of a UTF-16 buffer by the rule above (exposed for the tests).
std::vector<std::u16string> SplitLanguageLines(std::u16string_view units);

class TLanguages {
 public:
  // Appends the language of the file when it exists and can be read; a
  // missing or unreadable file adds nothing.
  void LoadFromFile(const std::filesystem::path& path);
  // "setup_eng.txt", then German, French and Russian when the game has its
  // text file (the marker "ge1.txt", "fr1.txt", "ru1.txt"), from programFolder/data/local.
  void LoadSetupLanguages(const std::filesystem::path& programFolder);

  // The current language's text of that number, else "NOT FOUND <number>".
  std::u16string GetText(int number) const;
  // Whether the current language has a text of that number.
  bool HasText(int number) const;
  // The first language, in load order, that serves the identifier; -1 when none.
  int FindByLangID(uint16_t id) const;
  // The current language's code, "En" when there is no current language.
  std::u16string GetCurrentCode() const;
  const TLanguage* Current() const;

  std::vector<TLanguage> items;
  int current = -1;
};
