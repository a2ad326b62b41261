// A game tree with its script state, the unit pools and a render root on
// the engine camera for the effect tests.
#pragma once
#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Spawn.h"
#include "game/GameTestSupport.h"
#include "game/ge_events.h"
#include "game/ge_settings.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Build.h"

namespace fxtest {

// A collision event that counts its firings and keeps its data.
class CountingEvent : public TEngineObject, public IGameCollisionEvent {
 public:
  const char* ClassName() const override { return "CountingEvent"; }
  void Event() override { ++fired; }
  void SetEventData(TEngineObject* d) override { data = d; }
  TEngineObject* GetEventObject() override { return this; }
  int fired = 0;
  TEngineObject* data = nullptr;
};

class FXTest : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    Lua("function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end");
    // The keys of a global table in sorted order, as the game's scripts give them.
    Lua("function GetGameTable(name) local k = {} for key in pairs(_G[name] or {}) do table.insert(k, key) end "
        "table.sort(k) return table.concat(k, '^') .. (#k > 0 and '^' or '') end");
    RegisterSceneMakers();
    CreateBRUMan();
    camera = new CameraClass();
    GameEngineCamera() = camera;
    root = new TEngineClass();
    EngineRoot() = root;
  }
  void TearDown() override {
    Drop(root);
    EngineRoot() = nullptr;
    FXTemplates().clear();
    FreeBRUMan();
    BRUMakers() = TBRUComponentMakers{};
    GameEngineCamera() = nullptr;
    camera->Free();
    DestroyManager().Process();
    GameTree::TearDown();
  }
  // Takes a unit and its subtree out: pooled units go back to their pool.
  static void Drop(TBaseRenderUnit* unit) {
    if (unit && unit->DiscardBRU()) unit->Release();
    DestroyManager().Process();
  }
  // A plain unit under the root at the place, transformed.
  TBaseRenderUnit* UnitAt(const D3DXVECTOR3& at) {
    auto* u = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, at.x, at.y, at.z);
    u->SetTransformMatrix(m);
    root->AddChild(u);
    root->SmartTransform(nullptr);
    return u;
  }
  void SetIni(const std::string& name, const std::string& value) {
    static_cast<tGameIniTable*>(GameList("ini"))->SetParam(name, value);
  }

  CameraClass* camera = nullptr;
  TEngineClass* root = nullptr;
};

}  // namespace fxtest
