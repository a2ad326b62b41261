#include "sound/SE_StreamChannel.h"

#include <cmath>

#include "core/Errors.h"
#include "platform/Platform.h"
#include "sound/SE_SpaceChannel.h"

namespace {
std::function<uint32_t()>& TestClock() {
  static std::function<uint32_t()> clock;
  return clock;
}
}  // namespace

uint32_t SoundTickCount() {
  if (TestClock()) return TestClock()();
  const int64_t perMs = platform::QueryPerformanceFrequency() / 1000;
  return static_cast<uint32_t>(platform::QueryPerformanceCounter() / (perMs > 0 ? perMs : 1));
}

void SetSoundClockForTests(std::function<uint32_t()> clock) { TestClock() = std::move(clock); }

TStreamSoundChannel::TStreamSoundChannel(std::string name) : name_(std::move(name)) {}

void TStreamSoundChannel::ApplyVolume() {
  stream_.SetVolume(static_cast<int32_t>(std::trunc((1.0 - static_cast<double>(volume_) * fadeLevel_) * -10000.0)));
}

void TStreamSoundChannel::AddTheme(const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                                   const std::string& endScript) {
  std::lock_guard<std::recursive_mutex> l(lock_);
  queue_.push_back({fileName, fadeIn, fadeOut, endScript});
  if (queue_.size() == 1) current_ = 0;
}

void TStreamSoundChannel::ClearThemes() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  queue_.clear();
  current_ = -1;
}

void TStreamSoundChannel::StartTheme() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  if (current_ < 0 || current_ >= static_cast<int32_t>(queue_.size())) return;
  const TSoundTheme& t = queue_[static_cast<size_t>(current_)];
  fadeIn_ = t.fadeIn;
  fadeOut_ = t.fadeOut;
  endScript_ = t.endScript;
  fadeDuration_ = fadeIn_;
  fadeStart_ = SoundTickCount();
  fadeDirection_ = 1;
  ApplyVolume();
  stream_.LoadFile(t.fileName, true);
  stream_.Play();
  state_ = ssPlaying;
}

void TStreamSoundChannel::BeginFadeOut() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  if (fadeDirection_ != 0) stream_.Stop();
  fadeDuration_ = fadeOut_;
  fadeStart_ = SoundTickCount();
  fadeDirection_ = -1;
  ApplyVolume();
  state_ = ssStopping;
}

void TStreamSoundChannel::Play(const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                               const std::string& endScript) {
  std::lock_guard<std::recursive_mutex> l(lock_);
  ClearThemes();
  AddTheme(fileName, fadeIn, fadeOut, endScript);
  switch (state_) {
    case ssWaiting:
    case ssStopping:
      StartTheme();
      break;
    case ssPlaying:
      afterFadeOut_ = 2;
      BeginFadeOut();
      break;
    case ssNotExist:
      break;
  }
}

void TStreamSoundChannel::Start() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  if (state_ != ssPlaying && current_ >= 0) StartTheme();
}

void TStreamSoundChannel::Stop() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  if (state_ != ssPlaying) return;
  afterFadeOut_ = 0;
  BeginFadeOut();
}

void TStreamSoundChannel::Clear() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  ClearThemes();
  if (state_ != ssPlaying) return;
  afterFadeOut_ = 1;
  BeginFadeOut();
}

std::string TStreamSoundChannel::GetCurrentFile() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  if (current_ < 0 || current_ >= static_cast<int32_t>(queue_.size())) return "";
  return queue_[static_cast<size_t>(current_)].fileName;
}

bool TStreamSoundChannel::NextTheme() {
  if (current_ < 0) return false;
  ++current_;
  if (current_ < static_cast<int32_t>(queue_.size())) return true;
  current_ = 0;
  return loop_;
}

void TStreamSoundChannel::RunEndScript() {
  if (!endScript_.empty() && endScriptCallback_) endScriptCallback_(endScript_);
}

void TStreamSoundChannel::AfterFadeOut() {
  if (afterFadeOut_ == 2) {
    StartTheme();
  } else {
    stream_.Stop();
    state_ = ssWaiting;
  }
}

void TStreamSoundChannel::Tick(int32_t elapsed) {
  std::lock_guard<std::recursive_mutex> l(lock_);
  TCustomSoundChannel::Tick(elapsed);
  if (fadeDirection_ != 0) {
    const uint32_t now = SoundTickCount();
    // A fade of no length is over at once.
    if (fadeDuration_ > 0) {
      fadeLevel_ += static_cast<float>(static_cast<double>(now - fadeStart_) / fadeDuration_ * fadeDirection_);
    } else {
      fadeLevel_ = fadeDirection_ > 0 ? 1.0f : 0.0f;
    }
    fadeStart_ = now;
    if (fadeLevel_ > 0.0f) {
      if (fadeLevel_ >= 1.0f) {
        fadeLevel_ = 1.0f;
        fadeDirection_ = 0;
      }
    } else {
      fadeLevel_ = 0.0f;
      fadeDirection_ = 0;
      AfterFadeOut();
    }
    ApplyVolume();
  } else if (state_ == ssStopping) {
    AfterFadeOut();
  }
  if (state_ == ssPlaying && stream_.IsEnded()) {
    RunEndScript();
    // An end script that started something new on this channel keeps it.
    if (state_ != ssPlaying || !stream_.IsEnded()) return;
    if (NextTheme()) {
      StartTheme();
    } else {
      state_ = ssWaiting;
      stream_.Stop();
    }
  }
}

void TStreamSoundChannel::Update() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  if (state_ != ssPlaying) return;
  const HRESULT hr = stream_.Refill();
  if (hr != 0)
    ReportError("TStreamSoundChannel.Update fault. Name=" + name_ + ", File=" + GetCurrentFile() +
                    ", ErrCode=" + std::to_string(static_cast<int32_t>(hr)),
                "mhl");
}

std::string TStreamSoundChannel::GetStatusLine() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  static const char* const kStates[] = {" Waiting", " Playing", " Stopping", " NotExist"};
  return name_ + kStates[state_ <= ssNotExist ? state_ : ssNotExist] + ", Vol=" + ShortVolumeText(volume_) +
         ", File=" + GetCurrentFile() + ", FIT=" + std::to_string(fadeIn_) + ", FOT=" + std::to_string(fadeOut_);
}

TStreamState TStreamSoundChannel::GetState() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  return state_;
}

bool TStreamSoundChannel::GetLoop() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  return loop_;
}

void TStreamSoundChannel::SetLoop(bool loop) {
  std::lock_guard<std::recursive_mutex> l(lock_);
  loop_ = loop;
}

int32_t TStreamSoundChannel::CurrentIndex() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  return current_;
}

float TStreamSoundChannel::FadeLevel() {
  std::lock_guard<std::recursive_mutex> l(lock_);
  return fadeLevel_;
}
