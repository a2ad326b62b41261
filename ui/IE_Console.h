// The engine's text console: a line buffer and an interpreter of console lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TConsole {
 public:
  static constexpr int kMaxLines = 10000;
  // Longer texts are cut into lines of this many pixels at the console's size.
  static constexpr int32_t kLineWidthPx = 983;
  void AddLine(const std::string& text);
  void Clear();
  void ExecFile(const std::string& name);
  void ExecLine(const std::string& line);
  void StartupHook() {}

  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Lines are kept only once the text layer exists (the desktop's creation).
  bool textLayerReady = false;

 private:
  std::vector<std::string> lines_;
  int shown_ = 0;
  bool changed_ = false;
};

TConsole& Console();
