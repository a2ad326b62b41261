// Setting a label's text through the interface command language from Lua
// against a bare Lua C function calling SetProperty on the same node. The
// counter "ratio" is command language / bare call; the target is at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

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
  double Seconds(const char* fn, int n) {
    const auto t0 = std::chrono::steady_clock::now();
    LuaMachine()->RunCommand(std::string(fn) + "(" + std::to_string(n) + ")");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  TSimpleNode* root = nullptr;
};

void BM_SetTextRatio(benchmark::State& state) {
  Scene scene;
  double viaSet = 0, viaBare = 0;
  for (auto _ : state) {
    viaSet += scene.Seconds("viaSet", 1000);
    viaBare += scene.Seconds("viaBare", 1000);
  }
  state.counters["ratio"] = viaBare > 0 ? viaSet / viaBare : 0;
}
BENCHMARK(BM_SetTextRatio)->Unit(benchmark::kMillisecond);
}  // namespace
