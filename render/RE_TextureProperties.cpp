/*
 * Records the settings of a texture stage and sends them to the device on request. The setters and
 * Add methods only store values; the device sees nothing until Apply or one of the separate Apply
 * and Restore calls runs. Apply plays samplers, render states, stage states and the texture, while
 * the restore list waits for RestoreStageStates, which the caller runs after drawing.
 */
#include "render/RE_TextureProperties.h"

#include <bit>

#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"

namespace {

// The device calls of a stage: samplers, stage states and textures pass the
// device state cache; render states always reach the device.
void StageSampler(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  // Without a device the call is dropped, so the recorded settings can still be applied without
  // effect.
  if (d3dd) CachedSetSamplerState(sampler, type, value);
}
void StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (d3dd) CachedSetTextureStageState(stage, type, value);
}
void StageTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (d3dd) CachedSetTexture(stage, texture);
}
void RenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (d3dd) DeviceSetRenderState(state, value);
}

}  // namespace

HRESULT TexturePropertiesClass::QueryInterface(const TGUID& iid, void** out) {
  // IClone is the second base, so the cast must adjust the pointer before it is stored as void*.
  if (out && iid == IID_IClone) {
    *out = static_cast<IClone*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

// Sets only the stage and node: bias, filters and lists keep their values, so a second Init does
// not empty the lists.
void TexturePropertiesClass::Init(uint16_t stage) {
  stage_ = stage;
  TextureManager().GetEmptyNode(node_);
}

void TexturePropertiesClass::SetTextureNode(ITextureNode* node) {
  if (node)
    node_ = node;
  else
    TextureManager().GetEmptyNode(node_);
}

void TexturePropertiesClass::SetFilters(D3DTEXTUREFILTERTYPE minFilter, D3DTEXTUREFILTERTYPE magFilter,
                                        D3DTEXTUREFILTERTYPE mipFilter) {
  minFilter_ = minFilter;
  magFilter_ = magFilter;
  mipFilter_ = mipFilter;
}

void TexturePropertiesClass::AddStageState(D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  // The record copies the current stage number, so Init must come first; a later Init leaves
  // earlier entries on the old stage.
  setList_.push_back({stage_, type, value});
}

void TexturePropertiesClass::AddRestoreStageState(D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  restoreList_.push_back({stage_, type, value});
}

void TexturePropertiesClass::AddRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  renderStates_.push_back({state, value});
}

void TexturePropertiesClass::SetColorOps(DWORD op, DWORD arg1, DWORD arg2) {
  AddStageState(D3DTSS_COLOROP, op);
  AddStageState(D3DTSS_COLORARG1, arg1);
  AddStageState(D3DTSS_COLORARG2, arg2);
}

void TexturePropertiesClass::SetAlphaOps(DWORD op, DWORD arg1, DWORD arg2) {
  AddStageState(D3DTSS_ALPHAOP, op);
  AddStageState(D3DTSS_ALPHAARG1, arg1);
  AddStageState(D3DTSS_ALPHAARG2, arg2);
}

void TexturePropertiesClass::Apply() {
  // The device expects the float's bit pattern in the DWORD: -1.0f goes out as 0xBF800000, which a
  // numeric conversion would not give.
  StageSampler(stage_, D3DSAMP_MIPMAPLODBIAS, std::bit_cast<DWORD>(bias_));
  StageSampler(stage_, D3DSAMP_MINFILTER, minFilter_);
  StageSampler(stage_, D3DSAMP_MAGFILTER, magFilter_);
  StageSampler(stage_, D3DSAMP_MIPFILTER, mipFilter_);
  ApplyRenderStates();
  ApplyStageStates();
  IDirect3DTexture9* texture = nullptr;
  // Without a node, as after Free, the null texture unbinds whatever the stage held.
  if (node_) node_->GetTexture(texture);
  StageTexture(stage_, texture);
}

void TexturePropertiesClass::ApplyRenderStates() {
  // Render states belong to the whole device, not to this stage, and RestoreStageStates does not
  // undo them.
  for (const auto& r : renderStates_) RenderState(r.state, r.value);
}

void TexturePropertiesClass::ApplyStageStates() {
  for (const auto& r : setList_) StageState(r.stage, r.type, r.value);
}

void TexturePropertiesClass::RestoreStageStates() {
  // Plays the values given to AddRestoreStageState; nothing is read back from the device
  // beforehand.
  for (const auto& r : restoreList_) StageState(r.stage, r.type, r.value);
}

void TexturePropertiesClass::ClearStates() {
  setList_.clear();
  restoreList_.clear();
  renderStates_.clear();
}

IClone* TexturePropertiesClass::CreateCopy() {
  auto* copy = new TexturePropertiesClass();
  copy->stage_ = stage_;
  copy->node_ = node_;
  copy->bias_ = bias_;
  copy->SetFilters(minFilter_, magFilter_, mipFilter_);
  // The lists are copied by value, so later additions to either object do not reach the other.
  copy->setList_ = setList_;
  copy->restoreList_ = restoreList_;
  copy->renderStates_ = renderStates_;
  return copy;
}

void TexturePropertiesClass::Free() {
  ClearStates();
  node_ = nullptr;
  TEngineObject::Free();
}
