#include "render/RE_TEngine.h"

#include <string>

#include "core/AsyncObjectsMan.h"
#include "core/Errors.h"
#include "core/Handles.h"
#include "core/Core.h"
#include "core/SettingsRecord.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_Camera.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderStates.h"
#include "render/RE_SpritesRenderer.h"
#include "ui/IE_desktop.h"

namespace {

template <class T>
void SafeRel(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The device's current viewport; a zero-sized one without a device.
D3DVIEWPORT9 DeviceViewport() {
  D3DVIEWPORT9 vp{0, 0, 0, 0, 0.0f, 1.0f};
  if (d3dd) d3dd->GetViewport(&vp);
  return vp;
}

// Pre-transformed, coloured, textured vertex of the screen quads.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kScreenVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace

FrameCaptureMaker& FrameCaptureFactory() {
  static FrameCaptureMaker maker;
  return maker;
}

TEngineClass::TEngineClass() {
  viewports_ = new TViewportClass();
  renderList_ = new TRenderListClass();
  Init(nullptr);
  engineViewport_ = viewports_->AddViewport(nullptr, GameEngineCamera());
  SetViewport(engineViewport_);
}

void TEngineClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("3DEngine");
  _Include(BRU_ROOT);
}

void TEngineClass::ReleaseFrameResources() {
  SafeRel(rtSurface_);
  SafeRel(rtSurface2_);
  SafeRel(rtTexture_);
  SafeRel(rtTexture2_);
  SafeRel(captureSurface_);
}

void TEngineClass::Free() {
  if (capture_) capture_->Free();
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

void TEngineClass::Tick(float ms) {
  lastFrameTime_ = ms;
  totalTime_ += ms;
}

void TEngineClass::InitPostProcess() {
  // The post-process manager comes with the post effects; until then the
  // frame runs without one.
}

void TEngineClass::CreateDrawObjects() {
  if (!d3d || !d3dd) return;
  D3DVIEWPORT9 vp = DeviceViewport();
  viewports_->SetRect(engineViewport_, vp);
  viewports_->SetCamera(engineViewport_, GameEngineCamera());
  d3dd->GetDeviceCaps(&caps_);
  WriteLog("RENDER ENGINE: CreateDrawObjects: ");
  WriteLog("Device capables: ");
  WriteLog("Texture size: " + std::to_string(caps_.MaxTextureWidth) + " x " + std::to_string(caps_.MaxTextureHeight));
  WriteLog("Max lights: " + std::to_string(caps_.MaxActiveLights));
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
  if (d3dd) CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0), "TEngineClass.ClearTarget", "mhl");
}

void TEngineClass::ClearZBuffer(float z) {
  if (d3dd) CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0), "TEngineClass.ClearZBuffer", "mhl");
}

void TEngineClass::SetViewport() {
  ++viewportOnly;
  viewports_->SetViewport(GetViewport());
}

void TEngineClass::RenderScene() {
  ++scenesRendered;
  const bool toTexture = renderToTexture_ && d3dd && rtSurface_;
  // The target to return to: the device's own back buffer.
  IDirect3DSurface9* back = nullptr;
  if (toTexture) {
    d3dd->GetRenderTarget(0, &back);
    CheckHR(d3dd->SetRenderTarget(0, rtSurface_), "d3dd.SetRenderTarget(0,TextureRenderTargetSurface)", "mhl");
  }
  viewports_->SetViewport(GetViewport());
  if (!renderToTexture_) ClearTarget(kSceneClearColor);
  ClearZBuffer(1.0f);
  RenderFrame();
  if (toTexture) {
    HRESULT hr = d3dd->SetRenderTarget(0, back);
    if (back) back->Release();
    CheckHR(hr, "d3dd.SetRenderTarget(0,TextureRenderTargetSurface)", "mhl");
    DrawRenderTargetQuad();
  }
  TDeskTop* desk = Desktop();
  if (desk && desk->interfaceMode == 1 && postProcess_ && postProcess_->IsActive()) {
    postProcess_->CaptureBackBuffer();
    postProcess_->RenderAllEffects();
    postProcess_->ReleaseBackBuffer();
  }
  if (AsyncObjectsMan()) AsyncObjectsMan()->WaitAll();
  CleanChildLists();
  viewports_->SetViewport(GetViewport());
}

