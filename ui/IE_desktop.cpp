#include "ui/IE_desktop.h"

#include "core/SExtraSettings.h"
#include "render/RE_TEngine.h"
#include "script/IE_iTools.h"
#include "ui/IE_Console.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_TextLayer.h"

float InterfaceScaleX = 1.0f, InterfaceScaleY = 1.0f;

TDeskTop*& Desktop() {
  static TDeskTop* d = nullptr;
  return d;
}

TDeskTop::TDeskTop() : postFXModes(PostFXModes) {
  // The text layer comes with the desktop: green at size 11.
  if (!TextLayer()) {
    TextLayer() = TTextLayer::Create(tlGDI);
    if (SysColorTable()) TextLayer()->SetFont(SysColorTable()->GetColor(2), 11);
  }
  Console().textLayerReady = true;
}

void TDeskTop::Update(int) { ++updates; }

void TDeskTop::Draw() {
  if (!drawingEnabled) return;
  ++draws;
  if (startupFraming && EngineRoot()) {
    EngineRoot()->BeginScene();
    EngineRoot()->ClearTarget(kSceneClearColor);
    EngineRoot()->ClearZBuffer(1.0f);
    EngineRoot()->EndScene();
    return;
  }
  // Each frame the text is queued anew while the tree draws, then drawn above it.
  if (TTextLayer* text = TextLayer()) {
    text->Clear();
    text->Flush();
  }
}

void TDeskTop::Upload() {
  if (iTools()) iTools()->ReadBuildVersion();
}
