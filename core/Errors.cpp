/*
 * Reports converge on ReportError, which records the text in the shared ErrorStats, logs it and
 * then acts on the flag letters. CheckHRFailed and ReportHR build the text with DXErrorText and
 * pass it on. The device releaser has to be bound before a report that ends the game, or nothing
 * is released.
 */
#include "core/Errors.h"

#include <cstdio>

#include "core/Core.h"
#include "core/SErrorLog.h"
#include "core/logFile.h"
#include "platform/D3DErrors.h"
#include "platform/dsound.h"

ErrorStats& ReportedErrors() {
  static ErrorStats s;
  return s;
}

namespace {
DeviceReleaser g_releaseDevices = [] {};
}  // namespace

// Null becomes an empty function, so ReportError can call the pointer without testing it.
void SetDeviceReleaser(DeviceReleaser release) { g_releaseDevices = release ? release : +[] {}; }

void ReportError(const std::string& text, const std::string& flags) {
  auto& st = ReportedErrors();
  ++st.reports;
  st.lastText = text;
  st.lastFlags = flags;
  if (st.recent.size() == ErrorStats::kRecent) st.recent.erase(st.recent.begin());
  st.recent.push_back(text);
  WriteErrLog(text);
  const bool ends = flags.find('h') != std::string::npos;
  if (flags.find('m') != std::string::npos) {
    // The display goes only with the game: a report the game survives keeps
    // drawing (the frames after it, and the start-up steps still to come,
    // need the device).
    if (ends) g_releaseDevices();
    ErrorReport(text, false);
  }
  // Comes last because it does not return: the log line and the queued text must already be in
  // place.
  if (ends) TCore::Shutdown();
}

void ReportHR(const std::string& text, int32_t hr, const std::string& flags) {
  ReportError(text + "\r" + DXErrorText(hr), flags);
}

void CheckHRFailed(int32_t hr, std::string_view text, std::string_view flags) {
  ReportHR(std::string(text), hr, std::string(flags));
}

std::string DXErrorText(int32_t hr) {
  std::string name, desc;
  if (!platform::D3DResultText(hr, name, desc) && !platform::DSResultText(hr, name, desc)) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "dxerr9ab.dll library is not found. Description for 0x%X is not available.",
                  static_cast<uint32_t>(hr));
    // Name and description both get the fallback, so it appears twice in the result.
    name = desc = buf;
  }
  if (name.size() > 255) name.resize(255);
  return name + "\n(" + desc + ")";
}
