/*
 * Runs the root node of the interface: it ticks and draws the node tree, passes key and mouse
 * input down it, and starts and stops video clips. Upload looks the named controls up in the tree
 * and binds the panels and cursor, so it belongs after the tree is filled and before frames that
 * use them. The interface mode and the pause flag decide what runs: the ship display, steering,
 * guns and command panel are updated only in modes 1 and 9 while not paused. Draw opens and
 * presents a frame of its own only under startupFraming or forceFrame, the latter being how
 * UpdateLoadingBar refreshes a loading screen.
 */
#include "ui/IE_desktop.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "core/Errors.h"
#include "core/SExtraSettings.h"
#include "core/LuaAdapter.h"
#include "core/TimerUnit.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "game/ge_camera.h"
#include "game/ge_cockpit.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_settings.h"
#include "render/RE_PPEngine.h"
#include "render/RE_TEngine.h"
#include "sound/SE_SoundEngine.h"
#include "ui/IE_iTools.h"
#include "ui/IE_CommandPanel.h"
#include "ui/IE_Console.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_HotKeyNode.h"
#include "ui/IE_HudWidgets.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_ViewportNode.h"


namespace {

// The longest step, in milliseconds, that Update hands to the node tree: a frame of 250 ms ticks
// the nodes by 100. The status display, the steering and the command panel still get the full
// frame time.
constexpr int kMaxTick = 100;
constexpr int kDoubleClickMs = 250;
// The cursor travel a camera drag must exceed before the cursor is hidden and the camera takes the
// mouse; up to it the move still reaches the nodes.
constexpr int kDragBeforeLook = 20;
// The share of the ship controller's steering that turns the cockpit view
// while the mouse drags the camera.
constexpr float kCockpitDragFactor = 0.3f;
// The sound channel whose sounds the sound-data overlay lists.
constexpr uint8_t kSoundDataChannel = 7;

// The modifier keys: scan code, bit, name.
struct Modifier {
  int code;
  uint8_t bit;
  const char* name;
};
// The right Ctrl and Alt codes are the left ones plus 128 (29 and 157, 56 and 184), while the
// right Shift has a code of its own. KM_SHIFT is absent because no single key stands for it:
// KeyEvent derives it from the two Shift bits.
constexpr Modifier kModifiers[] = {{29, KM_LCTRL, "LCTRL"},   {42, KM_LSHIFT, "LSHIFT"}, {54, KM_RSHIFT, "RSHIFT"},
                                   {56, KM_LALT, "LALT"},     {157, KM_RCTRL, "RCTRL"},  {184, KM_RALT, "RALT"}};
// The order of the captured combination's text.
constexpr Modifier kCaptureOrder[] = {{29, KM_LCTRL, "LCTRL"},   {157, KM_RCTRL, "RCTRL"}, {42, KM_LSHIFT, "LSHIFT"},
                                      {54, KM_RSHIFT, "RSHIFT"}, {56, KM_LALT, "LALT"},    {184, KM_RALT, "RALT"}};

const Modifier* ModifierOf(int code) {
  for (const auto& m : kModifiers)
    if (m.code == code) return &m;
  return nullptr;
}

}  // namespace

// Handed out by reference so that the pointer can be set from outside and cleared by the
// destructor. The constructor does not set it.
TDeskTop*& Desktop() {
  static TDeskTop* d = nullptr;
  return d;
}

TDeskTop::TDeskTop() {
  SetName("desktop");
  SetLeft(0);
  SetTop(0);
  SetWidth(1024);
  SetHeight(768);
  postFXModes = PostFXModes;
  // The text layer comes with the desktop: system colour 2 at size 11.
  if (!TextLayer()) {
    // The layer is made only when there is none, so a later desktop keeps the existing one and its
    // font.
    TextLayer() = TTextLayer::Create(tlGDI);
    if (SysColorTable()) TextLayer()->SetFont(SysColorTable()->GetColor(2), 11);
  }
  Console().textLayerReady = true;
  if (iTools()) iTools()->SetTreeRoot(this);
}

