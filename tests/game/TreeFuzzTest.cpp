// Random sequences of the object-tree script functions over a small tree,
// under the sanitizers: whatever a script asks, nothing crashes or hangs and
// the tree stays whole. CI runs a bounded number of steps; run it longer by
// hand with VL_TREE_FUZZ_STEPS (and another VL_TREE_FUZZ_SEED), for example
//   VL_TREE_FUZZ_STEPS=200000 VL_TREE_FUZZ_SEED=7 build/debug/tests/test_game --gtest_filter='TreeFuzz*'
#include <cstdlib>
#include <random>

#include "GameTestSupport.h"
#include "core/SErrorLog.h"

namespace {

using gametest::PooledGameTree;
using gametest::Reports;
using gametest::TreeFault;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

class TreeFuzz : public PooledGameTree {
 protected:

  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[rng_() % N];
  }
  // A path of the small tree: system nodes, nodes under "obj" up to three
  // deep, the parts of events, gauges and vectors, and paths that do not exist.
  std::string Path() {
    static const char* const system[] = {"ini", "obj", "ticked", "deleted", "created", "linked", "packed",
                                         "emptyObjects", "playerSettings", "player", "bal", "nothing"};
    static const char* const names[] = {"a", "b", "E", "g", "v", "s"};
    static const char* const parts[] = {"eventObj", "eventData", "event", "active", "cur", "max", "onTick", "x"};
    switch (rng_() % 6) {
      case 0: return Pick(system);
      case 1: return "";
      default: {
        std::string p = "obj";
        const int depth = 1 + rng_() % 3;
        for (int i = 0; i < depth; ++i) p += std::string(".") + Pick(names);
        if (rng_() % 4 == 0) p += std::string(".") + Pick(parts);
        return p;
      }
    }
  }
  std::string Name() {
    static const char* const names[] = {"a", "b", "E", "g", "v", "s", "ini", "ticked", "cur", ""};
    return Pick(names);
  }
  std::string Class() {
    static const char* const classes[] = {"TBaseGameObject", "TBaseGameObjectList", "TGameEvent", "TGameObjectParam",
                                          "TGameObjectVectorParam", "TGameObjectInvisibilityParam",
                                          "TGameObjectIntParam", "TGameObjectStringParam", "TGameMinMaxParam",
                                          "TGameEventList"};
    return Pick(classes);
  }
  std::string Handle() { return handles_.empty() ? "0" : handles_[rng_() % handles_.size()]; }
  std::string Value() {
    switch (rng_() % 4) {
      case 0: return Handle();
      case 1: return "engine_DelVar('obj.a')";
      default: {
        static const char* const values[] = {"5", "-1", "abc", "", "1e40", "2147483648", "0"};
        return Pick(values);
      }
    }
  }
  // One random call of a script function, as a Lua statement.
  std::string Statement() {
    auto q = [](const std::string& s) { return LuaQuote(s); };
    switch (rng_() % 12) {
      case 0:
      case 1: {
        std::string s = (rng_() % 4 ? "engine_AddVar(" : "engine_AddCashedVar(") + q(Path()) + ", " + q(Name());
        if (rng_() % 4) s += ", " + q(Class());
        if (rng_() % 5 == 0) s += ", " + q(Path());
        return s + ")";
      }
      case 2: return "engine_DelVar(" + q(Path()) + ")";
      case 3: return "engine_SetParent(" + q(Path()) + ", " + q(Path()) + ")";
      case 4: return "engine_Execute(" + q(Path()) + ", " + q(Handle()) + ", " + q(Handle()) + ")";
      case 5: return "r = engine_GetVar(" + q(Path()) + ")";
      case 6: return "engine_SetVar(" + q(Path()) + ", " + q(Value()) + ")";
      case 7: return "r = engine_IsVar(" + q(Path()) + ") .. engine_GetTable(" + q(Path()) + ")";
      case 8: return "r = engine_GetPath(" + q(Handle()) + ") .. engine_GetId(" + q(Handle()) + ")";
      case 9: return "handle = engine_GetHex(" + q(Path()) + ")";
      case 10: return "engine_UpdateToScript(" + q(Path()) + ", 't') engine_UpdateToEngine(" + q(Path()) + ", 't')";
      default: return "";  // a tick of the game lists
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> handles_;
};

TEST_F(TreeFuzz, RandomScriptCallsLeaveTheTreeWhole) {
  const uint64_t seed = EnvNumber("VL_TREE_FUZZ_SEED", 20);
  const uint64_t steps = EnvNumber("VL_TREE_FUZZ_STEPS", 3000);
  rng_.seed(seed);
  std::vector<std::string> recent;
  for (uint64_t i = 0; i < steps; ++i) {
    const std::string statement = Statement();
    recent.push_back(statement.empty() ? "-- tick" : statement);
    if (recent.size() > 20) recent.erase(recent.begin());
    Reports([&] {
      if (statement.empty()) Tick(static_cast<float>(rng_() % 200));
      else Lua("handle = nil " + statement);
    });
    // Each step's reports end its own game: the next starts with none queued.
    ResetErrorReportForTests();
    const std::string h = Eval("handle or ''");
    if (!h.empty() && h != "0") handles_.push_back(h);
    const std::string fault = TreeFault();
    if (!fault.empty()) {
      std::string log;
      for (const auto& s : recent) log += "  " + s + "\n";
      FAIL() << fault << " after step " << i << " (seed " << seed << "); the last statements:\n" << log;
    }
    // The tree stays small: now and then "obj" is emptied.
    if (rng_() % 500 == 0) Reports([&] { obj->DestroyChildren(); });
  }
  Reports([&] { Tick(16); });
  EXPECT_EQ(TreeFault(), "");
}

}  // namespace
