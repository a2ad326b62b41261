/*
 * Turns device input into desktop events and ship commands. TInputDeviceManager reads buffered
 * keyboard and mouse records, then lets TJoystickWrapper poll the stick; Update does nothing until
 * Init has created the devices. The joystick works by comparison with the state kept from its last
 * successful read, so a skipped frame shows up later as one larger change. Its axes either tap hot
 * key codes while the desktop is capturing one, or run the actions stored by SetJoyAction, mostly
 * as Lua statements. Pointer movement goes to both the desktop and the game camera.
 */
#include "ui/IE_Input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "game/ge_camera.h"
#include "game/ge_settings.h"
#include "platform/DInput.h"
#include "ui/IE_iTools.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "ui/IE_HotKeyNode.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_TargetHelpers.h"
#include "ui/IE_desktop.h"
#include "ui/IE_ViewPortList.h"

namespace {

// The most records one frame takes: UpdateKeyboard reads once and does not loop as UpdateMouse
// does.
constexpr uint32_t kKeyboardRecordsPerFrame = 16;

// Read from the settings on each call, so a change counts at once. Without settings, or with text
// that does not begin with a number, it is 0, which stops both the stick's pointer movement and
// the "rotate" action.
float JoySensitivity() {
  const std::string text = [] {
    auto* ini = GameGlobals().ini;
    return ini ? ini->GetParam("jSensitivity") : std::string();
  }();
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  return end && end != text.c_str() ? v : 0.0f;
}

// Press and release of one code on the desktop.
void TapKey(int code) {
  if (TDeskTop* d = Desktop()) {
    d->KeyEvent(code, true);
    d->KeyEvent(code, false);
  }
}

void RunServ(const std::string& statement) {
  if (LuaMachine()) LuaMachine()->RunCommand(statement);
}

// The plain decimal form of a float ("0.5", "12.25"): six decimals, trailing
// zeros dropped, always with a ".".
std::string PlainFloat(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

}  // namespace

// The reference points into a table that lives as long as the program. A code out of range gets
// one shared blank entry, cleared at each such call, so nothing written to it lasts.
TJoyAxisAction& JoyAxisAction(int code) {
  static TJoyAxisAction table[kJoyAxisLast - kJoyAxisFirst + 1];
  static TJoyAxisAction none;
  if (code < kJoyAxisFirst || code > kJoyAxisLast) return none = TJoyAxisAction{};
  return table[code - kJoyAxisFirst];
}

// Replaces both settings of the axis. A name that gives no axis code is ignored, and any invert
// text that is not the number 1 turns inversion off.
void SetJoyAction(const std::string& axis, const std::string& action, const std::string& invert) {
  const int code = HotKeyCode(UpperCase(axis));
  if (code < kJoyAxisFirst || code > kJoyAxisLast) return;
  int inv = 0;
  TJoyAxisAction& a = JoyAxisAction(code);
  a.action = action;
  a.invert = TryTextToInt(invert, inv) && inv == 1;
}

TJoystickWrapper::TJoystickWrapper() : previous_(std::make_unique<platform::DIJoyState>()) {
  *previous_ = platform::DIJoyState{};
  for (auto& p : previous_->rgdwPOV) p = 0;
}
// Defined here, where DIJoyState is complete: the header only declares it, and the unique_ptr must
// be able to delete it.
TJoystickWrapper::~TJoystickWrapper() = default;

void TJoystickWrapper::Update(float dt) {
  TDeskTop* desk = Desktop();
  if (!device || !enabled || !desk || desk->startupFraming) return;
  // The player's ship is the one the ship controller flies.
  if (!ShipController() || !ShipController()->Ship()) return;
  platform::DIResult hr = device->Poll();
  // A failed poll gives up this frame's input and only tries to get the device back; previous_
  // stays as it was.
  if (hr != platform::DI_OK) {
    if (hr == platform::DIERR_NOTACQUIRED) {
      device->Acquire();
    } else if (hr == platform::DIERR_INPUTLOST) {
      // The limit keeps a device that stays lost from holding the frame forever.
      for (int tries = 0; tries < 100 && device->Acquire() == platform::DIERR_INPUTLOST; ++tries) {
      }
    }
    return;
  }
  platform::DIJoyState cur;
  if (device->GetDeviceState(&cur) != platform::DI_OK) return;

  if (desk->interceptHotKey) {
    const int32_t pairs[6][2] = {{cur.lX, previous_->lX},   {cur.lY, previous_->lY},   {cur.lZ, previous_->lZ},
                                 {cur.lRx, previous_->lRx}, {cur.lRy, previous_->lRy}, {cur.lRz, previous_->lRz}};
    for (int i = 0; i < 6; ++i) {
      // Previous less current, so a falling value is positive: lX going from 0 to -150 gives 150
      // and taps 1036, while going to 150 gives -150 and taps 1037.
      const int32_t d = pairs[i][1] - pairs[i][0];
      if (d > 100) TapKey(kJoyAxisFirst + 2 * i);
      else if (d < -100) TapKey(kJoyAxisFirst + 2 * i + 1);
    }
  } else {
    AxisActions(cur, dt);
  }
  *previous_ = cur;

  const float sens = JoySensitivity();
  const double ux = cur.lX / 1000.0, uy = cur.lY / 1000.0;
  // The deflection is squared with its sign kept, for fine control near the centre. With dt 20 and
  // sensitivity 20, lX 1000 gives 4 and lX 500 gives 1. Fractions are rounded away, not carried to
  // the next frame.
  int32_t mx = int32_t(std::nearbyint(std::fabs(ux) * ux * dt / 100.0 * sens));
  int32_t my = int32_t(std::nearbyint(std::fabs(uy) * uy * dt / 100.0 * sens));
  // The stick's position as an offset from the middle: lX 500 on a desktop 800 wide gives 200.
  stickX = int32_t(std::nearbyint(cur.lX / 1000.0 * desk->Width() / 2));
  stickY = int32_t(std::nearbyint(cur.lY / 1000.0 * desk->Height() / 2));

  for (int i = 0; i < 32; ++i) {
    // Only a change sends an event. The stored bytes start at 0, so a button already held at the
    // first read counts as a press.
    if (cur.rgbButtons[i] != buttons[i]) {
      buttons[i] = cur.rgbButtons[i];
      desk->KeyEvent(kJoystickButton0 + i, (buttons[i] & 0x80) != 0);
    }
  }
  for (int j = 0; j < 2; ++j) {
    // The stored value moves only when taps are sent, so slow movement adds up until it passes
    // 100.
    const int32_t v = cur.rglSlider[j], s = sliders[j];
    if (v == s) continue;
    int times = 0, code = 0;
    if (v < s - 100) {
      times = int(std::nearbyint((s - 100 - v) / 100.0)) + 1;
      code = 1032 + 2 * j;
    } else if (v > s + 100) {
      // One tap for passing the dead band and one for each further 100, rounded: from 0 to 340 is
      // 2.4, so 2 + 1 = 3 taps of 1033 for the first slider.
      times = int(std::nearbyint((v - s - 100) / 100.0)) + 1;
      code = 1033 + 2 * j;
    } else {
      continue;
    }
    for (int k = 0; k < times; ++k) TapKey(code);
    sliders[j] = v;
  }
  if (cur.rgbButtons[0] & 0x80) desk->MouseButton(0, true);

  if (mx == 0 && my == 0) return;
  if (IniParamInt("controllerInversion") == 1 && InputDevices().inversion) my = -my;
  const int32_t sx = int32_t(std::nearbyint(mx * TimeScale)), sy = int32_t(std::nearbyint(my * TimeScale));
  desk->MouseMove(sx, sy);
  if (GameCamera()) GameCamera()->MouseMove(sx, sy);
}

void TJoystickWrapper::AxisActions(const platform::DIJoyState& cur, float dt) {
  const int32_t pairs[6][2] = {{cur.lX, previous_->lX},   {cur.lY, previous_->lY},   {cur.lZ, previous_->lZ},
                               {cur.lRx, previous_->lRx}, {cur.lRy, previous_->lRy}, {cur.lRz, previous_->lRz}};
  for (int i = 0; i < 6; ++i) {
    // Each axis has two codes. An action under the first is run every frame, moved or not; the
    // second is looked at only for "simple".
    const int inc = kJoyAxisFirst + 2 * i, dec = inc + 1;
    if (!JoyAxisAction(inc).action.empty()) AxisAction(inc, pairs[i][0], pairs[i][1], dt);
    if (JoyAxisAction(dec).action == "simple") AxisAction(dec, pairs[i][0], pairs[i][1], dt);
  }
}

// Here a is the axis now and b its value at the last read. Inversion negates both, so position and
// difference turn round together.
void TJoystickWrapper::AxisAction(int code, int32_t a, int32_t b, float dt) {
  const TJoyAxisAction& act = JoyAxisAction(code);
  if (act.invert) {
    a = -a;
    b = -b;
  }
  WriteLog("joystick axis " + std::to_string(code) + ": " + std::to_string(a));
  if (act.action == "rotate") {
    // Turning follows the position, scaled by frame time: dt 20, sensitivity 10 and a 1000 give
    // 0.2, which rotates left; a 400 gives 0.08, inside the dead band.
    const double e = dt / 1000.0 * JoySensitivity() * a / 1000.0;
    const std::string stop = "engine_Serv(\"PHYSICS\",\"Ship\",\"StopRotate\")";
    if (e > 0.1) {
      RunServ(stop);
      RunServ("engine_Serv(\"PHYSICS\",\"Ship\",\"RotateLeft\",\"" + PlainFloat(std::fabs(e)) + "\")");
    } else if (e < -0.1) {
      RunServ(stop);
      RunServ("engine_Serv(\"PHYSICS\",\"Ship\",\"RotateRight\",\"" + PlainFloat(std::fabs(e)) + "\")");
    } else if (std::abs(b - a) > 0.1) {
      // The difference is a whole number, so any movement inside the dead band sends the stop, and
      // a stick at rest there sends nothing.
      RunServ(stop);
    }
  } else if (act.action == "strafe") {
    // Stopped and started again each frame by position, so strafing lasts as long as the stick is
    // held beyond 100.
    RunServ("engine_Serv(\"PHYSICS\",\"Ship\",\"StrafeStop\")");
    if (a > 100) RunServ("engine_Serv(\"PHYSICS\",\"Ship\",\"StrafeLeft\")");
    else if (a < -100) RunServ("engine_Serv(\"PHYSICS\",\"Ship\",\"StrafeRight\")");
  } else if (act.action == "velocity") {
    // One speed step for each 50 moved: from 0 to -120, n runs 120, 70, 20 and gives two steps up.
    // The rest is dropped, since the next frame compares with the new position.
    for (int32_t n = b - a; std::abs(n) > 50;) {
      if (n > 0) {
        RunServ("engine_Serv(\"SHIP\",\"SPEED\",\"UP\")");
        n -= 50;
      } else {
        RunServ("engine_Serv(\"SHIP\",\"SPEED\",\"DOWN\")");
        n += 50;
      }
    }
  } else {
    // "simple" and any unknown action name end here. A change of 250 taps twice, one of 100 not at
    // all.
    for (int32_t n = std::abs(b - a); n > 100; n -= 100) TapKey(code);
  }
}

TInputDeviceManager::TInputDeviceManager() = default;
TInputDeviceManager::~TInputDeviceManager() = default;

TInputDeviceManager& InputDevices() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static auto* m = new TInputDeviceManager();
  return *m;
}

