// Full screen on an X server of its own whose one mode is larger than the
// picture asked for: the display shows the whole picture, scaled to fit with
// bars, never cropped or stretched.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/XvfbGame.h"
#include "platform/Window.h"
#include "platform/d3d9.h"
#include "support/TestSupport.h"
#include "tests/platform/GLTestDevice.h"

namespace {

constexpr int kDisplayWidth = 1280, kDisplayHeight = 1024;
constexpr int kPictureWidth = 1024, kPictureHeight = 768;
constexpr int kMark = 64;  // the side of each corner's mark, in the picture's pixels

// The picture: green, with a mark of its own colour in each corner (red top
// left, blue top right, yellow bottom left, white bottom right), so that a
// picture cut or turned shows in the marks.
struct Corner {
  int x, y;  // the mark's top left in the picture
  D3DCOLOR colour;
  uint8_t r, g, b;
};
constexpr Corner kCorners[] = {
    {0, 0, 0xFFFF0000, 255, 0, 0},
    {kPictureWidth - kMark, 0, 0xFF0000FF, 0, 0, 255},
    {0, kPictureHeight - kMark, 0xFFFFFF00, 255, 255, 0},
    {kPictureWidth - kMark, kPictureHeight - kMark, 0xFFFFFFFF, 255, 255, 255},
};

// The window's own buffer, which the device presents into, filled with the
// colour through the device's current GL context, the colour writes left as
// the device's last draw set them; false when a GL call is missing.
bool PaintWindowBuffer(float r, float g, float b) {
  const auto get = reinterpret_cast<void (*)(GLenum, GLboolean*)>(SDL_GL_GetProcAddress("glGetBooleanv"));
  const auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  const auto disable = reinterpret_cast<void (*)(GLenum)>(SDL_GL_GetProcAddress("glDisable"));
  const auto mask = reinterpret_cast<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>(
      SDL_GL_GetProcAddress("glColorMask"));
  const auto colour = reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>(
      SDL_GL_GetProcAddress("glClearColor"));
  const auto clear = reinterpret_cast<void (*)(GLbitfield)>(SDL_GL_GetProcAddress("glClear"));
  if (!get || !bind || !disable || !mask || !colour || !clear) return false;
  GLboolean writes[4] = {};
  get(GL_COLOR_WRITEMASK, writes);
  bind(GL_FRAMEBUFFER, 0);
  disable(GL_SCISSOR_TEST);
  mask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  colour(r, g, b, 1);
  clear(GL_COLOR_BUFFER_BIT);
  mask(writes[0], writes[1], writes[2], writes[3]);
  return true;
}

// On the display: a full-screen window and device of the picture's size
// draw the picture once, its last draw (a green triangle on the green) with
// the colour writes given, and the display's screenshot goes to the file.
// Answers 0 when all of it ran, the number of the step that failed
// otherwise.
int DrawAndShoot(const vltest::XvfbServer& xvfb, const std::string& shotFile, DWORD colourWrites) {
  xvfb.UseHere();
  platform::WindowDesc desc;
  desc.caption = "full screen test";
  desc.width = kPictureWidth;
  desc.height = kPictureHeight;
  desc.fullscreen = true;
  std::unique_ptr<platform::Window> window(platform::Window::Create(desc, nullptr));
  if (!window) return 1;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return 2;
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = kPictureWidth;
  pp.BackBufferHeight = kPictureHeight;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.FullScreen_RefreshRateInHz = 60;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window->Handle();
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* dev = nullptr;
  const HRESULT made =
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Handle(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev);
  d3d->Release();
  if (made != D3D_OK) return 3;
  // The window takes its place on the display before the picture comes.
  window->ProcessMessages();
  int failed = 0;
  if (dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0) != D3D_OK) failed = 4;
  for (const Corner& c : kCorners) {
    const D3DRECT mark{c.x, c.y, c.x + kMark, c.y + kMark};
    if (!failed && dev->Clear(1, &mark, D3DCLEAR_TARGET, c.colour, 1.0f, 0) != D3D_OK) failed = 5;
  }
  const vltest::TLVertex triangle[3] = {
      {400, 300, 0.5f, 1, 0xFF00FF00}, {600, 300, 0.5f, 1, 0xFF00FF00}, {500, 450, 0.5f, 1, 0xFF00FF00}};
  if (!failed && (dev->SetRenderState(D3DRS_COLORWRITEENABLE, colourWrites) != D3D_OK ||
                  dev->SetFVF(vltest::kTLFVF) != D3D_OK ||
                  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(vltest::TLVertex)) != D3D_OK))
    failed = 10;
  // The window's own buffer holds an earlier frame of another colour (a
  // fresh one is black already): the bars cover it.
  if (!failed && !PaintWindowBuffer(0.8f, 0.2f, 0.8f)) failed = 9;
  if (!failed && dev->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK) failed = 6;
  vltest::Shot shot;
  if (!failed && !xvfb.Screenshot(shotFile, shot)) failed = 7;
  dev->Release();
  return failed;
}

