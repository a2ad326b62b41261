#include "core/SErrorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ios>
#include <sstream>
#include <thread>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/UOSInfo.h"
#include "core/misc.h"
#include "platform/Platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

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

std::string ReportPath(int n) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%y_%m_%d", &tm);
  char num[16];
  std::snprintf(num, sizeof num, "%04d", n);
  return ReportFolder() + date + "_MIRKErrorLog_" + num + ".txt";
}

std::string ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Report {
  std::ostringstream out;
  // Every value stays on its line: breaks in error texts cannot forge report lines.
  void Line(const std::string& name, const std::string& value) { out << ReportLine(name, OneLineText(value)) << '\n'; }
  void Blank() { out << '\n'; }
  void Section(const std::string& title) { out << title << '\n' << std::string(title.size(), '-') << '\n'; }
};

std::string BuildVersion() { return ProgramFileVersion(); }

// The lines of the calls the scripts are in now, innermost last; "" when no
// script runs.
std::string LuaCallLines() {
  Report r;
  for (int level = 3; level >= 0; --level) {
    lua_Debug ar;
    if (!GetLuaStackInfo(level, ar)) continue;
    auto text = [&](const std::string& name, const char* label, const char* field) {
      if (field) r.Line(name, std::string(label) + ": " + field + " ");
    };
    text("Debug " + std::to_string(level), "Source", ar.source);
    text("", "What", ar.what);
    text("", "Name", ar.name);
    text("", "NameWhat", ar.namewhat);
    r.Line("", "LineDefined: " + std::to_string(ar.linedefined) + " ");
    r.Line("", "CurrentLine: " + std::to_string(ar.currentline) + " ");
  }
  return r.out.str();
}

// The calls the scripts were in at the first report made while one ran. A
// report the game survives goes into the file only when the game ends, when
// no script runs any more: without these its script would be lost.
std::string& FirstReportCalls() {
  static std::string lines;
  return lines;
}

// The calls at the moment the file is written (the report that ends the
// game, made inside a script), else those of the first report made inside one.
void LuaSection(Report& r) {
  r.Section("LUA Debug");
  const std::string now = LuaCallLines();
  r.out << (now.empty() ? FirstReportCalls() : now);
}

void SystemSection(Report& r) {
  const TOSFacts& os = TOSInfo::Facts();
  r.Section("Windows Info");
  r.Line("Product", TOSInfo::Product());
  r.Line("Win32MajorVersion", std::to_string(os.majorVersion));
  r.Line("Win32MinorVersion", std::to_string(os.minorVersion));
  r.Line("BuildNumber", std::to_string(os.buildNumber));
  r.Line("ServicePack", os.servicePack);
  r.Line("ServicePackMajor", std::to_string(os.servicePackMajor));
  r.Line("ServicePackMinor", std::to_string(os.servicePackMinor));
}

