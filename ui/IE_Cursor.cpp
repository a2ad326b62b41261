/*
 * Keeps one image of a cursor layer on show at a stored point, and switches a second layer on or
 * off as a whole. Init has to run first: it finds the layer on the desktop by name and binds it,
 * and until then Layer and Image answer null and nothing is drawn. Select chooses the image,
 * UpdateNode places it, and Move, SetX and SetY change the stored point and then place the image
 * again. Bound nodes are checked at each use, so a released node reads as null.
 */
#include "ui/IE_Cursor.h"

#include <cmath>
#include <string>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_SensNode.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace {

// A bound node while it lives and is not released.
TSimpleNode* Live(const TObjectRef& ref) {
  TEngineObject* obj = ref.Get();
  return obj && !obj->IsReleased() ? dynamic_cast<TSimpleNode*>(obj) : nullptr;
}

TSimpleNode* DesktopChild(const std::string& name) {
  if (!Desktop()) return nullptr;
  uint8_t fault = 0;
  return Desktop()->GetChild(fault, name, true);
}

// Ticking follows visibility, so a hidden node is not ticked either. A null node, or one that
// AsSens answers null for, is passed over.
void Show(TSimpleNode* node, bool on) {
  if (TSensNode* s = node ? node->AsSens() : nullptr) {
    s->SetVisible(on);
    s->SetTicked(on);
  }
}

}  // namespace

TICursor& Cursor() {
  static TICursor c;
  return c;
}

TCursorSequencer& CursorSequencer() {
  static TCursorSequencer s;
  return s;
}

// ---- cursor ------------------------------------------------------------

TSimpleNode* TICursor::Layer() const { return Live(layer_); }
TSimpleNode* TICursor::Image() const { return Live(image_); }

void TICursor::Init() {
  TSimpleNode* layer = DesktopChild("CursorLayer");
  layer_.Set(layer);
  if (!layer || layer->ChildCount() == 0) ReportError("TICursor.Init fault: no cursor to load", "mhl");
  // A new layer: the selection starts again.
  selected_ = -1;
  // The index must be back at -1 before Select(0), which returns at once on an unchanged index and
  // would otherwise leave image_ null.
  image_.Set(nullptr);
  Select(0);
}

void TICursor::Show() {
  if (TSimpleNode* l = Layer(); l && l->AsSens()) l->AsSens()->SetVisible(true);
}

void TICursor::Hide() {
  if (TSimpleNode* l = Layer(); l && l->AsSens()) l->AsSens()->SetVisible(false);
}

void TICursor::Change(const std::string& name) {
  if (name == name_) return;
  // The name is kept before the lookup, so an unknown name is reported once and not again on each
  // repeated call.
  name_ = name;
  TSimpleNode* layer = Layer();
  const int index = layer ? layer->IndexOfChild(name) : -1;
  if (index < 0) {
    ReportError("TICursor.Change fault: wrong cursor name - " + name, "mh");
    return;
  }
  Select(index);
}

void TICursor::Select(int index) {
  if (index == selected_) return;
  TSimpleNode* layer = Layer();
  if (!layer) return;
  // A bad index is the tree's fault report.
  TSimpleNode* image = layer->GetChild(index);
  if (!image) return;
  // Index and image are both set before UpdateNode, which reads them, and the image is placed
  // before it is shown.
  selected_ = index;
  image_.Set(image);
  UpdateNode();
  for (TSimpleNode* child : layer->Children()) ::Show(child, false);
  ::Show(Image(), true);
}

bool TICursor::Holds(int index) const {
  const TSimpleNode* layer = Layer();
  return layer && index >= 0 && index < layer->ChildCount();
}

// The stored point moves even under the centre cursor. At x 1020.5 an offset of 5 gives 1025.5,
// which is held at 1023.
void TICursor::Move(float dx, float dy) {
  x_ += dx;
  y_ += dy;
  if (x_ < 0) x_ = 0;
  if (x_ > 1023) x_ = 1023;
  if (y_ < 0) y_ = 0;
  if (y_ > 767) y_ = 767;
  CallScriptFunction("iCursor.SetPos", GetX(), GetY());
  UpdateNode();
}

void TICursor::SetX(int v) {
  x_ = static_cast<float>(v);
  UpdateNode();
}

void TICursor::SetY(int v) {
  y_ = static_cast<float>(v);
  UpdateNode();
}

// Truncates the stored fraction, so 10.9 answers 10. The centre cursor only hides the stored
// point: selecting another image brings the cursor back to it.
int TICursor::GetX() const { return selected_ == kCentre ? kCentreX : static_cast<int>(std::trunc(x_)); }
int TICursor::GetY() const { return selected_ == kCentre ? kCentreY : static_cast<int>(std::trunc(y_)); }

void TICursor::UpdateNode() {
  TRectNode* image = Image() ? Image()->AsRect() : nullptr;
  if (!image) return;
  if (selected_ == kCentre) {
    // Through 0, so that its geometry is always made again.
    image->SetLeft(0);
    image->SetLeft(kCentreX);
    image->SetTop(kCentreY);
  } else {
    image->SetLeft(GetX());
    image->SetTop(GetY());
  }
}

int TICursor::DistanceFrom(int x, int y) const {
  const double dx = double(x) - x_, dy = double(y) - y_;
  return static_cast<int>(std::trunc(std::sqrt(dx * dx + dy * dy)));
}

// ---- sequencer ---------------------------------------------------------

TSimpleNode* TCursorSequencer::Layer() const { return Live(layer_); }
// Counts from 1 like the node names, so element 1 is at index 0; a number outside the range
// answers null.
TSimpleNode* TCursorSequencer::Element(int n) const { return n >= 1 && n <= kElements ? Live(elements_[n - 1]) : nullptr; }

void TCursorSequencer::Init() {
  TSimpleNode* layer = DesktopChild("SequencerLayer");
  layer_.Set(layer);
  for (int n = 1; n <= kElements; ++n) {
    uint8_t fault = 0;
    // The search names a missing element in its own report (a missing layer
    // the desktop's search named above) before the fault that ends the game.
    TSimpleNode* e = layer ? layer->ChildByName(fault, "Sequencer_" + std::to_string(n), true) : nullptr;
    elements_[n - 1].Set(e);
    if (!e && iTools())
      iTools()->ReportError("TCursorSequencer.Init fault: sequencer element not found", NodeFault::EndsGame);
  }
}

// Only the layer node is switched; the elements keep their own flags.
void TCursorSequencer::Set(bool on) { ::Show(Layer(), on); }
