// The heads-up lists: vertical stacks of rows made by class name from a
// pattern node, each row bound to a game object (the enemies, friends and
// targets) or holding an objective's text (the missions). A list draws a
// body image behind every row and a foot image under the last, and can stand
// on a foot control or on another list, growing upward from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/IE_ImageNode.h"

class TBaseGameObject;

class TListNode : public TLabelNode {
  VL_NODE_CLASS(TListNode)

 public:
  // A new row for the game object named so in "obj": made under the others,
  // bound, named PREFIX + name and flashed for the add time; the list shows.
  // Rows come and go at the cost of the row alone: the list is laid out
  // again once, when it is drawn next, however many changed, and from the
  // first row that changed on.
  virtual TImageNode* Add(const std::string& name);
  // Finds the row PREFIX + name; nothing visible changes.
  virtual void Select(const std::string& name);
  // Deletes the child PREFIX + name; the others close up when drawn.
  void Remove(const std::string& name);
  // The rows at the sums of the heights before them, row images, the foot
  // and head controls by name, the place on the foot: every row laid out
  // anew, and the lists stacked above.
  void Refresh() { Relay(true); }
  // What a draw does first when rows came or went since the list was laid
  // out: what Refresh gives, with the rows before the first that changed
  // left as they stand (only those a property was set under since get
  // their picture again).
  void LayOut() {
    if (stale_) Relay(false);
  }
  // LayOut before the frame's geometry is built from the rows' places (the
  // list comes before its rows in the walk), then the list's own.
  void UpdateGeometry() override;
  // LayOut, then the list drawn (when it still shows).
  void Draw() override;
  // The rows whose drawing reaches the screen's rows 0 to 767, as the list
  // was last laid out: a frame builds and draws those alone, whatever the
  // list holds. Every child while the list waits to be laid out, holds
  // children that are no rows, or has rows that may draw anywhere. The rows
  // it gives that moved with the origin since a walk last reached them are
  // built anew where they stand.
  std::pair<size_t, size_t> ChildrenInView() override;

  // The rows in order (every child that is an image control and not released).
  std::vector<TImageNode*> Rows() const;
  // The row after the one at place among the rows, the first after the
  // last, place set to its place; null with no rows. At once while no row
  // came or went since the list was laid out, else from Rows (listed once).
  TImageNode* NextRow(int32_t& place) const;
  const std::string& Prefix() const { return prefix_; }
  // The first row named PREFIX + name, found by name.
  TImageNode* Row(const std::string& name) const;

  // A row leaving the list, or released (its object ended): the others
  // close up when the list is drawn.
  void RemoveChild(TSimpleNode* node) override;
  void ChildReleased(TSimpleNode* node) override;
  // "CLEAR" removes every row, "REFRESH" runs Refresh at once.
  void ExeMethod(const std::string& name) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  // The rows the list still places measure their tops from their parent again.
  ~TListNode() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;
  // Made from CHILDCLASS and CHILDPATTERN as the list's last child; null (and
  // reported) when the class makes no image control.
  TImageNode* MakeRow();
  // A row, or a node under it, changed (a property set; moved, resized or
  // scrolled, by a script or by the engine): the row's reach is measured
  // again, so that a part moved into view is drawn in the next frame; its
  // picture is given again, and a new height restacks the rows from it on,
  // when the list is laid out next.
  void DescendantChanged(TSimpleNode* child) override;
  // A child that comes or goes is laid out from when the list is laid out next.
  void ChildJoined(TSimpleNode* child) override;
  void ChildLeft(TSimpleNode* child) override;
  // Marks the list to be laid out when it is drawn next.
  void MarkStale();
  // Takes the row out of the list and releases it; then MarkStale.
  void FreeRow(TImageNode* row);
  // Sets the row's flash time and starts its flash.
  static void FlashRow(TImageNode* row, int32_t ms);
  // The row's descendant of that name, or null.
  static TSimpleNode* RowPart(TSimpleNode* row, const std::string& name);

  int32_t addTime_ = 5000;
  int32_t completeTime_ = 5000;
  std::string prefix_;
  std::string childPattern_;
  std::string childClass_ = "TMegaButton";
  std::string bodyImage_;
  std::string footImage_;
  int32_t footImageHeight_ = 0;
  std::string footControl_;
  int32_t footDistance_ = 0;
  std::string headControl_;

 private:
  // A row as the list last laid it out: its place among the children (its
  // ChildOrder), top (from the list's origin) and height, and how far its
  // drawing reaches above its top and below its bottom. The band from top
  // less the reach above to bottom plus the reach below is where its drawing
  // can land (both ends grow down the list).
  struct TLaidRow {
    TImageNode* row;
    int64_t order;
    int32_t top, height;  // the height it was laid with
    int32_t above = 0, below = 0;
    // Where it stood when a walk last reached it: its geometry is built for
    // that place or waits to be built (unknown before the first walk).
    int32_t walkedTop = 0;
    bool walked = false;
    bool anywhere = false;  // it may draw anywhere on the screen
    bool foot = false;      // it was given the foot picture
    // To be pictured and measured when laid out next: it came, a property
    // was set under it, or its height changed.
    bool touched = false;
    bool counted = false;    // counted in the list's reach
    bool gone = false;       // it left the list or was released
    bool displaced = false;  // moved off the place the list gave it
    bool marked = false;     // among marks_
  };
  // Nothing changed since the list was laid out: no ChildOrder is this high.
  static constexpr int64_t kNothingChanged = INT64_MAX;

