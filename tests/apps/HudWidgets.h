// The widgets the interface shows, as the player sees them: each visible
// node standing on a layer (the desktop, or a node covering the whole
// layout or none of it) is a widget, its box everything of it that draws;
// with the texts that do not fit their boxes. Read in a game running in
// this process.
#pragma once
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ui/IE_PolygonNode.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace vltest {

struct Widget {
  std::string name;
  RECT box{};      // on the 1024 x 768 layout
  bool own = false;  // the widget's own node draws text
};

// Layers the layout leaves alone: the pointer, the target helpers that
// frame objects of the scene, and the hidden patterns.
inline bool FreeLayer(const std::string& name) {
  return name == "CursorLayer" || name == "spaceAH" || name == "AHPatterns" || name == "HudPatterns";
}

inline bool ShowsText(TSimpleNode* node) {
  auto* label = dynamic_cast<TLabelNode*>(node);
  if (!label) return false;
  for (const std::string& line : label->Lines())
    if (!line.empty()) return true;
  return false;
}

inline bool Draws(TSimpleNode* node) {
  if (ShowsText(node)) return true;
  if (auto* image = dynamic_cast<TImageNode*>(node); image && !image->ImageName().empty() && image->ImageColour() >> 24)
    return true;
  auto* polygon = dynamic_cast<TPolygonNode*>(node);
  return polygon && ((polygon->FillColor() >> 24) || (polygon->FrameColor() >> 24));
}

inline bool Shown(TSimpleNode* node) {
  TSensNode* sens = node->AsSens();
  return sens && sens->Visible();
}

inline bool HasArea(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

inline void Grow(RECT& box, const RECT& r) {
  if (!HasArea(r)) return;
  if (!HasArea(box)) {
    box = r;
    return;
  }
  box.left = std::min(box.left, r.left);
  box.top = std::min(box.top, r.top);
  box.right = std::max(box.right, r.right);
  box.bottom = std::max(box.bottom, r.bottom);
}

// The drawn part of a shown node and its shown descendants.
inline void DrawnBox(TSimpleNode* node, RECT& box) {
  if (!Shown(node)) return;
  if (TRectNode* rect = node->AsRect(); rect && Draws(node)) Grow(box, rect->AbsoluteRect());
  for (TSimpleNode* child : node->Children()) DrawnBox(child, box);
}

inline bool IsLayer(TSimpleNode* node) {
  TRectNode* rect = node->AsRect();
  if (!rect) return true;
  const bool whole = rect->Width() >= 1024 && rect->Height() >= 768;
  const bool none = rect->Width() == 0 || rect->Height() == 0;
  return (whole || none) && !ShowsText(node);
}

inline void CollectWidgets(TSimpleNode* node, std::vector<Widget>& out) {
  for (TSimpleNode* child : node->Children()) {
    if (!Shown(child) || FreeLayer(child->Name())) continue;
    // A tint over the whole screen is no widget.
    if (TRectNode* rect = child->AsRect(); rect && rect->Width() >= 1024 && rect->Height() >= 768 && Draws(child))
      continue;
    if (IsLayer(child)) {
      CollectWidgets(child, out);
      continue;
    }
    Widget w{child->Name(), {}, ShowsText(child)};
    DrawnBox(child, w.box);
    if (HasArea(w.box)) out.push_back(w);
  }
}

inline std::vector<Widget> Widgets() {
  std::vector<Widget> out;
  if (Desktop()) CollectWidgets(Desktop(), out);
  return out;
}

inline bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
inline bool Inside(const RECT& in, const RECT& out) {
  return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
}

// The pairs of widgets that overlap, one line each; a widget lying wholly
// on another that draws no text of its own (a panel behind it) is in its
// container.
inline std::string Overlaps(const std::vector<Widget>& widgets) {
  std::string out;
  for (size_t i = 0; i < widgets.size(); ++i)
    for (size_t j = i + 1; j < widgets.size(); ++j) {
      const Widget &a = widgets[i], &b = widgets[j];
      if (!Overlap(a.box, b.box)) continue;
      if ((Inside(a.box, b.box) && !b.own) || (Inside(b.box, a.box) && !a.own)) continue;
      out += a.name + " [" + std::to_string(a.box.left) + "," + std::to_string(a.box.top) + "," +
             std::to_string(a.box.right) + "," + std::to_string(a.box.bottom) + "] overlaps " + b.name + " [" +
             std::to_string(b.box.left) + "," + std::to_string(b.box.top) + "," + std::to_string(b.box.right) + "," +
             std::to_string(b.box.bottom) + "]\n";
    }
  return out;
}

// The shown texts wider than their text boxes, or with more lines than
// their boxes show, one line each.
inline void UnfitTexts(TSimpleNode* node, std::string& out) {
  for (TSimpleNode* child : node->Children()) {
    if (!Shown(child) || FreeLayer(child->Name())) continue;
    if (auto* label = dynamic_cast<TLabelNode*>(child); label && ShowsText(child)) {
      // The text box stays on the layout (the text layer scales it when it
      // draws), the text's width too.
      const RECT r = label->TextRect();
      const float width = static_cast<float>(r.right - r.left);
      for (const std::string& line : label->Lines()) {
        const int32_t w = iTools()->GetTextWidth(line, static_cast<float>(label->FontSize()));
        if (static_cast<float>(w) > width + 0.5f)
          out += child->Name() + ": \"" + line + "\" is " + std::to_string(w) + " wide in " +
                 std::to_string(static_cast<int>(width)) + "\n";
      }
      if (label->LineCount() > label->VisibleLineCount())
        out += child->Name() + ": " + std::to_string(label->LineCount()) + " lines, " +
               std::to_string(label->VisibleLineCount()) + " shown\n";
    }
    UnfitTexts(child, out);
  }
}

inline std::string UnfitTexts() {
  std::string out;
  if (Desktop()) UnfitTexts(Desktop(), out);
  return out;
}

// The layout's faults now, as lines after the heading ("== heading"): the
// widgets that overlap, the texts that do not fit; then each widget's name
// ("widget <name>").
inline void ReportLayout(std::ostream& out, const char* heading) {
  out << "== " << heading << "\n" << Overlaps(Widgets()) << UnfitTexts();
  for (const Widget& w : Widgets()) out << "widget " << w.name << "\n";
}

// The texts of a list's rows, each after a space.
inline void ListTexts(TSimpleNode* node, std::string& out) {
  if (auto* label = dynamic_cast<TLabelNode*>(node); label && !label->GetText().empty()) out += " " + label->GetText();
  for (TSimpleNode* child : node->Children()) ListTexts(child, out);
}
inline std::string ListTexts(const char* list) {
  uint8_t fault = 0;
  std::string out;
  if (TSimpleNode* node = Desktop() ? Desktop()->GetChild(fault, list, false) : nullptr) ListTexts(node, out);
  return out;
}

}  // namespace vltest
