// Start-up of the game object tree.
#pragma once

// The root "_G" with "ini", "gameSystem", "bal" and "parts" (once). The nodes
// made here and in CreateGameLists are system nodes, kept in GameGlobals.
void CreateGameRoot();
// The game lists under "_G", in their order.
void CreateGameLists();
