// The hot-key node binds a node to a key combination written as text
// ("LCTRL+F1", "ESC", "JOYSTICK_BUTTON3"); and the key names both ways. Codes
// are keyboard scan codes; joystick buttons, sliders and axes count from 1000.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/IE_ScriptNode.h"

// Modifier bits of hot keys and of the keys the desktop sees held.
enum : uint8_t {
  KM_RCTRL = 1,
  KM_RALT = 2,
  KM_RSHIFT = 4,
  KM_LCTRL = 8,
  KM_LALT = 16,
  KM_LSHIFT = 32,
  KM_SHIFT = 64,  // any Shift, set with KM_RSHIFT or KM_LSHIFT
};

inline constexpr int kJoystickButton0 = 1000;
inline constexpr int kJoystickButtonCount = 32;

// The code of a key name (upper case), -1 when unknown.
int HotKeyCode(const std::string& name);
// Every key name HotKeyCode knows, in the order of its tables.
std::vector<std::string> HotKeyNames();
// Every modifier name a hot key may put before "+".
std::vector<std::string> HotKeyModifierNames();
// The name of a code: named keys and joystick codes, else the character the
// key types; empty when it has none (F-keys, modifier keys).
std::string KeyName(int code, bool shifted);
// The character a key types on the US layout, 0 when none.
char KeyChar(int code, bool shifted);

class THotKeyNode : public TScriptNode {
  VL_NODE_CLASS(THotKeyNode)

 public:
  // Parses modifier names joined by "+" and a key name. A part that is no
  // modifier is an interface fault (level 2) that keeps the old code.
  void SetHotKey(const std::string& text);
  const std::string& HotKeyText() const { return hotKeyText_; }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  std::string hotKeyText_;
};