// Both global pointers are cleared only while they still name this desktop, so destroying an old
// one after its successor is installed leaves the successor in place.
TDeskTop::~TDeskTop() {
  if (iTools() && iTools()->TreeRoot() == this) iTools()->SetTreeRoot(nullptr);
  if (Desktop() == this) Desktop() = nullptr;
}

// The position in the table is the mode number, so a new mode needs its name at the matching
// place; 10 and above give an empty text.
const char* TDeskTop::ModeName(uint8_t mode) {
  static const char* const kNames[] = {"Init",  "Game",   "Shell",     "Main Menu", "Black",
                                       "Loading", "Videos", "Cut Scene", "Space",     "Hide Interface"};
  return mode < 10 ? kNames[mode] : "";
}

void TDeskTop::RunLua(const std::string& statement) {
  if (LuaMachine()) LuaMachine()->RunCommand(statement);
}

// ---- frame -------------------------------------------------------------

void TDeskTop::Update(int frameMs) {
  // The status display's values first: the nodes' tick lays its bars out
  // from them, so the frame shows the ship as it is (also the first frame
  // after a load or a return from the menus).
  auto inGame = [this] { return !pause && (interfaceMode == 1 || interfaceMode == 9); };
  if (inGame()) statusEngine.Update(static_cast<float>(frameMs));
  TickWalk(std::min(frameMs, kMaxTick));
  // Asked again because the tick can change the answer: the strobo countdown in Tick may have just
  // paused the game, and then steering and guns must not move on.
  if (!inGame()) return;
  if (ShipController()) ShipController()->SteeringStep(static_cast<float>(frameMs));
  gunController.Update();
  if (TCommandPanel* panel = CommandPanel()) panel->Update(frameMs);
}

TSimpleNode* TDeskTop::CommandPanelNode() const { return dynamic_cast<TSimpleNode*>(commandPanel_.Get()); }

TCommandPanel* TDeskTop::CommandPanel() const { return dynamic_cast<TCommandPanel*>(commandPanel_.Get()); }

void TDeskTop::Tick(int dt) {
  TMegaButton::Tick(dt);
  // The countdown is armed by MouseButton; when it runs out, the double-click flag falls as well.
  if (doubleClickCountdown > 0) {
    doubleClickCountdown -= dt;
    if (doubleClickCountdown <= 0) {
      doubleClickCountdown = 0;
      doubleClick = false;
    }
  }
  // The end of a strobo step: SetStrobo started the countdown, and when it reaches zero the game
  // is paused. The countdown then stays at 0, so the pause is not set again on later ticks.
  if (stroboRunning && stroboCountdown > 0) {
    stroboCountdown -= dt;
    if (stroboCountdown <= 0) {
      stroboCountdown = 0;
      SetPause(true);
    }
  }
}

