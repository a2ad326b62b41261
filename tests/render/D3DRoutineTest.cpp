// Device creation of the render engine: the calls it makes on the recording
// device, its failures, and a real device on the OpenGL back end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/Errors.h"
#include "platform/Platform.h"
#include "platform/RecordingDevice.h"
#include "platform/Window.h"
#include "render/RE_D3D.h"
#include "render/RE_TEngine.h"
#include "support/TestSupport.h"

namespace {

using platform::CallText;

// Runs InitDevices against a recording Direct3D: script_ decides what the device answers, log_
// keeps the calls in order, boxes_ the message boxes and sleeps_ the waits. The settings record
// and the device pointers d3d and d3dd are globals that outlive a test, so SetUp fills the record
// anew and TearDown releases the devices. A test changes Settings and script_ and installs the
// recorder before it calls InitHalts.
class D3DRoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary program folder holds no setup program, so a test that reaches its start
    // launches nothing.
    platform::SetProgramFolderForTests(dir_.Path());
    vltest::ThrowOnHalt();
    platform::SetMessageBoxHook([this](const std::string& text, const std::string& caption) {
      boxes_.push_back(caption + ": " + text);
    });
    sleeps_.clear();
    // Records the wait in place of sleeping, so releasing a device costs a test no time. The list
    // is static because the lambda captures nothing.
    ReleaseDevicesSleep = [](uint32_t ms) { sleeps_.push_back(ms); };
    Settings() = SettingsRecord{};
    Settings().SetAdapterText("Second adapter");
    // Text and ordinal both point at the second of the three scripted adapters; tests that want a
    // mismatch change one of them.
    Settings().adapterOrdinal = 1;
    Settings().deviceType = D3DDEVTYPE_HAL;
    script_.adapters = {"First adapter", "Second adapter", "Third adapter"};
  }
  void TearDown() override {
    // The devices go first, while the hooks are still in place. The factory and the box hook hold
    // a pointer to this fixture and have to be cleared before it is destroyed.
    D3DRoutineClass::ReleaseGlobals();
    platform::SetDirect3DFactory(nullptr);
    platform::SetHaltHandler(nullptr);
    platform::SetMessageBoxHook(nullptr);
    platform::SetProgramFolderForTests("");
  }
  // Installs the recording device with the current script.
  void UseRecording() {
    // The factory reads script_ when it is called, not when it is installed. It logs the creation
    // itself, since the recording object does not exist yet at that point.
    platform::SetDirect3DFactory([this](UINT sdk) -> IDirect3D9* {
      log_->calls.push_back(CallText("Direct3DCreate9", sdk));
      return platform::CreateRecordingDirect3D(log_, script_);
    });
  }
  // Runs InitDevices and tells whether the game halted.
  bool InitHalts(D3DRoutineClass& r, platform::Window* window = nullptr) {
    // ThrowOnHalt, set in SetUp, turns a halt into this exception, so control returns to the test
    // with whatever globals InitDevices had set by then.
    try {
      r.InitDevices(window);
    } catch (const vltest::HaltCalled&) {
      return true;
    }
    return false;
  }
  const D3DPRESENT_PARAMETERS& Params() {
    // A null pointer counts as a failure, but the test goes on and reads a zeroed record instead
    // of going through null. ASSERT_NE cannot stand here, as it needs a function returning void.
    const D3DPRESENT_PARAMETERS* pp = platform::RecordedPresentParameters(d3dd);
    EXPECT_NE(pp, nullptr);
    static D3DPRESENT_PARAMETERS none{};
    return pp ? *pp : none;
  }

  vltest::TempDir dir_;
  std::shared_ptr<platform::RecordingLog> log_ = std::make_shared<platform::RecordingLog>();
  platform::RecordingScript script_;
  std::vector<std::string> boxes_;
  static std::vector<uint32_t> sleeps_;
};
std::vector<uint32_t> D3DRoutineTest::sleeps_;

