/*
 * Translates between key names and key codes, and turns a hot-key text such as "LCTRL+A" into
 * modifier bits and one code. The tables at the top serve every direction: HotKeyCode goes from
 * name to code, KeyName and KeyChar go back, and HotKeyNames lists what HotKeyCode accepts.
 * THotKeyNode keeps the text as given and derives bits and code from it in SetHotKey, which both
 * the HOTKEY property and CopyTo use.
 */
#include "ui/IE_HotKeyNode.h"

#include <array>
#include <exception>
#include <string_view>
#include <vector>

#include "core/misc.h"
#include "ui/IE_iTools.h"

namespace {
struct KeyEntry {
  std::string_view name;
  int code;
};

// Named keys and their scan codes; letters, digits and signs come from kCharKeys.
constexpr KeyEntry kNamedKeys[] = {
    {"ESC", 1},         {"BACKSPACE", 14},  {"TAB", 15},        {"ENTER", 28},       {"~", 41},
    {"\\", 43},         {"NP_STAR", 55},    {"SPACE", 57},      {"F1", 59},          {"F2", 60},
    {"F3", 61},         {"F4", 62},         {"F5", 63},         {"F6", 64},          {"F7", 65},
    {"F8", 66},         {"F9", 67},         {"F10", 68},        {"NP_7", 71},        {"NP_8", 72},
    {"NP_9", 73},       {"NP_MINUS", 74},   {"NP_4", 75},       {"NP_5", 76},        {"NP_6", 77},
    {"NP_PLUS", 78},    {"NP_1", 79},       {"NP_2", 80},       {"NP_3", 81},        {"NP_0", 82},
    {"NP_PERIOD", 83},  {"F11", 87},        {"F12", 88},        {"NP_EQUALS", 141},  {"NP_ENTER", 156},
    {"NP_COMMA", 179},  {"NP_SLASH", 181},  {"HOME", 199},      {"UP", 200},         {"PGUP", 201},
    {"LEFT", 203},      {"RIGHT", 205},     {"END", 207},       {"DOWN", 208},       {"PGDN", 209},
    {"INSERT", 210},    {"DELETE", 211},
};
// Joystick sliders and axes; the axis part is shared with the joystick actions.
constexpr KeyEntry kJoystickKeys[] = {
    {"JOYSTICK_SLIDER0_UP", 1032},   {"JOYSTICK_SLIDER0_DOWN", 1033}, {"JOYSTICK_SLIDER1_UP", 1034},
    {"JOYSTICK_SLIDER1_DOWN", 1035}, {"JOYSTICK_AXIS_LX_INC", 1036},  {"JOYSTICK_AXIS_LX_DEC", 1037},
    {"JOYSTICK_AXIS_LY_INC", 1038},  {"JOYSTICK_AXIS_LY_DEC", 1039},  {"JOYSTICK_AXIS_LZ_INC", 1040},
    {"JOYSTICK_AXIS_LZ_DEC", 1041},  {"JOYSTICK_AXIS_RX_INC", 1042},  {"JOYSTICK_AXIS_RX_DEC", 1043},
    {"JOYSTICK_AXIS_RY_INC", 1044},  {"JOYSTICK_AXIS_RY_DEC", 1045},  {"JOYSTICK_AXIS_RZ_INC", 1046},
    {"JOYSTICK_AXIS_RZ_DEC", 1047},
};
// Keys that type a character: code, unshifted, shifted. Names of hot keys
// are the unshifted characters in upper case.
struct CharKey {
  int code;
  char plain, shifted;
};
// Codes must stay in ascending order, because HotKeyCode and HotKeyNames stop at the first one
// above kLastMainBlockCode. Later rows only serve typing: '7' stands at 8 and 71, and the hot key
// "7" is 8.
constexpr CharKey kCharKeys[] = {
    {2, '1', '!'},   {3, '2', '@'},   {4, '3', '#'},   {5, '4', '$'},   {6, '5', '%'},   {7, '6', '^'},
    {8, '7', '&'},   {9, '8', '*'},   {10, '9', '('},  {11, '0', ')'},  {12, '-', '_'},  {13, '=', '+'},
    {16, 'q', 'Q'},  {17, 'w', 'W'},  {18, 'e', 'E'},  {19, 'r', 'R'},  {20, 't', 'T'},  {21, 'y', 'Y'},
    {22, 'u', 'U'},  {23, 'i', 'I'},  {24, 'o', 'O'},  {25, 'p', 'P'},  {26, '[', '{'},  {27, ']', '}'},
    {30, 'a', 'A'},  {31, 's', 'S'},  {32, 'd', 'D'},  {33, 'f', 'F'},  {34, 'g', 'G'},  {35, 'h', 'H'},
    {36, 'j', 'J'},  {37, 'k', 'K'},  {38, 'l', 'L'},  {39, ';', ':'},  {40, '\'', '"'}, {41, '`', '~'},
    {44, 'z', 'Z'},  {45, 'x', 'X'},  {46, 'c', 'C'},  {47, 'v', 'V'},  {48, 'b', 'B'},  {49, 'n', 'N'},
    {50, 'm', 'M'},  {51, ',', '<'},  {52, '.', '>'},  {53, '/', '?'},  {55, '*', '*'},  {57, ' ', ' '},
    {71, '7', '7'},  {72, '8', '8'},  {73, '9', '9'},  {74, '-', '-'},  {75, '4', '4'},  {76, '5', '5'},
    {77, '6', '6'},  {78, '+', '+'},  {79, '1', '1'},  {80, '2', '2'},  {81, '3', '3'},  {82, '0', '0'},
    {83, '.', '.'},  {141, '=', '='}, {179, ',', ','}, {181, '/', '/'},
};
// Character keys whose hot-key name is their character (the main block, not the numpad).
constexpr int kLastMainBlockCode = 53;
// The key of "`" and "~", whose hot-key name is "~" (a named key).
constexpr int kBackquoteCode = 41;

// The hot-key name of a character key: its unshifted character, upper case.
char HotKeyChar(const CharKey& k) {
  // Lower-case letters lie 32 above their capitals, so 'a' (97) gives 'A' (65); digits and signs
  // pass unchanged.
  return k.plain >= 'a' && k.plain <= 'z' ? static_cast<char>(k.plain - 32) : k.plain;
}

struct Modifier {
  std::string_view name;
  // A shift key sets two bits, its own side and the general KM_SHIFT; the CTRL and ALT entries set
  // one named bit each.
  uint8_t bits;
};
constexpr Modifier kModifiers[] = {
    {"RCTRL", KM_RCTRL},           {"LCTRL", KM_LCTRL}, {"RALT", KM_RALT}, {"LALT", KM_LALT},
    {"RSHIFT", KM_RSHIFT | KM_SHIFT}, {"LSHIFT", KM_LSHIFT | KM_SHIFT},
};

// Zero means the name is no modifier, and SetHotKey relies on that to refuse a text.
uint8_t ModifierBits(std::string_view name) {
  for (const Modifier& m : kModifiers)
    if (m.name == name) return m.bits;
  return 0;
}

const CharKey* CharKeyOf(int code) {
  for (const CharKey& k : kCharKeys)
    if (k.code == code) return &k;
  return nullptr;
}

// F1 to F10 are 59 to 68, while F11 and F12 stand apart at 87 and 88.
bool IsFunctionKey(int code) { return (code >= 59 && code <= 68) || code == 87 || code == 88; }

// The name of a key that has a name of its own; F-keys have none.
std::string_view NameOfCode(int code) {
  // The test comes before the search because kNamedKeys does hold the F-keys, for HotKeyCode.
  // KeyName therefore returns an empty text for them, as they type no character either.
  if (IsFunctionKey(code)) return {};
  for (const KeyEntry& e : kNamedKeys)
    if (e.code == code) return e.name;
  for (const KeyEntry& e : kJoystickKeys)
    if (e.code == code) return e.name;
  return {};
}
}  // namespace