void TDeskTop::Draw() {
  if (!drawingEnabled || !Visible()) return;
  ++draws;
  TEngineClass* e = EngineRoot();
  const bool framing = startupFraming || forceFrame;
  // Kept aside because forceFrame is cleared after the present, before the bookkeeping at the end
  // needs it.
  const bool forced = forceFrame;
  // Read before any node draws, so that a change made during the drawing shows as a difference at
  // the end.
  const uint64_t revision = InterfaceRevision();
  if (framing && e) {
    e->ClearTarget(kSceneClearColor);
    e->ClearZBuffer(1.0f);
    e->BeginScene();
  }
  TTextLayer* text = TextLayer();
  if (text) text->Clear();
  // Mode 9 leaves out the nodes only; the text overlay, the cursor and the post effects are still
  // drawn.
  if (interfaceMode != 9)
    for (TSimpleNode* child : Children())
      if (TSensNode* node = child->AsSens(); node && node->Visible() && !node->IsReleased()) node->DrawWalk();
  if (!startupFraming && text) {
    if (showFPS) {
      text->SetFont(0xFFFFFFFF, 12);
      const int fps = iTools() ? iTools()->lastFps : 0;
      text->AddLine(2, 2, 0, 0,
                    "FPS: " + std::to_string(fps) + " (" + std::to_string(FrameTimer().GetFPS()) + ")");
      TPlayer* player = GameGlobals().player;
      text->AddLine(2, 14, 0, 0, "System: " + (player && player->subsystem ? player->subsystem->Value() : std::string()));
      const std::string version = "v" + (iTools() ? iTools()->GetBuildVersion() : std::string());
      const std::string mode = ModeName(interfaceMode);
      // The right-hand lines end 10 pixels before the screen edge: with a scale of 1.25 the screen
      // is 1280 wide, and a text 60 wide starts at 1210.
      const float screenW = 1024.0f * InterfaceScaleX;
      text->AddLine(int32_t(screenW - text->TextWidth(std::u16string(version.begin(), version.end())) - 10), 2, 0, 0,
                    version);
      text->AddLine(int32_t(screenW - text->TextWidth(std::u16string(mode.begin(), mode.end())) - 10), 14, 0, 0,
                    mode);
      TGameGlobals& g = GameGlobals();
      // A list that does not exist counts as 0, so the line can be written before the game has
      // made its lists.
      auto size = [](TBaseGameObjectList* l) { return std::to_string(l ? l->ChildCount() : 0); };
      text->AddLine(2, 26, 0, 0, "LE: " + size(g.created) + " " + size(g.created2) + " " + size(g.ticked));
      if (showSoundData && SoundEngine()) {
        text->SetFont(0x8FFFFFFF, 15);
        text->AddLine(2, 30, 0, 0, SoundEngine()->GetStatus());
        std::vector<std::string> channel;
        SoundEngine()->Enum(kSoundDataChannel, &channel);
        // One row for each sound, 15 pixels apart from 50 down: the third stands at 80.
        for (size_t i = 0; i < channel.size(); ++i) text->AddLine(2, int32_t(50 + 15 * i), 0, 0, channel[i]);
      }
    }
    if (strobo) {
      text->SetFont(0xFFFFFFFF, 20);
      text->AddLine(2, 50, 0, 0, "Sec: " + std::to_string(stepCounter));
    }
  }
  if (text) text->Flush();
  DrawCursorLayer();
  // The back buffer is captured after the nodes, text and cursor, so the effects work on the
  // finished picture. Captured and released within the same block, it is not held past the frame.
  if (InPostFXMode() && PostProcessManager().IsActive()) {
    PostProcessManager().CaptureBackBuffer();
    PostProcessManager().RenderSingleEffects();
    PostProcessManager().ReleaseBackBuffer();
  }
  if (framing && e) {
    e->EndScene();
    e->Present();
    forceFrame = false;
  }
  // A frame of the core's (the scene under the interface) or one that changed
  // the interface while it was drawn is not the loading screen's picture.
  forcedFrameOnScreen_ = forced && revision == InterfaceRevision();
  forcedFrameRevision_ = revision;
  // Read after the present above, so a different count later means that something else has been
  // presented since this frame.
  forcedFramePresents_ = e ? e->presents : 0;
}

