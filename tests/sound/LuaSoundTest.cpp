// Scripts driving the sound engine through the sound functions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SoundTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "sound/SE_Core.h"
#include "sound/SE_SoundGag.h"
#include "sound/SE_SpaceChannel.h"
#include "sound/SE_StreamChannel.h"
#include "support/ReportCapture.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

// Scripts find the engine through the global SoundEngine() pointer, so each test gets its own
// engine there and then checks what a script did by asking that engine directly. Channels are
// named by text in scripts and by number here: 1 is MUSIC, 3 RADIO, 6 INTERFACE and 7 SPACE.
class LuaSound : public SoundDeviceTest {
 protected:
  // The global pointer is set last, so a script can only meet an engine whose Init succeeded; when
  // the ASSERT fails, SetUp returns with the pointer not set by it. The file folder ends in a
  // slash and is the temporary directory, which is why scripts can name their files without a
  // path.
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    SoundDeviceTest::SetUp();
    LuaInit();
    ASSERT_EQ(engine.Init(nullptr), 0);
    engine.SetFileFolder(dir.Path() + "/");
    SoundEngine() = &engine;
  }
  // The pointer is cleared first, so nothing reaches the engine through it while it is being
  // stopped. It also drops the pointer to the local TSoundGag that one test leaves behind. The
  // sound thread ends before the base class takes its part down.
  void TearDown() override {
    SoundEngine() = nullptr;
    engine.StopThread();
    SoundDeviceTest::TearDown();
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  // Writes a mono 16-bit file at 8000 frames a second, so the default lasts one second and 400
  // frames last 50 ms. The bare name is returned, not the path, because the engine puts its file
  // folder in front.
  std::string Tone(const std::string& name, int frames = 8000) {
    WriteFile(dir.File(name), PcmWav(1, 8000, 16, AsBytes(Sine(1, 8000, frames, 300, 8000))));
    return name;
  }
  // Declared before the engine, so it is destroyed after it: members go in reverse order, and the
  // files outlive the engine that may have them open.
  vltest::TempDir dir;
  TSoundEngine engine;
};

}  // namespace

TEST_F(LuaSound, EveryFunctionIsRegistered) {
  // type() answers "nil" for an unknown name instead of raising an error, so a function that is
  // not registered shows up as a plain mismatch with its name.
  for (const char* name : {"engine_LoadSound", "engine_UnloadSound", "engine_UnloadAllSounds", "engine_PlaySound",
                           "engine_StopSound", "engine_SoundLength", "engine_SetSoundPan", "engine_Sound"})
    EXPECT_EQ(EvalLuaString("type(" + std::string(name) + ")"), "function") << name;
  // The calls come with too few arguments or with ones that name nothing real. ok is set by the
  // last statement of the same chunk, so it is 1 only if none of them broke the script off.
  Lua("engine_LoadSound('a', 'b') engine_UnloadSound() engine_UnloadAllSounds() engine_SetSoundPan() "
      "engine_StopSound() ok = 1");
  EXPECT_EQ(EvalLuaString("ok"), "1");
}

TEST_F(LuaSound, VolumeUnmutesAndSetsTheLevel) {
  // Service and channel are taken in either case, and the text '80' is a percentage: 80 becomes
  // 0.8. The tick gives the change a second of the game's clock before the level is read.
  Lua("engine_Sound('volume', 'music', '80')");
  engine.Tick(1000);
  EXPECT_FLOAT_EQ(engine.GetVolume(1), 0.8f);
  EXPECT_FALSE(engine.Stream(1)->IsMuted());
  // ALL is accepted for VOLUME without a report, but music keeps its 0.8 and channel 2 its 0
  // instead of going to 0.5.
  Lua("engine_Sound('VOLUME', 'ALL', '50')");
  engine.Tick(1000);
  EXPECT_FLOAT_EQ(engine.GetVolume(1), 0.8f);
  EXPECT_FLOAT_EQ(engine.GetVolume(2), 0.0f);
}

TEST_F(LuaSound, SpaceSoundComesOnThroughMuteOff) {
  ASSERT_TRUE(engine.Space()->IsMuted());
  // The space channel starts muted, so the level is set first and MUTE off then lets it be heard;
  // two seconds of ticks bring it to the full 1.0.
  Lua("engine_Sound('VOLUME', 'SPACE', '100')");
  Lua("engine_Sound('MUTE', 'SPACE', 'off')");
  engine.Tick(2000);
  EXPECT_FALSE(engine.Space()->IsMuted());
  EXPECT_FLOAT_EQ(engine.GetVolume(7), 1.0f);
  // Muting shows at once, with no tick between the call and the check. The on and off texts are
  // read without regard to case.
  Lua("engine_Sound('MUTE', 'space', 'ON')");
  EXPECT_TRUE(engine.Space()->IsMuted());
}

