// Opening a file below a folder that others fill (a player's saved games,
// handed from player to player): whatever stands there, the open neither
// waits nor reaches out of the folder.
#pragma once
#include <cstdio>
#include <string>

namespace platform {

// Opens the file at relative, a plain path below folder (no "." or ".."
// parts), as fopen opens it with the mode ("r", "w" or "a", each with "+"
// and "b" as the C library takes them), held to these rules:
// - every folder on the way below folder and the file itself are taken as
//   they stand, never through a symbolic link (the folder itself may be one);
// - only a regular file is opened, or a new one when the mode creates it; a
//   FIFO, a device or a socket is refused without waiting on it;
// - a file opened for writing has no other hard link; one that has is left
//   as it was (never truncated).
// Null, with errno set and why the reason ("reached through a link", "not a
// regular file (a FIFO)", "has another hard link" or the system's), when the
// file is refused or cannot be opened; why is a static text, read at once.
FILE* OpenStreamBelow(const std::string& folder, const std::string& relative, const char* mode, const char** why);

}  // namespace platform
