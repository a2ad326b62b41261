/*
 * Shows the ship's weapons and items in the panel's rows, and turns selecting and firing into item
 * and player events. Bind names and finds the nodes, SetShip gives the ship, and Update empties
 * the rows and fills them again: UpdateScanSlots walks the slots, UpdateAddSlotRow gives each item
 * a row and FillRow draws it. The row counts and slots left by the last Update are what the
 * selection and fire methods work on. Those that read the rows first call ForgetGoneShip, so that
 * rows of a ship that is gone are not used.
 */
#include "ui/IE_GunController.h"

#include <cmath>
#include <cstdio>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/local.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_worldlists.h"
#include "ui/IE_iTools.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_SimpleNode.h"
#include "ui/IE_desktop.h"

namespace {

std::string ColourText(uint32_t c) {
  // Eight hexadecimal digits and the terminator: 0xFF00 becomes "0000FF00".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", c);
  return text;
}

template <class T>
T* Value(TGameItem* item, const char* name) {
  return dynamic_cast<T*>(item->Find(name));
}

TLabelNode* Label(TSimpleNode* n) { return dynamic_cast<TLabelNode*>(n); }

void SetColours(TLabelNode* n, uint32_t fill, uint32_t frame, uint32_t text) {
  n->SetProperty("COLOR", ColourText(fill));
  n->SetProperty("FRAMECOLOR", ColourText(frame));
  n->SetProperty("TEXTCOLOR", ColourText(text));
}

}  // namespace

void TGunController::SetShip(TBaseGameObject* ship) {
  // The same ship again keeps its rows and selection. A new one starts from nothing, and its
  // weapons appear with the next Update.
  if (ship == Ship()) return;
  Forget();
  ship_.Set(ship);
}

TBaseGameObject* TGunController::Ship() const { return dynamic_cast<TBaseGameObject*>(ship_.Get()); }

TGameItem* TGunController::ItemOf(TGameSlot* slot) { return slot && slot->item ? slot->item->Item() : nullptr; }

TGameItem* TGunController::GunItem(int row) const { return ItemOf(guns_[row].slot.Get()); }

void TGunController::FireItemEvent(TGameSlot* slot, bool enable) {
  // The item is read from the slot at the moment of the event, so a slot emptied since the last
  // Update sends nothing.
  if (TGameItem* item = ItemOf(slot)) (enable ? item->onEnable : item->onDisable)->Event();
}

void TGunController::FirePlayerEvent(const char* name) {
  // The player's events are in its list "events".
  TPlayer* player = GameGlobals().player;
  TBaseGameObject* events = player ? player->Find("events") : nullptr;
  if (auto* event = events ? dynamic_cast<TGameEvent*>(events->Find(name)) : nullptr) event->Event();
}

bool TGunController::InPlay() const {
  const TDeskTop* d = Desktop();
  return d && (d->interfaceMode == 1 || d->interfaceMode == 9) && !d->pause;
}

// ---- binding and rebuilding ---------------------------------------------

template <class F>
void TGunController::EachNode(F&& f) {
  for (int n = 0; n < kRows; ++n)
    for (Row* rows : {guns_, rockets_}) {
      // The row goes along with its button only, because just the button's top is stored for the
      // layout; every other node comes with null.
      f(rows[n].button, &rows[n]);
      f(rows[n].bar, nullptr);
    }
  f(weaponOn_, nullptr);
  f(weaponOff_, nullptr);
  for (ItemRow& r : items_) {
    f(r.button, nullptr);
    f(r.counter, nullptr);
  }
}

// The desktop must exist: both callers check it first. Nodes of the item panel are searched below
// that panel, the others from the desktop.
void TGunController::Look(NodeRef& node, bool report) {
  TDeskTop* d = Desktop();
  uint8_t fault = 0;
  TSimpleNode* found = nullptr;
  if (!node.inItemPanel)
    found = d->GetChild(fault, node.name, report);
  else if (TSimpleNode* panel = d->GetChild(fault, "Items_Panel_Left", report))
    found = panel->ChildByName(fault, node.name, report);
  // A node of that name that is no label is bound as null, as if it were missing.
  node.ref.Set(Label(found));
  node.revision = NameRevision(node.name);
}

