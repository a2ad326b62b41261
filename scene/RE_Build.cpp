#include "scene/RE_Build.h"

#include "scene/RE_BSphere.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"

void RegisterSceneMakers() {
  RegisterHelperMakers();
  RegisterBSphereMakers();
  RegisterGameOpsMakers();
}
