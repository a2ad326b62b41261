// Colour controllers: components bound to one particle that set its colour in
// place of its own fade. The camera-distance controller makes a particle
// close to the camera transparent instead of filling the view.
#pragma once
#include "core/RE_Clam.h"

class FXParticleClass;

class FXColorController : public ClamClass {
 public:
  explicit FXColorController(FXParticleClass* carrier);
  const char* ClassName() const override { return "FXColorController"; }
  // A copy bound to another particle.
  virtual FXColorController* CloneFor(FXParticleClass* carrier) = 0;
  // Sets the carrier's colour.
  virtual void Update() {}

 protected:
  FXParticleClass* particle_;
};

class FXCameraDistColorController : public FXColorController {
 public:
  FXCameraDistColorController(FXParticleClass* carrier, float factor) : FXColorController(carrier), factor_(factor) {}
  const char* ClassName() const override { return "FXCameraDistColorController"; }
  FXColorController* CloneFor(FXParticleClass* carrier) override;
  // With d the camera distance and s the size: fade (d - s * factor) / s,
  // clamped to [0, 1]; nothing at the camera's own position.
  void Update() override;
  float Factor() const { return factor_; }

 private:
  float factor_;
};