void TEngineClass::RenderFrame() {
  drawnCount_ = 0;
  // Without an environment source the flag stays as set from outside.
  if (BRUMakers().environment) hasEnvironment = BRUMakers().environment() != nullptr;
  renderList_->ListTree(this);
  renderList_->Run();
  if (IBRUComponent* ops = nullptr; GetGameOps(ops)) ops->OnFrameRendered();
  if (IRenderOps* ops = GetRenderOps()) ops->ClearAll();
}

void TEngineClass::CleanChildLists() {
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
  const float w = static_cast<float>(rtWidth_), h = static_cast<float>(rtHeight_);
  // The texel centres meet the pixel centres.
  const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.9f, 1.0f, 0xFFFFFFFF, 0, 0},
                                {-0.5f, h - 0.5f, 0.9f, 1.0f, 0xFFFFFFFF, 0, 1},
                                {w - 0.5f, -0.5f, 0.9f, 1.0f, 0xFFFFFFFF, 1, 0},
                                {w - 0.5f, h - 0.5f, 0.9f, 1.0f, 0xFFFFFFFF, 1, 1}};
  IDirect3DPixelShader9* ps = postEffects_ ? postEffects_->GetCurrentPixelShader() : nullptr;
  d3dd->SetPixelShader(ps);
  d3dd->SetTexture(0, rtTexture_);
  d3dd->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d3dd->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d3dd->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d3dd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d3dd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d3dd->SetRenderState(D3DRS_LIGHTING, FALSE);
  d3dd->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d3dd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d3dd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d3dd->SetFVF(kScreenVertexFVF);
  d3dd->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
  d3dd->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  d3dd->SetTexture(0, nullptr);
  d3dd->SetPixelShader(nullptr);
  // The draw bypassed the state cache: its values are unknown now.
  StateCacheForget();
}

void TEngineClass::EnableRenderToTexture(bool on) {
  if (on && renderToTexture_) return;
  renderToTexture_ = on;
  if (!d3dd || rtTexture_) return;
  D3DVIEWPORT9 vp = DeviceViewport();
  rtWidth_ = vp.Width;
  rtHeight_ = vp.Height;
  D3DFORMAT fmt = static_cast<D3DFORMAT>(Settings().backBufferFormat);
  CheckHR(d3dd->CreateTexture(vp.Width, vp.Height, 1, D3DUSAGE_RENDERTARGET, fmt, D3DPOOL_DEFAULT, &rtTexture_, nullptr),
          "TEngineClass.EnableRenderToTexture: tex1", "mhl");
  CheckHR(d3dd->CreateTexture(vp.Width, vp.Height, 1, D3DUSAGE_DYNAMIC, fmt, D3DPOOL_SYSTEMMEM, &rtTexture2_, nullptr),
          "TEngineClass.EnableRenderToTexture: tex2", "mhl");
  CheckHR(rtTexture_->GetSurfaceLevel(0, &rtSurface_), "RE0x1", "mhl");
  CheckHR(rtTexture2_->GetSurfaceLevel(0, &rtSurface2_), "RE0x2", "mhl");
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
  if (!capture_ && captureSurface_ && FrameCaptureFactory()) capture_ = FrameCaptureFactory()(captureSurface_);
  copyToTexture_ = on;
}

void TEngineClass::StartCapture() {
  EnableCopyRenderDataToTexture(true);
  if (capture_) capture_->Start();
}

void TEngineClass::StopCapture() {
  if (!capture_) return;
  copyToTexture_ = false;
  capture_->Stop();
}

void TEngineClass::Present() {
  ++presents;
  if (!d3dd) return;
  if (screenshotRequested_ && !copyToTexture_) EnableCopyRenderDataToTexture(true);
  if (copyToTexture_ && captureSurface_) {
    IDirect3DSurface9* back = nullptr;
    if (d3dd->GetRenderTarget(0, &back) == D3D_OK && back) {
      d3dd->GetRenderTargetData(back, captureSurface_);  // result not tested
      back->Release();
    }
  }
  // The result is not acted on, a lost device included.
  d3dd->Present(nullptr, nullptr, nullptr, nullptr);
  if (screenshotRequested_) {
    if (capture_) capture_->Screenshot(captureSurface_);
    screenshotRequested_ = false;
  }
}

bool TEngineClass::IsLiveBRU(uint32_t handle) {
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
  out = ops ? ops->FindByStrID(name) : nullptr;
  return out != nullptr;
}

void TEngineClass::SetPostProcessEnabled(bool on) {
  if (Settings().postProcess == 0 || !postProcess_) return;
  postProcessEnabled_ = on;
}

TEngineClass*& EngineRoot() {
  static TEngineClass* e = nullptr;
  return e;
}
