// The heads-up panel of the followers' commands: for each of the player's
// five follower commands a label with the command's name, in the enabled
// text colour while the command is ready and the disabled one while it
// cools down, and a bar whose width shows how far the cool-down has come.
// The interface scripts make the panel and its ten nodes; the desktop binds
// it by the name "CommandPanel" and updates it every frame of the game.
#pragma once
#include <cstdint>
#include <string>

#include "core/ObjectRef.h"
#include "ui/IE_ImageNode.h"

class TMegaButton;

class TCommandPanel : public TImageNode {
  VL_NODE_CLASS(TCommandPanel)

 public:
  static constexpr int kCommands = 5;
  // The commands of the player's follower list, in the panel's order. The
  // label of command C is the node "Command_" + C, its bar "Command_" + C + "_bar".
  static const char* const kCommandNames[kCommands];

  // Finds the ten nodes among the panel's descendants; a missing one is
  // reported (level 1), a node of another class than TMegaButton is passed over.
  void Bind();
  // One frame: each command's readiness and cool-down timer from the
  // player's follower list.
  void Update(int dt);
  // One command's look: ready, a bar 0 wide and the enabled text colour;
  // cooling down, a bar of BARMAXWIDTH / max x cur (rounded) and the
  // disabled colour. Nodes change only when their value does.
  void Show(int command, bool ready, float cur, float max);

  int32_t BarMaxWidth() const { return barMaxWidth_; }
  uint32_t BarColour() const { return barColour_; }
  uint32_t TextEnableColour() const { return textEnableColour_; }
  uint32_t TextDisableColour() const { return textDisableColour_; }
  // The bound nodes (borrowed; null when missing or freed).
  TMegaButton* Label(int command) const;
  TMegaButton* Bar(int command) const;

 protected:
  // "BARMAXWIDTH" (an integer), "BARCOLOR", "TEXTENABLECOLOR" and
  // "TEXTDISABLECOLOR" (colour texts); other keys go to the image node. A
  // value that cannot be read is reported and the game goes on.
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  TObjectRef labels_[kCommands], bars_[kCommands];
  int32_t barMaxWidth_ = 0;
  // Stored for the scripts; the bars keep the colour their nodes have.
  uint32_t barColour_ = 0;
  uint32_t textEnableColour_ = 0, textDisableColour_ = 0;
};
