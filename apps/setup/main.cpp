// The settings program: edits "config.bin" in the current folder and the text
// settings next to the program, then starts the game or ends.
#include <filesystem>
#include <string>

#include "apps/setup/DisplayProbe.h"
#include "apps/setup/SetupDialog.h"
#include "platform/Platform.h"
#include "platform/SetupWindow.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  std::unique_ptr<platform::SetupWindow> window = platform::CreateSetupWindow();
  std::unique_ptr<IDisplayProbe> probe = CreateDeviceDisplayProbe();
  SetupEnvironment env;
  env.programFolder = platform::ProgramFolder();
  env.workFolder = std::filesystem::current_path();
  env.params = platform::CommandLineParams();
  env.systemLanguageId = platform::SystemLanguageId();
  env.probe = probe.get();
  // The game starts in this program's current folder, where "config.bin" was written.
  env.startProgram = [](const std::string& path, std::string* error) { return platform::StartProgram(path, {}, error); };
  env.showError = [&window](const std::string& text) { window->ShowError(text, "Setup error message"); };
  TSetupDialog dialog(*window, std::move(env));
  dialog.Create();
  return window->Run();
}
