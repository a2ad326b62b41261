/*
 * Runs full-screen effects over the finished frame and handles the post-effect shader choice. Init
 * loads the effect file and makes eight render targets; CaptureBackBuffer copies the frame into
 * target 0, and the Render methods chain techniques from target to target, ending in the back
 * buffer. current_ holds the index of the latest image, and each pass picks a target other than
 * the one it reads. WithEffectStates wraps the chain, saving and setting device states around it.
 * The controller at the end switches render-to-texture and picks a shader by mode name.
 */
#include "render/RE_PPEngine.h"

#include <chrono>
#include <cmath>

#include "core/Errors.h"
#include "core/Core.h"
#include "core/SettingsRecord.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/FileNames.h"
#include "platform/Platform.h"
#include "platform/d3dx9tex.h"
#include "render/RE_RenderStates.h"
#include "render/RE_Shader.h"

namespace {

// The full-screen quad: position with rhw, one texture coordinate set.
struct PPVertex {
  float x, y, z, rhw, u, v;
};
// The size is the stride given to DrawPrimitiveUP and has to match the FVF: four floats for XYZRHW
// and two for the texture coordinates.
static_assert(sizeof(PPVertex) == 24);
constexpr DWORD kPPVertexFVF = D3DFVF_XYZRHW | D3DFVF_TEX1;  // 0x104

constexpr int kKernelTaps = 13;
constexpr D3DTEXTUREFILTERTYPE kEffectFilter = D3DTEXF_LINEAR;

// A file of the game folder, matched without regard to case as the game's
// data is; the name itself when nothing matches.
std::string GameFile(const std::string& name) {
  std::string actual;
  return platform::ResolveFileNoCase("", name, actual) ? actual : name;
}

}  // namespace

UINT PPTargetSide(UINT side, UINT divisor) {
  // Halves round to the even number: 1023 / 4 = 255.75 gives 256, and 10 / 4 = 2.5 gives 2. A side
  // of 2 over 4 rounds to 0 and is lifted to 1, since a texture needs at least one pixel. The
  // divisor must not be 0.
  const auto n = static_cast<UINT>(RoundHalfEven(static_cast<double>(side) / divisor));
  return n ? n : 1;
}

TPostProcessManager& PostProcessManager() {
  static TPostProcessManager manager;
  return manager;
}

bool& PostProcessFailed() {
  static bool failed = false;
  return failed;
}

// ---- Life cycle ----

void TPostProcessManager::Create() {
  if (active_) ReportError("PostProcessManager::Create have already called!", "mhl");
  // Brings the manager back to an empty state: effect, targets and back buffer are released and
  // the indices reset, so that Init can fill them anew.
  SafeRelease(effect_);
  for (int i = 0; i < kPPTargets; ++i) {
    SafeRelease(surfaces_[i]);
    SafeRelease(textures_[i]);
  }
  SafeRelease(backBuffer_);
  active_ = false;
  width_ = height_ = 0;
  current_ = kPPBackBuffer;
  target0Bound_ = true;
}

void TPostProcessManager::CreateRenderTarget(int index, UINT width, UINT height) {
  // The slot is emptied first, so a target can be made again at another size. Default-pool
  // textures like these also have to be released before a Direct3D 9 device can be reset.
  SafeRelease(surfaces_[index]);
  SafeRelease(textures_[index]);
  const std::string text = "CreateRenderTarget: " + std::to_string(index);
  CheckHR(d3dd->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &textures_[index], nullptr),
          text, "mhl");
  CheckHR(textures_[index]->GetSurfaceLevel(0, &surfaces_[index]), text, "mhl");
  // A new render target has undefined content, so it is filled with zero before anything reads it.
  CheckHR(d3dd->ColorFill(surfaces_[index], nullptr, 0), text, "mhl");
}

