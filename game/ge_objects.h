// The named game object tree mirrored to Lua and the game lists the core ticks.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/eClasses.h"

class TBaseGameObjectList;

class TBaseGameObject : public TEngineObject {
 public:
  TBaseGameObject(const std::string& name, TBaseGameObjectList* parent);
  const char* ClassName() const override { return "TBaseGameObject"; }
  const std::string& Name() const { return name_; }
  TBaseGameObjectList* Parent() const { return parent_; }
  // The per-tick operation of the game lists.
  virtual void Tick(float dt) { (void)dt; }

 private:
  std::string name_;
  TBaseGameObjectList* parent_;
};

class TBaseGameObjectList : public TBaseGameObject {
 public:
  using TBaseGameObject::TBaseGameObject;
  const char* ClassName() const override { return "TBaseGameObjectList"; }
  void AddChild(TBaseGameObject* child) { children_.push_back(child); }
  void RemoveChild(TBaseGameObject* child);
  TBaseGameObject* Find(const std::string& name) const;
  const std::vector<TBaseGameObject*>& Children() const { return children_; }
  // Ticks the children in order.
  void Tick(float dt) override;

 private:
  std::vector<TBaseGameObject*> children_;
};

#define VL_GAME_LIST(cls)                                             \
  class cls : public TBaseGameObjectList {                            \
   public:                                                            \
    using TBaseGameObjectList::TBaseGameObjectList;                   \
    const char* ClassName() const override { return #cls; }           \
  };

VL_GAME_LIST(TGlobalObjects)
VL_GAME_LIST(TGameSystem)
VL_GAME_LIST(TGamePartsList)
VL_GAME_LIST(TGameObjects)
VL_GAME_LIST(tDeletedObjects)
VL_GAME_LIST(tTickedObjects)
VL_GAME_LIST(TPackedObjects)
VL_GAME_LIST(TGameLinkersManager)
VL_GAME_LIST(TGameScene)
VL_GAME_LIST(TGameTaskSequences)
VL_GAME_LIST(TGameMeshTable)
VL_GAME_LIST(TCameraPlayer)
VL_GAME_LIST(TGameTargetedObjects)
VL_GAME_LIST(TGameDetectors)
#undef VL_GAME_LIST

// The settings table "ini": named text parameters saved in "new.cfg".
class tGameIniTable : public TBaseGameObjectList {
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  const char* ClassName() const override { return "tGameIniTable"; }
  std::string GetParam(const std::string& name) const;
  void SetParam(const std::string& name, const std::string& value) { params_[name] = value; }
  void Load() {}
  void ApplyCommandLine() {}
  void Save() {}

 private:
  std::map<std::string, std::string> params_{{"playerProfile", ""}, {"defaultInterface", ""}};
};

class TGameConstants : public TBaseGameObjectList {
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  const char* ClassName() const override { return "TGameConstants"; }
};

class TPlayerSettings : public TBaseGameObjectList {
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  const char* ClassName() const override { return "TPlayerSettings"; }
  std::string curSave;
};

class TPlayer : public TBaseGameObjectList {
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  const char* ClassName() const override { return "TPlayer"; }
  void loadDefProfile() {}
};

// The root "_G" of the game object tree.
TGlobalObjects*& GameRoot();
// A child of "_G" by name, or null.
TBaseGameObject* GameList(const std::string& name);
