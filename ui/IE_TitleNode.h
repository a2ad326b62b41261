// Timed widgets: the title, a label that fades in, holds and fades out with
// its title children; the type node, a title that types its text out after
// its fade-in; and the noise generator, a screen-noise overlay showing one
// child picture per tick at an adjustable level, with timed splashes.
#pragma once
#include <cstdint>
#include <string>

#include "ui/IE_ImageNode.h"

class TTitleNode : public TLabelNode {
  VL_NODE_CLASS(TTitleNode)

 public:
  bool Showing() const { return showing_; }
  // The pause of ACTIVATIONTIME, the fade-in of FADEINTIME, ticked; then each
  // title child, last to first, the same way. A title already shown and
  // still starts hidden again.
  virtual void Show();
  // The hold of SHOWTIME and the fade-out of FADEOUTTIME start, then the
  // ONFADEINCOMPLETE script; the node keeps its own opacity.
  void OnFadeInComplete() override;
  // The title stops ticking, then the ONFADEOUTCOMPLETE script.
  void OnFadeOutComplete() override;
  // "SHOW".
  void ExeMethod(const std::string& name) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  // The four times are written only; reading them goes to the label.
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  int32_t fadeInMs_ = 100;
  int32_t fadeOutMs_ = 100;
  int32_t activationMs_ = 0;
  int32_t showMs_ = 800;
  bool showing_ = false;
};

class TTypeNode : public TTitleNode {
  VL_NODE_CLASS(TTypeNode)

 public:
  bool Typing() const { return typing_; }
  // The title's show, with the visible text emptied.
  void Show() override;
  // Typing starts (from the next tick), then the title's fade-in end.
  void OnFadeInComplete() override;
  // After the fade tick: while typing, the first elapsed / TYPETIME
  // characters of the text are shown (all of them when TYPETIME is 0).
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  // TEXT is the text to type (the visible text stays); TYPETIME.
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  std::string fullText_;
  std::u16string typed_;
  int32_t typeMs_ = 100;
  int32_t elapsedMs_ = 0;
  size_t shown_ = 0;
  bool typing_ = false;
};

class TNoiseGenerator : public TOpacityNode {
  VL_NODE_CLASS(TNoiseGenerator)

 public:
  int32_t NoiseLevel() const { return level_; }
  int32_t FrameIndex() const { return frame_; }
  // Stores the level and gives it to every image child as its image alpha
  // (a percent; a level outside 0..100 is given at the nearer end).
  void SetNoiseLevel(int32_t level);
  // The level min(100, NOISELEVEL) for SPLASHTIME, then BASICNOISELEVEL.
  void Splash();
  // After the fade tick: the splash timer, then the next child is the one shown.
  void Tick(int dt) override;
  // "SPLASH".
  void ExeMethod(const std::string& name) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  void GiveLevelToChildren();

  int32_t frame_ = 0;
  int32_t basicLevel_ = 5;
  int32_t level_ = 5;
  int32_t splashMs_ = 0;
  int32_t splashLeftMs_ = 0;
};
