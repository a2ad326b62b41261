// The setup dialog on the headless Qt platform, with a fake display probe and
// launcher: what it shows at start, and the files it writes.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/TestSupport.h"
#include "apps/setup/SetupDialog.h"
#include "apps/setup/SetupIni.h"
#include "core/SExtraSettings.h"
#include "core/local.h"

namespace {

using platform::SetupControl;
using C = platform::SetupControl;

// Drives the setup dialog on an offscreen window and checks what its controls show and which bytes
// it writes. SetUp builds a temporary program folder and a window; a test then adjusts the fake
// probe and the files, calls Open, acts on the window and reads back config.bin or the ini files.
// What the dialog should see at its start, in the probe, the record or the system language, must
// be in place before Open. Tests that open the dialog again create a new window first, while the
// folders, the probe and the collected errors carry over from one opening to the next.
class FakeProbe : public IDisplayProbe {
 public:
  bool available = true;
  std::vector<std::string> adapters = {"GL One", "GL Two"};
  // Adapter 0 has two 1024-wide modes at 75 Hz; adapter 1 has no 1024-wide mode.
  std::vector<std::vector<ProbeMode>> modes = {
      {{640, 480, 60, 22}, {800, 600, 60, 22}, {1024, 768, 60, 22}, {1024, 768, 75, 22}, {1024, 768, 85, 22},
       {1280, 1024, 60, 22}},
      {{800, 600, 60, 22}, {1280, 720, 60, 22}}};
  // Each adapter's desktop: no window size is offered beyond the modes above.
  std::vector<ProbeMode> desktops = {{1024, 768, 60, 22}, {1280, 720, 60, 22}};
  // What each adapter's device draws at most.
  ProbeMode largest = {16384, 16384, 0, 0};
  bool shaders = true;
  std::set<int> samples = {2, 4, 8};
  // Holds the windowed flag of each question in call order, so front() is what the dialog asked
  // first.
  std::vector<bool> windowedAsked;

  bool Available() override { return available; }
  std::vector<std::string> Adapters() override { return adapters; }
  // at() throws for an adapter number outside the lists, so a wrong index fails the test instead
  // of reading past the end.
  std::vector<ProbeMode> Modes(int adapter) override { return modes.at(size_t(adapter)); }
  ProbeMode DesktopMode(int adapter) override { return desktops.at(size_t(adapter)); }
  ProbeMode LargestSize(int) override { return largest; }
  bool PixelShaders2(int) override { return shaders; }
  bool Multisample(int adapter, int n, bool windowed) override {
    // This check sits in the fake, so it also covers tests that choose the second adapter: a
    // question about adapter 1 fails whichever test caused it.
    EXPECT_EQ(adapter, 0) << "antialiasing is asked of the first adapter";
    windowedAsked.push_back(windowed);
    return samples.count(n) > 0;
  }
};

// The record written as the game reads it, byte by byte, by offset.
struct ExpectedRecord {
  // 570 bytes end with the two-letter code at 568 and 569. Bytes a test does not set stay zero, so
  // comparing whole records also catches a stray byte written between the fields.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(570, 0);
  // Returning the record itself lets a test chain its fields in one expression.
  ExpectedRecord& U8(size_t off, uint8_t v) {
    bytes[off] = v;
    return *this;
  }
  // Lowest byte first, whatever the machine's own order: 1024 is 0x400 and gives 00 04 00 00. The
  // tests read sizes back the same way, as w[11] | w[12] << 8, here 0 | 4 << 8 = 1024.
  ExpectedRecord& U32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = uint8_t(v >> (8 * i));
    return *this;
  }
  // Writes neither a length nor an ending zero; the zeros already in the record end the text. The
  // text must fit before the end of the record, as there is no bounds check.
  ExpectedRecord& Text(size_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) bytes[off + i] = uint8_t(s[i]);
    return *this;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class SetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a platform already set in the environment. The variable has to be
    // set before the window is created, because Qt picks its platform when the application object
    // starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program folder: the sample game's language files and markers.
    std::filesystem::create_directories(program.File("data"));
    // The copy does not create missing parent folders, which is why "data" is made first. The
    // tests can remove language files from this copy without touching the sample game.
    std::filesystem::copy(vltest::GameDir() + "/data/local", program.File("data/local"),
                          std::filesystem::copy_options::recursive);
    // An empty file is enough: the launcher in Env only notes the path and runs nothing.
    program.Write("veloran", "");
    window = platform::CreateSetupWindow();
  }

  // Builds the environment from the fixture's current state. The probe goes in as a pointer and
  // the callbacks hold this, so a later change to the fixture's probe reaches an open dialog,
  // while systemLanguage is copied and counts only if set before.
  SetupEnvironment Env(std::vector<std::string> params = {}) {
    SetupEnvironment env;
    env.programFolder = program.Path();
    env.workFolder = work.Path();
    env.params = std::move(params);
    env.systemLanguageId = systemLanguage;
    env.probe = &probe;
    // Reports success for any path and leaves the error text alone, so launch tests check what
    // would be started, not whether it exists.
    env.startProgram = [this](const std::string& path, std::string*) {
      started.push_back(path);
      return true;
    };
    env.showError = [this](const std::string& text) { errors.push_back(text); };
    return env;
  }

  // Replaces the previous dialog with one on the current window. Create is a separate call after
  // construction, and what it reports, such as a missing device layer, is already in errors when
  // Open returns.
  TSetupDialog& Open(std::vector<std::string> params = {}) {
    dialog = std::make_unique<TSetupDialog>(*window, Env(std::move(params)));
    dialog->Create();
    return *dialog;
  }

  // A missing or unreadable file gives an empty vector, so a test that indexes the result first
  // asserts that Save succeeded or clicks a button that saves.
  std::vector<uint8_t> Written() const {
    std::string s = ReadFile(work.File("config.bin"));
    return std::vector<uint8_t>(s.begin(), s.end());
  }

  void WriteConfig(const std::vector<uint8_t>& bytes) {
    work.Write("config.bin", std::string(bytes.begin(), bytes.end()));
  }

  // Members are destroyed in reverse order, so the dialog goes before the window it was built on,
  // and both go before the probe and the folders.
  vltest::TempDir program, work;
  FakeProbe probe;
  // 0x0409 is the Windows language number of US English; tests that want Russian set 0x0419 before
  // Open.
  uint16_t systemLanguage = 0x0409;
  std::unique_ptr<platform::SetupWindow> window;
  std::unique_ptr<TSetupDialog> dialog;
  std::vector<std::string> started, errors;
};

