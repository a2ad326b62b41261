/*
 * Turns the use of a weapon item into flying projectiles. A gun, enabled with a target, spends the
 * item's charge on its tick and raises onShot for each barrel; onShotFunc then makes a pooled
 * projectile from each shot template, aims it, adds scaled copies of the damage templates and
 * raises its onCreated last. A launcher works alike, but ends the item's use after a launch and
 * creates its objects by class, without a pool. The barrel, target and delay travel in curHex,
 * curTarget and barrelDelay_, so these must be set before the event is raised.
 */
#include "game/ge_guns.h"

#include <lua5.1/lua.hpp>

#include <cmath>
#include <random>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "game/ge_bullet.h"
#include "game/ge_lookups.h"
#include "game/ge_triggers.h"
#include "game/ge_damage.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_statistics.h"
#include "game/ge_pools.h"
#include "game/ge_rockets.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_TargetOps.h"

namespace {


// Random(n): uniform over 0 .. n-1 (0 for n <= 0).
int32_t Random(int32_t n) {
  static GameGenerator<std::mt19937> gen(0x6A5);
  // Returns before the distribution is built, because its bounds must be in order: for n = 0 they
  // would be 0 and -1.
  if (n <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, n - 1)(gen());
}


// The item holding an effect of its "effects" list.
TGameItem* ItemOf(const TBaseGameObject* effect) {
  // An effect sits two levels below its item: item, list, effect. A detached effect or another
  // kind of owner gives null, which the callers test.
  TBaseGameObject* list = effect->Parent();
  return list ? dynamic_cast<TGameItem*>(list->Parent()) : nullptr;
}

// Null both when the object is no TGameObject (a null ship included) and when it lacks the gauge,
// so one test by the caller covers both.
TGameObjectParam* ShipGauge(TEngineObject* ship, const char* name) {
  auto* s = dynamic_cast<TGameObject*>(ship);
  return s ? s->Gauge(name) : nullptr;
}

// A shot's charge and reload: false when not charged or not reloaded; else
// the charge changes by its speed and the reload starts again.
bool TakeCharge(TGameItem* item) {
  // Rounded before the test, so a rest of 0.5 counts as empty, while 0.6 rounds to 1 and still
  // fires.
  if (RoundHalfEven(item->charge->cur->Value()) == 0) return false;
  // A full reload is tested by exact equality: any value other than the maximum, however near,
  // refuses the shot and leaves the charge alone.
  if (item->reloading->cur->Value() != item->reloading->max->Value()) return false;
  // The speed is added, so a weapon that uses up its charge needs a negative one: 10 with a speed
  // of -1 becomes 9. The result is stored as a whole number.
  item->charge->cur->setValue(
      static_cast<float>(RoundHalfEven(item->charge->cur->Value() + item->charge->speed->Value())));
  item->reloading->cur->setValue(0);
  return true;
}

// The pool of a class, made with the capacity on first use.
TBaseGameObject* FromPool(const char* className, int32_t capacity) {
  // Null when the class is not registered or there are no pool managers. The object still has to
  // go through InitFromPool, which the callers do right after.
  const TGameClass* cls = FindGameClass(className);
  if (!cls || !ObjManagers()) return nullptr;
  return ObjManagers()->getManager(*cls, capacity)->getObject();
}

}  // namespace

int32_t RoundHalfEven(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Reads fx[name].hex from the script state and hands its text to ads2i together with the caller's
// error text. When a table, the entry or the handle is missing, the text stays empty and goes to
// ads2i all the same. Each push has its own pop, so the Lua stack ends at the height it started
// from.
int32_t FxTemplateHandle(const std::string& name, const std::string& context) {
  // The name is a table key, never text pasted into a statement.
  std::string text;
  if (lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr) {
    lua_getglobal(L, "fx");
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, name.c_str());
      if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "hex");
        // Copied into a string before the pop, since the pointer from lua_tostring is only good
        // while the value is on the stack.
        if (lua_isnumber(L, -1) || lua_isstring(L, -1)) text = lua_tostring(L, -1);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  return ads2i(text, context);
}

// ---- gun ----

TGameObjectGunEffect::TGameObjectGunEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TGameObjectGunEffect::TGameObjectGunEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