void TGunController::Bind() {
  TDeskTop* d = Desktop();
  if (!d) return;
  uint8_t fault = 0;
  // A game without a weapon panel builds none of its nodes, which is no
  // fault; once it builds one of them, each node it lacks is reported by the
  // finder.
  bool built = false;
  // These probes report nothing, and once one node is found the remaining lookups are skipped.
  for (int n = 0; n < kRows && !built; ++n)
    for (const char* name : {"Gun_", "Gun_Bar_", "Rocket_", "Rocket_Bar_"})
      built = built || d->GetChild(fault, name + std::to_string(n), false);
  for (const char* name : {"dataWeaponOn", "dataWeaponOff", "Items_Panel_Left"})
    built = built || d->GetChild(fault, name, false);
  for (int n = 0; n < kRows; ++n) {
    const std::string i = std::to_string(n);
    for (auto [rows, name] : {std::pair{guns_, "Gun_"}, std::pair{rockets_, "Rocket_"}}) {
      rows[n].button.name = name + i;
      rows[n].bar.name = std::string(name) + "Bar_" + i;
    }
  }
  weaponOn_.name = "dataWeaponOn";
  weaponOff_.name = "dataWeaponOff";
  for (int i = 0; i < kItemRows; ++i) {
    // Item names count from 1 and the rows from 0: row 0 has "LItems_1" and "LItems_1_count".
    items_[i].button.name = "LItems_" + std::to_string(i + 1);
    items_[i].counter.name = items_[i].button.name + "_count";
    items_[i].button.inItemPanel = items_[i].counter.inItemPanel = true;
  }
  // The panel is missing as a whole once: its rows are not reported.
  bool panelReported = false;
  EachNode([&](NodeRef& node, Row* row) {
    const bool report = built && (!node.inItemPanel || !panelReported);
    Look(node, report);
    if (node.inItemPanel && !d->GetChild(fault, "Items_Panel_Left", false)) panelReported = true;
    // A node missing at this point is not looked for later; only one that was bound and then lost
    // is.
    node.sought = false;
    // Update moves the buttons, so their first places are kept here for it to choose from.
    if (row) row->top = node.Get() ? node.Get()->Top() : 0;
  });
  gunRows_ = rocketRows_ = 0;
  shownItem_ = -1;
  selectedGun_ = selectedRocket_ = -1;
  shooting_ = false;
}

void TGunController::LookForDeletedNodes() {
  if (!Desktop()) return;
  EachNode([&](NodeRef& node, Row* row) {
    if (node.ref.Lost()) {
      node.ref.Set(nullptr);
      node.sought = true;
      ++node.revision;  // looked up at once
    }
    // After a failed lookup the tree is searched again only when the revision of the name changes,
    // not at each Update.
    if (!node.sought || NameRevision(node.name) == node.revision) return;
    Look(node, false);
    node.sought = !node.Get();
    // The rebuilt node may stand elsewhere, so its own top replaces the stored one.
    if (row && node.Get()) row->top = node.Get()->Top();
  });
}

// Empties the display only: slots, selected flags and selected indices stay, so Update can refill
// the rows without losing the selection.
void TGunController::Clear() {
  auto hide = [](TLabelNode* n) {
    if (!n) return;
    n->SetVisible(false);
    n->SetTicked(false);
  };
  for (int n = 0; n < kRows; ++n) {
    hide(guns_[n].button.Get());
    hide(rockets_[n].button.Get());
  }
  for (const ItemRow& r : items_) hide(r.button.Get());
  gunRows_ = rocketRows_ = 0;
  shownItem_ = -1;
}

void TGunController::Forget() {
  Clear();
  for (Row* rows : {guns_, rockets_})
    for (int n = 0; n < kRows; ++n) {
      rows[n].slot.Clear();
      // Set directly and not through SetGunSelected, so the items being left get no disable event.
      rows[n].selected = false;
    }
  for (ItemRow& r : items_) r.slot.Clear();
  selectedGun_ = selectedRocket_ = -1;
}

bool TGunController::ForgetGoneShip() {
  if (Ship()) return false;
  // With no rows and no item shown there is nothing to forget, which spares repeated calls the
  // work.
  if (gunRows_ || rocketRows_ || shownItem_ != -1) Forget();
  return true;
}

