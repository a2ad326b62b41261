/*
 * Routes each sound request by channel number to one of five stream channels, the Interface
 * channel or the Space channel, and keeps a log of the engine's messages. Init creates the
 * channels and then starts the sound thread, which refills the streams, while the game calls Tick
 * each frame to advance themes, fades and 3D settings. When no device could be opened, active_
 * stays false and many calls return early. Files are looked up under fileFolder_, so the folder
 * has to be set before Add or Play.
 */
#include "sound/SE_SoundEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "platform/Platform.h"
#include "sound/SE_Core.h"
#include "sound/SE_SpaceChannel.h"
#include "sound/SE_StreamChannel.h"
#include "sound/SE_WaveFile.h"
#include "core/misc.h"

// Returns a reference, so the creator of the engine assigns through it. Callers test for null
// first.
ISoundEngine*& SoundEngine() {
  static ISoundEngine* e = nullptr;
  return e;
}

namespace {
// The position in both tables is the channel number: SoundGroupByName returns the index it found,
// so the order must match the sg constants. The display names have a ninth entry, for sgUnknown.
const char* const kGroupNames[] = {"ALL", "MUSIC", "AMBIENCE", "RADIO", "BATTLE", "DIALOG", "INTERFACE", "SPACE"};
const char* const kGroupDisplay[] = {"All",    "Music",     "Ambience", "Radio", "Battle",
                                     "Dialog", "Interface", "Space",    "Unknow"};

// Numbers 1 to 5; minus sgMusic they are the indexes 0 to 4 of streams_.
bool IsStream(uint8_t channel) { return channel >= sgMusic && channel <= sgDialog; }
const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// The error name of a result code (the first line of its error text).
std::string ErrorName(int32_t hr) {
  const std::string text = DXErrorText(hr);
  return text.substr(0, text.find('\n'));
}
}  // namespace

uint8_t SoundGroupByName(const std::string& name) {
  const std::string upper = UpperCase(name);
  for (uint8_t i = 0; i < 8; ++i)
    if (upper == kGroupNames[i]) return i;
  return sgUnknown;
}

void SoundGroupName(uint8_t group, std::string& name) {
  if (group <= sgUnknown) name = kGroupDisplay[group];
}

// Gives an empty string for a number above sgUnknown, as the other overload then leaves the text
// alone.
std::string SoundGroupName(uint8_t group) {
  std::string name;
  SoundGroupName(group, name);
  return name;
}

TSoundEngine::TSoundEngine() = default;

// Members are destroyed in reverse order of declaration, and thread_ is declared before the
// channels. Without the explicit stop it would still run while they are destroyed.
TSoundEngine::~TSoundEngine() {
  // The thread goes before the channels it refills.
  if (thread_) StopThread();
  thread_.reset();
}

// Null for a channel that is no stream, and for a stream before Init.
TStreamSoundChannel* TSoundEngine::Stream(uint8_t channel) {
  return IsStream(channel) ? streams_[channel - sgMusic].get() : nullptr;
}

// Null for sgAll and sgUnknown as well, so callers handle sgAll themselves before they ask.
TCustomSoundChannel* TSoundEngine::Channel(uint8_t channel) {
  if (IsStream(channel)) return streams_[channel - sgMusic].get();
  if (channel == sgInterface) return interface_.get();
  if (channel == sgSpace) return space_.get();
  return nullptr;
}

void TSoundEngine::Log(const std::string& text) {
  if (logCallback_) logCallback_(text);
  log_.push_front(TimeOfDayText() + " " + text);
  // Holds the newest 100 messages; the 101st pushes out the oldest.
  if (log_.size() > 100) log_.pop_back();
}

