// The edit node: a label that becomes a one-line text input while editing,
// with a caret mark "|" kept inside its text; Enter and Escape hand the text
// to Lua. The mega button is the complete control class (the class made when
// a script names none); the test point is a debugging marker that follows the
// first bullet in the scene.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ui/IE_ImageNode.h"

class TEditNode : public TLabelNode {
  VL_NODE_CLASS(TEditNode)

 public:
  static constexpr char kCaretMark = '|';
  static constexpr size_t kMaxLength = 20;  // typed characters and the mark

  // Moves the mark to index p (-1 removes it; beyond the end is the end).
  void SetCaret(int32_t p);
  int32_t Caret() const { return caret_; }
  // On puts the mark at the end of the text; off removes it.
  void SetEditing(bool on);
  bool Editing() const { return editing_; }
  // Engine code's handlers, called before the scripts.
  void SetEnterHandler(std::function<void()> h) { onEnter_ = std::move(h); }
  void SetEscapeHandler(std::function<void()> h) { onEscape_ = std::move(h); }

  // While editing every key is consumed and edits the text.
  bool OnKeyDown(int key) override;
  void ExeMethod(const std::string& name) override;
  void CopyTo(TSimpleNode* target) override;
  void EnterStep() { HandOver(onEnter_, enterScript_); }
  void EscapeStep() { HandOver(onEscape_, escapeScript_); }

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  // The handler, then (when there is a script) the text without the mark as
  // the Lua global EditText and the script as the node's script.
  void HandOver(const std::function<void()>& handler, const std::string& script);
  void Type(int key);
  // Deletes the character after the mark.
  void DeleteAfterCaret();

  std::function<void()> onEnter_, onEscape_;
  std::string enterScript_, escapeScript_;
  int32_t caret_ = -1;
  bool editing_ = false;
};

class TMegaButton : public TEditNode {
  VL_NODE_CLASS(TMegaButton)
};

class TTestPoint : public TMegaButton {
  VL_NODE_CLASS(TTestPoint)

 public:
  TTestPoint();
  void Tick(int dt) override;
};
