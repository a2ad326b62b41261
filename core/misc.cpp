#include "core/misc.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/logFile.h"
#include "platform/Platform.h"

float TimeScale = 1.0f;

void QueryTimer(int64_t& stamp) { stamp = platform::QueryPerformanceCounter(); }

static double SinceStamp(int64_t stamp) {
  return static_cast<double>(platform::QueryPerformanceCounter() - stamp) /
         static_cast<double>(platform::QueryPerformanceFrequency());
}

float ElapsedSec(int64_t stamp) { return static_cast<float>(SinceStamp(stamp)); }
float ElapsedMs(int64_t stamp) { return static_cast<float>(SinceStamp(stamp) * 1000.0); }
float ElapsedMicrosec(int64_t stamp) { return static_cast<float>(SinceStamp(stamp) * 1000000.0); }

std::string FloatToSciStr(double x) {
  // 15 significant digits, a four-digit exponent with its sign.
  char mant[64];
  int exp10 = 0;
  if (x != 0.0 && std::isfinite(x)) {
    exp10 = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    double m = x / std::pow(10.0, exp10);
    if (std::fabs(m) >= 9.999999999999995) {
      m /= 10.0;
      ++exp10;
    }
    std::snprintf(mant, sizeof mant, "%.14f", m);
  } else {
    std::snprintf(mant, sizeof mant, "%.14f", 0.0);
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%sE%c%04d", mant, exp10 < 0 ? '-' : '+', std::abs(exp10));
  return buf;
}

void LogElapsed(const std::string& label, FastLogClass* log, int64_t stamp) {
  std::string line = label + "_sec\t" + FloatToSciStr(ElapsedSec(stamp));
  if (log) log->Add(line);
  else WriteLog(line);
}

void MemorySnapshot(int64_t& physKb, int64_t& pageKb) {
  physKb = pageKb = 0;
  std::ifstream f("/proc/meminfo");
  std::string key;
  int64_t value;
  std::string unit;
  while (f >> key >> value) {
    std::getline(f, unit);
    if (key == "MemAvailable:") physKb = value;
    else if (key == "SwapFree:") pageKb = value;
  }
}

std::string MemoryStatusText() {
  int64_t phys, page;
  MemorySnapshot(phys, page);
  return "dwAvailPhys: " + std::to_string(phys) + " kb, dwAvailPageFile: " + std::to_string(page) + " kb";
}

void LogMemoryDelta(int64_t physKb, int64_t pageKb, const std::string& label, FastLogClass* log) {
  int64_t phys, page;
  MemorySnapshot(phys, page);
  std::string line = label + "\tphys_mem\t" + std::to_string(physKb - phys) + "\tkb\tswap\t" +
                     std::to_string(pageKb - page) + "\tkb";
  if (log) log->Add(line);
  else WriteMemLog(line);
}

int64_t RoundHalfEven(double x) { return static_cast<int64_t>(std::nearbyint(x)); }
