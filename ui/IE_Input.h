// Input devices: keyboard, mouse and joystick on the main window.
#pragma once

namespace platform {
class Window;
}

class TInputDeviceManager {
 public:
  void Update(float frameMs);
  void SetMouseAcquired(bool on) { mouseAcquired = on; }
  void SetKeyboardAcquired(bool on) { keyboardAcquired = on; }
  bool started = false;
  bool mouseAcquired = false;
  bool keyboardAcquired = false;
  int polls = 0;
};

TInputDeviceManager& InputDevices();
void IE_InitDirectInputDevices(platform::Window* window);
// Prepares the interface engine before anything else of start-up.
void InitInterfaceEngine();