void TGunController::Update() {
  // A node a script deleted is looked up again: the game may build it anew.
  LookForDeletedNodes();
  // Without a ship nothing is shown.
  if (ForgetGoneShip()) return;
  TBaseGameObject* ship = Ship();
  // The scan uses the row counts as the next free index, so they have to be 0 before it starts.
  Clear();
  if (auto* slots = dynamic_cast<TSlots*>(ship->Find("slots"))) UpdateScanSlots(slots);
  // Bottom-aligned: k rows take the places of the last k nodes.
  for (int i = 0; i < gunRows_; ++i)
    if (TLabelNode* b = guns_[i].button.Get()) b->SetTop(guns_[kRows - gunRows_ + i].top);
  // With five rows and two rockets, rows 0 and 1 take the tops stored for rows 3 and 4.
  for (int i = 0; i < rocketRows_; ++i)
    if (TLabelNode* b = rockets_[i].button.Get()) b->SetTop(rockets_[kRows - rocketRows_ + i].top);
}

void TGunController::UpdateScanSlots(TSlots* slots) {
  if (!slots || !slots->Children()) return;
  for (TBaseGameObject* child : *slots->Children()) {
    auto* slot = dynamic_cast<TGameSlot*>(child);
    TGameItem* item = ItemOf(slot);
    // Covers an empty slot and a child that is no slot, for which ItemOf gets null.
    if (!item) continue;
    TSlotData d;
    d.slot = slot;
    const int32_t functional = item->functionalType->Value();
    // Tested before the item class, so a functional type from 1 to 4 decides alone. Type 3 gives
    // kind 5 and item index 2; UpdateAddSlotRow takes kinds from 3 upwards as items.
    if (functional >= 1 && functional <= 4) {
      d.kind = 2 + functional;
      d.itemIndex = functional - 1;
    } else if (item->itemClass->Value() == 1) {
      auto* bullet = Value<TGameObjectIntParam>(item, "bulletType");
      const int32_t type = bullet ? bullet->Value() : 0;
      if (type == 2) {
        d.kind = 0;
      } else if (type == 1) {
        d.kind = 1;
      } else {
        if (iTools()) iTools()->ReportError("TGunController.Update fault - uncknow bulletType...", NodeFault::EndsGame);
        continue;
      }
    } else {
      // Neither weapon nor usable item: the slots inside it are scanned in its place, so nested
      // weapons get rows in the order they are met.
      UpdateScanSlots(item->slots);
      continue;
    }
    const float max = item->reloading->max->Value(), speed = item->reloading->speed->Value();
    // A maximum of 0 counts as fully loaded, which also avoids the division. With 1.5 of 2 loaded
    // at speed 0.5, the fraction is 0.75 and the reload time 4.
    d.fraction = max == 0.0f ? 1.0f : item->reloading->cur->Value() / max;
    d.reloadTime = speed == 0.0f ? 0.0f : max / speed;
    if (auto* name = Value<TGameObjectStringParam>(item, "shortName")) d.shortName = name->Value();
    d.enabled = item->status->Value() == 1;
    // A charge speed of 0 marks an item without a count, kept as -1 and not displayed. Otherwise
    // the charge is cut to a whole number: 3.7 shows 3.
    d.count = item->charge->speed->Value() == 0.0f ? -1 : static_cast<int32_t>(std::trunc(item->charge->cur->Value()));
    // Gun rows of one weapon type share a preset number.
    d.preset = item->weaponType->Value();
    UpdateAddSlotRow(d);
  }
}

void TGunController::FillRow(Row& row, const TSlotData& d, bool enabled, uint32_t lowColour) {
  // Stored before the button is checked, so a row whose node is missing can still be selected and
  // fired.
  row.slot.Set(d.slot);
  row.fraction = d.fraction;
  row.preset = d.preset;
  TLabelNode* b = row.button.Get();
  if (!b) return;
  std::string text = d.shortName;
  if (d.count != -1) text = WideStr2HexString(Utf8ToUtf16("[" + std::to_string(d.count) + "] ")) + text;
  b->SetProperty("TEXT", text);
  b->SetVisible(true);
  TLabelNode* bar = row.bar.Get();
  TLabelNode* on = weaponOn_.Get();
  if (enabled) {
    b->SetProperty("IMAGEALPHA", "100");
    // Only a count of exactly 0 flashes, and the button then keeps its former colours; -1, no
    // count at all, is drawn as usual.
    if (d.count != 0) {
      b->SetFlash(false);
      // The dataWeaponOn node serves as a colour sample. Its fill is used above 0.95 loaded; up to
      // there the caller's low colour is.
      const uint32_t fill = d.fraction <= 0.95f ? lowColour : on ? on->FillColor() : 0;
      if (bar) {
        // The bar shrinks as the weapon loads, with ImageLeft as its full width: at fraction 0.25
        // and 40 it is 30 wide. Its alpha is the loaded percentage, here 25, or 0 when the reload
        // time is 1 or less.
        bar->SetWidth(static_cast<int32_t>(std::trunc((1.0f - d.fraction) * static_cast<float>(bar->ImageLeft()))));
        bar->SetProperty("ALPHA",
                         std::to_string(d.reloadTime > 1.0f ? static_cast<int32_t>(std::trunc(d.fraction * 100)) : 0));
      }
      if (on) SetColours(b, fill, on->FrameColor(), on->TextColour());
    } else {
      b->SetFlash(true);
    }
  } else {
    if (TLabelNode* off = weaponOff_.Get()) SetColours(b, off->FillColor(), off->FrameColor(), off->TextColour());
    b->SetFlash(false);
    if (bar) bar->SetProperty("ALPHA", "0");
  }
}