void TDeskTop::Upload() {
  gunController.Bind();
  statusEngine.Upload();
  uint8_t fault = 0;
  // A node of another class keeps its place but is no panel to update. A
  // game without the follower command panel has none: no report.
  commandPanel_.Set(ChildByName(fault, "CommandPanel", false));
  if (TCommandPanel* panel = CommandPanel()) panel->Bind();
  targetHelperLayer.Set(ChildByName(fault, "spaceAH", false));
  if (!targetHelperLayer.Get() && iTools())
    iTools()->ReportError("TDeskTop.Upload fault: spaceAH interface control not found", NodeFault::EndsGame);
  if (auto* layer = dynamic_cast<TAHLayer*>(targetHelperLayer.Get())) layer->Init();
  cursorLayer.Set(ChildByName(fault, "CursorLayer", false));
  Cursor().Init();
  // The desktop's copy of the cursor position is taken only after Init, so it starts from the
  // position Init leaves.
  cursorX = Cursor().GetX();
  cursorY = Cursor().GetY();
  for (size_t i = 0; i < std::size(kBoundControls); ++i) {
    boundControls[i].Set(ChildByName(fault, kBoundControls[i], false));
    if (!boundControls[i].Get() && iTools())
      iTools()->ReportError(std::string("TDeskTop.Upload fault: ") + kBoundControls[i] + " interface control not found",
                            NodeFault::EndsGame);
  }
  if (iTools()) {
    // Only a positive value replaces the frame-time cap; zero or a negative one keeps the cap
    // already set.
    const int32_t lag = IeVars().GetInt("maxlag");
    if (lag > 0) iTools()->capMs = lag;
    iTools()->ReadBuildVersion();
  }
  showFPS = IeVars().GetBool("fps");
  if (IniVars().GetBool("nocinimaticmenuback")) RunLua("ini[\"nocinimaticmenuback\"] = true");
}

void TDeskTop::UpdateLoadingBar() {
  if (interfaceMode != 2 && interfaceMode != 5) return;
  // Runs before the comparison below, so a change the script makes to the interface counts for
  // this very update.
  RunLua(loadingBarScript);
  // The loading screen is drawn again when its picture can have changed: the
  // interface changed since the frame on the screen, or something else was
  // presented after it. A change after the last update shows in the next
  // frame. Frames copied for a capture or a screenshot are all drawn.
  TEngineClass* e = EngineRoot();
  // A skip needs all of it at once: the last frame drawn was a forced one that nothing changed
  // during its drawing, the revision is still the same, and with an engine there is no later
  // present and no copy or screenshot waiting.
  if (forcedFrameOnScreen_ && forcedFrameRevision_ == InterfaceRevision() &&
      (!e || (e->presents == forcedFramePresents_ && !e->CopyToTexture() && !e->ScreenshotRequested()))) {
    ++loadingFramesSkipped;
    return;
  }
  ++loadingFrames;
  ForceRedraw();
}

// Draw clears the flag once it has presented. If Draw returns early, hidden or switched off, the
// flag stays set for the next Draw.
void TDeskTop::ForceRedraw() {
  forceFrame = true;
  Draw();
}

// ---- input -------------------------------------------------------------

void TDeskTop::KeyEvent(int code, bool pressed) {
  const Modifier* mod = ModifierOf(code);
  if (pressed) {
    if (code == 183 && EngineRoot()) EngineRoot()->RequestScreenshot();
    CallScriptFunction("iGame.ParseCheatCode", UpperCase(KeyName(code, false)));
    if (mod) {
      keyModifiers |= mod->bit;
      RunLua(std::string("KeyButton=\"") + mod->name + "\"");
    }
    // KM_SHIFT means either Shift. It is set here after a press and cleared at the end only when
    // both Shift bits are gone, so letting go of one while holding the other keeps it.
    if (keyModifiers & (KM_LSHIFT | KM_RSHIFT)) keyModifiers |= KM_SHIFT;
    if (!interceptHotKey) KeyWalk(code, false);
  } else {
    bool captured = false;
    // A combination is captured on release, while the modifier bits are still set: F released with
    // left Ctrl held gives "LCTRL+F". When the key itself has no name, the trailing plus is cut
    // and "LCTRL+" becomes "LCTRL". An empty text leaves the capture waiting, and the release is
    // kept from the nodes either way.
    if (interceptHotKey) {
      std::string text;
      for (const auto& m : kCaptureOrder)
        if (keyModifiers & m.bit) text += std::string(m.name) + "+";
      text += UpperCase(KeyName(code, false));
      if (!text.empty()) {
        if (text.back() == '+') text.pop_back();
        if (iTools()) iTools()->RunNodeScript(Name(), interceptScript + "(" + LuaQuote(text) + ")");
        interceptHotKey = false;
      }
      captured = true;
    }
    if (!captured) KeyWalk(code, true);
    if (mod) {
      // Cleared only after the capture and the walk, which both still see the modifier as held
      // during its own release.
      keyModifiers &= uint8_t(~mod->bit);
      RunLua("KeyButton=\"space\"");
    }
  }
  if (!(keyModifiers & (KM_LSHIFT | KM_RSHIFT))) keyModifiers &= uint8_t(~KM_SHIFT);
}

