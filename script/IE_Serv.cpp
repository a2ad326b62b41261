// The service dispatcher engine_Serv: the script's road to the running game.
#include "script/IE_Serv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <cctype>
#include <stdexcept>
#include <string>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "game/ge_camera.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_Indicator.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_iTools.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_Radar.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_SimpleNode.h"
#include "ui/IE_desktop.h"

namespace {

// A fault with one of the dispatcher's own texts; anything else thrown during
// a dispatch is reported as "critical error".
class EServFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fault(const std::string& message) { throw EServFault(message); }

// The interface parts and game objects a service drives and the game has not
// put in place: the call fails as a critical error.
[[noreturn]] void Missing(const std::string& what) { throw EEngineError(what + " is not in the game"); }

// Integer parameters: decimal or "$" hexadecimal; a malformed text raises.
int32_t IntParam(const std::string& text) {
  int32_t v = 0;
  if (!TryTextToInt(text, v)) throw EEngineError("'" + text + "' is not a valid integer value");
  return v;
}
// Integer parameters that read as 0 when empty or malformed.
int32_t IntParamOr0(const std::string& text) {
  int32_t v = 0;
  return TryTextToInt(text, v) ? v : 0;
}
float FloatParam(const std::string& text) {
  double v = 0;
  if (!TryTextToFloat(text, v)) throw EEngineError("'" + text + "' is not a valid floating point value");
  return static_cast<float>(v);
}
// An optional number: 0 when empty.
float OptFloatParam(const std::string& text) { return text.empty() ? 0.0f : FloatParam(text); }

// P1 upper-cased in place, as the services that compare it do.
const std::string& UpperP1(ServCall& c) {
  if (c.p.size() > 2) c.p[2] = UpperCase(c.p[2]);
  return c.P(1);
}

TDeskTop& Desk() {
  if (!Desktop()) Missing("the desktop");
  return *Desktop();
}
TiTools& Tools() {
  if (!iTools()) Missing("the tool object");
  return *iTools();
}
TGameCamera& Camera() {
  if (!GameCamera()) Missing("the game camera");
  return *GameCamera();
}

TShipController& Ship() {
  if (!ShipController()) Missing("the ship controller");
  return *ShipController();
}

// The player, the ship it flies and that ship's physics unit and gauges.
TPlayer& Player() {
  if (!GameGlobals().player) Missing("the player");
  return *GameGlobals().player;
}
TBaseGameObject& PlayerShip() {
  TBaseGameObject* ship = Player().getPShip();
  if (!ship) Missing("the player ship");
  return *ship;
}
BaseAIUnitClass& ShipPhysics() {
  BaseAIUnitClass* unit = PhysicUnitOfObject(&PlayerShip());
  if (!unit) Missing("the player ship's physics unit");
  return *unit;
}
TGameObjectParam& ShipGauge(const std::string& name) {
  TBaseGameObject* params = PlayerShip().Find("param");
  auto* gauge = params ? dynamic_cast<TGameObjectParam*>(params->Find(name)) : nullptr;
  if (!gauge) Missing("the player ship's gauge \"" + name + "\"");
  return *gauge;
}

// The parts of the heads-up display named below fail until the game
// provides them.
TGunController& Guns() { return Desk().gunController; }
TAHLayer& HelperLayer() {
  if (!TargetHelperLayer()) Missing("the target helper layer \"spaceAH\"");
  return *TargetHelperLayer();
}
TRadar& Radar() {
  Desk();
  TRadar* radar = DesktopRadar();
  if (!radar) Missing("the radar \"Radar\"");
  return *radar;
}
TMap& Map() {
  Desk();
  TMap* map = DesktopMap();
  if (!map) Missing("the tactical map \"Map\"");
  return *map;
}
// The desktop's node of that name and class; a missing one fails the call.
template <class T>
T& HudNode(const char* name, const char* what) {
  uint8_t fault = 0;
  auto* node = dynamic_cast<T*>(Desk().GetChild(fault, name, false));
  if (!node) Missing(std::string(what) + " \"" + name + "\"");
  return *node;
}
TGameTimer& Timer(const char* name) { return HudNode<TGameTimer>(name, "the timer"); }
TIndicator& Indicators() { return HudNode<TIndicator>("IndicatorArray", "the indicator array"); }

// Ship methods shared by the ship and cockpit-camera commands.
bool IsStrafe(const std::string& m) { return m == "STRAFERIGHT" || m == "STRAFELEFT" || m == "STRAFESTOP"; }
void Strafe(const std::string& m) {
  BaseAIUnitClass& ph = ShipPhysics();
  if (m == "STRAFERIGHT") return ph.StrafeRight();
  if (m == "STRAFELEFT") return ph.StrafeLeft();
  ph.StrafeStop();
}

void ServPhysics(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SHIP") {
    const std::string& m = UpperP1(c);
    if (m == "ROTATELEFT") return ShipPhysics().RollLeft(OptFloatParam(c.P(2)));
    if (m == "ROTATERIGHT") return ShipPhysics().RollRight(OptFloatParam(c.P(2)));
    if (m == "TURNRIGHT") return ShipPhysics().TurnRight();
    if (m == "TURNLEFT") return ShipPhysics().TurnLeft();
    if (m == "STOPROTATE") return ShipPhysics().StopRoll();
    if (IsStrafe(m)) return Strafe(m);
    Fault("incorrect method (" + m + ")");
  }
  if (cmd == "COCKPITCAMERA") {
    const std::string& m = UpperP1(c);
    if (m == "ROTATELEFT") return Camera().CockpitLookLeft(1);
    if (m == "ROTATERIGHT") return Camera().CockpitLookRight(1);
    if (m == "ROTATEUP") return Camera().CockpitLookUp(1);
    if (m == "ROTATEDOWN") return Camera().CockpitLookDown(1);
    if (m == "ROTATERESET") return Camera().CockpitLookReset();
    if (IsStrafe(m)) return Strafe(m);
    Fault("incorrect method (" + m + ")");
  }
  Fault("incorrect command (" + cmd + ")");
}