void TGunController::UpdateAddSlotRow(const TSlotData& d) {
  if (d.kind == 0) {
    // A sixth gun has no row: it is reported and left out.
    if (gunRows_ == kRows) return ReportError("TGunController.Update fault: Gun slots overflow!", "m");
    FillRow(guns_[gunRows_], d, d.enabled, 0);
    ++gunRows_;
  } else if (d.kind == 1) {
    if (rocketRows_ == kRows) return ReportError("TGunController.Update fault: Rocket slots overflow!", "m");
    // A rocket row is drawn enabled when it is the selected one, whereas a gun row follows the
    // status of its item. The count is raised afterwards, so here it is still the index of this
    // row.
    FillRow(rockets_[rocketRows_], d, rocketRows_ == selectedRocket_,
            weaponOff_.Get() ? weaponOff_.Get()->FillColor() : 0);
    ++rocketRows_;
  } else if (d.kind >= 3) {
    // One usable item is shown at a time; a further one is reported and left out.
    if (shownItem_ != -1) return ReportError("TGunController.Update fault: Item slots overflow!", "m");
    shownItem_ = d.itemIndex;
    ItemRow& r = items_[shownItem_];
    r.slot.Set(d.slot);
    TGameItem* item = ItemOf(d.slot);
    const bool used = item && item->used->Value() == 1;
    if (TLabelNode* b = r.button.Get()) {
      b->SetVisible(true);
      b->SetFlash(used);
      b->SetTicked(used);
    }
    if (TLabelNode* c = r.counter.Get(); c && d.count != -1) c->SetProperty("TEXT", "[" + std::to_string(d.count) + "]");
  }
}

// ---- selection -----------------------------------------------------------

void TGunController::SetGunSelected(int row, bool on) {
  // The event goes out only on a change of the flag, so calling this for every row disturbs only
  // those that differ.
  if (guns_[row].selected == on) return;
  guns_[row].selected = on;
  FireItemEvent(guns_[row].slot.Get(), on);
}

void TGunController::SelectGun(int32_t n) {
  ForgetGoneShip();
  if (n < 0 || n >= kRows) return ReportError("TGunController.SelectGun fault: wrong Gun Index - " + std::to_string(n), "m");
  // A valid index without a gun, or the gun already selected, is ignored without a report or a
  // sound.
  if (n >= gunRows_ || n == selectedGun_) return;
  // All guns go off before the chosen one comes on, and Update follows the events so that the rows
  // show the status they leave.
  for (int i = 0; i < gunRows_; ++i) SetGunSelected(i, false);
  SetGunSelected(n, true);
  selectedGun_ = n;
  Update();
  CallScriptFunction("play_ex", TScriptField{"i_sound", "event_weapon_select"});
}

void TGunController::SelectRocket(int32_t n) {
  ForgetGoneShip();
  if (n < 0 || n >= kRows)
    return ReportError("TGunController.SelectRocket fault: wrong Rocket Index - " + std::to_string(n), "m");
  if (n >= rocketRows_ || n == selectedRocket_) return;
  for (int i = 0; i < rocketRows_; ++i) SetRocketSelected(i, false);
  SetRocketSelected(n, true);
  selectedRocket_ = n;
  Update();
  CallScriptFunction("play_ex", TScriptField{"i_sound", "event_missile_select"});
}

void TGunController::SwitchGun(int32_t n) {
  ForgetGoneShip();
  if (n < 0 || n >= kRows) return ReportError("TGunController.SwitchGun fault: wrong Gun Index - " + std::to_string(n), "m");
  if (n >= gunRows_) return;
  TGameItem* item = ItemOf(guns_[n].slot.Get());
  // Turns one gun on or off by its item's status and leaves the other rows and selectedGun_ alone,
  // so several guns can be on together.
  SetGunSelected(n, !item || item->status->Value() != 1);
  Update();
}