// Drops all modifiers at once, KM_SHIFT included, without key events. With none held it returns
// early, so the script variable is not rewritten.
void TDeskTop::ReleaseModifiers() {
  if (!keyModifiers) return;
  keyModifiers = 0;
  RunLua("KeyButton=\"space\"");
}

void TDeskTop::MouseButton(int button, bool pressed) {
  if (pressed && button == 0) {
    // The flag is taken from the old countdown before it is armed again; the other way round every
    // press would count as double. Presses 200 ms apart are a double click, and a third one as
    // quick counts again.
    doubleClick = doubleClickCountdown > 0;
    doubleClickCountdown = kDoubleClickMs;
  }
  // The click lands where the cursor stands now, also when the scripts placed
  // or changed it since the last move.
  cursorX = Cursor().GetX();
  cursorY = Cursor().GetY();
  ButtonWalk(cursorX, cursorY, !pressed, button);
}

void TDeskTop::SetMode(uint8_t mode) {
  NoteInterfaceChange();
  interfaceMode = mode;
  if (mode == 1) Cursor().SelectCentre();
}

void TDeskTop::MoveCursor(double dx, double dy) {
  TICursor& cursor = Cursor();
  cursor.Move(static_cast<float>(dx), static_cast<float>(dy));
  // In the game the centre cursor stands for the aim.
  if (interfaceMode == 1) cursor.SelectCentre();
  // Read back from the cursor instead of added up, so the copy follows whatever Move and
  // SelectCentre made of the position.
  cursorX = cursor.GetX();
  cursorY = cursor.GetY();
}

void TDeskTop::MouseMove(int dx, int dy) {
  double f = 1.5;
  if (interfaceMode == 1) {
    if (ShipController()) ShipController()->AddMouse(dx, dy);
    if (auto* pointer = dynamic_cast<IHudLockPointer*>(statusEngine.Bound(TStatusEngine::RocketLockAnimPointer)))
      pointer->ClearApproach();
    const int s = Cursor().DistanceFromCentre();
    // The cursor speeds up away from the centre, in mode 1 only: 1.5 up to a distance of 100, then
    // a straight rise to 3.0 at 300. At 200 it is 1.5 + 100 * 1.5 / 200 = 2.25. The distance is
    // the one before this move.
    f = s < 100 ? 1.5 : s >= 300 ? 3.0 : 1.5 + (s - 100) * 1.5 / 200;
  }
  const double mx = dx * f * InterfaceScaleX, my = dy * f * InterfaceScaleY;
  MoveCursor(mx, my);
  const double distance = std::sqrt(mx * mx + my * my);
  if (cameraRotate) TurnPlayersCockpitView();
  if (cameraRotate) {
    // The travel is tested before this move is added: with moves of 12 it goes 0, 12, 24, and the
    // third move hides the cursor and turns the camera. From then on the nodes get no move events
    // until the drag ends.
    if (dragDistance <= kDragBeforeLook) {
      dragDistance += int32_t(std::lround(distance));
    } else {
      Cursor().Hide();
      if (GameCamera()) GameCamera()->SetLookButtons(false, true);
      return;
    }
  }
  MoveWalk(cursorX, cursorY);
}

