/*
 * Runs a frame of the 3D engine on the Direct3D 9 device and owns what the frame needs: viewports,
 * render list, render-to-texture targets and the CPU copy used for capture. A frame goes through
 * BeginScene, then RenderScene or a plain ClearViewport, then EndScene and Present. RenderScene
 * lists the unit tree into the render list, runs that list, and adds the texture quad and post
 * effects on top. The Enable methods create their surfaces on demand and set flags that
 * RenderScene and Present read later. Direct device calls are skipped while d3dd is null, though
 * the frame counters still advance.
 */
#include "render/RE_TEngine.h"

#include <cstring>
#include <mutex>
#include <string>

#include "core/AsyncObjectsMan.h"
#include "core/Errors.h"
#include "core/Handles.h"
#include "core/Core.h"
#include "core/SettingsRecord.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_Buffers.h"
#include "render/RE_Camera.h"
#include "render/RE_Capture.h"
#include "render/RE_PPEngine.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_Shader.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RE_TextureMan.h"
#include "render/RE_TextureProperties.h"

namespace {

template <class T>
void SafeRel(T*& p) {
  if (p) p->Release();
  // The null matters beyond a second release: EnableRenderToTexture and
  // EnableCopyRenderDataToTexture test these pointers to decide whether the resource has to be
  // made.
  p = nullptr;
}

// The device's current viewport; a zero-sized one without a device.
D3DVIEWPORT9 DeviceViewport() {
  D3DVIEWPORT9 vp{0, 0, 0, 0, 0.0f, 1.0f};
  if (d3dd) d3dd->GetViewport(&vp);
  return vp;
}

// The screen quads draw without depth, lighting or clipping, and put the
// depth test and writes, lighting, clipping and culling back afterwards.
constexpr uint64_t kScreenQuadSetFlags = 0x2 | 0x8 | 0x20 | 0x20000;
constexpr uint64_t kScreenQuadRestoreFlags = 0x1 | 0x4 | 0x10 | 0x10000 | 0x100000;

}  // namespace

TEngineClass::TEngineClass() {
  viewports_ = new TViewportClass();
  // Called during construction, this reaches TEngineClass::Init even if a class is derived from
  // it. It has to precede the log text below, which reads the name that Init sets.
  Init(nullptr);
  // The render-list pool, between two lines of the text log with the memory
  // left before and after it.
  const std::string pool =
      "TEngineClass.Init: ObjManagerClass.Init(" + GetName() + ")[" + std::to_string(kRenderListPool) + "]";
  WriteLog("<<<-" + pool + MemoryStatusText());
  renderList_ = new TRenderListClass();
  WriteLog(">>>-" + pool + MemoryStatusText());
  engineViewport_ = viewports_->AddViewport(nullptr, GameEngineCamera());
  // Stores the index in the unit itself; RenderScene and ClearViewport read it back through
  // GetViewport.
  SetViewport(engineViewport_);
}

void TEngineClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("3DEngine");
  _Include(BRU_ROOT);
}

// Drops the quads first, then the surfaces and textures they draw from. All pointers end up null,
// so the Enable methods would build the resources afresh.
void TEngineClass::ReleaseFrameResources() {
  if (postQuad_) postQuad_->Free();
  if (secondQuad_) secondQuad_->Free();
  postQuad_ = secondQuad_ = nullptr;
  SafeRel(rtSurface_);
  SafeRel(rtSurface2_);
  SafeRel(rtTexture_);
  SafeRel(rtTexture2_);
  SafeRel(captureSurface_);
}

void TEngineClass::Free() {
  // The capture goes first because it was handed captureSurface_, which ReleaseFrameResources
  // releases below.
  delete capture_;
  capture_ = nullptr;
  // The render ops release themselves when the root goes; the sprite
  // renderers are children and go with the tree.
  ReleaseFrameResources();
  delete viewports_;
  viewports_ = nullptr;
  if (renderList_) renderList_->Free();
  renderList_ = nullptr;
  TBaseRenderUnit::Free();
}

RenderOpsClass* TEngineClass::SpriteOps() { return dynamic_cast<RenderOpsClass*>(GetRenderOps()); }

