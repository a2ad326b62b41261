/*
 * Runs small model lights, each drawn by one particle unit that the lamp recolours and resizes.
 * Tick advances a phase, turns it into an intensity by the current mode and passes that through
 * SetIntensity to the particle's colour; RenderInList later draws the particle if the lamp is
 * visible and bright enough. The setters that drive the particle do nothing until CreateParticle
 * or SetParticle has supplied one. The random generator and the live count are shared between
 * lamps.
 */
#include "scene/RE_Lamp.h"

#include <random>

#include "core/misc.h"
#include "core/GameIniTable.h"
#include "render/RE_Effects.h"
#include "scene/RE_DynamicPosition.h"
#include "core/RE_Pause.h"

namespace {

using vlmath::kTwoPi;
using vlmath::kPi;
// Intensities at or below this draw nothing.
constexpr float kDarkIntensity = 0.001f;
// The particle of a lamp never ages.
constexpr float kLampParticleLifeS = 1e10f;

// The fixed seed gives the same number sequence in each run; which lamp gets which number depends
// on the order of the calls.
std::minstd_rand& FlickerRandom() {
  static std::minstd_rand rng(4242);
  return rng;
}

}  // namespace

int32_t& LiveLampCount() {
  static int32_t n = 0;
  return n;
}

void TLampClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("Lamp");
  // A new lamp pulses until another mode is set.
  _Include(BRU_LAMP | BRU_LAMPSINUS | BRU_BLENDED | BRU_VISIBLE);
  phase_ = 0, frequency_ = 1, intensity_ = 1;
  color_ = 0xFFFFFF;
  size_ = 10, baseIntensity_ = 1, randomAmplitude_ = 0.5f, lightRange_ = 0;
  particle_ = nullptr, look_ = nullptr;
  position_ = nullptr;
  ++LiveLampCount();
}

void TLampClass::Free() {
  --LiveLampCount();
  // The position releases itself with its carrier.
  position_ = nullptr;
  particle_ = nullptr, look_ = nullptr;
  TBaseRenderUnit::Free();
}

TBaseRenderUnit* TLampClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  auto* lamp = dynamic_cast<TLampClass*>(c);
  // A class that yields no lamp goes back as the base class built it.
  if (!lamp) return c;
  lamp->color_ = color_;
  lamp->size_ = size_;
  lamp->baseIntensity_ = baseIntensity_;
  lamp->randomAmplitude_ = randomAmplitude_;
  lamp->lightRange_ = lightRange_;
  // The particle came along with the children.
  if (const auto* children = lamp->Children())
    for (TBaseRenderUnit* child : *children)
      if (child && child->_Is(BRU_LAMPPARTICLE)) lamp->SetParticle(child);
  return c;
}

void TLampClass::CreateParticle() {
  TBaseRenderUnit* templ = FindParticleTemplate(kLampTemplateName);
  if (!templ) return;
  FXDescrStruct d;
  TBaseRenderUnit* p = SpawnEffect(templ, &d);
  auto* look = dynamic_cast<IFXParticle*>(p);
  if (!look) return;
  look->SetLifeTime(kLampParticleLifeS);
  p->_Include(BRU_LAMPPARTICLE);
  p->SetLayer(GetLayer());
  particle_ = p, look_ = look;
  // A colour or intensity set before the particle existed has not reached it yet.
  ApplyIntensity(intensity_);
}

void TLampClass::SetParticle(TBaseRenderUnit* unit) {
  if (auto* look = dynamic_cast<IFXParticle*>(unit)) particle_ = unit, look_ = look;
}

// Modes.

void TLampClass::ClearModes() { _Exclude(BRU_LAMPSINUS | BRU_LAMPBLINK | BRU_LAMPRANDOM); }

void TLampClass::SetSinusMode() {
  ClearModes();
  _Include(BRU_LAMPSINUS);
}

void TLampClass::SetBlinkMode() {
  ClearModes();
  _Include(BRU_LAMPBLINK);
}

void TLampClass::SetStaticMode() {
  ClearModes();
  _Include(BRU_LAMPSTATIC);
}

void TLampClass::SetRandomMode(float amplitude) {
  ClearModes();
  _Include(BRU_LAMPRANDOM);
  randomAmplitude_ = amplitude;
}

// Intensity, colour and size.

void TLampClass::SetIntensity(float factor) {
  intensity_ = factor;
  ApplyIntensity(factor);
}