// The regime commands: the class for the main or the second regime.
struct RegimeCommand {
  const char* name;
  const char* cls;
  bool second;
};
constexpr RegimeCommand kRegimeCommands[] = {
    {"ATTACK", "TPlayerShipAttackRegime", false},     {"DEFEND", "TPlayerShipDefenceRegime", false},
    {"NORMAL", "TPlayerShipBaseRegime", false},       {"HEAT", "TPlayerShipHeatRegime", true},
    {"FREEZE", "TPlayerShipFreezeRegime", true},      {"NOHEATNOFREEZE", "TPlayerShipStabilizationRegime", true},
};

void ServShip(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SPEED") {
    const std::string& a = UpperP1(c);
    if (a == "UP") return Ship().SpeedUp();
    if (a == "DOWN") return Ship().SpeedDown();
    if (a == "MIN") return Ship().SetMinSpeed();
    if (a == "MAX") return Ship().SetMaxSpeed();
    if (a == "NORM") return Ship().SetNormalSpeedMode();
    if (a == "SET") return Ship().SetSpeed(IntParam(c.P(2)));
    Fault("incorrect parameter (" + a + ")");
  }
  if (cmd == "FORCING") {
    const std::string& a = UpperP1(c);
    if (a == "ON" || a == "OFF") {
      // Replaced only where it exists: made first when the ship has none yet.
      PlayerShip();
      Player().getPShipRegimeForsage();
      Player().setPShipRegimeForsage(a == "ON" ? "TPlayerShipForsageRegime" : "TPlayerShipBaseRegime");
      return;
    }
    Fault("incorrect parameter");
  }
  if (cmd == "MODE") {
    const std::string& a = UpperP1(c);
    if (a == "TURN") {
      PlayerShip();
      return Ship().CycleRegime();
    }
    // A regime is replaced only where it exists: the main and the second
    // regime are made first when the ship has none yet.
    for (const RegimeCommand& r : kRegimeCommands) {
      if (a != r.name) continue;
      PlayerShip();
      TPlayer& player = Player();
      if (r.second) {
        player.getPShipRegime2();
        player.setPShipRegime2(r.cls);
      } else {
        player.getPShipRegime();
        player.setPShipRegime(r.cls);
      }
      return;
    }
    Fault("incorrect param (" + a + ")");
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServRadar(ServCall& c) {
  if (c.p[1] == "ADD") return Radar().AddObjectMarker(c.P(1), c.P(2), "TRadarNode");
  Fault("incorrect command (" + c.p[1] + ")");
}

void ServHelper(ServCall& c) {
  if (c.p[1] == "ADD") {
    const std::string& t = UpperP1(c);
    TAHLayer::Kind kind;
    if (TAHLayer::KindOf(t, kind)) {
      HelperLayer().AddHelper(kind, c.P(2));
      // Enemies, friends and waypoints are also marked on the radar.
      switch (kind) {
        case TAHLayer::kEnemy: return Radar().AddObjectMarker("RadarLabel_enemy", c.P(2), "TRadarNode");
        case TAHLayer::kFriend: return Radar().AddObjectMarker("RadarLabel_friend", c.P(2), "TRadarNode");
        case TAHLayer::kWaypoint: return Radar().AddWaypointMarker("RadarLabel_Waypoint", c.P(2), "TRadarNode");
        case TAHLayer::kShipWaypoint:
          return Radar().AddShipWaypointMarker("RadarLabel_ShipWaypoint", c.P(2), "TRadarNode");
        default: return;
      }
    }
    Fault("incorrect helper type (" + t + ")");
  }
  Fault("incorrect command (" + c.p[1] + ")");
}

void ServMap(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "ADD") {
    const bool plain = c.P(3).empty();
    return Map().AddMarkerAt(c.P(1), c.P(2), c.P(3), plain ? IntParamOr0(c.P(4)) : 0,
                             plain ? IntParamOr0(c.P(5)) : 0);
  }
  if (cmd == "DEL") return Map().DeleteChild(c.P(1));
  if (cmd == "SET") {
    const int32_t dx = IntParam(c.P(2)), dy = IntParam(c.P(3)), angle = IntParam(c.P(4));
    // The scale is 1 / divisor: a divisor of 0 is refused as a malformed
    // number is, rather than giving an infinite scale.
    const int32_t divisor = IntParam(c.P(5));
    if (divisor == 0) throw EEngineError("the map scale divisor is 0");
    return Map().SetMap(c.P(1), dx, dy, angle, 1.0f / static_cast<float>(divisor));
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServDebug(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SHOW") return;
  if (cmd == "SHOWSOUNDDATA" || cmd == "HIDESOUNDDATA") {
    Desk().showSoundData = cmd == "SHOWSOUNDDATA";
    return;
  }
  if (cmd == "REFRESHTITS") return Tools().RefreshTextureStats();
  if (cmd == "DECARMOR" || cmd == "DECSHIELD" || cmd == "DECDURABILITY") {
    TGameObjectParam& g = ShipGauge(cmd == "DECARMOR" ? "armor" : cmd == "DECSHIELD" ? "shield" : "durability");
    g.speed->setValue(0);
    g.cur->setValue(g.cur->Value() - g.max->Value() / 10);
    return;
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServTarget(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "NEXTENEMY") return HelperLayer().SelectNextEnemy(true);
  if (cmd == "NEXTFRIEND") return HelperLayer().SelectNextFriend();
  if (cmd == "NEARENEMY") return HelperLayer().SelectEnemyNearCursor();
  if (cmd == "ATTACKINGENEMY") return HelperLayer().SelectAttackingEnemy();
  if (cmd == "NEARESTENEMY") return HelperLayer().SelectNearestEnemy();
  if (cmd == "CENTRALENEMY") return HelperLayer().SelectCentralEnemy();
  if (cmd == "CENTRALOBJECT") return HelperLayer().SelectCentralObject();
  if (cmd == "SETID") return HelperLayer().Select(c.P(1));
  if (cmd == "OMEGA") return HelperLayer().SelectOmega();
  if (cmd == "MATCHSPEED") return Ship().ToggleMatchSpeed(Player().Selected() != nullptr);
  if (cmd == "MATCHTIME") return Ship().SetMatchTime(IntParam(c.P(1)));
  if (cmd == "GETID") {
    auto* selected = dynamic_cast<TBaseGameObject*>(Player().selected->getValue());
    c.results.push_back(selected ? selected->Name() : std::string());
    return;
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServTimer(ServCall& c, const char* node) {
  const std::string& cmd = c.p[1];
  if (cmd == "SET") return Timer(node).Start(IntParam(c.P(1)));
  if (cmd == "STOP") return Timer(node).Stop();
  if (cmd == "GET") {
    c.results.push_back(std::to_string(Timer(node).GetSeconds()));
    return;
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServGame(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "QUIT") return TCore::Shutdown();
  if (cmd == "SPEEDUP") {
    // Four steps up at most: past that a frame's time (up to the 1 s cap)
    // grows into many seconds of game time at once.
    constexpr float kMaxTimeScale = 17.0f;
    if (TimeScale + 4.0f <= kMaxTimeScale) TimeScale += 4.0f;
    return;
  }
  if (cmd == "SPEEDDOWN") {
    if (TimeScale - 1.0f >= 4.0f) TimeScale -= 4.0f;
    return;
  }
  if (cmd == "TIMEWARPON" || cmd == "TIMEWARPOFF") {
    Tools().capOn = cmd == "TIMEWARPON";
    return;
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServCamera(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "ROTATE" || cmd == "MODDINGROTATE") {
    const std::string& a = UpperP1(c);
    if (a == "ON") return Desk().SetCameraRotate(true);
    if (a == "OFF") return Desk().SetCameraRotate(false);
    Fault("incorrect subcommand (" + a + ")");
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServCursor(ServCall& c) {
  const std::string& cmd = c.p[1];
  TICursor& cursor = Cursor();
  if (cmd == "INIT") {
    cursor.Init();
    return CursorSequencer().Init();
  }
  if (cmd == "SHOW") return cursor.Show();
  if (cmd == "HIDE") return cursor.Hide();
  if (cmd == "CHANGE") return cursor.Change(c.P(1));
  if (cmd == "SETPOS") {
    cursor.SetX(IntParamOr0(c.P(1)));
    return cursor.SetY(IntParamOr0(c.P(2)));
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServSequencer(ServCall& c) {
  if (c.p[1] == "SHOW") return CursorSequencer().Show();
  if (c.p[1] == "HIDE") return CursorSequencer().Hide();
  Fault("incorrect command (" + c.p[1] + ")");
}

void ServMouse(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SETSENSPARAM") return Ship().SetSensitivity(FloatParam(c.P(1)));
  if (cmd == "SETTIMEPARAM") return Ship().SetSteeringInterval(static_cast<int32_t>(RoundHalfEven(FloatParam(c.P(1)))));
  Fault("incorrect command (" + cmd + ")");
}

// Interface modes by name, from 1.
constexpr const char* kModes[] = {"IMGAME",    "IMSHELL",  "IMSHELLOVERCINEMA", "IMBLACK",        "IMLOADING",
                                  "IMCINEMA",  "IMCUTSCENE", "IMSPACE",         "IMHIDEINTERFACE"};
constexpr const char* kTreeFlags[] = {"ALL", "MOUSEWELL", "KEYBUTTON", "MOUSEBUTTON", "MOUSEMOVE", "PAINT", "TICK"};

void ServDesktop(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SETCOLOR") {
    int32_t index = 0;
    if (!TryTextToInt(c.P(1), index)) Fault("incorrect color index (" + c.P(1) + ")");
    if (!SysColorTable()) Missing("the colour table");
    return SysColorTable()->SetColorValue(index, c.P(2));
  }
  if (cmd == "PLAYVIDEO") return Desk().PlayVideo(c.P(1), c.P(2));
  if (cmd == "STOPVIDEO") return Desk().StopVideo();
  if (cmd == "PRINTTREE") {
    const std::string& f = UpperP1(c);
    for (uint8_t i = 0; i < std::size(kTreeFlags); ++i) {
      if (f != kTreeFlags[i]) continue;
      TiTools& t = Tools();
      t.treeFilter = i;
      if (!t.TreeRoot()) Missing("the desktop tree");
      return DumpTree(t.TreeRoot(), f);
    }
    Fault("incorrect WriteTree Flag (" + f + ")");
  }
  if (cmd == "MODE") {
    const std::string& m = UpperP1(c);
    for (uint8_t i = 0; i < std::size(kModes); ++i)
      if (m == kModes[i]) {
        Desk().SetMode(static_cast<uint8_t>(i + 1));
        return;
      }
    Fault("incorrect interface mode (" + m + ")");
  }
  Fault("incorrect command (" + cmd + ")");
}

void ServGunEngine(ServCall& c) {
  if (c.p[1] == "UPDATE") return Guns().Update();
  if (c.p[1] == "RESET") return Guns().Reset();
  Fault("incorrect command (" + c.p[1] + ")");
}

void ServGuns(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SELECT") return Guns().SelectGun(IntParam(c.P(1)));
  if (cmd == "SWITCH") return Guns().SwitchGun(IntParam(c.P(1)));
  if (cmd == "PRESET") return Guns().SelectGunsOfItem(IntParam(c.P(1)));
  if (cmd == "SHOOTON") return Guns().StartShooting();
  if (cmd == "SHOOTOFF") return Guns().StopShooting();
  if (cmd == "REVOLVE") return Guns().NextGun();
  Fault("incorrect command (" + cmd + ")");
}

void ServRockets(ServCall& c) {
  const std::string& cmd = c.p[1];
  if (cmd == "SWITCH") return Guns().SwitchRocket(IntParam(c.P(1)));
  if (cmd == "SELECT") return Guns().SelectRocket(IntParam(c.P(1)));
  if (cmd == "REVOLVE") return Guns().NextRocket();
  if (cmd == "LAUNCH") return Guns().LaunchRocket();
  Fault("incorrect command (" + cmd + ")");
}

void ServUseSlot(ServCall&) { Guns().UseItem(0); }

void ServDirective(ServCall& c) {
  if (c.p[1] == std::string_view("ISEXIST")) {
    c.results.emplace_back("0");
    return;
  }
  Fault("incorrect command (" + c.p[1] + ")");
}

void ServInterface(ServCall& c) {
  if (c.p[1] == "RESETINDICATORS") return Indicators().TurnOffAll();
  Fault("incorrect command (" + c.p[1] + ")");
}

void ServMissionTimer(ServCall& c) { ServTimer(c, "GameTimer"); }
void ServCountdown(ServCall& c) { ServTimer(c, "CountdownTimer"); }

struct Service {
  std::string_view name;
  void (*handler)(ServCall&);
};
constexpr Service kServices[] = {
    {"PHYSICS", ServPhysics},     {"SHIP", ServShip},           {"RADAR", ServRadar},
    {"HELPER", ServHelper},       {"MAP", ServMap},             {"DEBUG", ServDebug},
    {"TARGET", ServTarget},       {"TIMER", ServCountdown},     {"MISSIONTIMER", ServMissionTimer},
    {"GAME", ServGame},           {"CAMERA", ServCamera},       {"CURSOR", ServCursor},
    {"SEQUENCER", ServSequencer}, {"MOUSE", ServMouse},         {"DESKTOP", ServDesktop},
    {"GUNENGINE", ServGunEngine}, {"GUNS", ServGuns},           {"ROCKETS", ServRockets},
    {"USESLOT", ServUseSlot},     {"DIRECTIVE", ServDirective}, {"INTERFACE", ServInterface},
};

// A name of up to 16 bytes as its length and two words: the first and the
// last eight bytes (four when shorter than eight; the bytes themselves when
// shorter than four), which together hold every byte of the name. Two names
// are equal exactly when their keys are.
struct NameKey {
  uint64_t head = 0, tail = 0;
  size_t len = 0;
  constexpr bool operator==(const NameKey&) const = default;
};
constexpr size_t kMaxKeyed = 16;
static_assert(std::endian::native == std::endian::little, "keys read bytes as little-endian words");

// n bytes from s as a little-endian word, as memcpy into a word reads them.
constexpr uint64_t WordOf(std::string_view s, size_t from, size_t n) {
  uint64_t w = 0;
  for (size_t k = 0; k < n; ++k) w |= uint64_t{static_cast<unsigned char>(s[from + k])} << (8 * k);
  return w;
}
constexpr NameKey KeyOf(std::string_view s) {
  const size_t len = s.size(), n = len >= 8 ? 8 : len >= 4 ? 4 : 0;
  if (n == 0) return {WordOf(s, 0, len), 0, len};
  return {WordOf(s, 0, n), WordOf(s, len - n, n), len};
}
// The same for a text of at most kMaxKeyed bytes, read a word at a time.
inline NameKey KeyOf(const char* s, size_t len) {
  NameKey key;
  key.len = len;
  if (len >= 8) {
    std::memcpy(&key.head, s, 8);
    std::memcpy(&key.tail, s + len - 8, 8);
  } else if (len >= 4) {
    uint32_t head = 0, tail = 0;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + len - 4, 4);
    key = {head, tail, len};
  } else {
    for (size_t k = 0; k < len; ++k) key.head |= uint64_t{static_cast<unsigned char>(s[k])} << (8 * k);
  }
  return key;
}

// The services in an open-addressed table of their keys: a lookup hashes
// the name's key and compares whole keys, without comparing texts.
constexpr size_t kServiceSlotBits = 6;
constexpr size_t kServiceSlots = size_t{1} << kServiceSlotBits;
static_assert(std::size(kServices) < kServiceSlots / 2);
constexpr size_t SlotOf(const NameKey& key) {
  return static_cast<size_t>(((key.head ^ (key.tail * 31) ^ key.len) * 0x9E3779B97F4A7C15ull) >>
                             (64 - kServiceSlotBits));
}
struct ServiceTable {
  std::array<NameKey, std::size(kServices)> keys{};
  std::array<int8_t, kServiceSlots> slots{};  // an index in kServices; -1 for none
};
constexpr ServiceTable MakeServiceTable() {
  ServiceTable t;
  for (int8_t& s : t.slots) s = -1;
  for (size_t i = 0; i < std::size(kServices); ++i) {
    t.keys[i] = KeyOf(kServices[i].name);
    size_t slot = SlotOf(t.keys[i]);
    while (t.slots[slot] >= 0) slot = (slot + 1) % kServiceSlots;
    t.slots[slot] = static_cast<int8_t>(i);
  }
  return t;
}
constexpr ServiceTable kServiceTable = MakeServiceTable();

inline const Service* FindService(const NameKey& key) {
  if (key.len > kMaxKeyed) return nullptr;
  for (size_t slot = SlotOf(key);; slot = (slot + 1) % kServiceSlots) {
    const int s = kServiceTable.slots[slot];
    if (s < 0) return nullptr;
    if (kServiceTable.keys[static_cast<size_t>(s)] == key) return &kServices[s];
  }
}

// Eight bytes with a-z upper-cased and every other byte (non-ASCII ones
// too) as it was. Each byte's low seven bits plus the offsets stay below 256,
// so no sum carries into the next byte; the top bit of each sum tells
// whether the byte is at least 'a', and above 'z'.
uint64_t UpperAsciiWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kTop = 0x8080808080808080ull;
  const uint64_t low7 = w & ~kTop;
  const uint64_t atLeastA = low7 + kOnes * (0x80 - 'a');
  const uint64_t aboveZ = low7 + kOnes * (0x80 - 'z' - 1);
  const uint64_t lower = atLeastA & ~aboveZ & ~w & kTop;
  return w ^ (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// out = the len bytes at s with a-z upper-cased, eight bytes at a time (a
// shorter text as two overlapping halves): every call upper-cases its
// service and command. Returns the key of the upper-cased text (for texts
// up to kMaxKeyed bytes), made of the words as they are written, so that
// the service is looked up without reading the text back.
[[gnu::always_inline]] inline NameKey AssignUpperAscii(std::string& out, const char* s, size_t len) {
  if (out.size() != len) out.resize(len);
  char* d = out.data();
  NameKey key;
  key.len = len;
  if (len < 4) {
    for (size_t k = 0; k < len; ++k) {
      d[k] = (s[k] >= 'a' && s[k] <= 'z') ? static_cast<char>(s[k] - 'a' + 'A') : s[k];
      key.head |= uint64_t{static_cast<unsigned char>(d[k])} << (8 * k);
    }
    return key;
  }
  if (len < 8) {
    uint32_t head = 0, tail = 0;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + len - 4, 4);
    const uint64_t w = UpperAsciiWord(head | (uint64_t{tail} << 32));
    head = static_cast<uint32_t>(w);
    tail = static_cast<uint32_t>(w >> 32);
    std::memcpy(d, &head, 4);
    std::memcpy(d + len - 4, &tail, 4);
    key.head = head;
    key.tail = tail;
    return key;
  }
  if (len <= kMaxKeyed) {  // the first and the last eight bytes, overlapping below 16
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + len - 8, 8);
    head = UpperAsciiWord(head);
    tail = UpperAsciiWord(tail);
    std::memcpy(d, &head, 8);
    std::memcpy(d + len - 8, &tail, 8);
    key.head = head;
    key.tail = tail;
    return key;
  }
  uint64_t w = 0;
  size_t k = 0;
  for (; k + 8 <= len; k += 8) {
    std::memcpy(&w, s + k, 8);
    w = UpperAsciiWord(w);
    std::memcpy(d + k, &w, 8);
  }
  if (k < len) {  // the last eight bytes again, overlapping the ones done
    std::memcpy(&w, s + len - 8, 8);
    w = UpperAsciiWord(w);
    std::memcpy(d + len - 8, &w, 8);
  }
  return key;  // no service has a name this long
}

inline void Dispatch(ServCall& call, const NameKey& service) {
  if (const Service* s = FindService(service)) return s->handler(call);
  Fault("incorrect service");
}

}  // namespace

const std::string& ServCall::P(int i) const {
  static const std::string kEmpty;
  size_t slot = static_cast<size_t>(i) + 1;
  return i >= 1 && slot < p.size() ? p[slot] : kEmpty;
}

std::string ServFaultText(const ServCall& call, const std::string& message) {
  std::string t = "engine_Serv fault - " + message + "; Service: " + (call.p.size() > 0 ? call.p[0] : std::string()) +
      ", Command: " + (call.p.size() > 1 ? call.p[1] : std::string()) + ", ParamCount= " + std::to_string(call.count);
  if (call.count > 2) {
    t += "; Params: ";
    for (size_t i = 2; i < call.p.size(); ++i) t += "\"" + call.p[i] + "\";";
  }
  return t;
}

void ServFault(const ServCall& call, const std::string& message) {
  ReportError(ServFaultText(call, message), "mhl");
}

void ServDispatch(ServCall& call) {
  // A service may change anything the interface shows.
  NoteInterfaceChange();
  if (call.p.size() < 2) call.p.resize(2);
  const std::string& name = call.p[0];
  Dispatch(call, name.size() <= kMaxKeyed ? KeyOf(name.data(), name.size()) : NameKey{0, 0, name.size()});
}

namespace {
// A level's call, and the service and the command that the last call at
// the level was given, as the script wrote them (kNoKey when they were
// missing or too long to key), with the service found. The level's texts
// still hold them upper-cased: a script that makes the same call again (a
// mission asks for a directive every tick) finds its service without
// upper-casing the texts and looking the service up again.
constexpr NameKey kNoKey{0, 0, kMaxKeyed + 1};
struct ServLevel {
  ServCall call;
  NameKey service = kNoKey, command = kNoKey;
  const Service* found = nullptr;
};
// The calls in progress, one per nesting level (a command's script may call
// engine_Serv again). A level keeps its storage for the next call made at
// that level, so calls allocate nothing once warm.
struct ServLevels {
  std::vector<std::unique_ptr<ServLevel>> stack;
  size_t depth = 0;
};
constinit ServLevels servLevels;
struct EnterLevel {
  EnterLevel() {
    if (servLevels.stack.size() <= servLevels.depth) servLevels.stack.push_back(std::make_unique<ServLevel>());
    level = servLevels.stack[servLevels.depth++].get();
  }
  ~EnterLevel() { --servLevels.depth; }
  ServLevel* level;
};

// Argument i (of count) upper-cased into out ("" when it is missing or
// neither a text nor a number). last is the key of the text out was made
// from: when the argument is that text again, out is left as it is.
// Otherwise out is made anew (the result is true), last becomes the
// argument's key (kNoKey when it has none) and upper the key of out.
[[gnu::always_inline]] inline bool UpperArg(lua_State* L, int i, int count, std::string& out, NameKey& last,
                                            NameKey& upper) {
  size_t len = 0;
  const char* s = i <= count ? lua_tolstring(L, i, &len) : nullptr;
  if (s && len <= kMaxKeyed) {
    const NameKey key = KeyOf(s, len);
    if (key == last) return false;
    last = kNoKey;  // until out holds it
    upper = AssignUpperAscii(out, s, len);
    last = key;
    return true;
  }
  last = kNoKey;
  if (s) {
    AssignUpperAscii(out, s, len);
  } else {
    out.clear();
  }
  upper = kNoKey;
  return true;
}
}  // namespace

int engine_Serv(lua_State* L) {
  // A service may change anything the interface shows.
  NoteInterfaceChange();
  EnterLevel enter;
  ServLevel& level = *enter.level;
  ServCall& call = level.call;
  const int count = lua_gettop(L);
  call.count = count;
  call.results.clear();
  // Only 101 slots exist: arguments past them are ignored.
  const int kept = std::min(count, ServCall::kSlots);
  const size_t slots = static_cast<size_t>(std::max(kept, 2));
  if (call.p.size() != slots) call.p.resize(slots);
  std::string* p = call.p.data();
  // Service and command are compared upper-cased: copied so in one pass.
  NameKey upper;
  if (UpperArg(L, 1, count, p[0], level.service, upper)) level.found = FindService(upper);
  UpperArg(L, 2, count, p[1], level.command, upper);
  for (int i = 3; i <= kept; ++i) {
    size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    std::string& slot = p[i - 1];
    if (s) {
      slot.assign(s, len);
    } else {
      slot.clear();
    }
  }
  try {
    if (!level.found) Fault("incorrect service");
    level.found->handler(call);
  } catch (const EServFault& e) {
    ServFault(call, e.what());
    return 0;
  } catch (const std::exception&) {
    ServFault(call, "critical error");
    return 0;
  }
  for (const std::string& r : call.results) lua_pushlstring(L, r.data(), r.size());
  return static_cast<int>(call.results.size());
}
