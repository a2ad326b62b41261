// Where a test program finds the source tree and the game folder its build assembled.
// Both are absolute paths without a trailing separator. They live in one translation
// unit, so that no other object of the tests depends on the folder the build is in.
#pragma once
#include <string>

namespace vltest {

const std::string& SourceDir();
// This test process's own copy of the assembled game folder: what the engine
// writes while tests run in this process (the models' collision caches, a
// shader's or a picture's output) lands here, never in the build's folder.
// Its data is copied, its programs are links to the build's. Made on the
// first call (a child process started for a test makes its own) and removed
// when the process that made it ends.
const std::string& GameDir();
// The game folder as the build assembled it: tests read it or copy it into
// folders of their own, and never write into it.
const std::string& BuiltGameDir();
// The folder the engine takes for this test process's program folder while
// a test runs (platform::ProgramFolder), and its current folder: its error
// reports, logs and tree dumps go under it, not beside the test program.
// Empty at first; made and removed like GameDir.
const std::string& ProgramDir();

}  // namespace vltest
