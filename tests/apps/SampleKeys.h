// The keys of the README's table and the mouse buttons in the states of the
// sample a player reaches, pressed in the running game through the desktop
// as the player's keyboard and mouse press them: a key acts where the
// README says (in flight: the fight and the way home, also with the console
// open) and does nothing where it has nothing to act on (no ship, behind a
// menu, in the keeper's talk, after the ship's loss or the mission's end);
// an answer the talk does not show is no answer; the right and middle
// buttons press no button. A key that ended the game ends the run.
#pragma once

#include <initializer_list>
#include <string>

namespace vltest {

// Presses the keys and buttons of the state's row of the table (a key whose
// act would change the run's course is left out where it acts) and answers
// the line "keys <state>: <cells>", one cell a column: '+' the key acted,
// '-' it did nothing, '.' not pressed ('?' a column half done, 'x' the
// row's button not shown).
std::string PressedKeys(const std::string& state);

// Each state's line in the run's text as the table says.
void ExpectKeysAsTheReadmeSays(const std::string& text, std::initializer_list<const char*> states);

}  // namespace vltest