// Expects the name in upper case, which SetHotKey provides: "A" gives 30 and "a" gives -1.
int HotKeyCode(const std::string& name) {
  for (const KeyEntry& e : kNamedKeys)
    if (e.name == name) return e.code;
  for (const CharKey& k : kCharKeys) {
    if (k.code > kLastMainBlockCode) break;
    // The key at 41 is reached only as "~" through the named keys, so "`" is not a hot-key name.
    if (name.size() == 1 && name[0] == HotKeyChar(k) && k.code != kBackquoteCode) return k.code;
  }
  for (const KeyEntry& e : kJoystickKeys)
    if (e.name == name) return e.code;
  for (int i = 0; i < kJoystickButtonCount; ++i)
    if (name == "JOYSTICK_BUTTON" + std::to_string(i)) return kJoystickButton0 + i;
  return -1;
}

// Walks the same tables with the same limits as HotKeyCode, so each listed name has a code; a
// change to one needs the same change in the other.
std::vector<std::string> HotKeyNames() {
  std::vector<std::string> names;
  for (const KeyEntry& e : kNamedKeys) names.emplace_back(e.name);
  for (const CharKey& k : kCharKeys) {
    if (k.code > kLastMainBlockCode) break;
    if (k.code != kBackquoteCode) names.emplace_back(1, HotKeyChar(k));
  }
  for (const KeyEntry& e : kJoystickKeys) names.emplace_back(e.name);
  for (int i = 0; i < kJoystickButtonCount; ++i) names.push_back("JOYSTICK_BUTTON" + std::to_string(i));
  return names;
}

