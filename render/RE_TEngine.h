// The render tree root "3DEngine": scene begin and end, the 3D render and
// present, the viewports with their lights, the render list, render to
// texture for the post effects, the copy of each frame for frame capture and
// the screenshot request.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_Viewports.h"

class TRenderListClass;
class RenderOpsClass;

// State word of the root: a scene is begun.
constexpr uint64_t TE_SCENEBEGUN = 0x1;

// The clear colour of the 3D scene (0.05, 0.1, 0.15, 0).
constexpr D3DCOLOR kSceneClearColor = 0x000D1A26;

// The post effects' view of the root: the pixel shader its quad draws with.
class IPostEffectController {
 public:
  virtual IDirect3DPixelShader9* GetCurrentPixelShader() = 0;

 protected:
  ~IPostEffectController() = default;
};

// The post-process manager as the frame sees it (the manager comes with the
// post effects); none until one is installed.
class IPostProcessHook {
 public:
  virtual bool IsActive() = 0;
  virtual void CaptureBackBuffer() = 0;
  virtual void RenderAllEffects() = 0;
  virtual void ReleaseBackBuffer() = 0;

 protected:
  ~IPostProcessHook() = default;
};

// Frame capture and screenshots as the root drives them. The root copies
// each frame into CPU memory on the main thread while copying is on; the
// capture reads that copy.
class IFrameCapture {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // The frame just copied is to be written as a screenshot.
  virtual void Screenshot(IDirect3DSurface9* frame) = 0;
  virtual void Free() = 0;

 protected:
  ~IFrameCapture() = default;
};
// Makes the capture on the frame copy; none until frame capture is built in.
using FrameCaptureMaker = std::function<IFrameCapture*(IDirect3DSurface9* frame)>;
FrameCaptureMaker& FrameCaptureFactory();

class TEngineClass : public TBaseRenderUnit {
 public:
  // A root unit (BRU_ROOT) with the main viewport 0 on the game's engine camera.
  TEngineClass();
  const char* ClassName() const override { return "TEngineClass"; }
  // Its constructor initialises it already.
  static TBaseRenderUnit* NewUnit(TBaseRenderUnit*) { return new TEngineClass(); }
  TBRUClass GetClass() const override { return &TEngineClass::NewUnit; }
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;

  // The root itself is never listed; drawing it prepares it.
  bool IsSkippedInPass(uint16_t) override { return true; }
  void RenderSelf() override { PreRender(); }
  void Tick(float ms) override;

  D3DRoutineClass& Routine() { return routine_; }
  D3DRoutineClass* GetD3DRoutine() { return &routine_; }
  void GetDevice(IDirect3DDevice9*& out) const { out = d3dd; }

  void InitPostProcess();
  // Viewport 0 takes the device's viewport; the capabilities go to the log.
  void CreateDrawObjects();
  const D3DCAPS9& DeviceCaps() const { return caps_; }

  // The frame on the device: each does nothing without d3dd; begin and end
  // are idempotent.
  void BeginScene();
  void ClearTarget(D3DCOLOR color);
  void ClearZBuffer(float z);
  // Clears, lists the tree into the render list and runs it, draws the
  // render-to-texture quad, waits for the asynchronous objects and runs the
  // clean-up and pack passes.
  void RenderScene();
  // Lists and runs the tree, then drops the frame's sprite clients.
  void RenderFrame();
  void CleanChildLists();
  using TBaseRenderUnit::SetViewport;
  // Makes the engine's viewport current (the frame without a 3D scene).
  void SetViewport();
  void EndScene();
  // Copies the frame when copying is on, presents, serves a screenshot request.
  void Present();

  void SetStateFlag(uint64_t mask) { state_ |= mask; }
  void ClearStateFlag(uint64_t mask) { state_ &= ~mask; }
  bool TestStateFlag(uint64_t mask) const { return (state_ & mask) != 0; }

  // Render to texture, frame copy, capture and screenshots.
  void EnableRenderToTexture(bool on);
  bool RenderToTexture() const { return renderToTexture_; }
  void EnableCopyRenderDataToTexture(bool on);
  bool CopyToTexture() const { return copyToTexture_; }
  void StartCapture();
  void StopCapture();
  void RequestScreenshot() { screenshotRequested_ = true; }
  bool ScreenshotRequested() const { return screenshotRequested_; }
  // The frame copy in CPU memory (X8R8G8B8, viewport-sized); null until copying starts.
  IDirect3DSurface9* FrameCopy() const { return captureSurface_; }
  IDirect3DTexture9* RenderTargetTexture() const { return rtTexture_; }
  void SetPostEffectController(IPostEffectController* c) { postEffects_ = c; }
  void SetPostProcess(IPostProcessHook* p) { postProcess_ = p; }
  // Only when the settings allow post-processing and a manager exists.
  void SetPostProcessEnabled(bool on);
  bool PostProcessEnabled() const { return postProcessEnabled_; }

  // Whether a handle (as scripts hand objects over) names a live render unit:
  // known to the handle registry, a render unit, not yet released.
  static bool IsLiveBRU(uint32_t handle);
  // The ship operations of the root's game ops (null without the maker), a
  // ship built from the mesh table under the root, and a ship by string identity.
  IShipsOps* GetShipsOps();
  TBaseRenderUnit* CreateMeshBRU(const std::string& meshName, const std::string& objectName);
  bool FindBRUByName(const std::string& name, TBaseRenderUnit*& out);

  TViewportClass& Viewports() { return *viewports_; }
  int32_t EngineViewport() const { return engineViewport_; }
  TRenderListClass& RenderList() { return *renderList_; }
  // The root's render ops (the unit's render-ops component) as the owner of
  // the sprite renderers; null when no maker is registered.
  RenderOpsClass* SpriteOps();
  // Whether a planet-system environment was found at the start of the frame.
  bool HasEnvironment() const { return hasEnvironment; }
  bool hasEnvironment = false;
  void IncDrawnCount() { ++drawnCount_; }
  uint32_t DrawnCount() const { return drawnCount_; }
  float LastFrameTime() const { return lastFrameTime_; }
  float TotalTime() const { return totalTime_; }

  int scenesBegun = 0, scenesRendered = 0, viewportOnly = 0, presents = 0;

 private:
  void DrawRenderTargetQuad();
  void ReleaseFrameResources();

  D3DRoutineClass routine_;
  uint64_t state_ = 0;
  uint32_t drawnCount_ = 0;
  D3DCAPS9 caps_{};
  TViewportClass* viewports_ = nullptr;
  int32_t engineViewport_ = 0;
  TRenderListClass* renderList_ = nullptr;
  float lastFrameTime_ = 0, totalTime_ = 0;
  bool renderToTexture_ = false, copyToTexture_ = false, screenshotRequested_ = false;
  bool postProcessEnabled_ = false;
  IPostEffectController* postEffects_ = nullptr;
  IPostProcessHook* postProcess_ = nullptr;
  IFrameCapture* capture_ = nullptr;
  IDirect3DTexture9 *rtTexture_ = nullptr, *rtTexture2_ = nullptr;
  IDirect3DSurface9 *rtSurface_ = nullptr, *rtSurface2_ = nullptr, *captureSurface_ = nullptr;
  UINT rtWidth_ = 0, rtHeight_ = 0;
};

TEngineClass*& EngineRoot();
