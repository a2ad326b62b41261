// The setup program's dialog window: a fixed 462 x 393 dialog with two pages
// of settings (and two more for debugging), drawn by the desktop's widget
// toolkit. The setup program fills and reads it through these calls alone;
// no toolkit type crosses this header. Texts are UTF-8.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Every control of the dialog that the program names.
enum class SetupControl : uint8_t {
  Form,  // its text is the window's title
  // Bottom row.
  LanguageButton, LaunchButton, SaveExitButton,
  // Pages, in their order.
  MainPage, AudioPage, ExtraPage, DebugPage,
  // Main page: video.
  VideoGroup, VideoCardLabel, FullScreenLabel, ResolutionLabel, TextureQualityLabel, AntialiasLabel,
  AdapterList, FullScreenCheck, ModeList, TextureQualityList, AntialiasList,
  // Main page: post-processing.
  PostFxGroup, PostFxCheck, AllowLabel, DenyLabel, AllowList, DenyList,
  DenyButton,   // ">>": the selected allowed modes become disallowed
  AllowButton,  // "<<": the selected disallowed modes become allowed
  // Audio page.
  AudioCheck,
  // Extra page.
  StaticBackgroundCheck, ShowFpsCheck, EnableLogsCheck,
  // Debug page.
  LowPolyCheck, BSpheresCheck, LogCheck, MemLogCheck, NozzlesCheck,
  kCount
};

class SetupWindow {
 public:
  virtual ~SetupWindow() = default;

  // Captions, check marks, enabled and shown states. Pages and the language
  // button can be hidden; a hidden page keeps its place in the page order.
  virtual void SetText(SetupControl c, const std::string& text) = 0;
  virtual std::string Text(SetupControl c) const = 0;
  virtual void SetChecked(SetupControl c, bool checked) = 0;
  virtual bool Checked(SetupControl c) const = 0;
  virtual void SetEnabled(SetupControl c, bool enabled) = 0;
  virtual bool Enabled(SetupControl c) const = 0;
  virtual void SetShown(SetupControl c, bool shown) = 0;
  virtual bool Shown(SetupControl c) const = 0;
  // Whether the control's whole caption shows, the control lying within the
  // window (a label's text smaller than the window's font where it would not
  // fit at that size).
  virtual bool CaptionFits(SetupControl c) const = 0;

  // Drop-down lists and list boxes. Current is -1 when nothing is selected;
  // for MainPage it is the page shown (0 the first).
  virtual void SetItems(SetupControl c, const std::vector<std::string>& items) = 0;
  virtual std::vector<std::string> Items(SetupControl c) const = 0;
  virtual void SetCurrent(SetupControl c, int index) = 0;
  virtual int Current(SetupControl c) const = 0;
  // List boxes select several rows.
  virtual std::vector<int> SelectedRows(SetupControl c) const = 0;
  virtual void SelectRow(SetupControl c, int row, bool selected) = 0;

  // The language menu of the language button: one item per name, one checked.
  virtual void SetMenu(const std::vector<std::string>& names, int checked) = 0;
  virtual int CheckedMenuItem() const = 0;

  // Handlers: a button or check box clicked, a drop-down entry chosen by the
  // user (not by SetCurrent), a menu item chosen. One handler per control.
  virtual void OnClick(SetupControl c, std::function<void()> handler) = 0;
  virtual void OnMenuItem(std::function<void(int)> handler) = 0;
  // What the user's hand does: click a control, choose a drop-down entry or a menu item.
  virtual void Click(SetupControl c) = 0;
  virtual void Choose(SetupControl c, int index) = 0;
  virtual void ChooseMenuItem(int index) = 0;

  // A modal error box with the error icon.
  virtual void ShowError(const std::string& text, const std::string& title) = 0;
  // Shows the window and returns when it is closed.
  virtual int Run() = 0;
  // Closes the window (Run returns).
  virtual void Close() = 0;
  virtual bool Closed() const = 0;
};

// A new dialog window; the widget toolkit is started on the first call.
std::unique_ptr<SetupWindow> CreateSetupWindow();

// The system's language as a language identifier: 0x0409 English, 0x0407
// German, 0x040C French, 0x0419 Russian; 0 for any other language.
uint16_t SystemLanguageId();

}  // namespace platform
