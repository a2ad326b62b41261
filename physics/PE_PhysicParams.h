// The physics parameter record every physics unit embeds, with its size
// class (render/RE_SizeClasses.h), and the short-lived configuration object
// that fills the record from the "physic_params" list of a mesh type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/eClasses.h"
#include "render/RE_SizeClasses.h"

class IGameObjectNode;
class TBaseRenderUnit;

// Angles are radians (degrees from the data divided by 57.3), times seconds,
// speeds units per second.
struct TShipPhysicParams {
  float firstValue = 0;  // 3.0 from the physics unit; not read
  float ph_StaticRotate90Time = 0;
  float spare = 0;
  // The NPC speed cap and the player's target speed; changed by speed
  // commands and the afterburner.
  float curMaxVelocity = 0;
  float ph_MaxVelocity = 0;
  float ph_AccelerateTime = 0;
  int32_t sizeClass = kPhClassNone;
  // Collision radius of a bounding sphere = its radius x this.
  float ph_collDist = 0;
  // A multiple of the unit's bounding radius.
  float ph_PathFinderDist = 0;
  float startMoveCos = 0;
  float ph_MaxPitchAngle = 0;
  uint8_t ph_UseInFindWay = 0;
  float ph_RotateForceMultiply = 0;
  float ph_RotateFading = 0;
  float ph_MaxRotateVelocity = 0;
  float rotateMass = 0;
  float ph_RollForceMultiply = 0;
  float ph_RollFading = 0;
  float ph_MaxRollAngle = 0;
};
// Nineteen 4-byte fields (the byte of ph_UseInFindWay padded), copied whole.
static_assert(sizeof(TShipPhysicParams) == 19 * 4);

// The class of a size-class text ("missile" ... "field_nsc", any case); 0 for other texts.
int32_t PhSizeClassFromText(const std::string& text);
// The class of a bounding radius: 0 up to 0, then 1, 2, 4, 8 from 10, 100, 700.
int32_t PhSizeClassFromRadius(float radius);

// The line from a minimum to a maximum of one physics value.
struct PhMinMax {
  float min = 0, max = 0;
};

// The ranges a ship's engine power and versatility move the physics values
// within: the "minmax_ph_param" list of the ship's mesh type, which the game
// implements.
class IPhMinMaxParams {
 public:
  // The range of that name; none when the entry holds no range. A missing
  // name is reported.
  virtual std::optional<PhMinMax> GetMinMax(const std::string& name) = 0;

 protected:
  ~IPhMinMaxParams() = default;
};

// {6649B08F-70D5-43C1-83EE-5F02D48A361D}
constexpr TGUID IID_IPhConfig = {0x6649B08F, 0x70D5, 0x43C1, {0x83, 0xEE, 0x5F, 0x02, 0xD4, 0x8A, 0x36, 0x1D}};

// A source of a parameter record.
class IPhConfig : public virtual IEngineObject {
 public:
  // Copies the record; a size other than the record's ends the game.
  virtual void GetData(void* destination, size_t size) = 0;
  virtual const TShipPhysicParams& Data() const = 0;

 protected:
  ~IPhConfig() = default;
};

class PhConfigObjClass : public TEngineObject, public IPhConfig {
 public:
  // Fills the record from the mesh type's "physic_params" list (missing
  // values count as 0) and the unit's bounding radius. A "ph_UseInFindWay"
  // that is neither "true"/"false" (any case) nor a number throws EEngineError.
  PhConfigObjClass(IGameObjectNode* meshType, TBaseRenderUnit* unit);
  const char* ClassName() const override { return "PhConfigObjClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  void GetData(void* destination, size_t size) override;
  const TShipPhysicParams& Data() const override { return data_; }

 protected:
  ~PhConfigObjClass() override = default;

 private:
  TShipPhysicParams data_;
};