// Searches the direct children only. Entries may be null, and a beam already marked for release is
// passed over, so a caller never gets one that is about to go. The first match wins when several
// beams start at the same unit.
TBaseRenderUnit* TEngineClass::GetLaserByFromBRU(TBaseRenderUnit* from) {
  if (!from) {
    ReportError("TEngineClass.GetLaserByFromBRU: _bruFrom=nil", "mhl");
    return nullptr;
  }
  if (!ChildsBRU) return nullptr;
  for (TBaseRenderUnit* c : *ChildsBRU) {
    if (!c || !c->_Is(BRU_LASER) || c->_Is(BRU_MARKEDFORRELEASE)) continue;
    if (auto* beam = dynamic_cast<ILaserBeamUnit*>(c); beam && beam->GetFromObject() == from) return c;
  }
  return nullptr;
}

void TEngineClass::Tick(float ms) {
  lastFrameTime_ = ms;
  totalTime_ += ms;
}

void TEngineClass::InitPostProcess() {
  const D3DVIEWPORT9 vp = DeviceViewport();
  // The manager must exist before it can be enabled or sized. Without a device the viewport is
  // zero-sized, so Init would be given 0 by 0.
  PostProcessManager().Create();
  PostProcessManager().Enable();
  PostProcessManager().Init(vp.Width, vp.Height, kPostProcessEffectFile);
}

void TEngineClass::CreateDrawObjects() {
  if (!d3d || !d3dd) return;
  D3DVIEWPORT9 vp = DeviceViewport();
  // The constructor added this viewport without a rectangle; the real size is known only once
  // there is a device.
  viewports_->SetRect(engineViewport_, vp);
  viewports_->SetCamera(engineViewport_, GameEngineCamera());
  d3dd->GetDeviceCaps(&caps_);
  WriteLog("RENDER ENGINE: CreateDrawObjects: ");
  WriteLog("Device capables: ");
  WriteLog("Texture size: " + std::to_string(caps_.MaxTextureWidth) + " x " + std::to_string(caps_.MaxTextureHeight));
  WriteLog("Max lights: " + std::to_string(caps_.MaxActiveLights));
  // The version macro packs the major number above the minor one, so a plain comparison orders
  // versions: 1.4 gives 0xFFFF0104, which is below 0xFFFF0200 for 2.0.
  if (caps_.PixelShaderVersion < D3DPS_VERSION(2, 0))
    WriteLog("Pixel shader version 2.0: not supported");
  else
    WriteLog("Pixel shader version 2.0: supported, instructions slots: " +
             std::to_string(caps_.PS20NumInstructionSlots));
  if (caps_.FVFCaps & D3DFVFCAPS_PSIZE)
    WriteLog("Point sprites is supported, max point size: " + std::to_string(caps_.MaxPointSize));
  else
    WriteLog("Point sprites is not supported");
}

void TEngineClass::BeginScene() {
  ++scenesBegun;
  // The flag makes nested calls harmless, as Direct3D rejects a second BeginScene before EndScene.
  // The counter above counts calls, not scenes really begun.
  if (!d3dd || TestStateFlag(TE_SCENEBEGUN)) return;
  CheckHR(d3dd->BeginScene(), "Failed RE_BeginScene ", "mhl");
  SetStateFlag(TE_SCENEBEGUN);
}

void TEngineClass::EndScene() {
  if (!d3dd || !TestStateFlag(TE_SCENEBEGUN)) return;
  CheckHR(d3dd->EndScene(), "Failed d3dd.EndScene() ", "mhl");
  ClearStateFlag(TE_SCENEBEGUN);
}

void TEngineClass::ClearTarget(D3DCOLOR color) {
  // With only the target flag given, Direct3D ignores the depth and stencil arguments;
  // ClearZBuffer likewise passes a colour that is not used.
  if (d3dd) CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0), "TEngineClass.ClearTarget", "mhl");
}

void TEngineClass::ClearZBuffer(float z) {
  if (d3dd) CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0), "TEngineClass.ClearZBuffer", "mhl");
}

