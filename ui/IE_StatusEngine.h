// The player's heads-up status panels, driven every frame of the game modes:
// shield, armour and hull bars, icons and numbers, the speed and heat scales,
// the temperature bar, warning and regime lamps with their sounds, the
// screen's radial blur by speed, and the target panel of the selected ship.
// The interface scripts build the panels; the engine binds them by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ObjectRef.h"

class TSimpleNode;

// What one frame of the display shows, read from the player and its ship.
struct TShipStatus {
  struct Gauge {
    float cur = 0, max = 0, min = 0;
  };
  Gauge shield, armor, durability, temperature;
  float engineMax = 0;       // "p_engine" max, percent of the maximum velocity
  bool hasPhysics = false;   // the ship has a physics unit
  float speed = 0, maxVelocity = 0;
  float setSpeed = 0;        // the ship controller's set speed
  float minSpeedPercent = 2; // the player's "playerShipMinSpeed"
  int32_t damageFx = 0;      // active damage effects
  bool collision = false;    // a collision recorded since the last frame
  bool rocketTargeted = false;
  std::vector<int32_t> rocketRanges;  // surface distances of the rockets after the ship
  bool mines = false, repaired = false, cooling = false, onAim = false, bulletsHit = false;
  bool invisibleDetected = false;  // stealth on and detected
  bool temperatureLock = false;
  bool afterburner = false;        // the afterburner regime is not the base one
  std::string regimeAuto, regime2, regime;  // regime classes ("" none)

  // The selected object, when it is a ship.
  bool target = false;
  uint32_t targetId = 0;
  std::string targetName, targetModel;
  float targetShield = 0, targetArmor = 0, targetDurability = 0;  // fractions
  bool targetHasPhysics = false;
  float targetSpeed = 0;
  int32_t targetRange = 0;
  bool leadKnown = false;
  int32_t leadX = 0, leadY = 0;
  int32_t attitude = 50;  // the player's fraction towards the target's
};

class TStatusEngine {
 public:
  // The nodes bound by name, in the order they are looked for.
  enum Node {
    Deflection, RocketLockAnimPointer, bar_Energy, panel_Energy, MaxEnergy, MinEnergy, P_PowerValue, Overheat,
    bar_Speed, point_Speed, MaxSpeed, MinSpeed, P_SpeedValue, MachSpeedIcon, bar_Temperature, ForsageTransporant,
    point_MaxSpeed, cur_MaxSpeed, ParametersPanel, p_back_icon, sp_icon, ap_icon, dp_icon, sp_label, ap_label,
    dp_label, sp_bar, ap_bar, dp_bar, itCriticalDamageValue, TargetPanel, TargetViewport, EnemyShipInfo,
    TargetAnimationPanel, ShipName, SpeedValue, RangeValue, KillMessage, TargetDurabilityBar, TargetArmorBar,
    TargetShieldBar, kNodes
  };
  static const char* const kNodeNames[kNodes];
  // Indicator lamps used here.
  enum Lamp {
    itShieldOff = 1, itShieldOffPermanent = 2, itShieldDismount = 3, itArmorOff = 4, itArmorOffPermanent = 5,
    itArmorDismount = 6, itFire = 7, itDefendMode = 11, itAttackMode = 12, itHeatMode = 13, itFreezeMode = 14,
    itNormalizeMode = 15, itStealthMode = 16, itBerserkMode = 17, itIsDetected = 18, itImpact = 19,
    itMissileApproach = 20, itMineField = 22, itCriticalDamage = 23, itRepair = 24, itFreez = 25, itOnAim = 27,
    itOnGunning = 28
  };

  // Binds the nodes (the desktop's upload) and starts from a clean state.
  void Upload();
  // One frame of dt milliseconds: the player's ship as it is now.
  void Update(float dt);
  // One frame from a given state (Update reads it from the game first).
  void Step(float dt, const TShipStatus& s);
  void ShowKillMessage();
  // The target panel's kill message shows.
  bool KillShown();
  void ShowMatchIcon() { SetVisible(MachSpeedIcon, true); }
  void HideMatchIcon() { SetVisible(MachSpeedIcon, false); }
  void FlashMatchIcon(bool on);

  // Reads the player, its ship and its selected ship; false without a ship.
  static bool ReadShip(TShipStatus& s);
  // The nearest rocket's distance in thousands, two decimals: "0.80".
  static std::string RocketDistanceText(const std::vector<int32_t>& ranges);

  float BarValue(Node bar) const;
  bool CriticalSound() const { return criticalSound_; }
  float FlashTimer() const { return flashTimer_; }
  TSimpleNode* Bound(Node n) const;

 private:
  void UpdateShipInfo(const TShipStatus& s);
  void UpdateEnemyShipInfo(float dt, const TShipStatus& s);
  void HideEnemyShipInfo();
  void Alarms(const TShipStatus& s, float S, float A, float D);
  void Regimes(const TShipStatus& s);
  void Lamp(int index, bool on);
  void SetBar(Node bar, float value);
  void Set(Node n, const char* key, const std::string& value);
  void SetVisible(Node n, bool on);
  void SetShown(Node n, bool on);  // VISIBLE and TICKED
  void Place(Node n, int32_t top, int32_t left);
  int32_t ImageHeight(Node n) const;
  int32_t ImageWidth(Node n) const;
  int32_t TopOf(Node n) const;

  TObjectRef nodes_[kNodes];
  float barValues_[kNodes] = {};
  bool damageEffects_ = false;
  bool criticalSound_ = false;
  uint32_t lastTarget_ = 0;
  // The last target reported for lacking a physics unit (0: none).
  uint32_t noPhysicsReported_ = 0;
  float frameTime_ = 0;
  float lastShield_ = 0, lastArmor_ = 0, lastDurability_ = 0;
  float flashTimer_ = 0;
  bool shieldDamaged_ = false, armorDamaged_ = false, durabilityDamaged_ = false;
  std::string lastRegimeAuto_;
};

// The desktop's status engine, null while there is no desktop.
TStatusEngine* StatusEngine();
