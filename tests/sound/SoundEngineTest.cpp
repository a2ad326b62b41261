// The sound engine behind its interface, and the silent engine beside it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "core/eClasses.h"
#include "game/ge_camera.h"
#include "sound/SE_SoundGag.h"
#include "sound/SE_SpaceChannel.h"
#include "sound/SE_StreamChannel.h"
#include "support/TestSupport.h"

using namespace sndtest;

namespace {

// The engine is declared last and so destroyed first, while the lines its log callback writes to
// and the folder of its files still exist.
class Engine : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    engine.SetLogCallback([this](const std::string& t) { lines.push_back(t); });
    ASSERT_EQ(engine.Init(nullptr), 0);
    engine.SetFileFolder(dir.Path() + "/");
    // Drops what was logged while starting up, so that the tests can compare the whole list with
    // their own lines.
    lines.clear();
  }
  void TearDown() override {
    // The sound thread ends before the base class takes its part down, so no step runs during or
    // after that.
    engine.StopThread();
    SoundDeviceTest::TearDown();
  }
  // Writes 8 frames per millisecond at 8000 Hz, 16000 for the default length. The bare name is
  // returned because the engine looks files up in the folder set in SetUp.
  std::string Tone(const std::string& name, int ms = 2000) {
    WriteFile(dir.File(name), PcmWav(1, 8000, 16, AsBytes(Sine(1, 8000, 8 * ms, 300, 8000))));
    return name;
  }
  vltest::TempDir dir;
  std::vector<std::string> lines;
  TSoundEngine engine;
};

// A stream prints −1 as "-1", where std::to_string would give "-1.000000", so the table can hold
// short texts.
std::string Text(float f) {
  std::ostringstream s;
  s << f;
  return s.str();
}

// One call of the interface, its answer as text.
struct Call {
  // The last two fields are the answers expected from TSoundGag and from TSoundEngine, in that
  // order.
  const char* what;
  std::function<std::string(ISoundEngine&)> run;
  const char* silent;
  const char* real;
};

}  // namespace

