// The input devices on SDL: events pushed into SDL's queue (offscreen video
// driver) and a virtual joystick reach the desktop as its events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>

#include "NodeTestSupport.h"
#include "core/VarManager.h"
#include "game/ge_camera.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_settings.h"
#include "physics/CA_BaseCamera.h"
#include "physics/PhysicsTestSupport.h"
#include "platform/DInput.h"
#include "platform/Window.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_HotKeyNode.h"
#include "ui/IE_Input.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_desktop.h"

namespace {

// Takes every click and remembers where the cursor was on each press.
class TPad : public TSensNode {
 public:
  bool HitTest() override { return true; }
  void OnMouseDown(int x, int y, int b) override {
    TSensNode::OnMouseDown(x, y, b);
    downs.push_back(Desktop()->cursorY);
  }
  void OnMouseUp(int x, int y, int b) override {
    TSensNode::OnMouseUp(x, y, b);
    ++ups;
  }
  std::vector<int> downs;
  int ups = 0;
};

SDL_Joystick* virtualStick = nullptr;

// The window and the devices are made once per process, the virtual joystick
// attached before, as the first joystick the devices find.
platform::Window* InputWindow() {
  static platform::Window* w = [] {
    // The test window never comes to the front; SDL would hold the
    // joystick's changes back for a window without focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 0);
    virtualStick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    platform::WindowDesc d;
    d.caption = "vltest input " + std::to_string(getpid());
    d.openGL = false;
    // The keyboard goes and comes with the window's focus, as the game's
    // window procedure has it (the core's window test holds that mapping).
    platform::Window* win = platform::Window::Create(d, [](const platform::WindowMessage& m) {
      if (m.msg == platform::WM_ACTIVATE) InputDevices().SetKeyboardAcquired((m.wParam & 0xFFFF) != platform::WA_INACTIVE);
    });
    IE_InitDirectInputDevices(win);
    return win;
  }();
  return w;
}

class Input : public ::testing::Test {
 public:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
    InitInterfaceEngine();
    Cursor() = TICursor();  // at the centre of the layout
    CreateGameRoot();
    CreateGameLists();
    window = InputWindow();
    ASSERT_NE(window, nullptr);
    window->ProcessMessages();
    saved_ = Desktop();
    desk = new TDeskTop();
    Desktop() = desk;
    desk->startupFraming = false;
    pad = new TPad();
    pad->SetName("pad");
    pad->SetParent(desk);
    desk->AddChild(pad);
    InputDevices().SetKeyboardAcquired(true);
    InputDevices().SetMouseAcquired(true);
    InputDevices().Update(16);  // drains what came before
    LuaMachine()->RunCommand(
        "log='' iGame={ParseCheatCode=function(k) log=log..k..';' end} "
        "function engine_Serv(...) log=log..table.concat({...},',')..';' end");
  }
  void TearDown() override {
    Desktop() = saved_;
    desk->Release();
    DestroyManager().Process();
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
  }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  // The window's focus going to another program (false) or coming back.
  void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(window->Handle());
    SDL_PushEvent(&e);
  }
  static void Motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  static void Button(Uint8 b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    SDL_PushEvent(&e);
  }
  void Frame(float ms = 16) {
    window->ProcessMessages();
    InputDevices().Update(ms);
  }
  std::string TakeLog() {
    std::string s = EvalLuaString("log");
    LuaMachine()->RunCommand("log=''");
    return s;
  }
  static int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
    return n;
  }
  platform::Window* window = nullptr;
  TDeskTop* desk = nullptr;
  TPad* pad = nullptr;

 private:
  TDeskTop* saved_ = nullptr;
};

TEST(ScanCodes, SdlKeysMapToTheKeyboardsScanCodes) {
  const struct {
    SDL_Scancode sdl;
    int code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_A, 30},       {SDL_SCANCODE_BACKSLASH, 43},
               {SDL_SCANCODE_F1, 59},    {SDL_SCANCODE_RCTRL, 157},  {SDL_SCANCODE_PRINTSCREEN, 183},
               {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_MUTE, 0}};
  for (const auto& c : cases) EXPECT_EQ(platform::ScanCodeFromSDL(c.sdl), c.code) << c.sdl;
}

