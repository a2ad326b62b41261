/*
 * Turns SDL events and joystick state into DirectInput-style data. The window's listener passes
 * events to HandleEvent, which pushes keyboard and mouse records into a queue per device, and
 * GetDeviceData drains them; a record is kept only while its device is acquired. The joystick
 * bypasses the queues: Poll refreshes SDL's state and GetDeviceState reads it whole. The listener
 * holds a raw pointer to the DirectInput8 object, whose destructor removes it, so the window has
 * to stay valid until then.
 */
#include "platform/DInput.h"

#include <SDL.h>

#include <algorithm>

#include "platform/Window.h"

namespace platform {

namespace {

// SDL scancode -> scan code (the keyboard's set-1 codes, extended keys + 128).
struct ScanPair {
  SDL_Scancode sdl;
  uint8_t code;
};
constexpr ScanPair kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},             {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},             {SDL_SCANCODE_7, 8},          {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},            {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},            {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},            {SDL_SCANCODE_T, 20},         {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},            {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},            {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},       {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},            {SDL_SCANCODE_D, 32},         {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},            {SDL_SCANCODE_H, 35},         {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},            {SDL_SCANCODE_L, 38},         {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},   {SDL_SCANCODE_GRAVE, 41},     {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},    {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},            {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},            {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},       {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},  {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},     {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},           {SDL_SCANCODE_F4, 62},        {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},           {SDL_SCANCODE_F7, 65},        {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},           {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},   {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},         {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},         {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},         {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},         {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},          {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},         {SDL_SCANCODE_F15, 102},      {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_KP_ENTER, 156},    {SDL_SCANCODE_RCTRL, 157},    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184},     {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},        {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},        {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},        {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},      {SDL_SCANCODE_LGUI, 219},     {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// Records kept per device beyond what a frame reads (older ones dropped).
constexpr size_t kQueueCap = 1024;

// The lowest input is pulled up to -32767 so that full deflection gives exactly 1000 or -1000.
// Adding half the divisor with the sign of the value rounds to nearest, since integer division
// cuts towards zero: raw 20 gives (20000 + 16383) / 32767 = 1, raw -20 gives -1, and raw 16 gives
// 0.
int32_t ScaleAxis(int16_t raw) {
  // -32768..32767 onto -1000..1000.
  const int v = raw < -32767 ? -32767 : raw;
  return int32_t((v * 1000 + (v >= 0 ? 16383 : -16383)) / 32767);
}

}  // namespace

// Walks the table from the start; 0 can mean no match because no entry carries code 0, and
// HandleEvent relies on that to drop unmapped keys.
uint8_t ScanCodeFromSDL(int sdlScancode) {
  for (const auto& p : kScanTable)
    if (p.sdl == sdlScancode) return p.code;
  return 0;
}

DIResult DIBufferedDevice::Acquire() {
  acquired_ = true;
  return DI_OK;
}

DIResult DIBufferedDevice::Unacquire() {
  acquired_ = false;
  // Records still waiting are discarded, so a later Acquire starts with an empty queue; sequence_
  // goes on counting.
  queue_.clear();
  return DI_OK;
}

void DIBufferedDevice::Push(uint32_t ofs, uint32_t data) {
  if (!acquired_) return;
  // A full queue loses its oldest record, so a caller that stops reading finds the newest 1024
  // when it returns, with a gap in dwSequence where records were dropped.
  if (queue_.size() >= kQueueCap) queue_.pop_front();
  DIDeviceObjectData r;
  r.dwOfs = ofs;
  r.dwData = data;
  r.dwTimeStamp = SDL_GetTicks();
  r.dwSequence = ++sequence_;
  queue_.push_back(r);
}

DIResult DIBufferedDevice::GetDeviceData(DIDeviceObjectData* out, uint32_t* count) {
  if (!count) return DIERR_NOTINITIALIZED;
  if (!acquired_) {
    *count = 0;
    return DIERR_NOTACQUIRED;
  }
  // *count goes in as the capacity of out and comes back as the number copied: a capacity of 10
  // with 3 records waiting yields 3 and empties the queue. An empty queue is not an error.
  const uint32_t n = uint32_t(std::min<size_t>(*count, queue_.size()));
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = queue_.front();
    queue_.pop_front();
  }
  *count = n;
  return DI_OK;
}

DIResult DIMouse::Acquire() {
  DIBufferedDevice::Acquire();
  SDL_SetRelativeMouseMode(SDL_TRUE);  // may be refused by a headless driver
  return DI_OK;
}

