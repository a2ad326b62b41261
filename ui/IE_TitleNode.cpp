/*
 * Runs timed screen effects from node ticks. A title's Show sets up a delayed fade-in, whose
 * completion handler sets up the delayed fade-out, whose own handler ends the ticking; showing_
 * carries the sequence from one step to the next. The type node starts typing at the same fade-in
 * end, then counts ticks to lengthen the visible text. The noise generator turns a percent level
 * into the alpha of its image children and moves to another child on each tick.
 */
#include "ui/IE_TitleNode.h"

#include <algorithm>
#include <exception>

#include "core/local.h"
#include "core/misc.h"
#include "ui/IE_ScreenDraw.h"
#include "ui/IE_TextLayer.h"

// ---- TTitleNode ----

void TTitleNode::Show() {
  // A title left shown replays from hidden; a running fade turns round where it is.
  if (Visible() && !Fading()) SetVisible(false);
  // The first time is the wait, the second the fade. With the defaults a title takes 0 + 100 + 800
  // + 100 = 1000 ms, give or take whole ticks.
  SetFadeTiming(activationMs_, fadeInMs_);
  SetTicked(true);
  showing_ = true;
  FadeIn();
  const auto& children = Children();
  for (size_t i = children.size(); i-- > 0;)
    if (auto* title = dynamic_cast<TTitleNode*>(children[i])) title->Show();
}

void TTitleNode::OnFadeInComplete() {
  // A fade-in that ends while showing_ is false gets no automatic fade-out.
  if (showing_) {
    SetFadeTiming(showMs_, fadeOutMs_);
    FadeOut();
  }
  TLabelNode::OnFadeInComplete();
  SetOpacityType(OPACITY_SELF);
}

void TTitleNode::OnFadeOutComplete() {
  if (showing_) {
    // Cleared before the base handler runs the script, so a SHOW from that script is not undone
    // here.
    showing_ = false;
    SetTicked(false);
  }
  TLabelNode::OnFadeOutComplete();
}

void TTitleNode::ExeMethod(const std::string& name) {
  if (name == "SHOW") return Show();
  TLabelNode::ExeMethod(name);
}

void TTitleNode::CopyTo(TSimpleNode* target) {
  TLabelNode::CopyTo(target);
  auto* t = dynamic_cast<TTitleNode*>(target);
  if (!t) return;
  t->fadeInMs_ = fadeInMs_;
  t->fadeOutMs_ = fadeOutMs_;
  t->activationMs_ = activationMs_;
  t->showMs_ = showMs_;
}

bool TTitleNode::SetKey(const std::string& key, const std::string& value) {
  // A value that fails to parse leaves the old time in place; the key still counts as handled and
  // does not reach the label.
  try {
    if (key == "FADEINTIME") return fadeInMs_ = IntValue(value), true;
    if (key == "FADEOUTTIME") return fadeOutMs_ = IntValue(value), true;
    if (key == "ACTIVATIONTIME") return activationMs_ = IntValue(value), true;
    if (key == "SHOWTIME") return showMs_ = IntValue(value), true;
  } catch (const std::exception&) {
    PropertyFault("TTitleNode", false, key, value);
    return true;
  }
  return TLabelNode::SetKey(key, value);
}

// ---- TTypeNode ----

void TTypeNode::Show() {
  TTitleNode::Show();
  // Ends typing left over from an interrupted show, which would otherwise go on during the new
  // fade-in.
  typing_ = false;
  shown_ = 0;
  SetDecodedText("");
}

void TTypeNode::OnFadeInComplete() {
  SetDecodedText("");
  shown_ = 0;
  elapsedMs_ = 0;
  typing_ = true;
  TTitleNode::OnFadeInComplete();
}

void TTypeNode::Tick(int dt) {
  // Typing counts from the tick after the fade-in ended.
  const bool wasTyping = typing_;
  TTitleNode::Tick(dt);
  if (!wasTyping || !typing_) return;
  elapsedMs_ += dt;
  const size_t length = typed_.size();
  // At TYPETIME 100, 250 ms elapsed give 2 characters; a long tick can add several at once. The
  // default 800 ms hold leaves time for about 8 before the fade-out starts.
  const size_t n = typeMs_ > 0 ? std::min(length, static_cast<size_t>(std::max(0, elapsedMs_ / typeMs_))) : length;
  if (n != shown_) {
    shown_ = n;
    SetDecodedText(Utf16ToUtf8(typed_.substr(0, n)));
  }
  // An empty text finishes here on its first typing tick.
  if (n >= length) typing_ = false;
}