int64_t PhysicalMemoryBytes() {
  std::istringstream in(ReadFile("/proc/meminfo"));
  std::string key;
  int64_t kb = 0;
  while (in >> key) {
    if (key == "MemTotal:" && (in >> kb)) return kb * 1024;
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

void HardwareSection(Report& r) {
  r.Section("Hardware Info");
  r.Line("Physical Memory", std::to_string(PhysicalMemoryBytes() / 1024 / 1024 + 1) + "MB");
  CpuFacts cpu;
  try {
    cpu = ParseCpuInfo(ReadFile("/proc/cpuinfo"));
  } catch (...) {
    cpu.ok = false;
  }
  if (cpu.ok) {
    r.Line("CPU Name", cpu.name);
    r.Line("CPU Clock", std::to_string(cpu.clockMHz) + "Mhz");
    const int rated = CpuRatedSpeed(cpu);
    if (rated != cpu.clockMHz) r.Line("CPU Speed", std::to_string(rated) + "Mhz");
  } else {
    for (const char* n : {"CPU Name", "CPU Clock", "CPU Speed"}) r.Line(n, "Error Obtaining Information");
  }
  // Measured at the first report of the run (each measure waits half a second).
  static const uint32_t actual = std::max(MeasureCpuMHz(), MeasureCpuMHz());
  r.Line("\"Actual\" CPU Speed", std::to_string(actual) + "Mhz");
  r.Line("VideoCard", Settings().AdapterText());
  r.Line("Resolution", std::to_string(Settings().width) + "x" + std::to_string(Settings().height));
}

std::string ReportText() {
  Report r;
  r.Section("General Info");
  r.Line("Application", "veloran");
  r.Line("Version", BuildVersion());
  r.Blank();
  if (Queue().empty()) r.Line("ErrorText", "Warning Error Is Unknown. This should never happen....");
  for (const auto& t : Queue()) r.Line("ErrorText", t);
  r.Blank();
  std::string params;
  for (const auto& p : platform::CommandLineParams()) params += (params.empty() ? "" : " ") + UpperCase(p);
  r.Line("Params", params);
  r.Line("ParamCount", std::to_string(platform::CommandLineParams().size()));
  r.Blank();
  LuaSection(r);
  r.Blank();
  SystemSection(r);
  r.Blank();
  HardwareSection(r);
  return r.out.str();
}

ReportWriter& Writer() {
  static ReportWriter w;
  return w;
}

// Writes the whole text to the descriptor.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return ::fsync(fd) == 0;
}

// The report is written whole under a temporary name first, then takes the
// next free number with a hard link, which never replaces a report: a write
// that dies half way leaves no report behind, and two reports never share a number.
void WriteReport() {
  if (!platform::ForceDirectories(ReportFolder()))
    throw std::ios_base::failure("cannot create folder " + ReportFolder());
  const std::string text = ReportText();
  std::string temp = ReportFolder() + ".report-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::ios_base::failure("cannot create error report in " + ReportFolder() + ": " + std::strerror(errno));
  const bool written = Writer() ? Writer()(fd, text) : WriteAll(fd, text);
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    throw std::ios_base::failure("cannot write error report " + temp);
  }
  // The first free number; a run's later reports in the same folder go on
  // from the last one taken instead of trying every taken number again.
  static std::string lastFolder;
  static int next = 0;
  if (lastFolder != ReportFolder()) {
    lastFolder = ReportFolder();
    next = 0;
  }
  std::string path;
  for (int n = next; n < 1000000; ++n) {
    path = ReportPath(n);
    if (::link(temp.c_str(), path.c_str()) == 0) {
      next = n + 1;
      break;
    }
    if (errno != EEXIST) {
      const std::string why = std::strerror(errno);
      ::unlink(temp.c_str());
      throw std::ios_base::failure("cannot create error report " + path + ": " + why);
    }
  }
  ::unlink(temp.c_str());
  LastPath() = path;
  platform::OpenDocument(path);
}
}  // namespace

void ErrorReport(const std::string& text, bool write) {
  if (!text.empty()) {
    Queue().push_back(text);
    if (FirstReportCalls().empty()) FirstReportCalls() = LuaCallLines();
  }
  if (write) WriteReport();
}

bool HasQueuedErrors() { return !Queue().empty(); }
const std::vector<std::string>& QueuedErrors() { return Queue(); }
const std::string& LastErrorReportPath() { return LastPath(); }

void ResetErrorReportForTests() {
  Queue().clear();
  FirstReportCalls().clear();
  LastPath().clear();
}

void SetErrorReportWriterForTests(ReportWriter writer) { Writer() = std::move(writer); }

std::string ErrorReportFileName() {
  for (int n = 0;; ++n) {
    std::string path = ReportPath(n);
    if (!platform::FileExists(path)) return path;
  }
}

std::string ReportLine(const std::string& name, const std::string& value) {
  std::string n = name;
  if (n.size() < 22) n.resize(22, ' ');
  return n + " : " + value;
}

uint32_t MeasureCpuMHz() {
#if defined(__x86_64__) || defined(__i386__)
  // Measured at the normal priority: the game never changes process or thread priorities.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const uint64_t t0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t t1 = __rdtsc();
  return static_cast<uint32_t>(std::llround(static_cast<double>(t1 - t0) / 500000.0));
#else
  return 0;
#endif
}

CpuFacts ParseCpuInfo(const std::string& cpuinfo) {
  CpuFacts f;
  std::istringstream in(cpuinfo);
  std::string line;
  bool haveClock = false;
  while (std::getline(in, line)) {
    if (line.empty()) break;  // the end of the first processor
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "model name") f.name = value;
    else if (key == "vendor_id") f.vendor = value;
    else if (key == "cpu MHz") {
      f.clockMHz = static_cast<int>(std::lround(std::strtod(value.c_str(), nullptr)));
      haveClock = true;
    }
  }
  f.ok = haveClock || !f.name.empty();
  return f;
}

int CpuRatedSpeed(const CpuFacts& cpu) {
  if (LowerCase(cpu.vendor) != "authenticamd" || cpu.name.empty()) return cpu.clockMHz;
  std::string digits;
  for (size_t i = cpu.name.size(); i > 0 && cpu.name[i - 1] != ' '; --i)
    if (std::isdigit(static_cast<unsigned char>(cpu.name[i - 1]))) digits.insert(digits.begin(), cpu.name[i - 1]);
  if (digits.empty() || digits.size() > 9) return cpu.clockMHz;
  return std::max(std::stoi(digits), cpu.clockMHz);
}
