// The render root's viewports, each a device viewport rectangle with its own
// engine camera, and the manager of the device's eight light slots.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9types.h"
#include "platform/d3dx9math.h"

class IRenderCamera;

// Near and far planes of the cameras the viewport list applies.
constexpr float kViewportNearPlane = 3.0f;
constexpr float kViewportFarPlane = 150000.0f;

// Owner masks of light slots: units light themselves with 6 and clear with 2.
constexpr uint16_t kLightOwnerUnits = 6;
constexpr uint16_t kLightOwnerDynamic = 2;

class TLightManager {
 public:
  static constexpr int32_t kSlotCount = 8;
  struct Slot {
    uint16_t ownerMask = 0;
    D3DLIGHT9 light{};
    uint32_t word = 0;
  };

  // The first free slot from the first-slot index on; -1 when none.
  int32_t FindFreeSlot() const;
  // Frees the slot: a slot already free or an index outside 0..7 changes nothing.
  void ClearSlot(int32_t index);
  // The slot's light record, or null when no slot is free.
  D3DLIGHT9* AddPointLight(uint16_t mask, const D3DVECTOR& position, const D3DCOLORVALUE& diffuse, float att0,
                           float att1);
  D3DLIGHT9* AddDirectionalLight(uint16_t mask, const D3DVECTOR& direction, const D3DCOLORVALUE& diffuse);
  void RemoveLight(int32_t index) { ClearSlot(index); }
  // Removes every light whose owner mask shares a bit with the mask.
  void RemoveLightsByOwner(uint16_t mask);

  int32_t LightsInUse() const { return inUse_; }
  const Slot& GetSlot(int32_t i) const { return slots_.at(static_cast<size_t>(i)); }

 private:
  D3DLIGHT9* Fill(uint16_t mask, const D3DLIGHT9& light);
  int32_t inUse_ = 0;
  int32_t firstSlot_ = 0;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlotCount);
};

struct TViewportRecord {
  int32_t word0 = 0, word4 = 0;
  D3DVIEWPORT9 rect{0, 0, 0, 0, 0.0f, 1.0f};
  IRenderCamera* camera = nullptr;
};

class TViewportClass {
 public:
  TViewportClass();
  TViewportClass(const TViewportClass&) = delete;
  TViewportClass& operator=(const TViewportClass&) = delete;

  // A new record with the rectangle (or the empty default) and the camera; its index.
  int32_t AddViewport(const D3DVIEWPORT9* rect, IRenderCamera* camera);
  // Sets the rectangle on the device and applies the viewport's camera.
  // Indices outside the list are reported ("mhl") here and below.
  void SetViewport(int32_t index);
  void ClearTarget(D3DCOLOR color);
  void ClearZBuffer(float z);
  void SetRect(int32_t index, const D3DVIEWPORT9& rect);
  void GetRect(int32_t index, D3DVIEWPORT9& out) const;
  // Null for an index outside the list.
  const D3DVIEWPORT9* GetRectPtr(int32_t index) const;
  // From the 1024 x 768 interface space to the display size of the settings record.
  void SetRectScaled(int32_t index, float x, float y, float width, float height);
  void SetCamera(int32_t index, IRenderCamera* camera);
  // Null for an index outside the list.
  IRenderCamera* GetCamera(int32_t index) const;
  IRenderCamera* GetCurrentCamera() const { return current_; }
  int32_t GetCurrentIndex() const { return currentIndex_; }
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  TLightManager& GetLightManager() { return lights_; }

 private:
  TViewportRecord& Record(int32_t index, const char* caller);
  std::vector<std::unique_ptr<TViewportRecord>> records_;
  int32_t currentIndex_ = -1;
  TLightManager lights_;
  IRenderCamera* current_ = nullptr;
};
