/*
 * Keeps camera tracks made of numbered points, lets scripts edit, load and save them, and plays
 * them as one spline on the game camera. PlayTracks first gathers way nodes: the player appends a
 * point and fires its callback, which queues the next point by num or, at the track's end point,
 * fires the track's callback, which queues the next track. RunChain works through that queue in a
 * loop, and the finished node list then goes to the camera. The end of the spline comes back
 * through OnSplineEnd and the player's callback, which stops or loops. The parameters curTrack,
 * endTrack, curPoint and endPoint hold names, so tracks and points are found by name when needed.
 */
#include "game/ge_camtracks.h"

#include "core/DataEventText.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/ge_system.h"
#include "core/local.h"
#include "core/misc.h"
#include "game/ge_camera.h"
#include "game/ge_lookups.h"
#include "game/ge_services.h"

namespace fs = std::filesystem;

namespace {

TGameObjectIntParam* IntParam(const char* n, TBaseGameObject* p, int32_t v = 0) {
  auto* param = new TGameObjectIntParam(n, p);
  param->setValue(v);
  return param;
}
TGameObjectSubParam* FloatParam(const char* n, TBaseGameObject* p, float v = 0) {
  auto* param = new TGameObjectSubParam(n, p);
  param->setValue(v);
  return param;
}

D3DXVECTOR3 ParamVector(const TGameObjectVectorParam* v) {
  D3DXVECTOR3 r;
  v->getValue(r.x, r.y, r.z);
  return r;
}
void SetVector(TGameObjectVectorParam* v, const D3DXVECTOR3& r) { v->setValue(r.x, r.y, r.z); }

// The live children of a list of class T.
template <class T>
std::vector<T*> LiveEntries(const TBaseGameObject* list) {
  // The result is a separate vector of pointers the list still owns, so a caller such as Clear can
  // destroy entries without walking the list's own children. Children of other classes are
  // skipped.
  std::vector<T*> out;
  if (!list || !list->Children()) return out;
  for (TBaseGameObject* c : *list->Children())
    if (auto* t = dynamic_cast<T*>(c); t && !t->IsDeleted()) out.push_back(t);
  return out;
}

template <class T>
void SortByNum(std::vector<T*>& v) {
  // The sort is stable, so entries with equal num keep their order in the list.
  std::stable_sort(v.begin(), v.end(), [](T* a, T* b) { return a->num->Value() < b->num->Value(); });
}

}  // namespace

// ---- Entry lists ----

void TCameraEntryList::ReadMirror(lua_State* L, int index) {
  // The index must not be relative to the stack top, because the pushes below would shift what it
  // refers to.
  if (!entryClass_.empty() && lua_istable(L, index)) {
    // The table entries of the entry class that this list lacks, in the
    // order of their names.
    std::vector<std::string> keys;
    // Three slots are the key, its value and the field name pushed for the lookup.
    lua_checkstack(L, 3);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
        // As Lua reads it; a metamethod's error makes the entry none of the class.
        lua_pushliteral(L, "engineType");
        // With the field name on top, the entry's table lies one below it. After the lookup the
        // field's value is at -1, the table at -2 and the key at -3.
        GetTableField(L, lua_gettop(L) - 1, nullptr);
        if (LuaArgText(L, -1) == entryClass_) keys.push_back(LuaArgText(L, -3));
        lua_pop(L, 1);
      }
      // The value is popped and the key stays, since lua_next continues from the key on top of the
      // stack.
      lua_pop(L, 1);
    }
    // Lua gives table keys in no fixed order, so sorting makes the creation order repeatable.
    // Creation also waits until the walk of the table is over.
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys)
      if (!Find(key))
        if (const TGameClass* cls = FindGameClass(entryClass_)) cls->create(key, this);
  }
  // The base class reads the table last, when the entries made above are already children of this
  // list.
  TBaseGameObjectList::ReadMirror(L, index);
}

// ---- Points ----

