/*
 * Turns a label into a text input whose caret is a real character inside the label's text, and
 * adds a marker that follows a bullet of the scene. Keys arrive in OnKeyDown, which moves the mark
 * with SetCaret, deletes with DeleteAfterCaret or inserts with Type; these steps rely on caret_
 * being the index of the mark. Enter and Escape lead to HandOver, which gives the text without its
 * mark to a script. Each edit converts the text to UTF-16 and back, so that indices do not fall
 * inside a multi-byte character.
 */
#include "ui/IE_EditNode.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/local.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "ui/IE_iTools.h"
#include "ui/IE_TextLayer.h"

namespace {
// Scan codes of the editing keys.
enum : int {
  kKeyEscape = 1,
  kKeyBackspace = 14,
  kKeyEnter = 28,
  kKeyPadEnter = 156,
  kKeyHome = 199,
  kKeyLeft = 203,
  kKeyRight = 205,
  kKeyEnd = 207,
  kKeyDelete = 211,
};
constexpr uint8_t kAnyShift = 64;
}  // namespace

void TEditNode::SetCaret(int32_t p) {
  if (p == caret_) return;
  std::u16string text = Utf8ToUtf16(GetText());
  // Only the mark itself goes: a text set while editing keeps its characters.
  if (caret_ >= 0 && static_cast<size_t>(caret_) < text.size() && text[static_cast<size_t>(caret_)] == kCaretMark)
    text.erase(static_cast<size_t>(caret_), 1);
  caret_ = p;
  // The index counts in the text without the mark, which was taken out above. Moving from 2 to 1
  // turns "ab|c" into "abc" and then into "a|bc".
  if (p != -1) text.insert(std::min(static_cast<size_t>(p), text.size()), 1, kCaretMark);
  SetText(Utf16ToUtf8(text));
}

void TEditNode::SetEditing(bool on) {
  if (on == editing_) return;
  editing_ = on;
  SetCaret(on ? static_cast<int32_t>(Utf8ToUtf16(GetText()).size()) : -1);
}

void TEditNode::DeleteAfterCaret() {
  std::u16string text = Utf8ToUtf16(GetText());
  // The mark is at caret_, so the character to delete is one further: "a|bc" with caret 1 loses
  // index 2 and becomes "a|c". With the mark at the end nothing is deleted.
  const size_t at = static_cast<size_t>(caret_) + 1;
  if (at < text.size()) text.erase(at, 1);
  SetText(Utf16ToUtf8(text));
}

void TEditNode::Type(int key) {
  const std::u16string text = Utf8ToUtf16(GetText());
  // The mark counts too, so typing stops at 19 characters. Only typing is limited here, not a text
  // set from elsewhere.
  if (text.size() >= kMaxLength) return;
  const char c = KeyChar(key, (iTools()->GetKeyModifiers() & kAnyShift) != 0);
  if (c == '\0') return;
  const int32_t old = caret_;
  SetCaret(caret_ + 1);
  std::u16string moved = Utf8ToUtf16(GetText());
  // At the end of the text SetCaret clamps the mark, so caret_ is one past it and has to be
  // clamped here as well. With "ab|" and caret 2, caret_ becomes 3 while the mark stays at 2; an x
  // goes in at 2, which gives "abx|" and caret 3.
  const auto mark = static_cast<int32_t>(std::min(static_cast<size_t>(old) + 1, moved.size() - 1));
  moved.insert(std::min(static_cast<size_t>(old), moved.size()), 1, static_cast<char16_t>(c));
  // The mark moved one place with the inserted character: the caret follows it,
  // so later keys find the mark where it is drawn.
  caret_ = mark + 1;
  SetText(Utf16ToUtf8(moved));
}

bool TEditNode::OnKeyDown(int key) {
  // The label handles the key first in both states, but its answer counts only when the node is
  // not editing.
  const bool handled = TLabelNode::OnKeyDown(key);
  if (!editing_) return handled;
  // The length includes the mark, so length - 1 is the last place the mark can take: "abc|" has
  // length 4 and End goes to 3.
  const auto length = static_cast<int32_t>(Utf8ToUtf16(GetText()).size());
  switch (key) {
    case kKeyEscape:
      EscapeStep();
      break;
    case kKeyBackspace:
      if (caret_ > 0) {
        // The mark steps over the character to its left, which then lies after it and is deleted:
        // "ab|c" becomes "a|bc" and then "a|c".
        SetCaret(caret_ - 1);
        DeleteAfterCaret();
      }
      break;
    case kKeyEnter:
    case kKeyPadEnter:
      EnterStep();
      break;
    case kKeyHome:
      SetCaret(0);
      break;
    case kKeyLeft:
      if (caret_ > 0) SetCaret(caret_ - 1);
      break;
    case kKeyRight:
      if (caret_ < length - 1) SetCaret(caret_ + 1);
      break;
    case kKeyEnd:
      SetCaret(length - 1);
      break;
    case kKeyDelete:
      if (caret_ < length - 1) DeleteAfterCaret();
      break;
    default:
      Type(key);
  }
  return true;
}

