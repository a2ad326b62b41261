// Camera tracks: recorded camera flights kept in the object tree under
// "cameraPlayer", which scripts record, edit, save, load and play. A track
// holds numbered points (eye, direction, up and timing); playing chains the
// points of one or more tracks, in number order, into the way nodes of the
// camera's spline flight. "doTask" describes one cut-scene shot that
// "startTask" plays. Chaining runs as a loop: the point and track callbacks
// fire in order, but a long track never nests one call per point.
#pragma once
#include <string>
#include <vector>

#include "game/ge_events.h"
#include "physics/CA_Components.h"

class TCameraPlayer;
class TCameraTrack;

// A list whose entries a loaded file may add: entries missing here are made
// of the entry class (entries of other classes in the file are skipped).
class TCameraEntryList : public TBaseGameObjectList {
  VL_GAME_CLASS(TCameraEntryList)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  void SetEntryClass(const std::string& cls) { entryClass_ = cls; }
  const std::string& EntryClass() const { return entryClass_; }
  void ReadMirror(lua_State* L, int index) override;

 private:
  std::string entryClass_;
};

class TCameraTaskPoint : public TBaseGameObjectList {
  VL_GAME_CLASS(TCameraTaskPoint)
 public:
  TCameraTaskPoint(const std::string& name, TBaseGameObject* parent);
  explicit TCameraTaskPoint(TBlank b);
  // The track whose "points" hold this point, or null.
  TCameraTrack* Track() const;
  TWayNode WayNode() const;

  TGameEvent* callback = nullptr;
  TGameObjectStringParam* pointName = nullptr;
  TGameObjectIntParam* num = nullptr;
  TGameObjectVectorParam *position = nullptr, *direction = nullptr, *upvector = nullptr;
  TGameObjectSubParam* moveTime = nullptr;
  TGameObjectStringParam* directionObj = nullptr;
  TGameObjectIntParam* useSpline = nullptr;
  TGameObjectSubParam* speed = nullptr;
  TGameObjectIntParam* useVelocity = nullptr;

 private:
  void MakeChildren();
  // Appends the next point, or at the end point fires the track's callback.
  void OnAppended();
};

class TCameraTrack : public TBaseGameObjectList {
  VL_GAME_CLASS(TCameraTrack)
 public:
  TCameraTrack(const std::string& name, TBaseGameObject* parent);
  explicit TCameraTrack(TBlank b);
  TCameraPlayer* Player() const;
  // The live points in number order.
  std::vector<TCameraTaskPoint*> SortedPoints() const;
  TCameraTaskPoint* SelectedPoint() const;
  // The point numbered next above num, or null.
  TCameraTaskPoint* NextPoint(int32_t num) const;
  // The points in order, kept for the chain that Play starts.
  void ForgetChainOrder() { chainOrder_.clear(); }
  // Chains the points from one to the other into the player's way nodes;
  // the "to" point numbered below the "from" point is reported.
  void Play(TCameraTaskPoint* from, TCameraTaskPoint* to);
  // From the lowest to the highest numbered point; an empty track is reported.
  void Play();

  TGameEvent* callback = nullptr;
  TGameObjectStringParam* trackName = nullptr;
  TGameObjectIntParam* num = nullptr;
  TCameraEntryList* points = nullptr;
  TGameObjectStringParam* curPoint = nullptr;
  TGameObjectStringParam* endPoint = nullptr;
  TGameObjectIntParam* pointCounter = nullptr;

 private:
  void MakeChildren();
  // Plays the next track unless this is the player's end track.
  void OnPlayed();
  std::vector<TCameraTaskPoint*> chainOrder_;
};

// The description of one cut-scene shot ("doTask"): the keys the game camera
// reads are added by scripts.
class TCameraTaskPoint2 : public TBaseGameObjectList {
  VL_GAME_CLASS(TCameraTaskPoint2)
 public:
  TCameraTaskPoint2(const std::string& name, TBaseGameObject* parent);
  explicit TCameraTaskPoint2(TBlank b);
  TGameEvent* onDone = nullptr;

 private:
  void MakeChildren();
};

class TCameraPlayer : public TBaseGameObjectList, public ISplineEndCallback {
  VL_GAME_CLASS(TCameraPlayer)
 public:
  TCameraPlayer(const std::string& name, TBaseGameObject* parent);
  explicit TCameraPlayer(TBlank b);
  // Arguments: action, then its parameter (see the actions in the .cpp).
  int Execute(lua_State* L) override;
  // Its file is a track: its event texts call the handlers declared for tracks.
  DataFileKind FileKind() const override { return DataFileKind::kTrack; }

  // The live tracks in number order.
  std::vector<TCameraTrack*> SortedTracks() const;
  void PlayTracks(TCameraTrack* from, TCameraTrack* to);
  void PlayTracks();
  void Stop();
  void Clear();
  // "load": the tracks of the file in place of those held. A file that is
  // refused (ReadDataFile) is reported and the tracks held stay.
  // "save": the player with its tracks into the file.
  // A track is saved and loaded at any name inside the game's data folder
  // (the data root or a folder in it), by its name and with every link
  // followed; any other name is refused with a report, and nothing is
  // written or read.
  void Load(const std::string& file);
  void Save(const std::string& file);
  // The camera's place into the point, and the point selected.
  void Record(TCameraTaskPoint* point);
  // The point's place onto the camera, and the point selected.
  void Show(TCameraTaskPoint* point);
  // One way node more, then the point's callback fires.
  void Append(TCameraTaskPoint* point);
  // The point or the track goes next in the chain; the chain runs as a loop.
  void ChainPoint(TCameraTaskPoint* point);
  void ChainTrack(TCameraTrack* track);
  // The spline flight ended: the "callback" event fires.
  void OnSplineEnd() override;

  const TWayNodeArray& WayNodes() const { return nodes_; }
  bool Playing() const { return playing_; }

  TCameraTaskPoint2* doTask = nullptr;
  TGameEvent *startTask = nullptr, *endTasks = nullptr, *newCallback = nullptr;
  TCameraEntryList* tracks = nullptr;
  TGameObjectStringParam* curTrack = nullptr;
  TGameObjectStringParam* endTrack = nullptr;
  TGameObjectIntParam* trackCounter = nullptr;
  TGameEvent* callback = nullptr;
  TGameObjectIntParam* loop = nullptr;

 private:
  void MakeChildren();
  void RunChain();
  void NewPoint(const std::string& trackName);
  TCameraTrack* TrackNamed(const std::string& name);
  TWayNodeArray nodes_;
  bool playing_ = false;
  bool chaining_ = false;
  TCameraTaskPoint* nextPoint_ = nullptr;
  TCameraTrack* nextTrack_ = nullptr;
};

void RegisterCameraTrackClasses();
