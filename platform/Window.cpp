/*
 * Opens SDL windows and turns SDL's events into Windows-style messages for a callback. Creating a
 * window first brings up the video subsystem, which refuses a driver that shows nothing unless the
 * user asked for it. Each polled event goes to the listeners unchanged and then, where it concerns
 * closing, focus or minimizing, to the window's callback. The newest OpenGL window is remembered
 * in one shared place, set on creation and cleared when that window is deleted.
 */
#include "platform/Window.h"

#include <SDL.h>

namespace platform {

namespace {
// Returns a reference so that Create and the destructor can assign through it.
SDL_Window*& NewestGLWindow() {
  static SDL_Window* w = nullptr;
  return w;
}
}  // namespace

SDL_Window* OpenGLWindow() { return NewestGLWindow(); }

namespace {
// The drivers that draw where nobody sees it.
bool ShowsNothing(const char* driver) {
  return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whether SDL_VIDEODRIVER (one name or a list split by commas) names the driver.
bool DriverAskedFor(const char* driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked || !driver) return false;
  const std::string list = asked;
  // Each pass takes one name up to the next comma. For "x11,offscreen" they start at 0 and 4; then
  // start is 14, past the size of 13, and the loop ends.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

bool OpenVideo(std::string* error) {
  // Makes repeated calls harmless: the checks below run only while video is down.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (ShowsNothing(driver) && !DriverAskedFor(driver)) {
    if (error) {
      const char* display = SDL_getenv("DISPLAY");
      *error = std::string("no display to show the game on (DISPLAY ") +
               (display && *display ? "\"" + std::string(display) + "\" names no display that answers"
                                    : "is not set") +
               "); SDL_VIDEODRIVER=offscreen runs it without a window";
    }
    // Shut down again, or the next call would find video initialised and report success.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  return true;
}

// The caller owns the returned window; null means failure.
Window* Window::Create(const WindowDesc& desc, WindowProc proc, std::string* error) {
  if (!desc.className.empty()) {
    // Read when the video subsystem opens its window; a value set by the user stays.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", desc.className.c_str(), 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", desc.className.c_str(), 0);
  }
  if (!OpenVideo(error)) return nullptr;
  const int x = desc.x == WindowDesc::kUndefinedPos ? SDL_WINDOWPOS_UNDEFINED : desc.x;
  const int y = desc.y == WindowDesc::kUndefinedPos ? SDL_WINDOWPOS_UNDEFINED : desc.y;
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (desc.openGL) flags |= SDL_WINDOW_OPENGL;
  if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  if (desc.openGL) {
    // SDL reads these attributes while creating the window, so they must be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_Window* w = SDL_CreateWindow(desc.caption.c_str(), x, y, desc.width, desc.height, flags);
  if (!w && desc.openGL) {
    // Some headless drivers have no GL: a plain window still lets the game run.
    w = SDL_CreateWindow(desc.caption.c_str(), x, y, desc.width, desc.height,
                         flags & ~SDL_WINDOW_OPENGL);
  }
  if (!w) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_DisableScreenSaver();
  // Asks the window itself, since the fallback above may have created it without OpenGL.
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL) NewestGLWindow() = w;
  auto* win = new Window();
  win->window_ = w;
  win->proc_ = std::move(proc);
  win->width_ = desc.width;
  win->height_ = desc.height;
  SDL_RaiseWindow(w);
  return win;
}

Window::~Window() {
  // Deleting an older window must not clear the entry of a newer one.
  if (window_ && NewestGLWindow() == window_) NewestGLWindow() = nullptr;
  if (window_) SDL_DestroyWindow(window_);
}

void Window::Minimize() {
  if (window_) SDL_MinimizeWindow(window_);
}

void Window::Show() {
  if (window_) SDL_ShowWindow(window_);
}

void Window::Activate() {
  if (!window_) return;
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
}

int Window::AddListener(EventListener l) {
  // Ids only count up, so an old id cannot remove a later listener.
  listeners_.push_back({nextId_, std::move(l)});
  return nextId_++;
}

void Window::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void Window::Destroy() {
  if (destroyed_) return;
  // Set before the callback runs, so a callback that calls Destroy again gets no second
  // WM_DESTROY. The SDL window itself lives until the destructor.
  destroyed_ = true;
  if (proc_) proc_({WM_DESTROY, 0, 0});
}

int Window::ProcessMessages() {
  SDL_Event e;
  int n = 0;
  while (SDL_PollEvent(&e)) {
    ++n;
    // Iterates over a copy, because a listener may add or remove listeners. One removed during an
    // event still receives that event; one added starts with the next.
    auto listeners = listeners_;
    for (auto& l : listeners) l.fn(e);
    if (!proc_) continue;
    if (e.type == SDL_QUIT) {
      Destroy();
    } else if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Destroy();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // The high word of WM_ACTIVATE's parameter marks the window as minimized, the low word
          // as inactive.
          proc_({WM_ACTIVATE, (uintptr_t(1) << 16) | WA_INACTIVE, 0});
          break;
        // Restoring may raise both events, so the callback can get WA_ACTIVE twice in a row.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          proc_({WM_ACTIVATE, WA_ACTIVE, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          proc_({WM_ACTIVATE, WA_INACTIVE, 0});
          proc_({WM_KILLFOCUS, 0, 0});
          break;
        default:
          break;
      }
    }
  }
  // Counts every event polled, including those that produced no message.
  return n;
}

void PumpEventsWithoutWindow() {
  // Only gathers events into SDL's queue; they stay there for a later poll.
  if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_PumpEvents();
}

}  // namespace platform
