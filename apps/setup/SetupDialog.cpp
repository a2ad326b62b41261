#include "apps/setup/SetupDialog.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <tuple>

#include "apps/setup/SetupIni.h"
#include "core/SExtraSettings.h"
#include "core/local.h"
#include "core/misc.h"

using platform::SetupControl;
using C = platform::SetupControl;

namespace {
constexpr int kFirstOfferedMode = 1;
constexpr int kLastOfferedMode = 8;
// The display modes offered start at this width.
constexpr uint32_t kMinModeWidth = 800;
constexpr uint32_t kPreferredModeWidth = 1024;
constexpr const char* kFirstLaunchMode = "1024 x 768 @ 75";
constexpr int32_t kFormatX8R8G8B8 = 22;
// The sizes a window may take besides the display's modes, where the
// desktop holds them; a window needs no display mode of its own.
struct WindowSize {
  uint32_t width, height;
};
constexpr WindowSize kWindowSizes[] = {{800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},
                                       {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                                       {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}};
constexpr int kMaxSamples = 16;
constexpr int32_t kHardwareDevice = 1;
constexpr int32_t kDepthStencilD24S8 = 75;

// The captions that come from the language file, by text number.
struct CaptionText {
  C control;
  int number;
};
constexpr CaptionText kCaptions[] = {
    {C::Form, 1},           {C::VideoGroup, 2},       {C::VideoCardLabel, 3},  {C::FullScreenLabel, 4},
    {C::ResolutionLabel, 5}, {C::TextureQualityLabel, 6}, {C::AntialiasLabel, 7}, {C::PostFxGroup, 12},
    {C::AllowLabel, 13},    {C::DenyLabel, 14},       {C::PostFxCheck, 15},    {C::LaunchButton, 16},
    {C::SaveExitButton, 17}, {C::MainPage, 18},       {C::ExtraPage, 19},      {C::StaticBackgroundCheck, 20},
    {C::ShowFpsCheck, 21},  {C::EnableLogsCheck, 22}};
// The pages shown for debugging keep their own captions in a language that
// does not name them.
struct PageCaption {
  C control;
  int number;
  const char* own;
};
constexpr PageCaption kDebugPageCaptions[] = {{C::AudioPage, 23, "Audio"}, {C::DebugPage, 24, "Debug"}};
// Texture quality entries (texts 8, 9, 10) and the divider each stands for.
constexpr int kTextureQualityTexts[] = {8, 9, 10};
constexpr int32_t kTextureDividers[] = {4, 2, 1};
constexpr int kAntialiasOffText = 11;

// The debug check boxes and the record bytes they show.
struct DebugBox {
  C control;
  uint8_t SettingsRecord::*byte;
};
constexpr DebugBox kDebugBoxes[] = {{C::NozzlesCheck, &SettingsRecord::nozzles},
                                    {C::LowPolyCheck, &SettingsRecord::lowPoly},
                                    {C::BSpheresCheck, &SettingsRecord::bspheres},
                                    {C::LogCheck, &SettingsRecord::setupLog},
                                    {C::MemLogCheck, &SettingsRecord::memLog}};

// "1024 x 768 @ 75Hz"; a size without a rate (a window's, or a display that
// names none) is "1024 x 768".
std::string ModeText(const ProbeMode& m) {
  std::string text = std::to_string(m.width) + " x " + std::to_string(m.height);
  if (m.refreshRate != 0) text += " @ " + std::to_string(m.refreshRate) + "Hz";
  return text;
}

bool ModeBefore(const ProbeMode& a, const ProbeMode& b) {
  return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate);
}

// The interface mode of a name in any case; 0 for a name that is none of them.
int ModeOfName(const std::string& name) { return DesktopModeIndex(LowerCase(name)); }

bool ParseDecimal(const std::string& text, int& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}
}  // namespace

TSetupDialog::TSetupDialog(platform::SetupWindow& window, SetupEnvironment env)
    : window_(window), env_(std::move(env)) {
  window_.OnClick(C::AdapterList, [this] { AdapterChanged(); });
  window_.OnClick(C::PostFxCheck, [this] { PostFxClicked(); });
  window_.OnClick(C::DenyButton, [this] { DenyClicked(); });
  window_.OnClick(C::AllowButton, [this] { AllowClicked(); });
  window_.OnClick(C::LaunchButton, [this] { LaunchClicked(); });
  window_.OnClick(C::SaveExitButton, [this] { SaveExitClicked(); });
  window_.OnMenuItem([this](int index) { LanguageChosen(index); });
}

