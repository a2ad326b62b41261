/*
 * Measures distances between render units from the translation row of their world matrices, and
 * places a helper past a target. Both range functions share CentreDistance, cut the result to a
 * whole number and answer a null unit with a report and kNoRange, whereas MakeAsmHelper returns
 * null silently.
 */
#include "game/ge_ranges.h"

#include <cmath>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"

namespace {
constexpr float kRadPerDeg = 3.14159265358979f / 180.0f;

double CentreDistance(const TBaseRenderUnit* a, const TBaseRenderUnit* b) {
  const D3DXMATRIX& wa = a->WorldMatrix();
  const D3DXMATRIX& wb = b->WorldMatrix();
  const double dx = double(wa._41) - wb._41, dy = double(wa._42) - wb._42, dz = double(wa._43) - wb._43;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

int32_t GetCenterRange(const TBaseRenderUnit* a, const TBaseRenderUnit* b) {
  if (!a || !b) {
    ReportError("GetCenterRange error: AV", "mhl");
    return kNoRange;
  }
  return static_cast<int32_t>(std::trunc(CentreDistance(a, b)));
}

int32_t GetHexRange(const TBaseRenderUnit* a, const TBaseRenderUnit* b) {
  if (!a || !b) {
    ReportError("GetHexRange error: AV", "mhl");
    return kNoRange;
  }
  // Centres 10.5 apart with radii 4 and 3 give 3.5, cut to 3. Overlapping units give a negative
  // range, such as -5 for centres 10 apart with radii 8 and 7; an overlap of less than one unit is
  // cut to 0.
  return static_cast<int32_t>(std::trunc(CentreDistance(a, b) - (a->GetRadius() + b->GetRadius())));
}

TBaseRenderUnit* MakeAsmHelper(TBaseRenderUnit* root, const TBaseRenderUnit* from, const TBaseRenderUnit* to,
                               float distance, float angleDeg) {
  if (!root || !from || !to) return nullptr;
  const D3DXMATRIX& wf = from->WorldMatrix();
  const D3DXMATRIX& wt = to->WorldMatrix();
  const D3DXVECTOR3 target(wt._41, wt._42, wt._43);
  D3DXVECTOR3 line = target - D3DXVECTOR3(wf._41, wf._42, wf._43);
  // Two units at one place give no line: any direction serves.
  if (D3DXVec3Length(&line) == 0.0f) line = D3DXVECTOR3(0, 0, 1);
  D3DXVec3Normalize(&line, &line);
  D3DXVECTOR3 direction;
  Vec3RandomConeDirection(line, direction, angleDeg * kRadPerDeg);
  // The line runs from "from" to the target, so the point lies on the far side: from z 0, a target
  // at z 100, distance 20 and a direction straight along the line give z 120.
  const D3DXVECTOR3 point = target + direction * distance;
  TBaseRenderUnit* helper = root->AddHelper("asmhelper", point);
  if (helper) helper->SetWorldPosition(point);
  return helper;
}
