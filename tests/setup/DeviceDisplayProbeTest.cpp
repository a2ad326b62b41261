// The setup program's display probe on the game's device layer: the
// adapters, modes, sample counts and shader support the game would see.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "apps/setup/DisplayProbe.h"
#include "platform/RecordingDevice.h"
#include "platform/d3d9.h"

namespace {

// Runs the setup program's display probe against a scripted Direct3D layer and, in the last test,
// against the default one. A scripted test fills a RecordingScript, passes it to UseRecording and
// only then creates the probe; the factory holds a copy, so later edits to the script have no
// effect. The fixture and the created devices share one log, which lets a test read back the calls
// made. The factory is global state, so TearDown clears it, and the next test starts from the
// default layer.
class DeviceDisplayProbeTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetDirect3DFactory(nullptr); }
  void UseRecording(platform::RecordingScript script) {
    platform::SetDirect3DFactory([log = log_, script](UINT sdk) -> IDirect3D9* {
      // EXPECT rather than ASSERT: a fatal check returns void, which a lambda returning a pointer
      // cannot do.
      EXPECT_EQ(sdk, D3D_SDK_VERSION);
      return platform::CreateRecordingDirect3D(log, script);
    });
  }
  std::shared_ptr<platform::RecordingLog> log_ = std::make_shared<platform::RecordingLog>();
};

TEST_F(DeviceDisplayProbeTest, ListsTheDeviceLayersAdaptersAndTheirModesSmallestFirst) {
  platform::RecordingScript script;
  script.adapters = {"First", "Second"};
  // The displays list their largest modes first.
  script.modes = {{1280, 1024, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8},
                  {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}};
  script.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
  UseRecording(script);
  auto probe = CreateDeviceDisplayProbe();
  ASSERT_TRUE(probe->Available());
  EXPECT_EQ(probe->Adapters(), (std::vector<std::string>{"First", "Second"}));
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, int32_t>> modes;
  for (const ProbeMode& m : probe->Modes(1)) modes.emplace_back(m.width, m.height, m.refreshRate, m.format);
  // Sorted by width, then height, then rate: 1024 x 600 comes before 1024 x 768, and 60 Hz before
  // 75 Hz. 22 is the number of D3DFMT_X8R8G8B8.
  EXPECT_EQ(modes, (decltype(modes){{800, 600, 60, 22}, {1024, 600, 60, 22}, {1024, 768, 60, 22},
                                    {1024, 768, 75, 22}, {1280, 1024, 60, 22}}));
  struct Case {
    int samples;
    bool accepted;
  } cases[] = {{2, true}, {3, false}, {8, true}, {16, false}};
  for (const Case& c : cases) EXPECT_EQ(probe->Multisample(0, c.samples, true), c.accepted) << c.samples;
  EXPECT_TRUE(log_->Contains("CheckDeviceMultiSampleType(0,1,22,1,2)")) << "hardware device, 32-bit colour, windowed";
}

TEST_F(DeviceDisplayProbeTest, PostProcessingNeedsPixelShadersOfVersionTwo) {
  struct Case {
    DWORD version;
    bool enough;
  } cases[] = {{D3DPS_VERSION(1, 4), false}, {D3DPS_VERSION(2, 0), true}, {D3DPS_VERSION(3, 0), true}};
  for (const Case& c : cases) {
    platform::RecordingScript script;
    script.caps.PixelShaderVersion = c.version;
    UseRecording(script);
    // A failure prints the version in hexadecimal, so 1.4 reads ffff0104.
    EXPECT_EQ(CreateDeviceDisplayProbe()->PixelShaders2(0), c.enough) << std::hex << c.version;
  }
}

