// The input layer on SDL2, shaped after buffered DirectInput 8: a keyboard and
// a mouse that queue records while acquired, and the first joystick, read as a
// state of 80 bytes with its axes scaled to -1000..1000.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

union SDL_Event;
struct _SDL_Joystick;

namespace platform {

class Window;

using DIResult = int32_t;
constexpr DIResult DI_OK = 0;
constexpr DIResult DIERR_NOTACQUIRED = int32_t(0x8007000C);
constexpr DIResult DIERR_INPUTLOST = int32_t(0x8007001E);
constexpr DIResult DIERR_NOTINITIALIZED = int32_t(0x80070015);

// Mouse record offsets.
enum : uint32_t { DIMOFS_X = 0, DIMOFS_Y = 4, DIMOFS_Z = 8, DIMOFS_BUTTON0 = 12, DIMOFS_BUTTON1 = 13, DIMOFS_BUTTON2 = 14 };

struct DIDeviceObjectData {
  uint32_t dwOfs = 0;   // keyboard: scan code; mouse: DIMOFS_*
  uint32_t dwData = 0;  // key/button: 0x80 pressed; axes: signed delta
  uint32_t dwTimeStamp = 0;
  uint32_t dwSequence = 0;
};

struct DIJoyState {
  int32_t lX = 0, lY = 0, lZ = 0, lRx = 0, lRy = 0, lRz = 0;
  int32_t rglSlider[2] = {0, 0};
  uint32_t rgdwPOV[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  uint8_t rgbButtons[32] = {};
};
static_assert(sizeof(DIJoyState) == 80);

// The scan code of an SDL scancode; 0 for keys without one.
uint8_t ScanCodeFromSDL(int sdlScancode);

// A buffered device fed by the window's events while acquired.
class DIBufferedDevice {
 public:
  virtual ~DIBufferedDevice() = default;
  virtual DIResult Acquire();
  virtual DIResult Unacquire();
  bool Acquired() const { return acquired_; }
  // Takes up to *count records from the front of the queue; *count becomes
  // the number taken.
  DIResult GetDeviceData(DIDeviceObjectData* out, uint32_t* count);
  size_t Pending() const { return queue_.size(); }
  void Push(uint32_t ofs, uint32_t data);

 protected:
  bool acquired_ = false;
  std::deque<DIDeviceObjectData> queue_;
  uint32_t sequence_ = 0;
};

class DIMouse : public DIBufferedDevice {
 public:
  // Acquiring switches SDL's relative mouse mode on (the cursor is the game's).
  DIResult Acquire() override;
  DIResult Unacquire() override;
};

class DIJoystick {
 public:
  explicit DIJoystick(_SDL_Joystick* j) : joystick_(j) {}
  ~DIJoystick();
  DIResult Acquire();
  DIResult Unacquire();
  DIResult Poll();
  DIResult GetDeviceState(DIJoyState* state);

 private:
  _SDL_Joystick* joystick_;
  bool acquired_ = false;
};

// The root object: listens to the window's events and feeds the devices.
class DirectInput8 {
 public:
  // Initialises SDL's event and joystick subsystems as needed.
  static std::unique_ptr<DirectInput8> Create(Window* window);
  ~DirectInput8();
  DIBufferedDevice* Keyboard() { return &keyboard_; }
  DIMouse* Mouse() { return &mouse_; }
  // The first attached joystick, opened on the first call; null when none.
  DIJoystick* Joystick();
  // Hands one event to the devices (the window's listener calls it).
  void HandleEvent(const SDL_Event& e);

 private:
  DirectInput8() = default;
  Window* window_ = nullptr;
  int listener_ = 0;
  DIBufferedDevice keyboard_;
  DIMouse mouse_;
  std::unique_ptr<DIJoystick> joystick_;
  bool joystickInit_ = false;
};

}  // namespace platform