void TEngineClass::ClearViewport() {
  ++viewportClears;
  // The viewport is set before clearing because Direct3D limits a Clear without rectangles to the
  // current viewport.
  viewports_->SetViewport(GetViewport());
  ClearTarget(kSceneClearColor);
  ClearZBuffer(1.0f);
}

// Draws the tree either straight to the current target or into rtSurface_, which is then copied to
// the previous target by a quad. Post effects, waiting and child list clean-up follow in that
// order.
void TEngineClass::RenderScene(const RenderSceneOptions& options) {
  ++scenesRendered;
  // The flag alone is not enough, since it can be switched on while there is no device and
  // therefore no surface.
  const bool toTexture = renderToTexture_ && d3dd && rtSurface_;
  // The target to return to: the device's own back buffer.
  IDirect3DSurface9* back = nullptr;
  if (toTexture) {
    // GetRenderTarget adds a reference to the surface, which is given back after the target has
    // been restored.
    d3dd->GetRenderTarget(0, &back);
    CheckHR(d3dd->SetRenderTarget(0, rtSurface_), "d3dd.SetRenderTarget(0,TextureRenderTargetSurface)", "mhl");
  }
  // This must follow SetRenderTarget, because Direct3D resets the viewport to the whole surface
  // whenever target 0 changes.
  viewports_->SetViewport(GetViewport());
  if (!renderToTexture_) ClearTarget(kSceneClearColor);
  ClearZBuffer(1.0f);
  RenderFrame();
  if (toTexture) {
    HRESULT hr = d3dd->SetRenderTarget(0, back);
    // Released before the result is checked, so the reference is given back whatever CheckHR does
    // with a failure.
    if (back) back->Release();
    CheckHR(hr, "d3dd.SetRenderTarget(0,TextureRenderTargetSurface)", "mhl");
    DrawRenderTargetQuad();
  }
  // By now the previous target is bound again and the quad is drawn, so the effects work on the
  // complete picture.
  if (options.postProcess && PostProcessManager().IsActive()) {
    PostProcessManager().CaptureBackBuffer();
    PostProcessManager().RenderAllEffects();
    PostProcessManager().ReleaseBackBuffer();
  }
  // Waiting comes before the clean-up, so the child lists are changed only after the asynchronous
  // objects have been waited for.
  if (AsyncObjectsMan()) AsyncObjectsMan()->WaitAll();
  CleanChildLists();
  // Switching targets, and possibly the effects, can leave another viewport current, so the
  // engine's own is set again.
  viewports_->SetViewport(GetViewport());
}

void TEngineClass::RenderFrame() {
  drawnCount_ = 0;
  // Without an environment source the flag stays as set from outside.
  if (BRUMakers().environment) hasEnvironment = BRUMakers().environment() != nullptr;
  // The list is filled from the root down and only then run. drawnCount_ and hasEnvironment are
  // settled before this, so both belong to the same frame as the listed units.
  renderList_->ListTree(this);
  renderList_->Run();
  if (IBRUComponent* ops = nullptr; GetGameOps(ops)) ops->OnFrameRendered();
  if (IRenderOps* ops = GetRenderOps()) ops->ClearAll();
}

void TEngineClass::CleanChildLists() {
  // Each pass has its own try block, so a failure while removing entries is reported and the
  // packing still runs.
  try {
    CleanAndRemoveZeroElementsFromChildsBRUList();
  } catch (...) {
    ReportError("CleanAndRemoveZeroElementsFromChildsBRUList() - AV", "mhl");
  }
  try {
    PackChildLists();
  } catch (...) {
    ReportError("PackChildLists(); - AV", "mhl");
  }
}

void TEngineClass::DrawRenderTargetQuad() {
  // Needs postQuad_, which EnableRenderToTexture makes in the same call as the rtSurface_ that
  // RenderScene tests. The shader is fetched anew for each draw, so a controller may change it
  // between frames.
  ROMaterialClass* m = postQuad_->GetMaterial(0);
  m->SetShaderObject(postEffects_ ? postEffects_->GetCurrentShader() : nullptr);
  m->GetTextureProp(0)->SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
  postQuad_->Draw();
}