void TGunController::SwitchRocket(int32_t n) {
  ForgetGoneShip();
  if (n < 0 || n >= kRows)
    return ReportError("TGunController.SwitchRocket fault: wrong Rocket Index - " + std::to_string(n), "m");
  if (n >= rocketRows_) return;
  TGameItem* item = ItemOf(rockets_[n].slot.Get());
  SetRocketSelected(n, !item || item->status->Value() != 1);
  Update();
}

void TGunController::NextGun() {
  ForgetGoneShip();
  if (gunRows_ > 1) CallScriptFunction("play_ex", TScriptField{"i_sound", "event_weapon_select"});
  // Starts at the first row from -1 and wraps at the end: with three guns, 2 goes on to 0.
  if (++selectedGun_ >= gunRows_) selectedGun_ = 0;
  for (int i = 0; i < gunRows_; ++i) SetGunSelected(i, i == selectedGun_);
  Update();
}

void TGunController::NextRocket() {
  ForgetGoneShip();
  if (rocketRows_ > 1) CallScriptFunction("play_ex", TScriptField{"i_sound", "event_missile_select"});
  if (++selectedRocket_ >= rocketRows_) selectedRocket_ = 0;
  for (int i = 0; i < rocketRows_; ++i) SetRocketSelected(i, i == selectedRocket_);
  Update();
}

void TGunController::SelectGunsOfItem(int32_t n) {
  ForgetGoneShip();
  // Every gun with this preset goes on and all others off; without a match all are off.
  // selectedGun_ keeps its value.
  for (int i = 0; i < gunRows_; ++i) SetGunSelected(i, guns_[i].preset == n);
  Update();
}

void TGunController::Reset() {
  Update();
  // Set to -1 so that selecting row 0 below is not ignored as unchanged. The loops send the
  // disable events whatever the flags say, so each listed weapon starts from off.
  selectedRocket_ = selectedGun_ = -1;
  for (int i = 0; i < gunRows_; ++i) {
    FireItemEvent(guns_[i].slot.Get(), false);
    guns_[i].selected = false;
  }
  for (int i = 0; i < rocketRows_; ++i) {
    FireItemEvent(rockets_[i].slot.Get(), false);
    rockets_[i].selected = false;
  }
  SelectRocket(0);
  SelectGun(0);
}

// ---- fire ----------------------------------------------------------------

void TGunController::StartShooting() {
  if (!InPlay()) return;
  shooting_ = true;
  FirePlayerEvent("onStartShooting");
}

void TGunController::StopShooting() {
  // Not tied to InPlay as the start is, so shooting can also end during a pause.
  FirePlayerEvent("onEndShooting");
  shooting_ = false;
}

void TGunController::LaunchRocket() {
  ForgetGoneShip();
  if (!InPlay() || rocketRows_ == 0) return;
  FirePlayerEvent("onEndShooting");
  // Sent directly, without touching the selected flags, which tell below which guns to turn on
  // again. With the guns off, the start event finds just the rocket enabled among the listed
  // weapons.
  for (int i = 0; i < gunRows_; ++i) FireItemEvent(guns_[i].slot.Get(), false);
  if (selectedRocket_ >= 0 && selectedRocket_ < rocketRows_) {
    TGameSlot* rocket = rockets_[selectedRocket_].slot.Get();
    FireItemEvent(rocket, true);
    FirePlayerEvent("onStartShooting");
    FireItemEvent(rocket, false);
  }
  for (int i = 0; i < gunRows_; ++i)
    if (guns_[i].selected) FireItemEvent(guns_[i].slot.Get(), true);
  // shooting_ did not change during the launch, so fire that was going on before it starts again.
  FirePlayerEvent(shooting_ ? "onStartShooting" : "onEndShooting");
}

void TGunController::UseItem(int32_t slot) {
  ForgetGoneShip();
  if (slot == 1) return ReportError("TGunController.UseItem fault: second slot not supported", "mhl");
  // Slot 0 stands for the item shown; other numbers, and a panel without an item, do nothing.
  if (slot != 0 || shownItem_ < 0) return;
  TGameItem* item = ItemOf(items_[shownItem_].slot.Get());
  if (!item) return;
  // Using the item a second time ends its use, and only the start plays a sound.
  if (item->used->Value() != 1) {
    item->onStartUse->Event();
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_packet_use"});
  } else {
    item->onEndUse->Event();
  }
}