int32_t TSoundEngine::Init(platform::Window* window) {
  const int32_t result = SoundCore() ? SoundCore()->Init(window) : -1;
  // Only -1, which means no device or no core, turns the engine off. With another error code it
  // counts as active. The channels and the thread are created in either case.
  active_ = result != -1;
  // In the order of sgMusic to sgDialog, because Stream finds a channel by its number.
  static const char* const kNames[] = {"Music", "Ambience", "Radio", "Battle", "Dialog"};
  for (int i = 0; i < 5; ++i) {
    streams_[i] = std::make_unique<TStreamSoundChannel>(kNames[i]);
    streams_[i]->SetLogCallback([this](const std::string& t) { Log(t); });
  }
  interface_ = std::make_unique<TSoundChannel>();
  interface_->SetLogCallback([this](const std::string& t) { Log(t); });
  space_ = std::make_unique<TSpaceChannel>();
  space_->SetLogCallback([this](const std::string& t) { Log(t); });
  for (auto& s : streams_)
    s->SetEndScriptCallback([](const std::string& script) {
      // Looked up when the script runs, since the Lua machine may not exist at that moment.
      if (LuaMachine()) LuaMachine()->RunCommand(script);
    });
  // The thread starts after all streams exist, because ThreadStep calls them without a null test.
  // It sleeps 50 ms between refills.
  thread_ = std::make_unique<TSoundThread>();
  thread_->SetCallback([this] { ThreadStep(); });
  thread_->SetInterval(50);
  thread_->Resume();

  LogCapabilities();
  SetMuteTime(sgAll, 1000);
  // Space starts silent and muted, so both its volume and its mute have to be set before it is
  // heard.
  SetVolume(sgSpace, 0.0f);
  SetMute(sgSpace, true);
  // 5000 is far above the default commit interval of 100, so this first tick also commits the
  // deferred listener settings.
  Tick(5000);
  // The slash is needed: Add and Play join folder and file name without a separator.
  SetFileFolder(platform::ProgramFolder() + "/");
  return result;
}

void TSoundEngine::ThreadStep() {
  // Counted before the refill, so the counter tells how many steps have begun.
  ++threadCounter_;
  threadCounter_.notify_all();
  for (auto& s : streams_) s->Update();
}

void TSoundEngine::WaitThreadSteps(int32_t n) {
  // The wait ends when the counter differs from the value seen; the loop then compares it with n
  // again. The thread must be running, or the count never gets there.
  for (int32_t seen = threadCounter_; seen < n; seen = threadCounter_) threadCounter_.wait(seen);
}

// Stops the thread for good but keeps the object, so a second call is harmless. The streams get no
// more refills from it.
int32_t TSoundEngine::StopThread() {
  if (!thread_) return 0;
  thread_->Terminate();
  return thread_->WaitFor();
}

void TSoundEngine::Start(uint8_t channel) {
  if (IsStream(channel)) {
    if (auto* s = Stream(channel)) s->Start();
  } else if (channel > sgSpace) {
    Log("ERR SoundEngine.Start fault. Channel=" + SoundGroupName(channel));
  }
}

void TSoundEngine::Stop(uint8_t channel) {
  if (IsStream(channel)) {
    if (auto* s = Stream(channel)) s->Stop();
  } else if (channel == sgInterface) {
    if (interface_) interface_->StopAll();
  } else if (channel == sgSpace) {
    if (space_) space_->StopAll();
  } else if (channel == sgAll) {
    // Ends at Interface, so stopping All leaves the Space sounds playing; they need a Stop of
    // their own.
    for (uint8_t c = sgMusic; c <= sgInterface; ++c) Stop(c);
  }
}

// A file the readers refuse is reported at the script's call that names it,
// and the game goes on without the sound.
bool TSoundEngine::RefusedSound(const std::string& file) {
  const std::string why = SoundFileRefusal(file);
  if (why.empty()) return false;
  ReportError("Sound file refused: \"" + file + "\": " + why, "ml");
  return true;
}

