// Whole frames through the render root on the GL back end (headless under
// SDL's offscreen driver), read back through the root's frame copy. The
// program-wide device, camera and root are set for the test; the data root is
// the sample game's and the script machine runs, so the sample models and
// materials load.
#pragma once
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/eClasses.h"
#include "physics/CA_BaseCamera.h"
#include "render/CM_RenderObjects.h"
#include "render/GoldenImage.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "support/FXTemplateRelease.h"
#include "support/SampleScene.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Build.h"
#include "support/ReportCapture.h"
#include "tests/platform/GLTestDevice.h"

namespace vltest {

class GoldenFrameFixture : public GLDeviceFixture {
 protected:
  static constexpr int kWidth = 160, kHeight = 120;
  GoldenFrameFixture() {
    windowWidth_ = kWidth;
    windowHeight_ = kHeight;
  }

  void SetUp() override {
    HaltAtOnceForReports();
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    oldDataRoot_ = DataRoot;
    DataRoot = vltest::GameDir() + "/data/";
    LuaInit();
    // The engine draws on the program-wide device, which holds references of
    // its own: a report that ends the game lets them go, not the fixture's.
    d3d = d3d_;
    d3dd = dev_;
    d3d->AddRef();
    d3dd->AddRef();
    StateCacheReset();
    camera_ = new CameraClass();
    camera_->SetViewportSize(1024, 768);
    camera_->SetFOV(60);
    GameEngineCamera() = camera_;
    // The golden frames show a still where the sample clip plays: the clip is
    // tested through the video renderer and in the running game.
    std::string clipKey = DataRoot + "TEXTURES/CLIP";
    for (char& c : clipKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    IDirect3DTexture9* still = MakeCheckerTexture(8, 0xFF5080B0, 0xFF5080B0);
    ITextureNode* stillNode = nullptr;
    TextureManager().AddTexture(clipKey, still, stillNode);
    still->Release();
    root = new TEngineClass();
    EngineRoot() = root;
    RegisterRenderComponentMakers();
    RegisterSceneMakers();
    root->CreateDrawObjects();
  }

  void TearDown() override {
    if (root) {
      ReleaseRootUnits();
      EngineRoot() = nullptr;
      root->Free();
    }
    DestroyManager().Process();
    // The effect templates the scripts loaded are program-wide: they go with
    // the textures and models they hold, or a later test spawns from them.
    fxtest::ReleaseEffectTemplates();
    ReleaseSampleModels();
    DestroyManager().Process();
    // Clip textures go first: their video renderers free quads of the buffers.
    TextureManager().FreeAll();
    DestroyManager().Process();
    ReleaseDeviceBuffers();
    GameEngineCamera() = nullptr;
    if (camera_) camera_->Free();
    BRUMakers() = TBRUComponentMakers{};
    CMRenderObjectMaker() = nullptr;
    SafeRelease(d3dd);
    SafeRelease(d3d);
    DataRoot = oldDataRoot_;
    GLDeviceFixture::TearDown();
  }

  // The sample game's materials and mesh tables.
  void RunSampleScripts() {
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
  }

  // Every unit under the root released (clean-up pass and destroy queue).
  void ReleaseRootUnits() {
    if (root->Children())
      for (TBaseRenderUnit* c : *root->Children())
        if (c) c->MarkForRelease();
    root->CleanChildLists();
    DestroyManager().Process();
  }

  // A plain environment for the render unit builder, as a planet system would
  // give it, and the root drawing the scene.
  void UsePlainEnvironment() {
    BRUMakers().environment = [] {
      static TBRUEnvironmentView env;
      return static_cast<const TBRUEnvironmentView*>(&env);
    };
    root->hasEnvironment = true;
  }
  // The first report of f; the device stays (a report would release it).
  template <class F>
  static std::string ReportKeepingDevice(F&& f) {
    IDirect3D9* keep = d3d;
    d3d = nullptr;
    std::string text = FirstReport(f);
    d3d = keep;
    return text;
  }

  // One frame of the core's order, read back through the frame copy.
  Image Frame() {
    root->SortChilds();
    root->SmartTransform(nullptr);
    root->EnableCopyRenderDataToTexture(true);
    root->BeginScene();
    root->RenderScene();
    root->EndScene();
    root->Present();
    DestroyManager().Process();
    return root->FrameCopy() ? ImageFromSurface(root->FrameCopy()) : Image{};
  }

  TEngineClass* root = nullptr;
  CameraClass* camera_ = nullptr;
  std::string oldDataRoot_;
};

}  // namespace vltest