std::string TSetupDialog::Text(int number) const { return Utf16ToUtf8(languages_.GetText(number)); }

void TSetupDialog::Create() {
  // 1. Languages; the system's language when one serves it, else the first.
  languages_.LoadSetupLanguages(env_.programFolder);
  languages_.current = std::max(0, languages_.FindByLangID(env_.systemLanguageId));
  // 2. Post-processing in "Game", "Black", "Cut Scene" and "Space".
  postFx_ = {1, 4, 7, 8};
  // 3. The text settings.
  ReadLocalIni();
  ReadExtraIni();
  // 4. The language menu.
  BuildLanguageMenu();
  // 5. Adapters.
  record_ = SettingsRecord::Zeroed();
  EnumAdapters();
  // 6. The record, when the file has the record's size.
  SettingsRecord read;
  if (ReadSettingsFile(env_.workFolder / "config.bin", read) == SettingsReadResult::Ok) {
    record_ = read;
    firstLaunch_ = false;
  }
  // 7. Captions, then the record into the controls.
  ApplyLanguage();
  ApplySettings();
  // 8. The debugging pages for a first parameter "DEBUG".
  const bool debug = !env_.params.empty() && UpperCase(env_.params[0]) == "DEBUG";
  window_.SetShown(C::AudioPage, debug);
  window_.SetShown(C::DebugPage, debug);
  if (debug && firstLaunch_) window_.SetText(C::Form, window_.Text(C::Form) + " - First Launch!");
  // 9. The first page and the post-processing lists.
  window_.SetCurrent(C::MainPage, 0);
  FillPostFxLists();
}

void TSetupDialog::BuildLanguageMenu() {
  std::vector<std::string> names;
  for (const TLanguage& lang : languages_.items) names.push_back(Utf16ToUtf8(lang.name));
  window_.SetMenu(names, languages_.current);
  const TLanguage* current = languages_.Current();
  window_.SetText(C::LanguageButton, current ? Utf16ToUtf8(current->name) : std::string());
  window_.SetShown(C::LanguageButton, languages_.items.size() >= 2);
}

void TSetupDialog::LanguageChosen(int index) {
  if (index < 0 || index >= static_cast<int>(languages_.items.size())) return;
  languages_.current = index;
  BuildLanguageMenu();
  ApplyLanguage();
}

void TSetupDialog::EnumAdapters() {
  if (!env_.probe->Available()) {
    env_.showError("Failed Direct3DCreate");
    return;
  }
  const std::vector<std::string> names = env_.probe->Adapters();
  adapterMap_.clear();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) adapterMap_.push_back(i);
  window_.SetItems(C::AdapterList, names);
  if (names.empty()) return;
  window_.SetCurrent(C::AdapterList, 0);
  record_.SetAdapterText(names[0]);
}

void TSetupDialog::AdapterChanged() {
  const int entry = window_.Current(C::AdapterList);
  if (entry < 0) return;
  record_.SetAdapterText(window_.Items(C::AdapterList)[entry]);
  EnumModes(entry);
}

void TSetupDialog::EnumModes(int entry) {
  const int adapter = adapterMap_[entry];
  // 1. Post-processing needs pixel shaders 2.0.
  if (!env_.probe->PixelShaders2(adapter)) {
    window_.SetChecked(C::PostFxCheck, false);
    window_.SetEnabled(C::PostFxCheck, false);
  } else {
    window_.SetEnabled(C::PostFxCheck, true);
  }
  PostFxClicked();
  // 2. The modes 800 pixels wide or wider, and the window sizes the desktop
  // holds that no mode has, smallest first; none past what the device draws.
  modes_.clear();
  largest_ = env_.probe->LargestSize(adapter);
  for (const ProbeMode& m : env_.probe->Modes(adapter))
    if (m.width >= kMinModeWidth && Drawable(m.width, m.height)) modes_.push_back(m);
  desktop_ = env_.probe->DesktopMode(adapter);
  for (const WindowSize& w : kWindowSizes) {
    const bool fits = w.width <= desktop_.width && w.height <= desktop_.height && Drawable(w.width, w.height);
    const bool listed = std::any_of(modes_.begin(), modes_.end(),
                                    [&](const ProbeMode& m) { return m.width == w.width && m.height == w.height; });
    if (fits && !listed) modes_.push_back({w.width, w.height, 0, kFormatX8R8G8B8});
  }
  std::stable_sort(modes_.begin(), modes_.end(), ModeBefore);
  // 3. The last 1024-wide entry, else none.
  int preferred = -1;
  for (int i = 0; i < static_cast<int>(modes_.size()); ++i)
    if (modes_[i].width == kPreferredModeWidth) preferred = i;
  ShowModes(preferred);
}