TEST_F(D3DRoutineTest, WindowedDeviceFollowsTheDesktopNotTheRecord) {
  Settings().fullScreen = 0;
  Settings().width = 640;
  Settings().height = 480;
  Settings().refreshRate = 85;
  Settings().multisample = 0;
  // The desktop mode differs from the record in size and rate, and its 16-bit format shows up
  // below as the back buffer's.
  script_.displayMode = {1280, 1024, 60, D3DFMT_R5G6B5};
  UseRecording();
  D3DRoutineClass r;
  ASSERT_FALSE(InitHalts(r));
  ASSERT_NE(d3d, nullptr);
  ASSERT_NE(d3dd, nullptr);
  // The adapter search stops at the matching text: identifiers 0 and 1 are asked for, the third is
  // not. The desktop mode has to be read before CreateDevice because the back buffer takes its
  // format.
  const std::vector<std::string> expected = {
      CallText("Direct3DCreate9", D3D_SDK_VERSION),
      CallText("GetAdapterIdentifier", 0, 0),
      CallText("GetAdapterIdentifier", 1, 0),
      CallText("CheckDeviceMultiSampleType", 1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, 0),
      CallText("GetAdapterDisplayMode", 1),
      CallText("CreateDevice", 1, D3DDEVTYPE_HAL, 0x44),
      CallText("GetRenderTarget", 0),
      // The state cache's reset on the fresh device.
      CallText("SetRenderState", D3DRS_DITHERENABLE, 1),
      CallText("SetRenderState", D3DRS_SPECULARENABLE, 0),
      CallText("SetRenderState", D3DRS_NORMALIZENORMALS, 1)};
  EXPECT_EQ(log_->calls, expected);
  const D3DPRESENT_PARAMETERS& pp = Params();
  EXPECT_TRUE(pp.Windowed);
  // In windowed mode Direct3D 9 takes a zero width or height from the window and wants a zero
  // refresh rate.
  EXPECT_EQ(pp.BackBufferWidth, 0u);
  EXPECT_EQ(pp.BackBufferHeight, 0u);
  EXPECT_EQ(pp.BackBufferCount, 0u);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_TRUE(pp.EnableAutoDepthStencil);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_NE(r.DeviceRenderTargetSurface, nullptr);
  EXPECT_TRUE(r.MultisamplingSupported);
  // A second call changes nothing.
  log_->Clear();
  // With a device in place InitDevices returns early, which is why the loops in later tests call
  // ReleaseGlobals in each round.
  IDirect3DDevice9* before = d3dd;
  EXPECT_EQ(r.InitDevices(nullptr), D3D_OK);
  EXPECT_TRUE(log_->calls.empty());
  EXPECT_EQ(d3dd, before);
}

TEST_F(D3DRoutineTest, FullScreenUsesTheRecordsMode) {
  Settings().fullScreen = 1;
  Settings().width = 800;
  Settings().height = 600;
  Settings().refreshRate = 75;
  Settings().backBufferFormat = D3DFMT_R5G6B5;
  Settings().multisample = 4;
  UseRecording();
  D3DRoutineClass r;
  ASSERT_FALSE(InitHalts(r));
  EXPECT_TRUE(log_->Contains(CallText("CheckDeviceType", 1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE)));
  // The multisample check names the HAL and X8R8G8B8 whatever the record holds.
  EXPECT_TRUE(log_->Contains(CallText("CheckDeviceMultiSampleType", 1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, 4)));
  // Size, rate and format come from the record here, so the desktop mode is not asked for.
  EXPECT_EQ(log_->Count("GetAdapterDisplayMode("), 0u);
  const D3DPRESENT_PARAMETERS& pp = Params();
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(pp.BackBufferWidth, 800u);
  EXPECT_EQ(pp.BackBufferHeight, 600u);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 75u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(pp.BackBufferCount, 1u);
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  // Antialiasing is switched on last, once the device is set up; with multisample 0, as in the
  // windowed test above, the call is left out.
  EXPECT_EQ(log_->calls.back(), CallText("SetRenderState", D3DRS_MULTISAMPLEANTIALIAS, TRUE));
}

