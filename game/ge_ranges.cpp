#include "game/ge_ranges.h"

#include <cmath>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"

namespace {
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
  return static_cast<int32_t>(std::trunc(CentreDistance(a, b) - (a->GetRadius() + b->GetRadius())));
}