// Both constructors come here, so a gun made from a blank has the same children as a named one.
// The default class of the shots list is the one onShotFunc looks for.
void TGameObjectGunEffect::MakeChildren() {
  onShot = events->OwnEvent(new TGameEvent("onShot", events));
  onShot->SetCallback([this](TEngineObject* o, TEngineObject* d) { onShotFunc(o, d); });
  shots = Part(new TBaseGameObjectList("shots", this));
  shots->SetDefaultChildClass("TGameObjectShotEffect");
  curTarget = Part(new TGameObjectFreeLink("curTarget", this));
  temperatureBurst = Part(Float("temperatureBurst", this));
  curHex = Part(new TGameObjectFreeLink("curHex", this));
  twoBarrelDelay = Part(Float("twoBarrelDelay", this));
  oneBarrelDelay = Part(Float("oneBarrelDelay", this));
}

TGameItem* TGameObjectGunEffect::Item() const { return ItemOf(this); }

// The target is stored before the tick event, so a gun that is charged and reloaded can fire at
// once instead of waiting for the next tick.
void TGameObjectGunEffect::onEnableFunc(TEngineObject*, TEngineObject* target) {
  enabled = 1;
  curTarget->setValue(target);
  onTick->Event();
}

// The cleared flag stops later ticks at their first test; without a target, an onShot raised by
// other means does nothing either.
void TGameObjectGunEffect::onDisableFunc(TEngineObject*, TEngineObject*) {
  enabled = 0;
  curTarget->setValue(nullptr);
}

void TGameObjectGunEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  if (enabled == 0) return;
  TGameItem* item = Item();
  if (!item) return;
  // The factor is a percentage: 100 gives a reload speed of 1, 150 gives 1.5. It is refreshed
  // before the charge test, so a change also counts on ticks that do not fire.
  if (auto* ship = dynamic_cast<TGameObject*>(item->parentShip->Value()))
    item->reloading->speed->setValue(ship->weapon_speed_factor->Value() / 100.0f);
  // One charge pays for both barrels: the second onShot below does not ask again.
  if (!TakeCharge(item)) return;
  barrelDelay_ = oneBarrelDelay->Value();
  curHex->setValue(item->GetBRUHex());
  onShot->Event();
  // A "hex2" child means a second barrel. It fires in the same tick, so only the different barrel
  // delay can set the two shots apart in time. Both fields are overwritten after the first event
  // has used them.
  if (item->Find("hex2")) {
    barrelDelay_ = twoBarrelDelay->Value();
    curHex->setValue(item->SecondBarrel());
    onShot->Event();
  }
}

