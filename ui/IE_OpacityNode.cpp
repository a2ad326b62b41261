/*
 * Gives a node an opacity that is its own or its parent's, fades it in and out over time, and
 * makes it blink. A fade starts in StartFade, which asks to be ticked; Tick then uses up the
 * pause, counts remaining_ down, derives opacity_ from it and runs the completion call at the end.
 * SetVisible can cut a fade short, and clears fading_ before the completion call so that the call
 * finds no fade running. The flash node ticks its fade first, then either toggles visibility
 * through SetVisible or switches between its looks.
 */
#include "ui/IE_OpacityNode.h"

#include <algorithm>
#include <exception>

void TOpacityNode::SetOpacity(float x) {
  if (x == opacity_) return;
  opacity_ = x;
  Invalidate(true);
  // Any opacity below full must be the node's own, or EffectiveOpacity would ignore it under a
  // parent.
  type_ = x == 1.0f ? OPACITY_PARENT : OPACITY_SELF;
}

// Climbs the parents while each has type PARENT, and stops at the first node with its own opacity.
// A parent that is no opacity node counts as 1.0, and without a parent opacity_ is used whatever
// the type.
float TOpacityNode::EffectiveOpacity() {
  if (type_ == OPACITY_PARENT)
    if (TSimpleNode* p = Parent()) {
      TOpacityNode* po = p->AsOpacity();
      return po ? po->EffectiveOpacity() : 1.0f;
    }
  return opacity_;
}

void TOpacityNode::SetVisible(bool on) {
  NoteInterfaceChange();
  visible_ = on;
  opacity_ = on ? 1.0f : 0.0f;
  if (!fading_) return;
  fading_ = false;
  type_ = OPACITY_PARENT;
  if (fadeIn_)
    OnFadeInComplete();
  else
    OnFadeOutComplete();
}

// The order matters: with fading_ cleared, SetVisible neither runs a completion script nor resets
// type_ to PARENT. SetVisible also leaves opacity_ at 1, so the caller must set the starting
// opacity afterwards. Example of turning round: with alphaTime_ 1000 and 300 left of a fade in
// (opacity 0.7), a fade out gets 700 left and also starts at 0.7.
void TOpacityNode::StartFade(bool in) {
  type_ = OPACITY_SELF;
  fading_ = false;  // the running fade ends without its script
  SetVisible(true);
  SetTicked(true);
  fading_ = true;
  NoteTickWork();
  fadeIn_ = in;
  // A fade in the other direction turns round where it was.
  remaining_ = alphaTime_ - remaining_;
}

void TOpacityNode::FadeIn() {
  if (visible_ && !fading_) return;
  StartFade(true);
  SetOpacity(alphaTime_ ? 1.0f - static_cast<float>(remaining_) / alphaTime_ : 0.0f);
}

void TOpacityNode::FadeOut() {
  if (!visible_) return;
  StartFade(false);
  // A fresh fade out starts at 1.0, which SetVisible has already stored, so SetOpacity returns
  // early and type_ stays SELF.
  SetOpacity(alphaTime_ ? static_cast<float>(remaining_) / alphaTime_ : 1.0f);
}

void TOpacityNode::ExeMethod(const std::string& name) {
  if (name == "FADEIN") return FadeIn();
  if (name == "FADEOUT") return FadeOut();
  TRectNode::ExeMethod(name);
}

void TOpacityNode::Tick(int dt) {
  TRectNode::Tick(dt);
  // 1. Only while fading.
  if (!fading_) return;
  // 2. The pause first; the tick that ends it moves the fade by the whole dt.
  if (alphaPause_ > 0) {
    // The pause is used up here and not restored, so a later fade has none unless it is set again.
    alphaPause_ = std::max(0, alphaPause_ - dt);
    if (alphaPause_ > 0) return;
  }
  // 3. The end of the fade.
  remaining_ -= dt;
  if (remaining_ <= 0) {
    // A finished fade leaves 0, so the next StartFade gets the full alphaTime_.
    remaining_ = 0;
    fading_ = false;
    type_ = OPACITY_PARENT;
    if (fadeIn_) {
      OnFadeInComplete();
    } else {
      SetVisible(false);
      OnFadeOutComplete();
    }
  }
  // 4. The own opacity follows the time left.
  const float left = alphaTime_ ? static_cast<float>(remaining_) / alphaTime_ : 0.0f;
  // Worked out after the completion call, so a fade started by that call is already followed here.
  // It is assigned directly because SetOpacity would switch type_ to PARENT at 1.0.
  opacity_ = alphaTime_ ? (fadeIn_ ? 1.0f - left : left) : 1.0f;
  Invalidate(true);
}

