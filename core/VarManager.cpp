/*
 * Stores named variants in lists that are recorded in one shared registry. A list keeps its values
 * in declaration order and its names in a separate sorted index, so a lookup is a binary search
 * for the name and then a direct step to the value. The typed readers fetch through Get and
 * convert the copy, leaving the stored value as it is. The three list accessors call one another
 * in a chain, which fixes the creation order, and a static object runs that chain during static
 * initialization.
 */
#include "core/VarManager.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <cmath>
#include <cstdlib>

#include "core/Errors.h"
#include "core/misc.h"

namespace {
std::vector<TVarList*>& Lists() {
  // Built at first use, so a list created during another source file's static initialization still
  // finds the registry ready.
  static std::vector<TVarList*> l;
  return l;
}
int CompareNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }
}  // namespace

std::string VarToText(const TVarValue& v) {
  struct V {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(int32_t i) const { return std::to_string(i); }
    std::string operator()(float f) const { return FloatToGeneralStr(f); }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(V{}, v);
}

bool VarIsEmpty(const TVarValue& v) { return std::holds_alternative<std::monostate>(v); }

TVarList::TVarList(const std::string& name) : name_(name) { Lists().push_back(this); }

TVarList::~TVarList() {
  auto& l = Lists();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

int TVarList::Find(const std::string& name) const {
  // The search needs names_ sorted by this same comparison; Declare inserts with it too, so the
  // two must change together.
  auto it = std::lower_bound(names_.begin(), names_.end(), name,
                             [](const Entry& e, const std::string& n) { return CompareNoCase(e.name, n) < 0; });
  if (it != names_.end() && CompareNoCase(it->name, name) == 0) return it->index;
  return -1;
}

void TVarList::Declare(const std::string& name, int typeCode, void* bound) {
  // A repeated name, even in another case, is ignored: the first type, value and bound pointer
  // stay.
  if (Find(name) >= 0) return;
  TVarValue v;
  switch (typeCode) {
    case vtInteger: v = int32_t{0}; break;
    case vtSingle: v = 0.0f; break;
    case vtBoolean: v = false; break;
    case vtString: v = std::string(); break;
    default: break;
  }
  // Taken before the push, the size is the new value's position. Values never move afterwards,
  // only names shift: declaring b and then a puts a (index 1) ahead of b (index 0).
  Entry e{name, static_cast<int>(values_.size())};
  values_.push_back(v);
  bound_.push_back(bound);
  auto it = std::lower_bound(names_.begin(), names_.end(), name,
                             [](const Entry& a, const std::string& n) { return CompareNoCase(a.name, n) < 0; });
  names_.insert(it, e);
}

void TVarList::DeclareVector(const std::string& name, const D3DXVECTOR3& v) {
  Declare(name + ".x", vtSingle);
  Declare(name + ".y", vtSingle);
  Declare(name + ".z", vtSingle);
  // Runs even when the components already existed, so declaring a vector again overwrites its
  // values, unlike Declare.
  PutVector(name, v);
}

bool TVarList::Exists(const std::string& name) const { return Find(name) >= 0; }

TVarValue TVarList::Get(const std::string& name) const {
  int i = Find(name);
  if (i < 0) {
    ReportError("Failed TVarList.Get()\nVariable not found: " + name, "mhl");
    // When the report returns, the typed readers turn this empty value into 0, false or empty
    // text.
    return {};
  }
  return values_[i];
}

void TVarList::Put(const std::string& name, const TVarValue& value) {
  int i = Find(name);
  if (i < 0) {
    ReportError("Failed TVarList.Put()\nVariable not found: " + name, "mhl");
    return;
  }
  values_[i] = value;
}

float VarToFloat(const TVarValue& v) {
  if (auto* f = std::get_if<float>(&v)) return *f;
  if (auto* i = std::get_if<int32_t>(&v)) return static_cast<float>(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? -1.0f : 0.0f;
  if (auto* s = std::get_if<std::string>(&v)) {
    double d = 0.0;
    return TryTextToFloat(*s, d) ? static_cast<float>(d) : 0.0f;
  }
  return 0.0f;
}

int32_t VarToInt(const TVarValue& v) {
  // Integers return before the float path, since a float can't hold every integer above 16777216
  // exactly.
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  if (auto* s = std::get_if<std::string>(&v)) {
    int32_t i = 0;
    if (TryTextToInt(*s, i)) return i;
  }
  // Singles arrive here, and so does text that didn't parse as an integer: a stored 2.5 becomes 2
  // and 3.5 becomes 4.
  double f = VarToFloat(v);
  // The negated test also catches NaN, for which a less-than comparison is false. Casting an
  // out-of-range value would be undefined, so a single of 2147483648 yields 0.
  if (!(std::fabs(f) < 2147483647.0)) return 0;
  return static_cast<int32_t>(RoundHalfEven(f));
}

bool VarToBool(const TVarValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* s = std::get_if<std::string>(&v)) {
    if (TextEquals(*s, "true")) return true;
    if (TextEquals(*s, "false")) return false;
  }
  // Other texts count as numbers; one that is no number reads as 0 and so is false.
  return VarToFloat(v) != 0.0f;
}

D3DXVECTOR3 TVarList::GetVector(const std::string& name) const {
  const float x = GetFloat(name + ".x");
  const float y = GetFloat(name + ".y");
  const float z = GetFloat(name + ".z");
  return D3DXVECTOR3(x, y, z);
}

void TVarList::PutVector(const std::string& name, const D3DXVECTOR3& v) {
  Put(name + ".x", v.x);
  Put(name + ".y", v.y);
  Put(name + ".z", v.z);
}

int32_t TVarList::GetInt(const std::string& name) const { return VarToInt(Get(name)); }

float TVarList::GetFloat(const std::string& name) const { return VarToFloat(Get(name)); }

bool TVarList::GetBool(const std::string& name) const { return VarToBool(Get(name)); }

std::string TVarList::GetText(const std::string& name) const { return VarToText(Get(name)); }

std::vector<std::string> TVarList::Names() const {
  std::vector<std::string> r;
  for (auto& e : names_) r.push_back(e.name);
  return r;
}

void VarManagerInit() { IniVars(); }

namespace {
struct VarManagerUnitInit {
  VarManagerUnitInit() { VarManagerInit(); }
} varManagerUnitInit;
}  // namespace

const std::vector<TVarList*>& AllVarLists() {
  // These calls make sure the three lists exist even if another static initializer asks before
  // this file's own has run.
  SpVars();
  IeVars();
  IniVars();
  return Lists();
}

TVarList& SpVars() {
  // The list is never deleted here, so the returned reference doesn't dangle at exit.
  static TVarList* l = [] {
    auto* v = new TVarList("sp");
    v->Declare("env", vtInteger);
    // Dots are just part of a flat name: this creates env.angle.x, env.angle.y and env.angle.z,
    // but no env.angle.
    v->DeclareVector("env.angle", D3DXVECTOR3(0, 0, 0));
    for (const char* n : {"env.skysphere", "env.stars", "env.bigstars", "env.stars.low", "vis.wiremode",
                          "vis.cubemode", "vis.gwaxis"})
      v->Declare(n, vtInteger);
    v->Declare("cam.mode", vtString);
    for (const char* n : {"cam.from", "cam.to", "cam.ori"}) v->DeclareVector(n, D3DXVECTOR3(0, 0, 0));
    v->DeclareVector("cam.Up", D3DXVECTOR3(0, 0, 1));
    v->Declare("cam.fov", vtSingle);
    v->Declare("cam.angle", vtSingle);
    v->Declare("spts", vtString);
    v->Declare("spts2", vtString);
    return v;
  }();
  return *l;
}

TVarList& IeVars() {
  SpVars();
  static TVarList* l = [] {
    auto* v = new TVarList("ie");
    v->Declare("fps", vtInteger);
    v->Declare("con.h", vtSingle);
    v->DeclareVector("con.color", D3DXVECTOR3(0, 0, 0));
    v->DeclareVector("con.fontcolor", D3DXVECTOR3(0, 0, 0));
    v->Declare("filter", vtInteger);
    v->Declare("dx", vtSingle);
    v->Declare("dy", vtSingle);
    v->Declare("sensitivity", vtSingle);
    v->Declare("playvideo", vtInteger);
    v->Put("playvideo", int32_t{1});
    v->Declare("maxlag", vtInteger);
    v->Put("maxlag", int32_t{1000});
    for (const char* n : {"i_debug", "i_maxloadbar", "i_actions", "i_dialog", "i_fly_mode", "i_instation",
                          "i_navigation", "i_shipcrew", "i_loading", "i_satellites", "i_crewskills", "i_camera",
                          "i_trade", "i_repair", "i_upgrade", "i_sound_off"})
      v->Declare(n, vtInteger);
    v->Declare("i_local", vtString);
    // The explicit std::string makes the variant hold text; under older library rules a bare
    // literal would convert to bool.
    v->Put("i_local", std::string("rus"));
    v->Declare("i_unitcontrol", vtInteger);
    return v;
  }();
  return *l;
}

TVarList& IniVars() {
  IeVars();
  static TVarList* l = [] {
    auto* v = new TVarList("ini");
    for (const char* n : {"maxstars", "maxbigstars", "win.x", "win.y", "win.w", "win.h", "sound", "sound_log",
                          "texture_res", "profile"})
      v->Declare(n, vtInteger);
    // -1 is what VarToInt gives for true, and GetBool reads it as true because it is nonzero.
    v->Put("sound", int32_t{-1});
    v->Put("texture_res", int32_t{-1});
    v->Declare("win.caption", vtString);
    v->Put("win.caption", std::string("Veloran"));
    v->Declare("fullscreen", vtInteger);
    v->Put("fullscreen", int32_t{-1});
    for (const char* n : {"fullscreen.w", "fullscreen.h", "loadenv", "loadobj"}) v->Declare(n, vtInteger);
    v->Declare("path.data", vtString);
    for (const char* n : {"hardware_acceleration", "debugkeys", "xmode", "autoSaveIni"}) v->Declare(n, vtInteger);
    v->Declare("font", vtString);
    v->Put("font", std::string("verdana.ttf"));
    v->Declare("nocinimaticmenuback", vtBoolean);
    return v;
  }();
  return *l;
}