// The desktop's mode bounds the window sizes setup offers; one the device
// layer cannot read is 0 x 0, which bounds every size out.
TEST_F(DeviceDisplayProbeTest, TheDesktopModeIsTheDeviceLayersOrNoneWhenItFails) {
  struct Case {
    const char* what;
    HRESULT answer;
    int adapter;
    std::tuple<uint32_t, uint32_t, uint32_t> desktop;
  } cases[] = {{"read", D3D_OK, 0, {1280, 1024, 0}},
               {"the call fails", D3DERR_NOTAVAILABLE, 0, {0, 0, 0}},
               {"no such adapter", D3D_OK, 3, {0, 0, 0}}};
  for (const Case& c : cases) {
    platform::RecordingScript script;
    // The scripted mode is the same in each row, so 0 x 0 can come only from the failing call or
    // from adapter 3. The rate of 0 in the first row is passed on as it is.
    script.displayMode = {1280, 1024, 0, D3DFMT_X8R8G8B8};
    script.getAdapterDisplayMode = c.answer;
    UseRecording(script);
    const ProbeMode m = CreateDeviceDisplayProbe()->DesktopMode(c.adapter);
    EXPECT_EQ(std::make_tuple(m.width, m.height, m.refreshRate), c.desktop) << c.what;
  }
}

// The largest size the setup offers is what the adapter's device draws: its
// texture sizes, which the device layer gives as its largest target; 0 x 0
// when it cannot be read.
TEST_F(DeviceDisplayProbeTest, TheLargestSizeIsWhatTheAdaptersDeviceDraws) {
  platform::RecordingScript script;
  script.adapters = {"First", "Second"};
  script.caps.MaxTextureWidth = 8192;
  script.caps.MaxTextureHeight = 4096;
  UseRecording(script);
  // Adapter 2 is one past the end. Adapter -1 would become 4294967295 as a UINT, so the lower
  // bound needs its own row.
  const struct {
    int adapter;
    std::pair<uint32_t, uint32_t> largest;
  } cases[] = {{0, {8192, 4096}}, {1, {8192, 4096}}, {2, {0, 0}}, {-1, {0, 0}}};
  for (const auto& c : cases) {
    const ProbeMode m = CreateDeviceDisplayProbe()->LargestSize(c.adapter);
    EXPECT_EQ(std::make_pair(m.width, m.height), c.largest) << c.adapter;
  }
}

TEST_F(DeviceDisplayProbeTest, NoDeviceLayerIsNotAvailableAndListsNothing) {
  // A factory that returns null still gives a probe object; its methods stay callable and answer
  // with empty lists or false.
  platform::SetDirect3DFactory([](UINT) -> IDirect3D9* { return nullptr; });
  auto probe = CreateDeviceDisplayProbe();
  EXPECT_FALSE(probe->Available());
  EXPECT_TRUE(probe->Adapters().empty());
  EXPECT_TRUE(probe->Modes(0).empty());
  EXPECT_FALSE(probe->Multisample(0, 2, true));
}

TEST_F(DeviceDisplayProbeTest, OnTheOpenGLBackEndItNamesTheAdaptersAsTheGameDoes) {
  // No factory is set here, so the probe and the direct call to Direct3DCreate9 below reach the
  // same default layer and their names can be compared.
  auto probe = CreateDeviceDisplayProbe();
  ASSERT_TRUE(probe->Available());
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  std::vector<std::string> names;
  for (UINT i = 0; i < d3d->GetAdapterCount(); ++i) {
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(i, 0, &id), D3D_OK);
    names.push_back(id.Description);
  }
  d3d->Release();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(probe->Adapters(), names);
  const std::vector<ProbeMode> modes = probe->Modes(0);
  // std::tie compares width first, then height, then rate. Equal neighbours pass, so a driver that
  // repeats a mode does not fail the test.
  EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end(), [](const ProbeMode& a, const ProbeMode& b) {
    return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate);
  }));
  EXPECT_TRUE(probe->PixelShaders2(0));
  // The driver's largest target holds at least the game's own window.
  const ProbeMode largest = probe->LargestSize(0);
  EXPECT_GE(largest.width, 1024u);
  EXPECT_GE(largest.height, 768u);
}

}  // namespace
