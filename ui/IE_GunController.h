// The heads-up weapon panel and the weapon selection of the player's ship:
// up to five gun rows, five rocket rows and one usable-item row bound to
// nodes the interface scripts made, rebuilt from the ship's slots each frame,
// and the entry of the fire road.
#pragma once
#include <cstdint>
#include <string>

#include "core/ObjectRef.h"

class TBaseGameObject;
class TGameItem;
class TGameSlot;
class TLabelNode;
class TSimpleNode;
class TSlots;

class TGunController {
 public:
  static constexpr int kRows = 5;
  static constexpr int kItemRows = 4;

  // The player ship whose "slots" fill the rows, handed over by the player
  // whenever it changes; null while there is none or once it is freed. A
  // change of ship empties the rows and the selections, which belong to the
  // old ship's slots.
  void SetShip(TBaseGameObject* ship);
  TBaseGameObject* Ship() const;

  // Finds the panel's nodes (the desktop's upload); resets counters and selections.
  void Bind();
  // Rebuilds the rows from the player ship's slots.
  void Update();
  // Deselects everything, then selects gun 0 and rocket 0.
  void Reset();
  void SelectGun(int32_t n);
  void SwitchGun(int32_t n);
  void NextGun();
  // Selects exactly the gun rows whose preset number is n.
  void SelectGunsOfItem(int32_t n);
  void SelectRocket(int32_t n);
  void SwitchRocket(int32_t n);
  void NextRocket();
  // The fire road: the player's "onStartShooting" / "onEndShooting" events.
  void StartShooting();
  void StopShooting();
  void LaunchRocket();
  // Slot 0 starts or ends the use of the shown item.
  void UseItem(int32_t slot);

  int32_t GunRows() const { return gunRows_; }
  int32_t RocketRows() const { return rocketRows_; }
  int32_t SelectedGun() const { return selectedGun_; }
  int32_t SelectedRocket() const { return selectedRocket_; }
  int32_t ShownItem() const { return shownItem_; }
  bool Shooting() const { return shooting_; }
  bool GunSelected(int row) const { return guns_[row].selected; }
  bool RocketSelected(int row) const { return rockets_[row].selected; }
  TGameItem* GunItem(int row) const;

  // One slot's values while the rows are rebuilt. Kinds: 0 gun, 1 rocket,
  // 2 none, 3..6 item rows 1..4.
  struct TSlotData {
    TGameSlot* slot = nullptr;
    int kind = 2;
    int itemIndex = 0;
    int32_t preset = 0;
    std::string shortName;
    int32_t count = -1;
    bool enabled = false;
    float fraction = 1.0f;
    float reloadTime = 0.0f;
  };

 private:
  // A node of the panel, which the interface scripts own: followed by its
  // handle (null once a script deleted it) and, once deleted, looked up again
  // by its name whenever a node of that name may have come (a game that
  // builds its panel anew).
  struct NodeRef {
    TInterfaceRef<TLabelNode> ref;
    std::string name;
    bool inItemPanel = false;  // looked up below "Items_Panel_Left"
    bool sought = false;       // deleted, and no node of the name found since
    uint64_t revision = 0;     // the name's NameRevision at the last look-up
    TLabelNode* Get() const { return ref.Get(); }
  };
  struct Row {
    NodeRef button;
    NodeRef bar;
    int32_t top = 0;
    bool selected = false;
    // The game's slot shown in the row: null once freed (a script may delete it).
    TInterfaceRef<TGameSlot> slot;
    int32_t preset = 0;
    float fraction = 1.0f;
  };
  struct ItemRow {
    NodeRef button;
    NodeRef counter;
    TInterfaceRef<TGameSlot> slot;
  };

  // Each node the panel keeps, in one walk.
  template <class F>
  void EachNode(F&& f);
  // Looks the node up by its name (reported as the finder reports).
  void Look(NodeRef& node, bool report);
  // The nodes a script deleted are looked up again, silently.
  void LookForDeletedNodes();
  void Clear();
  // Clear, and the rows forget their slots and selections.
  void Forget();
  // True without a ship; the rows of a ship that is gone are forgotten
  // first, so no command reaches its freed slots.
  bool ForgetGoneShip();
  void UpdateScanSlots(TSlots* slots);
  void UpdateAddSlotRow(const TSlotData& d);
  void FillRow(Row& row, const TSlotData& d, bool enabled, uint32_t lowColour);
  void SetGunSelected(int row, bool on);
  void SetRocketSelected(int row, bool on) { rockets_[row].selected = on; }
  // The item of a row's slot, or null.
  static TGameItem* ItemOf(TGameSlot* slot);
  static void FireItemEvent(TGameSlot* slot, bool enable);
  // The player's event by name ("onStartShooting", "onEndShooting").
  static void FirePlayerEvent(const char* name);
  bool InPlay() const;

  TObjectRef ship_;
  NodeRef weaponOn_;
  NodeRef weaponOff_;
  Row guns_[kRows], rockets_[kRows];
  ItemRow items_[kItemRows];
  int32_t gunRows_ = 0, rocketRows_ = 0, shownItem_ = -1;
  int32_t selectedGun_ = -1, selectedRocket_ = -1;
  bool shooting_ = false;
};
