// The program-wide globals the engine's benchmarks set (device, data root,
// engine root, camera), saved when a benchmark starts and put back when it
// ends, so that benchmarks of different files run in any order.
#pragma once
#include <epoxy/gl.h>

#include <string>

#include "core/Paths.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TEngine.h"

struct BenchGlobals {
  IDirect3D9* d3d = ::d3d;
  IDirect3DDevice9* dev = d3dd;
  TEngineClass* root = EngineRoot();
  IRenderCamera* camera = GameEngineCamera();
  std::string dataRoot = DataRoot;
  BenchGlobals() = default;
  BenchGlobals(const BenchGlobals&) = delete;
  BenchGlobals& operator=(const BenchGlobals&) = delete;
  ~BenchGlobals() {
    ::d3d = d3d;
    d3dd = dev;
    EngineRoot() = root;
    GameEngineCamera() = camera;
    DataRoot = dataRoot;
    StateCacheForget();
  }
};

// The drawing half of an engine frame: the scene rendered, finished on the GL side, presented.
inline void RenderAndPresent(TEngineClass* root) {
  root->BeginScene();
  root->RenderScene();
  root->EndScene();
  glFinish();
  root->Present();
}
