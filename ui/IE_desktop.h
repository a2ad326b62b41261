// The interface root "desktop" on the 1024 x 768 layout: the interface's
// modes, pause and step switches, and the entry of every input event.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>

#include "core/ObjectRef.h"
#include "core/SettingsRecord.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_GunController.h"
#include "ui/IE_StatusEngine.h"

class TCommandPanel;

class TDeskTop : public TMegaButton {
  VL_NODE_CLASS(TDeskTop)

 public:
  TDeskTop();
  ~TDeskTop() override;

  // Once per frame, in this order, after the 3D render.
  void Update(int frameMs);
  void UpdateVisibleGeometry() { GeometryWalk(false); }
  void UpdateAllGeometry() { GeometryWalk(true); }
  // The whole interface frame (the core's call); the desktop itself has
  // no look of its own, so the node draw and geometry are empty.
  void Draw() override;
  void UpdateGeometry() override {}
  // After the interface scripts built the tree.
  void Upload();
  void Tick(int dt) override;

  // Input (codes: scan codes, joystick codes from 1000).
  void KeyEvent(int code, bool pressed);
  // Forgets the modifier keys held: releases the keyboard never saw (the
  // window was not in front) leave no key held, and a key still down counts
  // again from its next press.
  void ReleaseModifiers();
  void MouseButton(int button, bool pressed);
  void MouseMove(int dx, int dy);
  void Wheel(int delta);

  // In the game mode the centre cursor stands for the aim from the start,
  // not only from the first mouse move.
  void SetMode(uint8_t mode);
  void SetCameraRotate(bool on);
  void SetPause(bool on);
  void SetStrobo(bool on);
  void SetShowFPS(bool on) { showFPS = on; }
  void PlayVideo(const std::string& name, const std::string& script);
  void StopVideo();
  void UpdateLoadingBar();
  void ForceRedraw();
  using TSimpleNode::GetChild;
  // Through the name cache; a miss is a level-1 report when report is set.
  TSimpleNode* GetChild(uint8_t& fault, const std::string& name, bool report);
  void DumpTree(const std::string& flag);

  // The name of a mode ("" above 9).
  static const char* ModeName(uint8_t mode);
  // Whether the 3D scene is hidden in the current interface mode.
  bool NoSceneInMode() const { return interfaceMode <= 15 && (noSceneModes & (1u << interfaceMode)); }
  bool InPostFXMode() const { return interfaceMode <= 15 && (postFXModes & (1u << interfaceMode)); }

  bool showFPS = false;
  std::string interceptScript;
  std::string loadingBarScript;
  bool strobo = false;
  int32_t stroboCountdown = 1000;
  bool stroboRunning = false;
  int32_t stepCounter = 0;
  int32_t doubleClickCountdown = 0;
  bool doubleClick = false;
  uint8_t interfaceMode = 0;
  uint16_t postFXModes = 0;
  uint16_t noSceneModes = (1u << 3) | (1u << 6);
  bool startupFraming = true;  // the desktop frames itself (start-up)
  bool drawingEnabled = false;  // ready: the interface is drawn at all
  bool forceFrame = false;
  bool pause = false;
  bool renderOff = false;
  bool cameraRotate = false;
  int32_t dragDistance = 0;
  bool showSoundData = false;
  bool interceptHotKey = false;
  // The modifier keys held (hot-key bits).
  uint8_t keyModifiers = 0;
  // The cursor's point on the 1024 x 768 layout (the cursor object's), which
  // hit tests compare with.
  int32_t cursorX = 511, cursorY = 383;
  // The controls `Upload` binds by name, in the order it looks for them.
  static constexpr const char* kBoundControls[] = {"Map",           "IndicatorArray", "FOVVariator",
                                                   "Radar",         "CountdownTimer", "GameTimer"};
  // The nodes the upload found, followed by their handles: null once a
  // script deleted them.
  TInterfaceRef<TSimpleNode> boundControls[std::size(kBoundControls)];
  // The weapon panel, bound by the upload.
  TGunController gunController;
  // The ship status display, bound by the upload and run each game frame.
  TStatusEngine statusEngine;
  // The node "CommandPanel" the upload found (borrowed, null once freed),
  // and the follower command panel when the node is one.
  TSimpleNode* CommandPanelNode() const;
  TCommandPanel* CommandPanel() const;
  TInterfaceRef<TSimpleNode> targetHelperLayer;
  TInterfaceRef<TSimpleNode> cursorLayer;
  // Frames drawn (statistics).
  int draws = 0;
  // Loading-bar updates that drew a frame, and those that found the picture
  // on the screen unchanged (statistics).
  int loadingFrames = 0, loadingFramesSkipped = 0;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  TObjectRef commandPanel_;
  // The last frame this desktop presented was a forced one, of the interface
  // at this revision, and nothing was presented after it (the engine's count).
  bool forcedFrameOnScreen_ = false;
  uint64_t forcedFrameRevision_ = 0;
  int forcedFramePresents_ = 0;
  void RunLua(const std::string& statement);
  // Moves the cursor object; the desktop dispatches its point.
  void MoveCursor(double dx, double dy);
  // While the camera is dragged: the player's cockpit view turns by the ship
  // controller's steering.
  void TurnPlayersCockpitView();
};

TDeskTop*& Desktop();

// Interface scale factors: screen width / 1024 and height / 768.