void TTypeNode::CopyTo(TSimpleNode* target) {
  TTitleNode::CopyTo(target);
  auto* t = dynamic_cast<TTypeNode*>(target);
  if (!t) return;
  t->fullText_ = fullText_;
  t->typed_ = typed_;
  t->typeMs_ = typeMs_;
}

bool TTypeNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "TEXT") {
      fullText_ = value;
      // Decoded once here, so Tick only cuts UTF-16 units; fullText_ and typed_ must change
      // together.
      typed_ = TTextLayer::DecodeText(value);
      return true;
    }
    if (key == "TYPETIME") return typeMs_ = IntValue(value), true;
  } catch (const std::exception&) {
    PropertyFault("TTitleNode", false, key, value);
    return true;
  }
  return TTitleNode::SetKey(key, value);
}

bool TTypeNode::GetKey(const std::string& key, std::string& value) {
  // Answers the whole text as it was set, however much of it is visible.
  if (key == "TEXT") return value = fullText_, true;
  if (key == "TYPETIME") return value = std::to_string(typeMs_), true;
  return TTitleNode::GetKey(key, value);
}

// ---- TNoiseGenerator ----

void TNoiseGenerator::SetNoiseLevel(int32_t level) {
  if (level == level_) return;
  level_ = level;
  GiveLevelToChildren();
}

void TNoiseGenerator::GiveLevelToChildren() {
  // The image alpha is a percent: a level past 0..100 would be a fault there.
  const int32_t percent = std::clamp(level_, 0, 100);
  // Level 5 gives 12.75, so alpha 13. level_ itself stays unclamped and reads back as set.
  const auto alpha = static_cast<uint32_t>(RoundHalfEven(percent / 100.0 * 255));
  for (TSimpleNode* child : Children())
    if (auto* image = dynamic_cast<TImageNode*>(child)) image->SetImageColour(WithAlpha(image->ImageColour(), alpha));
}

void TNoiseGenerator::Splash() {
  // Only caps the level: at NOISELEVEL 60 and BASICNOISELEVEL 5 it stays 60, then Tick drops it to
  // 5. With SPLASHTIME 0 no timer runs, so that drop does not come.
  SetNoiseLevel(std::min(100, level_));
  splashLeftMs_ = splashMs_;
}

void TNoiseGenerator::Tick(int dt) {
  TOpacityNode::Tick(dt);
  // 1. The splash runs out.
  if (splashLeftMs_ > 0) {
    splashLeftMs_ -= dt;
    if (splashLeftMs_ <= 0) {
      splashLeftMs_ = 0;
      SetNoiseLevel(basicLevel_);
    }
  }
  // 2. The next picture, and only it, is shown.
  const auto& children = Children();
  if (children.empty()) return;
  // Three children go 1, 2, 0, 1 from the start. The index counts children of every kind, and the
  // >= also recovers when the list has shrunk.
  frame_ = frame_ + 1 >= static_cast<int32_t>(children.size()) ? 0 : frame_ + 1;
  for (size_t i = 0; i < children.size(); ++i)
    if (TSensNode* s = children[i]->AsSens()) s->SetVisible(static_cast<int32_t>(i) == frame_);
}

void TNoiseGenerator::ExeMethod(const std::string& name) {
  if (name == "SPLASH") return Splash();
  TOpacityNode::ExeMethod(name);
}

void TNoiseGenerator::CopyTo(TSimpleNode* target) {
  TOpacityNode::CopyTo(target);
  auto* t = dynamic_cast<TNoiseGenerator*>(target);
  if (!t) return;
  t->basicLevel_ = basicLevel_;
  t->level_ = level_;
  // Called directly because SetNoiseLevel would return early if the target already had this level.
  t->GiveLevelToChildren();
  t->splashMs_ = splashMs_;
}

bool TNoiseGenerator::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "BASICNOISELEVEL") return basicLevel_ = IntValue(value), true;
    if (key == "NOISELEVEL") {
      level_ = IntValue(value);
      // Given even when the level is unchanged, so setting the key again also reaches image
      // children added since.
      GiveLevelToChildren();
      return true;
    }
    if (key == "SPLASHTIME") return splashMs_ = IntValue(value), true;
  } catch (const std::exception&) {
    PropertyFault("TNoiseGenerator", false, key, value);
    return true;
  }
  return TOpacityNode::SetKey(key, value);
}

bool TNoiseGenerator::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  if (key == "BASICNOISELEVEL") return value = std::to_string(basicLevel_), true;
  if (key == "NOISELEVEL") return value = std::to_string(level_), true;
  if (key == "SPLASHTIME") return value = std::to_string(splashMs_), true;
  return TOpacityNode::GetKey(key, value);
}
