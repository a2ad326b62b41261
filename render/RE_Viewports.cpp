/*
 * Hands out the device's light slots and keeps the list of viewports with their cameras. A light
 * request takes the first free slot, stores the light there and switches it on; a non-zero owner
 * mask marks the slot as taken until it is cleared. The viewport setters only edit a stored
 * record, which reaches the device and its camera when SetViewport is called. Without a device the
 * light bookkeeping still runs, while SetViewport and the clear calls return at once.
 */
#include "render/RE_Viewports.h"

#include <cmath>
#include <string>

#include "core/Core.h"
#include "core/Errors.h"
#include "render/RE_Camera.h"
#include "render/RE_D3D.h"

// Light manager.

int32_t TLightManager::FindFreeSlot() const {
  for (int32_t i = firstSlot_; i < kSlotCount; ++i)
    if (slots_[static_cast<size_t>(i)].ownerMask == 0) return i;
  return -1;
}

void TLightManager::ClearSlot(int32_t index) {
  if (index < 0 || index >= kSlotCount) return;
  Slot& s = slots_[static_cast<size_t>(index)];
  // Leaving early on a free slot keeps inUse_ right when a slot is cleared twice.
  if (s.ownerMask == 0) return;
  s.ownerMask = 0;
  --inUse_;
  if (d3dd) d3dd->LightEnable(static_cast<DWORD>(index), FALSE);
}

// The mask has to be non-zero, since 0 is what marks a slot free. The returned pointer refers to
// the slot itself, which a later light may reuse after clearing; edits through it do not reach the
// device, which took its copy in SetLight.
D3DLIGHT9* TLightManager::Fill(uint16_t mask, const D3DLIGHT9& light) {
  const int32_t i = FindFreeSlot();
  if (i < 0) return nullptr;
  Slot& s = slots_[static_cast<size_t>(i)];
  s = Slot{};
  s.ownerMask = mask;
  s.light = light;
  s.word = 0;
  if (d3dd) {
    d3dd->SetLight(static_cast<DWORD>(i), &s.light);
    d3dd->LightEnable(static_cast<DWORD>(i), TRUE);
  }
  ++inUse_;
  return &s.light;
}

namespace {
// A light of the kind with the manager's specular colour and the diffuse colour.
D3DLIGHT9 MakeLight(D3DLIGHTTYPE type, const D3DCOLORVALUE& diffuse, float range) {
  D3DLIGHT9 l{};
  l.Type = type;
  l.Diffuse = diffuse;
  l.Specular = {0.4f, 0.4f, 0.4f, 0.4f};
  l.Range = range;
  return l;
}
}  // namespace

// Attenuation2 stays 0 and the range is huge, so brightness falls as 1 / (att0 + att1 * distance):
// 1 and 0.01 give half at 100 units.
D3DLIGHT9* TLightManager::AddPointLight(uint16_t mask, const D3DVECTOR& position, const D3DCOLORVALUE& diffuse,
                                        float att0, float att1) {
  D3DLIGHT9 l = MakeLight(D3DLIGHT_POINT, diffuse, 1e9f);
  l.Position = position;
  l.Attenuation0 = att0;
  l.Attenuation1 = att1;
  return Fill(mask, l);
}

D3DLIGHT9* TLightManager::AddDirectionalLight(uint16_t mask, const D3DVECTOR& direction,
                                              const D3DCOLORVALUE& diffuse) {
  D3DLIGHT9 l = MakeLight(D3DLIGHT_DIRECTIONAL, diffuse, 9999.0f);
  l.Direction = direction;
  l.Attenuation1 = 0.05f;
  return Fill(mask, l);
}

// One shared bit is enough: clearing with 2 also removes lights added with 6, as 6 & 2 is 2, but
// leaves one added with 4.
void TLightManager::RemoveLightsByOwner(uint16_t mask) {
  for (int32_t i = firstSlot_; i < kSlotCount; ++i)
    if (slots_[static_cast<size_t>(i)].ownerMask & mask) ClearSlot(i);
}

// Viewports.

TViewportClass::TViewportClass() : current_(GameEngineCamera()) {}

TViewportRecord& TViewportClass::Record(int32_t index, const char* caller) {
  if (index < 0 || index >= Count()) {
    ReportError(std::string("TViewportClass.") + caller + ": index out of range: " + std::to_string(index), "mhl");
    throw EEngineError("viewport index out of range");
  }
  return *records_[static_cast<size_t>(index)];
}

int32_t TViewportClass::AddViewport(const D3DVIEWPORT9* rect, IRenderCamera* camera) {
  auto r = std::make_unique<TViewportRecord>();
  if (rect) r->rect = *rect;
  r->camera = camera;
  records_.push_back(std::move(r));
  return Count() - 1;
}

void TViewportClass::SetViewport(int32_t index) {
  if (!d3dd) return;
  TViewportRecord& r = Record(index, "SetViewport");
  CheckHR(d3dd->SetViewport(&r.rect), "d3dd.SetViewport", "mhl");
  if (r.camera) {
    r.camera->ApplyTransforms(false, nullptr, nullptr, kViewportNearPlane, kViewportFarPlane);
    current_ = r.camera;
    r.camera->SetViewportSize(static_cast<float>(r.rect.Width), static_cast<float>(r.rect.Height));
  } else {
    r.camera = GameEngineCamera();
  }
  currentIndex_ = index;
}

// With no rectangles given, Direct3D clears the device's current viewport, so the wanted one must
// be set first.
void TViewportClass::ClearTarget(D3DCOLOR color) {
  if (!d3dd) return;
  CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0), "Failed RE_Clear.d3dd.Clear(target): ", "mhl");
}

void TViewportClass::ClearZBuffer(float z) {
  if (!d3dd) return;
  CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0), "Failed RE_Clear.d3dd.Clear(zbuffer): ", "mhl");
}

void TViewportClass::SetRect(int32_t index, const D3DVIEWPORT9& rect) { Record(index, "SetRect").rect = rect; }

// A bad index is reported but does not throw as in the setters, and out keeps its old value.
void TViewportClass::GetRect(int32_t index, D3DVIEWPORT9& out) const {
  const D3DVIEWPORT9* r = GetRectPtr(index);
  if (!r) {
    ReportError("TViewportClass.GetRect: index out of range: " + std::to_string(index), "mhl");
    return;
  }
  out = *r;
}

// Records are held by pointer, so the address stays valid when AddViewport grows the list.
const D3DVIEWPORT9* TViewportClass::GetRectPtr(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &records_[static_cast<size_t>(index)]->rect;
}

// Each value is rounded by itself: on a 1280 x 960 display, x 512 becomes 640 and y 384 becomes
// 480.
void TViewportClass::SetRectScaled(int32_t index, float x, float y, float width, float height) {
  D3DVIEWPORT9& r = Record(index, "SetRectScaled").rect;
  const double sw = Settings().width, sh = Settings().height;
  r.X = static_cast<DWORD>(std::lround(x * sw / 1024.0));
  r.Y = static_cast<DWORD>(std::lround(y * sh / 768.0));
  r.Width = static_cast<DWORD>(std::lround(width * sw / 1024.0));
  r.Height = static_cast<DWORD>(std::lround(height * sh / 768.0));
}

void TViewportClass::SetCamera(int32_t index, IRenderCamera* camera) { Record(index, "SetCamera").camera = camera; }

IRenderCamera* TViewportClass::GetCamera(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return records_[static_cast<size_t>(index)]->camera;
}
