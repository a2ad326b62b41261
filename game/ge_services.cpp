/*
 * Keeps the one service table in a function static, so it exists before its first use.
 */
#include "game/ge_services.h"

TGameWorldServices& GameWorldServices() {
  static TGameWorldServices s;
  return s;
}
