#include "support/TestPaths.h"

namespace vltest {

const std::string& SourceDir() {
  static const std::string dir = VL_SOURCE_DIR;
  return dir;
}

const std::string& GameDir() {
  static const std::string dir = VL_GAME_DIR;
  return dir;
}

}  // namespace vltest
