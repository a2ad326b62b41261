// The sample game played to its end as ./play.sh starts it (the built game
// folder, its settings, no bench: the steps only write down what the game
// showed and printed), on an X server of its own with the mouse and the keys
// from xdotool, in frames of exactly 30 ms. Each game is played once in a
// test program, the first time a check asks for it; every check that reads
// the same game reads the record of that one run.
//
// Won: the menu without the heads-up display and its pointer, the pointer
// moved onto New game and clicked, the centre cross right after it, the
// opening fly-by, the player's lit ship in the chase view clear of every
// widget (the interface's layout from the menu to the flight in layout.txt),
// SPACE held and a rocket launched every five seconds while the pirate takes
// the player's ship as its target and its rounds take the shield, the pirate
// destroyed, the autopilot home (its lamp lit, the target panel telling the
// kill alone, the console opened over the game and closed, the pause menu
// and its resume), the station keeper's numbered answers on screen answered
// with a key and a click on the lit answer, "Mission complete" over the menu
// for 100 frames. Then the menu's first button clicked again: the mission
// flown anew from the start of the fight, the pirate back; SPACE held, F6
// and at once F9, the pirate destroyed by the guns, SPACE up, F9 once its
// wreck has gone, the pirate back again; Esc, the menu of the saved game.
//
// Lost: the pilot slows the ship down by the station and holds fire, and
// turns the wheel with left Alt held in the chase view while the ship keeps
// its motion; the pirate takes the ship as its target and destroys it, its
// destruction in view with the loss message (and its wreck, near three
// seconds on, where it was lost), then the menu. Then, without a restart,
// New game clicked: the mission anew in a ship made anew, F6 out beyond the
// station, SPACE held until the pirate is destroyed, the way home and the
// keeper answered by keys, the mission complete; New game clicked again, the
// ship stopped without fire and lost again (to keep the run short, from the
// pirate's first hit on the ship's gauges are held spent, so that its next
// hit ends the fight: the first loss is the whole one); Continue clicked: the
// game saved with F6, in a ship made anew, and three seconds of it.
#pragma once
#include <ostream>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace vltest {

struct PlayedGame {
  TempDir dir;          // the game's folder: printed.txt, logs/, the screenshots (*.ppm)
  std::string text;     // what the player's steps wrote, a step a line: its first word, the rest
  std::string failure;  // why the run failed; empty when the game ran to the end of its steps
  std::string Printed() const { return dir.Read("printed.txt"); }
};

// The game the function plays (on the record it is given), played the first
// time a check asks for it; the failures of its run stay in the record, for
// each check that reads it to report.
const PlayedGame& PlayedOnce(void (*play)(PlayedGame&));

const PlayedGame& WonSampleGame();
const PlayedGame& LostSampleGame();

// A setup for the checks of a sample game (AfterSampleTicks,
// AfterPlayersTicks): the Lua readers the checks compare games by, each
// answering one line.
// - state(): the player's ship's shield, armour and hull, the status of its
//   laser, ion gun and rockets (1 while selected), its rockets left, where it
//   is; whether the pirate flies, and the player's selection ("-" for none).
// - shipSpeed(): the player's ship's speed, rounded (-1 without a place).
// - mission_state(): the fight's flags, whether the keeper's talk is open and
//   the mission's open objectives.
// And destroy(id): the object's destruction event, as a kill fires it.
extern const char kSampleReaders[];

// A setup for a check that shortens a fight: spend(id) leaves the ship's
// gauges spent (no shield or armour, one point of hull; nothing for a
// destroyed ship), so that its next hit destroys it.
extern const char kSpendGauges[];

// The server started and the game copied into the folder as the player
// starts it (its prints into printed.txt, then the check's setup), the
// display this process's; false, with the failure, when the server did not
// start.
bool PlayersCopy(XvfbServer& x, const TempDir& dir, const std::string& caption, const std::string& setup = "");

// The menu's arrow starts over Options; relative moves travel half as far
// again in the menu, so this lands on New game.
constexpr char kOntoNewGame[] = "mousemove_relative 0 -46";
// True once the arrow is over New game; while it has not moved, the move is
// made again now and then (the first may come before the window takes the
// pointer).
bool PointedAtNewGame(XvfbServer& x, int since);

// The pirate flies, the load's or New game's work on it done; what it and
// the fight are, for a step that waits on it.
bool PirateBack();
std::string PirateState();
std::string FightState();
// A step that waits goes on while it has not waited the frames; once it has,
// it writes "stuck" and the state, and answers false.
bool Waiting(int since, int frames, std::ostream& out, const std::string& state);
// The pirate as the player sees it, as lines after the word: "-panel",
// "-selected", "-rows", "-lists" and "-pixels" (the picture's ground and hull
// in the target panel, the white bar of its target row and the white name of
// its enemy row).
void TellThePirate(const char* word, const Shot& shot, std::ostream& out);
// A menu's button (its rows top to bottom) clicked by the mouse once the menu
// has stood the frames given: Clicked then, Pointing while on the way, Stuck
// (with a line) when the arrow does not come.
enum class Click { Pointing, Clicked, Stuck };
Click ClickMenuButton(XvfbServer& x, int top, int bottom, int settle, int since, std::ostream& out);

// The rest of the first line of the text that starts with the word and a
// space; "" when there is none.
std::string Said(const std::string& text, const std::string& word);

// The shield row's bar of the status panel (824 + 34, 16 + 14, 96 x 8): its
// blue pixels.
int ShieldBar(const Shot& shot);

// The orange pixels of engine glow in the view's middle, where the chase
// view shows the player's ship (300 - 724 x 400 - 720).
int EngineGlow(const Shot& shot);

// The part of the screen the lit ship takes in the chase view: its grey hull
// plates joined to the plate nearest to where the view shows the ship's back,
// within the screen's middle (0 x 0 at 0, 0 when none is lit there).
Rect ShipBox(const Shot& shot);

// The part grown by the margin on each side, within the screen.
Rect Grown(const Rect& r, int margin);
// Within the part: the pixels of a body that shows no lit face before the
// sky, of a ship's lights (its position lights and the cores of its nozzle
// glows) and of the scorched plates of a ship's wreck.
int DarkBody(const Shot& shot, const Rect& part);
int LightGlow(const Shot& shot, const Rect& part);
int WreckPlates(const Shot& shot, const Rect& part);

}  // namespace vltest
