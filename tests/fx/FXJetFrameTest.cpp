// A jet ribbon drawn on the GL back end behind a nozzle that moves across
// the view.
#include "fx/FX_Jet.h"
#include "FXFrameFixture.h"
#include "game/ge_settings.h"
#include "FXStepNozzle.h"

namespace {

using fxtest::StepNozzle;

class FXJetFrame : public fxtest::FXFrame {
 protected:
  void SetUp() override {
    FXFrame::SetUp();
    if (HasFatalFailure()) return;
    static_cast<tGameIniTable*>(GameList("ini"))->SetParam("nozzlesEnable", "1");
    camera_->SetPosAndTarget(D3DXVECTOR3(-200, 0, 0), D3DXVECTOR3(0, 0, 0));
    LuaMachine()->RunCommand("fx = {jet = {id = 'jet', type = 'nozzlejet', lifetime = 1, color = 'FF60A0FF', thickness = 6}}");
  }
};

TEST_F(FXJetFrame, ARibbonFollowsAMovingNozzle) {
  auto* templ = static_cast<FXJetClass*>(FXJetClass::NewUnit(nullptr));
  templ_ = templ;
  templ->CreateFromLua("jet");
  auto* jet = static_cast<FXJetClass*>(root->SpawnEffect(templ, nullptr));
  auto* nozzle = new StepNozzle();
  jet->SetPositionSourceObject(nozzle);
  // The nozzle sweeps from right to left on the screen (+y is left), rising
  // on a curve; 25 frames of 1/30 s at 12 units a frame (points closer than
  // 10 are left out of the ribbon).
  const float ms = 1000.0f / 30;
  for (int i = 0; i <= 25; ++i) {
    const float y = -150 + 12.0f * static_cast<float>(i);
    const D3DXVECTOR3 next(0, y, 0.004f * y * y - 45);
    nozzle->velocity = (next - nozzle->position) / (ms * 0.001f);
    nozzle->position = next;
    jet->Tick(ms);
  }
  ASSERT_GE(jet->Points().size(), 20u);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_GT(jet->LastQuadCount(), 10u);
  EXPECT_EQ(vltest::CompareWithGolden("fx_jet_ribbon", img), "");
  // The newest end (left, +y) is brighter than the aged one; the centre of
  // the curve's dip is lit, the space above it is not.
  auto blueNear = [&](int x0, int y0) {
    int best = 0;
    for (int y = y0 - 6; y <= y0 + 6; ++y) best = std::max<int>(best, img.At(x0, y)[0]);
    return best;
  };
  EXPECT_GT(blueNear(25, 50), blueNear(135, 50) + 0x30);
  EXPECT_LT(img.At(kWidth / 2, 40)[0], 0x40);
}

}  // namespace