TEST_F(D3DRoutineTest, RefusedMultisampleTypeStillSwitchesAntialiasingOn) {
  Settings().multisample = 8;
  script_.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
  UseRecording();
  D3DRoutineClass r;
  EXPECT_FALSE(InitHalts(r));
  EXPECT_FALSE(r.MultisamplingSupported);
  // The device is made without multisampling, yet the render state follows the record's nonzero
  // value, not the device's answer.
  EXPECT_EQ(Params().MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_TRUE(log_->Contains(CallText("SetRenderState", D3DRS_MULTISAMPLEANTIALIAS, TRUE)));
}

TEST_F(D3DRoutineTest, ThreeCreationTriesInOrder) {
  struct Case {
    std::vector<DWORD> failing;
    size_t tries;
  };
  const Case cases[] = {{{}, 1}, {{0x44}, 2}, {{0x44, 0x84}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tries);
    log_->Clear();
    D3DRoutineClass::ReleaseGlobals();
    // Copies c, because script_ keeps the function after the test body has ended. A round with
    // {0x44} failing makes two calls: 0x44 is refused and 0x84 accepted.
    script_.createDevice = [c](DWORD flags) {
      for (DWORD f : c.failing)
        if (f == flags) return D3DERR_NOTAVAILABLE;
      return D3D_OK;
    };
    UseRecording();
    D3DRoutineClass r;
    ASSERT_FALSE(InitHalts(r));
    std::vector<std::string> tries = log_->Matching("CreateDevice(");
    const DWORD flags[3] = {0x44, 0x84, 0x24};
    ASSERT_EQ(tries.size(), c.tries);
    for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(tries[i], CallText("CreateDevice", 1, 1, flags[i]));
    EXPECT_NE(d3dd, nullptr);
  }
}

TEST_F(D3DRoutineTest, AllTriesFailingNameTheLastAdapterAndStartSetup) {
  // No adapter matches, so the search runs through all three, and the message names the third
  // although the record's ordinal is 1.
  Settings().SetAdapterText("No such adapter");
  script_.createDevice = [](DWORD) { return D3DERR_NOTAVAILABLE; };
  UseRecording();
  D3DRoutineClass r;
  EXPECT_TRUE(InitHalts(r));
  EXPECT_EQ(log_->Count("CreateDevice("), 3u);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_[0], "error: d3d.CreateDevice failed(Third adapter)");
  EXPECT_EQ(d3dd, nullptr);
}

TEST_F(D3DRoutineTest, FullScreenFormatRefusedStartsSetup) {
  Settings().fullScreen = 1;
  script_.checkDeviceType = D3DERR_NOTAVAILABLE;
  UseRecording();
  D3DRoutineClass r;
  EXPECT_TRUE(InitHalts(r));
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_[0], "error: d3d.CheckDeviceType(fullscreen) failed");
  EXPECT_EQ(log_->Count("CreateDevice("), 0u);
}

TEST_F(D3DRoutineTest, BadRecordsStartSetupWithoutADevice) {
  struct Case {
    uint8_t fullScreen;
    int32_t ordinal;
  };
  // With three adapters the ordinals 0 to 2 exist, so 3 and -1 lie just outside on either side.
  // The last two pairs have a good ordinal and a fullScreen byte that is neither 0 nor 1.
  const Case cases[] = {{0, 3}, {0, -1}, {2, 0}, {255, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fullScreen) + "/" + std::to_string(c.ordinal));
    log_->Clear();
    boxes_.clear();
    D3DRoutineClass::ReleaseGlobals();
    Settings().fullScreen = c.fullScreen;
    Settings().adapterOrdinal = c.ordinal;
    UseRecording();
    D3DRoutineClass r;
    EXPECT_TRUE(InitHalts(r));
    EXPECT_EQ(log_->Count("CreateDevice("), 0u);
    EXPECT_FALSE(boxes_.empty());
    EXPECT_EQ(d3dd, nullptr);
  }
}

