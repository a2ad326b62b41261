// Visual effects of game objects. An effect link names an effect template,
// an owner object and a helper, and starts or stops one effect object that
// spawns the effect at that helper of the owner's render unit. Destruction
// effects are effect objects that wait before spawning; a wreck is one that
// also gets a mesh and a physics unit, drifts, and is destroyed in turn.
#pragma once
#include <string>

#include "game/ge_effects.h"
#include "game/ge_mesh.h"
#include "game/ge_sceneobject.h"
#include "platform/d3dx9math.h"

// True when the settings ask for poor effects ("poorfx" set and not 0).
bool PoorFx();

class TGameObjectFxLink : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectFxLink)
 public:
  TGameObjectFxLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectFxLink(TBlank b);
  // Resolves the template "fx.<fx>.hex" into "fxPointer".
  virtual void onCreatedFunc(TEngineObject*, TEngineObject*);
  virtual void startFx();
  void stopFx();
  bool IsRunning() const { return fxLink->Value() != nullptr; }
  void Destroy() override;
  // Handed out by its pool as one made anew: its "onCreated" fires at the
  // next tick of the "created" list.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;

  TGameObjectStringParam* fx = nullptr;
  TGameObjectLinkParam* objId = nullptr;
  TGameObjectStringParam* helperId = nullptr;
  TGameObjectFreeLink* fxLink = nullptr;
  TonCreated* onCreated = nullptr;
  TGameObjectFreeLink* fxPointer = nullptr;

 private:
  void MakeChildren();
};

// A damage effect of a ship: shown while the gauge "param" is at or below
// "procent" per cent of its max.
class TGameObjectDamageFxLink : public TGameObjectFxLink {
  VL_GAME_CLASS(TGameObjectDamageFxLink)
 public:
  TGameObjectDamageFxLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectDamageFxLink(TBlank b);
  TGameObjectSubParam* procent = nullptr;
  TGameObjectStringParam* param = nullptr;

 private:
  void MakeChildren();
};

// A list of effect links of a ship, switched together.
class TGameObjectFxLinkList : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectFxLinkList)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  // Nothing with poor effects; every link of the list must be exactly a
  // TGameObjectFxLink. Starts the links not running / stops the running ones,
  // each owned by the list's owner.
  static void enableAllFx(TBaseGameObject* list);
  static void DisableAllFx(TBaseGameObject* list);
};

// One spawned visual effect at a helper of its owner's render unit; destroyed
// when its render unit dies.
class TGameObjectFx : public TBaseGameSceneObject {
  VL_GAME_CLASS(TGameObjectFx)
 public:
  TGameObjectFx(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectFx(TBlank b);
  void onCreatedFunc(TEngineObject*, TEngineObject*) override { CreateBru(); }
  void onDestroyedFunc(TEngineObject*, TEngineObject*) override { Destroy(); }
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  virtual void CreateBru();
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Destroy() override;

  TGameObjectStringParam* fxId = nullptr;
  TGameObjectFreeLink* fxLink = nullptr;
  TGameObjectStringParam* helperId = nullptr;
  TGameObjectLinkParam* objId = nullptr;
  TGameObjectFreeLink* hexId = nullptr;

 private:
  void MakeChildren();
  TBaseRenderUnit* spawned_ = nullptr;  // the effect unit it spawned, until that goes
};

// A destroy-effect entry of a mesh type: its effect starts "time" seconds
// after the destruction.
class TDestroyFxLink : public TGameObjectFxLink {
  VL_GAME_CLASS(TDestroyFxLink)
 public:
  TDestroyFxLink(const std::string& name, TBaseGameObject* parent);
  explicit TDestroyFxLink(TBlank b);
  void startFx() override;
  TGameObjectSubParam* time = nullptr;
};

// A wreck entry of a mesh type: read by the mesh's destruction; it cannot be
// started itself.
class TDestroyFxAbandonedLink : public TGameObjectFxLink {
  VL_GAME_CLASS(TDestroyFxAbandonedLink)
 public:
  TDestroyFxAbandonedLink(const std::string& name, TBaseGameObject* parent);
  explicit TDestroyFxAbandonedLink(TBlank b);
  void onCreatedFunc(TEngineObject*, TEngineObject*) override {}
  void startFx() override;
  TGameMeshLink* mesh = nullptr;
  TGameObjectSubParam* time = nullptr;
  TGameObjectSubParam* lifetime = nullptr;

 private:
  void MakeChildren();
};

// An effect object that spawns "time" seconds after its creation.
class TGameObjectDestroyFx : public TGameObjectFx {
  VL_GAME_CLASS(TGameObjectDestroyFx)
 public:
  TGameObjectDestroyFx(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectDestroyFx(TBlank b);
  void onCreatedFunc(TEngineObject*, TEngineObject*) override;
  virtual void onEndTimeFunc(TEngineObject*, TEngineObject*) { CreateBru(); }
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;

  TGameObjectSubParam* time = nullptr;
  TGameEvent* onEndTime = nullptr;
  TGameTimeEffect* timer = nullptr;

 protected:
  // A timed effect in "effects" firing the event after the seconds.
  TGameTimeEffect* AddTimer(const std::string& name, TGameEvent* fires, float seconds);

 private:
  void MakeChildren();
};

// A wreck: after "time" it is placed at its object's matrix with a mesh and
// a physics unit, drifts for "lifetime", then is destroyed with the destroy
// effects of its own mesh type and deleted after their longest delay.
class TAbandonedDestroyFx : public TGameObjectDestroyFx, public IGameMeshedObject {
  VL_GAME_CLASS(TAbandonedDestroyFx)
 public:
  TAbandonedDestroyFx(const std::string& name, TBaseGameObject* parent);
  explicit TAbandonedDestroyFx(TBlank b);
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void CreateBru() override;
  void onCreatedFunc(TEngineObject*, TEngineObject*) override;
  void onEndTimeFunc(TEngineObject*, TEngineObject*) override;
  void onDestroyedFunc(TEngineObject*, TEngineObject*) override;
  void onDeletedFunc(TEngineObject*, TEngineObject*) { Destroy(); }
  TBaseGameObject* GetMesh() const override { return dynamic_cast<TBaseGameObject*>(mesh->getValue()); }

  TGameMeshLink* mesh = nullptr;
  TGameObjectSubParam* lifetime = nullptr;
  TGameEvent* onDeleted = nullptr;
  TGameObjectIntParam* isDeleted = nullptr;

 private:
  void MakeChildren();
  // Where the destroyed object was when its wreck was made: the wreck goes
  // there if the object is gone by the time it is due.
  D3DXMATRIX leftAt_;
  bool hasLeftAt_ = false;
};

void RegisterFxLinkClasses();