TEST_F(SetupDialogTest, AFirstLaunchShowsTheDefaultsAndSaveAndExitWritesThemByteForByte) {
  Open();
  EXPECT_TRUE(dialog->FirstLaunch());
  EXPECT_EQ(window->Text(C::Form), "Veloran Setup");
  EXPECT_EQ(window->Items(C::AdapterList), (std::vector<std::string>{"GL One", "GL Two"}));
  EXPECT_EQ(window->Current(C::AdapterList), 0);
  // Modes of 800 pixels and more, and the last entry with "1024 x 768 @ 75".
  EXPECT_EQ(window->Items(C::ModeList),
            (std::vector<std::string>{"800 x 600 @ 60Hz", "1024 x 768 @ 60Hz", "1024 x 768 @ 75Hz",
                                      "1024 x 768 @ 85Hz", "1280 x 1024 @ 60Hz"}));
  // Entry 2 is "1024 x 768 @ 75Hz". The 640 x 480 mode is not listed, so the places count from 800
  // x 600.
  EXPECT_EQ(window->Current(C::ModeList), 2);
  EXPECT_TRUE(window->Checked(C::FullScreenCheck));
  EXPECT_TRUE(window->Checked(C::AudioCheck));
  EXPECT_EQ(window->Current(C::TextureQualityList), 1);
  EXPECT_EQ(window->Items(C::AntialiasList), (std::vector<std::string>{"Off", "2", "4", "8"}));
  EXPECT_EQ(window->Current(C::AntialiasList), 1) << "the first accepted count on a first launch";
  // The record read no full-screen byte yet: the counts are asked for a window.
  EXPECT_EQ(probe.windowedAsked.front(), true);
  EXPECT_FALSE(window->Shown(C::AudioPage));
  EXPECT_FALSE(window->Shown(C::DebugPage));
  EXPECT_TRUE(window->Shown(C::LanguageButton)) << "two languages";
  EXPECT_EQ(window->Text(C::LanguageButton), "English");

  window->Click(C::SaveExitButton);
  EXPECT_TRUE(window->Closed());
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(errors.empty());
  // English has no game text file ("En1.txt"): no language code.
  ExpectedRecord expected;
  // From the defaults above: width 1024 at 11, height 768 at 15, rate 75 at 19, format 22 at 23,
  // list entry 2 at 27, the adapter's name at 35, 2 for Medium textures at 548, 2 samples at 558
  // and adapter 0 at 562. Bytes 567 to 569 stay zero because there is no language code.
  expected.U32(0, 1).U8(4, 1).U8(6, 1).U32(7, 1).U32(11, 1024).U32(15, 768).U32(19, 75).U32(23, 22).U32(27, 2)
      .U32(31, 75).Text(35, "GL One").U32(548, 2).U32(558, 2).U32(562, 0).U8(566, 0);
  EXPECT_EQ(Written(), expected.bytes);
}

TEST_F(SetupDialogTest, ARecordOfAnotherSizeIsIgnored) {
  // Three bytes short of the full 570. The ones make a wrongly accepted record visible, since a
  // number read from it would be 0x01010101 and no default.
  WriteConfig(std::vector<uint8_t>(567, 1));
  Open();
  EXPECT_TRUE(dialog->FirstLaunch());
  EXPECT_EQ(window->Current(C::ModeList), 2);
  EXPECT_EQ(window->Current(C::TextureQualityList), 1);
}

TEST_F(SetupDialogTest, EveryFieldOfARecordRoundTripsThroughTheDialog) {
  // Every field differs from the first-launch defaults; bytes 5 and 555 are
  // not the dialog's and come back as they were.
  systemLanguage = 0x0419;
  ExpectedRecord in;
  // Each value can be checked against the controls below: 4 at 548 is High, the first texture
  // entry; 4 at 558 is the sample count; 2 at 567 is the length of "ru", which follows it.
  in.U32(0, 1).U8(4, 0).U8(5, 0xA5).U8(6, 0).U32(7, 1).U32(11, 1280).U32(15, 720).U32(19, 60).U32(23, 22)
      .U32(27, 1).U32(31, 75).Text(35, "GL Two").U32(548, 4).U8(552, 0).U8(553, 1).U8(554, 1).U8(555, 0x5A)
      .U8(556, 1).U8(557, 1).U32(558, 4).U32(562, 1).U8(566, 1).U8(567, 2).Text(568, "ru");
  WriteConfig(in.bytes);
  Open();
  EXPECT_FALSE(dialog->FirstLaunch());
  EXPECT_EQ(window->Current(C::AdapterList), 1);
  // Entry 1 of the second adapter is 1280 x 720 at 60 Hz, the size, rate and index saved in the
  // record.
  EXPECT_EQ(window->Current(C::ModeList), 1);
  EXPECT_FALSE(window->Checked(C::FullScreenCheck));
  EXPECT_FALSE(window->Checked(C::AudioCheck));
  EXPECT_EQ(window->Current(C::TextureQualityList), 0);
  // Looked up by its text, so the check is on the sample count and not on the entry's place.
  EXPECT_EQ(window->Items(C::AntialiasList)[size_t(window->Current(C::AntialiasList))], "4");
  EXPECT_TRUE(window->Checked(C::PostFxCheck));
  EXPECT_EQ(window->Text(C::LanguageButton), "Русский");
  window->Click(C::SaveExitButton);
  EXPECT_EQ(Written(), in.bytes);
}

