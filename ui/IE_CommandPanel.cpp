/*
 * Shows the player's follower commands on label and bar nodes made by the scripts. Bind must run
 * once those nodes exist and stores the references that Label and Bar resolve. Update reads each
 * command and passes it to Show, which uses the colours and full width stored by SetKey.
 */
#include "ui/IE_CommandPanel.h"

#include <exception>

#include "core/Errors.h"
#include "core/misc.h"
#include "game/ge_followers.h"
#include "game/ge_player.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_PolygonNode.h"

const char* const TCommandPanel::kCommandNames[kCommands] = {"attackMyTarget", "attackMyAttacker", "rocketShot",
                                                            "guardMe", "escape"};

namespace {

TMegaButton* Button(const TObjectRef& ref) { return dynamic_cast<TMegaButton*>(ref.Get()); }

}  // namespace

TMegaButton* TCommandPanel::Label(int command) const { return Button(labels_[command]); }

TMegaButton* TCommandPanel::Bar(int command) const { return Button(bars_[command]); }

void TCommandPanel::Bind() {
  for (int i = 0; i < kCommands; ++i) {
    const std::string label = std::string("Command_") + kCommandNames[i];
    uint8_t fault = 0;
    labels_[i].Set(dynamic_cast<TMegaButton*>(ChildByName(fault, label, true)));
    bars_[i].Set(dynamic_cast<TMegaButton*>(ChildByName(fault, label + "_bar", true)));
  }
}

// Without a player or follower list the panel keeps its last look; a command missing from the list
// leaves its two nodes untouched.
void TCommandPanel::Update(int) {
  TPlayer* player = GameGlobals().player;
  auto* followers = player ? dynamic_cast<TFollowerList*>(player->Find("followers")) : nullptr;
  if (!followers) return;
  for (int i = 0; i < kCommands; ++i)
    if (auto* c = dynamic_cast<TFollowerCommand*>(followers->commandList->Find(kCommandNames[i])))
      Show(i, c->isReady(), c->timer->cur->Value(), c->timer->max->Value());
}

// With a full width of 120, max 8 and cur 2, the bar is 120 / 8 x 2 = 30 wide. The label's colour
// follows ready alone, even when max is 0.
void TCommandPanel::Show(int command, bool ready, float cur, float max) {
  // A timer without a length is full, so ready; the division never sees 0.
  const int32_t width =
      ready || max <= 0 ? 0 : static_cast<int32_t>(RoundHalfEven(double(barMaxWidth_) / max * cur));
  if (TMegaButton* bar = Bar(command)) bar->SetWidth(width);
  if (TMegaButton* label = Label(command)) {
    const uint32_t colour = ready ? textEnableColour_ : textDisableColour_;
    if (label->TextColour() != colour) label->SetTextColour(colour);
  }
}

bool TCommandPanel::SetKey(const std::string& key, const std::string& value) {
  try {
    // Conversion comes before assignment, so a text that throws leaves the former value in place.
    if (key == "BARMAXWIDTH") return barMaxWidth_ = IntValue(value), true;
    if (key == "BARCOLOR") return barColour_ = ColorFromText(value), true;
    if (key == "TEXTENABLECOLOR") return textEnableColour_ = ColorFromText(value), true;
    if (key == "TEXTDISABLECOLOR") return textDisableColour_ = ColorFromText(value), true;
  } catch (const std::exception&) {
    ReportError("TCommandPanel.SetProperty fault: property - " + key + ", value - " + value, "m");
    return true;
  }
  return TImageNode::SetKey(key, value);
}