void TEditNode::HandOver(const std::function<void()>& handler, const std::string& script) {
  if (handler) handler();
  if (script.empty()) return;
  // Read after the handler, which may have moved the caret or ended the editing. At -1 both
  // SetCaret calls around the text do nothing.
  const int32_t caret = caret_;
  SetCaret(-1);
  // The typed text reaches Lua as a string value: a quote or a backslash the
  // player typed stays a character and never becomes code.
  if (TLuaMachine* m = LuaMachine(); m && m->State()) {
    const std::string& text = GetText();
    lua_pushlstring(m->State(), text.data(), text.size());
    lua_setglobal(m->State(), "EditText");
  }
  SetCaret(caret);
  RunScript(script);
}

void TEditNode::ExeMethod(const std::string& name) {
  if (name == "ENTER") return EnterStep();
  TLabelNode::ExeMethod(name);
}

void TEditNode::CopyTo(TSimpleNode* target) {
  TLabelNode::CopyTo(target);
  auto* t = dynamic_cast<TEditNode*>(target);
  if (!t) return;
  // The scripts are copied along with the editing state, but the engine handlers are not: the
  // target keeps its own.
  t->SetEditing(editing_);
  t->enterScript_ = enterScript_;
  t->escapeScript_ = escapeScript_;
}

bool TEditNode::SetKey(const std::string& key, const std::string& value) {
  if (key == "EDIT") return SetEditing(value == "1"), true;
  if (key == "ONENTER") return enterScript_ = value, true;
  if (key == "ONESC") return escapeScript_ = value, true;
  return TLabelNode::SetKey(key, value);
}

bool TEditNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  return TLabelNode::GetKey(key, value);
}

// ---- Test point ----

namespace {
constexpr float kRadToDeg = 180.0f / 3.14159265f;
constexpr float kDegPerRad = 57.3f;

// Searches depth first and tests a unit before its children, so a matching parent wins over
// anything below it. The name has to begin with the prefix.
TBaseRenderUnit* FirstBullet(TBaseRenderUnit* unit) {
  if (!unit) return nullptr;
  if (unit->GetName().rfind("bullet_", 0) == 0) return unit;
  if (const auto* children = unit->Children())
    for (TBaseRenderUnit* c : *children)
      if (TBaseRenderUnit* found = FirstBullet(c)) return found;
  return nullptr;
}
}  // namespace

TTestPoint::TTestPoint() {
  SetTicked(true);
  SetVisible(true);
  SetWidth(10);
  SetHeight(10);
  SetFillColour(0x9FFF0000);
  SetFrameColour(0xFFFFFFFF);
}

void TTestPoint::Tick(int dt) {
  TMegaButton::Tick(dt);
  float azimuth = 0, elevation = 0;
  TBaseRenderUnit* bullet = EngineRoot() ? FirstBullet(EngineRoot()) : nullptr;
  if (bullet) {
    D3DXMATRIX view;
    bullet->GetViewMatrix(view);
    float forward = 0, dx = 0, dy = 0, distance = 0;
    bullet->GetViewAngles(view, forward, dx, dy, distance, &azimuth, &elevation);
    // The offsets are scaled by 300 around the point 512, 384 and subtracted: dx 0.5 and dy 0 give
    // 362, 384.
    SetCenter(static_cast<int32_t>(RoundHalfEven(512 - 300 * dx)), static_cast<int32_t>(RoundHalfEven(384 - 300 * dy)));
    if (TTextLayer* layer = TextLayer()) {
      layer->SetFont(0xFFFFFFFF, 20);
      layer->AddLine(100, 100, 0, 0, std::to_string(azimuth * kRadToDeg));
      layer->AddLine(100, 120, 0, 0, std::to_string(elevation * kRadToDeg));
    }
  } else {
    // Without a bullet the marker is parked at negative coordinates, and both angles stay 0 in its
    // text.
    SetCenter(-500, -300);
  }
  SetProperty("FONTSIZE", "12");
  SetProperty("TEXTLEFT", "20");
  SetProperty("TEXTTOP", "30");
  SetProperty("TEXTWIDTH", "100");
  SetProperty("TEXTHEIGHT", "100");
  SetTextColour(0xFFFFFFFF);
  SetText(std::to_string(RoundHalfEven(azimuth * kDegPerRad)) + "   " +
          std::to_string(RoundHalfEven(elevation * kDegPerRad)));
}