bool TSetupDialog::Drawable(uint32_t width, uint32_t height) const {
  if (largest_.width == 0 || largest_.height == 0) return true;
  return width <= largest_.width && height <= largest_.height;
}

void TSetupDialog::ShowModes(int selected) {
  std::vector<std::string> items;
  for (const ProbeMode& m : modes_) items.push_back(ModeText(m));
  window_.SetItems(C::ModeList, items);
  window_.SetCurrent(C::ModeList, selected);
}

// The entry of the size the record was saved with: the one at the record's
// mode index when it has that size, else the first of that size at the
// saved rate, else the first of that size. A size the list lacks (a mode of
// another display, a window's size) is added to it in its order, unless the
// device does not draw it: then -1.
int TSetupDialog::SavedModeEntry() {
  auto savedSize = [&](const ProbeMode& m) { return m.width == record_.width && m.height == record_.height; };
  const int count = static_cast<int>(modes_.size());
  if (record_.modeIndex >= 0 && record_.modeIndex < count && savedSize(modes_[record_.modeIndex]))
    return record_.modeIndex;
  int entry = -1;
  for (int i = 0; i < count; ++i) {
    if (!savedSize(modes_[i])) continue;
    if (modes_[i].refreshRate == static_cast<uint32_t>(record_.refreshRate)) return i;
    if (entry < 0) entry = i;
  }
  if (entry >= 0) return entry;
  if (!Drawable(record_.width, record_.height)) return -1;
  const ProbeMode saved{record_.width, record_.height, static_cast<uint32_t>(std::max(0, record_.refreshRate)),
                        record_.backBufferFormat ? record_.backBufferFormat : kFormatX8R8G8B8};
  const auto at = modes_.insert(std::upper_bound(modes_.begin(), modes_.end(), saved, ModeBefore), saved);
  return static_cast<int>(at - modes_.begin());
}

void TSetupDialog::FillAntialiasList() {
  antialiasValues_ = {0};
  std::vector<std::string> items = {Text(kAntialiasOffText)};
  const bool windowed = record_.fullScreen != 1;
  for (int n = 2; n <= kMaxSamples; ++n)
    if (env_.probe->Available() && env_.probe->Multisample(0, n, windowed)) {
      antialiasValues_.push_back(n);
      items.push_back(std::to_string(n));
    }
  window_.SetItems(C::AntialiasList, items);
  window_.SetCurrent(C::AntialiasList, firstLaunch_ && items.size() > 1 ? 1 : 0);
}

void TSetupDialog::ApplyLanguage() {
  // The record carries the language code only when the game has that language.
  std::string code = Utf16ToUtf8(languages_.GetCurrentCode()).substr(0, 2);
  std::error_code ec;
  if (!std::filesystem::exists(env_.programFolder / "data" / "local" / (code + "1.txt"), ec)) code.clear();
  record_.SetLanguageCode(code);
  for (const CaptionText& c : kCaptions) window_.SetText(c.control, Text(c.number));
  for (const PageCaption& c : kDebugPageCaptions)
    window_.SetText(c.control, languages_.HasText(c.number) ? Text(c.number) : c.own);
  const int quality = window_.Current(C::TextureQualityList);
  std::vector<std::string> qualities;
  for (int number : kTextureQualityTexts) qualities.push_back(Text(number));
  window_.SetItems(C::TextureQualityList, qualities);
  window_.SetCurrent(C::TextureQualityList, quality);
  FillAntialiasList();
}

