/*
 * Plays a queue of themes through one stream buffer, driven from two threads that share lock_.
 * Advance moves the clock, steps the fade and, when a theme's time is up, runs its end script and
 * goes on to the next theme; Update refills the buffer on the sound thread and only marks a
 * failure for Advance to report. Play, Stop and Clear do not cut a playing theme over directly:
 * they set afterFadeOut_ and begin a fade, and StepFade finishes the job. lock_ is not recursive,
 * so the private helpers that expect it held must not call the public methods.
 */
#include "sound/SE_StreamChannel.h"

#include <cmath>

#include "core/Errors.h"
#include "core/SErrorLog.h"
#include "platform/Platform.h"
#include "sound/SE_SpaceChannel.h"

TStreamSoundChannel::TStreamSoundChannel(std::string name) : name_(std::move(name)) {}

void TStreamSoundChannel::ApplyVolume() {
  // Channel volume and fade level multiply: 0.5 * 0.5 leaves 0.25, which gives (1 - 0.25) * -10000
  // = -7500. Full level gives 0 and silence -10000.
  stream_.SetVolume(static_cast<int32_t>(std::trunc((1.0 - static_cast<double>(volume_) * fadeLevel_) * -10000.0)));
}

void TStreamSoundChannel::AddTheme(const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                                   const std::string& endScript) {
  std::lock_guard<std::mutex> l(lock_);
  AddThemeLocked(fileName, fadeIn, fadeOut, endScript);
}

void TStreamSoundChannel::AddThemeLocked(const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                                         const std::string& endScript) {
  queue_.push_back({fileName, fadeIn, fadeOut, endScript});
  // Only the first theme of an empty queue becomes current; later ones wait for NextTheme. Nothing
  // starts here.
  if (queue_.size() == 1) current_ = 0;
}

void TStreamSoundChannel::ClearThemes() {
  // The stream and the values copied by StartTheme stay as they are, so a theme still sounding can
  // fade out after its queue entry is gone.
  queue_.clear();
  current_ = -1;
}

void TStreamSoundChannel::StartTheme() {
  if (current_ < 0 || current_ >= static_cast<int32_t>(queue_.size())) return;
  const TSoundTheme& t = queue_[static_cast<size_t>(current_)];
  // Copied because Play replaces the queue while this theme may still sound: BeginFadeOut then
  // needs the old theme's fade-out time, not the new one's.
  fadeIn_ = t.fadeIn;
  fadeOut_ = t.fadeOut;
  endScript_ = t.endScript;
  fadeDuration_ = fadeIn_;
  fadeStart_ = clockMs_;
  // fadeLevel_ is not reset, so a theme started during a fade-out rises from the level already
  // reached.
  fadeDirection_ = 1;
  ApplyVolume();
  // Clearing the mark lets Update refill again after a failure of the previous theme.
  failedHr_ = 0;
  failureReported_ = false;
  stream_.LoadFile(t.fileName, true);
  // Also serves Advance as the mark of this particular start.
  themeStart_ = clockMs_;
  themeLengthMs_ = SoundFileExists(t.fileName) ? stream_.FileLengthMs() : 0;
  stream_.Play();
  state_ = ssPlaying;
}

void TStreamSoundChannel::BeginFadeOut() {
  // A fade still running here means the theme was fading in: its stream stops at once, and the
  // level runs down without it.
  if (fadeDirection_ != 0) stream_.Stop();
  fadeDuration_ = fadeOut_;
  fadeStart_ = clockMs_;
  fadeDirection_ = -1;
  ApplyVolume();
  state_ = ssStopping;
}

void TStreamSoundChannel::Play(const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                               const std::string& endScript) {
  std::lock_guard<std::mutex> l(lock_);
  ClearThemes();
  AddThemeLocked(fileName, fadeIn, fadeOut, endScript);
  switch (state_) {
    case ssWaiting:
    case ssStopping:
      StartTheme();
      break;
    case ssPlaying:
      // The new theme is already current, but StartTheme waits until StepFade has brought the old
      // one to silence. The old theme's end script does not run, since Advance runs it in
      // ssPlaying only.
      afterFadeOut_ = 2;
      BeginFadeOut();
      break;
    case ssNotExist:
      break;
  }
}

void TStreamSoundChannel::Start() {
  std::lock_guard<std::mutex> l(lock_);
  // Also takes over from a fade-out under way. The current theme plays from its beginning.
  if (state_ != ssPlaying && current_ >= 0) StartTheme();
}

void TStreamSoundChannel::Stop() {
  std::lock_guard<std::mutex> l(lock_);
  if (state_ != ssPlaying) return;
  // The queue stays, so a later Start plays the same theme again; Clear empties it.
  afterFadeOut_ = 0;
  BeginFadeOut();
}

void TStreamSoundChannel::Clear() {
  std::lock_guard<std::mutex> l(lock_);
  ClearThemes();
  if (state_ != ssPlaying) return;
  afterFadeOut_ = 1;
  BeginFadeOut();
}

std::string TStreamSoundChannel::GetCurrentFile() {
  std::lock_guard<std::mutex> l(lock_);
  return CurrentFileLocked();
}

std::string TStreamSoundChannel::CurrentFileLocked() const {
  if (current_ < 0 || current_ >= static_cast<int32_t>(queue_.size())) return "";
  return queue_[static_cast<size_t>(current_)].fileName;
}

bool TStreamSoundChannel::NextTheme() {
  if (current_ < 0) return false;
  ++current_;
  if (current_ < static_cast<int32_t>(queue_.size())) return true;
  // The index returns to the first theme even without looping, so a later Start replays the queue
  // from there. A single theme with loop_ set goes 0, 1, back to 0 and repeats.
  current_ = 0;
  return loop_;
}

