// Effects drawn whole frames on the GL back end: the render root of the
// golden-frame fixture with a game tree (the settings effects read), the
// unit pools and the script function length of the fx table.
#pragma once
#include "fx/FX_Particles.h"
#include "game/GameTestSupport.h"
#include "render/GoldenFrameFixture.h"

namespace fxtest {

class FXFrame : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    CreateGameRoot();
    CreateGameLists();
    CreateBRUMan();
    root->hasEnvironment = true;
    LuaMachine()->RunCommand("function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end");
  }
  void TearDown() override {
    GoldenFrameFixture::TearDown();
    if (templ_) templ_->Release();
    DestroyManager().Process();
    FreeBRUMan();
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
  }
  // The template the test made; released after the frame's units.
  TBaseRenderUnit* templ_ = nullptr;
};

}  // namespace fxtest