void TPostProcessManager::Init(UINT width, UINT height, const std::string& effectFile) {
  current_ = 0;
  target0Bound_ = false;
  try {
    // 1. The effect. A file that is missing, is no effect or lacks the photo
    // filter's noise (an empty file) turns post-processing off alike.
    const std::string file = GameFile(effectFile);
    const bool loaded = d3dd && SUCCEEDED(D3DXCreateEffectFromFileA(d3dd, file.c_str(), nullptr, nullptr,
                                                                     D3DXFX_NOT_CLONEABLE, nullptr, &effect_, nullptr));
    // The order of the tests matters: effect_ is only asked for the parameter once it is known to
    // exist.
    if (!loaded || !effect_ || !effect_->GetParameterByName(nullptr, "g_txNoise")) {
      SafeRelease(effect_);
      platform::MessageBox("PostProcess disabled", "Error");
      PostProcessFailed() = true;
      Disable();
      return;
    }
    // 2. The targets; a tiny viewport still gets targets of one pixel.
    const UINT w = width ? width : 1, h = height ? height : 1;
    // Targets 0 to 3 have full size, 4 and 5 a quarter and 6 and 7 an eighth of each side. For
    // 1024 x 768 that is 256 x 192 and 128 x 96. The small ones come in pairs so that one can be
    // read while the other is drawn.
    for (int i = 0; i < 4; ++i) CreateRenderTarget(i, w, h);
    for (int i = 4; i < 6; ++i) CreateRenderTarget(i, PPTargetSide(w, 4), PPTargetSide(h, 4));
    for (int i = 6; i < 8; ++i) CreateRenderTarget(i, PPTargetSide(w, 8), PPTargetSide(h, 8));
    // 3. The noise of the photo filter.
    IDirect3DTexture9* noise = nullptr;
    CheckHR(D3DXCreateTextureFromFileA(d3dd, GameFile(kPostProcessNoiseFile).c_str(), &noise),
            "D3DXCreateTextureFromFile(noise.dds)", "mhl");
    const HRESULT hr = effect_->SetTexture("g_txNoise", noise);
    // The effect holds its own reference to the texture, so the local one is given back. This
    // happens before the result is checked, because a raised error would skip it.
    noise->Release();
    CheckHR(hr, "SetTexture(\"g_txNoise\")", "mhl");
  } catch (const EEngineError&) {
    Disable();
    PostProcessFailed() = true;
  }
}

// The setting can switch the effects off for a while without giving up the effect or the targets.
bool TPostProcessManager::IsActive() const { return active_ && Settings().postProcess != 0; }

// ---- The frame ----

bool TPostProcessManager::CaptureBackBuffer() {
  if (!active_) return false;
  SafeRelease(backBuffer_);
  CheckHR(d3dd->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_), "getBB", "mhl");
  // The effects read the frame as a texture, which the back buffer is not, so it is copied into
  // target 0. The back buffer itself stays held as the destination of the last pass.
  CheckHR(d3dd->StretchRect(backBuffer_, nullptr, surfaces_[0], nullptr, D3DTEXF_LINEAR), "StretchRect", "mhl");
  current_ = 0;
  return false;
}

void TPostProcessManager::ReleaseBackBuffer() {
  if (!active_) return;
  current_ = 0;
  SafeRelease(backBuffer_);
}

void TPostProcessManager::SetTexture(DWORD stage, int target) {
  CheckHR(d3dd->SetTexture(stage, textures_[target]), "Settexture", "mhl");
  // Remembers that target 0 is being read, so that FinalTarget does not choose it for drawing. The
  // flag stays up until RunTechnique has finished a pass.
  if (target == 0) target0Bound_ = true;
}

void TPostProcessManager::DrawQuad(float sx, float sy) {
  // Direct3D 9 puts pixel centres on whole coordinates, so the quad is shifted by half a pixel to
  // line texels up with pixels. A target 256 wide is covered from -0.5 to 255.5.
  const PPVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f},
                            {sx, -0.5f, 0.5f, 1.0f, 1.0f, 0.0f},
                            {-0.5f, sy, 0.5f, 1.0f, 0.0f, 1.0f},
                            {sx, sy, 0.5f, 1.0f, 1.0f, 1.0f}};
  CheckHR(d3dd->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PPVertex)), "DrawPrimitiveUP", "mhl");
}

