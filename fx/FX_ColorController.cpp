/*
 * Fades a particle out as the camera comes close, relative to the particle's own size.
 */
#include "fx/FX_ColorController.h"

#include <algorithm>

#include "fx/FX_Particles.h"

FXColorController::FXColorController(FXParticleClass* carrier) : ClamClass(carrier), particle_(carrier) {}

FXColorController* FXCameraDistColorController::CloneFor(FXParticleClass* carrier) {
  return new FXCameraDistColorController(carrier, factor_);
}

void FXCameraDistColorController::Update() {
  if (!particle_) return;
  const float d = particle_->DistanceToCamera();
  const float s = particle_->GetSize();
  if (d <= 1e-5f || !(s > 0)) return;
  // With size 2 and factor 1, distance 3 gives a fade of 0.5.
  particle_->SetFade(std::clamp((d - s * factor_) / s, 0.0f, 1.0f));
}
