// Opening a file below a folder that others fill (a player's saved games,
// handed from player to player): whatever stands there, the open neither
// waits nor reaches out of the folder.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// A mode string as the C library's fopen reads it: the first letter ("r",
// "w" or "a") decides, then of the next six letters "+" (update), "x" (the
// file must be new) and "e" (closed on exec) count, "m" asks a mapped read,
// and any other ("b", "t", "c", ...) is ignored; ",ccs=" after the last of
// "+", "x" and "b" names a character set the stream is read and written in.
struct StreamMode {
  bool taken = false;  // false: fopen refuses the mode (EINVAL)
  bool update = false;
  bool exclusive = false;
  bool closeOnExec = false;
  bool mapped = false;
  char first = 0;       // 'r', 'w' or 'a'
  bool charsetNamed = false;
  std::string charset;
  bool Writes() const { return taken && (first != 'r' || update); }
  bool ReadsOnly() const { return taken && !Writes(); }
};
StreamMode ReadStreamMode(const char* mode);

// Called with the descriptor of the file an open reached, once the open's
// rules hold and before a "w" mode empties it: what stood at the name is
// judged on the very file the open will write, never by its name again.
// Empty: nothing is called.
using ReachedFile = std::function<void(int descriptor)>;

// Opens the file at relative, a plain path below folder (no "." or ".."
// parts), as fopen opens it with the mode (any mode fopen takes), held to
// these rules:
// - every folder on the way below folder and the file itself are taken as
//   they stand, never through a symbolic link (the folder itself may be one);
// - only a regular file is opened, or a new one when the mode creates it; a
//   FIFO, a device or a socket is refused without waiting on it;
// - a file opened for writing has no other hard link; one that has is left
//   as it was (never truncated).
// Null, with errno set and why the reason ("reached through a link", "not a
// regular file (a FIFO)", "has another hard link" or the system's), when the
// file is refused or cannot be opened; why is a static text, read at once.
// A folder opened to write answers as the system does (EISDIR).
FILE* OpenStreamBelow(const std::string& folder, const std::string& relative, const char* mode, const char** why,
                      const ReachedFile& reached = {});

// Opens the file at path as fopen opens it with the mode (links followed as
// the system follows them), the file reached handed to reached before a "w"
// mode empties it. Null with errno set and why the system's reason.
FILE* OpenStream(const std::string& path, const char* mode, const char** why, const ReachedFile& reached);

// Opens the file at path (absolute or from the working folder, "." and ".."
// parts as they come) as fopen opens it with the mode, the path walked part
// by part as the system walks it: each step taken inside folder (a ".."
// climbing out of it included) is held to OpenStreamBelow's rules, and a
// link outside it that leads below it is refused (one that leads to the
// folder itself is taken). False, *file untouched, when no step of the walk
// is inside folder: the path is the library's to open as it stands. Else
// true with the stream in *file, or null there with errno set and why the
// reason as OpenStreamBelow gives them. A path of PATH_MAX bytes or more is
// the library's, unwalked (the system refuses it: ENAMETOOLONG). reached is
// handed the file the open reaches, as OpenStreamBelow hands it.
bool OpenStreamWalked(const std::string& folder, const std::string& path, const char* mode, FILE** file,
                      const char** why, const ReachedFile& reached = {});

}  // namespace platform