TEST_F(LuaSound, LoopIsSetOnlyByTheTextOne) {
  Lua("engine_Sound('LOOP', 'RADIO', '1')");
  EXPECT_TRUE(engine.GetLoop(3));
  // Loop was on from the call before, so this shows that another text switches it off and is not
  // merely ignored.
  Lua("engine_Sound('LOOP', 'RADIO', 'yes')");
  EXPECT_FALSE(engine.GetLoop(3));
}

TEST_F(LuaSound, NumericServicesReachTheEngine) {
  // Numbers arrive both as Lua numbers and as text. A mute time that is no number, 'soon', becomes
  // 1 and does not stop the script, which numericDone at the end of the chunk proves.
  Lua("engine_Sound('MAXPLAYCOUNT', 'SPACE', 2.9) engine_Sound('MUTETIME', 'MUSIC', '250') "
      "engine_Sound('MUTETIME', 'RADIO', 'soon') engine_Sound('ROLLOFF', 'ALL', 1.5) "
      "engine_Sound('DISTANCE', 'ALL', 2) engine_Sound('DOPPLER', 'ALL', 0.5) engine_Sound('TIMEFACTOR', 'ALL', -10.7) "
      "engine_Sound('SMARTSTOPSTEP', 'SPACE', 500.9) numericDone = 1");
  EXPECT_EQ(EvalLuaString("numericDone"), "1");
  EXPECT_EQ(engine.Stream(1)->GetMuteTime(), 250);
  EXPECT_EQ(engine.Stream(3)->GetMuteTime(), 1);
  // Whole numbers are cut towards zero.
  EXPECT_EQ(engine.Space()->GetMaxPlayCount(), 2);
  // The negative value tells cutting from rounding down: -10.7 gives -10, where rounding down
  // would give -11.
  EXPECT_EQ(engine.Space()->GetTimeFactor(), -10);
  EXPECT_EQ(engine.Space()->GetSmartStopStep(), 500);
  // The 3D factors reach the listener.
  ASSERT_NE(SoundCore(), nullptr);
  IDirectSound3DListener* listener = SoundCore()->Listener();
  ASSERT_NE(listener, nullptr);
  float rolloff = 0, distance = 0, doppler = 0;
  ASSERT_EQ(listener->GetRolloffFactor(&rolloff), DS_OK);
  ASSERT_EQ(listener->GetDistanceFactor(&distance), DS_OK);
  ASSERT_EQ(listener->GetDopplerFactor(&doppler), DS_OK);
  EXPECT_FLOAT_EQ(rolloff, 1.5f);
  EXPECT_FLOAT_EQ(distance, 2.0f);
  EXPECT_FLOAT_EQ(doppler, 0.5f);
}

TEST_F(LuaSound, EnumAndCapabilitiesOnlyLogWhereTheyHaveNoList) {
  // Listing the space and interface channels and asking for the capabilities change nothing and log nothing.
  const std::string before = engine.GetLog(100);
  EXPECT_EQ(vltest::Reports([&] {
              Lua("engine_Sound('ENUM', 'SPACE') engine_Sound('ENUM', 'INTERFACE') engine_Sound('CAPABILITES', 'ALL')");
            }),
            std::vector<std::string>{});
  EXPECT_EQ(engine.GetLog(100), before);
  // A channel without a list is a fault of the sound log, not of the game.
  Lua("engine_Sound('ENUM', 'MUSIC')");
  EXPECT_NE(engine.GetLog(1).find("MSG SoundEngine.Enum fault. Channel= "), std::string::npos) << engine.GetLog(1);
}

TEST_F(LuaSound, InterfaceSoundsPlayByIdAndByFileName) {
  // Four files fill the channel, so id 3 exists and the count starts at 4 for the checks below.
  for (const char* f : {"a.wav", "b.wav", "c.wav", "d.wav"}) engine.Add(6, Tone(f), 0, 0, "", false);
  Lua("engine_Sound('PLAYSOUND', 'INTERFACE', '3')");
  TFastSoundBuffer* b = nullptr;
  ASSERT_TRUE(engine.Interface()->GetBuffer(3, &b));
  EXPECT_TRUE(b->started);
  Tone("click.wav");
  // Unlike engine_Sound, which takes its channel in either case, engine_PlaySound does nothing for
  // 'Interface': the file is not even added.
  Lua("engine_PlaySound('click.wav', 'Interface')");
  EXPECT_EQ(engine.Interface()->GetCount(), 4) << "the group is compared with case";
  // With the exact group name the file is loaded as a fifth buffer, and the surplus arguments do
  // no harm.
  Lua("engine_PlaySound('click.wav', 'interface', 1, 'x', 2, 3)");
  EXPECT_EQ(engine.Interface()->GetCount(), 5);
  // The engine gives no playing count for the interface channel and answers -1. The channel itself
  // counts two: the buffer started by id and click.wav.
  EXPECT_EQ(engine.GetPlayingCount(6), -1);
  EXPECT_EQ(engine.Interface()->GetPlayingCount(), 2);
}

