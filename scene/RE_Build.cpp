#include "scene/RE_Build.h"

#include "scene/RE_BSphere.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Ship.h"

void RegisterSceneMakers() {
  RegisterHelperMakers();
  RegisterBSphereMakers();
  RegisterGameOpsMakers();
  RegisterRotatorMakers();
  RegisterShipMakers();
  RegisterMultiroleMakers();
  RegisterMorphedVideoMaker();
}
