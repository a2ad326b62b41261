// The GL functions this layer calls, bound all at once when a context has
// been made. Left to themselves, GL functions are looked up one by one at
// their first call, and each lookup waits on the dynamic loader's lock, which
// a library loading on another thread (the clip library) holds for as long
// as it loads.
#pragma once

namespace platform {

// Binds every GL function this layer calls that the driver gives; the current
// context must be one of version 3.3 or later.
void BindGLEntryPoints();

}  // namespace platform
