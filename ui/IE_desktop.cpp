#include "ui/IE_desktop.h"

#include "core/SExtraSettings.h"
#include "render/RE_TEngine.h"
#include "script/IE_iTools.h"
#include "ui/IE_Console.h"

float InterfaceScaleX = 1.0f, InterfaceScaleY = 1.0f;

TDeskTop*& Desktop() {
  static TDeskTop* d = nullptr;
  return d;
}

TDeskTop::TDeskTop() : postFXModes(PostFXModes) { Console().textLayerReady = true; }

void TDeskTop::Update(int) { ++updates; }

void TDeskTop::Draw() {
  if (!drawingEnabled) return;
  ++draws;
  if (startupFraming && EngineRoot()) {
    EngineRoot()->BeginScene();
    EngineRoot()->ClearTarget(kSceneClearColor);
    EngineRoot()->ClearZBuffer(1.0f);
    EngineRoot()->EndScene();
  }
}

void TDeskTop::Upload() {
  if (iTools()) iTools()->ReadBuildVersion();
}