// Gives -1 on failure and 0 for a stream, which queues the file as a theme. Interface and Space
// give the number that PlaySound or Play3DSound takes later. The loop flag is used for Space;
// streams loop through SetLoop.
int32_t TSoundEngine::Add(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                          const std::string& endScript, bool loop) {
  if (!active_) return -1;
  const std::string full = fileFolder_ + fileName;
  int32_t result = -1;
  // The file counts as present if either it or its Ogg twin exists.
  const bool missing = !SoundFileExists(full) && !SoundFileExists(OggTwinName(full));
  if (missing) {
    Log("ERR SoundEngine.Add fault - file not found: " + full);
  } else if (RefusedSound(full)) {
    // Leaves at once, since RefusedSound has already reported the reason.
    return -1;
  } else if (IsStream(channel)) {
    Stream(channel)->AddTheme(full, fadeIn, fadeOut, endScript);
    result = 0;
  } else if (channel == sgInterface) {
    result = interface_->Add(full, false);
  } else if (channel == sgSpace) {
    result = space_->Add(full, loop);
  }
  if (result == -1)
    Log("ERR SoundEngine.Add fault. Channel=" + SoundGroupName(channel) + ", FileName=" + full +
        ", FadeIn=" + std::to_string(fadeIn) + ", FadeOut=" + std::to_string(fadeOut) + ", CallBack=\"" + endScript +
        "\", Loop=" + TrueFalse(loop) + ", " +
        // A file that is not there was never loaded: no load result names why.
        (missing ? std::string("file not found") : ErrorName(space_->GetLastLoadResult())));
  return result;
}

void TSoundEngine::Clear(uint8_t channel) {
  if (IsStream(channel)) {
    if (auto* s = Stream(channel)) s->Clear();
  } else if (channel == sgInterface) {
    if (interface_) interface_->Clear();
  } else if (channel == sgSpace) {
    if (space_) space_->Clear();
  } else if (channel == sgAll) {
    // Unlike Stop, this includes Space.
    for (uint8_t c : {sgMusic, sgAmbience, sgRadio, sgDialog, sgBattle, sgInterface, sgSpace}) Clear(c);
  } else {
    Log("MSG SoundEngine.Clear fault. Channel=" + SoundGroupName(channel));
  }
}

// All covers the channels 1 to 7. A number without a channel is ignored.
void TSoundEngine::SetVolume(uint8_t channel, float volume) {
  if (!active_) return;
  if (channel == sgAll) {
    for (uint8_t c = sgMusic; c <= sgSpace; ++c) SetVolume(c, volume);
  } else if (auto* c = Channel(channel)) {
    c->SetVolume(volume);
  }
}

// -1 stands for no answer: All has no single volume, and an unknown number has no channel.
float TSoundEngine::GetVolume(uint8_t channel) {
  auto* c = channel == sgAll ? nullptr : Channel(channel);
  return c ? c->GetVolume() : -1.0f;
}

uint8_t TSoundEngine::GetState(uint8_t channel, uint8_t defaultState) {
  auto* s = Stream(channel);
  return s ? static_cast<uint8_t>(s->GetState()) : defaultState;
}

std::string TSoundEngine::GetCurrentFile(uint8_t channel) {
  auto* s = Stream(channel);
  return s ? s->GetCurrentFile() : "--";
}

void TSoundEngine::SetLoop(uint8_t channel, bool loop) {
  // Battle is the one stream whose loop flag cannot be set here; the request is logged and
  // dropped.
  if (IsStream(channel) && channel != sgBattle) {
    if (auto* s = Stream(channel)) s->SetLoop(loop);
    return;
  }
  Log("ERR SoundEngine.SetLoop fault. Channel=" + SoundGroupName(channel) + ", loop=" + TrueFalse(loop));
}

bool TSoundEngine::GetLoop(uint8_t channel) {
  auto* s = Stream(channel);
  return s ? s->GetLoop() : false;
}

