// The sample's weapon panel after New game in a ship made anew: the player's
// ship is lost, New game makes a new one, and in every frame drawn from then
// on the panel shows no gun lit but the first (the one the new ship's guns
// are reset to), and the first lit once the guns are set.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "apps/GameDrive.h"
#include "game/ge_items.h"
#include "game/ge_params.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

using vltest::Is;

// The guns the panel shows lit: their rows' items switched on, while the
// panel is in view ("-" for none).
std::string LitGunsShown() {
  if (!Is("get_visible('WeaponPanel') == 1")) return "-";
  const TGunController& guns = Desktop()->gunController;
  std::string lit;
  for (int row = 0; row < guns.GunRows(); ++row)
    if (TGameItem* item = guns.GunItem(row); item && item->status->Value() == 1)
      lit += (lit.empty() ? "" : ",") + item->Name();
  return lit.empty() ? "-" : lit;
}

TEST(SampleRenewedGunsRun, AfterNewGameInAShipMadeAnewNoFrameShowsAGunLitButTheFirst) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "renewed-guns");
  // The ship is destroyed once it flies; the menu comes at once, and New
  // game is chosen there.
  vltest::AfterSampleTicks(
      dir,
      "  if not renewal.lost and fight.started and pilot.step > 10 then\n"
      "    renewal.lost = true engine_Execute('obj.pship.events.onDestroyed')\n"
      "  end\n"
      "  if renewal.lost and not renewal.again and fight.over then renewal.again = true iMenu.NewGame() end",
      "fight.lostShownMs = 0\nrenewal = { lost = false, again = false }\n");
  int flying = -1;
  std::istringstream run(vltest::RunFramesInChild(
      dir,
      [&](int frame, std::ostream& out) {
        if (flying < 0) {
          if (!Is("renewal.again and pilot.renewing == nil")) return true;
          flying = frame;
        }
        out << frame - flying << " " << LitGunsShown() << "\n";
        // A second of the new ship: its guns are set on its next tick.
        return frame - flying < 33;
      },
      1500));
  int frames = 0, frame = 0;
  std::string lit;
  while (run >> frame >> lit) {
    ++frames;
    EXPECT_TRUE(lit == "-" || lit == "pship_gun") << "frame " << frame << ": " << lit;
  }
  EXPECT_EQ(frames, 34);
  EXPECT_EQ(lit, "pship_gun");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
