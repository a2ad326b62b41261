/*
 * Start-up makes one call here to connect the scene side's component makers and its ship part
 * classes, which has to happen before units that rely on them are built.
 */
#include "scene/RE_Build.h"

#include "core/eClassManager.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/RE_Wing.h"

namespace {
// The ship parts game code makes by class name.
void RegisterShipPartClasses() {
  // The text is the key game code looks the class up by, so renaming it breaks those callers.
  ClassManager().RegisterClass(TClassRef("CannonClass", &CannonClass::NewUnit));
  ClassManager().RegisterClass(TClassRef("TurretClass", &TurretClass::NewUnit));
  ClassManager().RegisterClass(TClassRef("WingClass", &WingClass::NewUnit));
}
}  // namespace

void RegisterSceneMakers() {
  RegisterHelperMakers();
  RegisterBSphereMakers();
  RegisterGameOpsMakers();
  RegisterRotatorMakers();
  RegisterShipMakers();
  RegisterShipPartClasses();
  RegisterMultiroleMakers();
  RegisterMorphedVideoMaker();
}
