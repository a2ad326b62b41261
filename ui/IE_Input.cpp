#include "ui/IE_Input.h"

#include "script/IE_iTools.h"
#include "ui/IE_PolygonNode.h"

TInputDeviceManager& InputDevices() {
  static auto* m = new TInputDeviceManager();
  return *m;
}

void TInputDeviceManager::Update(float) { ++polls; }

void IE_InitDirectInputDevices(platform::Window*) {
  InputDevices().started = true;
  InputDevices().SetKeyboardAcquired(true);
  InputDevices().SetMouseAcquired(true);
}

void InitInterfaceEngine() {
  if (!SysColorTable()) SysColorTable() = new TSysColorTable();
  // The tool object comes with its node name cache.
  if (!iTools()) iTools() = new TiTools();
  RegisterNodeClasses();
}
