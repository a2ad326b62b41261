// In a build with the leak checker, no shared object is ever unloaded.
//
// The leak checker reports at the program's end and names each frame of an
// allocation's stack by the module that holds it. A display or GL driver that
// the video subsystem unloads on its way down takes those names with it: its
// frames read "<unknown module>", which no suppression can match, and what it
// still held in its own globals turns into leaks. Kept loaded, a driver's
// allocations stay reachable or are reported under the driver's name (the
// test stage's suppressions name the drivers); a leak in the engine's own code
// is reported as it always was.
//
// The program's own dlclose comes before the C library's in every lookup: the
// build exports it from each program (CMakeLists.txt), so that the libraries
// the program loads at run time find it too.
#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define VL_KEEP_MODULES_LOADED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_KEEP_MODULES_LOADED 1
#endif
#endif

#ifdef VL_KEEP_MODULES_LOADED
extern "C" int dlclose(void*) noexcept { return 0; }
#endif