// Runs once per barrel, so a two-barrel gun of the player counts two shots and uses each template
// twice. Without a barrel, target or item nothing happens. Without a ship the projectiles still
// fly, but their damage gets no initiator here and is not scaled.
void TGameObjectGunEffect::onShotFunc(TEngineObject*, TEngineObject*) {
  TBaseRenderUnit* barrel = dynamic_cast<TBaseRenderUnit*>(curHex->Value());
  TEngineObject* target = curTarget->Value();
  TGameItem* item = Item();
  if (!barrel || !target || !item) return;
  auto* ship = dynamic_cast<TGameObject*>(item->parentShip->Value());
  // Shots of the player's ship count in the player's statistics; its primary
  // weapons' damage passes the ship's main regime.
  TPlayer* player = GameGlobals().player;
  // False when there is no ship or no player, so the byPlayer branches further down may use both
  // without a test.
  const bool byPlayer = ship && player && ship == player->getPShip();
  auto* bulletType = dynamic_cast<TGameObjectIntParam*>(item->Find("bulletType"));
  // An item without a "bulletType" child counts as not primary.
  const bool primary = bulletType && bulletType->Value() == 2;
  if (byPlayer)
    if (auto* stats = dynamic_cast<TGameStatistics*>(player->Find("statistics"))) stats->countShot(primary);
  if (!shots->Children()) return;
  int32_t count = 0;
  for (TBaseGameObject* c : *shots->Children()) {
    auto* shot = dynamic_cast<TGameObjectShotEffect*>(c);
    if (!shot || shot->IsDeleted()) continue;
    // Counted before the projectile is made, so a template whose projectile fails still counts for
    // the report at the end.
    ++count;
    TBaseGameSceneObject* projectile = shot->createBullet();
    if (!projectile) continue;
    // createBullet has already tested for this interface, so the result needs no test here.
    auto* p = dynamic_cast<IGameProjectile*>(projectile);
    projectile->spawner->setValue(ship);
    p->setGunId(barrel);
    // The shot flies at the target helper, moved to the lead point of the
    // target as this barrel sees it.
    if (player && target == player->getPShip() && dynamic_cast<TGameObjectBullet*>(projectile))
      if (auto* targeted = dynamic_cast<TGameObjectIntParam*>(player->Find("targetedBullets")))
        targeted->setValue(targeted->Value() + 1);
    // These two children are looked up by name, and a projectile class that lacks them is simply
    // passed over.
    if (auto* mainFxLink = dynamic_cast<TGameObjectIntParam*>(projectile->Find("mainFxLink")))
      mainFxLink->setValue(shot->mainFxLink->Value());
    if (auto* spawnDelay = dynamic_cast<TGameObjectSubParam*>(projectile->Find("spawnDelay")))
      spawnDelay->setValue(shot->SpawnDelay(barrelDelay_));
    // A rocket takes the shot's meshes and flies at the ship's rocket target
    // when it has one.
    TEngineObject* rocketTarget = nullptr;
    if (auto* rocket = dynamic_cast<TGameObjectRocket*>(projectile)) {
      rocket->spacemodel->setValue(shot->spacemodel->Value());
      rocket->spacemodel2player->setValue(shot->spacemodel2player->Value());
      auto* link = ship ? dynamic_cast<TGameObjectFreeLink*>(ship->Find("rocketTarget")) : nullptr;
      rocketTarget = link ? link->Value() : nullptr;
    }
    p->setCurTarget(rocketTarget ? rocketTarget : shot->targetHelper);
    // A projectile with a rocket target does not use the helper, so the lead point is worked out
    // only in the other case.
    if (TBaseRenderUnit* helper = rocketTarget ? nullptr : shot->TargetHelperUnit()) {
      TBaseRenderUnit* targetUnit = UnitOrSelf(target);
      GameOpsClass* ops = GameOpsOf(targetUnit);
      TargetOpsClass* aim = ops ? ops->GetTargetOps() : nullptr;
      // When the target has no target operations or gives no aim unit, the helper stays where it
      // was, and the projectile still has it as its target.
      if (TBaseRenderUnit* lead = aim ? aim->GetAimTransform(barrel) : nullptr) {
        D3DXVECTOR3 at;
        lead->GetPosition(at);
        helper->SetWorldPosition(at);
      }
    }
    // Copies of the damage templates, scaled by the shooter's damage factor.
    if (shot->shotEffects->Children())
      for (TBaseGameObject* t : *shot->shotEffects->Children()) {
        auto* templ = dynamic_cast<TDamageEffect*>(t);
        if (!templ) continue;
        auto* dmg = dynamic_cast<TDamageEffect*>(FromPool("TDamageEffect", 150));
        if (!dmg) continue;
        dmg->InitFromPool("dmg_", projectile->effects);
        // Only the copy is changed from here on. Scaling the template itself would add up from
        // shot to shot: at a factor of 150, 20 would become 30, then 45.
        templ->CopyTo(dmg);
        // Each pooled effect enters the list as "dmg_", so it needs a name of its own.
        dmg->MakeUniqueName();
        // Written after CopyTo, so that the template's values cannot replace the initiator.
        if (ship) {
          dmg->initiator->setValue(ship->Name());
          dmg->initiatorLink->setValue(ship);
          // The gauge is a percentage: at 150 a damage of 20 becomes 30. A ship without the gauge
          // leaves the damage as it is. The heat added to the ship below is not scaled by this
          // factor.
          const float f = ship->Gauge("damagefactor") ? ship->Gauge("damagefactor")->cur->Value() * 0.01f : 1.0f;
          dmg->setDamage(dmg->getDamage() * f);
          dmg->setShieldDamage(dmg->getShieldDamage() * f);
          dmg->setArmorDamage(dmg->getArmorDamage() * f);
          if (TGameObjectParam* heat = ShipGauge(ship, "temperature"))
            heat->cur->setValue(heat->cur->Value() + dmg->getTemperatureSelf());
          // Comes after the scaling, so the regime gets damage that already holds the ship's
          // factor; the heat has been added by then and no longer follows what the regime does.
          if (primary && byPlayer)
            if (IPlayerShipRegime* regime = player->getPShipRegime()) regime->applyToShot(dmg);
        }
      }
    // Raised last, when the target, the delay and the damage effects are in place for the
    // callback.
    projectile->onCreated->Event();
  }
  // Tested after the loop, so the projectiles have already been sent out when the report is made.
  if (count > 1)
    ReportError("TGameObjectGunEffect.onShotFunc error: " + item->GetPath() +
                    " - прописывать больше одной пульки за выстрел НЕЛЬЗЯ!(для справки ,в этой пушке прописано " +
                    std::to_string(count) + " пулек за выстрел)",
                "mhl");
}