std::vector<std::string> HotKeyModifierNames() {
  std::vector<std::string> names;
  for (const Modifier& m : kModifiers) names.emplace_back(m.name);
  return names;
}

// Names go before characters: 57 gives "SPACE", 71 gives "NP_7" and 41 gives "~" whether shifted
// or not. The shift counts only for keys without a name, as 2 gives "1" or "!".
std::string KeyName(int code, bool shifted) {
  if (code >= kJoystickButton0 && code < kJoystickButton0 + kJoystickButtonCount)
    return "JOYSTICK_BUTTON" + std::to_string(code - kJoystickButton0);
  if (std::string_view name = NameOfCode(code); !name.empty()) return std::string(name);
  const char c = KeyChar(code, shifted);
  return c ? std::string(1, c) : std::string();
}

char KeyChar(int code, bool shifted) {
  const CharKey* k = CharKeyOf(code);
  // A key that types nothing gives a zero character, which KeyName turns into an empty text.
  return k ? (shifted ? k->shifted : k->plain) : '\0';
}

void THotKeyNode::SetHotKey(const std::string& text) {
  // 1. Keep the text; the bits start empty.
  hotKeyText_ = text;
  // Cleared first because the loop below only adds bits; those of an earlier hot key would
  // otherwise remain.
  hotKeyMods_ = 0;
  std::string rest = UpperCase(text);
  // 2. A lone modifier name sets its bits; it stays the key name (no key).
  if (rest.find('+') == std::string::npos) hotKeyMods_ = ModifierBits(rest);
  // 3. Modifiers before each "+".
  for (size_t plus = rest.find('+'); plus != std::string::npos; plus = rest.find('+')) {
    const uint8_t bits = ModifierBits(std::string_view(rest).substr(0, plus));
    // Everything before a "+" must be a modifier, so "A+B" is refused, and so is "+A" with its
    // empty first part.
    if (!bits) {
      iTools()->ReportError("THotKeyNode.SetHotKey fault - wrong param: " + rest, NodeFault::EndsGame);
      return;
    }
    // "LCtrl+LShift+a" in upper case adds the left CTRL bit, then the left and general SHIFT bits,
    // and leaves "A", code 30. "LCTRL+" leaves nothing, so the code is -1.
    hotKeyMods_ |= bits;
    rest.erase(0, plus + 1);
  }
  // 4. The key.
  hotKey_ = rest.empty() ? -1 : HotKeyCode(rest);
}

void THotKeyNode::CopyTo(TSimpleNode* target) {
  TScriptNode::CopyTo(target);
  // Handing over the text lets the copy derive its own bits and code, so the three agree.
  if (auto* t = dynamic_cast<THotKeyNode*>(target)) t->SetHotKey(hotKeyText_);
}

bool THotKeyNode::SetKey(const std::string& key, const std::string& value) {
  try {
    // The comma makes the result true, which marks the key as handled.
    if (key == "HOTKEY") return SetHotKey(value), true;
  } catch (const std::exception&) {
    PropertyFault("THotKeyNode", false, key, value);
    return true;
  }
  return TScriptNode::SetKey(key, value);
}

bool THotKeyNode::GetKey(const std::string& key, std::string& value) {
  // Gives the text as it was set, in its own case, not one rebuilt from the code.
  if (key == "HOTKEY") return value = hotKeyText_, true;
  return TScriptNode::GetKey(key, value);
}
