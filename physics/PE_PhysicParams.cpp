/*
 * Turns the "physic_params" entries of a mesh type into one physics parameter record. The
 * constructor does all the work in one pass, and GetData later copies out the finished record. The
 * unit's bounding radius stands in where the list gives no size class or collision distance.
 * Angles arrive in degrees and are kept in radians, except the start angle, which is kept as a
 * cosine. rotateMass is not filled and keeps its default 0.
 */
#include "physics/PE_PhysicParams.h"

#include <cmath>
#include <iterator>

#include "core/Errors.h"
#include "core/misc.h"
#include "core/GameObjects.h"
#include "render/RE_BaseRenderUnit.h"

int32_t PhSizeClassFromText(const std::string& text) {
  static const struct {
    const char* name;
    int32_t value;
  } kClasses[] = {{"missile", kPhClassMissile}, {"small", kPhClassSmall},         {"barga", kPhClassBarga},
                  {"big", kPhClassBig},         {"player", kPhClassPlayer},       {"field", kPhClassField},
                  {"container", kPhClassContainer}, {"field_nsc", kPhClassFieldNoCollision}};
  for (const auto& c : kClasses)
    if (TextEquals(text, c.name)) return c.value;
  return kPhClassNone;
}

// Each bound belongs to the class above it: 9.9 is a missile, 10 is already small, 700 is big.
int32_t PhSizeClassFromRadius(float r) {
  if (r <= 0) return kPhClassNone;
  if (r < 10) return kPhClassMissile;
  if (r < 100) return kPhClassSmall;
  if (r < 700) return kPhClassBarga;
  return kPhClassBig;
}

namespace {
// "true"/"false" in any case, or a number (true when not 0).
bool TextToBool(const std::string& text) {
  if (TextEquals(text, "true")) return true;
  if (TextEquals(text, "false")) return false;
  double v = 0;
  if (TryTextToFloat(text, v)) return v != 0;
  throw EEngineError("PhConfigObjClass.Create: '" + text + "' is not a valid boolean value (ph_UseInFindWay)");
}
}  // namespace

PhConfigObjClass::PhConfigObjClass(IGameObjectNode* meshType, TBaseRenderUnit* unit) {
  // 1-2. A zero record; the radius decides the defaults.
  float radius = 0;
  // Without a unit the radius stays 0, which below means the bare collision factor and, unless
  // ph_Type names one, no size class. The default factor amounts to 75 units plus 1.2 radii:
  // radius 25 gives 75 / 25 + 1.2 = 4.2, a collision radius of 105.
  if (unit) unit->CalcBoundingSphere(nullptr, nullptr, &radius);
  IGameObjectNode* list = meshType ? meshType->Find("physic_params") : nullptr;
  auto value = [list](const char* name) {
    IGameObjectNode* v = list ? list->Find(name) : nullptr;
    return v ? v->singleValue() : 0.0f;
  };
  auto text = [list](const char* name) {
    IGameObjectNode* v = list ? list->Find(name) : nullptr;
    return v ? v->stringValue() : std::string();
  };
  // 3. The values with their conversions.
  TShipPhysicParams& p = data_;
  p.ph_StaticRotate90Time = value("ph_StaticRotate90Time");
  // An entry of 60 degrees is stored as 0.5; a missing one reads as 0 degrees and is stored as 1.
  p.startMoveCos = std::cos(DegToRad(value("ph_StartMoveAngle")));
  p.ph_MaxPitchAngle = DegToRad(value("ph_MaxPitchAngle"));
  p.ph_MaxVelocity = p.curMaxVelocity = value("ph_MaxVelocity");
  p.ph_AccelerateTime = value("ph_AccelerateTime");
  p.ph_RotateForceMultiply = value("ph_RotateForceMultiply");
  p.ph_RotateFading = value("ph_RotateFading");
  p.ph_MaxRotateVelocity = DegToRad(value("ph_MaxRotateVelocity"));
  p.ph_RollForceMultiply = value("ph_RollForceMultiply");
  p.ph_RollFading = value("ph_RollFading");
  p.ph_MaxRollAngle = DegToRad(value("ph_MaxRollAngle"));
  p.ph_UseInFindWay = TextToBool(text("ph_UseInFindWay")) ? 1 : 0;
  // 4. The size class.
  const std::string type = text("ph_Type");
  // Text wins over the radius even when it is unknown: a misspelt ph_Type gives kPhClassNone, not
  // the class of the radius.
  p.sizeClass = type.empty() ? PhSizeClassFromRadius(radius) : PhSizeClassFromText(type);
  // 5-6. Optional values. A unit without a radius gets the bare 1.2: 75 / 0
  // would make every collision radius infinite or NaN.
  if (list && list->Find("ph_collDist"))
    p.ph_collDist = ads2f(text("ph_collDist"), "PhConfigObjClass.Create: ph_collDist");
  else
    p.ph_collDist = radius > 0 ? 75.0f / radius + 1.2f : 1.2f;
  if (list && list->Find("ph_PathFinderDist"))
    p.ph_PathFinderDist = ads2f(text("ph_PathFinderDist"), "PhConfigObjClass.Create: ph_PathFinderDist");
  else
    p.ph_PathFinderDist = 10.0f;
}

HRESULT PhConfigObjClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IPhConfig) {
    *out = static_cast<IPhConfig*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void PhConfigObjClass::GetData(void* destination, size_t size) {
  // The destination is untyped, so the size is the one sign that the caller expects this record;
  // on a mismatch nothing is written.
  if (size != sizeof(TShipPhysicParams)) {
    ReportError("PhConfigObjClass.GetData: _size <> sizeof(TShipPhysicParams)", "mhl");
    return;
  }
  *static_cast<TShipPhysicParams*>(destination) = data_;
}