// The rows run from top to bottom on one engine, so a row added here sees what the rows above it
// have changed. The real engine answers −1 for channels a call does not serve, such as 0 and 9 in
// GetVolume, where the silent one stays at a harmless 0.
TEST_F(Engine, CallsAnsweredByTheSilentAndTheRealEngine) {
  const Call calls[] = {
      {"IsSoundEnabled", [](ISoundEngine& e) { return std::to_string(e.IsSoundEnabled()); }, "0", "1"},
      {"GetVolume(0)", [](ISoundEngine& e) { return Text(e.GetVolume(0)); }, "0", "-1"},
      {"GetVolume(7) after Init", [](ISoundEngine& e) { return Text(e.GetVolume(7)); }, "0", "0"},
      {"GetVolume(9)", [](ISoundEngine& e) { return Text(e.GetVolume(9)); }, "0", "-1"},
      {"GetState(1, 0)", [](ISoundEngine& e) { return std::to_string(e.GetState(1, 0)); }, "3", "0"},
      {"GetState(7, 3)", [](ISoundEngine& e) { return std::to_string(e.GetState(7, 3)); }, "3", "3"},
      {"GetCurrentFile(6)", [](ISoundEngine& e) { return e.GetCurrentFile(6); }, "", "--"},
      {"GetCurrentFile(1)", [](ISoundEngine& e) { return e.GetCurrentFile(1); }, "", ""},
      {"GetLoop(1)", [](ISoundEngine& e) { return std::to_string(e.GetLoop(1)); }, "0", "0"},
      {"GetPlayingCount(7)", [](ISoundEngine& e) { return std::to_string(e.GetPlayingCount(7)); }, "0", "0"},
      {"GetPlayingCount(1)", [](ISoundEngine& e) { return std::to_string(e.GetPlayingCount(1)); }, "0", "-1"},
      {"GetReserved", [](ISoundEngine& e) { return std::to_string(e.GetReserved()); }, "0", "0"},
      {"SetMute(8)", [](ISoundEngine& e) { return std::to_string(e.SetMute(8, true)); }, "0", "-1"},
      {"SetMute(1)", [](ISoundEngine& e) { return std::to_string(e.SetMute(1, false)); }, "0", "0"},
      {"Add missing", [](ISoundEngine& e) { return std::to_string(e.Add(6, "none.wav", 0, 0, "", false)); }, "0",
       "-1"},
      {"GetSelf", [](ISoundEngine& e) { return std::to_string(e.GetSelf() != nullptr); }, "0", "1"},
      {"GetStatus",
       [](ISoundEngine& e) { return e.GetStatus().substr(0, 16); }, "Sound is disable", "Sound Engine Sta"},
      {"GetLog(0)", [](ISoundEngine& e) { return e.GetLog(0); }, "Sound is disable", ""},
      {"GetSpacePlayingCount",
       [](ISoundEngine& e) {
         // The preset text tells an untouched string from one that was written: the silent engine
         // leaves it alone, the real one puts its count there.
         std::string t = "kept";
         e.GetSpacePlayingCount(t);
         return t;
       },
       "kept", "0"},
      {"Play3DSound link",
       [](ISoundEngine& e) {
         auto* controller = new TEngineObject;
         // A value that is not null and is never followed. The first digit of the answer is 1 only
         // if the call has cleared the link, which both engines must do even though no sound
         // starts. The second digit, 0, says that no null subscriber was hung on the controller.
         ISoundObjectController* link = reinterpret_cast<ISoundObjectController*>(1);
         e.Play3DSound(7, 0, 0, 100, 1, controller, &link);
         const std::string r = std::to_string(link == nullptr) + std::to_string(controller->IsSubscriber(nullptr));
         // The answer is put together before this, since the controller may not be read once it is
         // freed. The failed call has not taken it over.
         controller->Free();
         return r;
       },
       "10", "10"},
      {"Enum(6) of nothing",
       [](ISoundEngine& e) {
         // The entry put in beforehand has to survive: Enum of an empty channel adds nothing and
         // does not clear the caller's list.
         std::vector<std::string> l{"x"};
         e.Enum(6, &l);
         return std::to_string(l.size());
       },
       "1", "1"},
  };
  TSoundGag gag;
  for (const Call& c : calls) {
    EXPECT_EQ(c.run(gag), c.silent) << c.what;
    EXPECT_EQ(c.run(engine), c.real) << c.what;
  }
  // Kept out of the table because the running thread moves the real counter on, so only its lower
  // bound can be checked.
  EXPECT_GE(engine.GetThreadCounter(), 0);
  EXPECT_EQ(gag.GetThreadCounter(), -1);
}

// Two further calls add no line, so a game running without sound does not fill its log. Init still
// answers 0 like a success.
TEST(SilentEngine, TellsItsLogCallbackOnceThatSoundIsOff) {
  TSoundGag gag;
  std::vector<std::string> got;
  gag.SetLogCallback([&](const std::string& t) { got.push_back(t); });
  gag.Stop(0);
  gag.Clear(0);
  EXPECT_EQ(got, std::vector<std::string>{"Sound is disable"});
  EXPECT_EQ(gag.Init(nullptr), 0);
  EXPECT_EQ(gag.GetState(1, 0), 3);
}

TEST_F(Engine, InitLeavesSpaceMutedAtZeroAndTheOthersWithOneSecondFades) {
  EXPECT_TRUE(engine.IsActive());
  EXPECT_TRUE(engine.Space()->IsMuted());
  EXPECT_EQ(engine.Space()->GetMuteTime(), 2000);
  for (uint8_t c = 1; c <= 5; ++c) EXPECT_EQ(engine.Stream(c)->GetMuteTime(), 1000);
  EXPECT_EQ(engine.Interface()->GetMuteTime(), 1000);
  EXPECT_EQ(engine.Stream(1)->Name(), "Music");
  EXPECT_EQ(engine.Stream(5)->Name(), "Dialog");
}

