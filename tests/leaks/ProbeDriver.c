/* A stand-in for a display driver that the leak probe loads at run time:
   built without the sanitizers and without frame pointers, as the system's
   drivers are, so that the leak checker's quick unwinding sees one frame of it
   and names that frame by this module alone. */
#include <stdlib.h>

static void* held;

/* A block the driver keeps in its own state until it is unloaded. */
void ProbeDriverHold(void) { held = realloc(held, 128); }

/* A block the driver loses itself. */
void ProbeDriverLose(void) {
  void* volatile lost = realloc(NULL, 128);
  lost = NULL;
  (void)lost;
}
