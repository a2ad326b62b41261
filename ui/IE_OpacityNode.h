// Opacity and flash nodes: a control's opacity (its own or its parent's),
// timed fades in and out with completion scripts, and blinking by visibility
// or by two looks the drawing classes define.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ui/IE_RectNode.h"

enum : uint8_t { OPACITY_SELF = 0, OPACITY_PARENT = 1 };

class TOpacityNode : public TRectNode {
  VL_NODE_CLASS(TOpacityNode)

 public:
  TOpacityNode* AsOpacity() override { return this; }

  float Opacity() const { return opacity_; }
  uint8_t OpacityType() const { return type_; }
  bool Fading() const { return fading_; }
  // On a change: stores, invalidates, and follows the parent again at 1.0.
  void SetOpacity(float x);
  // The parent's effective opacity for type PARENT under a parent, else the own.
  float EffectiveOpacity();
  // Shown at opacity 1, hidden at 0; ends a running fade and runs its script.
  void SetVisible(bool on) override;
  void FadeIn();
  void FadeOut();
  // The next fade's pause and length (ALPHAPAUSE, ALPHATIME).
  void SetFadeTiming(int32_t pauseMs, int32_t fadeMs) { alphaPause_ = pauseMs, alphaTime_ = fadeMs; }
  void SetOpacityType(uint8_t type) { type_ = type; }
  virtual void OnFadeInComplete() { RunScript(fadeInScript_); }
  virtual void OnFadeOutComplete() { RunScript(fadeOutScript_); }

  // "FADEIN" and "FADEOUT".
  void ExeMethod(const std::string& name) override;
  void Tick(int dt) override;
  bool TimersRunning() const override { return fading_ || TRectNode::TimersRunning(); }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  // Steps 2 and 3 shared by both fades.
  void StartFade(bool in);

  float opacity_ = 1.0f;
  uint8_t type_ = OPACITY_PARENT;
  bool fading_ = false;
  int32_t alphaPause_ = 0;
  int32_t remaining_ = 0;
  int32_t alphaTime_ = 0;
  bool fadeIn_ = false;
  std::string fadeInScript_;
  std::string fadeOutScript_;
};

class TFlashNode : public TOpacityNode {
  VL_NODE_CLASS(TFlashNode)

 public:
  bool Flashing() const { return flashing_; }
  void SetFlash(bool on);
  // Flashes for the flash time, then stops.
  void StartTimedFlash();
  // Called when a flash stops (by engine code that owns the node).
  void SetStopHandler(std::function<void()> handler) { stopHandler_ = std::move(handler); }

  // Looks; here each invalidates the node, the stop look then calls the stop handler.
  virtual void FlashOnLook() { Invalidate(false); }
  virtual void FlashOffLook() { Invalidate(false); }
  virtual void FlashStopLook();

  void Tick(int dt) override;
  bool TimersRunning() const override { return flashing_ || TOpacityNode::TimersRunning(); }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  bool flashing_ = false;
  int32_t frequency_ = 0;
  uint8_t phase_ = 0;
  float elapsed_ = 0;
  int32_t flashTime_ = 0;
  int32_t flashCountdown_ = 0;
  bool byVisibility_ = false;
  std::function<void()> stopHandler_;
};