// Recolours the particle without storing the factor, so intensity_ keeps its value.
void TLampClass::ApplyIntensity(float factor) {
  if (look_) look_->SetColor(ScaleColorRGB(color_, factor));
}

// Sets both the reference for ScaleIntensity and the current value; in sinus or blink mode the
// next unpaused Tick replaces the current value.
void TLampClass::SetBaseIntensity(float factor) {
  baseIntensity_ = factor;
  SetIntensity(factor);
}

void TLampClass::SetBaseSize(float size) {
  size_ = size;
  SetSize(size);
}

// Leaves size_ alone, so ScaleSize goes on working from the base size.
void TLampClass::SetSize(float size) {
  if (look_) look_->SetSizeFactor(size);
}

void TLampClass::SetTexture(const std::string& fileName) {
  if (look_) look_->SetTexture(fileName);
}

void TLampClass::SetParticleTexture(ITextureNode* texture) {
  if (look_) look_->SetTextureNode(texture);
}

void TLampClass::SetDynamicPosition(TBaseRenderUnit* unit) { position_ = DynamicPositionClass::Init(this, "", unit); }

// The colour is given at full strength because the intensity is read separately: 0xFF8000 gives 1,
// 0.502, 0.
void TLampClass::GetLightColor(float rgba[4]) {
  rgba[0] = static_cast<float>((color_ >> 16) & 0xFF) / 255.0f;
  rgba[1] = static_cast<float>((color_ >> 8) & 0xFF) / 255.0f;
  rgba[2] = static_cast<float>(color_ & 0xFF) / 255.0f;
  rgba[3] = 1.0f;
}

// Life and drawing.

void TLampClass::RandomFlicker() {
  // The factor is spread around 1: amplitude 0.5 and base size 10 give sizes from 5 to 15. The
  // amplitude must not be negative, as the distribution needs its lower bound first.
  std::uniform_real_distribution<float> f(1.0f - randomAmplitude_, 1.0f + randomAmplitude_);
  ScaleSize(f(FlickerRandom()));
}

void TLampClass::Tick(float ms) {
  if (GamePaused()) return;
  TBaseRenderUnit::Tick(ms);
  // Milliseconds times turns per second become radians: at frequency 1, 250 ms add a quarter turn,
  // about 1.57.
  phase_ += ms * frequency_ * kTwoPi * 0.001f;
  // Has to run before the wrap below, which takes away the full turn this test looks for.
  if (phase_ >= kTwoPi && _Is(BRU_LAMPRANDOM)) RandomFlicker();
  if (phase_ > kTwoPi) phase_ -= kTwoPi;
  if (phase_ < 0) phase_ += kTwoPi;
  float value;
  // STATIC survives ClearModes, so sinus and blink are tested ahead of it and win. Sinus falls
  // from 1 at phase 0 to 0 at half a turn; blink is dark for the first half. With the random mode
  // alone the intensity stays unchanged.
  if (_Is(BRU_LAMPSINUS)) value = (std::cos(phase_) + 1.0f) * 0.5f;
  else if (_Is(BRU_LAMPBLINK)) value = phase_ <= kPi ? 0.0f : 1.0f;
  else if (_Is(BRU_LAMPSTATIC)) value = intensity_;
  else return;
  SetIntensity(value);
}

void TLampClass::RenderInList(uint16_t layer, uint16_t pass) {
  if (IsSkippedInPass(pass) || GetLayer() != layer || !particle_ || intensity_ <= kDarkIntensity) return;
  // A lamp is a light of its unit: hidden with it (a ship seen from its
  // cockpit, a destroyed ship whose wreck took its place), it is dark too.
  if (!_Is(BRU_VISIBLE)) return;
  // The particle leaves out what lies outside the camera's view.
  if (position_) {
    D3DXVECTOR3 at;
    // When the followed position gives no answer, the lamp stays where it was last.
    if (position_->GetPosition(at)) SetWorldPosition(at);
  }
  particle_->RenderInList(layer, pass);
}

TLampClass* AddLamp(TBaseRenderUnit* unit, const std::string& name, const D3DXVECTOR3& position, float size) {
  auto* lamp = TBaseRenderUnit::Create<TLampClass>(unit);
  // Comes before SetSize, whose value would be lost without a particle.
  lamp->CreateParticle();
  lamp->SetName(name);
  lamp->SetPosition(position);
  lamp->SetSize(size);
  unit->AddChild(lamp);
  if (IniParamInt("poorfx") == 1) lamp->MarkForRelease();
  return lamp;
}
