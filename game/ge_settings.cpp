/*
 * Builds the settings table from a fixed list of named, typed children and the constants table
 * from names with default values. Loading first finishes or undoes an interrupted save, then runs
 * the settings file, whose values return through ReadMirror: it looks up each child in the Lua
 * table and converts its value, keeping the present one when that fails. Command line pairs are
 * laid over the loaded values, so they have to be applied after Load. The texts they replace are
 * remembered, because the settings file is meant to hold the values without them.
 */
#include "game/ge_settings.h"

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/logFile.h"
#include "core/LuaAdapter.h"
#include "core/VarManager.h"
#include "game/ge_params.h"
#include "platform/Platform.h"
#include "platform/ReplacingWrite.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"

namespace {
// Recovery, loading and saving share this one name, so a save that was cut short is looked for
// exactly where the next load reads.
constexpr const char* kIniFile = "new.cfg";

// The kind picks the class of the child and with it how ReadSetting converts the value from the
// file.
enum Kind { Text, Int, Float, Vector };
// Both constructors run this, so the children exist before anything is read. ReadMirror walks
// these children and not the fields of the file: a new setting needs a line here, or its value in
// the file is passed over.
void MakeSettings(TBaseGameObject* ini) {
  static const struct {
    const char* name;
    Kind kind;
  } settings[] = {
      {"defaultInterface", Text}, {"curPlayerProfile", Text}, {"turretsEnabled", Int}, {"playerProfile", Text},
      {"defPlayerProfile", Text}, {"showSubtitles", Int},     {"cutSceneDebug", Int},  {"showBSpheres", Text},
      {"startLocation", Text},    {"godmode", Int},           {"loadGlobalObjects", Int}, {"useCollision", Int},
      {"poorfx", Int},            {"detailSoundLog", Int},    {"maxstars", Int},       {"maxbigstars", Int},
      {"win_caption", Text},      {"sound", Int},             {"profile", Int},        {"cam_from", Vector},
      {"cam_to", Vector},         {"cam_ori", Vector},        {"cam_fov", Int},        {"cam_angle", Int},
      {"fps", Int},               {"con_h", Int},             {"sensitivity", Int},    {"filter", Int},
      {"dx", Int},                {"dy", Int},                {"hardware_acceleration", Int}, {"debugkeys", Int},
      {"xmode", Int},             {"path_data", Text},        {"spts", Text},          {"sound_log", Int},
      {"nozzlesEnable", Int},     {"jSensitivity", Float},    {"controllerInversion", Int}, {"joystick", Int},
  };
  // The pointers are not kept here: each child is entered under its parent, and later code finds
  // it by name.
  for (const auto& s : settings) switch (s.kind) {
      case Text: new TGameObjectStringParam(s.name, ini); break;
      case Int: new TGameObjectIntParam(s.name, ini); break;
      case Float: new TGameObjectSubParam(s.name, ini); break;
      case Vector: new TGameObjectVectorParam(s.name, ini); break;
    }
  // The cast is unchecked and holds because the table above makes startLocation a Text. The value
  // stands as the default whenever the file gives none.
  static_cast<TGameObjectStringParam*>(ini->Find("startLocation"))->setValue("system_home_core");
}
}  // namespace

tGameIniTable::tGameIniTable(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeSettings(this);
}

tGameIniTable::tGameIniTable(TBlank b) : TBaseGameObjectList(b) { MakeSettings(this); }

void tGameIniTable::Load() {
  // A save stopped by a kill is put right first: the settings read are the old ones or the new ones whole.
  if (std::string why; !platform::RecoverReplacingWrite(kIniFile, &why)) WriteErrLog(std::string(kIniFile) + ": " + why);
  // Runs even when the recovery failed, since that is only logged.
  LoadFromFile(kIniFile);
}

namespace {
// One setting (a vector: each of its parts) from the Lua value at the index.
void ReadSetting(TBaseGameObject* setting, lua_State* L, int index) {
  // A vector has no value of its own to convert: each part is looked up as a field of the vector's
  // Lua value and read by a call of this same function, so one bad part leaves the other two
  // readable.
  if (auto* v = dynamic_cast<TGameObjectVectorParam*>(setting)) {
    for (TGameObjectSubParam* part : {v->x, v->y, v->z}) {
      // lua_gettop gives the absolute place of the value just pushed; a relative index such as -1
      // would point at something else after the next push. The pop below runs on both results,
      // which keeps the stack level from part to part.
      if (PushMirrorField(L, index, part)) ReadSetting(part, L, lua_gettop(L));
      lua_pop(L, 1);
    }
    return;
  }
  // A child that is no plain parameter reads itself; the conversions below suit only parameters.
  if (!dynamic_cast<TGameObjectBaseParam*>(setting)) return setting->ReadMirror(L, index);
  std::optional<std::string> text;
  // A number and a numeric string are both accepted. Anything else, such as nil, a boolean or a
  // table, leaves the text unset and is reported as missing.
  if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) text = LuaArgText(L, index);
  // Called before the setting is touched, so stringValue() is still the value that stays.
  auto keep = [&](const std::string& why) {
    ReportError("tGameIniTable.Load: " + setting->GetChainName() + " " + why + ", kept " + setting->stringValue(), "");
  };
  if (!text) return keep("missing");
  if (auto* i = dynamic_cast<TGameObjectIntParam*>(setting)) {
    // Converted into a local first, so that a failed conversion never reaches the setting. "12abc"
    // for an Int, for example, ends in the report.
    int32_t value = 0;
    if (!TryTextToInt(*text, value)) return keep("not a whole number: " + *text);
    i->setValue(value);
  } else if (auto* f = dynamic_cast<TGameObjectSubParam*>(setting)) {
    double value = 0;
    if (!TryTextToFloat(*text, value)) return keep("not a number: " + *text);
    f->setValue(static_cast<float>(value));
  } else {
    // Text settings take the text as it is; there is no conversion that could fail.
    setting->stringUpdate(*text);
  }
}
}  // namespace