// ---- shot template ----

TGameObjectShotEffect::TGameObjectShotEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TGameObjectShotEffect::TGameObjectShotEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TGameObjectShotEffect::MakeChildren() {
  spacemodel2player = Part(Text("spacemodel2player", this));
  spacemodel = Part(Text("spacemodel", this));
  mainFx = Part(Text("mainFx", this));
  endFx = Part(Text("endFx", this));
  shieldFx = Part(Text("shieldFx", this));
  startFx = Part(Text("startFx", this));
  defectFx = Part(Text("defectFx", this));
  mainFxLink = Part(Int("mainFxLink", this));
  endFxLink = Part(Int("endFxLink", this));
  startFxLink = Part(Int("startFxLink", this));
  shieldFxLink = Part(Int("shieldFxLink", this));
  defectFxLink = Part(Int("defectFxLink", this));
  lifetime = Part(Float("lifetime", this));
  // The member is shotEffects but the child's name is "effects"; it holds the damage templates
  // that onShotFunc copies.
  shotEffects = Part(new TBaseGameObjectList("effects", this));
  shotEffects->SetDefaultChildClass("TDamageEffect");
  helperId = Part(Text("helperId", this));
  // The point the shots fly at: a helper of the engine root.
  targetHelper = Part(new TGameDinamicTrigger("targetHelper", this));
  // The trigger serves here as the holder of the aim point's unit, so its creation event is
  // switched off.
  targetHelper->onCreated->Deactivate();
  // Without an engine root or a helper the trigger gets no unit; onShotFunc tests for that and
  // leaves out the aiming.
  if (TEngineClass* root = EngineRoot())
    if (TBaseRenderUnit* helper = root->AddHelper("targethelper", D3DXVECTOR3(0, 0, 0))) targetHelper->SetBRUHex(helper);
  shotMinDelay = Part(Float("shotMinDelay", this));
  shotMaxDelay = Part(Float("shotMaxDelay", this));
  bulletType = Part(Text("bulletType", this));
}

// Unlinks the helper before marking it for release, so the trigger does not keep a unit that is
// going away. This comes before the base Free, while targetHelper can still be used.
void TGameObjectShotEffect::Free() {
  if (TBaseRenderUnit* helper = targetHelper ? targetHelper->GetBRUHex() : nullptr) {
    targetHelper->hex->setValue(nullptr);
    helper->MarkForRelease();
  }
  TGameObjectEffect::Free();
}

TBaseRenderUnit* TGameObjectShotEffect::TargetHelperUnit() const { return targetHelper->GetBRUHex(); }

// Looks the effect names up once, at creation, so that a shot only passes on the stored integers
// and does not go through Lua.
void TGameObjectShotEffect::onCreatedFunc(TEngineObject*, TEngineObject*) {
  // 1. The effect templates' handles; the hull mark and shield flash are optional.
  const std::string context = "TGameObjectShotEffect.onCreatedFunc error: (" + GetPath() + ") визуального эффекта ";
  // A required name goes to the lookup even when it is empty; an empty optional name leaves its
  // link untouched.
  auto resolve = [&](TGameObjectStringParam* name, TGameObjectIntParam* link, bool optional) {
    if (optional && name->Value().empty()) return;
    link->setValue(FxTemplateHandle(name->Value(), context + name->Value() + " не существует"));
  };
  resolve(mainFx, mainFxLink, false);
  resolve(endFx, endFxLink, false);
  resolve(startFx, startFxLink, false);
  resolve(defectFx, defectFxLink, true);
  resolve(shieldFx, shieldFxLink, true);
  // 2. The projectile class.
  bulletClass_ = FindGameClass(bulletType->Value());
  // 3. One damage template at most.
  if (shotEffects->ChildCount() > 1)
    ReportError("TGameObjectShotEffect.onCreatedFunc error: в пульке " + GetPath() +
                    " обнаружено два эффекта повреждения ...нахрена такое надо ?! такое делать НЕЛЬЗЯ!",
                "mhl");
}

