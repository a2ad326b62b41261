// Where a test program finds the source tree and the game folder its build assembled.
// Both are absolute paths without a trailing separator. They live in one translation
// unit, so that no other object of the tests depends on the folder the build is in.
#pragma once
#include <string>

namespace vltest {

const std::string& SourceDir();
const std::string& GameDir();

}  // namespace vltest
