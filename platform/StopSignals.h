// The stop signals (SIGTERM, SIGINT): the game ends whatever its scripts do.
// A signal asks the main loop to end the game at its next pass; a game held
// past the grace time (a script that never returns) is ended by the watch.
#pragma once
#include <cstdint>

namespace platform {

// Called on the watch's own thread when the process still runs the grace
// time after the signal: it may ask the main thread to end the process (it
// must not wait for it).
using StopOverdue = void (*)(int signal);

// Installs the handlers of SIGTERM and SIGINT (before the video layer would
// install its own) and starts the watch. After a signal StopRequested()
// answers true; when the process still runs graceMs later the watch calls
// overdue, and when it still runs kStopLastMs after that it writes a line
// through LogFailure and ends the process at once with 128 + the signal.
// Installed once; later calls change nothing.
void WatchStopSignals(uint32_t graceMs, StopOverdue overdue);
inline constexpr uint32_t kStopLastMs = 1000;

// Whether a stop signal came (from any thread, any time).
bool StopRequested();
// The stop signal that came, or 0.
int StopSignal();

}  // namespace platform