void TPostProcessManager::RunTechnique(const char* name, int target) {
  // Changed before drawing, so callers that still need the previous image must have kept its
  // index. Drawing to kPPBackBuffer needs a back buffer held by CaptureBackBuffer.
  current_ = target;
  CheckHR(effect_->SetTechnique(name), "SetTechnique", "mhl");
  IDirect3DSurface9* surface = target == kPPBackBuffer ? backBuffer_ : surfaces_[target];
  CheckHR(d3dd->SetRenderTarget(0, surface), "SetRenderTarget", "mhl");
  UINT passes = 0;
  // The effect is told not to save device states, as WithEffectStates does this once around the
  // whole chain.
  CheckHR(effect_->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE),
          "_Begin", "mhl");
  D3DSURFACE_DESC d{};
  CheckHR(surface->GetDesc(&d), "GetDesc", "mhl");
  width_ = static_cast<float>(d.Width);
  height_ = static_cast<float>(d.Height);
  const float sx = width_ - 0.5f, sy = height_ - 0.5f;
  // Taken from the surface being drawn to, with the same half-pixel sides as the quad: a width of
  // 256 gives 1 / 255.5.
  const float inv[2] = {1.0f / sx, 1.0f / sy};
  effect_->SetValue("vInvSourceSize", inv, sizeof inv);
  CheckHR(effect_->BeginPass(0), "BeginPass", "mhl");
  CheckHR(effect_->CommitChanges(), "CommitChanges", "mhl");
  DrawQuad(sx, sy);
  CheckHR(effect_->EndPass(), "EndPass", "mhl");
  CheckHR(effect_->End(), "_End", "mhl");
  target0Bound_ = false;
}

// ---- Effects ----

int TPostProcessManager::Intermediate(PPTargetKind kind) const {
  // Returns the partner of the current target within its size group, so a pass does not draw into
  // its own input. Starting from target 0, two quarter-size passes go to 4 and then to 5.
  switch (kind) {
    case kPPFull: return current_ == 1 ? 2 : 1;
    case kPPQuarter: return current_ == 4 ? 5 : 4;
    case kPPEighth: return current_ == 6 ? 7 : 6;
  }
  return 1;
}

int TPostProcessManager::FinalTarget(bool final) const {
  if (final) return kPPBackBuffer;
  // Swaps between targets 0 and 1 for results that are not the last. Target 0 is ruled out while
  // it is current or bound as a texture, even if later passes have moved current_ on.
  return current_ == 0 || target0Bound_ ? 1 : 0;
}

void TPostProcessManager::SetPixelKernel(int target) {
  D3DSURFACE_DESC d{};
  surfaces_[target]->GetDesc(&d);
  float kernel[2 * kKernelTaps];
  for (int i = 0; i < kKernelTaps; ++i) {
    // Thirteen horizontal offsets, from -6 to +6 texels, centred on the pixel. At a width of 256
    // they run from -6/256 to 6/256, about 0.023 either way. The width is that of the target
    // passed in.
    kernel[2 * i] = static_cast<float>(i - kKernelTaps / 2) / static_cast<float>(d.Width);
    kernel[2 * i + 1] = 0.0f / static_cast<float>(d.Height);
  }
  effect_->SetValue("PixelKernel", kernel, sizeof kernel);
}

void TPostProcessManager::SetPixels(int target) {
  D3DSURFACE_DESC d{};
  surfaces_[target]->GetDesc(&d);
  const float w = static_cast<float>(d.Width) - 0.5f, h = static_cast<float>(d.Height) - 0.5f;
  // Offsets to the four neighbours in the order left, right, up, down, each as a pair of
  // horizontal and vertical steps.
  const float pixels[8] = {-1.0f / w, 0.0f, 1.0f / w, 0.0f, 0.0f, -1.0f / h, 0.0f, 1.0f / h};
  effect_->SetValue("Pixels", pixels, sizeof pixels);
}

void TPostProcessManager::RunEffect(const std::string& name, bool final) {
  // Keeps the input image, because each RunTechnique moves current_; blur and bloom bind the input
  // again in their last pass to combine it with the filtered one.
  const int c = current_;
  if (name == "blur") {
    SetPixelKernel(Intermediate(kPPQuarter));
    SetTexture(0, c);
    RunTechnique("hblur", Intermediate(kPPQuarter));
    SetTexture(0, current_);
    RunTechnique("vblur", Intermediate(kPPQuarter));
    SetTexture(0, c);
    SetTexture(1, current_);
    // With input 0 the passes go to 4, then 5, and the merge to 1, as target 0 is bound here. With
    // input 1 the merge goes to 0.
    RunTechnique("merge_2", FinalTarget(final));
  } else if (name == "bloom") {
    SetPixelKernel(Intermediate(kPPEighth));
    SetTexture(0, c);
    RunTechnique("brightpass", Intermediate(kPPEighth));
    SetTexture(0, current_);
    RunTechnique("hbloom", Intermediate(kPPEighth));
    SetTexture(0, current_);
    RunTechnique("vbloom", Intermediate(kPPEighth));
    SetTexture(0, c);
    SetTexture(1, current_);
    RunTechnique("bloom_add", FinalTarget(final));
  } else if (name == "radian_blur") {
    SetTexture(0, c);
    RunTechnique("radian_blur", Intermediate(kPPFull));
    SetTexture(0, current_);
    RunTechnique("copy", FinalTarget(final));
  } else if (name == "sharp") {
    SetPixels(Intermediate(kPPFull));
    SetTexture(0, c);
    RunTechnique("sharp", FinalTarget(final));
  } else {
    // Any other name is taken as a technique of the effect file and run in one pass; "fotofilter"
    // comes this way.
    SetTexture(0, c);
    RunTechnique(name.c_str(), FinalTarget(final));
  }
}