TEST_F(SetupDialogTest, EachControlLandsAtItsOffset) {
  // The boxes' bytes start at zero in this record, and a saved size keeps the opening from being a
  // first launch.
  WriteConfig(ExpectedRecord().U32(0, 1).U32(11, 1024).U32(15, 768).Text(35, "GL One").bytes);
  Open({"debug"});
  struct Case {
    C control;
    size_t offset;
  } cases[] = {{C::FullScreenCheck, 4}, {C::AudioCheck, 6},      {C::NozzlesCheck, 552}, {C::LowPolyCheck, 553},
               {C::BSpheresCheck, 554}, {C::LogCheck, 556},      {C::MemLogCheck, 557},  {C::PostFxCheck, 566}};
  for (const Case& c : cases) {
    // Both states are saved: a box written to the wrong offset could pass one of them by chance,
    // since the byte may already hold that value. Ending on false leaves the byte clear before the
    // next control is tried.
    for (bool on : {true, false}) {
      window->SetChecked(c.control, on);
      ASSERT_TRUE(dialog->Save());
      EXPECT_EQ(Written()[c.offset], on ? 1 : 0) << "offset " << c.offset;
    }
  }
  // Texture quality by the entry's place: High 4, Medium 2, Low 1.
  for (auto [entry, divider] : {std::pair(0, 4), std::pair(1, 2), std::pair(2, 1)}) {
    window->SetCurrent(C::TextureQualityList, entry);
    ASSERT_TRUE(dialog->Save());
    // One byte is enough for the comparison, as the largest divider is 4; the field itself has
    // four.
    EXPECT_EQ(Written()[548], divider);
  }
  // Antialiasing: the entry's sample count, 0 for "Off".
  for (auto [entry, samples] : {std::pair(3, 8), std::pair(0, 0)}) {
    window->SetCurrent(C::AntialiasList, entry);
    ASSERT_TRUE(dialog->Save());
    // The list is "Off", "2", "4", "8", so entry 3 must give 8 and entry 0 must give 0.
    EXPECT_EQ(Written()[558], samples);
  }
  // The adapter: its name and number.
  window->Choose(C::AdapterList, 1);
  // The second adapter's list starts with 800 x 600, so entry 0 leads to the size and index
  // checked below.
  window->SetCurrent(C::ModeList, 0);
  ASSERT_TRUE(dialog->Save());
  const std::vector<uint8_t> w = Written();
  // Reads up to the first zero byte, so this also shows that nothing is left over behind the name.
  // "GL One" and "GL Two" have the same length, so a shorter name after a longer one is not
  // covered.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[35])), "GL Two");
  EXPECT_EQ(w[562], 1);
  // 800 is 0x320, stored as 0x20 and 0x03: 32 | 3 << 8 = 800.
  EXPECT_EQ(w[11] | w[12] << 8, 800);
  EXPECT_EQ(w[27], 0);
}

// Only the first parameter counts and it must be the whole word: "debugx" and "x" followed by
// "DEBUG" leave the pages hidden. The title mentions a first launch only when the pages are shown
// and there is no record, so a plain first launch keeps the short title.
TEST_F(SetupDialogTest, DebugInAnyCaseShowsTheAudioAndDebugPages) {
  struct Case {
    std::vector<std::string> params;
    bool record;
    bool pages;
    const char* title;
  } cases[] = {
      {{}, false, false, "Veloran Setup"},
      {{"DEBUG"}, false, true, "Veloran Setup - First Launch!"},
      {{"debug"}, false, true, "Veloran Setup - First Launch!"},
      {{"Debug", "x"}, true, true, "Veloran Setup"},
      {{"debugx"}, false, false, "Veloran Setup"},
      {{"x", "DEBUG"}, false, false, "Veloran Setup"},
  };
  for (const Case& c : cases) {
    // The row with a record leaves its file behind, and the rows after it expect none.
    std::filesystem::remove(work.File("config.bin"));
    if (c.record) WriteConfig(ExpectedRecord().U32(0, 1).U32(11, 1024).U32(15, 768).bytes);
    window = platform::CreateSetupWindow();
    Open(c.params);
    EXPECT_EQ(window->Shown(C::AudioPage), c.pages) << c.title;
    EXPECT_EQ(window->Shown(C::DebugPage), c.pages) << c.title;
    EXPECT_TRUE(window->Shown(C::ExtraPage));
    EXPECT_EQ(window->Current(C::MainPage), 0);
    EXPECT_EQ(window->Text(C::Form), c.title);
  }
}

