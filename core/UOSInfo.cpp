/*
 * Describes the operating system from the os-release text and the uname fields, and keeps the
 * result for the life of the process. Reading the system is kept apart from parsing: FromTexts
 * works on plain strings, and a product name or number it can't find keeps its default.
 */
#include "core/UOSInfo.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
std::string OsReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The "=" is part of the match, so asking for VERSION skips a VERSION_ID line.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string v = line.substr(key.size() + 1);
    // Strips one matching pair of quotes. The size test keeps a lone quote character from counting
    // as both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

// The leading numbers of a text such as "6.1.0-18-amd64" or "12.4".
void Numbers(const std::string& text, int* out, int n) {
  const char* p = text.c_str();
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // Entries not reached keep the caller's values, so callers pass zeroed arrays: "12" sets the
    // first number to 12 and leaves the second at 0.
    if (end == p) return;
    out[i] = static_cast<int>(v);
    if (*end != '.') return;
    p = end + 1;
  }
}

std::string ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TOSFacts ReadFacts() {
  std::string osRelease = ReadFile("/etc/os-release");
  if (osRelease.empty()) osRelease = ReadFile("/usr/lib/os-release");
  utsname u{};
  if (uname(&u) != 0) return TOSFacts::FromTexts(osRelease, "", "", "");
  return TOSFacts::FromTexts(osRelease, u.sysname, u.release, u.machine);
}
}  // namespace

TOSFacts TOSFacts::FromTexts(const std::string& osRelease, const std::string& sysname, const std::string& release,
                             const std::string& machine) {
  TOSFacts f;
  std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (name.empty()) name = OsReleaseValue(osRelease, "NAME");
  if (!name.empty()) f.productName = name;
  f.edition = sysname;
  if (!machine.empty()) f.edition += (f.edition.empty() ? "" : " ") + machine;
  int k[3] = {0, 0, 0};
  Numbers(release, k, 3);
  f.majorVersion = k[0];
  f.minorVersion = k[1];
  f.buildNumber = k[2];
  f.servicePack = OsReleaseValue(osRelease, "VERSION");
  int d[2] = {0, 0};
  Numbers(OsReleaseValue(osRelease, "VERSION_ID"), d, 2);
  f.servicePackMajor = d[0];
  f.servicePackMinor = d[1];
  return f;
}

const TOSFacts& TOSInfo::Facts() {
  // The first call reads the system; later calls return the same object, so references to it stay
  // valid.
  static const TOSFacts facts = ReadFacts();
  return facts;
}

std::string TOSInfo::Product() { return Facts().productName + " " + Facts().edition; }

#ifndef VL_VERSION
#define VL_VERSION ""  // a build without a version: empty
#endif

const char* ProgramFileVersion() { return VL_VERSION; }
