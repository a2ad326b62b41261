// Mesh types and space-object patterns. A mesh type describes one kind of
// ship or space object apart from any instance (model, icon, shield, jets,
// effects, slots, physics values and their ranges). Types live in "mesh" and
// are built by the scripts' updateMeshToEngine the first time a name is
// looked up. Space-object patterns ("spaceobj") inherit from one another by
// name and link a mesh type.
#pragma once
#include <string>
#include <vector>

#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"

// {2AF89218-F74F-4CF8-9AB4-F9F4EF890725}
constexpr TGUID IID_IGameMeshedObject = {0x2AF89218, 0xF74F, 0x4CF8, {0x9A, 0xB4, 0xF9, 0xF4, 0xEF, 0x89, 0x07, 0x25}};

// An object of the world with a mesh type.
class IGameMeshedObject : public virtual IEngineObject {
 public:
  virtual TBaseGameObject* GetMesh() const = 0;

 protected:
  ~IGameMeshedObject() = default;
};

// The mesh type of an object: asked through IGameMeshedObject, else the
// value of its "mesh" link. Null when it has none.
TBaseGameObject* MeshTypeOf(TBaseGameObject* object);

// The class of "mesh": a name not there yet is built once by the scripts.
class TGameMeshTable : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMeshTable)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  // The type of that name; a missing one is asked of "updateMeshToEngine"
  // (the name handed over as a string), then looked up again. Null when the
  // scripts did not build it.
  TBaseGameObject* Find(const std::string& name) const override;

 private:
  // The names whose building runs now: looking them up again meanwhile does
  // not start the script a second time.
  mutable std::vector<std::string> building_;
};

// The physics values of a mesh type, as the physics unit reads them.
class TGamePhysicParams : public TBaseGameObjectList {
  VL_GAME_CLASS(TGamePhysicParams)
 public:
  TGamePhysicParams(const std::string& name, TBaseGameObject* parent);
  explicit TGamePhysicParams(TBlank b);

 private:
  void MakeChildren();
};

class TGameMesh : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMesh)
 public:
  TGameMesh(const std::string& name, TBaseGameObject* parent);
  explicit TGameMesh(TBlank b);
  // Spawns the destroy effects of the object's own mesh type and answers the
  // longest effect time in seconds; nothing and 0 with "poorfx" set. The
  // first argument only names the table in reports.
  static float spawnDestroyFx(TBaseGameObject* meshType, TBaseGameObject* object);

 private:
  void MakeChildren();
};

class TGameMeshCilinder : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMeshCilinder)
 public:
  TGameMeshCilinder(const std::string& name, TBaseGameObject* parent);
  explicit TGameMeshCilinder(TBlank b);

 private:
  void MakeChildren();
};

class TGameMeshFlare : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMeshFlare)
 public:
  TGameMeshFlare(const std::string& name, TBaseGameObject* parent);
  explicit TGameMeshFlare(TBlank b);

 private:
  void MakeChildren();
};

class TGameMeshNozzle : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMeshNozzle)
 public:
  TGameMeshNozzle(const std::string& name, TBaseGameObject* parent);
  explicit TGameMeshNozzle(TBlank b);

 private:
  void MakeChildren();
};

// A link to a mesh type by name: its link table is "mesh".
class TGameMeshLink : public TGameObjectLinkParam {
  VL_GAME_CLASS(TGameMeshLink)
 public:
  TGameMeshLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameMeshLink(TBlank b);
};

// {0E54EF59-4461-4F48-94E3-767979F6C7B2}
constexpr TGUID IID_ISpaceObjectPattern = {0x0E54EF59, 0x4461, 0x4F48, {0x94, 0xE3, 0x76, 0x79, 0x79, 0xF6, 0xC7, 0xB2}};

class ISpaceObjectPattern : public virtual IEngineObject {
 public:
  // Spawns an object of the pattern under parent with the name.
  virtual void Spawn(TBaseGameObject* parent, const std::string& name) = 0;

 protected:
  ~ISpaceObjectPattern() = default;
};

// A template of space objects in "spaceobj": at its first "created" tick it
// copies the values of its "parent" pattern (unless "default") and links the
// mesh type named by "spacemodel".
class TGameSpaceObjectPattern : public TBaseGameObjectList, public ISpaceObjectPattern {
  VL_GAME_CLASS(TGameSpaceObjectPattern)
 public:
  TGameSpaceObjectPattern(const std::string& name, TBaseGameObject* parent);
  explicit TGameSpaceObjectPattern(TBlank b);
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void onCreatedSOFunc(TEngineObject* eventObj, TEngineObject* eventData);
  // Spawning from a pattern creates nothing.
  void Spawn(TBaseGameObject*, const std::string&) override {}

  TGameObjectStringParam* parentName = nullptr;
  TGameMeshLink* mesh = nullptr;
  TGameObjectStringParam* spacemodel = nullptr;
  TonCreated* onCreatedSO = nullptr;

 private:
  void MakeChildren();
};

// Registers the classes above by name for the scripts.
void RegisterMeshClasses();