void TStreamSoundChannel::RunEndScript(const std::string& script) {
  if (!script.empty() && endScriptCallback_) endScriptCallback_(script);
}

void TStreamSoundChannel::AfterFadeOut() {
  if (afterFadeOut_ == 2) {
    StartTheme();
  } else {
    stream_.Stop();
    state_ = ssWaiting;
  }
}

void TStreamSoundChannel::StepFade() {
  if (fadeDirection_ != 0) {
    const double now = clockMs_;
    // A fade of no length is over at once.
    if (fadeDuration_ > 0) {
      // Each call adds only the slice since the last one, which is why fadeStart_ moves to now
      // below. With a fade of 2000 ms a frame of 16 ms changes the level by 0.008, so a fade-out
      // from 0.5 takes 1000 ms.
      fadeLevel_ += static_cast<float>((now - fadeStart_) / fadeDuration_ * fadeDirection_);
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
}

bool TStreamSoundChannel::ThemeEnded() const {
  if (themeLengthMs_ <= 0) return stream_.IsEnded();
  return clockMs_ - themeStart_ >= themeLengthMs_;
}

void TStreamSoundChannel::Advance(float elapsedMs) {
  // Takes lock_ itself, so it must come before the block that holds it.
  ReportFailures();
  std::string endScript;
  double endedAt = 0.0;
  {
    std::lock_guard<std::mutex> l(lock_);
    const double before = clockMs_;
    if (elapsedMs > 0.0f) clockMs_ += elapsedMs;
    // The mute fade counts whole milliseconds: those the clock passed.
    TCustomSoundChannel::Tick(static_cast<int32_t>(std::floor(clockMs_) - std::floor(before)));
    StepFade();
    if (state_ != ssPlaying || !ThemeEnded()) return;
    // Copied out so that the script can run without lock_; a call from it into this channel would
    // otherwise block on the mutex this thread holds.
    endScript = endScript_;
    endedAt = themeStart_;
  }
  RunEndScript(endScript);
  std::lock_guard<std::mutex> l(lock_);
  // An end script that started something new on this channel keeps it.
  if (state_ != ssPlaying || themeStart_ != endedAt || !ThemeEnded()) return;
  // Themes that the end script queued with AddTheme are seen here and follow on.
  if (NextTheme()) {
    StartTheme();
  } else {
    state_ = ssWaiting;
    stream_.Stop();
  }
}

void TStreamSoundChannel::ReportFailures() {
  std::vector<std::string> deviceFaults;
  std::string fault;
  {
    std::lock_guard<std::mutex> l(lock_);
    // Gathered under the lock and reported after it, so that the sound thread does not wait while
    // reports are made.
    deviceFaults = stream_.TakeRefillReports();
    const int32_t hr = failedHr_.load();
    // One report for each start of a theme; StartTheme resets the flag.
    if (hr != 0 && !failureReported_) {
      failureReported_ = true;
      fault = "TStreamSoundChannel.Update fault. Name=" + name_ + ", File=" + failedFile_ +
              ", ErrCode=" + std::to_string(hr);
    }
  }
  for (const std::string& text : deviceFaults) ErrorReport(text, false);
  if (!fault.empty()) ReportError(fault, "mhl");
}

void TStreamSoundChannel::Update() {
  // Refilling under the lock keeps StartTheme from loading another file into the stream halfway
  // through.
  std::lock_guard<std::mutex> l(lock_);
  if (state_ != ssPlaying || failedHr_.load() != 0) return;
  const HRESULT hr = stream_.Refill();
  if (hr != 0) {
    // Kept now, because the current theme may have changed by the time ReportFailures names the
    // file.
    failedFile_ = CurrentFileLocked();
    failedHr_ = static_cast<int32_t>(hr);
  }
}

std::string TStreamSoundChannel::GetStatusLine() {
  std::lock_guard<std::mutex> l(lock_);
  static const char* const kStates[] = {" Waiting", " Playing", " Stopping", " NotExist"};
  // The file is the queue's current theme, while FIT and FOT belong to the theme started last;
  // during a change of theme they can differ.
  return name_ + kStates[state_ <= ssNotExist ? state_ : ssNotExist] + ", Vol=" + ShortVolumeText(volume_) +
         ", File=" + CurrentFileLocked() + ", FIT=" + std::to_string(fadeIn_) + ", FOT=" + std::to_string(fadeOut_);
}

TStreamState TStreamSoundChannel::GetState() {
  std::lock_guard<std::mutex> l(lock_);
  return state_;
}

bool TStreamSoundChannel::GetLoop() {
  std::lock_guard<std::mutex> l(lock_);
  return loop_;
}

void TStreamSoundChannel::SetLoop(bool loop) {
  std::lock_guard<std::mutex> l(lock_);
  loop_ = loop;
}

int32_t TStreamSoundChannel::CurrentIndex() {
  std::lock_guard<std::mutex> l(lock_);
  return current_;
}

int32_t TStreamSoundChannel::RemainingMs() {
  std::lock_guard<std::mutex> l(lock_);
  if (state_ != ssPlaying || themeLengthMs_ <= 0) return -1;
  const double left = themeLengthMs_ - (clockMs_ - themeStart_);
  // Rounding up keeps 0 for a theme whose time is up: 983.5 ms left gives 984.
  return left <= 0.0 ? 0 : static_cast<int32_t>(std::ceil(left));
}

float TStreamSoundChannel::FadeLevel() {
  std::lock_guard<std::mutex> l(lock_);
  return fadeLevel_;
}
