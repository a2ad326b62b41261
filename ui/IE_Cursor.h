// The interface's own mouse cursor: one image node per cursor shape under
// the desktop's "CursorLayer", exactly one of them shown at the cursor's
// place on the 1024 x 768 layout; every move is told to the scripts. The
// sequencer shows and hides the seven markers of "SequencerLayer" together.
#pragma once
#include <string>

#include "core/ObjectRef.h"

class TSimpleNode;

class TICursor {
 public:
  // The centre cursor's index and the point it always answers.
  static constexpr int kCentre = 1;
  static constexpr int kCentreX = 511, kCentreY = 383;

  // Binds "CursorLayer" through the desktop and selects image 0.
  void Init();
  void Show();
  void Hide();
  // Selects the first image of that name (a change of name only).
  void Change(const std::string& name);
  // Makes the image at the index the only one shown.
  void Select(int index);
  // True when the layer holds an image at the index.
  bool Holds(int index) const;
  // The centre cursor, when the layer holds one; a layer of fewer images
  // keeps the image it shows.
  void SelectCentre() {
    if (Holds(kCentre)) Select(kCentre);
  }
  // Moves by the offsets, clamped to the layout; fractions are kept.
  void Move(float dx, float dy);
  // Unclamped, untold to the scripts.
  void SetX(int v);
  void SetY(int v);
  int GetX() const;
  int GetY() const;
  // Places the selected image at the cursor's point.
  void UpdateNode();
  // From the stored point, the centre cursor's too.
  int DistanceFrom(int x, int y) const;
  int DistanceFromCentre() const { return DistanceFrom(kCentreX, kCentreY); }

  int Selected() const { return selected_; }
  const std::string& CursorName() const { return name_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  // Null until bound or once the node is gone.
  TSimpleNode* Layer() const;
  TSimpleNode* Image() const;

 private:
  TObjectRef layer_, image_;
  int selected_ = -1;
  std::string name_;
  float x_ = kCentreX, y_ = kCentreY;
};

class TCursorSequencer {
 public:
  static constexpr int kElements = 7;
  // Binds "SequencerLayer" and its "Sequencer_1" to "Sequencer_7"; a missing
  // element is reported by its name, then as the fault that ends the game.
  void Init();
  void Show() { Set(true); }
  void Hide() { Set(false); }
  TSimpleNode* Layer() const;
  TSimpleNode* Element(int n) const;

 private:
  void Set(bool on);
  TObjectRef layer_;
  TObjectRef elements_[kElements];
};

// The one cursor and sequencer of the run.
TICursor& Cursor();
TCursorSequencer& CursorSequencer();
