// A fresh game object tree with its lists and a Lua state for each test.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "game/ge_events.h"
#include "game/ge_gameroot.h"
#include "game/ge_lists.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_pools.h"
#include "game/ge_settings.h"
#include "game/ge_worldlists.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "platform/FileRecord.h"
#include "platform/ReplacingWrite.h"
#include "support/ReportCapture.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

namespace gametest {

// The steps a write has made on disk so far, and how many more a process
// makes before it is killed (GameTree::StepsOf, KillAfterStep).
inline std::vector<std::string> stepsSeen;
inline int stepsBeforeKill = -1;

using vltest::FirstReport;
using vltest::Reports;

// A unit whose bounding sphere has the radius, at x on the x axis (the caller frees it).
inline TBaseRenderUnit* UnitAt(float x, float radius) {
  TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  u->boxMin = D3DXVECTOR3(-radius, 0, 0);
  u->boxMax = D3DXVECTOR3(radius, 0, 0);
  u->GetMainBSphere();
  u->SetWorldPosition(D3DXVECTOR3(x, 0, 0));
  return u;
}

// Records the messages another engine object sends it.
class Watcher : public TEngineObject {
 public:
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    codes.push_back(code);
    TEngineObject::Message(sender, code, param);
  }
  std::vector<int32_t> codes;
};

// "" when the tree under "_G" is whole, else what is wrong: every child sits
// at its stored index under its parent, no node is deleted or seen twice, the
// system nodes are still children of "_G" and every node holds its parts.
inline std::string TreeFault() {
  TGlobalObjects* root = GameRoot();
  const TGameGlobals& g = GameGlobals();
  for (TBaseGameObject* n : std::initializer_list<TBaseGameObject*>{
           g.deleted, g.created, g.created2, g.ticked, g.packed, g.linked, g.obj, g.ini, g.bal, g.playerSettings,
           g.player})
    if (!n || n->Parent() != root || n->IsDeleted()) return "a system node left _G";
  auto holds = [](TBaseGameObject* owner, TBaseGameObject* part) { return part && part->Parent() == owner; };
  std::set<TBaseGameObject*> seen;
  std::vector<std::pair<TBaseGameObject*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) return "node seen twice: " + n->Name();
    if (depth > kMaxTreeDepth) return "tree deeper than the walks reach";
    if (auto* e = dynamic_cast<TGameEvent*>(n))
      if (!holds(e, e->eventObj) || !holds(e, e->eventData) || !holds(e, e->event) || !holds(e, e->active))
        return "event without its parts: " + n->GetChainName();
    if (auto* p = dynamic_cast<TGameObjectParam*>(n))
      if (!holds(p, p->cur) || !holds(p, p->speed) || !holds(p, p->onTick) || !holds(p, p->min) || !holds(p, p->max))
        return "gauge without its parts: " + n->GetChainName();
    if (auto* v = dynamic_cast<TGameObjectVectorParam*>(n))
      if (!holds(v, v->x) || !holds(v, v->y) || !holds(v, v->z)) return "vector without its parts";
    if (auto* s = dynamic_cast<TGameObjectInvisibilityParam*>(n))
      if (!holds(s, s->active) || !holds(s, s->detected)) return "stealth without its parts";
    if (n->IsEntryList() || !n->Children()) continue;
    const auto& kids = *n->Children();
    for (size_t i = 0; i < kids.size(); ++i) {
      TBaseGameObject* c = kids[i];
      if (!c) continue;
      if (c->Parent() != n || c->IndexInParent() != static_cast<int32_t>(i))
        return "child out of its slot: " + c->GetChainName();
      if (c->IsDeleted()) return "deleted node in the tree: " + c->GetChainName();
      stack.push_back({c, depth + 1});
    }
  }
  return "";
}

// The tree under "_G" as text: one line per node (its chain name, class, and
// value for a value node), the entries of entry lists left out. Two texts are
// equal when the trees hold the same nodes of the same classes and values.
inline std::string TreeText() {
  std::string text;
  std::vector<TBaseGameObject*> stack{GameRoot()};
  while (!stack.empty()) {
    TBaseGameObject* n = stack.back();
    stack.pop_back();
    text += n->GetChainName() + " " + n->ClassName();
    if (dynamic_cast<TGameObjectBaseParam*>(n)) text += " = " + n->stringValue();
    text += "\n";
    if (n->IsEntryList() || !n->Children()) continue;
    for (TBaseGameObject* c : *n->Children())
      if (c && c->Parent() == n) stack.push_back(c);
  }
  return text;
}

