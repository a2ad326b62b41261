// The render tree root "3DEngine": scene begin and end, the 3D render and
// present, the viewports with their lights, the render list, render to
// texture for the post effects, the copy of each frame for frame capture and
// the screenshot request.
#pragma once
#include <cstdint>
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

class CaptureClass;
class ShaderClass;
class TRenderObject;

// The post effects' view of the root: the pixel shader its quad draws with.
class IPostEffectController {
 public:
  virtual ShaderClass* GetCurrentShader() = 0;

 protected:
  ~IPostEffectController() = default;
};

// Names under which the texture manager holds the render-to-texture targets.
inline constexpr const char* kRenderTargetTextureName = "renderTarget.avi";
inline constexpr const char* kRenderTarget2TextureName = "renderTarget2.avi";
// Texturing techniques and colour of the two screen quads.
inline constexpr int32_t kPostQuadTechnique = 133;
inline constexpr int32_t kSecondQuadTechnique = 20;
inline constexpr D3DCOLOR kSecondQuadColor = 0x80808080;

// What the caller decides for a frame's scene.
struct RenderSceneOptions {
  bool postProcess = false;  // run the post effects over the drawn scene (the game's own mode)
};

// A beam effect under the root, found again by the unit it starts from.
class ILaserBeamUnit {
 public:
  virtual TBaseRenderUnit* GetFromObject() = 0;

 protected:
  ~ILaserBeamUnit() = default;
};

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
  void RenderScene(const RenderSceneOptions& options = {});
  // Lists and runs the tree, then drops the frame's sprite clients.
  void RenderFrame();
  void CleanChildLists();
  using TBaseRenderUnit::SetViewport;
  // Makes the engine's viewport current and clears it to the scene's clear
  // colour and the depth 1.0 (the frame without a 3D scene).
  void ClearViewport();
  void EndScene();
  // Copies the frame when copying is on, presents, serves a screenshot
  // request, and lets the capture report a failed writer.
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
  // Frame capture and screenshots, made with the frame copy.
  CaptureClass* Capture() const { return capture_; }
  IDirect3DTexture9* RenderTargetTexture() const { return rtTexture_; }
  // The full-viewport quads over the render target and the second texture
  // (the second is made, not drawn here); null until render to texture starts.
  TRenderObject* PostEffectQuad() const { return postQuad_; }
  TRenderObject* SecondQuad() const { return secondQuad_; }
  // A borrowed controller; none draws the quad without a pixel shader.
  void SetPostEffectController(IPostEffectController* c) { postEffects_ = c; }
  // Only when the settings allow post-processing and the effect file loaded.
  void SetPostProcessEnabled(bool on);
  bool PostProcessEnabled() const;

  // Whether a handle (as scripts hand objects over) names a live render unit:
  // known to the handle registry, a render unit, not yet released.
  static bool IsLiveBRU(uint32_t handle);
  // The ship operations of the root's game ops (null without the maker), a
  // ship built from the mesh table under the root, and a ship by string identity.
  IShipsOps* GetShipsOps();
  // The 3D cursor (made at start-up; null before).
  TBaseRenderUnit* GetCursor() const { return cursor_; }
  void SetCursor(TBaseRenderUnit* cursor) { cursor_ = cursor; }
  TBaseRenderUnit* CreateMeshBRU(const std::string& meshName, const std::string& objectName);
  bool FindBRUByName(const std::string& name, TBaseRenderUnit*& out);

  TViewportClass& Viewports() { return *viewports_; }
  int32_t EngineViewport() const { return engineViewport_; }
  TRenderListClass& RenderList() { return *renderList_; }
  // The root's render ops (the unit's render-ops component) as the owner of
  // the sprite renderers; null when no maker is registered.
  RenderOpsClass* SpriteOps();
  // The live laser among the root's children that starts at the unit; null when none.
  TBaseRenderUnit* GetLaserByFromBRU(TBaseRenderUnit* from);
  // Whether a planet-system environment was found at the start of the frame.
  bool HasEnvironment() const { return hasEnvironment; }
  bool hasEnvironment = false;
  void IncDrawnCount() { ++drawnCount_; }
  uint32_t DrawnCount() const { return drawnCount_; }
  float LastFrameTime() const { return lastFrameTime_; }
  float TotalTime() const { return totalTime_; }

  int scenesBegun = 0, scenesRendered = 0, viewportClears = 0, presents = 0;

 private:
  void DrawRenderTargetQuad();
  TRenderObject* MakeScreenQuad(IDirect3DTexture9* texture, const char* name, int32_t technique, D3DCOLOR color);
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
  IPostEffectController* postEffects_ = nullptr;
  CaptureClass* capture_ = nullptr;
  TRenderObject *postQuad_ = nullptr, *secondQuad_ = nullptr;
  IDirect3DTexture9 *rtTexture_ = nullptr, *rtTexture2_ = nullptr;
  IDirect3DSurface9 *rtSurface_ = nullptr, *rtSurface2_ = nullptr, *captureSurface_ = nullptr;
  UINT rtWidth_ = 0, rtHeight_ = 0;
  TBaseRenderUnit* cursor_ = nullptr;
};

TEngineClass*& EngineRoot();
