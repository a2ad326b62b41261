// Portals: an animated portal model that opens, holds and closes, and clips
// what comes through it at its plane. A plain render unit, not an effect
// base: the template loader builds it from a mesh entry and two timings.
#pragma once
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"

// Portal state bits.
enum : uint64_t {
  PORTAL_OPENING = 1,
  PORTAL_HOLDING = 2,
  PORTAL_CLOSING = 4,
  PORTAL_CLOSED = 8,
  PORTAL_CLOSEREQUESTED = 16,
  PORTAL_CLIP = 32
};

class FXPortalClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(FXPortalClass)
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // The model of the mesh entry: its helpers "point01" and "point02" give the
  // plane, its "fx<i>" objects the animated multirole parts, its ".cma" the
  // timing and, with its lights, the portal's lamps.
  void LoadFromMesh(const std::string& mesh, const std::string& name);
  // Position and transform of the portal group; the axis is the second row, negated.
  void SetFromDescStruct(const FXDescrStruct* d) override;
  // Open, hold (looping its hold part until a close is asked), close, go.
  void Tick(float ms) override;
  // Listed in both passes: it wraps what comes through it in each.
  bool IsSkippedInPass(uint16_t pass) override;
  // Sets the device's user clip plane 0 to the portal plane.
  void RenderSelf() override;
  void RenderEnd() override;

  // Asks the portal to close once its hold part comes round.
  void RequestClose() { state_ |= PORTAL_CLOSEREQUESTED; }
  void SetTimes(float opening, float closing) { opening_ = opening, closing_ = closing; }
  void SetLength(float seconds, int32_t frames) { length_ = seconds, frameCount_ = frames; }
  uint64_t State() const { return state_; }
  float Time() const { return time_; }
  float Phase() const { return phase_; }
  int32_t Frame() const { return frame_; }
  float Length() const { return length_; }
  float OpeningTime() const { return opening_; }
  float ClosingTime() const { return closing_; }
  const D3DXVECTOR3& Origin() const { return origin_; }
  const D3DXVECTOR3& Axis() const { return axis_; }
  // The plane (a, b, c, d) of the last draw.
  const float* ClipPlane() const { return plane_; }

 protected:
  friend class TBaseRenderUnit;
  FXPortalClass() = default;

 private:
  float phase_ = 0;
  int32_t frame_ = 0;
  uint64_t state_ = 0;
  D3DXVECTOR3 origin_{0, 0, 0}, axis_{0, 1, 0};
  float plane_[4] = {0, 0, 0, 0};
  float opening_ = 0, closing_ = 0;
  float time_ = 0, length_ = 0;
  int32_t frameCount_ = 0;
};