void TSetupDialog::ApplySettings() {
  // 1. Full screen and sound.
  if (firstLaunch_) {
    window_.SetChecked(C::FullScreenCheck, true);
    window_.SetChecked(C::AudioCheck, true);
    record_.textureDivider = 2;
  } else {
    window_.SetChecked(C::FullScreenCheck, record_.fullScreen != 0);
    window_.SetChecked(C::AudioCheck, record_.sound != 0);
  }
  // 2. Texture quality.
  switch (record_.textureDivider) {
    case 0:
    case 1: window_.SetCurrent(C::TextureQualityList, 2); break;
    case 2: window_.SetCurrent(C::TextureQualityList, 1); break;
    case 4: window_.SetCurrent(C::TextureQualityList, 0); break;
    default: break;
  }
  // 3. Post-processing and the debug boxes.
  window_.SetChecked(C::PostFxCheck, record_.postProcess != 0);
  PostFxClicked();
  for (const DebugBox& box : kDebugBoxes) window_.SetChecked(box.control, record_.*box.byte != 0);
  // 4. Adapter and display mode; a record read from the file shows its size.
  const std::vector<std::string> adapters = window_.Items(C::AdapterList);
  auto found = std::find(adapters.begin(), adapters.end(), record_.AdapterText());
  if (found == adapters.end() || firstLaunch_) {
    if (!adapters.empty()) {
      window_.SetCurrent(C::AdapterList, 0);
      AdapterChanged();
    }
    const std::vector<std::string> modes = window_.Items(C::ModeList);
    for (int i = static_cast<int>(modes.size()) - 1; i >= 0; --i)
      if (modes[i].find(kFirstLaunchMode) != std::string::npos) {
        window_.SetCurrent(C::ModeList, i);
        break;
      }
  } else {
    const int entry = static_cast<int>(found - adapters.begin());
    window_.SetCurrent(C::AdapterList, entry);
    EnumModes(entry);
  }
  // A saved size the device does not draw is not offered: the entry chosen
  // for the adapter stays.
  if (!firstLaunch_ && !adapters.empty()) {
    const int saved = SavedModeEntry();
    if (saved >= 0) ShowModes(saved);
  }
  // 5. Antialiasing.
  if (!firstLaunch_) {
    const std::string wanted = std::to_string(record_.multisample & 0xFF);
    const std::vector<std::string> items = window_.Items(C::AntialiasList);
    int entry = 0;
    for (int i = 1; i < static_cast<int>(items.size()); ++i)
      if (items[i] == wanted) entry = i;
    window_.SetCurrent(C::AntialiasList, entry);
  }
}

void TSetupDialog::GatherSettings() {
  record_.marker = 1;
  record_.fullScreen = window_.Checked(C::FullScreenCheck) ? 1 : 0;
  // The box says "Enable Audio": checked is sound on, the game's reading of the byte.
  record_.sound = window_.Checked(C::AudioCheck) ? 1 : 0;
  record_.deviceType = kHardwareDevice;
  // With no mode selected the previous mode stays.
  const int mode = window_.Current(C::ModeList);
  if (mode >= 0 && mode < static_cast<int>(modes_.size())) {
    record_.width = modes_[mode].width;
    record_.height = modes_[mode].height;
    // A window's size has no rate of its own: the rate saved stays, else the
    // desktop's is taken.
    if (modes_[mode].refreshRate != 0) record_.refreshRate = static_cast<int32_t>(modes_[mode].refreshRate);
    else if (record_.refreshRate <= 0) record_.refreshRate = static_cast<int32_t>(desktop_.refreshRate);
    record_.backBufferFormat = modes_[mode].format;
    record_.modeIndex = mode;
  }
  record_.depthFormat = kDepthStencilD24S8;
  const int adapter = window_.Current(C::AdapterList);
  if (adapter >= 0) record_.SetAdapterText(window_.Items(C::AdapterList)[adapter]);
  // Texture quality by the entry's place in the list, whatever the language's texts.
  const int quality = window_.Current(C::TextureQualityList);
  if (quality >= 0 && quality < static_cast<int>(std::size(kTextureDividers)))
    record_.textureDivider = kTextureDividers[quality];
  for (const DebugBox& box : kDebugBoxes) record_.*box.byte = window_.Checked(box.control) ? 1 : 0;
  const int aa = window_.Current(C::AntialiasList);
  record_.multisample = aa >= 0 && aa < static_cast<int>(antialiasValues_.size()) ? antialiasValues_[aa] : 0;
  if (adapter >= 0 && adapter < static_cast<int>(adapterMap_.size())) record_.adapterOrdinal = adapterMap_[adapter];
  record_.postProcess = window_.Checked(C::PostFxCheck) ? 1 : 0;
}

void TSetupDialog::PostFxClicked() {
  const bool on = window_.Checked(C::PostFxCheck);
  for (C c : {C::AllowLabel, C::DenyLabel, C::AllowList, C::DenyList}) window_.SetEnabled(c, on);
  window_.SetEnabled(C::DenyButton, on && !window_.Items(C::AllowList).empty());
  window_.SetEnabled(C::AllowButton, on && !window_.Items(C::DenyList).empty());
}

void TSetupDialog::FillPostFxLists() {
  std::vector<std::string> allowed, denied;
  for (int mode = kFirstOfferedMode; mode <= kLastOfferedMode; ++mode)
    (postFx_.count(mode) ? allowed : denied).push_back(DesktopModeName(mode));
  window_.SetItems(C::AllowList, allowed);
  window_.SetItems(C::DenyList, denied);
  PostFxClicked();
}