TEST_F(LuaSound, AQueuedThemeRunsItsEndScriptInLua) {
  Tone("theme.wav", 400);
  // The end script stands in double quotes so that it can hold single quotes itself. It counts its
  // runs in ended, so running twice would give 2 and not 1.
  Lua("engine_Sound('ADD', 'MUSIC', 'theme.wav', '0', '0', \"ended = (ended or 0) + 1 last = 'done'\", '0')");
  Lua("engine_Sound('START', 'MUSIC')");
  EXPECT_EQ(engine.GetState(1, 9), ssPlaying);
  TStreamSoundChannel* music = engine.Stream(1);
  engine.StopThread();  // the test plays the sound thread's part
  // The theme is 800 bytes, far less than a half of the ring. The first update fills the second
  // half with silence, and the next one, with the cursor moved there, finds the data over. With
  // the sound thread still running, these steps would race with its own updates.
  music->Update();
  music->Stream().Buffer8()->SetCurrentPosition(kStreamHalf + 8);
  music->Update();
  engine.Tick(16);
  EXPECT_EQ(EvalLuaString("ended or 'no'"), "no") << "the game's clock has not played the theme yet";
  // The 50 ms theme ends when the game's clock has covered its length, not when the stream has run
  // dry. Ticking exactly the time that remains ends it and runs the script once.
  engine.Tick(music->RemainingMs());
  EXPECT_EQ(EvalLuaString("ended .. last"), "1done");
  EXPECT_EQ(engine.GetState(1, 9), ssWaiting);
  Lua("engine_Sound('PLAY', 'MUSIC', 'theme.wav', '0', '0', '')");
  EXPECT_EQ(engine.GetState(1, 9), ssPlaying);
  // After STOP the test allows one tick before it expects the waiting state.
  Lua("engine_Sound('STOP', 'MUSIC')");
  engine.Tick(16);
  EXPECT_EQ(engine.GetState(1, 9), ssWaiting);
  Lua("engine_Sound('CLEAR', 'MUSIC')");
  EXPECT_EQ(engine.GetCurrentFile(1), "");
}

TEST_F(LuaSound, SoundLengthInMilliseconds) {
  // 12000 frames at 8000 a second are 1.5 seconds. The path is quoted for Lua, as it is pasted
  // into the script as source text.
  Tone("long.wav", 12000);
  const std::string name = LuaQuote(dir.File("long.wav"));
  EXPECT_EQ(EvalLuaString("engine_SoundLength(" + name + ")"), "1500");
}

