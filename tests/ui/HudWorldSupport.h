// A fresh desktop beside a fresh game object tree, for the heads-up widgets
// that follow game objects: scene objects with render units at chosen places,
// and nodes made by class name as the scripts make them.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "render/RE_TextureMan.h"
#include "game/ge_gameroot.h"
#include "game/ge_lists.h"
#include "game/ge_objects.h"
#include "game/ge_sceneobject.h"
#include "game/ge_worldlists.h"
#include "render/RE_BaseRenderUnit.h"

namespace uitest {

template <class Base = ::testing::Test>
class HudWorldOn : public FreshDesktopOn<Base> {
 public:
  void SetUp() override {
    FreshDesktopOn<Base>::SetUp();
    if (this->HasFatalFailure()) return;
    CreateGameRoot();
    CreateGameLists();
    this->Lua("function setHook() end function emptyHook() end");
    Pictures({"plain.tga", "chosen.tga", "???", "icons/tag.tga", "body.tga", "foot.tga"});
  }
  void TearDown() override {
    // The nodes leave their objects first, then the objects and their units
    // go, then the base fixture ends.
    this->EndDesktop();
    if (GameRoot()) {
      GameGlobals().deleted->Tick(0);
      GameRoot()->FreeSubtree();
      GameRoot() = nullptr;
      GameGlobals() = TGameGlobals{};
    }
    for (TBaseRenderUnit* u : units_) u->Free();
    for (ITextureNode* p : pictures_) p->GetSelf()->Free();
    pictures_.clear();
    DestroyManager().Process();
    Base::TearDown();
  }
  // Pictures the nodes may take by name: the texture manager knows them
  // beforehand, without a texture (there may be no device), until the test
  // ends (a fixture with a device empties the manager at its end).
  void Pictures(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      ITextureNode* node = nullptr;
      TextureManager().AddTexture(UpperCase(DataRoot + "TEXTURES/" + name), nullptr, node);
      pictures_.push_back(node);
    }
  }
  // A render unit whose bounding sphere has the radius, at the point.
  TBaseRenderUnit* Unit(const D3DXVECTOR3& at, float radius) {
    TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    u->boxMin = D3DXVECTOR3(-radius, 0, 0);
    u->boxMax = D3DXVECTOR3(radius, 0, 0);
    u->GetMainBSphere();
    u->SetWorldPosition(at);
    units_.push_back(u);
    return u;
  }
  // A scene object in "obj", with a render unit at the point when placed.
  TBaseGameSceneObject* Object(const std::string& name, const D3DXVECTOR3* at = nullptr) {
    this->Lua("engine_AddVar('obj', '" + name + "', 'TGameObject')");
    auto* o = dynamic_cast<TBaseGameSceneObject*>(GameGlobals().obj->Find(name));
    if (o && at) o->SetBRUHex(Unit(*at, 0));
    return o;
  }
  // A node of the registered class under the parent (the desktop when null).
  template <class T>
  T* Make(const std::string& cls, const std::string& name, TSimpleNode* parent = nullptr) {
    auto* node = dynamic_cast<T*>((parent ? parent : this->desk)->CreateChild(cls, ""));
    if (node) node->SetName(name);
    return node;
  }

 private:
  std::vector<TBaseRenderUnit*> units_;
  std::vector<ITextureNode*> pictures_;
};
class HudWorld : public HudWorldOn<> {};

}  // namespace uitest
