// Input devices: keyboard, mouse and the first joystick of the main window,
// read once per frame and handed to the desktop as its events.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Window;
class DirectInput8;
class DIBufferedDevice;
class DIMouse;
class DIJoystick;
struct DIJoyState;
}  // namespace platform

// Axis codes 1036..1056 and what the scripts made of them.
struct TJoyAxisAction {
  std::string action;
  bool invert = false;
};
constexpr int kJoyAxisFirst = 1036, kJoyAxisLast = 1056;
TJoyAxisAction& JoyAxisAction(int code);

class TJoystickWrapper {
 public:
  TJoystickWrapper();
  ~TJoystickWrapper();
  void Update(float dt);
  bool Present() const { return device != nullptr; }
  int32_t stickX = 0, stickY = 0;
  uint8_t buttons[32] = {};
  int32_t sliders[2] = {0, 0};
  bool enabled = true;
  platform::DIJoystick* device = nullptr;

 private:
  void AxisActions(const platform::DIJoyState& cur, float dt);
  void AxisAction(int code, int32_t a, int32_t b, float dt);
  std::unique_ptr<platform::DIJoyState> previous_;
};

class TInputDeviceManager {
 public:
  TInputDeviceManager();
  ~TInputDeviceManager();
  // Creates the devices on the window's events (once).
  void Init(platform::Window* window);
  // Keyboard, then mouse, then joystick.
  void Update(float frameMs);
  void SetMouseAcquired(bool on);
  // Acquiring the keyboard again forgets the modifier keys held before.
  void SetKeyboardAcquired(bool on);
  bool JoystickPresent() const { return joystick.Present(); }

  bool inversion = false;
  bool started = false;
  bool mouseAcquired = false;
  bool keyboardAcquired = false;
  TJoystickWrapper joystick;

 private:
  void UpdateKeyboard();
  void UpdateMouse();
  std::unique_ptr<platform::DirectInput8> di_;
};

TInputDeviceManager& InputDevices();
void IE_InitDirectInputDevices(platform::Window* window);
// Prepares the interface engine before anything else of start-up.
void InitInterfaceEngine();
// The script function Lua_SetJoyAction(axis name, action, invert).
void SetJoyAction(const std::string& axis, const std::string& action, const std::string& invert);
