/*
 * Keeps effects running from template to live unit: it ages particles, polls event conditions,
 * loads sounds and textures, and holds the list of effect templates. CreateFromLua gathers sound
 * ids from the script table fx, and RegisterFXTemplate lists a template by name and writes its
 * handle into the same table. Copies share their template's sound list, so a sound template that
 * SpawnSounds has found once serves them all. For particles, Age must run before UpdateSize and
 * UpdateColor, which read the life fraction it sets.
 */
#include "fx/FX_Base.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/ObjectRef.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "fx/FX_Spawn.h"
#include "core/GameIniTable.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_DynamicPosition.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "sound/SE_SoundEngine.h"

// ---- KineticParticleClass ----

std::unique_ptr<KineticParticleClass> KineticParticleClass::Copy() const {
  auto c = std::make_unique<KineticParticleClass>(*this);
  // The copy keeps the source's remaining life; only the derived values start afresh, until the
  // next Age recomputes them.
  c->lifeFraction = 1;
  c->dt = 0;
  return c;
}

// The fraction is taken before the step is subtracted, so a particle's first frame shows its full
// start state. With a total life of 2 and steps of 0.5 it goes 1, 0.75, 0.5.
void KineticParticleClass::Age(float stepS) {
  dt = stepS;
  lifeFraction = totalLife > 0 ? remainingLife / totalLife : 0.0f;
  remainingLife -= stepS;
}

void KineticParticleClass::UpdateSize() {
  // The fraction falls from 1 to 0, hence the 1 - lifeFraction. From 2 to 6 at fraction 0.25 with
  // scale 1: 2 + 4 * 0.75 = 5.
  if (startSize != endSize) size = (startSize + (endSize - startSize) * (1 - lifeFraction)) * sizeScale;
  else size = startSize;
}

void KineticParticleClass::UpdateColor() {
  if (startColor != endColor) color = LerpColor(startColor, endColor, 1 - lifeFraction);
  else color = ScaleColorRGB(color, ColorAlpha(startColor) * lifeFraction);
}

// ---- EventConditionManagerClass ----

void EventConditionManagerClass::RemoveEntry(IEventItemIterator* items) {
  std::erase_if(entries_, [items](const Entry& e) { return e.items == items; });
}

// Rewinds each entry's iterator, then offers every item to the condition and runs the action on
// those that pass. An entry without a condition never acts.
void EventConditionManagerClass::Poll() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.items) continue;
    e.items->Reset();
    for (void* item = nullptr; e.items->Next(item);)
      if (e.condition && e.condition(item, e.param) && e.action) e.action(item, e.param);
  }
}

// ---- FXBaseClass ----

float FXBaseClass::LifeFraction(float total, float remaining) {
  // A template without a life (total 0) is spent, not a division by zero.
  if (!(total > 0)) return 0.0f;
  // Equals remaining / total: 4 in total with 1 remaining gives 1 - 3/4 = 0.25.
  return 1.0f - (total - remaining) / total;
}

void FXBaseClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_FX);
  sounds_.reset();
  copied_[0] = copied_[1] = 0;
  texture_ = nullptr;
  ownerValues_[0] = ownerValues_[1] = ownerValues_[2] = 0;
  events_.reset();
  positionSource_ = nullptr;
  owned_ = nullptr;
}

// The base call makes the unit, and only a result that is itself an effect gets the fields below.
// The sound list is shared, not duplicated, so adding a sound to a copy also adds it to the
// template.
TBaseRenderUnit* FXBaseClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  if (auto* fx = dynamic_cast<FXBaseClass*>(c)) {
    fx->texture_ = texture_;
    fx->copied_[0] = copied_[0];
    fx->copied_[1] = copied_[1];
    fx->sounds_ = sounds_;
  }
  return c;
}

void FXBaseClass::Free() {
  positionSource_ = nullptr;
  events_.reset();
  if (owned_) {
    TEngineObject* o = owned_;
    // Cleared before the call, so a Free that comes back here meanwhile does not free the object
    // twice.
    owned_ = nullptr;
    o->Free();
  }
  texture_ = nullptr;
  TBaseRenderUnit::Free();
}