template <class F>
void TPostProcessManager::WithEffectStates(const char* fault, F&& effects) {
  try {
    // 1. What the effects change and the frame expects back.
    DWORD fvf = 0, zEnable = 0, zWrite = 0, cull = 0, address[2][2] = {};
    // Read from the device itself and not from the state cache, as these values are written back
    // directly after the effects.
    CheckHR(d3dd->GetFVF(&fvf), "getfvf", "mhl");
    CheckHR(d3dd->GetRenderState(D3DRS_ZENABLE, &zEnable), "getZEnabled failed!", "mhl");
    CheckHR(d3dd->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite), "getZWrite enabled failed!", "mhl");
    d3dd->GetRenderState(D3DRS_CULLMODE, &cull);
    for (DWORD s = 0; s < 2; ++s) {
      CheckHR(d3dd->GetSamplerState(s, D3DSAMP_ADDRESSU, &address[s][0]), "GetSamplerState", "mhl");
      CheckHR(d3dd->GetSamplerState(s, D3DSAMP_ADDRESSV, &address[s][1]), "GetSamplerState", "mhl");
    }
    // 2. Screen-space drawing: no blending, clamped filtered reads, no depth.
    d3dd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3dd->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3dd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3dd->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (DWORD s = 0; s < 3; ++s) {
      d3dd->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d3dd->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      d3dd->SetSamplerState(s, D3DSAMP_MINFILTER, kEffectFilter);
      d3dd->SetSamplerState(s, D3DSAMP_MAGFILTER, kEffectFilter);
      d3dd->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    CheckHR(d3dd->SetFVF(kPPVertexFVF), "SetFVF", "mhl");
    // The quad is drawn whatever its winding, so the frame's cull mode cannot hide it.
    d3dd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // 3.
    effects();
    // 4. Back as it was; the textures and shaders unbound.
    d3dd->SetFVF(fvf);
    for (DWORD s = 0; s < 2; ++s) {
      d3dd->SetSamplerState(s, D3DSAMP_ADDRESSU, address[s][0]);
      d3dd->SetSamplerState(s, D3DSAMP_ADDRESSV, address[s][1]);
    }
    // Unbinds the targets, which the next capture will write to.
    for (DWORD s = 0; s < 3; ++s) d3dd->SetTexture(s, nullptr);
    d3dd->SetRenderState(D3DRS_ZENABLE, zEnable);
    d3dd->SetRenderState(D3DRS_ZWRITEENABLE, zWrite);
    d3dd->SetPixelShader(nullptr);
    d3dd->SetVertexShader(nullptr);
    d3dd->SetRenderState(D3DRS_CULLMODE, cull);
    // Textures, filters, the FVF and the pixel shader were set past the state cache.
    StateCacheForget();
  } catch (const EEngineError&) {
    // The cache is dropped before the error goes on, because CheckHR may leave by an exception and
    // the cache no longer matches the device. The fault text then tells which chain failed.
    StateCacheForget();
    CheckHR(D3DERR_INVALIDCALL, fault, "mhl");
  }
}

void TPostProcessManager::RenderAllEffects() {
  // Runs one effect, radian_blur: it draws into target 1 and is then copied to the back buffer.
  WithEffectStates("Some error in RenderAllEffects...", [&] { RunEffect("radian_blur", true); });
}