// Builds a quad covering rtWidth_ by rtHeight_ pixels, so those two must be set before the call.
// The texture is registered under the given name and the material's stage 0 uses the resulting
// node.
TRenderObject* TEngineClass::MakeScreenQuad(IDirect3DTexture9* texture, const char* name, int32_t technique,
                                            D3DCOLOR color) {
  auto* quad = new TRenderObject();
  quad->Init(D3DPOOL_MANAGED, kScreenQuadSetFlags, kScreenQuadRestoreFlags, RO_SCREENQUAD, 0, 1,
             D3DUSAGE_WRITEONLY);
  ROMaterialClass* m = quad->GetMaterial(0);
  m->SetTexturingTechnique(technique);
  m->SetTwoSided(true);
  ITextureNode* node = nullptr;
  // The node holds a reference of its own, so releasing the engine's pointer does not by itself
  // destroy the texture.
  TextureManager().AddTexture(name, texture, node);
  m->SetStageTexture(0, node);
  m->GetTextureProp(0)->SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
  // The texel centres meet the pixel centres, so the copy is exact.
  const float w = static_cast<float>(rtWidth_), h = static_cast<float>(rtHeight_);
  // Direct3D 9 has pixel centres at whole coordinates. With a width of 800, x runs from -0.5 to
  // 799.5 while u runs from 0 to 1, so pixel 0 samples u = 0.5/800, the middle of texel 0.
  const TVertexXyzrhwDiffuseSpecularTex1 corners[4] = {{-0.5f, -0.5f, 0.9f, 1.0f, color, 0, 0.0f, 0.0f},
                                                       {-0.5f, h - 0.5f, 0.9f, 1.0f, color, 0, 0.0f, 1.0f},
                                                       {w - 0.5f, -0.5f, 0.9f, 1.0f, color, 0, 1.0f, 0.0f},
                                                       {w - 0.5f, h - 0.5f, 0.9f, 1.0f, color, 0, 1.0f, 1.0f}};
  void* data = nullptr;
  if (SUCCEEDED(quad->LockVertices(data, 0, 4, 0)) && data) {
    std::memcpy(data, corners, sizeof corners);
    quad->UnlockVertices();
  }
  return quad;
}

void TEngineClass::EnableRenderToTexture(bool on) {
  if (on && renderToTexture_) return;
  renderToTexture_ = on;
  // The targets are made once and kept: switching off only clears the flag, and switching on again
  // reuses them at their first size.
  if (!d3dd || rtTexture_) return;
  D3DVIEWPORT9 vp = DeviceViewport();
  rtWidth_ = vp.Width;
  rtHeight_ = vp.Height;
  D3DFORMAT fmt = static_cast<D3DFORMAT>(Settings().backBufferFormat);
  // A render target texture has to be in the default pool; the second texture lives in system
  // memory, where the CPU can reach it.
  CheckHR(d3dd->CreateTexture(vp.Width, vp.Height, 1, D3DUSAGE_RENDERTARGET, fmt, D3DPOOL_DEFAULT, &rtTexture_, nullptr),
          "TEngineClass.EnableRenderToTexture: tex1", "mhl");
  CheckHR(d3dd->CreateTexture(vp.Width, vp.Height, 1, D3DUSAGE_DYNAMIC, fmt, D3DPOOL_SYSTEMMEM, &rtTexture2_, nullptr),
          "TEngineClass.EnableRenderToTexture: tex2", "mhl");
  CheckHR(rtTexture_->GetSurfaceLevel(0, &rtSurface_), "RE0x1", "mhl");
  CheckHR(rtTexture2_->GetSurfaceLevel(0, &rtSurface2_), "RE0x2", "mhl");
  postQuad_ = MakeScreenQuad(rtTexture_, kRenderTargetTextureName, kPostQuadTechnique, 0xFFFFFFFF);
  if (ShadersManager()) postQuad_->GetMaterial(0)->SetShader(kPostShaderSimple);
  secondQuad_ = MakeScreenQuad(rtTexture2_, kRenderTarget2TextureName, kSecondQuadTechnique, kSecondQuadColor);
}