HRESULT FXBaseClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IFXPosition) {
    *out = nullptr;
    // The answer depends on the moment: the same effect refuses this interface until its position
    // source yields a unit.
    if (!GetCarrierObject()) return E_NOINTERFACE;
    *out = static_cast<IFXPosition*>(this);
    return S_OK;
  }
  if (out && iid == IID_IFXOwnerInfo) {
    *out = static_cast<IFXOwnerInfo*>(this);
    return S_OK;
  }
  if (out && iid == IID_IUpdatableInterface) {
    *out = static_cast<IUpdatableInterface*>(this);
    return S_OK;
  }
  return TBaseRenderUnit::QueryInterface(iid, out);
}

TBaseRenderUnit* FXBaseClass::GetCarrierObject() {
  TBaseRenderUnit* unit = nullptr;
  return positionSource_ && positionSource_->GetUnit(unit) ? unit : nullptr;
}

void FXBaseClass::SetOwnerValues(int32_t a, int32_t b, int32_t c) {
  SetOwnerValueA(a);
  SetOwnerValueB(b);
  SetOwnerValueC(c);
}

void FXBaseClass::AddSoundTemplate(const std::string& id) {
  if (!sounds_) sounds_ = std::make_shared<FXSoundList>();
  sounds_->push_back({id, nullptr});
}

void FXBaseClass::SetTexture(const std::string& file) {
  ITextureNode* node = nullptr;
  TextureManager().LoadTexture(file, 1, node, false, D3DFMT_UNKNOWN);
  texture_ = node;
}

void FXBaseClass::SetPositionSource(TBaseRenderUnit* unit) { positionSource_ = DynamicPositionClass::Init(this, "", unit); }

// Created on first use. The reference holds only until Init or Free drops the manager.
EventConditionManagerClass& FXBaseClass::GetEventConditions() {
  if (!events_) events_ = std::make_unique<EventConditionManagerClass>();
  return *events_;
}

void FXBaseClass::CreateFromLua(const std::string& name) {
  // 1-2. The name, which must be the entry's id.
  SetName(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  // On a mismatch the unit keeps the name set above but gets no sounds.
  if (EvalLuaString(entry + ".id") != name) {
    ReportError("FXE int err: fx[\"" + name + "\"].id <> " + name, "mhl");
    return;
  }
  // 3. Poor effects play no sounds.
  if (IniParamInt("poorfx") != 0) return;
  // 4. The count of the sounds list.
  const int32_t count = ads2i(ScriptLength(entry + ".sounds"),
                              "FXBaseClass.CreateFromLua: script_GetVar(length(fx." + name + ".sounds))");
  auto soundId = [&](int32_t i) { return EvalLuaString(entry + ".sounds[" + std::to_string(i) + "].id"); };
  // 5. First the sounds of the player's templates.
  for (int32_t i = 1; i <= count; ++i) {
    const std::string id = soundId(i);
    // An empty id ends the scan, so entries behind a gap are not read.
    if (id.empty()) break;
    if (EvalLuaString("fx[" + LuaQuote(id) + "].player") == "1") AddSoundTemplate(id);
  }
  // With sounds a, b and c where only b's template has player "1", the list is b alone and the
  // second pass is skipped.
  if (sounds_ && !sounds_->empty()) return;
  // 6. Without them, every sound.
  for (int32_t i = 1; i <= count; ++i) {
    const std::string id = soundId(i);
    if (id.empty()) break;
    AddSoundTemplate(id);
  }
}

void FXBaseClass::SpawnSounds(TBaseRenderUnit* unit, const FXDescrStruct* desc) {
  if (!SoundEngine() || !SoundEngine()->IsSoundEnabled() || !sounds_) return;
  for (FXSoundStruct& s : *sounds_) {
    // Looked up at the first spawn rather than at load, so the sound's template may be registered
    // later than this one. An id not found is tried again next time.
    if (!s.templ) s.templ = FindFXTemplate(this, s.id);
    if (!s.templ) continue;
    if (!desc) {
      ReportError("FXBaseClass.SpawnSounds: _pdesc=nil", "mhl");
      return;
    }
    // Without a unit the loop still resolves the templates.
    if (!unit) continue;
    if (TBaseRenderUnit* sound = unit->SpawnEffect(s.templ, desc)) unit->AddMutualSubscriber(sound);
  }
}

TBaseRenderUnit* FXBaseClass::SpawnAt(TBaseRenderUnit* templ, TBaseRenderUnit* target, int32_t value) {
  if (IniParamInt("poorfx") == 1) return nullptr;
  return FXSpawn({"", HandleTextOf(templ), HandleTextOf(target), "", std::to_string(value)});
}

// ---- Texture sequences ----

std::shared_ptr<std::vector<ITextureNode*>> LoadTextureSequence(FXBaseClass& fx, const std::string& first,
                                                              const std::string& owner) {
  // The dot must be fourth from the end, as in "a0000.dds". The size test comes first because the
  // subtraction is unsigned and would wrap on a shorter name.
  if (first.size() < 4 || first[first.size() - 4] != '.') {
    ReportError("length(str)-3]<>\".\": " + first, "mhl");
    return nullptr;
  }
  // Without "0000" the next name would be the same file again, for ever.
  const size_t counter = first.find("0000");
  if (counter == std::string::npos) {
    ReportError(owner + ".CreateFromLua: texture sequence without \"0000\": " + first, "mhl");
    return nullptr;
  }
  // The last number that fits the four digits replaced below.
  constexpr int kLastSequenceFrame = 9999;
  auto frames = std::make_shared<std::vector<ITextureNode*>>();
  std::string name = first;
  for (int n = 0; n <= kLastSequenceFrame; ++n) {
    if (n > 0) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%04d", n);
      name = first;
      // Built from the first name each time, so the counter's position stays valid:
      // "smoke0000.dds" at n = 12 gives "smoke0012.dds".
      name.replace(counter, 4, digits);
    }
    std::string u = BackslashToSlash(name);
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const size_t at = u.find("TEXTURES/");
    // Skips the 9 characters of "TEXTURES/", leaving the path relative to the texture folder:
    // "DATA/TEXTURES/FX/A0000.DDS" becomes "FX/A0000.DDS".
    if (at != std::string::npos) u = u.substr(at + 9);
    std::string disk;
    // The first missing number ends the sequence. If even 0000 is missing, the result is an empty
    // list, whereas a malformed name gives null.
    if (!TextureFileOnDisk(DataRoot + "TEXTURES/" + u, disk)) break;
    // The effect's own texture serves as the carrier for each frame, so afterwards it holds the
    // last one loaded.
    fx.SetTexture(name);
    frames->push_back(fx.GetTexture());
  }
  return frames;
}

