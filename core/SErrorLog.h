// The queue of error texts and the error report file written when the game ends.
#pragma once
#include <string>
#include <vector>

// Queues a non-empty text; with write set, writes the report file and opens it.
void ErrorReport(const std::string& text, bool write);
bool HasQueuedErrors();
const std::vector<std::string>& QueuedErrors();
// The next free report file name in the report folder.
std::string ErrorReportFileName();
// Name left-aligned in 22 characters, " : ", value.
std::string ReportLine(const std::string& name, const std::string& value);
// The path of the last report written (empty when none).
const std::string& LastErrorReportPath();