// The key is the text before "=", compared without regard to case but with its blanks kept: "fps =
// 1" has the key "fps ", so a new line is added. A match is rewritten whole with the key as given,
// which turns "FPS=1" into "fps=0"; later lines with the same key stay as they are.
TEST(SetupIniFile, SetIniValueReplacesTheFirstMatchingLineElseAppends) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> after;
  } cases[] = {
      {"replaced in place", {"a=1", "fps=1", "b=2"}, {"a=1", "fps=0", "b=2"}},
      {"keys match in any case", {"FPS=1"}, {"fps=0"}},
      {"only the first match", {"fps=1", "fps=2"}, {"fps=0", "fps=2"}},
      {"appended as the last line", {"a=1", "# note"}, {"a=1", "# note", "fps=0"}},
      {"a line without = is its own key", {"fps", "x"}, {"fps=0", "x"}},
      {"a key with blanks is another key", {"fps = 1"}, {"fps = 1", "fps=0"}},
      {"no lines", {}, {"fps=0"}},
  };
  for (Case c : cases) {
    // Changes the lines in place, here in the loop's own copy of the row.
    SetIniValue(c.lines, "fps", "0");
    EXPECT_EQ(c.lines, c.after) << c.name;
  }
}

TEST_F(SetupDialogTest, TheTextSettingsAreReadAndWrittenBackInPlace) {
  // Mixed case and CR LF endings on purpose: the dialog must read both, and the file comes back
  // with plain line feeds.
  program.Write("local.ini", "; Settings\r\npath.data = data/\r\nNoCinimaticMenuBack=TRUE\r\nfps=1\r\n");
  // The language saved here wins over the system's: systemLanguage is still 0x0409, yet the dialog
  // opens in Russian.
  program.Write("mirk_extra.ini", "pfxacceptlist=game;SHELL;\nlog_enable=true\nsetuplang=1049\nother=1\n");
  Open();
  EXPECT_TRUE(window->Checked(C::StaticBackgroundCheck));
  EXPECT_TRUE(window->Checked(C::ShowFpsCheck));
  EXPECT_TRUE(window->Checked(C::EnableLogsCheck));
  // The names match in any case: "game" is mode 1 and "SHELL" is mode 2.
  EXPECT_EQ(dialog->PostFxSet(), (std::set<int>{1, 2}));
  EXPECT_EQ(window->Items(C::AllowList), (std::vector<std::string>{"Game", "Shell"}));
  EXPECT_EQ(dialog->Languages().current, 1) << "setuplang 1049 is 0419, Russian";
  window->SetChecked(C::ShowFpsCheck, false);
  window->Click(C::SaveExitButton);
  // The comment and the path line come back as they were, blanks included, and the order of lines
  // holds. The two settings the dialog knows are written with lower-case keys and values, and fps
  // is 0 because its box was cleared.
  EXPECT_EQ(program.Read("local.ini"), "; Settings\npath.data = data/\nnocinimaticmenuback=true\nfps=0\n");
  // The accepted modes get their display spelling, "Game;Shell;", while the unrelated line
  // "other=1" stays.
  EXPECT_EQ(program.Read("mirk_extra.ini"), "pfxacceptlist=Game;Shell;\nlog_enable=true\nsetuplang=1049\nother=1\n");
}

TEST_F(SetupDialogTest, ThePostFxAcceptListIsWrittenForTheInitialAndTheEmptySet) {
  Open();
  EXPECT_EQ(window->Items(C::AllowList), (std::vector<std::string>{"Game", "Black", "Cut Scene", "Space"}));
  EXPECT_EQ(window->Items(C::DenyList), (std::vector<std::string>{"Shell", "Main Menu", "Loading", "Videos"}));
  ASSERT_TRUE(dialog->Save());
  // The file did not exist before Save, so the accept list is its first line. ReadIniLines and
  // SplitKeyValue together give the value in lower case, which is why the raw file is searched
  // afterwards for the capitals actually written.
  const auto [key, value] = SplitKeyValue(ReadIniLines(program.File("mirk_extra.ini"))[0]);
  EXPECT_EQ(key, "pfxacceptlist");
  EXPECT_EQ(value, "game;black;cut scene;space;");
  EXPECT_NE(program.Read("mirk_extra.ini").find("pfxacceptlist=Game;Black;Cut Scene;Space;\n"), std::string::npos);

  // With post-processing on, ">>" moves the selected allowed modes out.
  window->Click(C::PostFxCheck);
  // Fatal, because the move buttons and lists work only while the box is ticked and the steps
  // below would prove nothing.
  ASSERT_TRUE(window->Checked(C::PostFxCheck));
  for (int row = 0; row < 4; ++row) window->SelectRow(C::AllowList, row, true);
  window->Click(C::DenyButton);
  // The empty set is still written, as a key with nothing after "=". That keeps it apart from a
  // file without the key, which gives the four initial modes.
  EXPECT_TRUE(dialog->PostFxSet().empty());
  EXPECT_FALSE(window->Enabled(C::DenyButton)) << "nothing left to move";
  ASSERT_TRUE(dialog->Save());
  EXPECT_NE(program.Read("mirk_extra.ini").find("pfxacceptlist=\n"), std::string::npos);

  // "<<" brings a selected one back.
  window->SelectRow(C::DenyList, 7, true);  // Space
  window->Click(C::AllowButton);
  // With everything denied the list holds all eight modes in order, so row 7 is mode 8: rows count
  // from 0 and modes from 1.
  EXPECT_EQ(dialog->PostFxSet(), (std::set<int>{8}));
}