void TEngineClass::EnableCopyRenderDataToTexture(bool on) {
  if (d3dd && !captureSurface_) {
    // The copy lives in CPU memory: the frame is read back into it on the
    // main thread, where the capture's writers find it.
    D3DVIEWPORT9 vp = DeviceViewport();
    CheckHR(d3dd->CreateOffscreenPlainSurface(vp.Width, vp.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                              &captureSurface_, nullptr),
            "TEngineClass.EnableCopyRenderDataToTexture: tex create", "mhl");
  }
  // The configuration is read once, when the capture object is made. Later calls keep that object
  // and only change the flag.
  if (!capture_ && captureSurface_) capture_ = new CaptureClass(captureSurface_, ReadCaptureConfig());
  copyToTexture_ = on;
}

void TEngineClass::StartCapture() {
  // This comes first because it is what creates capture_; without a device there is none and the
  // start is skipped.
  EnableCopyRenderDataToTexture(true);
  if (capture_) capture_->Start();
}

void TEngineClass::StopCapture() {
  if (!capture_) return;
  // Present stops copying frames, while the capture and its surface stay for the next
  // StartCapture.
  copyToTexture_ = false;
  capture_->Stop();
}

void TEngineClass::Present() {
  ++presents;
  if (!d3dd) return;
  // A screenshot needs a frame copy, so copying is switched on before the copy step below and this
  // very frame is the one taken.
  if (screenshotRequested_ && !copyToTexture_) EnableCopyRenderDataToTexture(true);
  if (copyToTexture_ && capture_) {
    IDirect3DSurface9* back = nullptr;
    // The copy precedes the device's Present, since a swap chain may discard the back buffer's
    // contents when it presents.
    if (d3dd->GetRenderTarget(0, &back) == D3D_OK && back) {
      // The capture's writers read the copy under the same lock.
      std::lock_guard<std::mutex> lock(capture_->FrameLock());
      d3dd->GetRenderTargetData(back, captureSurface_);  // result not tested
      capture_->MarkFrameCopied();
      back->Release();
    }
  }
  // The result is not acted on, a lost device included.
  d3dd->Present(nullptr, nullptr, nullptr, nullptr);
  if (screenshotRequested_) {
    if (capture_) {
      capture_->Screenshot();
      // Copying switched on just for the screenshot ends here; a running capture keeps it on.
      if (capture_->Off()) copyToTexture_ = false;
    }
    // Cleared even when no capture could be made, so a request is tried for one frame only.
    screenshotRequested_ = false;
  }
  if (capture_) capture_->ReportFailures();
}

bool TEngineClass::IsLiveBRU(uint32_t handle) {
  // The cast yields null both for an unresolved handle and for an object that is not a render
  // unit, so one test covers both.
  const auto* unit = dynamic_cast<const TBaseRenderUnit*>(HandleRegistry().Resolve(handle));
  return unit && !unit->IsReleased();
}

IShipsOps* TEngineClass::GetShipsOps() { return BRUMakers().shipsOps ? BRUMakers().shipsOps(this) : nullptr; }

TBaseRenderUnit* TEngineClass::CreateMeshBRU(const std::string& meshName, const std::string& objectName) {
  IShipsOps* ops = GetShipsOps();
  return ops ? ops->CreateShip(meshName, objectName) : nullptr;
}

bool TEngineClass::FindBRUByName(const std::string& name, TBaseRenderUnit*& out) {
  IShipsOps* ops = GetShipsOps();
  // The result is written in either case, so a failed search leaves null in place of the caller's
  // old pointer.
  out = ops ? ops->FindByStrID(name) : nullptr;
  return out != nullptr;
}

void TEngineClass::SetPostProcessEnabled(bool on) {
  // Requests to switch off are ignored here too, not only requests to switch on.
  if (Settings().postProcess == 0 || PostProcessFailed()) return;
  if (on) PostProcessManager().Enable();
  else PostProcessManager().Disable();
}

bool TEngineClass::PostProcessEnabled() const { return PostProcessManager().Enabled(); }

// Returned by reference so that callers can set the root as well as read it. It starts null, and
// the TEngineClass constructor does not register itself here.
TEngineClass*& EngineRoot() {
  static TEngineClass* e = nullptr;
  return e;
}