// What the screenshot shows: the bounds of its lit pixels (left,top
// right,bottom, the right and bottom not included) and, for each corner's
// mark, whether it stands whole in its corner of the picture in its colour
// (1 or 0; its inner part, off the edges the scaling filter blends).
std::string WhatTheDisplayShows(const vltest::Shot& shot, const vltest::Rect& picture, double scale) {
  vltest::Rect lit{shot.width, shot.height, 0, 0};
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = shot.At(x, y);
      if (p[0] + p[1] + p[2] < 60) continue;
      lit = {std::min(lit.left, x), std::min(lit.top, y), std::max(lit.right, x + 1), std::max(lit.bottom, y + 1)};
    }
  std::string text = "lit " + std::to_string(lit.left) + "," + std::to_string(lit.top) + " " +
                     std::to_string(lit.right) + "," + std::to_string(lit.bottom) + " marks";
  for (const Corner& c : kCorners) {
    const vltest::Rect mark{picture.left + int((c.x + 2) * scale), picture.top + int((c.y + 2) * scale),
                            picture.left + int((c.x + kMark - 2) * scale),
                            picture.top + int((c.y + kMark - 2) * scale)};
    const int area = (mark.right - mark.left) * (mark.bottom - mark.top);
    const int same = shot.Count(mark, [&](const uint8_t* p) { return p[0] == c.r && p[1] == c.g && p[2] == c.b; });
    text += same == area ? " 1" : " 0";
  }
  return text;
}

// Scaled by 1.25 the picture fills the display's width, centred between
// bars above and below it.
constexpr double kScale = 1.25;
constexpr vltest::Rect kPicture{0, 32, 1280, 992};
static_assert(kPictureWidth * kScale == kPicture.right - kPicture.left &&
              kPictureHeight * kScale == kPicture.bottom - kPicture.top);

// A child process of its own (the video of the test program's other tests
// stays out of it) starts the X server, draws, and tells what the display
// showed; it ends the server and its folder before it exits with
// DrawAndShoot's answer.
[[noreturn]] void OnDisplayOfOneLargerMode(DWORD colourWrites) {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  int code = 8;
  {
    vltest::TempDir dir;
    vltest::XvfbServer xvfb(kDisplayWidth, kDisplayHeight);
    if (xvfb.Start()) code = DrawAndShoot(xvfb, dir.File("shot.ppm"), colourWrites);
    vltest::Shot shot;
    if (!code && vltest::ReadPPM(dir.Read("shot.ppm"), shot))
      std::fprintf(stderr, "%s\n", WhatTheDisplayShows(shot, kPicture, kScale).c_str());
  }
  std::_Exit(code);
}

// The bars are black, also over an earlier frame the window's buffer held
// and whatever colour writes the game's last draw left, and the picture
// whole: the lit pixels stand exactly where the picture does, and every
// corner's mark is whole in its corner (the picture neither cut, turned nor
// stretched out of shape).
TEST(GLFullScreen, APictureTheDisplayHasNoModeForIsShownWholeScaledToFit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    DWORD colourWrites;  // of the game's last draw
  } cases[] = {
      {"colour writes on", 0xF},
      {"colour writes off", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(OnDisplayOfOneLargerMode(c.colourWrites), ::testing::ExitedWithCode(0),
                "lit 0,32 1280,992 marks 1 1 1 1\n");
  }
}

}  // namespace
