// Target helpers: the on-screen marker of one game object. While the object
// is on screen the helper shows a frame around it, while it is off screen a
// pointer at the border of an ellipse round the centre turned towards it;
// each in a plain and an active look (the active look marks the player's
// selected object). Helpers are mega buttons whose bound object (OBJPOINTER)
// is the object they follow; they place and restyle themselves every tick.
#pragma once
#include <cstdint>
#include <string>

#include "ui/IE_EditNode.h"

// The layout's centre, which placement and the lock zone measure from.
inline constexpr int32_t kLayoutCentreX = 511;
inline constexpr int32_t kLayoutCentreY = 383;

// Where a helper stands for an object at a screen point (layout units).
struct THelperPlace {
  int32_t left = kLayoutCentreX, top = kLayoutCentreY;
  bool offScreen = false;
  float angle = 0;  // the pointer's turn (radians), set when off screen
};
// The placement rule: offsets from the centre (halves rounded to even), the
// border clamp that keeps a point inset units inside the layout, and for a
// clamped point the ellipse of half axes 200 x 150 in the object's
// direction (azimuth and elevation in the player ship's view). An object
// with no direction stays at the centre; at LEFT 511 the pointer turns by
// the side of TOP.
THelperPlace PlaceHelper(double x, double y, int32_t inset, float azimuth, float elevation);

// What a helper reads of the game each tick about the object it follows.
struct TAHSight {
  bool active = false;       // the object is the player's selection
  int32_t distance = 0;      // surface distance to the player ship, at least 0
  int32_t halfSize = 100;    // half the object's projected size (100 when 0)
  bool placed = true;        // the object has a render unit to place by
  double x = kLayoutCentreX, y = kLayoutCentreY;  // last screen position, layout units
  float azimuth = 0, elevation = 0;               // in the player ship's view
  // What the enemy-ship helper shows.
  int32_t attackers = 0;      // live entries of the object's "targeted" list
  bool hasSpeed = false;
  float speed = 0;
  bool rocketTarget = false;     // the player ship's rocket target
  bool attacksPlayer = false;    // its AI's current enemy is the player ship
  bool attacksSelected = false;  // ... is the player's selection
};

class TAHSelector;
// Reads the sight of a helper's object; false after a report (no player
// ship, unreadable object), and the tick stops there. The game's reader is
// bound by default; tests put a fixture in its place.
using THelperSightReader = bool (*)(TAHSelector& helper, TAHSight& out);
THelperSightReader& HelperSightReader();
bool ReadHelperSightFromGame(TAHSelector& helper, TAHSight& out);

class TAHSelector : public TMegaButton {
  VL_NODE_CLASS(TAHSelector)

 public:
  enum State : uint8_t { kFrame = 0, kPointer = 1, kActiveFrame = 2, kActivePointer = 3, kHidden = 4 };

  State GetState() const { return state_; }
  bool IsActive() const { return active_; }
  bool Marked() const { return marked_; }
  int32_t Distance() const { return distance_; }
  int32_t HalfSize() const { return halfSize_; }
  int32_t FlashTimer() const { return flashTimer_; }
  // On screen: the frame shows (states 0 and 2).
  bool OnScreen() const { return state_ == kFrame || state_ == kActiveFrame; }

  void SetState(State s);
  void SetActive(bool on);
  void SetMarked(bool on);
  // Finds the four looks (and the descendants' own children) by name.
  virtual void BindChildren();
  // A look a script deleted: the looks are found again by name.
  void DescendantReleased(TSimpleNode* node) override;
  // The placement of one tick (the base operation); the descendants add
  // their looks around it.
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;

  TMegaButton* helperFrame = nullptr;
  TMegaButton* activeFrame = nullptr;
  TMegaButton* helperPointer = nullptr;
  TMegaButton* activePointer = nullptr;

