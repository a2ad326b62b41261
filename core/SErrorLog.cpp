#include "core/SErrorLog.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/Platform.h"

namespace {
std::vector<std::string>& Queue() {
  static std::vector<std::string> q;
  return q;
}
std::string& LastPath() {
  static std::string p;
  return p;
}
std::string ReportFolder() { return platform::ProgramFolder() + "/Logs/ErrorLogs/"; }

void Section(std::ofstream& f, const std::string& title) {
  f << title << '\n' << std::string(title.size(), '-') << '\n';
}

void WriteReport() {
  platform::ForceDirectories(ReportFolder());
  std::string path = ErrorReportFileName();
  std::ofstream f(path, std::ios::binary);
  if (!f) throw std::ios_base::failure("cannot write error report " + path);
  Section(f, "General Info");
  f << ReportLine("Application", "veloran") << '\n';
  f << '\n';
  if (Queue().empty()) f << ReportLine("ErrorText", "Warning Error Is Unknown. This should never happen....") << '\n';
  for (auto& t : Queue()) f << ReportLine("ErrorText", t) << '\n';
  f << '\n';
  std::string params;
  for (auto& p : platform::CommandLineParams()) {
    std::string up = p;
    for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!params.empty()) params += ' ';
    params += up;
  }
  f << ReportLine("Params", params) << '\n';
  f << ReportLine("ParamCount", std::to_string(platform::CommandLineParams().size())) << '\n';
  f.close();
  LastPath() = path;
  platform::OpenDocument(path);
}
}  // namespace

void ErrorReport(const std::string& text, bool write) {
  if (!text.empty()) Queue().push_back(text);
  if (write) WriteReport();
}

bool HasQueuedErrors() { return !Queue().empty(); }
const std::vector<std::string>& QueuedErrors() { return Queue(); }
const std::string& LastErrorReportPath() { return LastPath(); }

std::string ErrorReportFileName() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%y_%m_%d", &tm);
  for (int n = 0;; ++n) {
    char num[16];
    std::snprintf(num, sizeof num, "%04d", n);
    std::string path = ReportFolder() + date + "_MIRKErrorLog_" + num + ".txt";
    if (!platform::FileExists(path)) return path;
  }
}

std::string ReportLine(const std::string& name, const std::string& value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-22s", name.c_str());
  return std::string(buf) + " : " + value;
}
