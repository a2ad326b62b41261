#include "core/RE_Updater.h"

UpdaterManagerClass*& GlobalUpdater() {
  static UpdaterManagerClass* u = new UpdaterManagerClass();
  return u;
}
