// The program's top-level window on SDL2 and its message pump, shaped after
// the window messages the engine's window procedure expects.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace platform {

enum : uint32_t {
  WM_DESTROY = 0x0002,
  WM_ACTIVATE = 0x0006,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_SYSCOMMAND = 0x0112,
};
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };
enum : uint32_t { SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };

struct WindowMessage {
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

using WindowProc = std::function<void(const WindowMessage&)>;
using EventListener = std::function<void(const SDL_Event&)>;

struct WindowDesc {
  // The window class the desktop groups the window by (X11 class, Wayland app id).
  std::string className;
  std::string caption;
  // Position of the window; kUndefinedPos leaves it to the window manager.
  static constexpr int kUndefinedPos = -0x7FFF;
  int x = kUndefinedPos, y = kUndefinedPos;
  // The client area; the window manager's frame lies outside it.
  int width = 1024;
  int height = 768;
  bool fullscreen = false;
  bool openGL = true;
};

// Opens the video subsystem (with the events) once; false with the reason
// when it cannot, or when it found no display: SDL falls back to a driver
// that shows nothing (offscreen, dummy) when no display answers, which the
// player would never see. Such a driver serves only when SDL_VIDEODRIVER
// asks for it by name.
bool OpenVideo(std::string* error);

// The newest live window made by Window::Create that GL can draw on; null when there is none.
SDL_Window* OpenGLWindow();
// Closes the video subsystem once no window is left, with the display
// connection, the GL library and the driver's threads; the next window or
// Direct3DCreate9 opens it again. For a process that goes on after its
// windows are gone (a test program), not for the game.
void CloseVideo();

class Window {
 public:
  // Initialises the video subsystem when needed; null on failure.
  static Window* Create(const WindowDesc& desc, WindowProc proc, std::string* error = nullptr);
  ~Window();

  SDL_Window* Handle() const { return window_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Minimize();
  void Show();
  // Brings the window to the foreground and gives it the input focus.
  void Activate();

  // Raw event listeners (input devices); each gets every event.
  int AddListener(EventListener l);
  void RemoveListener(int id);

  // Delivers all pending events; returns the number handled.
  int ProcessMessages();
  // Ends the window the way the user closing it does: WM_DESTROY goes to the procedure.
  void Destroy();

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  WindowProc proc_;
  int width_ = 0, height_ = 0;
  struct Listener {
    int id;
    EventListener fn;
  };
  std::vector<Listener> listeners_;
  int nextId_ = 1;
  bool destroyed_ = false;
};

// Pumps events of SDL when no window exists yet (start-up).
void PumpEventsWithoutWindow();

}  // namespace platform