  // The rows laid out (every one when all), then the foot, the head lists
  // and the list's place.
  void Relay(bool all);
  // Every child looked at: the rows stacked, pictured and measured anew.
  void LayOutEveryRow();
  // The rows from the one before the first that changed on stacked (the
  // rows before stay as they were laid), and those that changed given their
  // pictures and measured, at the cost of what changed: the rows between
  // two changes move together, the longest such run by moving the origin
  // the rows' tops are measured from.
  void LayOutChanges();
  // The body picture, or the foot picture under the last row.
  void Picture(TLaidRow& laid, bool last);
  // Measures where the row's drawing can land and counts it in the list's
  // reach (Forget takes it out again).
  void Measure(TLaidRow& laid);
  void Forget(TLaidRow& laid);
  // The laid row of that child, or null.
  TLaidRow* Laid(TSimpleNode* child);
  // The first laid row at or after that ChildOrder, or null; its place
  // among the laid rows (their count when none).
  TLaidRow* Laid(int64_t order);
  size_t LaidPlace(int64_t order) const;
  // The laid row is looked at when the list is laid out next.
  void Mark(TLaidRow& laid);
  // The child left the list or was released: it is laid out no more.
  void Went(TSimpleNode* child);
  // A row placed by the list at that top, its top measured from the origin.
  void Place(TLaidRow& laid, int32_t top);
  // A row leaving the list: its top is its own again, and its geometry is
  // built anew wherever it is drawn next.
  void Untie(TSimpleNode* child);
  // The row is about to be walked: its geometry is built anew when the
  // origin moved it since the last walk.
  void Walked(TLaidRow& laid);
  int32_t LaidTop(const TLaidRow& laid) const;

  // A node found by name from the list's root, kept while the root and
  // the count of the name stand (NameRevision).
  struct TFound {
    TSimpleNode* node = nullptr;
    const TSimpleNode* root = nullptr;
    uint64_t revision = 0;
    bool known = false;
  };
  // What FindFromRoot finds by that name, searched again only when a node of
  // the name may have come, gone or been renamed.
  TSimpleNode* Found(TFound& found, const std::string& name);
  TFound foot_, head_;
  // The rows' pattern (CHILDPATTERN): a list of many rows makes each without a search of the tree.
  TFound rowPattern_;

  bool refreshing_ = false;
  bool stale_ = false;
  // The lowest ChildOrder that came, went or was restacked since the list was laid out.
  int64_t changedFrom_ = kNothingChanged;
  std::deque<TLaidRow> laid_;
  // The orders of the laid rows to look at when laid out next (touched,
  // gone or displaced; each once).
  std::vector<int64_t> marks_;
  // Room kept for a layout: the rows that came, the runs of rows moving by
  // one amount (begin, end, amount), the marked rows placed (place, top),
  // the places of the rows that went, the rows of each amount.
  struct TRun {
    size_t begin, end;
    int32_t shift;
  };
  std::vector<TImageNode*> came_;
  std::vector<TRun> runs_;
  std::vector<std::pair<size_t, int32_t>> placed_;
  std::vector<size_t> went_;
  std::vector<std::pair<int32_t, size_t>> tally_;
  // What the rows' tops are measured from (wrapping): the rows after a
  // change move together as it moves.
  int32_t origin_ = 0;
  size_t laidChildren_ = 0;
  // Children that are no rows, as the list was laid out; rows that may draw anywhere.
  size_t strangers_ = 0, anywhere_ = 0;
  // How many rows reach so far above and below: the largest of each are the list's.
  std::map<int32_t, size_t> above_, below_;
  bool culls_ = false;
};

// The rows show the object's name, restart their flash panel and bind their bar.
class TEnemyList : public TListNode {
  VL_NODE_CLASS(TEnemyList)

 public:
  TImageNode* Add(const std::string& name) override;
  void Select(const std::string&) override {}
};

class TFriendList : public TListNode {
  VL_NODE_CLASS(TFriendList)

 public:
  TImageNode* Add(const std::string& name) override;
  void Select(const std::string&) override {}
};

// As the other lists, with an icon text in the icon colour; "SELECTNEXT"
// makes the next row's object the player's target, wrapping around.
class TTargetList : public TListNode {
  VL_NODE_CLASS(TTargetList)

 public:
  TImageNode* Add(const std::string& name) override;
  void Select(const std::string&) override {}
  void SelectNext();
  int32_t SelectedRow() const { return selected_; }
  void ExeMethod(const std::string& name) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  uint32_t iconColour_ = 0xFFFFFFFF;
  int32_t selected_ = -1;
};

// Objective rows without objects: each flashes when it is added, completed
// or failed and lights the matching lamp of the indicator array while it
// flashes; a completed or failed row then goes.
class TMissionList : public TListNode {
  VL_NODE_CLASS(TMissionList)

 public:
  TImageNode* Add(const std::string& name) override;
  void Complete(const std::string& name) { Finish(name, completeMsg_); }
  void Fail(const std::string& name) { Finish(name, failedMsg_); }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  void Finish(const std::string& name, const std::string& lamp);

  std::string missionText_ = "Новое задание";
  std::string addMsg_, completeMsg_, failedMsg_;
};

// Turns the lamp of that name of the desktop's indicator array on or off;
// nothing when the array offers no lamps or the name is empty.
void SwitchIndicatorLamp(const std::string& lamp, bool on);

void RegisterListClasses();