// ---- The template list ----

std::vector<TBaseRenderUnit*>& FXTemplates() {
  static std::vector<TBaseRenderUnit*> list;
  return list;
}

namespace {
// Templates replaced by a reload: live effects and game objects still hold
// their handles, so they stay alive and stay templates until the program ends.
// Held by handle: one freed all the same is simply no longer found.
std::vector<TObjectRef>& RetiredFXTemplates() {
  static std::vector<TObjectRef> list;
  return list;
}
}  // namespace

bool IsFXTemplate(const TEngineObject* unit) {
  // Needed because the list may hold null entries, which a null unit would match.
  if (!unit) return false;
  const auto& l = FXTemplates();
  if (std::find(l.begin(), l.end(), unit) != l.end()) return true;
  for (const TObjectRef& r : RetiredFXTemplates())
    if (r.Get() == unit) return true;
  return false;
}

// The template must be non-null and already named, since the name is the key both in the list and
// in the script table.
void RegisterFXTemplate(TBaseRenderUnit* templ) {
  // A template of a name already known replaces the older one in its place,
  // so a search by name never finds a stale template after a reload.
  auto& l = FXTemplates();
  auto same = std::find_if(l.begin(), l.end(), [&](TBaseRenderUnit* t) { return t && t->GetName() == templ->GetName(); });
  if (same != l.end()) {
    // Registering the same template again must not retire it.
    if (*same && *same != templ) RetiredFXTemplates().emplace_back().Set(*same);
    *same = templ;
  } else
    l.push_back(templ);
  TLuaMachine* m = LuaMachine();
  lua_State* L = m ? m->State() : nullptr;
  if (!L) return;
  // fx[name].hex = "<handle>", through the API: the name never becomes code.
  lua_getglobal(L, "fx");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, templ->GetName().c_str());
    if (lua_istable(L, -1)) {
      lua_pushstring(L, HandleTextOf(templ).c_str());
      // Index -2 is the entry's table, beneath the pushed string; the call pops that string.
      lua_setfield(L, -2, "hex");
    }
    // lua_getfield pushes a value even when the entry is absent, so this pop stands outside the
    // inner test to keep the stack balanced.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
