// The queue of error texts and the error report file written when the game ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Queues a non-empty text; with write set, writes the report file and opens it.
// The file appears whole or not at all (written under a temporary name first).
// A folder or file that cannot be written raises std::ios_base::failure.
void ErrorReport(const std::string& text, bool write);
bool HasQueuedErrors();
const std::vector<std::string>& QueuedErrors();
// The next free report file name in the report folder.
std::string ErrorReportFileName();
// Name left-aligned in 22 characters, " : ", value.
std::string ReportLine(const std::string& name, const std::string& value);
// The path of the last report written (empty when none).
const std::string& LastErrorReportPath();
// The processor clock from the time-stamp counter over 500 ms, in MHz.
uint32_t MeasureCpuMHz();

// Processor facts of the report's hardware section.
struct CpuFacts {
  bool ok = false;
  std::string name, vendor;
  int clockMHz = 0;
};
// From the text of /proc/cpuinfo (the first processor).
CpuFacts ParseCpuInfo(const std::string& cpuinfo);
// The rated speed: the clock, or for the vendor "authenticamd" the larger of the
// clock and the number ending the model name.
int CpuRatedSpeed(const CpuFacts& cpu);

// Test support: empties the queue and forgets the last report.
void ResetErrorReportForTests();
// Test support: writes the report's text to the open file in place of the
// normal writer (answers false for a failed write); null restores it.
using ReportWriter = std::function<bool(int fd, const std::string& text)>;
void SetErrorReportWriterForTests(ReportWriter writer);
