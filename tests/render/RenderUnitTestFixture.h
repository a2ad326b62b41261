// A render root with a recording device, a camera on viewport 0 and small
// test units for the render-unit tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "physics/CA_BaseCamera.h"
#include "platform/RecordingDevice.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "support/ReportCapture.h"

namespace rutest {

using vltest::FirstReport;

// A unit that marks its drawing on the device: texture factor 100 + id.
class TestUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(TestUnit)
  void RenderSelf() override {
    if (d3dd) d3dd->SetRenderState(D3DRS_TEXTUREFACTOR, 100 + id);
  }
  int id = 0;
};

// Render states that mark their set list (300 + id) and restore list (200 + id) on the device.
class MarkStates : public TEngineObject, public IBRURenderStates {
 public:
  explicit MarkStates(int i) : id(i) {}
  void ApplySetStates() override { Mark(300); }
  void ApplyRestoreStates() override { Mark(200); }
  void AddSetState(D3DRENDERSTATETYPE s, DWORD v) override { set.push_back({s, v}); }
  void AddRestoreState(D3DRENDERSTATETYPE s, DWORD v) override { restore.push_back({s, v}); }
  void RemoveSetState(D3DRENDERSTATETYPE s) override {
    std::erase_if(set, [s](const auto& e) { return e.first == s; });
  }
  void Mark(int base) {
    if (d3dd) d3dd->SetRenderState(D3DRS_TEXTUREFACTOR, base + id);
  }
  int id;
  std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> set, restore;
};

// A render object with given materials and box.
class FakeRO final : public IBRURenderObject {
 public:
  FakeRO(std::string n, std::vector<int32_t> techniques) : name(std::move(n)), tech(std::move(techniques)) {}
  ~FakeRO() { states->Free(); }
  std::string GetName() override { return name; }
  int32_t GetMaterialCount() override { return static_cast<int32_t>(tech.size()); }
  int32_t GetMaterialTechnique(int32_t i) override { return tech.at(static_cast<size_t>(i)); }
  std::string GetMaterialName(int32_t i) override { return "mat" + std::to_string(i); }
  IBRURenderStates* GetRenderStates() override { return states; }
  void GetBoundingBox(D3DXVECTOR3& mn, D3DXVECTOR3& mx) override {
    mn = boxMin;
    mx = boxMax;
  }
  float GetSortValue() override { return sort; }
  void SetFlags(uint32_t lo, uint32_t hi) override { flags |= (uint64_t(hi) << 32) | lo; }
  void ReleaseRenderObject() override { ++*releases; }

  std::string name;
  std::vector<int32_t> tech;
  MarkStates* states = new MarkStates(0);
  D3DXVECTOR3 boxMin{-1, -1, -1}, boxMax{1, 1, 1};
  float sort = 0;
  uint64_t flags = 0;
  std::shared_ptr<int> releases = std::make_shared<int>(0);
};

class RenderUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    ReleaseDevicesSleep = [](uint32_t) {};
    d3d = platform::CreateRecordingDirect3D(log);
    D3DPRESENT_PARAMETERS pp{};
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d3dd);
    camera = new CameraClass();
    camera->SetViewportSize(1024, 768);
    camera->SetFOV(60);
    GameEngineCamera() = camera;
    // The makers start-up registers; a test may replace one.
    RegisterRenderComponentMakers();
    root = new TEngineClass();
    EngineRoot() = root;
    root->hasEnvironment = true;
    log->Clear();
  }
  void TearDown() override {
    if (root->Children())
      for (TBaseRenderUnit* c : *root->Children())
        if (c) c->MarkForRelease();
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    EngineRoot() = nullptr;
    root->Free();
    DestroyManager().Process();  // the components bound to the root
    GameEngineCamera() = nullptr;
    camera->Free();
    BRUMakers() = TBRUComponentMakers{};
    // Texture nodes made on this test's device (a root's render targets
    // among them) go with it: the cache is program-wide.
    TextureManager().FreeAll();
    // So do the program-wide buffers: a later device would draw from them.
    vltest::ReleaseDeviceBuffers();
    D3DRoutineClass::ReleaseGlobals();
  }
  // A new test unit under parent (added as child), with name and flags.
  TestUnit* Unit(TBaseRenderUnit* parent, const std::string& name, uint64_t flags = 0, int id = 0) {
    TestUnit* u = TBaseRenderUnit::Create<TestUnit>(parent);
    u->SetName(name);
    u->_Include(flags);
    u->id = id;
    if (parent) parent->AddChild(u);
    return u;
  }
  // Looks at the camera from eye towards target and applies viewport 0 (1024 x 768 at x, y).
  void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, DWORD x = 0, DWORD y = 0) {
    camera->SetPosAndTarget(eye, target);
    D3DVIEWPORT9 r{x, y, 1024, 768, 0.0f, 1.0f};
    root->Viewports().SetRect(0, r);
    root->Viewports().SetViewport(0);
    root->Viewports().SetViewport(0);
  }
  // The texture-factor marks on the device since the last clear.
  std::vector<int> Marks() const {
    std::vector<int> m;
    for (const std::string& c : log->Matching("SetRenderState(60,"))
      m.push_back(std::stoi(c.substr(c.find(',') + 1)));
    return m;
  }

  std::shared_ptr<platform::RecordingLog> log = std::make_shared<platform::RecordingLog>();
  CameraClass* camera = nullptr;
  TEngineClass* root = nullptr;
};

}  // namespace rutest
