// The setup dialog's behaviour: it fills the window from the settings record
// "config.bin", the text settings files and the display probe, and on Launch
// or Save and Exit writes them back (and starts the game).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apps/setup/DisplayProbe.h"
#include "apps/setup/SetupLanguages.h"
#include "core/SettingsRecord.h"
#include "platform/SetupWindow.h"

// Everything the dialog takes from outside: folders, command line, system
// language, and the services it calls (borrowed; they outlive the dialog).
struct SetupEnvironment {
  std::filesystem::path programFolder;  // languages, "local.ini", "mirk_extra.ini", the game
  std::filesystem::path workFolder;     // "config.bin"; the game starts in it
  std::vector<std::string> params;      // command-line parameters after the program name
  uint16_t systemLanguageId = 0;
  IDisplayProbe* probe = nullptr;
  // Starts the program at an absolute path, no arguments; false with a reason.
  std::function<bool(const std::string& path, std::string* error)> startProgram;
  // Shows an error box titled "Setup error message".
  std::function<void(const std::string& text)> showError;
};

class TSetupDialog {
 public:
  TSetupDialog(platform::SetupWindow& window, SetupEnvironment env);

  // Start-up: languages, text settings, adapters, the record, captions, controls.
  void Create();

  // Gathers the controls into the record and writes "config.bin", "local.ini"
  // and "mirk_extra.ini"; false (the error shown, nothing more written) when a
  // file could not be written, or when no display mode was chosen or read
  // that the adapter's device draws. A size without a rate of its own (a
  // window's) keeps the rate saved, else takes the desktop's.
  bool Save();

  const SettingsRecord& Record() const { return record_; }
  bool FirstLaunch() const { return firstLaunch_; }
  const std::set<int>& PostFxSet() const { return postFx_; }
  const TLanguages& Languages() const { return languages_; }

 private:
  // Handlers.
  void AdapterChanged();
  void PostFxClicked();
  void DenyClicked();
  void AllowClicked();
  void LaunchClicked();
  void SaveExitClicked();
  void LanguageChosen(int index);

  void EnumAdapters();
  void EnumModes(int entry);
  // Whether the chosen adapter's device draws a screen of that size (any
  // size when its largest is not known).
  bool Drawable(uint32_t width, uint32_t height) const;
  int SavedModeEntry();
  void ShowModes(int selected);
  void FillAntialiasList();
  void ApplyLanguage();
  void ApplySettings();
  void GatherSettings();
  void FillPostFxLists();
  void BuildLanguageMenu();
  void ReadLocalIni();
  void ReadExtraIni();
  bool WriteLocalIni();
  bool WriteExtraIni();
  std::string Text(int number) const;

  platform::SetupWindow& window_;
  SetupEnvironment env_;
  SettingsRecord record_ = SettingsRecord::Zeroed();
  bool firstLaunch_ = true;
  std::set<int> postFx_;
  TLanguages languages_;
  std::vector<int> adapterMap_;       // adapter list entry -> adapter number
  std::vector<ProbeMode> modes_;      // mode list entry -> display mode or window size
  ProbeMode desktop_;                 // the chosen adapter's desktop mode
  ProbeMode largest_;                 // the largest size its device draws; 0 x 0 unknown
  std::vector<int> antialiasValues_;  // antialiasing entry -> sample count
};