void TDeskTop::TurnPlayersCockpitView() {
  TPlayer* player = GameGlobals().player;
  // No player or no component named "cockpit" leaves a null pointer, and the view is not turned.
  auto* cockpit = player ? dynamic_cast<TGameCockpitComponent*>(player->Find("cockpit")) : nullptr;
  if (cockpit && ShipController())
    cockpit->addMouseDelta(ShipController()->GetSteerY() * kCockpitDragFactor,
                           ShipController()->GetSteerX() * kCockpitDragFactor);
}

void TDeskTop::Wheel(int delta) {
  WheelWalk(delta);
  // The nodes get the wheel first, with or without Alt. The division is in whole numbers: 120
  // zooms by 1000, -240 by -2000, and a delta under 120 either way by 0.
  if ((keyModifiers & KM_LALT) && GameCamera()) GameCamera()->Zoom(float((delta / 120) * 1000));
}

// ---- switches ----------------------------------------------------------

void TDeskTop::SetCameraRotate(bool on) {
  if (on == cameraRotate) return;
  cameraRotate = on;
  // Reset on each switch, so every drag has to cover the starting distance anew.
  dragDistance = 0;
  if (!on && GameCamera()) GameCamera()->SetLookButtons(false, false);
}

void TDeskTop::SetPause(bool on) {
  if (on == pause) return;
  pause = on;
  uint8_t fault = 0;
  // Update goes on ticking the tree during a pause, so these two nodes, which must stand still
  // then, have their own ticking switched off and on again.
  if (TSimpleNode* n = ChildByName(fault, "CountdownTimer", false))
    if (TSensNode* s = n->AsSens()) s->SetTicked(!on);
  if (TSimpleNode* n = statusEngine.Bound(TStatusEngine::RocketLockAnimPointer))
    if (TSensNode* s = n->AsSens()) s->SetTicked(!on);
}

// Switching on lets the game run for 1000 ms of ticks, after which Tick pauses it; switching off
// ends the countdown and leaves the game running.
void TDeskTop::SetStrobo(bool on) {
  if (on == strobo) return;
  strobo = on;
  if (on) {
    stroboRunning = true;
    stroboCountdown = 1000;
    SetPause(false);
    ++stepCounter;
  } else {
    stroboRunning = false;
    SetPause(false);
    stepCounter = 0;
  }
}

// ---- tree --------------------------------------------------------------

TSimpleNode* TDeskTop::GetChild(uint8_t& fault, const std::string& name, bool report) {
  // With the tools present the search is theirs and a miss is reported as fault 2; without them
  // the desktop looks the name up itself.
  fault = 0;
  if (!iTools()) return ChildByName(fault, name, report);
  bool missed = false;
  TSimpleNode* node = iTools()->FindNode(missed, name, report);
  if (missed) fault = 2;
  return node;
}

// The leading colons reach the free function; without them the name would mean this method.
void TDeskTop::DumpTree(const std::string& flag) { ::DumpTree(this, flag); }

// ---- video -------------------------------------------------------------