class GameTree : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    // The files the game writes in a test are recorded as its own, in the test's folder.
    platform::WrittenFiles().Open(RecordFolder(), nullptr);
    LuaInit();
    CreateGameRoot();
    CreateGameLists();
    root = GameRoot();
    obj = GameGlobals().obj;
    poolsBefore_ = ObjManagers();
  }
  void TearDown() override {
    GameGlobals().deleted->Tick(0);
    // An event still waiting in an entry list (a link a load left for the
    // next tick) leaves it first: some lists go before the nodes that hold
    // their events.
    const TGameGlobals& g = GameGlobals();
    for (TBaseGameObject* list : {static_cast<TBaseGameObject*>(g.created), static_cast<TBaseGameObject*>(g.created2),
                                  static_cast<TBaseGameObject*>(g.linked), static_cast<TBaseGameObject*>(g.ticked),
                                  static_cast<TBaseGameObject*>(g.packed)}) {
      if (!list || !list->Children()) continue;
      const std::vector<TBaseGameObject*> waiting(list->Children()->begin(), list->Children()->end());
      for (TBaseGameObject* e : waiting)
        if (auto* event = dynamic_cast<TGameEvent*>(e)) event->Deactivate();
    }
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    // The pools the test's scripts made (engine_AddCashedVar makes them when
    // there are none) go with the tree their objects were made for: the next
    // test starts without pools, as this one did.
    if (ObjManagers() != poolsBefore_) {
      delete ObjManagers();
      ObjManagers() = poolsBefore_;
    }
    platform::WrittenFiles().Close();
  }
  // The lists in the order of the core's tick.
  void Tick(float ms) {
    for (auto* l : {GameGlobals().created, GameGlobals().linked, GameGlobals().created2, GameGlobals().ticked,
                    GameGlobals().packed, GameGlobals().deleted})
      l->Tick(ms);
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  std::string Eval(const std::string& e) { return EvalLuaString(e); }

  // The folder of the record of the files the game wrote in the test.
  std::string RecordFolder() const { return recordDir_.Path() + "/record"; }

  // Writes killed at a step (platform/ReplacingWrite.h).
  // The steps write makes on disk, seen once.
  static std::vector<std::string> StepsOf(const std::function<void()>& write) {
    stepsSeen.clear();
    platform::SetReplacingWriteStepHook([](const char* step) { stepsSeen.emplace_back(step); });
    write();
    platform::SetReplacingWriteStepHook(nullptr);
    return stepsSeen;
  }
  // The folder and the record of written files copied into stash, and put
  // back from there (as they were before a killed write).
  void Stash(const std::string& folder, const std::string& stash) {
    std::filesystem::create_directories(stash);
    std::filesystem::copy(folder, stash + "/folder", std::filesystem::copy_options::recursive);
    std::filesystem::copy(RecordFolder(), stash + "/record", std::filesystem::copy_options::recursive);
  }
  void Unstash(const std::string& folder, const std::string& stash) {
    std::filesystem::remove_all(folder);
    std::filesystem::copy(stash + "/folder", folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(RecordFolder());
    std::filesystem::copy(stash + "/record", RecordFolder(), std::filesystem::copy_options::recursive);
    ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
  }
  // write run in a process of its own, killed after its step-th step on disk
  // (from 1); then the record the killed process left is read, as the next
  // start reads it.
  void KillAfterStep(size_t step, const std::function<void()>& write) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      stepsBeforeKill = static_cast<int>(step);
      platform::SetReplacingWriteStepHook([](const char*) {
        if (--stepsBeforeKill == 0) _exit(0);
      });
      write();
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not killed after step " << step;
    ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
  }

  TGlobalObjects* root = nullptr;
  TBaseGameObjectList* obj = nullptr;

 private:
  vltest::TempDir recordDir_;
  TObjManagersManager* poolsBefore_ = nullptr;
};

// The tree with object pools of its own for the test.
class PooledGameTree : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    savedPools_ = ObjManagers();
    ObjManagers() = &pools_;
  }
  void TearDown() override {
    // The tree's pooled nodes go back to their slots in pools_ as it is freed.
    ObjManagers() = savedPools_;
    GameTree::TearDown();
  }
  TObjManagersManager pools_;
  TObjManagersManager* savedPools_ = nullptr;
};

// Lua that defines one function of the sample's mission script, taken from
// its text (the script as a whole starts the mission): the function's first
// line, "function <name>", down to its closing "end" at the line's start.
inline std::string SampleMissionFunction(const std::string& name) {
  return "local f = io.open(" + LuaQuote(vltest::SourceDir() + "/sample/game/data/Scripts/mission.lua") + ")\n"
         "local text = f:read('*a')\n"
         "f:close()\n"
         "assert(loadstring(string.match(text, '\\nfunction " + name + ".-\\nend\\n')))()\n";
}

}  // namespace gametest
