// What the error report says about the operating system, read once at start.
#pragma once
#include <string>

struct TOSFacts {
  std::string productName = "Unknown OS";  // the distribution's pretty name
  std::string edition;                     // kernel name and machine
  int majorVersion = 0, minorVersion = 0, buildNumber = 0;  // kernel release numbers
  std::string servicePack;                 // the distribution's version text
  int servicePackMajor = 0, servicePackMinor = 0;  // the distribution's version numbers

  // From the text of /etc/os-release and the uname fields.
  static TOSFacts FromTexts(const std::string& osRelease, const std::string& sysname, const std::string& release,
                            const std::string& machine);
};

class TOSInfo {
 public:
  static const TOSFacts& Facts();
  // Product name and edition, separated by a blank.
  static std::string Product();
};

// The program file's version text (empty for a build without a version).
const char* ProgramFileVersion();