DIResult DIMouse::Unacquire() {
  SDL_SetRelativeMouseMode(SDL_FALSE);
  return DIBufferedDevice::Unacquire();
}

DIJoystick::~DIJoystick() {
  if (joystick_) SDL_JoystickClose(joystick_);
}

DIResult DIJoystick::Acquire() {
  acquired_ = true;
  return DI_OK;
}

DIResult DIJoystick::Unacquire() {
  acquired_ = false;
  return DI_OK;
}

DIResult DIJoystick::Poll() {
  if (!acquired_) return DIERR_NOTACQUIRED;
  if (!SDL_JoystickGetAttached(joystick_)) return DIERR_INPUTLOST;
  SDL_JoystickUpdate();
  return DI_OK;
}

DIResult DIJoystick::GetDeviceState(DIJoyState* s) {
  if (!acquired_) return DIERR_NOTACQUIRED;
  *s = DIJoyState{};
  const int axes = SDL_JoystickNumAxes(joystick_);
  // The order of the slots maps SDL axis 0 to lX, axis 1 to lY and so on up to the two sliders;
  // axes past the eighth are ignored, and slots without an axis keep the 0 set above.
  int32_t* slots[8] = {&s->lX, &s->lY, &s->lZ, &s->lRx, &s->lRy, &s->lRz, &s->rglSlider[0], &s->rglSlider[1]};
  for (int i = 0; i < axes && i < 8; ++i) *slots[i] = ScaleAxis(SDL_JoystickGetAxis(joystick_, i));
  const int buttons = std::min(SDL_JoystickNumButtons(joystick_), 32);
  for (int i = 0; i < buttons; ++i) s->rgbButtons[i] = SDL_JoystickGetButton(joystick_, i) ? 0x80 : 0;
  const int hats = std::min(SDL_JoystickNumHats(joystick_), 4);
  for (int i = 0; i < hats; ++i) {
    // Indexed by SDL's hat bits (up 1, right 2, down 4, left 8), giving hundredths of a degree
    // clockwise from up: right and down together are 2 + 4 = 6, hence 13500. A centred hat is
    // index 0 and gives 0xFFFFFFFF, the value DIJoyState starts with.
    static constexpr uint32_t kHat[16] = {0xFFFFFFFF, 0, 9000, 4500, 18000, 0xFFFFFFFF, 13500, 0xFFFFFFFF,
                                          27000, 31500, 0xFFFFFFFF, 0xFFFFFFFF, 22500};
    s->rgdwPOV[i] = kHat[SDL_JoystickGetHat(joystick_, i) & 15];
  }
  return DI_OK;
}

std::unique_ptr<DirectInput8> DirectInput8::Create(Window* window) {
  if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return nullptr;
  std::unique_ptr<DirectInput8> di(new DirectInput8());
  di->window_ = window;
  if (window) {
    DirectInput8* self = di.get();
    di->listener_ = window->AddListener([self](const SDL_Event& e) { self->HandleEvent(e); });
  }
  return di;
}

DirectInput8::~DirectInput8() {
  if (window_ && listener_) window_->RemoveListener(listener_);
  // The joystick is closed before the subsystem it belongs to is shut down, and that shutdown
  // happens only if this object started it.
  joystick_.reset();
  if (joystickInit_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

DIJoystick* DirectInput8::Joystick() {
  if (joystick_) return joystick_.get();
  if (!joystickInit_) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    joystickInit_ = true;
  }
  // Devices that fail to open are skipped and the next index is tried. With none opened the result
  // is null and a later call searches again, so a stick plugged in afterwards can still be found.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
      joystick_ = std::make_unique<DIJoystick>(j);
      break;
    }
  }
  return joystick_.get();
}

void DirectInput8::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) break;
      if (uint8_t code = ScanCodeFromSDL(e.key.keysym.scancode))
        keyboard_.Push(code, e.type == SDL_KEYDOWN ? 0x80 : 0);
      break;
    case SDL_MOUSEMOTION:
      // Each axis gets a record of its own and a zero movement gets none. Negative deltas wrap
      // into the unsigned field, so a reader must cast dwData back to int32_t: -3 is stored as
      // 0xFFFFFFFD.
      if (e.motion.xrel) mouse_.Push(DIMOFS_X, uint32_t(e.motion.xrel));
      if (e.motion.yrel) mouse_.Push(DIMOFS_Y, uint32_t(e.motion.yrel));
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.y) mouse_.Push(DIMOFS_Z, uint32_t(e.wheel.y * 120));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                    : e.button.button == SDL_BUTTON_RIGHT ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
      if (b >= 0) mouse_.Push(DIMOFS_BUTTON0 + b, e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
