// Camera tracks under "cameraPlayer": the script actions that make and edit
// tracks and points, playing them as one spline flight, its timing and end,
// and a long track chained without a call per point on the stack.
#include "support/TestPaths.h"
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "core/Paths.h"
#include "core/VarManager.h"
#include "game/ge_camera.h"
#include "game/ge_camtracks.h"
#include "platform/ReplacingWrite.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using gametest::FirstReport;
using gametest::GameTree;

class CameraTracksTest : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    SpVars().Put("cam.fov", 60.0f);
    savedCamera_ = GameCamera();
    GameCamera() = &game;
    game.Init();
    player = dynamic_cast<TCameraPlayer*>(SystemNode("cameraPlayer"));
    ASSERT_NE(player, nullptr);
    // The game's data folder, with the tracks folder where tracks are written.
    savedRoot_ = DataRoot;
    DataRoot = data.Path() + "/";
    fs::create_directories(data.File("tracks"));
  }
  void TearDown() override {
    DataRoot = savedRoot_;
    GameCamera() = savedCamera_;
    GameTree::TearDown();
  }
  std::string TrackFile(const std::string& name) { return data.File("tracks/" + name); }
  void Act(const std::string& action, const std::string& param = "") {
    Lua("engine_Execute('cameraPlayer', '" + action + "', '" + param + "')");
  }
  // The sample's file functions, and the handler its tracks name.
  void UseSampleFiles(const std::string& handler = "camera = {callback = function() end}") {
    Lua("dofile('" + vltest::SourceDir() + "/sample/game/data/Scripts/files.lua')");
    Lua(handler);
  }
  TCameraTrack* Track(const std::string& name) { return dynamic_cast<TCameraTrack*>(player->tracks->Find(name)); }
  // A point recorded with the camera at p.
  TCameraTaskPoint* PointAt(const std::string& track, const D3DXVECTOR3& p) {
    game.SetPosition(p);
    Act("newPoint", track);
    return Track(track)->SelectedPoint();
  }
  std::vector<int32_t> Numbers(const std::string& track) {
    std::vector<int32_t> out;
    for (TCameraTaskPoint* p : Track(track)->SortedPoints()) out.push_back(p->num->Value());
    return out;
  }

  TGameCamera game;
  TCameraPlayer* player = nullptr;
  TGameCamera* savedCamera_ = nullptr;
  vltest::TempDir data;
  std::string savedRoot_;
};

TEST_F(CameraTracksTest, ANewPointAfterTheSelectedOneTakesTheNextNumberAndMovesTheRestUp) {
  Act("newTrack", "a");
  Track("a")->pointCounter->setValue(10);
  std::vector<TCameraTaskPoint*> points;
  for (float x : {1, 2, 3, 4}) points.push_back(PointAt("a", D3DXVECTOR3(x, 0, 0)));
  EXPECT_EQ(Numbers("a"), (std::vector<int32_t>{10, 20, 30, 40}));
  Track("a")->curPoint->setValue(points[1]->Name());
  TCameraTaskPoint* added = PointAt("a", D3DXVECTOR3(9, 0, 0));
  EXPECT_EQ(added->num->Value(), 30);
  EXPECT_EQ(points[2]->num->Value(), 40);
  EXPECT_EQ(points[3]->num->Value(), 50);
  EXPECT_EQ(Track("a")->curPoint->Value(), added->Name());
  // The point holds the camera's place and a move time of one second.
  float x, y, z;
  added->position->getValue(x, y, z);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(added->moveTime->Value(), 1);
}

