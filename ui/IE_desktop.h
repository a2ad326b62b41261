// The interface root "desktop" on the 1024 x 768 layout.
#pragma once
#include <cstdint>

class TDeskTop {
 public:
  TDeskTop();
  void Update(int frameMs);
  void UpdateVisibleGeometry() {}
  void UpdateAllGeometry() {}
  void Draw();
  void Upload();
  void SetCameraRotate(bool on) { cameraRotate = on; }
  void SetPause(bool on) { pause = on; }

  // Whether the 3D scene is hidden in the current interface mode.
  bool NoSceneInMode() const { return interfaceMode <= 15 && (noSceneModes & (1u << interfaceMode)); }

  uint8_t interfaceMode = 0;
  uint16_t noSceneModes = (1u << 3) | (1u << 6);
  uint16_t postFXModes = 0;
  bool pause = false;
  bool renderOff = false;
  bool cameraRotate = false;
  // The sound engine's status in the overlay (a debug service switch).
  bool showSoundData = false;
  bool drawingEnabled = false;
  bool startupFraming = true;
  // Input state the nodes ask for: the double-click flag of the last button
  // event and the modifier keys held (hot-key bits).
  bool doubleClick = false;
  uint8_t keyModifiers = 0;
  // The cursor on the 1024 x 768 layout, which hit tests compare with.
  int32_t cursorX = 0, cursorY = 0;
  int updates = 0;
  int draws = 0;
};

TDeskTop*& Desktop();

// Interface scale factors: screen width / 1024 and height / 768.
extern float InterfaceScaleX, InterfaceScaleY;