// Gives the barrel delay plus a value from the minimum to just under the maximum, in steps of
// 0.00001. With 0.1 and 0.3 the range is 20000, the draw 0 to 19999 and the random part 0 to
// 0.19999. Equal limits leave the minimum alone.
float TGameObjectShotEffect::SpawnDelay(float barrelDelay) const {
  // A maximum below the minimum leaves no random part (no draw over a negative range).
  const int32_t range = RoundHalfEven((shotMaxDelay->Value() - shotMinDelay->Value()) * 100000.0f);
  return static_cast<float>(Random(range)) / 100000.0f + barrelDelay + shotMinDelay->Value();
}

// Serves bullets and rockets, each from a pool of its own; a bullet gets no parent, a rocket goes
// under "obj". The result has its name, links and lifetime, but the caller still has to set the
// spawner, target and damage and raise onCreated.
TBaseGameSceneObject* TGameObjectShotEffect::createBullet() {
  // 1. From the pool of the projectile's class.
  const std::string& cls = bulletClass_ ? bulletClass_->name : bulletType->Value();
  TBaseGameSceneObject* p = nullptr;
  if (cls == "TGameObjectBullet") {
    p = dynamic_cast<TBaseGameSceneObject*>(FromPool("TGameObjectBullet", 100));
    if (p) p->InitFromPool("bullet_", nullptr);
  } else if (cls == "TGameObjectRocket") {
    p = dynamic_cast<TBaseGameSceneObject*>(FromPool("TGameObjectRocket", 50));
    if (p) p->InitFromPool("bullet_", GameGlobals().obj);
  }
  // A cast of null is null, so this one test covers an unsuitable class, a pool that gave nothing
  // and an object that is no projectile.
  auto* projectile = dynamic_cast<IGameProjectile*>(p);
  if (!projectile) {
    ReportError("TGameObjectShotEffect.createBullet error: " + GetPath() + " элемент класса " + bulletType->Value() +
                    " не может использоваться, как пуля",
                "mhl");
    return nullptr;
  }
  // 2-3. Its name and the template's values.
  p->MakeUniqueName();
  projectile->setShieldFxLink(shieldFxLink->Value());
  projectile->setDefectFxLink(defectFxLink->Value());
  projectile->setStartFxLink(startFxLink->Value());
  projectile->setHelperId(helperId->Value());
  projectile->setLifetime(lifetime->Value());
  return p;
}

// ---- launcher ----

TGameObjectLauncherEffect::TGameObjectLauncherEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TGameObjectLauncherEffect::TGameObjectLauncherEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TGameObjectLauncherEffect::MakeChildren() {
  onLaunch = events->OwnEvent(new TGameEvent("onLaunch", events));
  onLaunch->SetCallback([this](TEngineObject* o, TEngineObject* d) { onLaunchFunc(o, d); });
  shots = Part(new TBaseGameObjectList("shots", this));
  shots->SetDefaultChildClass("TGameObjectLaunchEffect");
  curHex = Part(new TGameObjectFreeLink("curHex", this));
}

// Unlike the gun, the launcher does not keep the target it is enabled with, and onLaunchFunc sets
// none on the launched object.
void TGameObjectLauncherEffect::onEnableFunc(TEngineObject*, TEngineObject*) {
  enabled = 1;
  onTick->Event();
}

void TGameObjectLauncherEffect::onTickFunc(TEngineObject*, TEngineObject*) {
  TGameItem* item = ItemOf(this);
  // Goes by the item's "used" value and not by the enabled flag. While the charge or reload is not
  // ready, the use stays open and a later tick tries again.
  if (!item || item->used->Value() != 1) return;
  if (!TakeCharge(item)) return;
  curHex->setValue(item->GetBRUHex());
  onLaunch->Event();
  // Raised only after a launch, so one use of the item gives one launch.
  item->onEndUse->Event();
}