void TSetupDialog::DenyClicked() {
  const std::vector<std::string> items = window_.Items(C::AllowList);
  if (items.empty()) return;
  for (int row : window_.SelectedRows(C::AllowList)) postFx_.erase(ModeOfName(items[row]));
  FillPostFxLists();
}

void TSetupDialog::AllowClicked() {
  const std::vector<std::string> items = window_.Items(C::DenyList);
  for (int row : window_.SelectedRows(C::DenyList)) postFx_.insert(ModeOfName(items[row]));
  FillPostFxLists();
}

void TSetupDialog::ReadLocalIni() {
  for (const std::string& line : ReadIniLines(env_.programFolder / "local.ini")) {
    const auto [key, value] = SplitKeyValue(line);
    if (key == "nocinimaticmenuback") window_.SetChecked(C::StaticBackgroundCheck, value == "true");
    else if (key == "fps") window_.SetChecked(C::ShowFpsCheck, value == "1");
  }
}

void TSetupDialog::ReadExtraIni() {
  for (const std::string& line : ReadIniLines(env_.programFolder / "mirk_extra.ini")) {
    const auto [key, value] = SplitKeyValue(line);
    if (key == "pfxacceptlist") {
      postFx_.clear();
      size_t start = 0;
      while (start < value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        postFx_.insert(ModeOfName(value.substr(start, end - start)));
        start = end + 1;
      }
    } else if (key == "log_enable") {
      window_.SetChecked(C::EnableLogsCheck, value == "true");
    } else if (key == "setuplang") {
      // A value that is no decimal number leaves the language as it is.
      int id = 0;
      if (ParseDecimal(value, id)) languages_.current = std::max(0, languages_.FindByLangID(static_cast<uint16_t>(id)));
    }
  }
}

bool TSetupDialog::WriteLocalIni() {
  const auto path = env_.programFolder / "local.ini";
  std::vector<std::string> lines = ReadIniLines(path);
  SetIniValue(lines, "nocinimaticmenuback", window_.Checked(C::StaticBackgroundCheck) ? "true" : "false");
  SetIniValue(lines, "fps", window_.Checked(C::ShowFpsCheck) ? "1" : "0");
  return WriteIniLines(path, lines);
}

bool TSetupDialog::WriteExtraIni() {
  const auto path = env_.programFolder / "mirk_extra.ini";
  std::vector<std::string> lines = ReadIniLines(path);
  std::string accept;
  for (int mode = kFirstOfferedMode; mode <= kLastOfferedMode; ++mode)
    if (postFx_.count(mode)) accept += std::string(DesktopModeName(mode)) + ";";
  SetIniValue(lines, "pfxacceptlist", accept);
  SetIniValue(lines, "log_enable", window_.Checked(C::EnableLogsCheck) ? "true" : "false");
  const TLanguage* lang = languages_.Current();
  SetIniValue(lines, "setuplang", std::to_string(lang && !lang->ids.empty() ? lang->ids[0] : 0));
  return WriteIniLines(path, lines);
}

bool TSetupDialog::Save() {
  GatherSettings();
  // No mode chosen and none read (or one read that the device does not
  // draw): the game could not start with the record and would only start
  // the setup program again.
  if (!record_.IsUsable() || !Drawable(record_.width, record_.height)) {
    env_.showError("Choose a screen resolution.");
    return false;
  }
  const auto config = env_.workFolder / "config.bin";
  if (!WriteSettingsFile(config, record_)) {
    env_.showError("Cannot write the settings file " + config.string() + ".");
    return false;
  }
  if (!WriteLocalIni()) {
    env_.showError("Cannot write " + (env_.programFolder / "local.ini").string() + ".");
    return false;
  }
  if (!WriteExtraIni()) {
    env_.showError("Cannot write " + (env_.programFolder / "mirk_extra.ini").string() + ".");
    return false;
  }
  return true;
}

void TSetupDialog::LaunchClicked() {
  if (!Save()) return;
  std::error_code ec;
  std::filesystem::path game = env_.programFolder / "veloran";
  if (!std::filesystem::exists(game, ec)) game = env_.programFolder / "mirk";
  std::string error;
  if (!env_.startProgram(game.string(), &error)) env_.showError("Cannot start " + game.string() + ": " + error);
  window_.Close();
}

void TSetupDialog::SaveExitClicked() {
  if (Save()) window_.Close();
}
