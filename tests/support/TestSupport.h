// Shared helpers of the test programs.
#pragma once
#include <string>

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

// Runs a program with arguments in a folder; returns its exit code and output.
int RunProgram(const std::string& program, const std::string& args, const std::string& cwd,
               std::string* output = nullptr);

}  // namespace vltest