// ParamCount includes the service and the channel, so ADD needs 7 and PLAY 6. The report shows
// service, channel and the wrong mute text in capitals, however the script wrote them. A level of
// 0 is refused like a text, which is read as -1.
TEST_F(LuaSound, FaultsEndTheGameWithTheirTexts) {
  struct Case {
    const char* statement;
    const char* report;
  } cases[] = {
      {"engine_Sound('VOLUME', 'MUSIC', '0')",
       "engine_Sound fault - wrong level value. Volume=0; Service: VOLUME, Channel: MUSIC, ParamCount= 3"},
      {"engine_Sound('VOLUME', 'MUSIC', 'loud')",
       "engine_Sound fault - wrong level value. Volume=-1; Service: VOLUME, Channel: MUSIC, ParamCount= 3"},
      {"engine_Sound('start', 'voices')",
       "engine_Sound fault - incorrect channel; Service: START, Channel: VOICES, ParamCount= 2"},
      {"engine_Sound('MUTE', 'MUSIC', 'maybe')",
       "engine_Sound fault - incorrect param - \"MAYBE\"; Service: MUTE, Channel: MUSIC, ParamCount= 3"},
      {"engine_Sound('ADD', 'MUSIC', 'a.wav', '0', '0', '')",
       "engine_Sound fault - be shy of params; Service: ADD, Channel: MUSIC, ParamCount= 6"},
      {"engine_Sound('PLAY', 'MUSIC', 'a.wav', '0', '0')",
       "engine_Sound fault - be shy of params; Service: PLAY, Channel: MUSIC, ParamCount= 5"},
      {"engine_Sound('ADD', 'MUSIC', 'a.wav', 'x', '0', '', '0')",
       "engine_Sound fault - incorrect fadein time; Service: ADD, Channel: MUSIC, ParamCount= 7"},
      {"engine_Sound('PLAY', 'MUSIC', 'a.wav', '0', '-1', '')",
       "engine_Sound fault - incorrect fadeout time; Service: PLAY, Channel: MUSIC, ParamCount= 6"},
      {"engine_Sound('SING', 'MUSIC')",
       "engine_Sound fault - incorrect service; Service: SING, Channel: MUSIC, ParamCount= 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::FirstReport([&] { Lua(c.statement); }), c.report) << c.statement;
}

// A sound file the readers refuse is reported at the script's call that
// plays it, once, naming the file and the reason; the game goes on, and the
// ticks after say nothing more.
TEST_F(LuaSound, ARefusedFileIsReportedAtThePlayCallWithItsNameAndReason) {
  const Bytes whole = PcmWav(1, 8000, 16, AsBytes(Sine(1, 8000, 8000, 300, 8000)));
  // The first half keeps the header, which still announces all 16000 bytes of sound data, so the
  // data seems to run past the end.
  WriteFile(dir.File("half.wav"), whole.substr(0, whole.size() / 2));
  const std::string report =
      "Sound file refused: \"" + dir.File("half.wav") + "\": the sound data runs past the end of the file";
  const struct {
    const char* statement;
    uint8_t stream;  // the music channel's state after the call, 0 for the interface
  } cases[] = {
      {"engine_Sound('PLAY', 'MUSIC', 'half.wav', '0', '0', '')", 1},
      {"engine_Sound('ADD', 'MUSIC', 'half.wav', '0', '0', '', '0') engine_Sound('START', 'MUSIC')", 1},
      {"engine_PlaySound('half.wav', 'interface')", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    // The assignment shares the chunk with the call, so it runs only if the report did not end the
    // script. It is set back to nil below, or the next case could pass on the old value.
    EXPECT_EQ(vltest::Reports([&] { Lua(std::string(c.statement) + " wentOn = 1"); }), std::vector<std::string>{report});
    EXPECT_EQ(EvalLuaString("wentOn"), "1");
    Lua("wentOn = nil");
    if (c.stream) { EXPECT_NE(engine.GetState(1, 9), ssPlaying); }
    EXPECT_EQ(vltest::Reports([&] {
                for (int i = 0; i < 5; ++i) engine.Tick(100);
              }),
              std::vector<std::string>{});
  }
}

TEST_F(LuaSound, WithSoundOffTheSilentEngineAnswers) {
  // The gag replaces the engine only behind the global pointer. The fixture's engine stays as it
  // was, and its music volume of 0 proves that the calls did not get through to it.
  TSoundGag gag;
  SoundEngine() = &gag;
  Lua("engine_Sound('VOLUME', 'MUSIC', '80') engine_Sound('PLAY', 'MUSIC', 'x.wav', '0', '0', '') "
      "engine_PlaySound('x.wav', 'interface') ok = 1");
  EXPECT_EQ(EvalLuaString("ok"), "1");
  EXPECT_FLOAT_EQ(engine.GetVolume(1), 0.0f);
}

// What the reference's row of engine_Sound quotes of a file that is not there
// is what the log gets: for PLAY the play's line, for ADD the add's line and
// the fault line; each with the channel and the file's path filled in.
TEST_F(LuaSound, AMissingFileIsLoggedAsTheReferenceQuotes) {
  const std::string reference = vltest::ReadFile(vltest::SourceDir() + "/docs/script-functions.md");
  const size_t row = reference.find("| `engine_Sound(service, channel, ...)`");
  ASSERT_NE(row, std::string::npos) << "no row of engine_Sound in the reference";
  // Cuts the table row out of the text. If it is the last line without a line break, find gives
  // npos and substr simply runs to the end.
  const std::string text = reference.substr(row, reference.find('\n', row) - row);
  // The quoted text of the reference that starts so, the channel and path filled in.
  const auto quoted = [&](const std::string& start) {
    const size_t at = text.find("\"" + start);
    if (at == std::string::npos) return std::string();
    std::string q = text.substr(at + 1, text.find('"', at + 1) - at - 1);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<channel>", "Music"}, {"<path>", dir.File("gone.ogg")}})
      if (const size_t hole = q.find(from); hole != std::string::npos) q.replace(hole, from.size(), to);
    return q;
  };
  std::vector<std::string> lines;
  engine.SetLogCallback([&](const std::string& line) { lines.push_back(line); });
  const struct {
    const char* call;
    std::string first;
  } cases[] = {
      {"engine_Sound('PLAY', 'MUSIC', 'gone.ogg', '0', '0', '')", quoted("ERR SoundEngine.Play fault")},
      {"engine_Sound('ADD', 'MUSIC', 'gone.ogg', '0', '0', '', '0')", quoted("ERR SoundEngine.Add fault")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_NE(c.first, "") << "the reference quotes no such line";
    // Emptied before every call, so that front() is the first line this call logged. Lines after
    // it are not compared.
    lines.clear();
    Lua(c.call);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first);
  }
}