// Goes by the table's own children, so a field of the file without a matching child is ignored.
// One value is popped for each child, whether it was read or not.
void tGameIniTable::ReadMirror(lua_State* L, int index) {
  int it;
  TBaseGameObject* setting;
  EnumFirst(it);
  while (EnumNext(it, setting)) {
    if (PushMirrorField(L, index, setting)) ReadSetting(setting, L, lua_gettop(L));
    lua_pop(L, 1);
  }
}

void tGameIniTable::ApplyCommandLine() { ApplyCommandLine(platform::CommandLineParams()); }

// Takes the parameters two by two. With {"dx", "800", "dy"} the first pass sets dx, and the loop
// ends at p = 2, because 2 + 1 is not below 3: a last name without a value is dropped.
void tGameIniTable::ApplyCommandLine(const std::vector<std::string>& params) {
  params_ = params;
  kept_.assign(params.size(), std::string());
  for (size_t p = 0; p + 1 < params.size(); p += 2) {
    TBaseGameObject* setting = Get(params[p]);
    if (!setting) return;
    // Taken before the override replaces it; afterwards the old text would be gone.
    kept_[p] = setting->stringValue();
    setting->stringUpdate(params[p + 1]);
  }
}

// Asks with Find, which stays quiet, where SetParam goes through Get and has a missing name
// reported. The caller can't tell a missing setting from an empty one.
std::string tGameIniTable::GetParam(const std::string& name) const {
  TBaseGameObject* n = Find(name);
  return n ? n->stringValue() : std::string();
}

void tGameIniTable::SetParam(const std::string& name, const std::string& value) {
  if (TBaseGameObject* n = Get(name)) n->stringUpdate(value);
}

// The scripts write the file at its own name, as every file the game
// writes (WriteDataFile): a save that fails or writes nothing leaves the old
// settings whole.
void tGameIniTable::Save() {
  // The switch is a script variable and not a setting of this table. It is tested for existence
  // first, so without it nothing is restored or written.
  if (!IniVars().Exists("autoSaveIni") || IniVars().GetInt("autoSaveIni") != 1) return;
  for (size_t p = 0; p + 1 < params_.size(); p += 2)
    if (TBaseGameObject* setting = Find(params_[p])) setting->stringUpdate(kept_[p]);
  if (std::string why; !WriteDataFile(kIniFile, why)) ReportError("tGameIniTable.Save error: " + why, "m");
}

TGameConstants::TGameConstants(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameConstants::TGameConstants(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// The values are only starting values; those at 0 have no default of their own here.
void TGameConstants::MakeChildren() {
  static const struct {
    const char* name;
    float value;
  } constants[] = {
      {"maxOverheatValue", 0},
      {"forsageMaxSpeedCoefficient", 0},
      {"forsageAccselerationTime", 0},
      {"forsageDecelerationTime", 0},
      {"forsageQuakeTime", 0},
      {"forsageQuakeAmplitude", 0},
      {"forsageQuakeFrequency", 0},
      {"lastBoomRangeKoeff", 0},
      {"cockpitMaxLeftAngle", 0},
      {"cockpitMaxRightAngle", 0},
      {"cockpitMaxUpAngle", 0},
      {"cockpitMaxDownAngle", 0},
      {"cockpitVelocity", 0},
      {"playerShipMaxAttackers", 1},
      {"defenceRegimeOverheatCoeff", 0},
      {"defenceRegimeDamageCoeff", 0},
      {"defenceRegimeWeaponOverheatCoeff", 0},
      {"defenceRegimeRegenKoeff", 0},
      {"defenceRegimeStartOverheat", 0},
      {"playerShipDamagedProcent", 50},
      {"collisionDamageCoefficient", 0},
      {"t_limit", 100},
      {"t_mode", 50},
      {"t_force", 5},
      {"t_normalize", 2},
      {"t_damage_crash", 3},
      {"t_damage_enemy", 2},
      {"t_damage_attack", 1},
      {"t_freeze", 5},
      {"t_low_speed_freeze_speed", 0.5f},
      {"t_stealth_speed", 0.5f},
      {"t_stealth_reload", 0.7f},
      {"t_berserker_reload", 1.3f},
      {"t_berserker_attack", 2},
      {"t_berserker_damage", 5},
      {"f_attackMyTargetDelay", 0},
      {"f_attackMyAttackerDelay", 0},
      {"f_rocketShotDelay", 0},
      {"f_guardMeDelay", 0},
      {"f_escapeDelay", 0},
  };
  for (const auto& c : constants) {
    // Compared as a std::string, because == on two char pointers would compare addresses. This
    // constant is the one whole number: its table value 1.0 is cast to 1, while the others stay
    // floats.
    if (std::string(c.name) == "playerShipMaxAttackers")
      (new TGameObjectIntParam(c.name, this))->setValue(static_cast<int32_t>(c.value));
    else
      (new TGameObjectSubParam(c.name, this))->setValue(c.value);
  }
}