// The record's size is the window's inside, the back buffer, the viewport
// and the size of the screen's textures: one past the largest the device
// draws (its texture and target sizes) is a bad record, refused with a line
// that says so, and the setup program starts; none is made. Up to it, a
// device is made, windowed or full screen.
TEST_F(D3DRoutineTest, ADisplaySizePastWhatTheDeviceDrawsStartsSetupWithALine) {
  // A small device: the recording device keeps its back buffer in memory.
  script_.caps.MaxTextureWidth = 2048;
  script_.caps.MaxTextureHeight = 1024;
  // The limits are inclusive and hold per side: 2048 x 1024 passes, 2049 x 1024 and 2048 x 1025
  // fail by one, and 1024 x 2048 fails by its height though its width fits. 0xFFFFFFFF would read
  // as -1 in a signed comparison and pass.
  const struct {
    uint8_t fullScreen;
    uint32_t width, height;
    bool refused;
  } cases[] = {
      {0, 2048, 1024, false}, {1, 2048, 1024, false}, {0, 2049, 1024, true},  {1, 2048, 1025, true},
      {0, 16384, 16384, true}, {1, 16384, 16384, true}, {0, 1024, 2048, true}, {0, 0xFFFFFFFF, 768, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.fullScreen ? " full screen" : ""));
    log_->Clear();
    boxes_.clear();
    D3DRoutineClass::ReleaseGlobals();
    Settings().fullScreen = c.fullScreen;
    Settings().width = c.width;
    Settings().height = c.height;
    UseRecording();
    D3DRoutineClass r;
    EXPECT_EQ(InitHalts(r), c.refused);
    if (c.refused) {
      EXPECT_EQ(log_->Count("CreateDevice("), 0u);
      EXPECT_EQ(d3dd, nullptr);
      // The line, then the setup program's start (none in this program folder).
      ASSERT_FALSE(boxes_.empty());
      EXPECT_EQ(boxes_[0], "error: config.bin: the display size " + std::to_string(c.width) + " x " +
                               std::to_string(c.height) + " is larger than the device draws (at most 2048 x 1024)");
    } else {
      EXPECT_NE(d3dd, nullptr);
      EXPECT_TRUE(boxes_.empty()) << boxes_[0];
    }
  }
}

// On the OpenGL back end the adapter's sizes are the driver's: what a
// texture, a renderbuffer and a viewport all hold; one pixel more is refused.
TEST_F(D3DRoutineTest, OnTheOpenGLBackEndTheLargestSizeIsTheDriversTargetSize) {
  IDirect3D9* gl = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(gl, nullptr);
  D3DCAPS9 caps{};
  ASSERT_EQ(gl->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  // This object serves for the caps alone; InitDevices creates its own Direct3D below.
  gl->Release();
  EXPECT_GE(caps.MaxTextureWidth, 1024u);
  EXPECT_GE(caps.MaxTextureHeight, 768u);
  Settings().adapterOrdinal = 0;
  Settings().fullScreen = 0;
  // The width is one past the limit while the height of 768 fits, so the refusal comes from the
  // width.
  Settings().width = caps.MaxTextureWidth + 1;
  Settings().height = 768;
  D3DRoutineClass r;
  EXPECT_TRUE(InitHalts(r));
  EXPECT_EQ(d3dd, nullptr);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_[0].find("is larger than the device draws (at most " + std::to_string(caps.MaxTextureWidth) + " x " +
                           std::to_string(caps.MaxTextureHeight) + ")"),
            std::string::npos)
      << boxes_[0];
}

TEST_F(D3DRoutineTest, FailuresReportedWithTheCallText) {
  struct Case {
    std::function<void(platform::RecordingScript&)> setup;
    std::string text;
  };
  const Case cases[] = {
      {[](platform::RecordingScript& s) { s.getAdapterDisplayMode = D3DERR_NOTAVAILABLE; },
       "Failed RE_InitDevices.GetDisplayAdapter(wm): \rD3DERR_NOTAVAILABLE"},
      {[](platform::RecordingScript& s) { s.getRenderTarget = D3DERR_INVALIDCALL; },
       "d3dd.GetRenderTarget(0,DeviceRenderTargetSurface)\rD3DERR_INVALIDCALL"},
      {[](platform::RecordingScript& s) { s.renderStateResults[D3DRS_MULTISAMPLEANTIALIAS] = D3DERR_INVALIDCALL; },
       "d3dd.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,iTrue)\rD3DERR_INVALIDCALL"},
  };
  // The third case needs a nonzero multisample: with 0 the D3DRS_MULTISAMPLEANTIALIAS call, whose
  // failure it scripts, is not made.
  Settings().multisample = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    D3DRoutineClass::ReleaseGlobals();
    // A new script clears the failure of the previous case, and with it the adapter list, which is
    // filled again.
    script_ = platform::RecordingScript{};
    script_.adapters = {"First adapter", "Second adapter"};
    c.setup(script_);
    UseRecording();
    D3DRoutineClass r;
    EXPECT_TRUE(InitHalts(r));
    // Compares the start of the text, so anything the report adds after the error name does not
    // matter.
    EXPECT_EQ(ReportedErrors().lastText.substr(0, c.text.size()), c.text);
    EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  }
}