void TInputDeviceManager::Init(platform::Window* window) {
  inversion = false;
  // A repeated call only resets inversion. After a failed creation di_ is still null, so a later
  // call tries again.
  if (di_) return;
  di_ = platform::DirectInput8::Create(window);
  if (!di_) {
    ReportError("Faild IE_InitDirectInputDevices.DirectInputCreate()", "mhl");
    return;
  }
  started = true;
  // Acquired once here and again whenever the window comes to the front; a
  // window that is not in front must not hold start-up.
  SetKeyboardAcquired(true);
  SetMouseAcquired(true);
  joystick.device = di_->Joystick();
  if (joystick.device) joystick.device->Acquire();
  if (auto* ini = GameGlobals().ini) ini->SetParam("joystick", "0");
}

void TInputDeviceManager::SetMouseAcquired(bool on) {
  // The wish is noted even while there are no devices.
  mouseAcquired = on;
  if (!di_) return;
  if (on) di_->Mouse()->Acquire();
  else di_->Mouse()->Unacquire();
}

void TInputDeviceManager::SetKeyboardAcquired(bool on) {
  keyboardAcquired = on;
  // What the keys did while the window was not in front went elsewhere: no
  // modifier stays held from before.
  if (on)
    if (TDeskTop* desk = Desktop()) desk->ReleaseModifiers();
  if (!di_) return;
  if (on) di_->Keyboard()->Acquire();
  else di_->Keyboard()->Unacquire();
}