 protected:
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual void OnFrameShown() {}
  virtual void OnPointerShown() {}
  bool SetKey(const std::string& key, const std::string& value) override;
  // The base placement with the sight read from the game; false when the
  // helper stopped (hidden, no object, a report).
  bool Place(int dt);
  void BindIfNeeded() {
    if (!bound_) BindChildren();
  }
  // A child of this helper by name, quietly (null when missing).
  TMegaButton* Child(const std::string& name);
  // Half the WIDTH of the pointer that shows in the current state.
  int32_t PointerInset();

  int32_t inset_ = 0;
  TAHSight sight_;

 private:
  bool bound_ = false;
  bool marked_ = false;
  bool active_ = false;
  State state_ = kHidden;
  int32_t flashTimer_ = 0;
  int32_t distance_ = 0;
  int32_t halfSize_ = 100;
};

class TAHWaypoint : public TAHSelector {
  VL_NODE_CLASS(TAHWaypoint)

 public:
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  int32_t fadeDist_ = 0, minDist_ = 0;
};

// Rockets, mines and ships: hidden beyond MAXDIST or nearer than 5, the
// active frame grows from its centre as it fades in, the plain frame takes
// its size from MINRADIUS and MAXRADIUS.
class TRocketHelper : public TAHSelector {
  VL_NODE_CLASS(TRocketHelper)

 public:
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;
  int32_t MaxDist() const { return maxDist_; }

 protected:
  void OnFrameShown() override;
  void OnActivated() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  // The fault text's class word.
  virtual const char* FaultWord() const { return "RocketHelper"; }
  // Ship helpers frame with a margin of 5 round the picture.
  virtual bool FramesWithMargin() const { return false; }
  // The active frame shown at opacity o (state 2).
  virtual void ActiveLook(float o);

 private:
  int32_t aniTimer_ = 0, maxDist_ = 0, minRadius_ = 0, maxRadius_ = 0, outRadius_ = 0;
};

class TMineHelper : public TRocketHelper {
  VL_NODE_CLASS(TMineHelper)

 protected:
  const char* FaultWord() const override { return "MineHelper"; }
};

class TShipHelper : public TRocketHelper {
  VL_NODE_CLASS(TShipHelper)

 public:
  void BindChildren() override;

 protected:
  const char* FaultWord() const override { return "ShipHelper"; }
  bool FramesWithMargin() const override { return true; }
  void OnActivated() override;
  void ActiveLook(float o) override;
  // The bars shown once the active frame is nearly opaque.
  virtual void ShowBars(bool on);

  TMegaButton* durability_ = nullptr;
  TMegaButton* shield_ = nullptr;
  TMegaButton* armor_ = nullptr;
};

class TMovingNode;

class TEnemyShipHelper : public TShipHelper {
  VL_NODE_CLASS(TEnemyShipHelper)

 public:
  static constexpr int kAttackerMarks = 10;
  void BindChildren() override;
  void Tick(int dt) override;
  bool Locked() const { return locked_; }
  void DescendantReleased(TSimpleNode* node) override;

 protected:
  const char* FaultWord() const override { return "EnemyShipHelper"; }
  void ShowBars(bool on) override;

 private:
  void Extras();
  void SetLock(bool on);

  TMegaButton* rocketLock_ = nullptr;
  TMegaButton* speed_ = nullptr;
  TMegaButton* attackPlayer_ = nullptr;
  TMegaButton* attackFriend_ = nullptr;
  TMegaButton* marks_[kAttackerMarks] = {};
  bool marksBound_ = false;
  int32_t lockImage_[4] = {};  // "_RocketLock" IMAGETOP, IMAGELEFT, IMAGEWIDTH, IMAGEHEIGHT when bound
  bool locked_ = false;
};

// The rocket lock pointer the enemy helpers aim: the status display's
// "RocketLockAnimPointer" when it is one, else null.
TMovingNode* RocketLockPointer();

void RegisterTargetHelperClasses();
