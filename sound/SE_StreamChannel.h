// The stream channel: long sounds (music, ambience, radio, battle, dialog)
// played one at a time from a queue of themes through one stream buffer that
// the sound thread refills, with fades between themes and an end script.
// Fades and ends go by the channel's clock, the time it has played: the
// frames as measured, before the game's speed-up and cap, fractions kept (at
// 60 frames a second a theme of 16 s ends after 960 frames, not the 1000 of
// whole milliseconds). A theme ends, and its end script runs, at the frame its
// length is played, whenever the sound thread reaches the end of its data, so
// the same frames give the same ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sound/SE_Channels.h"

struct TSoundTheme {
  std::string fileName;
  int32_t fadeIn = 0;
  int32_t fadeOut = 0;
  std::string endScript;  // a Lua statement, may be empty
};

enum TStreamState : uint8_t { ssWaiting = 0, ssPlaying = 1, ssStopping = 2, ssNotExist = 3 };

class TStreamSoundChannel : public TCustomSoundChannel {
 public:
  explicit TStreamSoundChannel(std::string name = "");

  int32_t GetCount() override { return 1; }
  uint32_t GetMemorySize() override { return stream_.GetSize(); }
  void ApplyVolume() override;
  // A frame of whole milliseconds.
  void Tick(int32_t elapsed) override { Advance(static_cast<float>(elapsed)); }
  // A frame of the time the device played, fractions kept: the theme fade,
  // the theme's end and the mute fade (by the whole milliseconds the clock
  // passes) step by it.
  void Advance(float elapsedMs);

  void AddTheme(const std::string& fileName, int32_t fadeIn, int32_t fadeOut, const std::string& endScript);
  void Play(const std::string& fileName, int32_t fadeIn, int32_t fadeOut, const std::string& endScript);
  void Start();
  void Stop();
  void Clear();
  std::string GetCurrentFile();
  // Sound thread: refills the stream buffer while a theme plays. A failure is
  // only marked here; the next Tick (main thread) reports it.
  void Update();
  std::string GetStatusLine();

  TStreamState GetState();
  bool GetLoop();
  void SetLoop(bool loop);
  void SetEndScriptCallback(TSoundLogMethod callback) { endScriptCallback_ = std::move(callback); }
  const std::string& Name() const { return name_; }
  int32_t CurrentIndex();
  float FadeLevel();
  // Milliseconds of the channel's clock until the playing theme ends, rounded
  // up; -1 when none plays or its length is unknown.
  int32_t RemainingMs();
  TStreamSoundBuffer& Stream() { return stream_; }

 private:
  // These expect lock_ held.
  void AddThemeLocked(const std::string& fileName, int32_t fadeIn, int32_t fadeOut, const std::string& endScript);
  std::string CurrentFileLocked() const;
  void StartTheme();
  void BeginFadeOut();
  void ClearThemes();
  bool NextTheme();
  void AfterFadeOut();
  void StepFade();
  bool ThemeEnded() const;
  // Runs outside lock_: the end script may call back into this channel.
  void RunEndScript(const std::string& script);
  // Reports what the sound thread marked since the last tick (outside lock_).
  void ReportFailures();

  std::mutex lock_;
  std::atomic<int32_t> failedHr_{0};  // set by the sound thread, cleared when a theme starts
  bool failureReported_ = false;
  std::string failedFile_;
  TStreamState state_ = ssWaiting;
  uint8_t afterFadeOut_ = 0;  // 0 or 1 stop and wait, 2 start the current theme
  TStreamSoundBuffer stream_;
  std::vector<TSoundTheme> queue_;
  int32_t current_ = -1;
  double clockMs_ = 0.0;  // the time played, summed frame by frame
  double themeStart_ = 0.0;
  int32_t themeLengthMs_ = 0;  // 0: unknown, the stream's own end decides
  int32_t fadeDuration_ = 0;
  double fadeStart_ = 0.0;
  int32_t fadeDirection_ = 0;  // 1 fading in, -1 fading out
  int32_t fadeIn_ = 0;
  int32_t fadeOut_ = 0;
  std::string endScript_;
  float fadeLevel_ = 0.0f;
  bool loop_ = false;
  std::string name_;
  TSoundLogMethod endScriptCallback_;
};