// Channel 0 addresses the channels together, with exceptions for Space: Stop and SetMuteTime pass
// it by, while SetVolume and Clear reach it. The hum loops, so it cannot end by itself and blur
// the count after Stop.
TEST_F(Engine, ChannelZeroReachesSpaceOnlyWhereItShould) {
  const int32_t id = engine.Add(7, Tone("hum.wav"), 0, 0, "", true);
  ASSERT_EQ(id, 0);
  engine.SetMute(7, false);
  EXPECT_EQ(engine.Play3DSound(7, id, 0, 1000, 1, nullptr, nullptr), 0);
  engine.Stop(0);
  EXPECT_EQ(engine.GetPlayingCount(7), 1);
  engine.SetMuteTime(0, 300);
  EXPECT_EQ(engine.Space()->GetMuteTime(), 2000);
  EXPECT_EQ(engine.Stream(2)->GetMuteTime(), 300);
  engine.SetVolume(0, 0.5f);
  // The saved volume is read because Space is still fading up from its mute and no tick has run,
  // so its live volume does not show the new value yet.
  EXPECT_FLOAT_EQ(engine.Space()->GetSavedVolume(), 0.5f);
  engine.SetMute(0, true);
  EXPECT_TRUE(engine.Stream(3)->IsMuted());
  engine.Clear(0);
  EXPECT_EQ(engine.Space()->GetCount(), 0);
  EXPECT_EQ(engine.GetPlayingCount(7), 0);
}

// The calls stand in the order of the expected lines. SetLoop on channel 2 is allowed and must log
// nothing, and since the lists are compared whole, one line too many fails as well.
TEST_F(Engine, FaultsGoToTheLogWithTheirTexts) {
  engine.SetLoop(4, true);
  EXPECT_FALSE(engine.GetLoop(4));
  engine.SetLoop(2, true);
  EXPECT_TRUE(engine.GetLoop(2));
  engine.Start(8);
  engine.Clear(8);
  engine.Start(9);  // no display name beyond 8
  engine.Enum(1, nullptr);
  engine.SetMaxPlayCount(6, 3);
  engine.PlaySound(1, 2);
  const std::string full = dir.File("none.wav");
  // A missing file is logged but answers 0, while a file that exists answers −1 on this channel
  // below. A caller cannot tell a missing file by the result alone.
  EXPECT_EQ(engine.Play(6, "none.wav", 0, 0, ""), 0);
  Tone("t.wav");
  EXPECT_EQ(engine.Play(6, "t.wav", 0, 0, ""), -1);
  EXPECT_EQ(engine.Play3DSound(6, 0, 1, 2, 1, nullptr, nullptr), -1);
  // This one call logs two lines, first with "SoundID=" and then with "ID=", whereas the same call
  // on Interface logs one.
  EXPECT_EQ(engine.Play3DSound(7, 4, 1, 2, 1, nullptr, nullptr), -1);
  const std::vector<std::string> expected = {
      "ERR SoundEngine.SetLoop fault. Channel=Battle, loop=True",
      "ERR SoundEngine.Start fault. Channel=Unknow",
      "MSG SoundEngine.Clear fault. Channel=Unknow",
      "ERR SoundEngine.Start fault. Channel=",
      "MSG SoundEngine.Enum fault. Channel= Music",
      "ERR SoundEngine.SetMaxPlayCount fault. Channel=Interface, MaxCount=3)",
      "ERR SoundEngine.PlaySound fault. Channel=Music, ID=2",
      "ERR SoundEngine.Play fault. File not found. Channel=Interface, Filename=" + full,
      "ERR SoundEngine.Play fault. Channel=Interface, Filename=" + dir.File("t.wav"),
      "ERR SoundEngine.Play3DSound fault. Channel=Interface, ID=0, MinDist=1, MaxDist=2",
      "ERR SoundEngine.Play3DSound fault. Channel=Space, SoundID=4, MinDist=1, MaxDist=2",
      "ERR SoundEngine.Play3DSound fault. Channel=Space, ID=4, MinDist=1, MaxDist=2",
  };
  EXPECT_EQ(lines, expected);
}