void TOpacityNode::CopyTo(TSimpleNode* target) {
  TRectNode::CopyTo(target);
  TOpacityNode* t = target->AsOpacity();
  if (!t) return;
  // This must come before type_ is copied, because SetOpacity changes the target's type. A running
  // fade is not copied.
  t->SetOpacity(EffectiveOpacity());
  t->type_ = type_;
  t->alphaPause_ = alphaPause_;
  t->alphaTime_ = alphaTime_;
  t->fadeInScript_ = fadeInScript_;
  t->fadeOutScript_ = fadeOutScript_;
}

bool TOpacityNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ALPHAPAUSE") return alphaPause_ = IntValue(value), true;
    if (key == "ALPHATIME") return alphaTime_ = IntValue(value), true;
    if (key == "ONFADEINCOMPLETE") return fadeInScript_ = value, true;
    if (key == "ONFADEOUTCOMPLETE") return fadeOutScript_ = value, true;
    if (key == "OPACITYTYPE") {
      if (value == "SELF") type_ = OPACITY_SELF;
      if (value == "PARENT") type_ = OPACITY_PARENT;
      return true;
    }
    // The text is a percentage, so 50 gives 0.5. type_ is left alone: under a parent, a node of
    // type PARENT still takes the parent's opacity.
    if (key == "OPACITY") return opacity_ = static_cast<float>(IntValue(value)) / 100.0f, true;
  } catch (const std::exception&) {
    PropertyFault("TOpacityNode", false, key, value);
    return true;
  }
  return TRectNode::SetKey(key, value);
}

bool TOpacityNode::GetKey(const std::string& key, std::string& value) {
  if (key == "ALPHAPAUSE") return value = std::to_string(alphaPause_), true;
  if (key == "ALPHATIME") return value = std::to_string(alphaTime_), true;
  return TRectNode::GetKey(key, value);
}

void TFlashNode::FlashStopLook() {
  Invalidate(false);
  if (stopHandler_) stopHandler_();
}

void TFlashNode::SetFlash(bool on) {
  if (on == flashing_) return;
  flashing_ = on;
  elapsed_ = 0;
  phase_ = 0;
  if (on) NoteTickWork();
  if (byVisibility_)
    SetVisible(!on);  // blinking starts hidden and ends shown
  else if (on)
    FlashOnLook();
  else
    FlashStopLook();
}

void TFlashNode::StartTimedFlash() {
  // Set before SetFlash, which returns early when already flashing, so a repeated call still
  // renews the time. With a flash time of 0 the flash has no end of its own.
  flashCountdown_ = flashTime_;
  SetFlash(true);
}

void TFlashNode::Tick(int dt) {
  TOpacityNode::Tick(dt);
  if (!flashing_) return;
  if (flashCountdown_ > 0) {
    flashCountdown_ -= dt;
    if (flashCountdown_ <= 0) {
      flashCountdown_ = 0;
      SetFlash(false);
      return;
    }
  }
  elapsed_ += static_cast<float>(dt);
  // frequency_ is the time between two changes, not a rate. The excess is dropped at each change:
  // with 100 and ticks of 40, a change comes every 120.
  if (elapsed_ < static_cast<float>(frequency_)) return;
  phase_ = static_cast<uint8_t>(1 - phase_);
  if (byVisibility_)
    SetVisible(phase_ == 1);
  else if (phase_ == 1)
    FlashOnLook();
  else
    FlashOffLook();
  elapsed_ = 0;
}

void TFlashNode::CopyTo(TSimpleNode* target) {
  TOpacityNode::CopyTo(target);
  auto* t = dynamic_cast<TFlashNode*>(target);
  if (!t) return;
  t->SetFlash(flashing_);
  t->frequency_ = frequency_;
  t->flashTime_ = flashTime_;
  t->byVisibility_ = byVisibility_;
}

bool TFlashNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "FLASH") return SetFlash(BoolValue(value)), true;
    if (key == "FLASHVISIBLE") return byVisibility_ = BoolValue(value), true;
    if (key == "FLASHTIME") return flashTime_ = IntValue(value), true;
    if (key == "FLASHFREQUENCY") return frequency_ = IntValue(value), true;
  } catch (const std::exception&) {
    PropertyFault("TFlashNode", false, key, value);
    return true;
  }
  return TOpacityNode::SetKey(key, value);
}

bool TFlashNode::GetKey(const std::string& key, std::string& value) {
  if (key == "FLASH") return value = BoolToStr01(flashing_), true;
  if (key == "FLASHFREQUENCY") return value = std::to_string(frequency_), true;
  return TOpacityNode::GetKey(key, value);
}