TEST_F(SetupDialogTest, PostFxControlsFollowTheBoxAndShaderSupport) {
  Open();
  EXPECT_FALSE(window->Checked(C::PostFxCheck));
  for (C c : {C::AllowList, C::DenyList, C::AllowLabel, C::DenyButton, C::AllowButton})
    EXPECT_FALSE(window->Enabled(c));
  window->Click(C::PostFxCheck);
  for (C c : {C::AllowList, C::DenyList, C::AllowLabel, C::DenyButton, C::AllowButton})
    EXPECT_TRUE(window->Enabled(c));

  // Changed before the adapter is chosen, because that choice is what makes the dialog ask about
  // shaders again. Without support the box is cleared as well as disabled, and the lists follow
  // it.
  probe.shaders = false;
  window->Choose(C::AdapterList, 1);
  EXPECT_FALSE(window->Checked(C::PostFxCheck));
  EXPECT_FALSE(window->Enabled(C::PostFxCheck));
  EXPECT_FALSE(window->Enabled(C::AllowList));
}

TEST_F(SetupDialogTest, ALanguageSwitchSetsTheCaptionsAndRebuildsTheAntialiasingList) {
  // The aaAfter entry is where the antialiasing list stands after the switch: 1, the first
  // accepted count, on a first launch and 0, "Off", with a record, even though that record holds 8
  // samples.
  struct Case {
    bool firstLaunch;
    int aaAfter;
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    std::filesystem::remove(work.File("config.bin"));
    if (!c.firstLaunch) WriteConfig(ExpectedRecord().U32(0, 1).U32(11, 1024).U32(15, 768).U32(558, 8).bytes);
    window = platform::CreateSetupWindow();
    Open();
    window->SetCurrent(C::TextureQualityList, 2);
    // Entry 3 is 8 samples, different from both expected results, so the check below shows that
    // the rebuilt list does not keep the selection.
    window->SetCurrent(C::AntialiasList, 3);
    // Menu item 1 is Russian, the second of the sample's two languages.
    window->ChooseMenuItem(1);
    EXPECT_EQ(window->Text(C::LaunchButton), "Запуск");
    EXPECT_EQ(window->Text(C::LanguageButton), "Русский");
    EXPECT_EQ(window->CheckedMenuItem(), 1);
    EXPECT_EQ(window->Items(C::AntialiasList)[0], "Выкл.");
    EXPECT_EQ(window->Current(C::AntialiasList), c.aaAfter);
    EXPECT_EQ(window->Current(C::TextureQualityList), 2) << "the texture entry stays";
    EXPECT_EQ(window->Items(C::TextureQualityList)[2], "Низкое");
    // Russian has the game's marker "ru1.txt": the record carries its code.
    ASSERT_TRUE(dialog->Save());
    // The length of the code comes first, then its letters: 2, 'r', 'u'.
    EXPECT_EQ(Written()[567], 2);
    EXPECT_EQ(Written()[568], 'r');
    EXPECT_EQ(Written()[548], 1) << "Low, whatever its caption";
  }
}

TEST_F(SetupDialogTest, WithoutA1024WideModeNoModeIsSelectedAndThePreviousModeStays) {
  probe.modes[0] = {{800, 600, 60, 22}, {1280, 720, 60, 22}};
  probe.desktops[0] = {1280, 720, 60, 22};  // too low for a window of 1024 x 768
  Open();
  // -1 means no selection. 800 x 600 and 1280 x 720 are listed, but neither is 1024 wide.
  EXPECT_EQ(window->Current(C::ModeList), -1);
  // No mode was read or chosen: a record of size 0 x 0 would only bring the setup back.
  window->Click(C::LaunchButton);
  // The refusal comes before anything else happens: no record is written, nothing is started and
  // the window stays open, so the player can choose a mode and press Launch again, as the next
  // steps do.
  EXPECT_EQ(errors, std::vector<std::string>{"Choose a screen resolution."});
  EXPECT_FALSE(std::filesystem::exists(work.File("config.bin")));
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(window->Closed());
  window->SetCurrent(C::ModeList, 1);
  window->Click(C::LaunchButton);
  // 1280 is 0x500, stored as 0x00 and 0x05: 0 | 5 << 8 = 1280.
  EXPECT_EQ(Written()[11] | Written()[12] << 8, 1280);
  EXPECT_EQ(started.size(), 1u);

  // A saved mode index the list does not have: the saved size is found by its size and rate.
  WriteConfig(ExpectedRecord().U32(0, 1).U32(11, 1280).U32(15, 720).U32(19, 60).U32(27, 7).Text(35, "GL One").bytes);
  window = platform::CreateSetupWindow();
  Open();
  EXPECT_EQ(window->Current(C::ModeList), 1) << "mode index 7 does not exist";
  ASSERT_TRUE(dialog->Save());
  const std::vector<uint8_t> w = Written();
  EXPECT_EQ(w[11] | w[12] << 8, 1280);
  EXPECT_EQ(w[15] | w[16] << 8, 720);
  // The index is written anew from the entry found, so the saved 7 becomes 1.
  EXPECT_EQ(w[27], 1);
}