// The fault line of a file that is not there ends with that, not with the
// result of a load that never happened.
TEST_F(Engine, AddingAMissingFileLogsTwoLinesThatSayItIsNotFound) {
  // A stream channel, Interface and Space, which keep their sounds in different ways but have to
  // report alike.
  const struct {
    uint8_t channel;
    const char* name;
  } cases[] = {{1, "Music"}, {6, "Interface"}, {7, "Space"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    EXPECT_EQ(engine.Add(c.channel, "gone.wav", 10, 20, "x()", true), -1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ERR SoundEngine.Add fault - file not found: " + dir.File("gone.wav"));
    EXPECT_EQ(lines[1], std::string("ERR SoundEngine.Add fault. Channel=") + c.name + ", FileName=" +
                            dir.File("gone.wav") +
                            ", FadeIn=10, FadeOut=20, CallBack=\"x()\", Loop=True, file not found");
  }
}

// A stream channel answers 0 and makes the file its current one. Interface gives each file an id
// in the order of adding and returns the old id for a file it knows. Space numbers its own files
// from 0, whatever Interface holds. Channel 0 is refused, since a file needs one definite channel.
TEST_F(Engine, AddReturnsIdsByChannel) {
  EXPECT_EQ(engine.Add(1, Tone("m.wav"), 0, 0, "", false), 0);
  EXPECT_EQ(engine.GetCurrentFile(1), dir.File("m.wav"));
  EXPECT_EQ(engine.Add(0, "m.wav", 0, 0, "", false), -1);
  EXPECT_EQ(engine.Add(6, Tone("a.wav"), 0, 0, "", false), 0);
  EXPECT_EQ(engine.Add(6, Tone("b.wav"), 0, 0, "", false), 1);
  EXPECT_EQ(engine.Add(6, "a.wav", 0, 0, "", false), 0);
  EXPECT_EQ(engine.PlaySound(6, 1), 0);
  std::vector<std::string> files;
  engine.Enum(6, &files);
  EXPECT_EQ(files, (std::vector<std::string>{dir.File("a.wav"), dir.File("b.wav")}));
  EXPECT_EQ(engine.Add(7, "a.wav", 0, 0, "", false), 0);
}

TEST_F(Engine, TheLogKeepsTheNewestHundredLines) {
  for (int i = 1; i <= 101; ++i) engine.Log("MSG line " + std::to_string(i));
  const std::string all = engine.GetLog(500);
  std::vector<std::string> got;
  // Each line ends in "#R": the loop cuts the text before the mark and goes on two characters
  // behind it.
  for (size_t p = 0, q; (q = all.find("#R", p)) != std::string::npos; p = q + 2) got.push_back(all.substr(p, q - p));
  ASSERT_EQ(got.size(), 100u);
  EXPECT_NE(got.front().find(" MSG line 101"), std::string::npos) << got.front();
  EXPECT_NE(got.back().find(" MSG line 2"), std::string::npos) << got.back();
  // Two lines with their two marks of two characters each, hence the 4.
  EXPECT_EQ(engine.GetLog(2).size(), got[0].size() + got[1].size() + 4);
  EXPECT_EQ(lines.size(), 101u) << "every line also goes to the callback";
}

// Six frames add up to 96 ms and still wait. The seventh makes 112, which is past the interval,
// and the counter goes back to 0 without carrying a remainder over.
TEST_F(Engine, CommitsWhenMoreThanTheIntervalHasPassed) {
  for (int frame = 1; frame <= 6; ++frame) engine.Tick(16);
  EXPECT_EQ(engine.CommitCounter(), 96);
  engine.Tick(16);
  EXPECT_EQ(engine.CommitCounter(), 0);
}

// The device plays a stream in real time whatever the game's speed-up: at
// five times the speed (frames of 16 ms that give the game 80) a looping
// theme of 400 ms fades in over its 100 ms and ends once, when 400 ms of
// frames have played, before it starts again.
TEST_F(Engine, AStreamThemePlaysWholeOnceAtFiveTimesTheSpeed) {
  TStreamSoundChannel* music = engine.Stream(1);
  std::vector<std::string> ends;
  music->SetEndScriptCallback([&ends](const std::string& s) { ends.push_back(s); });
  music->SetLoop(true);
  ASSERT_EQ(engine.Play(1, Tone("theme.wav", 400), 100, 100, "ended()"), 0);
  // The first number is the game's time, the second the real time of the frame. After these five
  // frames the game has counted 400 ms, the whole theme, but the device has played only 80.
  for (int frame = 1; frame <= 5; ++frame) engine.Tick(80, 16);
  EXPECT_NEAR(music->FadeLevel(), 0.8f, 1e-4f) << "80 ms of a 100 ms fade-in";
  for (int frame = 6; frame <= 24; ++frame) engine.Tick(80, 16);
  EXPECT_TRUE(ends.empty()) << "384 ms of 400 played";
  EXPECT_EQ(music->RemainingMs(), 16);
  // The 25th frame completes 25 × 16 = 400 ms. By the game's clock 2000 ms have gone by, which
  // would have ended the theme five times.
  engine.Tick(80, 16);
  EXPECT_EQ(ends, std::vector<std::string>{"ended()"});
  EXPECT_EQ(music->RemainingMs(), 400) << "the theme starts again whole";
  EXPECT_EQ(music->GetState(), ssPlaying);
}

// The channel's clock keeps the fractions of the frames: at 60 frames a
// second (16.67 ms each, 16 whole ones for the game) a theme of 2010 ms is
// half faded in after 15 frames and ends on frame 121, at 2016.7 ms played,
// not on frame 126, as whole milliseconds would have it.
TEST_F(Engine, AStreamThemeEndsOnTimeAtSixtyFramesASecond) {
  constexpr float kFrameMs = 1000.0f / 60.0f;
  TStreamSoundChannel* music = engine.Stream(1);
  std::vector<std::string> ends;
  music->SetEndScriptCallback([&ends](const std::string& s) { ends.push_back(s); });
  ASSERT_EQ(engine.Play(1, Tone("theme.wav", 2010), 500, 100, "ended()"), 0);
  for (int frame = 1; frame <= 15; ++frame) engine.Tick(16, kFrameMs);
  // Whole milliseconds would give 15 × 16 = 240 ms and a level of 0.48, far outside the tolerance.
  EXPECT_NEAR(music->FadeLevel(), 0.5f, 1e-4f) << "250 ms of a 500 ms fade-in";
  for (int frame = 16; frame <= 120; ++frame) engine.Tick(16, kFrameMs);
  EXPECT_TRUE(ends.empty()) << "2000 ms of 2010 played";
  engine.Tick(16, kFrameMs);
  EXPECT_EQ(ends, std::vector<std::string>{"ended()"});
  // Without a loop the channel falls back to waiting after the end script, unlike the looping
  // theme above.
  EXPECT_EQ(music->GetState(), ssWaiting);
}

// The stream channels are listed by name and not by number: Music is channel 1 but comes fourth.
// Space follows last in a shorter form and says "Playing" even with nothing loaded, and Interface
// has no line.
TEST_F(Engine, StatusLinesInTheirOrder) {
  engine.SetVolume(1, 1.0f);
  EXPECT_EQ(engine.GetStatus(),
            "Sound Engine Status: #RAmbience Waiting, Vol=0, File=, FIT=0, FOT=0#R"
            "Battle Waiting, Vol=0, File=, FIT=0, FOT=0#RDialog Waiting, Vol=0, File=, FIT=0, FOT=0#R"
            "Music Waiting, Vol=1, File=, FIT=0, FOT=0#RRadio Waiting, Vol=0, File=, FIT=0, FOT=0#R"
            "Space: Playing, Vol=0#R");
}

TEST_F(Engine, TheSoundThreadStepsAndStops) {
  // The argument is a value of the thread's counter to wait for, not a number of further steps.
  engine.WaitThreadSteps(2);
  EXPECT_GE(engine.GetThreadCounter(), 2);
  // Stopped, the thread has ended: a second stop finds nothing to wait for.
  EXPECT_EQ(engine.StopThread(), 0);
  // Taken after the first stop: the counter must stand still from here on. TearDown stops the
  // thread once more, so repeated stops have to be harmless.
  const int32_t n = engine.GetThreadCounter();
  EXPECT_EQ(engine.StopThread(), 0);
  EXPECT_EQ(engine.GetThreadCounter(), n);
}

// The folder is stored in spite of the fault, so later file names are still built from it.
TEST_F(Engine, AMissingFileFolderIsLoggedAndKept) {
  engine.SetFileFolder(dir.File("nowhere/"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ERR TSoundEngine.SetFileFolder fault: Directory not exists - \"" + dir.File("nowhere/") + "\"");
  EXPECT_EQ(engine.GetFileFolder(), dir.File("nowhere/"));
}

// A plain TEST without the device fixture, so Init fails. The calls after it must still return,
// and StopThread must answer 0 although no thread was started.
TEST(EngineWithoutDevice, StaysInactiveAndAnswersSafely) {
  TSoundEngine e;
  EXPECT_EQ(e.Init(nullptr), -1);
  EXPECT_FALSE(e.IsActive());
  EXPECT_EQ(e.Add(6, "x.wav", 0, 0, "", false), -1);
  e.Tick(16);
  e.Stop(0);
  e.Clear(0);
  e.Start(1);
  EXPECT_EQ(e.GetVolume(1), 0.0f);
  EXPECT_EQ(e.GetState(1, 9), 0);
  EXPECT_EQ(e.StopThread(), 0);
}

// Names are found whatever their case, and an unknown name gives 8, the number whose own name is
// "Unknow". Past 8 the second form of SoundGroupName leaves the caller's string as it was.
TEST(SoundGroups, NamesAndNumbers) {
  EXPECT_EQ(SoundGroupByName("music"), 1);
  EXPECT_EQ(SoundGroupByName("Space"), 7);
  EXPECT_EQ(SoundGroupByName("ALL"), 0);
  EXPECT_EQ(SoundGroupByName("voices"), 8);
  EXPECT_EQ(SoundGroupName(6), "Interface");
  EXPECT_EQ(SoundGroupName(8), "Unknow");
  std::string kept = "kept";
  SoundGroupName(9, kept);
  EXPECT_EQ(kept, "kept");
}

TEST_F(Engine, TheGameCameraTickPlacesTheListener) {
  // The camera gets no engine passed in and finds it through this global. It is cleared right
  // after the tick, because the engine belongs to the fixture and does not outlive it.
  SoundEngine() = &engine;
  TGameCamera camera;
  camera.Init();
  camera.SetPosition({1, 2, 3});
  camera.SetDirection({0, 0, -1});
  camera.SetUpVector({0, 1, 0});
  camera.Tick(16);
  SoundEngine() = nullptr;
  // The listener's placement waits for a commit. A tick of 200 ms is longer than the interval, so
  // this single one brings it to the device.
  engine.Tick(200);  // commits
  D3DVECTOR p{}, front{}, top{}, v{};
  ASSERT_EQ(SoundCore()->Listener()->GetPosition(&p), DS_OK);
  SoundCore()->Listener()->GetOrientation(&front, &top);
  SoundCore()->Listener()->GetVelocity(&v);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(front.z, -1);
  // The camera hands its up vector over negated, so +1 arrives as −1, while the view direction
  // keeps its sign.
  EXPECT_EQ(top.y, -1);
  EXPECT_EQ(v.z, 0);  // the camera stood still
}
