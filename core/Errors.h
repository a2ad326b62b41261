// The single error reporter of the game program.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Engine faults raised inside guarded steps.
class EEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EListIndexError : public EEngineError {
 public:
  using EEngineError::EEngineError;
};

// Writes the error log line, then acts on the letters of flags:
// "m" queues the text for the error report (written when the game ends),
// "h" shuts the game down (and does not return), "m" with "h" releases the
// display device first (SetDeviceReleaser); "l" and "" only log. A report
// without "h" leaves the game running with its display.
void ReportError(const std::string& text, const std::string& flags);
// What a report that ends the game releases before the shutdown: the
// renderer's display devices, bound at start-up (BindEngineServices).
// Unbound, nothing is released.
using DeviceReleaser = void (*)();
void SetDeviceReleaser(DeviceReleaser release);
// ReportError with the text, a CR and DXErrorText(hr).
void ReportHR(const std::string& text, int32_t hr, const std::string& flags);
// ReportHR for every non-zero result, success codes above 0 included.
// The text is only turned into a report on failure: a literal costs nothing.
void CheckHRFailed(int32_t hr, std::string_view text, std::string_view flags);
inline void CheckHR(int32_t hr, std::string_view text, std::string_view flags) {
  if (hr != 0) CheckHRFailed(hr, text, flags);
}
// The error name (at most 255 characters), LF, "(", the description, ")";
// a code the platform layer does not know reads as the missing-library text.
std::string DXErrorText(int32_t hr);

// Test support: counts ReportError calls and remembers the last texts.
struct ErrorStats {
  static constexpr size_t kRecent = 32;
  int reports = 0;
  std::string lastText;
  std::string lastFlags;
  // The texts of the last kRecent reports, oldest first.
  std::vector<std::string> recent;
};
ErrorStats& ReportedErrors();
