// Setting a label's text 1000 times through the interface command language
// from Lua against a bare Lua C function calling SetProperty on the same
// node. Through the pair harness: before each run the label's text is
// cleared, after it both must have left the same text; "engine_x" is command
// language / bare call (goal: at most 2).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/BenchPair.h"
#include "core/LuaAdapter.h"
#include "ui/IE_iTools.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_Input.h"

namespace {
TLabelNode* gLabel = nullptr;

int BareSetText(lua_State* L) {
  gLabel->SetProperty("TEXT", LuaArgText(L, 1));
  return 0;
}

struct Scene {
  Scene() {
    LuaInit();
    InitInterfaceEngine();
    root = new TSimpleNode();
    root->SetName("desktop");
    gLabel = new TLabelNode();
    gLabel->SetName("score");
    gLabel->SetParent(root);
    root->AddChild(gLabel);
    iTools()->SetTreeRoot(root);
    lua_register(LuaMachine()->State(), "bare_settext", BareSetText);
    LuaMachine()->RunCommand(
        "function viaSet(n) for i=1,n do set('score'..'::TEXT', 'points') end end "
        "function viaBare(n) for i=1,n do bare_settext('points') end end");
  }
  ~Scene() {
    iTools()->SetTreeRoot(nullptr);
    root->Release();
    DestroyManager().Process();
  }
  // A side: n settings through the function fn, the label's text cleared before and read after.
  vlbench::Side Side(const char* fn, int n) {
    const std::string command = std::string(fn) + "(" + std::to_string(n) + ")";
    return {[command] { LuaMachine()->RunCommand(command); },
            [] { return vlbench::Proof(std::hash<std::string>()(gLabel->GetText())); },
            [] { gLabel->SetText(""); }};
  }
  TSimpleNode* root = nullptr;
};

void BM_SetTextRatio(benchmark::State& state) {
  Scene scene;
  vlbench::RunPair(state, scene.Side("viaSet", 1000), scene.Side("viaBare", 1000), {.unit = "us"});
}
BENCHMARK(BM_SetTextRatio)->Iterations(301)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
