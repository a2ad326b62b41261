#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/d3d9.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"
#include "ui/IE_Input.h"

namespace {

// Each window takes its own caption: one game per caption holds the lock.
std::string Caption(const char* what) { return std::string("vltest ") + what + " " + std::to_string(getpid()); }

void PushWindowEvent(platform::Window* w, Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.windowID = SDL_GetWindowID(w->Handle());
  SDL_PushEvent(&e);
}

TEST(MainWindow, FocusLossAndMinimisingStopFramesAndInputUntilTheWindowIsBack) {
  auto* core = new TCore();
  core->CreateMainWindow(Caption("focus"));
  platform::Window* w = core->MainWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SDL_GetWindowTitle(w->Handle()), Caption("focus"));
  w->ProcessMessages();  // what the driver sent on creation

  struct Step {
    Uint8 event;
    bool active;
  };
  const Step steps[] = {
      {SDL_WINDOWEVENT_FOCUS_LOST, false},   // another program in front
      {SDL_WINDOWEVENT_FOCUS_GAINED, true},
      {SDL_WINDOWEVENT_MINIMIZED, false},
      {SDL_WINDOWEVENT_RESTORED, true},
  };
  for (const auto& s : steps) {
    PushWindowEvent(w, s.event);
    w->ProcessMessages();
    EXPECT_EQ(AppActive, s.active) << int(s.event);
    EXPECT_EQ(InputDevices().mouseAcquired, s.active) << int(s.event);
    EXPECT_EQ(InputDevices().keyboardAcquired, s.active) << int(s.event);
  }
  // The window and the core end with the test. The device layer, made as the
  // game makes it, keeps the GL driver loaded once the last GL window is
  // gone: an unloaded driver's own allocations would read as leaks in every
  // later leak check of the program (the death tests' children, its exit).
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  EXPECT_NE(d3d, nullptr);
  if (d3d) d3d->Release();
  delete w;
  core->SetMainWindow(nullptr);
  core->Free();
  AppActive = true;
}

// Shutdown in a child process with a report folder of its own; the steps
// print what they did.
struct ShutdownFixture {
  explicit ShutdownFixture(const std::string& folder) {
    platform::SetProgramFolderForTests(folder);
    ResetErrorReportForTests();
    delete LuaMachine();  // one an earlier test of the parent left behind
    LuaMachine() = new TLuaMachine();
    LuaMachine()->Open();
    LuaMachine()->RunCommand("iProfiles = { Save = function() io.stderr:write('[profiles saved]') end }");
    Core() = new TCore();
    auto* queued = new Marker("[queue freed]");
    queued->Release();
  }
  class Marker : public TEngineObject {
   public:
    explicit Marker(const char* t) : text(t) {}
    ~Marker() override { std::fputs(text, stderr); }
    const char* text;
  };
};

class ThrowingSound : public TSoundEngine {
 public:
  int32_t StopThread() override { throw EEngineError("sound thread"); }
};

class NotedSubscriber : public TEngineObject {
 public:
  explicit NotedSubscriber(bool fail) : fail_(fail) {}
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    std::fprintf(stderr, "[notified %d]", code);
    if (fail_) ReportError("subscriber fault at shutdown", "mhl");
    TEngineObject::Message(sender, code, param);
  }

 private:
  bool fail_;
};

size_t ReportFiles(const std::string& folder) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder + "/Logs/ErrorLogs", ec);
       !ec && it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

TEST(MainWindowDeath, ClosingTheWindowRunsTheWholeShutdownWithoutAReport) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        ShutdownFixture f(dir.Path());
        Core()->AddSubscriber(new NotedSubscriber(false));
        Core()->CreateMainWindow(Caption("close"));
        PushWindowEvent(Core()->MainWindow(), SDL_WINDOWEVENT_CLOSE);
        Core()->MainWindow()->ProcessMessages();
        std::fputs("[still running]", stderr);
      },
      ::testing::ExitedWithCode(0), "\\[profiles saved\\]\\[notified 3\\]\\[queue freed\\]");
  EXPECT_EQ(ReportFiles(dir.Path()), 0u);
}

TEST(MainWindowDeath, AFailingShutdownStepDoesNotSkipTheOthers) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        ShutdownFixture f(dir.Path());
        SoundEngine() = new ThrowingSound();
        Core()->AddSubscriber(new NotedSubscriber(false));
        TCore::Shutdown();
      },
      ::testing::ExitedWithCode(0), "\\[profiles saved\\]\\[notified 3\\]\\[queue freed\\]");
  EXPECT_EQ(ReportFiles(dir.Path()), 0u);
}

TEST(MainWindowDeath, AFatalReportInsideShutdownEndsItsStepAndGivesOneReport) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        ShutdownFixture f(dir.Path());
        Core()->AddSubscriber(new NotedSubscriber(true));
        TCore::Shutdown();
      },
      ::testing::ExitedWithCode(1), "\\[profiles saved\\]\\[notified 3\\]\\[queue freed\\]");
  ASSERT_EQ(ReportFiles(dir.Path()), 1u);
  const auto file = std::filesystem::directory_iterator(dir.Path() + "/Logs/ErrorLogs")->path();
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("subscriber fault at shutdown"), std::string::npos) << text;
}

}  // namespace