// Without "1024 x 768 @ 75" in the list, the entry preselected is the last
// 1024 pixels wide, on a first launch and when another adapter is chosen;
// with none that wide, none.
TEST_F(SetupDialogTest, TheLastEntry1024WideIsPreselectedWhenNoneIs1024x768At75) {
  const struct {
    const char* what;
    std::vector<ProbeMode> modes;
    ProbeMode desktop;
    std::string selected;  // "" for no selection
  } cases[] = {
      {"two sizes 1024 wide", {{1024, 600, 60, 22}, {1024, 768, 60, 22}, {1280, 1024, 60, 22}}, {1280, 1024, 60, 22},
       "1024 x 768 @ 60Hz"},
      {"one size at three rates", {{1024, 768, 60, 22}, {1024, 768, 70, 22}, {1024, 768, 85, 22}},
       {1024, 768, 60, 22}, "1024 x 768 @ 85Hz"},
      {"a mode and a window size", {{1024, 600, 60, 22}, {1280, 800, 60, 22}}, {1280, 800, 60, 22}, "1024 x 768"},
      {"none 1024 wide", {{800, 600, 60, 22}, {1280, 720, 60, 22}}, {1280, 720, 60, 22}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both adapters get the same modes and desktop, so one expected entry serves the choice at
    // opening and the choice after a change of adapter.
    probe.modes = {c.modes, c.modes};
    probe.desktops = {c.desktop, c.desktop};
    window = platform::CreateSetupWindow();
    Open();
    for (int adapter : {0, 1}) {
      // Adapter 0 is already selected when the dialog opens, so the first pass checks the opening
      // itself and the second checks the refilled list.
      if (adapter == 1) window->Choose(C::AdapterList, 1);
      const int current = window->Current(C::ModeList);
      // No selection is turned into the empty string first; -1 as an index would become a huge
      // size_t.
      EXPECT_EQ(current < 0 ? std::string() : window->Items(C::ModeList)[size_t(current)], c.selected) << adapter;
    }
  }
}

// A size past what the adapter's device draws is not offered: no display
// mode or window size beyond it is listed, a record saved with one shows
// the adapter's own choice instead, and Save never writes one.
TEST_F(SetupDialogTest, ASizePastWhatTheDeviceDrawsIsNeitherOfferedNorWritten) {
  // Both sides count: 1280 x 1024 fits the width but not the height, and 1920 x 1080 fits neither.
  probe.largest = {1280, 800, 0, 0};
  probe.modes[0] = {{800, 600, 60, 22}, {1024, 768, 60, 22}, {1280, 800, 60, 22}, {1280, 1024, 60, 22},
                    {1920, 1080, 60, 22}};
  probe.desktops[0] = {1920, 1080, 60, 22};
  // 1152 x 864 and the other window sizes the desktop holds are past it too.
  const std::vector<std::string> offered = {"800 x 600 @ 60Hz", "1024 x 768 @ 60Hz", "1280 x 720", "1280 x 800 @ 60Hz"};
  const struct {
    const char* what;
    uint32_t width, height;
    std::string selected;
  } cases[] = {
      {"the largest size itself", 1280, 800, "1280 x 800 @ 60Hz"},
      {"a mode too high", 1280, 1024, "1024 x 768 @ 60Hz"},
      {"a mode too wide", 1920, 1080, "1024 x 768 @ 60Hz"},
      {"the device's limit of another machine", 16384, 16384, "1024 x 768 @ 60Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode index stays 0, which is the place of 800 x 600. None of the rows expects that
    // entry, so the selection has to come from the saved size or from the adapter's own choice.
    WriteConfig(ExpectedRecord().U32(0, 1).U32(11, c.width).U32(15, c.height).U32(19, 60).U32(23, 22).Text(35, "GL One").bytes);
    window = platform::CreateSetupWindow();
    Open();
    ASSERT_FALSE(dialog->FirstLaunch());
    EXPECT_EQ(window->Items(C::ModeList), offered);
    ASSERT_GE(window->Current(C::ModeList), 0);
    EXPECT_EQ(window->Items(C::ModeList)[size_t(window->Current(C::ModeList))], c.selected);
    ASSERT_TRUE(dialog->Save());
    const std::vector<uint8_t> w = Written();
    const std::string written = std::to_string(w[11] | w[12] << 8) + " x " + std::to_string(w[15] | w[16] << 8);
    // rfind from position 0 finds the text only at the start, so this tests for a prefix: "1280 x
    // 800" begins "1280 x 800 @ 60Hz".
    EXPECT_EQ(c.selected.rfind(written, 0), 0u) << written;
  }
  // With nothing selected the size read stays only when the device draws it.
  probe.modes[0] = {{800, 600, 60, 22}, {1280, 720, 60, 22}};
  probe.desktops[0] = {1280, 720, 60, 22};
  WriteConfig(ExpectedRecord().U32(0, 1).U32(11, 16384).U32(15, 16384).U32(19, 60).Text(35, "GL One").bytes);
  const std::vector<uint8_t> before = Written();
  window = platform::CreateSetupWindow();
  Open();
  EXPECT_EQ(window->Current(C::ModeList), -1);
  EXPECT_FALSE(dialog->Save());
  // The list is not cleared after the loop, so this also shows that the four cases above raised no
  // error.
  EXPECT_EQ(errors, std::vector<std::string>{"Choose a screen resolution."});
  EXPECT_EQ(Written(), before) << "the record stays as it was";
}

// The size a record was saved with is shown and offered, whatever the
// display lists and whichever adapter it named; a window may take any size
// of the list, which offers the common window sizes the desktop holds; a
// rate of 0 is not printed, and a window's size, which has no rate of its
// own, is saved with the rate read (else the desktop's), never with 0.
TEST_F(SetupDialogTest, TheSavedSizeIsShownAndWindowSizesUpToTheDesktopAreOffered) {
  struct Saved {
    uint32_t width, height, rate, modeIndex;
    const char* adapter;
  };
  struct Case {
    const char* what;
    std::vector<ProbeMode> modes;
    ProbeMode desktop;
    Saved saved;
    std::vector<std::string> items;
    int current;
    uint32_t rateWritten;
  };
  // The window sizes a 1280 x 1024 desktop holds, by width and then height; 1366 x 768 is too
  // wide. The last entry is also the display's own mode, whose rate of 0 is left out of the text.
  const std::vector<std::string> upTo1280x1024 = {"800 x 600",  "1024 x 768", "1152 x 864", "1280 x 720",
                                                  "1280 x 800", "1280 x 960", "1280 x 1024"};
  // Here the last entry is the display mode with its rate; it stands in place of a bare "1920 x
  // 1080" and not beside it.
  const std::vector<std::string> upTo1920x1080 = {"800 x 600",   "1024 x 768",  "1152 x 864", "1280 x 720",
                                                  "1280 x 800",  "1280 x 960",  "1280 x 1024", "1366 x 768",
                                                  "1440 x 900",  "1600 x 900",  "1680 x 1050", "1920 x 1080 @ 144Hz"};
  // The two 1280 x 720 rows differ only in the saved rate: 60 is kept although the desktop runs at
  // 144, while 0 is replaced by 144. In the row with 1600 x 900 the saved size is larger than the
  // desktop and is listed all the same, because it came from the record. The last row has 1024 x
  // 768 at two rates, and the saved 75 decides between them.
  const Case cases[] = {
      {"the desktop's mode alone, a record of another adapter name",
       {{1280, 1024, 0, 22}},
       {1280, 1024, 0, 22},
       {1024, 768, 60, 0, "OpenGL"},
       upTo1280x1024,
       1,
       60},
      {"the saved mode index points at another size",
       {{1280, 1024, 0, 22}},
       {1280, 1024, 0, 22},
       {1280, 800, 60, 0, "GL One"},
       upTo1280x1024,
       4,
       60},
      {"a window's size keeps the saved rate over the desktop's",
       {{1920, 1080, 144, 22}},
       {1920, 1080, 144, 22},
       {1280, 720, 60, 3, "GL One"},
       upTo1920x1080,
       3,
       60},
      {"a window's size with no rate saved takes the desktop's",
       {{1920, 1080, 144, 22}},
       {1920, 1080, 144, 22},
       {1280, 720, 0, 3, "GL One"},
       upTo1920x1080,
       3,
       144},
      {"a size of another display is added in its order",
       {{1024, 768, 60, 22}},
       {1024, 768, 60, 22},
       {1600, 900, 75, 3, "GL One"},
       {"800 x 600", "1024 x 768 @ 60Hz", "1600 x 900 @ 75Hz"},
       2,
       75},
      {"a display mode of the saved size and rate is taken over a window's size",
       {{1024, 768, 60, 22}, {1024, 768, 75, 22}, {1920, 1080, 60, 22}},
       {1920, 1080, 60, 22},
       {1024, 768, 75, 9, "GL One"},
       {"800 x 600", "1024 x 768 @ 60Hz", "1024 x 768 @ 75Hz", "1152 x 864", "1280 x 720", "1280 x 800",
        "1280 x 960", "1280 x 1024", "1366 x 768", "1440 x 900", "1600 x 900", "1680 x 1050",
        "1920 x 1080 @ 60Hz"},
       2,
       75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe.modes[0] = c.modes;
    probe.desktops[0] = c.desktop;
    WriteConfig(ExpectedRecord()
                    .U32(0, 1)
                    .U32(11, c.saved.width)
                    .U32(15, c.saved.height)
                    .U32(19, c.saved.rate)
                    .U32(23, 22)
                    .U32(27, c.saved.modeIndex)
                    .Text(35, c.saved.adapter)
                    .bytes);
    window = platform::CreateSetupWindow();
    Open();
    EXPECT_EQ(window->Items(C::ModeList), c.items);
    EXPECT_EQ(window->Current(C::ModeList), c.current);
    ASSERT_TRUE(dialog->Save());
    const std::vector<uint8_t> w = Written();
    // The joined bytes are an int, so the unsigned expected value is cast to compare like with
    // like. Two of the field's four bytes are enough for sizes below 65536.
    EXPECT_EQ(w[11] | w[12] << 8, int(c.saved.width));
    EXPECT_EQ(w[15] | w[16] << 8, int(c.saved.height));
    EXPECT_EQ(w[19] | w[20] << 8, int(c.rateWritten));
    // The saved index is not carried over: the last row reads 9 and writes 2.
    EXPECT_EQ(w[27], c.current) << "the entry's place in the list";
  }
}

// The setup program as the player starts it beside the sample game: the
// game's device layer on the headless display, and the record the sample
// game folder holds, show that record's size.
TEST_F(SetupDialogTest, TheSampleGamesRecordShowsItsSizeOnTheDeviceLayer) {
  std::filesystem::copy_file(vltest::GameDir() + "/config.bin", work.File("config.bin"));
  SettingsRecord sample;
  // Read with the settings reader itself, so the expected size follows the sample file and needs
  // no change here when that file does.
  ASSERT_EQ(ReadSettingsFile(work.File("config.bin"), sample), SettingsReadResult::Ok);
  const std::unique_ptr<IDisplayProbe> device = CreateDeviceDisplayProbe();
  // Open would bring in the fake probe, so the dialog is built by hand. The probe must be replaced
  // before the environment is moved into the dialog.
  SetupEnvironment env = Env();
  env.probe = device.get();
  dialog = std::make_unique<TSetupDialog>(*window, std::move(env));
  dialog->Create();
  ASSERT_FALSE(dialog->FirstLaunch());
  const std::vector<std::string> items = window->Items(C::ModeList);
  const int current = window->Current(C::ModeList);
  ASSERT_GE(current, 0);
  const std::string size = std::to_string(sample.width) + " x " + std::to_string(sample.height);
  EXPECT_EQ(items[size_t(current)].rfind(size, 0), 0u) << items[size_t(current)];
  // A display that reports no rate gives 0, which must not show up in any entry's text.
  for (const std::string& item : items) EXPECT_EQ(item.find("@ 0Hz"), std::string::npos) << item;
  ASSERT_TRUE(dialog->Save());
  const std::vector<uint8_t> w = Written();
  EXPECT_EQ(w[11] | w[12] << 8, int(sample.width));
  EXPECT_EQ(w[15] | w[16] << 8, int(sample.height));
}

// The order of the rows matters: "veloran" is deleted for the second row and not put back. No file
// "mirk" is ever created, so the fallback path is passed to the launcher without the file being
// there.
TEST_F(SetupDialogTest, LaunchStartsVeloranElseMirkNextToTheSetupProgram) {
  struct Case {
    bool veloran;
    const char* program;
  } cases[] = {{true, "veloran"}, {false, "mirk"}};
  for (const Case& c : cases) {
    if (!c.veloran) std::filesystem::remove(program.File("veloran"));
    // Emptied for each row, so the comparison below also proves that one program was started and
    // not two.
    started.clear();
    window = platform::CreateSetupWindow();
    Open();
    window->Click(C::LaunchButton);
    EXPECT_EQ(started, std::vector<std::string>{program.File(c.program)});
    EXPECT_TRUE(std::filesystem::path(started[0]).is_absolute());
    EXPECT_TRUE(window->Closed());
    EXPECT_EQ(Written().size(), 570u);
  }
}

TEST_F(SetupDialogTest, AFailedWriteIsShownAndNothingIsStarted) {
  // A folder where the record should go cannot be replaced by a file.
  std::filesystem::create_directories(work.File("config.bin/inside"));
  Open();
  // The folder has something in it, so it cannot simply be removed or replaced to make room for
  // the record.
  window->Click(C::LaunchButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("config.bin"), std::string::npos);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(window->Closed()) << "the dialog stays for another try";
  // A record that cannot be written leaves the ini files unwritten too, so the settings are not
  // half saved.
  EXPECT_FALSE(std::filesystem::exists(program.File("local.ini")));
  EXPECT_FALSE(std::filesystem::exists(program.File("mirk_extra.ini")));
  window->Click(C::SaveExitButton);
  // Errors add up over both clicks: the second attempt fails again and reports again instead of
  // closing the window.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_FALSE(window->Closed());
}

TEST_F(SetupDialogTest, NoDeviceLayerShowsFailedDirect3DCreateAndLeavesTheListsEmpty) {
  // The fake still holds adapters, modes and sample counts, so the empty lists show that the
  // dialog does not take them once the probe says it is not available.
  probe.available = false;
  Open();
  EXPECT_EQ(errors, std::vector<std::string>{"Failed Direct3DCreate"});
  EXPECT_TRUE(window->Items(C::AdapterList).empty());
  EXPECT_TRUE(window->Items(C::ModeList).empty());
  EXPECT_EQ(window->Items(C::AntialiasList), std::vector<std::string>{"Off"});
}

TEST_F(SetupDialogTest, OneLanguageHidesTheLanguageButtonAndNoneShowsNotFound) {
  // With this marker gone one language is left and there is nothing to switch to.
  std::filesystem::remove(program.File("data/local/ru1.txt"));
  Open();
  EXPECT_FALSE(window->Shown(C::LanguageButton));
  std::filesystem::remove_all(program.File("data/local"));
  // A new window is needed: the old one still carries the captions set by the first opening.
  window = platform::CreateSetupWindow();
  Open();
  EXPECT_EQ(window->Text(C::LaunchButton), "NOT FOUND 16");
  EXPECT_FALSE(window->Shown(C::LanguageButton));
  // The pages for debugging keep their own names where no language names them.
  EXPECT_EQ(window->Text(C::AudioPage), "Audio");
  EXPECT_EQ(window->Text(C::DebugPage), "Debug");
}

// In each of the sample's languages, with the pages for debugging shown,
// every page is named in the language and every caption shows whole within
// the window (Russian's longer words too).
TEST_F(SetupDialogTest, InEachLanguageEveryPageIsNamedInItAndEveryCaptionShowsWhole) {
  struct Case {
    uint16_t language;
    const char* pages[4];
  } cases[] = {
      {0x0409, {"Main", "Audio", "Extra", "Debug"}},
      {0x0419, {"Основные", "Звук", "Дополнительно", "Отладка"}},
  };
  const C pages[] = {C::MainPage, C::AudioPage, C::ExtraPage, C::DebugPage};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages[0]);
    systemLanguage = c.language;
    window = platform::CreateSetupWindow();
    // The parameter is needed because the audio and debug pages are hidden without it. The
    // language is taken from systemLanguage when the environment is built, so it has to be set
    // before this call.
    Open({"DEBUG"});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window->Text(pages[i]), c.pages[i]);
    // Goes through the control numbers from 0 up to kCount, so a control added before kCount is
    // checked without a change here.
    for (int i = 0; i < int(C::kCount); ++i)
      EXPECT_TRUE(window->CaptionFits(C(i))) << "control " << i << ": " << window->Text(C(i));
  }
}

}  // namespace
