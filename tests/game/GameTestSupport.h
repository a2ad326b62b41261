// A fresh game object tree with its lists and a Lua state for each test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "game/ge_events.h"
#include "game/ge_gameroot.h"
#include "game/ge_lists.h"
#include "game/ge_objects.h"
#include "script/RE_LUA.h"
#include "script/RE_LuaArgs.h"
#include "support/ReportCapture.h"

namespace gametest {

using vltest::FirstReport;
using vltest::Reports;

// Records the messages another engine object sends it.
class Watcher : public TEngineObject {
 public:
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    codes.push_back(code);
    TEngineObject::Message(sender, code, param);
  }
  std::vector<int32_t> codes;
};

class GameTree : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
    CreateGameRoot();
    CreateGameLists();
    root = GameRoot();
    obj = GameGlobals().obj;
  }
  void TearDown() override {
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
  }
  // The lists in the order of the core's tick.
  void Tick(float ms) {
    for (auto* l : {GameGlobals().created, GameGlobals().linked, GameGlobals().created2, GameGlobals().ticked,
                    GameGlobals().packed, GameGlobals().deleted})
      l->Tick(ms);
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  std::string Eval(const std::string& e) { return EvalLuaString(e); }

  TGlobalObjects* root = nullptr;
  TBaseGameObjectList* obj = nullptr;
};

}  // namespace gametest