// 0 does not prove that a sound started: it is also the result when the engine is off or the file
// is missing. -1 means a refused file or a channel that is no stream.
int32_t TSoundEngine::Play(uint8_t channel, const std::string& fileName, int32_t fadeIn, int32_t fadeOut,
                           const std::string& endScript) {
  if (!active_) return 0;
  const std::string full = fileFolder_ + fileName;
  if (!SoundFileExists(full) && !SoundFileExists(OggTwinName(full))) {
    Log("ERR SoundEngine.Play fault. File not found. Channel=" + SoundGroupName(channel) + ", Filename=" + full);
    return 0;
  }
  if (RefusedSound(full)) return -1;
  if (auto* s = Stream(channel)) {
    s->Play(full, fadeIn, fadeOut, endScript);
    return 0;
  }
  Log("ERR SoundEngine.Play fault. Channel=" + SoundGroupName(channel) + ", Filename=" + full);
  return -1;
}

int32_t TSoundEngine::PlaySound(uint8_t channel, int32_t id) {
  if (!active_) return -1;
  // The number must come from an earlier Add on Interface; other channels fail and are logged.
  const int32_t result = channel == sgInterface ? interface_->Play(id) : -1;
  if (result == -1)
    Log("ERR SoundEngine.PlaySound fault. Channel=" + SoundGroupName(channel) + ", ID=" + std::to_string(id));
  return result;
}

// -1 for an inactive engine or a number above Space, otherwise 0.
int32_t TSoundEngine::SetMute(uint8_t channel, bool mute) {
  if (!active_) return -1;
  if (channel > sgSpace) return -1;
  if (channel == sgAll) {
    for (uint8_t c = sgMusic; c <= sgSpace; ++c) SetMute(c, mute);
  } else if (auto* c = Channel(channel)) {
    c->SetMute(mute);
  }
  return 0;
}

void TSoundEngine::SetMuteTime(uint8_t channel, int32_t ms) {
  if (!active_) return;
  if (channel == sgAll) {
    // Ends at Interface, so the 1000 ms set by Init do not reach Space. Naming Space directly does
    // set it.
    for (uint8_t c = sgMusic; c <= sgInterface; ++c) SetMuteTime(c, ms);
  } else if (auto* c = Channel(channel)) {
    c->SetMuteTime(ms);
  }
}

void TSoundEngine::Enum(uint8_t channel, std::vector<std::string>* list) {
  if (channel == sgInterface && interface_) {
    interface_->Enum(list);
  } else if (channel == sgSpace && space_) {
    space_->EnumList(list);
  } else {
    Log("MSG SoundEngine.Enum fault. Channel= " + SoundGroupName(channel));
  }
}

void TSoundEngine::SetMaxPlayCount(uint8_t channel, int32_t count) {
  if (channel == sgSpace && space_) {
    space_->SetMaxPlayCount(count);
    return;
  }
  Log("ERR SoundEngine.SetMaxPlayCount fault. Channel=" + SoundGroupName(channel) +
      ", MaxCount=" + std::to_string(count) + ")");
}

// The channel number is ignored: the step belongs to Space.
void TSoundEngine::SetSmartStopStep(uint8_t, int32_t step) {
  if (active_) space_->SetSmartStopStep(step);
}

// Space is the one channel with 3D sounds. For other channels and an inactive engine the link is
// set to null here, so the caller can test it afterwards; link itself may be null on these paths.
int32_t TSoundEngine::Play3DSound(uint8_t channel, int32_t id, int32_t minDistance, int32_t maxDistance,
                                  int32_t divisor, IEngineObject* controller, ISoundObjectController** link) {
  if (!active_) {
    if (link) *link = nullptr;
    return -1;
  }
  const std::string distances =
      ", MinDist=" + std::to_string(minDistance) + ", MaxDist=" + std::to_string(maxDistance);
  int32_t result = -1;
  if (channel == sgSpace) {
    result = space_->Play(id, minDistance, maxDistance, divisor, controller, link);
    if (result == -1)
      Log("ERR SoundEngine.Play3DSound fault. Channel=" + SoundGroupName(channel) + ", SoundID=" +
          std::to_string(id) + distances);
  } else if (link) {
    *link = nullptr;
  }
  if (result == -1)
    Log("ERR SoundEngine.Play3DSound fault. Channel=" + SoundGroupName(channel) + ", ID=" + std::to_string(id) +
        distances);
  return result;
}