TEST_F(Input, TwentyKeysInOneFrameAreSixteenThenFour) {
  const SDL_Scancode letters[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T,
                                  SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P};
  for (int i = 0; i < 20; ++i) Key(letters[i % 10], true);
  // A repeat of a held key is no new press.
  SDL_Event r{};
  r.type = SDL_KEYDOWN;
  r.key.repeat = 1;
  r.key.keysym.scancode = SDL_SCANCODE_Q;
  SDL_PushEvent(&r);
  Frame();
  EXPECT_EQ(Count(TakeLog(), ";"), 16);
  Frame();
  EXPECT_EQ(TakeLog(), "U;I;O;P;");
  Frame();
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(Input, AButtonBetweenTwoMovesComesBeforeTheSummedMove) {
  const int y0 = desk->cursorY;
  Motion(0, 10);
  Button(SDL_BUTTON_LEFT, true);
  Motion(0, 10);
  Button(SDL_BUTTON_LEFT, false);
  Frame();
  EXPECT_EQ(pad->downs, std::vector<int>{y0});
  EXPECT_EQ(pad->ups, 1);
  EXPECT_EQ(desk->cursorY, y0 + 30);  // 20 x 1.5 outside game mode
}

TEST_F(Input, TheMouseIsInvertedOnlyWithTheSettingAndTheSwitch) {
  const struct {
    const char* setting;
    const char* inversion;
    int moved;
  } cases[] = {{"1", "1", -15}, {"1", "0", 15}, {"0", "1", 15}, {"0", "0", 15}};
  for (const auto& c : cases) {
    GameGlobals().ini->SetParam("controllerInversion", c.setting);
    desk->SetProperty("INVERSION", c.inversion);
    Cursor().SetY(384);
    Motion(0, 10);
    Frame();
    EXPECT_EQ(desk->cursorY - 384, c.moved) << c.setting << c.inversion;
  }
  desk->SetProperty("INVERSION", "0");
}

TEST_F(Input, LosingFocusDropsInputUntilTheWindowIsBack) {
  InputDevices().SetKeyboardAcquired(false);
  Key(SDL_SCANCODE_A, true);
  Frame();
  EXPECT_EQ(TakeLog(), "");
  InputDevices().SetKeyboardAcquired(true);
  Key(SDL_SCANCODE_A, true);
  Frame();
  EXPECT_EQ(TakeLog(), "A;");
}

// A modifier released while another program has the focus (Alt+Tab) does
// not stay held: once the window is back, a hot key without modifiers fires,
// the one with the modifier does not, and KeyButton no longer names it.
TEST_F(Input, AModifierReleasedWhileTheWindowWasNotInFrontIsNotHeldAfter) {
  auto* plain = new THotKeyNode();
  auto* combined = new THotKeyNode();
  for (auto [node, name] : {std::pair{plain, "plain"}, std::pair{combined, "combined"}}) {
    node->SetName(name);
    node->SetParent(desk);
    desk->AddChild(node);
    node->SetProperty("ONKEYDOWN", std::string("log=log..'") + name + ";'");
  }
  plain->SetProperty("HOTKEY", "A");
  const struct {
    SDL_Scancode key;
    const char* name;
  } cases[] = {{SDL_SCANCODE_LCTRL, "LCTRL"},   {SDL_SCANCODE_RCTRL, "RCTRL"}, {SDL_SCANCODE_LSHIFT, "LSHIFT"},
               {SDL_SCANCODE_RSHIFT, "RSHIFT"}, {SDL_SCANCODE_LALT, "LALT"},   {SDL_SCANCODE_RALT, "RALT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    combined->SetProperty("HOTKEY", std::string(c.name) + "+A");
    Key(c.key, true);
    Frame();
    ASSERT_EQ(EvalLuaString("KeyButton"), c.name);
    Focus(false);
    Key(c.key, false);  // released in the other program
    Frame();
    Focus(true);
    Frame();
    EXPECT_EQ(desk->keyModifiers, 0);
    EXPECT_EQ(EvalLuaString("KeyButton"), "space");
    TakeLog();
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Frame();
    EXPECT_EQ(TakeLog(), "A;plain;");
  }
}

// With left Alt held, each notch of the wheel pushes the game camera toward
// the ship it circles (away from it when turned back): the zoom runs while the
// camera circles, as when the player drags the view round; without Alt the
// wheel leaves the camera alone.
TEST_F(Input, TheWheelWithLeftAltHeldZoomsTheCameraCirclingTheShip) {
  SpVars().Put("cam.fov", 60.0f);
  IeVars().Put("sensitivity", 1.0f);
  TGameCamera game;
  TGameCamera* saved = GameCamera();
  GameCamera() = &game;
  game.Init();
  TBaseRenderUnit* ship = phtest::RoundUnitAt(D3DXVECTOR3(100, 0, 0), 10);
  game.SetLookAtObject(ship);  // circling between 10 and 90, at 55
  CameraClass* camera = game.Camera();
  auto wheel = [](int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    SDL_PushEvent(&e);
  };
  const struct {
    bool alt;
    int notches;
    // The zoom speed, units a second (toward the ship below 0), and the
    // distance once the camera has circled half a second.
    float speed;
    bool nearer, farther;
  } cases[] = {{false, 1, 0, false, false}, {true, 1, -800, true, false}, {true, -1, 800, false, true}};
  for (const auto& c : cases) {
    if (c.alt) Key(SDL_SCANCODE_LALT, true);
    wheel(c.notches);
    Frame();
    if (c.alt) Key(SDL_SCANCODE_LALT, false);
    Frame();
    EXPECT_FLOAT_EQ(camera->ZoomSpeed(), c.speed) << c.alt << " " << c.notches;
    const float before = camera->GetDistance();
    camera->SetLookButtons(false, true);
    for (int i = 0; i < 17; ++i) game.Tick(30);
    camera->SetLookButtons(false, false);
    EXPECT_EQ(camera->GetDistance() < before - 1, c.nearer) << c.alt << " " << c.notches << ": " << camera->GetDistance();
    EXPECT_EQ(camera->GetDistance() > before + 1, c.farther) << c.alt << " " << c.notches << ": " << camera->GetDistance();
    EXPECT_EQ(camera->ZoomSpeed(), 0.0f);  // spent
  }
  GameCamera() = saved;
  ship->Free();
}

class Joystick : public Input {
 public:
  void SetUp() override {
    Input::SetUp();
    if (!virtualStick) GTEST_SKIP() << "no virtual joystick";
    for (int i = 0; i < 8; ++i) SDL_JoystickSetVirtualAxis(virtualStick, i, 0);
    for (int i = 0; i < 32; ++i) SDL_JoystickSetVirtualButton(virtualStick, i, 0);
    // The joystick flies the player's ship: the controller's.
    ShipController()->SetShip(new TBaseGameObjectList("ship", GameGlobals().obj));
    Frame();
    TakeLog();
  }
  void TearDown() override {
    ShipController()->SetShip(nullptr);
    for (int code = kJoyAxisFirst; code <= kJoyAxisLast; ++code) JoyAxisAction(code) = TJoyAxisAction{};
    Input::TearDown();
  }
  // Raw SDL value for an axis value in -1000..1000.
  static Sint16 Raw(int v) { return Sint16(v * 32767 / 1000); }
};

TEST_F(Joystick, IsFoundAndReportedByTheDesktop) {
  std::string v;
  desk->GetProperty("JOYSTICK", v);
  EXPECT_EQ(v, "1");
}

TEST_F(Joystick, ASliderFallingBy350SendsItsUpCodeThreeTimes) {
  SDL_JoystickSetVirtualAxis(virtualStick, 6, Raw(-350));
  Frame();
  const std::string name = KeyName(1032, false);
  EXPECT_EQ(Count(TakeLog(), name + ";"), 3) << name;
  EXPECT_EQ(InputDevices().joystick.sliders[0], -350);
  // A change of 100 or less sends nothing and is not stored.
  SDL_JoystickSetVirtualAxis(virtualStick, 6, Raw(-250));
  Frame();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(InputDevices().joystick.sliders[0], -350);
}

TEST_F(Joystick, ButtonZeroHeldPressesTheLeftButtonEveryFrame) {
  SDL_JoystickSetVirtualButton(virtualStick, 0, 1);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(pad->downs.size(), 3u);
  EXPECT_EQ(pad->ups, 0);
  SDL_JoystickSetVirtualButton(virtualStick, 0, 0);
  Frame();
  EXPECT_EQ(TakeLog(), "JOYSTICK_BUTTON0;");  // one press; releases reach no cheat parser
  EXPECT_EQ(pad->downs.size(), 3u);
  EXPECT_EQ(pad->ups, 0);
}

TEST_F(Joystick, AStrafeActionRunsTheServiceInvertedAndUnknownAxesChangeNothing) {
  LuaMachine()->RunCommand("Lua_SetJoyAction('JOYSTICK_AXIS_LX_INC', 'strafe', '1') "
                           "Lua_SetJoyAction('NO_SUCH_AXIS', 'velocity', 1)");
  EXPECT_TRUE(JoyAxisAction(1036).invert);
  SDL_JoystickSetVirtualAxis(virtualStick, 0, Raw(500));
  Frame();
  EXPECT_EQ(TakeLog(), "PHYSICS,Ship,StrafeStop;PHYSICS,Ship,StrafeRight;");
}

// Repeats a text n times ("UP;" x 3 is "UP;UP;UP;").
std::string Times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// The axis actions on the four axes that do not move the stick (Z and the
// three rotations), each case a move from one value to the next in one frame
// of 100 ms at the sensitivity 15 (a turn of 1.5 x value / 1000): what runs
// depends on the action, the code (increase or decrease), the invert flag,
// the value reached and the size and direction of the move.
TEST_F(Joystick, AxisActionsRunTheirServicesOrKeysByTheMoveTheValueAndTheDirection) {
  GameGlobals().ini->SetParam("jSensitivity", "15");
  const std::string stop = "PHYSICS,Ship,StopRotate;", up = "SHIP,SPEED,UP;", down = "SHIP,SPEED,DOWN;";
  const struct {
    int axis;                   // SDL's axis: 2 Z, 3 rotation X, 4 rotation Y, 5 rotation Z
    const char* setActions;     // Lua_SetJoyAction calls made before the move
    int from, to;               // the axis value before and after the frame
    std::string log;
  } cases[] = {
      // "rotate": past a turn of 0.1 either way the ship turns by it (after a stop).
      {2, "('JOYSTICK_AXIS_LZ_INC', 'rotate', '0')", 0, 500, stop + "PHYSICS,Ship,RotateLeft,0.75;"},
      {2, "('JOYSTICK_AXIS_LZ_INC', 'rotate', '0')", 0, -300, stop + "PHYSICS,Ship,RotateRight,0.45;"},
      {2, "('JOYSTICK_AXIS_LZ_INC', 'rotate', '1')", 0, 500, stop + "PHYSICS,Ship,RotateRight,0.75;"},
      {2, "('JOYSTICK_AXIS_LZ_INC', 'rotate', '0')", 500, 500, stop + "PHYSICS,Ship,RotateLeft,0.75;"},
      // Within the dead zone a move only stops the turn; no move, nothing.
      {2, "('JOYSTICK_AXIS_LZ_INC', 'rotate', '0')", 0, 60, stop},
      {2, "('JOYSTICK_AXIS_LZ_INC', 'rotate', '0')", 60, 60, ""},
      // "velocity": a step of speed for each full 50 the axis moved (down the axis speeds up).
      {3, "('JOYSTICK_AXIS_RX_INC', 'velocity', '0')", 0, -175, Times(3, up)},
      {3, "('JOYSTICK_AXIS_RX_INC', 'velocity', '0')", -175, 0, Times(3, down)},
      {3, "('JOYSTICK_AXIS_RX_INC', 'velocity', '0')", 230, 110, Times(2, up)},
      {3, "('JOYSTICK_AXIS_RX_INC', 'velocity', '1')", 0, 175, Times(3, up)},
      {3, "('JOYSTICK_AXIS_RX_INC', 'velocity', '0')", 0, 50, ""},
      // "simple": the code pressed once for each full 100 of the move, either way.
      {4, "('JOYSTICK_AXIS_RY_INC', 'simple', '0')", 0, 350, Times(3, "JOYSTICK_AXIS_RY_INC;")},
      {4, "('JOYSTICK_AXIS_RY_INC', 'simple', '0')", 0, -100, ""},
      {4, "('JOYSTICK_AXIS_RY_INC', 'simple', '0') Lua_SetJoyAction('JOYSTICK_AXIS_RY_DEC', 'simple', '0')", 120,
       -130, Times(2, "JOYSTICK_AXIS_RY_INC;") + Times(2, "JOYSTICK_AXIS_RY_DEC;")},
      // A decrease code runs "simple" only; an unknown action on an increase code acts as "simple".
      {5, "('JOYSTICK_AXIS_RZ_DEC', 'simple', '0')", 0, -250, Times(2, "JOYSTICK_AXIS_RZ_DEC;")},
      {5, "('JOYSTICK_AXIS_RZ_DEC', 'rotate', '0')", 0, -700, ""},
      {5, "('JOYSTICK_AXIS_RZ_INC', 'zoom', '0')", 0, 220, Times(2, "JOYSTICK_AXIS_RZ_INC;")},
  };
  for (const auto& c : cases) {
    SDL_JoystickSetVirtualAxis(virtualStick, c.axis, Raw(c.from));
    Frame(100);
    LuaMachine()->RunCommand(std::string("Lua_SetJoyAction") + c.setActions);
    TakeLog();
    SDL_JoystickSetVirtualAxis(virtualStick, c.axis, Raw(c.to));
    Frame(100);
    EXPECT_EQ(TakeLog(), c.log) << c.setActions << " " << c.from << " -> " << c.to;
    for (int code = kJoyAxisFirst; code <= kJoyAxisLast; ++code) JoyAxisAction(code) = TJoyAxisAction{};
    SDL_JoystickSetVirtualAxis(virtualStick, c.axis, 0);
    Frame(100);
  }
}

// While the desktop's hot-key capture is armed, an axis moved by more than
// 100 in a frame presses its increase code (moved down) or its decrease code
// (moved up), which the capture takes, and no axis action runs; a smaller
// move leaves the capture armed.
TEST_F(Joystick, TheArmedCaptureLearnsAnAxisByTheDirectionOfItsMove) {
  LuaMachine()->RunCommand("function capture(k) log=log..'capture:'..k..';' end "
                           "Lua_SetJoyAction('JOYSTICK_AXIS_LZ_INC', 'velocity', '0') "
                           "Lua_SetJoyAction('JOYSTICK_AXIS_RX_INC', 'simple', '0')");
  desk->SetProperty("ONINTERCEPTHOTKEY", "capture");
  const struct {
    int axis, from, to;
    std::string log;
    bool armedAfter;
  } cases[] = {
      {2, 0, -300, "JOYSTICK_AXIS_LZ_INC;capture:JOYSTICK_AXIS_LZ_INC;", false},
      {2, 200, 450, "JOYSTICK_AXIS_LZ_DEC;capture:JOYSTICK_AXIS_LZ_DEC;", false},
      {3, -40, 320, "JOYSTICK_AXIS_RX_DEC;capture:JOYSTICK_AXIS_RX_DEC;", false},
      {5, 0, -101, "JOYSTICK_AXIS_RZ_INC;capture:JOYSTICK_AXIS_RZ_INC;", false},
      {4, 0, 100, "", true},
  };
  for (const auto& c : cases) {
    SDL_JoystickSetVirtualAxis(virtualStick, c.axis, Raw(c.from));
    Frame();
    desk->SetProperty("INTERCEPTHOTKEY", "1");
    TakeLog();
    SDL_JoystickSetVirtualAxis(virtualStick, c.axis, Raw(c.to));
    Frame();
    EXPECT_EQ(TakeLog(), c.log) << c.axis << ": " << c.from << " -> " << c.to;
    EXPECT_EQ(desk->interceptHotKey, c.armedAfter) << c.axis;
    desk->SetProperty("INTERCEPTHOTKEY", "0");
    SDL_JoystickSetVirtualAxis(virtualStick, c.axis, 0);
    Frame();
  }
}

TEST_F(Joystick, WithoutAPlayerShipTheStickDoesNothing) {
  LuaMachine()->RunCommand("Lua_SetJoyAction('JOYSTICK_AXIS_LX_INC', 'strafe', '0')");
  ShipController()->SetShip(nullptr);
  SDL_JoystickSetVirtualAxis(virtualStick, 0, Raw(500));
  SDL_JoystickSetVirtualButton(virtualStick, 0, 1);
  Frame();
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