void TPostProcessManager::RenderSingleEffects() {
  WithEffectStates("Some error in RenderSingleEffects...", [&] {
    // The noise moves with the milliseconds of the clock.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
    // Uses the last two digits of the milliseconds, so the value runs from 0 to 0.99 and starts
    // over ten times a second: 567 ms gives 0.67.
    effect_->SetFloat("ftime", static_cast<float>(ms % 100) * 0.01f);
    // From target 0 the images go to 1, then 0, then 1, and bloom draws the last one to the back
    // buffer. Only the last call may pass true, as the back buffer cannot be read by a following
    // effect.
    RunEffect("fotofilter", false);
    RunEffect("sharp", false);
    RunEffect("blur", false);
    RunEffect("bloom", true);
  });
}

// ---- Script parameters ----

namespace {

// Up to four floats of a value text; false for anything else (more values,
// an unclosed list, a word that is not a number).
bool ParseEffectValues(const std::string& text, float (&out)[4], int& count) {
  count = 0;
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  auto number = [&](const std::string& word) {
    double v = 0;
    // A fifth value makes the whole text fail and is not just dropped.
    if (count == 4 || !TryTextToFloat(word, v)) return false;
    out[count++] = static_cast<float>(v);
    return true;
  };
  // Without a parenthesis the rest of the text is one number: "0.5" gives one value and "(1 2 3)"
  // gives three. "()" is accepted with a count of 0, and text after the closing parenthesis is
  // ignored.
  if (text[i] != '(') return number(text.substr(i));
  const size_t close = text.find(')', i);
  if (close == std::string::npos) return false;
  size_t p = i + 1;
  while (p < close) {
    const size_t start = text.find_first_not_of(' ', p);
    if (start == std::string::npos || start >= close) break;
    size_t end = text.find(' ', start);
    if (end == std::string::npos || end > close) end = close;
    if (!number(text.substr(start, end - start))) return false;
    p = end;
  }
  return true;
}

}  // namespace

int TPostProcessManager::_SetupEffectParam(const std::string& name, const std::string& value) {
  D3DXHANDLE handle = effect_ ? effect_->GetParameterByName(nullptr, name.c_str()) : nullptr;
  D3DXPARAMETER_DESC desc{};
  // With no effect loaded the handle is null, so the call ends here as if the name were unknown.
  if (!handle || FAILED(effect_->GetParameterDesc(handle, &desc))) {
    WriteErrLog("_SetupEffectParam: parametr with name(" + name + ") not found");
    return 0;
  }
  if (desc.Type != D3DXPT_FLOAT) {
    WriteLog("This type of param not supported!");
    // Returns 1 although nothing is set; 0 is kept for an unknown name or a text that cannot be
    // converted.
    return 1;
  }
  float values[4] = {};
  int count = 0;
  if (!ParseEffectValues(value, values, count)) {
    WriteLog("String converting failed !");
    return 0;
  }
  // Never writes more than the parameter holds: four values for a three-float parameter of 12
  // bytes are cut to 12, and two values for a four-float one send 8.
  const UINT bytes = std::min<UINT>(4u * static_cast<UINT>(count), desc.Bytes);
  CheckHR(effect_->SetValue(handle, values, bytes), "Effect::SetValue " + name + " failed", "mhl");
  return 1;
}

// ---- Post-effect controller ----

PostEffectControllerClass*& PostEffectController() {
  static PostEffectControllerClass* controller = nullptr;
  return controller;
}

void PostEffectControllerClass::Init(TEngineClass* root) {
  root_ = root;
  SetShaderFile(kPostShaderSimple);
}

void PostEffectControllerClass::SetShaderFile(const std::string& file) {
  file_ = file;
  ShaderClass* s = nullptr;
  // If the manager is absent or the file cannot be had, shader_ keeps the previous shader, while
  // file_ already holds the new name.
  if (ShadersManager() && ShadersManager()->GetShader(file, &s) >= 0) shader_ = s;
}

void PostEffectControllerClass::SetMode(const std::string& mode) {
  // "none" only stops rendering to a texture and leaves the shader as it is. Any other text turns
  // it on, and names other than "grayscale" get the simple shader.
  if (mode == "none") {
    if (root_) root_->EnableRenderToTexture(false);
    return;
  }
  if (root_) root_->EnableRenderToTexture(true);
  SetShaderFile(mode == "grayscale" ? kPostShaderGrayscale : kPostShaderSimple);
}
