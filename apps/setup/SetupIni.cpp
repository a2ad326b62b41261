/*
 * Edits key=value text as a vector of lines: a caller reads the file, sets values in the vector
 * and writes the whole vector back, and nothing reaches the disk before that last step.
 */
#include "apps/setup/SetupIni.h"

#include <fstream>
#include <iterator>

#include "core/SExtraSettings.h"
#include "core/misc.h"

void SetIniValue(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
  for (std::string& line : lines)
    if (SplitKeyValue(line).first == key) {
      line = key + "=" + value;
      return;
    }
  lines.push_back(key + "=" + value);
}

std::vector<std::string> ReadIniLines(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return SplitIniText(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
}

std::vector<std::string> SplitIniText(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps onto the LF of a CR LF pair so that it does not end a second, empty line: "a\r\n\r\nb"
    // gives "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool WriteIniLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::string text;
  // Line ends come out as LF, whatever they were when read.
  for (const std::string& line : lines) text += line + "\n";
  return WriteFileReplacing(path.string(), text.data(), text.size());
}