TCameraTaskPoint::TCameraTaskPoint(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TCameraTaskPoint::TCameraTaskPoint(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// Both constructors come here, so a named point and a blank one have the same children and
// defaults: spline and velocity use on, speed 100.
void TCameraTaskPoint::MakeChildren() {
  callback = Part(new TGameEvent("callback", this));
  pointName = Part(Text("name", this));
  num = Part(IntParam("num", this));
  position = Part(new TGameObjectVectorParam("position", this));
  direction = Part(new TGameObjectVectorParam("direction", this));
  upvector = Part(new TGameObjectVectorParam("upvector", this));
  moveTime = Part(FloatParam("moveTime", this));
  directionObj = Part(Text("directionObj", this));
  useSpline = Part(IntParam("useSpline", this, 1));
  speed = Part(FloatParam("speed", this, 100));
  useVelocity = Part(IntParam("useVelocity", this, 1));
  callback->SetCallback([this](TEngineObject*, TEngineObject*) { OnAppended(); });
}

TCameraTrack* TCameraTaskPoint::Track() const {
  // A point sits in its track's "points" list, so the track is two parents up. A point held
  // anywhere else has no track and gets null.
  return Parent() ? dynamic_cast<TCameraTrack*>(Parent()->Parent()) : nullptr;
}

TWayNode TCameraTaskPoint::WayNode() const {
  TWayNode n;
  n.position = ParamVector(position);
  n.direction = ParamVector(direction);
  n.up = ParamVector(upvector);
  n.moveTime = moveTime->Value();
  n.speed = speed->Value();
  // The low byte alone is kept, so 256 becomes 0. The velocity switch below is stricter and is on
  // just for the value 1.
  n.useSpline = static_cast<uint8_t>(useSpline->Value() & 0xFF);
  n.useSpeed = useVelocity->Value() == 1;
  // The object's name is resolved while the node list is built, not when the spline reaches this
  // point.
  if (!directionObj->Value().empty()) n.directionObject = SceneUnitOf(directionObj->Value());
  return n;
}

// Runs when the point's callback fires after its node was appended. It queues a successor and
// appends nothing itself.
void TCameraTaskPoint::OnAppended() {
  TCameraTrack* track = Track();
  TCameraPlayer* player = track ? track->Player() : nullptr;
  if (!player) return;
  // The end is recognised by name, not by num. The track's callback then decides whether another
  // track follows.
  if (Name() == track->endPoint->Value()) {
    track->callback->Event();
    return;
  }
  if (TCameraTaskPoint* next = track->NextPoint(num->Value())) player->ChainPoint(next);
}

// ---- Tracks ----

TCameraTrack::TCameraTrack(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TCameraTrack::TCameraTrack(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TCameraTrack::MakeChildren() {
  callback = Part(new TGameEvent("callback", this));
  trackName = Part(Text("name", this));
  num = Part(IntParam("num", this));
  points = Part(new TCameraEntryList("points", this));
  points->SetEntryClass("TCameraTaskPoint");
  points->SetDefaultChildClass("TCameraTaskPoint");
  curPoint = Part(Text("curPoint", this));
  endPoint = Part(Text("endPoint", this));
  pointCounter = Part(IntParam("pointCounter", this));
  callback->SetCallback([this](TEngineObject*, TEngineObject*) { OnPlayed(); });
}

TCameraPlayer* TCameraTrack::Player() const {
  // As with points, the player is two parents up, above its "tracks" list.
  return Parent() ? dynamic_cast<TCameraPlayer*>(Parent()->Parent()) : nullptr;
}

std::vector<TCameraTaskPoint*> TCameraTrack::SortedPoints() const {
  std::vector<TCameraTaskPoint*> v = LiveEntries<TCameraTaskPoint>(points);
  SortByNum(v);
  return v;
}

TCameraTaskPoint* TCameraTrack::SelectedPoint() const {
  // The selection is a stored name, so it can outlive its point; a missing or deleted point counts
  // as no selection.
  if (curPoint->Value().empty()) return nullptr;
  auto* p = dynamic_cast<TCameraTaskPoint*>(points->Find(curPoint->Value()));
  return p && !p->IsDeleted() ? p : nullptr;
}

TCameraTaskPoint* TCameraTrack::NextPoint(int32_t after) const {
  // A chain looks the next point up in the order taken when it started.
  const std::vector<TCameraTaskPoint*> sorted = chainOrder_.empty() ? SortedPoints() : std::vector<TCameraTaskPoint*>{};
  const std::vector<TCameraTaskPoint*>& order = chainOrder_.empty() ? sorted : chainOrder_;
  // Finds the first point whose num is strictly greater, by a binary search that relies on the
  // order being sorted by num. With nums 0, 10 and 30, a search after 10 gives 30 and one after 30
  // gives null.
  auto it = std::upper_bound(order.begin(), order.end(), after,
                             [](int32_t n, const TCameraTaskPoint* p) { return n < p->num->Value(); });
  return it == order.end() ? nullptr : *it;
}

void TCameraTrack::Play(TCameraTaskPoint* from, TCameraTaskPoint* to) {
  TCameraPlayer* player = Player();
  if (!player || !from || !to) return;
  player->curTrack->setValue(Name());
  // Equal nums pass, so a track of a single point plays from that point to itself.
  if (to->num->Value() < from->num->Value()) {
    ReportError("TCameraTrack.play error", "mhl");
    return;
  }
  endPoint->setValue(to->Name());
  // The order is taken before the first point is queued, so the steps of this chain need not sort
  // again. The player drops it when the chain ends.
  chainOrder_ = SortedPoints();
  player->ChainPoint(from);
}

void TCameraTrack::Play() {
  const std::vector<TCameraTaskPoint*> v = SortedPoints();
  // An empty track queues no point, so its callback does not fire and the chain goes no further
  // from here.
  if (v.empty()) {
    ReportError("TCameraTrack.play error: empty track", "mhl");
    return;
  }
  Play(v.front(), v.back());
}

void TCameraTrack::OnPlayed() {
  TCameraPlayer* player = Player();
  // The name stored by PlayTracks marks the last track; after it nothing is queued and RunChain
  // ends.
  if (!player || Name() == player->endTrack->Value()) return;
  // Tracks come sorted, so the first with a greater num is the next one to play.
  for (TCameraTrack* t : player->SortedTracks())
    if (t->num->Value() > num->Value()) {
      player->ChainTrack(t);
      return;
    }
}

// ---- The cut-scene shot ----

TCameraTaskPoint2::TCameraTaskPoint2(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TCameraTaskPoint2::TCameraTaskPoint2(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TCameraTaskPoint2::MakeChildren() {
  onDone = Part(new TGameEvent("onDone", this));
  onDone->SetCallback([](TEngineObject*, TEngineObject*) {});
}

// ---- The player ----

TCameraPlayer::TCameraPlayer(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TCameraPlayer::TCameraPlayer(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TCameraPlayer::MakeChildren() {
  doTask = Part(new TCameraTaskPoint2("doTask", this));
  startTask = Part(new TGameEvent("startTask", this));
  endTasks = Part(new TGameEvent("endTasks", this));
  newCallback = Part(new TGameEvent("newCallback", this));
  tracks = Part(new TCameraEntryList("tracks", this));
  tracks->SetEntryClass("TCameraTrack");
  tracks->SetDefaultChildClass("TCameraTrack");
  curTrack = Part(Text("curTrack", this));
  endTrack = Part(Text("endTrack", this));
  trackCounter = Part(IntParam("trackCounter", this));
  callback = Part(new TGameEvent("callback", this));
  loop = Part(IntParam("loop", this));
  // The cut-scene shot is separate from the tracks: the children of doTask describe it and
  // newCallback is handed over as its end event.
  startTask->SetCallback([this](TEngineObject*, TEngineObject*) {
    if (GameCamera()) GameCamera()->StartCutScene(doTask, newCallback);
  });
  endTasks->SetCallback([](TEngineObject*, TEngineObject*) {
    if (GameCamera()) GameCamera()->StopCutScene();
  });
  newCallback->SetCallback([](TEngineObject*, TEngineObject*) {});
  // The engine's own text: a file may hold it whatever the game declares.
  static const char* const kNewPointCallback = "camera.callback()";
  AllowEngineEventText(DataFileKind::kTrack, kNewPointCallback);
  newCallback->event->setValue(kNewPointCallback);
  // The end of a playback: stop, or play again from the start.
  callback->SetCallback([this](TEngineObject*, TEngineObject*) {
    // Stop comes first because it empties the node list and leaves spline mode; the loop then
    // builds its nodes afresh, so edits made during playback take effect.
    Stop();
    if (loop->Value() == 1) PlayTracks();
  });
}

std::vector<TCameraTrack*> TCameraPlayer::SortedTracks() const {
  std::vector<TCameraTrack*> v = LiveEntries<TCameraTrack>(tracks);
  SortByNum(v);
  return v;
}

TCameraTrack* TCameraPlayer::TrackNamed(const std::string& name) {
  auto* t = dynamic_cast<TCameraTrack*>(tracks->Get(name));
  return t && !t->IsDeleted() ? t : nullptr;
}

void TCameraPlayer::ChainPoint(TCameraTaskPoint* point) {
  // While a chain runs, this just leaves the point for RunChain's loop to pick up. Called from
  // outside, it starts the loop and returns once the chain is finished.
  nextPoint_ = point;
  if (!chaining_) RunChain();
}

void TCameraPlayer::ChainTrack(TCameraTrack* track) {
  nextTrack_ = track;
  if (!chaining_) RunChain();
}

// Each step appends one point (whose callback names the next) or plays one
// track (which names its first point), so the depth stays the same however
// long the tracks are.
void TCameraPlayer::RunChain() {
  chaining_ = true;
  while (nextPoint_ || nextTrack_) {
    if (TCameraTaskPoint* p = nextPoint_) {
      // The slot is emptied before Append, because the point's callback may fill it with the next
      // point. Clearing it afterwards would lose that point and end the chain early.
      nextPoint_ = nullptr;
      Append(p);
    } else {
      TCameraTrack* t = nextTrack_;
      nextTrack_ = nullptr;
      t->Play();
    }
  }
  chaining_ = false;
  // The kept orders hold pointers to points that may be added to, renumbered or destroyed later,
  // so they last no longer than the chain.
  for (TCameraTrack* t : LiveEntries<TCameraTrack>(tracks)) t->ForgetChainOrder();
}

void TCameraPlayer::Append(TCameraTaskPoint* point) {
  // The node goes in before the event, which keeps the nodes in the order the points were chained.
  nodes_.push_back(point->WayNode());
  point->callback->Event();
}

void TCameraPlayer::PlayTracks(TCameraTrack* from, TCameraTrack* to) {
  if (!from || !to) return;
  if (to->num->Value() < from->num->Value()) {
    ReportError("TCameraPlayer.playTracks", "mhl");
    return;
  }
  // The end track must be set before chaining, as OnPlayed compares against it. Nodes left by an
  // earlier run are dropped for the same start.
  endTrack->setValue(to->Name());
  nodes_.clear();
  // Outside a running chain this call returns with the nodes collected, so the list is complete
  // when PlaySpline receives it below.
  ChainTrack(from);
  TGameCamera* camera = GameCamera();
  if (!camera) return;
  // Free look is left before spline mode begins; Stop undoes these in reverse and turns free look
  // on again.
  camera->ResetFreeLookMode();
  camera->BeginSplineMode();
  // Set before PlaySpline, so if the end were reported from inside that call, the false written by
  // Stop would stand.
  playing_ = true;
  camera->PlaySpline(nodes_, this);
  camera->ResumeSpline();
}

void TCameraPlayer::PlayTracks() {
  if (playing_) Stop();
  const std::vector<TCameraTrack*> v = SortedTracks();
  if (v.empty()) {
    ReportError("TCameraPlayer.playTracks error", "mhl");
    return;
  }
  // The whole set is played, from the lowest num to the highest.
  PlayTracks(v.front(), v.back());
}

void TCameraPlayer::OnSplineEnd() { callback->Event(); }

void TCameraPlayer::Stop() {
  // An empty curTrack means nothing has been played or chosen, and the camera's mode is left
  // alone. The name is not cleared here, so a later Stop acts again.
  if (curTrack->Value().empty()) return;
  if (TGameCamera* camera = GameCamera()) {
    camera->HaltSpline();
    camera->EndSplineMode();
    camera->SetFreeLookMode();
  }
  playing_ = false;
  nodes_.clear();
}

void TCameraPlayer::Clear() {
  // Stop has to run while curTrack still holds its name, since it returns at once on an empty one.
  // That is why the name is cleared last.
  Stop();
  for (TCameraTrack* t : LiveEntries<TCameraTrack>(tracks)) t->Destroy();
  loop->setValue(0);
  curTrack->setValue("");
}

void TCameraPlayer::Record(TCameraTaskPoint* point) {
  GameWorldServices().showCameraPoint(point->num->Value());
  // These values are stored if there is no game camera, giving a usable pose instead of unset
  // numbers.
  D3DXVECTOR3 eye(0, 0, 0), dir(1, 0, 0), up(0, 0, 1);
  if (TGameCamera* camera = GameCamera()) {
    camera->GetPosition(eye);
    camera->GetDirection(dir);
    camera->GetUpVector(up);
  }
  SetVector(point->position, eye);
  SetVector(point->direction, dir);
  SetVector(point->upvector, up);
  point->moveTime->setValue(1);
  // The recorded point becomes its track's selection, so the next new point is inserted after it.
  if (TCameraTrack* track = point->Track()) track->curPoint->setValue(point->Name());
}

void TCameraPlayer::Show(TCameraTaskPoint* point) {
  GameWorldServices().showCameraPoint(point->num->Value());
  if (TGameCamera* camera = GameCamera()) {
    camera->SetPosition(ParamVector(point->position));
    camera->SetDirection(ParamVector(point->direction));
    camera->SetUpVector(ParamVector(point->upvector));
  }
  if (TCameraTrack* track = point->Track()) track->curPoint->setValue(point->Name());
}

void TCameraPlayer::NewPoint(const std::string& trackName) {
  TCameraTrack* track = TrackNamed(trackName);
  if (!track) return;
  // Read before the new point exists, because Record below moves the selection to that point.
  TCameraTaskPoint* selected = track->SelectedPoint();
  auto* point = new TCameraTaskPoint("point_", track->points);
  point->MakeUniqueName();
  point->pointName->setValue(point->Name());
  point->num->setValue(track->pointCounter->Value());
  // Nums go up in tens, and the counter advances even when the point is then inserted elsewhere.
  track->pointCounter->setValue(track->pointCounter->Value() + 10);
  if (selected) {
    // Inserted after the selected point: the points from there on move up by 10.
    const int32_t at = selected->num->Value() + 10;
    for (TCameraTaskPoint* p : track->SortedPoints())
      if (p != point && p->num->Value() >= at) p->num->setValue(p->num->Value() + 10);
    point->num->setValue(at);
  }
  Record(point);
}

namespace {
// The game's data folder, as reports name it.
std::string DataFolderName() {
  // An empty root means the current folder, and one trailing slash is cut, so "data/" is named
  // "data".
  if (DataRoot.empty()) return ".";
  return DataRoot.back() == '/' ? DataRoot.substr(0, DataRoot.size() - 1) : DataRoot;
}

// Whether a track file lies inside the game's data folder, by its name and
// with every link on the way followed (the file's own link too: a read never
// follows one out).
bool TrackPlace(const std::string& file) {
  const fs::path root = DataFolderName(), path(file);
  // An empty name, or one ending in a slash such as "tracks/", has no file part and is refused
  // before the folder tests.
  return !file.empty() && path.has_filename() && PathNamedInside(root, path.parent_path()) &&
         PathResolvesInside(root, path.parent_path()) && PathResolvesInside(root, path);
}
}  // namespace

// A track file may be another player's: read in place of the tracks held,
// as one load, so a refused one leaves them as they were.
void TCameraPlayer::Load(const std::string& file) {
  std::string why;
  if (!TrackPlace(file)) {
    why = VisibleText(ReportExcerpt(file)) + ": not read: a track is read only inside the data folder " +
          DataFolderName();
  } else {
    // The load begins before Clear, so that Undo also covers the tracks Clear destroys. Clear
    // stops a running playback as well.
    TTreeLoad load;
    Clear();
    if (ReadDataFile(file, why)) return;
    load.Undo();
  }
  ReportError("TCameraPlayer.load error: the tracks were not loaded: " + why, "");
}

void TCameraPlayer::Save(const std::string& file) {
  std::string why;
  if (!TrackPlace(file))
    why = VisibleText(ReportExcerpt(file)) + ": not written: a track is written only inside the data folder " +
          DataFolderName();
  else if (WriteDataFile(file, why))
    return;
  ReportError("TCameraPlayer.save error: the tracks were not saved: " + why, "");
}

// Actions: newTrack, newPoint, overwrite, delPoint, nextPoint, prevPoint,
// play, stop, pause, save, load, freeFly.
int TCameraPlayer::Execute(lua_State* L) {
  // Index 1 is the object the script calls the method on, so the action is at 2 and its parameter
  // at 3.
  TScriptArgs args(L, "TCameraPlayer.Execute");
  const std::string& action = args.Text(2);
  const std::string& param = args.Text(3);
  if (action == "newTrack") {
    auto* track = new TCameraTrack(param, tracks);
    track->trackName->setValue(param);
    track->num->setValue(trackCounter->Value());
    trackCounter->setValue(trackCounter->Value() + 10);
  } else if (action == "newPoint") {
    NewPoint(param);
  } else if (action == "overwrite" || action == "delPoint") {
    // Both actions work on the selected point of the current track and ignore the parameter;
    // without a selection they do nothing.
    TCameraTrack* track = curTrack->Value().empty() ? nullptr : TrackNamed(curTrack->Value());
    TCameraTaskPoint* point = track ? track->SelectedPoint() : nullptr;
    if (point && action == "overwrite") Record(point);
    if (point && action == "delPoint") {
      point->Destroy();
      // The selection is emptied with the point, so the next new point goes to the end by the
      // counter instead of after a deleted one.
      track->curPoint->setValue("");
    }
  } else if (action == "nextPoint" || action == "prevPoint") {
    const bool next = action == "nextPoint";
    if (next) curTrack->setValue(param);
    TCameraTrack* track = TrackNamed(param);
    if (!track) return 0;
    TCameraTaskPoint* selected = track->SelectedPoint();
    // With nothing selected the search starts outside the range: "nextPoint" finds the lowest num
    // from 0 up and "prevPoint" the highest.
    const int32_t from = selected ? selected->num->Value() : (next ? -1 : INT32_MAX);
    TCameraTaskPoint* found = nullptr;
    for (TCameraTaskPoint* p : track->SortedPoints()) {
      const int32_t n = p->num->Value();
      // In ascending order the next point is the first match and the previous one the last match.
      // With 0, 10 and 20 and 10 selected, they are 20 and 0. Show then selects the point found,
      // so repeated calls step along the track.
      if (next && n > from && !found) found = p;
      if (!next && n < from && n >= 0) found = p;
    }
    if (found) Show(found);
  } else if (action == "play") {
    PlayTracks();
  } else if (action == "stop") {
    Stop();
  } else if (action == "pause") {
  } else if (action == "save") {
    Save(param);
  } else if (action == "load") {
    Load(param);
  } else if (action == "freeFly") {
    if (GameCamera()) GameCamera()->SetFreeLookMode();
    CallScriptFunction("iDesktop.SetMode", "imSpace");
  } else {
    ReportError("TCameraPlayer.Execute error: action- \"" + action + "\" не используется", "mhl");
  }
  return 0;
}

void RegisterCameraTrackClasses() {
  // The point and track names must match those given to SetEntryClass, because ReadMirror looks
  // the class up by that text to create missing entries.
  RegisterGameClass<TCameraTaskPoint>("TCameraTaskPoint");
  RegisterGameClass<TCameraTrack>("TCameraTrack");
  RegisterGameClass<TCameraPlayer>("TCameraPlayer");
}