void TDeskTop::PlayVideo(const std::string& name, const std::string& script) {
  try {
    // With videos switched off the script runs at once, so whatever waits for the end of the clip
    // still goes on.
    if (IeVars().GetInt("playvideo") != 1) {
      RunLua(script);
      return;
    }
  } catch (const std::exception&) {
    ReportError("TDeskTop.PlayVideo: (0)" + name + ", " + script, "mhl");
    return;
  }
  // The clip itself plays in the video node "VideoPlayer"; its end runs the
  // script (after the subtitles stop), or, for "LOOP", the clip loops.
  TVideoNode* player = nullptr;
  std::string endScript = script;
  try {
    uint8_t fault = 0;
    TSimpleNode* node = GetChild(fault, "VideoPlayer", true);
    player = dynamic_cast<TVideoNode*>(node);
    // Caught just below: player stays null, so the clip is not started on a node of the wrong
    // class.
    if (node && !player) throw EEngineError("VideoPlayer is no video node");
    if (player) {
      player->SetKind(TViewportNode::kHeadKind);
      const bool loop = script == "LOOP";
      // "LOOP" must stay as it is, because SetCallback compares the whole text. Any other script
      // gets the stop call in front; Lua takes two calls on one line without a separator.
      if (!loop) endScript = "iSubtitles.Stop() " + script;
      player->SetLoop(loop);
    }
  } catch (const std::exception&) {
    ReportError("TDeskTop.PlayVideo: (4)" + name + ", " + script, "mhl");
  }
  // The subtitles and the uncapped frame time come before the clip starts:
  // a clip that cannot be shown ends as it starts, and its end stops both.
  try {
    if (IniParamInt("showSubtitles") == 1) CallScriptFunction("iSubtitles.Start", name);
  } catch (const std::exception&) {
    ReportError("TDeskTop.PlayVideo: (3)" + name + ", " + script, "mhl");
  }
  if (iTools()) iTools()->capOn = false;
  if (!player) return;
  try {
    // Must come before the name: SetViewportName can end the clip before it returns, and the end
    // text has to be in place by then. A clip still playing does not run the new text when
    // replaced, since the node takes the end event from it first.
    player->SetCallback(endScript);
  } catch (const std::exception&) {
    ReportError("TDeskTop.PlayVideo: (1)" + name + ", " + script, "mhl");
  }
  try {
    // The node ignores a name it already shows, so the clip on screen plays on and only its end
    // text has changed.
    player->SetViewportName(name);
  } catch (const std::exception&) {
    ReportError("TDeskTop.PlayVideo: (2)" + name + ", " + script, "mhl");
  }
}

void TDeskTop::StopVideo() {
  uint8_t fault = 0;
  // Stopping counts as an end, so the end script given to PlayVideo runs from here. A looping clip
  // runs none and does not restore the cap, which is why the subtitles and the cap are also dealt
  // with below.
  if (auto* player = dynamic_cast<TVideoNode*>(GetChild(fault, "VideoPlayer", true))) player->StopClip();
  if (IniParamInt("showSubtitles") == 1) CallScriptFunction("iSubtitles.Stop");
  if (iTools()) iTools()->capOn = true;
}

// ---- properties --------------------------------------------------------

bool TDeskTop::SetKey(const std::string& key, const std::string& value) {
  // PAUSE and STROBO go through their setters, which also switch node ticking and the countdown. A
  // value that throws is reported, and the key still counts as handled.
  try {
    if (key == "ONINTERCEPTHOTKEY") interceptScript = value;
    else if (key == "INTERCEPTHOTKEY") interceptHotKey = BoolValue(value);
    else if (key == "ONUPDATELOADINGBAR") loadingBarScript = value;
    else if (key == "PAUSE") SetPause(BoolValue(value));
    else if (key == "STROBO") SetStrobo(BoolValue(value));
    else if (key == "FPS") SetShowFPS(BoolValue(value));
    else if (key == "INVERSION") InputDevices().inversion = BoolValue(value);
    else return TMegaButton::SetKey(key, value);
  } catch (const std::exception&) {
    ReportError("TDeskTop.SetProperty: property - " + key + ", value - " + value, "m");
  }
  return true;
}

bool TDeskTop::GetKey(const std::string& key, std::string& value) {
  try {
    if (key == "JOYSTICK") {
      // Asked from the devices at each read; the desktop keeps no copy of the answer.
      value = BoolToStr01(InputDevices().JoystickPresent());
      return true;
    }
    return TMegaButton::GetKey(key, value);
  } catch (const std::exception&) {
    PropertyFault("TDeskTop", true, key, value);
    return true;
  }
}