TEST_F(D3DRoutineTest, NoDirect3DObjectIsReported) {
  platform::SetDirect3DFactory([](UINT) -> IDirect3D9* { return nullptr; });
  D3DRoutineClass r;
  EXPECT_TRUE(InitHalts(r));
  EXPECT_EQ(ReportedErrors().lastText, "Failed RE_InitDevices.Direct3DCreate (D3D_SDK_VERSION)");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
}

TEST_F(D3DRoutineTest, ReleaseDevicesEndsTheSceneOnceAndWaits) {
  D3DRoutineClass::ReleaseDevices();  // no device: nothing, no wait
  EXPECT_TRUE(sleeps_.empty());
  UseRecording();
  D3DRoutineClass r;
  ASSERT_FALSE(InitHalts(r));
  // Opened on the device itself, so ReleaseDevices has a scene to end before it clears both
  // globals and waits 2000 ms.
  d3dd->BeginScene();
  log_->Clear();
  D3DRoutineClass::ReleaseDevices();
  EXPECT_EQ(log_->calls, std::vector<std::string>{"EndScene()"});
  EXPECT_EQ(d3d, nullptr);
  EXPECT_EQ(d3dd, nullptr);
  EXPECT_EQ(sleeps_, std::vector<uint32_t>{2000});
  // The device is gone, so this call does not wait again.
  D3DRoutineClass::ReleaseDevices();
  EXPECT_EQ(sleeps_.size(), 1u);
}

TEST_F(D3DRoutineTest, FrameOfTheRenderRootBeginsClearsEndsAndPresentsOnce) {
  UseRecording();
  auto* root = new TEngineClass();
  ASSERT_FALSE(InitHalts(root->Routine()));
  log_->Clear();
  // The doubled calls check that an open scene is not begun again and a closed one not ended
  // again: each pair leaves one device call.
  root->BeginScene();
  root->BeginScene();
  root->RenderScene();
  root->EndScene();
  root->EndScene();
  root->Present();
  // The root's viewport is made current before the clears and again after the frame.
  const std::vector<std::string> expected = {"BeginScene()",
                                             "SetViewport(0,0,0,0)",
                                             CallText("Clear", 0, D3DCLEAR_TARGET, 0x000D1A26, 0, 0),
                                             CallText("Clear", 0, D3DCLEAR_ZBUFFER, 0, 1000, 0),
                                             "SetViewport(0,0,0,0)",
                                             "EndScene()",
                                             "Present()"};
  EXPECT_EQ(log_->calls, expected);
  // The root outlives the device here; its calls have to cope with a missing one and leave the log
  // empty.
  D3DRoutineClass::ReleaseGlobals();
  log_->Clear();
  root->BeginScene();  // without a device: nothing
  root->Present();
  EXPECT_TRUE(log_->calls.empty());
  root->Free();
}

TEST_F(D3DRoutineTest, RealDeviceOnTheMainWindowClearsAndPresents) {
  std::string error;
  platform::WindowDesc desc;
  desc.caption = "routine test";
  desc.width = 96;
  desc.height = 64;
  std::unique_ptr<platform::Window> window(platform::Window::Create(desc, nullptr, &error));
  ASSERT_NE(window, nullptr) << error;
  // The adapter ordinal 0 exists on every display driver.
  Settings().adapterOrdinal = 0;
  D3DRoutineClass r;
  ASSERT_FALSE(InitHalts(r, window.get())) << (boxes_.empty() ? "" : boxes_[0]);
  ASSERT_NE(d3dd, nullptr);
  // The size is that of the window's inside, 96 x 64, not one from the settings record.
  EXPECT_EQ(D3DPresentParams.BackBufferWidth, 96u);
  EXPECT_EQ(D3DPresentParams.BackBufferHeight, 64u);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(d3dd->BeginScene(), D3D_OK);
    EXPECT_EQ(d3dd->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 64), 1.0f, 0), D3D_OK);
    EXPECT_EQ(d3dd->EndScene(), D3D_OK);
    EXPECT_EQ(d3dd->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  IDirect3DSurface9* target = nullptr;
  r.GetDeviceRenderTarget(&target);
  ASSERT_NE(target, nullptr);
  D3DSURFACE_DESC d;
  target->GetDesc(&d);
  EXPECT_EQ(d.Width, 96u);
  target->Release();
  // The device presents into the window, so it is released while the window still exists.
  D3DRoutineClass::ReleaseDevices();
  EXPECT_EQ(d3dd, nullptr);
  window.reset();
}

}  // namespace