TEST_F(CameraTracksTest, PointsAreSteppedThroughShownAndDeleted) {
  Act("newTrack", "a");
  for (float x : {0, 10, 20}) PointAt("a", D3DXVECTOR3(x, 0, 0));
  struct {
    const char* action;
    float eyeX;  // the camera's place after the action
    int32_t selected;
  } const steps[] = {
      {"prevPoint", 10, 10}, {"prevPoint", 0, 0}, {"prevPoint", 0, 0}, {"nextPoint", 10, 10}, {"nextPoint", 20, 20},
  };
  // Start from the last point (20); the camera moves to each point shown.
  game.SetPosition(D3DXVECTOR3(99, 0, 0));
  for (const auto& s : steps) {
    SCOPED_TRACE(s.action);
    Act(s.action, "a");
    D3DXVECTOR3 eye;
    game.GetPosition(eye);
    EXPECT_EQ(eye.x, s.eyeX);
    EXPECT_EQ(Track("a")->SelectedPoint()->num->Value(), s.selected);
  }
  Act("delPoint");
  Tick(0);
  EXPECT_EQ(Numbers("a"), (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(Track("a")->curPoint->Value(), "");
}

TEST_F(CameraTracksTest, PlayChainsTheTracksInNumberOrderIntoOneFlight) {
  Act("newTrack", "b");
  Act("newTrack", "c");
  for (float x : {0, 100}) PointAt("b", D3DXVECTOR3(x, 0, 0));
  for (float x : {200, 300}) PointAt("c", D3DXVECTOR3(x, 0, 0));
  EXPECT_EQ(Track("b")->num->Value(), 0);
  EXPECT_EQ(Track("c")->num->Value(), 10);
  Act("play");
  ASSERT_EQ(player->WayNodes().size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(player->WayNodes()[i].position.x, 100.0f * i);
  EXPECT_TRUE(player->Playing());
  EXPECT_TRUE(game.Camera()->HasMode(CAM_SPLINE));
  EXPECT_EQ(player->curTrack->Value(), "c");
  EXPECT_EQ(player->endTrack->Value(), "c");
  // "pause" changes nothing; "stop" leaves the flight in free look.
  Act("pause");
  EXPECT_TRUE(player->Playing());
  Act("stop");
  EXPECT_FALSE(player->Playing());
  EXPECT_FALSE(game.Camera()->HasMode(CAM_SPLINE));
  EXPECT_TRUE(game.Camera()->HasMode(CAM_FREELOOK));
}

TEST_F(CameraTracksTest, APointWithASpeedOfOneHundredFliesOneHundredUnitsASecond) {
  Act("newTrack", "a");
  TCameraTaskPoint* first = PointAt("a", D3DXVECTOR3(0, 0, 0));
  PointAt("a", D3DXVECTOR3(300, 0, 0));
  first->moveTime->setValue(50);  // not used: the speed is
  Act("play");
  game.Tick(1500);
  D3DXVECTOR3 eye;
  game.GetPosition(eye);
  EXPECT_NEAR(eye.x, 150, 0.01f);
  // At 3 s the flight ends: the player stops and the camera is in free look.
  game.Tick(1600);
  EXPECT_FALSE(player->Playing());
  EXPECT_TRUE(game.Camera()->HasMode(CAM_FREELOOK));
  // With "loop" the flight starts again from its first point.
  player->loop->setValue(1);
  Act("play");
  game.Tick(3100);
  EXPECT_TRUE(player->Playing());
  game.GetPosition(eye);
  EXPECT_NEAR(eye.x, 0, 0.01f);
}

TEST_F(CameraTracksTest, WrongActionsAndRangesAreReported) {
  Act("newTrack", "a");
  Act("newTrack", "b");
  PointAt("a", D3DXVECTOR3(0, 0, 0));
  TCameraTaskPoint* late = PointAt("a", D3DXVECTOR3(10, 0, 0));
  TCameraTaskPoint* early = Track("a")->SortedPoints().front();
  struct {
    const char* what;
    std::function<void()> act;
    const char* report;
  } const cases[] = {
      {"an unknown action", [&] { Act("spin"); }, "TCameraPlayer.Execute error: action- \"spin\" не используется"},
      {"points the wrong way round", [&] { Track("a")->Play(late, early); }, "TCameraTrack.play error"},
      {"an empty track", [&] { Track("b")->Play(); }, "TCameraTrack.play error: empty track"},
      {"tracks the wrong way round", [&] { player->PlayTracks(Track("b"), Track("a")); },
       "TCameraPlayer.playTracks"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstReport(c.act), c.report) << c.what;
  Act("load", "no-such-file.lua");
  Track("a")->Destroy();
  Track("b")->Destroy();
  EXPECT_EQ(FirstReport([&] { Act("play"); }), "TCameraPlayer.playTracks error");
}

// A track file may be another player's: one that is not plain data (code, an
// event text that is more than a call of a script function, a run without
// end, more memory than a data file gets, more nodes than a load may reach,
// no file at all) is refused with its name, the load that cleared the tracks
// held is undone, and nothing of the file ever runs. The sample's own track
// loads and plays.
TEST_F(CameraTracksTest, ATrackFileThatIsNotPlainDataIsRefusedAndTheTracksHeldStay) {
  // The bounds of the nodes and of a loader's memory lowered (the same
  // checks compare), so that passing them is quick.
  TDataFileBounds lowered;
  lowered.nodes = 100'000;
  lowered.loaderBytes = 256u << 20;
  const TDataFileBoundsForTest bounds(lowered);
  UseSampleFiles("flown = 0 camera = {callback = function() flown = flown + 1 end} function setHook() end "
                 "function emptyHook() end fight = {struck = function() end}");
  const vltest::TempDir& dir = data;  // tracks are read inside the game's data folder
  std::ifstream in(vltest::SourceDir() + "/sample/game/data/tracks/intro.lua", std::ios::binary);
  const std::string intro((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string callback = "camera.callback()";
  ASSERT_NE(intro.find(callback), std::string::npos);
  const std::string outside = dir.File("outside.txt");
  std::string writes = intro;
  writes.replace(writes.find(callback), callback.size(), "io.open('" + outside + "', 'a'):write('x')");
  // The saves' handler (the sample declares it for saves only), and the
  // tracks' own given an argument it does not take.
  std::string savesHandler = intro, withArgument = intro;
  savesHandler.replace(savesHandler.find(callback), callback.size(), "fight.struck(tmp[2])");
  withArgument.replace(withArgument.find(callback), callback.size(), "camera.callback(tmp[1])");
  // An event text holding the file's own name (put in where FILE stands):
  // the refusal still starts with the name.
  std::string namesItself = intro;
  namesItself.replace(namesItself.find(callback), callback.size(), "camera.callbaFILE:1: unfinished stringck(1)");
  Act("newTrack", "a");
  PointAt("a", D3DXVECTOR3(1, 2, 3));
  PointAt("a", D3DXVECTOR3(4, 5, 6));
  const struct {
    const char* name;
    const char* text;  // null: no file
    std::string why;
  } cases[] = {
      {"an event text that writes a file", writes.c_str(), "the event text \"io.open("},
      {"the saves' handler", savesHandler.c_str(),
       "the event text \"fight.struck(tmp[2])\" names a function the game does not declare for events read from "
       "tracks"},
      {"a handler given what it does not take", withArgument.c_str(),
       "the event text \"camera.callback(tmp[1])\" gives 1 arguments to a handler that takes 0"},
      {"an event text holding the file's name", namesItself.c_str(), ":1: unfinished stringck(1)\" is not a call"},
      {"code", "io.open('x', 'w') return {}", "attempt to index global 'io'"},
      {"a run without end", "while true do end", "runs too long"},
      {"a string past the memory of a data file",
       "local s = 'x' for i = 1, 31 do s = s .. s end return {trackCounter = s}", "not enough memory"},
      {"no file", nullptr, "cannot be read"},
      {"20,000 nested levels",
       "local t = {} for i = 1, 20000 do t = {engineType = 'TCameraTrack', x = t} end "
       "return {engineType = 'TCameraPlayer', tracks = {a = t}}",
       "nests nodes more than 100 levels deep"},
      {"100,000 track entries",
       "local t = {} for i = 1, 100000 do t['t' .. i] = {engineType = 'TCameraTrack'} end "
       "return {engineType = 'TCameraPlayer', tracks = t}",
       "reaches more than 100000 nodes"},
      {"a table shared down 60 levels",
       "local t = {engineType = 'TCameraTrack'} for i = 1, 60 do t = {engineType = 'TCameraTrack', a = t, b = t} end "
       "return {engineType = 'TCameraPlayer', tracks = {a = t}}",
       "reaches more than 100000 nodes"},
      {"a pipe", "", "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(std::string("track") + std::to_string(&c - cases) + ".lua");
    if (c.text && *c.text) {
      std::string text = c.text;
      if (const size_t at = text.find("FILE:1:"); at != std::string::npos) text.replace(at, 4, file);
      dir.Write(fs::path(file).filename().string(), text);
    }
    if (c.text && !*c.text) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    std::string logged;
    EXPECT_TRUE(vltest::Reports([&] { logged = vltest::FirstLogged([&] { Act("load", file); }); }).empty());
    EXPECT_EQ(logged.rfind("TCameraPlayer.load error: the tracks were not loaded: " + file, 0), 0u) << logged;
    EXPECT_NE(logged.find(c.why), std::string::npos) << logged;
    ASSERT_NE(Track("a"), nullptr);
    EXPECT_EQ(Numbers("a"), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(player->newCallback->event->Value(), callback);
    // The tracks held still play, and the events fire with their own texts.
    EXPECT_EQ(FirstReport([&] { Act("play"); }), "");
    EXPECT_EQ(player->WayNodes().size(), 2u);
    player->OnSplineEnd();
    player->newCallback->Event();
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(Eval("flown"), std::to_string(&c - cases + 1));
  }
  // Plain data with a wrong value, a node of a class the game does not have
  // or one its place cannot hold: the load is refused and undone, so the
  // tracks held stay, and the game goes on.
  const struct {
    const char* text;
    const char* why;
  } wrongs[] = {
      {"return {trackCounter = 'soon'}", "holds a wrong value \"soon\" for trackCounter"},
      {"return {tracks = {b = {engineType = 'TNoSuchClass', c = {engineType = 'TGameEvent'}}}}",
       "holds a node of the unknown class \"TNoSuchClass\""},
      {"return {tracks = {b = {engineType = 'TCameraTrack'}}, trackCounter = {x = 1}}",
       "holds a node x that ->trackCounter->cameraPlayer->_G cannot hold"},
      {"return {tracks = {b = {engineType = 'TCameraTrack', num = 'ten'}}}", "holds a wrong value \"ten\" for tracks.b.num"},
  };
  for (const auto& w : wrongs) {
    SCOPED_TRACE(w.text);
    dir.Write("wrong.lua", w.text);
    std::string wrong;
    EXPECT_TRUE(vltest::Reports([&] { wrong = vltest::FirstLogged([&] { Act("load", dir.File("wrong.lua")); }); })
                    .empty());
    EXPECT_EQ(wrong, "TCameraPlayer.load error: the tracks were not loaded: " + dir.File("wrong.lua") + ": " + w.why);
    ASSERT_NE(Track("a"), nullptr);
    EXPECT_EQ(Numbers("a"), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(Track("b"), nullptr);
    EXPECT_EQ(player->trackCounter->Value(), 10);
  }
  // The sample's own track.
  data.Write("tracks/intro.lua", intro);
  EXPECT_EQ(vltest::FirstLogged([&] { Act("load", TrackFile("intro.lua")); }), "");
  ASSERT_NE(Track("intro"), nullptr);
  EXPECT_EQ(player->newCallback->event->Value(), callback);
  Act("play");
  EXPECT_EQ(player->WayNodes().size(), 5u);
  Lua("flown = 0");
  player->newCallback->Event();
  EXPECT_EQ(Eval("flown"), "1");
}

TEST_F(CameraTracksTest, SavedTracksLoadBackInPlaceOfTheTracksHeld) {
  // What the saved "newCallback" names (a track file may name only the game's handlers).
  UseSampleFiles();
  Act("newTrack", "a");
  PointAt("a", D3DXVECTOR3(5, 6, 7));
  PointAt("a", D3DXVECTOR3(8, 9, 10))->speed->setValue(40);
  Act("save", TrackFile("track.lua"));
  Act("newTrack", "other");
  Act("load", TrackFile("track.lua"));
  Tick(0);
  EXPECT_EQ(Track("other"), nullptr);
  ASSERT_NE(Track("a"), nullptr);
  EXPECT_EQ(Numbers("a"), (std::vector<int32_t>{0, 10}));
  const std::vector<TCameraTaskPoint*> points = Track("a")->SortedPoints();
  float x, y, z;
  points[1]->position->getValue(x, y, z);
  EXPECT_EQ(D3DXVECTOR3(x, y, z), D3DXVECTOR3(8, 9, 10));
  EXPECT_EQ(points[1]->speed->Value(), 40);
  EXPECT_EQ(player->trackCounter->Value(), 10);
}

// A script's "save" and "load" take a track at any name inside the game's
// data folder, as saves and profiles are written only inside theirs: a name
// elsewhere (absolute, out through "..", in the game folder beside the data
// folder, reached by a link from outside the data folder, or through a link
// in it that leads out) is refused with a report naming the file and the
// folder, and nothing is written anywhere or read.
TEST_F(CameraTracksTest, ATrackIsSavedAndLoadedAtAnyNameInsideTheDataFolderOnly) {
  UseSampleFiles();
  vltest::TempDir outer, elsewhere;  // the game folder: the data folder is its "data"
  DataRoot = outer.File("data") + "/";
  const std::string data = outer.File("data"), tracks = outer.File("data/tracks");
  fs::create_directories(tracks);
  fs::create_directories(outer.File("data/profiles"));
  fs::create_symlink(outer.File("data/profiles"), tracks + "/linked");
  fs::create_symlink(elsewhere.Path(), data + "/out");
  fs::create_symlink(data, outer.File("datalink"));
  elsewhere.Write("theirs.lua", "return {}\n");
  fs::create_symlink(elsewhere.File("theirs.lua"), data + "/theirs.lua");
  Act("newTrack", "a");
  PointAt("a", D3DXVECTOR3(1, 2, 3));
  const struct {
    std::string file;
    std::string written;  // where the track lands; "" when refused
  } cases[] = {
      {outer.File("absolute.lua"), ""},
      {tracks + "/../../escape.lua", ""},
      {outer.File("beside.lua"), ""},
      {outer.File("datalink/x.lua"), ""},
      {data + "/out/x.lua", ""},
      {tracks + "/", ""},
      {"", ""},
      {data + "/mytrack.lua", data + "/mytrack.lua"},
      {tracks + "/../x.lua", data + "/x.lua"},
      {data + "/profiles/x.lua", data + "/profiles/x.lua"},
      {tracks + "/linked/y.lua", data + "/profiles/y.lua"},
      {tracks + "/a.lua", tracks + "/a.lua"},
      {tracks + "/./b.lua", tracks + "/b.lua"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string logged = vltest::FirstLogged([&] { Act("save", c.file); });
    if (c.written.empty()) {
      EXPECT_EQ(logged, "TCameraPlayer.save error: the tracks were not saved: " + c.file +
                            ": not written: a track is written only inside the data folder " + data);
      EXPECT_EQ(vltest::FirstLogged([&] { Act("load", c.file); }),
                "TCameraPlayer.load error: the tracks were not loaded: " + c.file +
                    ": not read: a track is read only inside the data folder " + data);
      EXPECT_NE(Track("a"), nullptr);
    } else {
      EXPECT_EQ(logged, "");
      EXPECT_TRUE(fs::is_regular_file(c.written));
      Act("newTrack", "extra");
      EXPECT_EQ(vltest::FirstLogged([&] { Act("load", c.file); }), "");
      EXPECT_EQ(Track("extra"), nullptr);
      EXPECT_NE(Track("a"), nullptr);
    }
  }
  // A folder of the data folder is no track; a track that is a link out of
  // it is neither written nor read, and one that is a link inside it is not
  // written through.
  EXPECT_NE(vltest::FirstLogged([&] { Act("save", tracks); }).find("a folder stands in its place"), std::string::npos);
  EXPECT_EQ(vltest::FirstLogged([&] { Act("save", data + "/theirs.lua"); }),
            "TCameraPlayer.save error: the tracks were not saved: " + data +
                "/theirs.lua: not written: a track is written only inside the data folder " + data);
  EXPECT_EQ(vltest::FirstLogged([&] { Act("load", data + "/theirs.lua"); }),
            "TCameraPlayer.load error: the tracks were not loaded: " + data +
                "/theirs.lua: not read: a track is read only inside the data folder " + data);
  fs::create_symlink(data + "/x.lua", data + "/inside.lua");
  EXPECT_NE(vltest::FirstLogged([&] { Act("save", data + "/inside.lua"); }).find("inside.lua: not written: it is a link"),
            std::string::npos);
  EXPECT_EQ(elsewhere.Read("theirs.lua"), "return {}\n");
  // Nothing but the tracks was written.
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(outer.Path()))
    if (e.is_regular_file() && !e.is_symlink()) files.push_back(fs::relative(e.path(), outer.Path()).string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"data/mytrack.lua", "data/profiles/x.lua", "data/profiles/y.lua",
                                             "data/tracks/a.lua", "data/tracks/b.lua", "data/x.lua"}));
  std::vector<std::string> outside;
  for (const auto& e : fs::directory_iterator(elsewhere.Path())) outside.push_back(e.path().filename().string());
  EXPECT_EQ(outside, std::vector<std::string>{"theirs.lua"});
}

// A track the engine writes reads back whole, however the scripts set it up:
// any event text the game set goes out as it is and comes back as the
// game's own, with no report, and runs; a track of three hundred points
// saves and loads back whole.
TEST_F(CameraTracksTest, ATrackTheEngineWroteReadsBackWholeWithTheGamesOwnTexts) {
  UseSampleFiles("camera = {callback = function() end} TRACKEND = 0 "
                 "function setHook() end function emptyHook() end");
  Act("newTrack", "a");
  PointAt("a", D3DXVECTOR3(5, 6, 7));
  Lua("engine_SetVar('cameraPlayer.callback', 'TRACKEND=TRACKEND+1')");
  EXPECT_EQ(vltest::Reports([&] { Act("save", TrackFile("end.lua")); }), std::vector<std::string>{});
  Lua("engine_SetVar('cameraPlayer.callback', '')");
  EXPECT_EQ(vltest::Reports([&] { Act("load", TrackFile("end.lua")); }), std::vector<std::string>{});
  ASSERT_NE(Track("a"), nullptr);
  EXPECT_EQ(player->callback->event->Value(), "TRACKEND=TRACKEND+1");
  EXPECT_FALSE(player->callback->event->FromFile());
  player->callback->Event();
  EXPECT_EQ(Eval("TRACKEND"), "1");
  EXPECT_EQ(player->newCallback->event->Value(), "camera.callback()");
  // A long track.
  Act("newTrack", "long");
  for (int i = 0; i < 300; ++i) PointAt("long", D3DXVECTOR3(static_cast<float>(i), 1, 2));
  EXPECT_EQ(vltest::FirstLogged([&] { Act("save", TrackFile("long.lua")); }), "");
  Act("load", TrackFile("end.lua"));
  EXPECT_EQ(Track("long"), nullptr);
  EXPECT_EQ(vltest::FirstLogged([&] { Act("load", TrackFile("long.lua")); }), "");
  ASSERT_NE(Track("long"), nullptr);
  const std::vector<TCameraTaskPoint*> points = Track("long")->SortedPoints();
  ASSERT_EQ(points.size(), 300u);
  float x, y, z;
  points[299]->position->getValue(x, y, z);
  EXPECT_EQ(D3DXVECTOR3(x, y, z), D3DXVECTOR3(299, 1, 2));
  // A track past what a data file may hold (a name past its bound) is not
  // written: the save says so, and the file saved before stays whole.
  const std::string longName(kDataNameBytes + 1, 'n');
  Act("newTrack", longName);
  PointAt("long", D3DXVECTOR3(300, 1, 2));
  const std::string refused = vltest::FirstLogged([&] { Act("save", TrackFile("long.lua")); });
  EXPECT_NE(refused.find("TCameraPlayer.save error: the tracks were not saved: " + TrackFile("long.lua") +
                         ": not written: holds a node name of more than 1024 bytes"),
            std::string::npos)
      << refused;
  EXPECT_FALSE(platform::WriteStopped(TrackFile("long.lua")));
  Lua("engine_DelVar('cameraPlayer.tracks." + longName + "')");
  EXPECT_EQ(vltest::FirstLogged([&] { Act("load", TrackFile("long.lua")); }), "");
  ASSERT_NE(Track("long"), nullptr);
  EXPECT_EQ(Track("long")->SortedPoints().size(), 300u);
}

// Plays the track on a thread with a small stack: a call per point would
// overflow it long before the 5000th.
void* PlayOnSmallStack(void* player) {
  static_cast<TCameraPlayer*>(player)->PlayTracks();
  return nullptr;
}

TEST_F(CameraTracksTest, AFiveThousandPointTrackIsChainedWithoutACallPerPoint) {
  Act("newTrack", "long");
  TCameraTrack* track = Track("long");
  for (int i = 0; i < 5000; ++i) {
    auto* p = new TCameraTaskPoint("p" + std::to_string(i), track->points);
    p->num->setValue(i * 10);
    p->position->setValue(static_cast<float>(i), 0, 0);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, PlayOnSmallStack, player), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Every point in number order, as the callbacks chained them.
  ASSERT_EQ(player->WayNodes().size(), 5000u);
  for (int i = 0; i < 5000; i += 499) EXPECT_EQ(player->WayNodes()[i].position.x, static_cast<float>(i));
}

}  // namespace
