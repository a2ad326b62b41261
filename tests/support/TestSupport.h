// Shared helpers of the test programs.
#pragma once
#include <string>
#include <vector>

namespace vltest {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// Thrown by the halt handler that tests install instead of ending the process.
struct HaltCalled {
  int code;
};
void ThrowOnHalt();

// Copies the assembled game folder into dir as a game of its own: its own
// window caption (caption + "-" + the process id, so each copy has its own
// single-instance lock) and no logs of earlier runs.
void CopyGame(const TempDir& dir, const std::string& caption);
// In such a copy the sample's main script runs and then, after each of its
// ticks, the body (a Lua chunk that sees the tick count n).
void AfterSampleTicks(const TempDir& dir, const std::string& body);

// Runs the game's start-up in this process (a test's child process) in the
// game folder dir, with the command line arguments; the caller then drives
// its frames.
void StartGameHere(const TempDir& dir, std::vector<std::string> args = {});

// Runs a program with arguments in a folder; returns its exit code and output.
int RunProgram(const std::string& program, const std::string& args, const std::string& cwd,
               std::string* output = nullptr);

}  // namespace vltest