// Works without a device too: the core stores the value. With a listener it is deferred and heard
// after the next commit in Tick.
void TSoundEngine::SetListenerPosition(const D3DXVECTOR3& p) {
  if (SoundCore()) SoundCore()->SetListenerPosition(D3DVECTOR{p.x, p.y, p.z});
}

void TSoundEngine::SetListenerOrientation(const D3DXVECTOR3& f, const D3DXVECTOR3& t) {
  if (SoundCore()) SoundCore()->SetListenerOrientation(D3DVECTOR{f.x, f.y, f.z}, D3DVECTOR{t.x, t.y, t.z});
}

void TSoundEngine::SetListenerVelocity(const D3DXVECTOR3& v) {
  if (SoundCore()) SoundCore()->SetListenerVelocity(D3DVECTOR{v.x, v.y, v.z});
}

// Unlike position, velocity and orientation, this factor applies at once and waits for no commit.
void TSoundEngine::SetRolloffFactor(float factor) {
  if (active_ && SoundCore()) SoundCore()->SetRolloffFactor(factor);
}

void TSoundEngine::SetDistanceFactor(float factor) {
  if (SoundCore()) SoundCore()->SetDistanceFactor(factor);
}

void TSoundEngine::SetDopplerFactor(float factor) {
  if (SoundCore()) SoundCore()->SetDopplerFactor(factor);
}

void TSoundEngine::SetTimeFactor(int32_t factor) {
  if (active_) space_->SetTimeFactor(factor);
}

// Streams advance by real time, Interface and Space by game time, so a speeded-up game does not
// shorten the fades of a stream.
void TSoundEngine::Tick(int32_t elapsed, float streamElapsedMs) {
  if (!active_) return;
  for (auto& s : streams_) s->Advance(streamElapsedMs);
  interface_->Tick(elapsed);
  space_->Tick(elapsed);
  commitCounter_ += elapsed;
  // Commits are batched, as each one makes DirectSound recalculate its 3D settings. With the
  // interval at 100 and frames of 16 ms, six frames give 96 and the seventh gives 112, which
  // commits; the counter restarts at 0 and the extra 12 are dropped.
  if (commitCounter_ > commitInterval_) {
    commitCounter_ = 0;
    if (SoundCore()) SoundCore()->Commit();
  }
}

int32_t TSoundEngine::GetPlayingCount(uint8_t channel) {
  return channel == sgSpace && space_ ? space_->GetPlayingCount() : -1;
}

void TSoundEngine::SetFileFolder(const std::string& folder) {
  std::error_code ec;
  // A missing folder is logged but still taken over. The error code overload keeps the test from
  // throwing.
  if (!std::filesystem::is_directory(folder, ec))
    Log("ERR TSoundEngine.SetFileFolder fault: Directory not exists - \"" + folder + "\"");
  fileFolder_ = folder;
}

void TSoundEngine::LogCapabilities() {
  if (!active_ || !SoundCore() || !SoundCore()->Device()) return;
  DSCAPS caps{};
  // DirectSound checks the structure by its size, so this must be set before GetCaps.
  caps.dwSize = sizeof caps;
  SoundCore()->Device()->GetCaps(&caps);
}

// "#R" ends each line of the text. Streams that do not exist yet are left out.
std::string TSoundEngine::GetStatus() {
  std::string s = "Sound Engine Status: #R";
  for (uint8_t c : {sgAmbience, sgBattle, sgDialog, sgMusic, sgRadio})
    if (auto* ch = Stream(c)) s += ch->GetStatusLine() + "#R";
  if (space_) s += space_->GetStatusLine() + "#R";
  return s;
}

void TSoundEngine::GetSpacePlayingCount(std::string& text) {
  text = std::to_string(space_ ? space_->GetLastCount() : 0);
}

// Newest message first. Stops at the end of the log if count is larger; 0 or less gives an empty
// text.
std::string TSoundEngine::GetLog(int32_t count) {
  std::string s;
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(log_.size()); ++i) s += log_[static_cast<size_t>(i)] + "#R";
  return s;
}