void TInputDeviceManager::Update(float frameMs) {
  if (!di_) return;
  UpdateKeyboard();
  UpdateMouse();
  joystick.Update(frameMs);
}

void TInputDeviceManager::UpdateKeyboard() {
  platform::DIDeviceObjectData rec[kKeyboardRecordsPerFrame];
  uint32_t n = kKeyboardRecordsPerFrame;
  if (di_->Keyboard()->GetDeviceData(rec, &n) != platform::DI_OK || n == 0) return;
  for (uint32_t i = 0; i < n; ++i)
    if (TDeskTop* d = Desktop()) d->KeyEvent(int(rec[i].dwOfs), (rec[i].dwData & 0x80) != 0);
}

void TInputDeviceManager::UpdateMouse() {
  int32_t dx = 0, dy = 0, wheel = 0;
  platform::DIDeviceObjectData r;
  // Records are taken one by one until none is left. Movement and wheel are summed into one event
  // each, but buttons are sent at once, so they reach the desktop before this frame's movement.
  for (;;) {
    uint32_t n = 1;
    if (di_->Mouse()->GetDeviceData(&r, &n) != platform::DI_OK || n == 0) break;
    switch (r.dwOfs) {
      case platform::DIMOFS_X: dx += int32_t(r.dwData); break;
      case platform::DIMOFS_Y: dy += int32_t(r.dwData); break;
      case platform::DIMOFS_Z: wheel += int32_t(r.dwData); break;
      case platform::DIMOFS_BUTTON0:
      case platform::DIMOFS_BUTTON1:
      case platform::DIMOFS_BUTTON2:
        if (TDeskTop* d = Desktop()) d->MouseButton(int(r.dwOfs - platform::DIMOFS_BUTTON0), (r.dwData & 0x80) != 0);
        break;
      default: break;
    }
  }
  TDeskTop* d = Desktop();
  if (dx != 0 || dy != 0) {
    // Needs both the setting and the inversion flag, and turns only the vertical movement.
    if (IniParamInt("controllerInversion") == 1 && inversion) dy = -dy;
    const int32_t sx = int32_t(std::nearbyint(dx * TimeScale)), sy = int32_t(std::nearbyint(dy * TimeScale));
    if (d) d->MouseMove(sx, sy);
    if (GameCamera()) GameCamera()->MouseMove(sx, sy);
  }
  if (wheel != 0 && d) d->Wheel(wheel);
}

void IE_InitDirectInputDevices(platform::Window* window) { InputDevices().Init(window); }

namespace {

int Lua_SetJoyAction(lua_State* L) {
  try {
    // A standard exception raised here is reported instead of passing into the Lua caller; the
    // script gets no result either way.
    SetJoyAction(LuaArgText(L, 1), LuaArgText(L, 2), LuaArgText(L, 3));
  } catch (const std::exception&) {
    ReportError("function Lua_SetJoyAction", "mhl");
  }
  return 0;
}

const EngineFunction kInputFunctions[] = {
    {"Lua_SetJoyAction", LuaEntry<Lua_SetJoyAction>},
};

}  // namespace

EngineFunctionGroup InputFunctions() { return kInputFunctions; }

void InitInterfaceEngine() {
  // Each object is made only when there is none yet, so a repeated call keeps those in use; the
  // class registrations below run every time.
  if (!ViewPortList()) ViewPortList() = new TViewPortList();
  if (!SysColorTable()) SysColorTable() = new TSysColorTable();
  if (!ShipController()) ShipController() = new TShipController();
  // The tool object comes with its node name cache.
  if (!iTools()) iTools() = new TiTools();
  RegisterNodeClasses();
  RegisterTargetHelperClasses();
}