void TGameObjectLauncherEffect::onLaunchFunc(TEngineObject*, TEngineObject*) {
  TBaseRenderUnit* launcherUnit = dynamic_cast<TBaseRenderUnit*>(curHex->Value());
  if (!launcherUnit || !shots->Children()) return;
  auto* item = dynamic_cast<TGameItem*>(getParentByClass("TGameItem"));
  if (!item) return;
  auto* ship = dynamic_cast<TGameObject*>(item->parentShip->Value());
  // By index: an entry a script removed is an empty slot and no launch, and
  // a launch's own "onCreated" may change the list.
  int at = 0;
  shots->EnumFirst(at);
  for (TBaseGameObject* c = nullptr; shots->EnumNext(at, c);) {
    if (c->IsDeleted()) continue;
    // A wrong entry class, a missing "bulletType" and an unregistered class all leave cls null, so
    // one report covers the three and launch is not null past it.
    auto* launch = dynamic_cast<TGameObjectLaunchEffect*>(c);
    TBaseGameObject* type = launch ? launch->Find("bulletType") : nullptr;
    const TGameClass* cls = type ? FindGameClass(type->stringValue()) : nullptr;
    if (!cls) {
      ReportError("TGameObjectLauncherEffect.onLaunchFunc error: " + c->GetPath() + " bulletType", "mhl");
      continue;
    }
    auto* object = dynamic_cast<TBaseGameSceneObject*>(cls->create("bullet_", GameGlobals().obj));
    if (!object) continue;
    // The copy comes before the name, spawner and initiators are set, so the template's values
    // cannot replace them.
    launch->CopyTo(object);
    object->MakeUniqueName();
    object->spawner->setValue(ship);
    if (auto* p = dynamic_cast<IGameProjectile*>(object)) p->setGunId(launcherUnit);
    if (object->effects->Children())
      for (TBaseGameObject* e : *object->effects->Children()) {
        // Every effect of the object gets the initiator, but only damage effects are scaled, by
        // the same percentage as in the gun: at 50 a damage of 40 becomes 20.
        auto* effect = dynamic_cast<TGameObjectEffect*>(e);
        if (!effect) continue;
        if (ship) {
          effect->initiator->setValue(ship->Name());
          effect->initiatorLink->setValue(ship);
        }
        if (auto* dmg = dynamic_cast<TDamageEffect*>(effect); dmg && ship && ship->Gauge("damagefactor")) {
          const float f = ship->Gauge("damagefactor")->cur->Value() * 0.01f;
          dmg->setDamage(dmg->getDamage() * f);
          dmg->setShieldDamage(dmg->getShieldDamage() * f);
          dmg->setArmorDamage(dmg->getArmorDamage() * f);
        }
        // Found by name and read as text, so an effect of another class that has this child heats
        // the ship too.
        if (TBaseGameObject* self = effect->Find("temperatureSelf"))
          if (TGameObjectParam* heat = ShipGauge(ship, "temperature"))
            heat->cur->setValue(heat->cur->Value() + ads2f(self->stringValue(), "temperatureSelf"));
      }
    // Raised once the effects are complete, as for the gun's projectiles.
    object->onCreated->Event();
  }
}

TGameObjectLaunchEffect::TGameObjectLaunchEffect(const std::string& name, TBaseGameObject* parent)
    : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TGameObjectLaunchEffect::TGameObjectLaunchEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

void TGameObjectLaunchEffect::MakeChildren() {
  endFx = Part(Text("endFx", this));
  startFx = Part(Text("startFx", this));
  endFxLink = Part(Int("endFxLink", this));
  startFxLink = Part(Int("startFxLink", this));
  lifetime = Part(Float("lifetime", this));
  helperId = Part(Text("helperId", this));
  launchEffects = Part(new TBaseGameObjectList("effects", this));
  spacemodel = Part(Text("spacemodel", this));
}

// Both names are required here: unlike the shot's optional effects, an empty one is looked up as
// well.
void TGameObjectLaunchEffect::onCreatedFunc(TEngineObject*, TEngineObject*) {
  const std::string context =
      "TGameObjectLaunchEffect.onCreatedFunc error: (" + GetPath() + ") визуального эффекта ";
  endFxLink->setValue(FxTemplateHandle(endFx->Value(), context + endFx->Value() + " не существует"));
  startFxLink->setValue(FxTemplateHandle(startFx->Value(), context + startFx->Value() + " не существует"));
}

// The names must match those used as text elsewhere, such as the default child classes of the two
// "shots" lists.
void RegisterGunClasses() {
  RegisterGameClass<TGameObjectGunEffect>("TGameObjectGunEffect");
  RegisterGameClass<TGameObjectShotEffect>("TGameObjectShotEffect");
  RegisterGameClass<TGameObjectLauncherEffect>("TGameObjectLauncherEffect");
  RegisterGameClass<TGameObjectLaunchEffect>("TGameObjectLaunchEffect");
}
