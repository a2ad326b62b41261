// Start-up of the game object tree.
#pragma once

// The root "_G" with "ini", "gameSystem", "bal" and "parts" (once).
void CreateGameRoot();
// The game lists under "_G", in their order, then binds the global references.
void CreateGameLists();
