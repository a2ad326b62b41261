/*
 * Checks the named script variables: the three global lists sp, ie and ini with their defaults,
 * and the rules of TVarList on short-lived lists. A variable holds a typed value; Put replaces
 * value and type together, and the readers convert on the way out. The global lists are shared by
 * all tests in the process, so a test that writes to one first makes a SavedVar. Names must be
 * declared before use, since Get and Put on an unknown name end the game with a report.
 */
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "core/MiscReportCatcher.h"
#include "core/VarManager.h"

namespace {

// Compares names with regard to case and returns null when none matches, so a caller has to check
// before using the result.
TVarList* ListNamed(const std::string& name) {
  for (TVarList* l : AllVarLists())
    if (l->Name() == name) return l;
  return nullptr;
}

// Names the alternative the variant holds now, which after a Put may differ from the declared
// type. What is none of the four counts as empty.
const char* TypeOf(const TVarValue& v) {
  if (std::holds_alternative<int32_t>(v)) return "integer";
  if (std::holds_alternative<float>(v)) return "single";
  if (std::holds_alternative<bool>(v)) return "boolean";
  if (std::holds_alternative<std::string>(v)) return "string";
  return "empty";
}

// Restores the values a test changes in the global lists.
struct SavedVar {
  // Members are initialized in the order of their declaration, so name must stay declared ahead of
  // value, which is read through it. The variable must already exist, because Get on an unknown
  // name ends the game.
  SavedVar(TVarList& l, std::string n) : list(l), name(std::move(n)), value(l.Get(name)) {}
  // Runs on an early return from a failed ASSERT as well, and puts back the original type along
  // with the value.
  ~SavedVar() { list.Put(name, value); }
  TVarList& list;
  std::string name;
  TVarValue value;
};

TEST(VarList, ListsStandInCreationOrder) {
  std::vector<std::string> names;
  for (TVarList* l : AllVarLists()) names.push_back(l->Name());
  // Must be an ASSERT: with fewer than three names, begin() + 3 below would run past the end.
  ASSERT_GE(names.size(), 3u);
  // Only the first three are compared, so lists created later do not disturb the test.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), (std::vector<std::string>{"sp", "ie", "ini"}));
  EXPECT_EQ(&IniVars(), ListNamed("ini"));
  EXPECT_EQ(&SpVars(), ListNamed("sp"));
  EXPECT_EQ(&IeVars(), ListNamed("ie"));
}

// Defaults are compared as the text VarToText makes of them, so a boolean reads False and a single
// of zero reads 0. The type is checked separately, as an integer 0 and a single 0 give the same
// text.
TEST(VarList, EveryVariableStartsWithItsTypeAndDefault) {
  struct {
    const char* list;
    const char* name;
    const char* type;
    const char* value;
  } cases[] = {
      {"ini", "maxstars", "integer", "0"}, {"ini", "maxbigstars", "integer", "0"}, {"ini", "win.x", "integer", "0"},
      {"ini", "win.y", "integer", "0"}, {"ini", "win.w", "integer", "0"}, {"ini", "win.h", "integer", "0"},
      {"ini", "sound", "integer", "-1"}, {"ini", "sound_log", "integer", "0"}, {"ini", "texture_res", "integer", "-1"},
      {"ini", "profile", "integer", "0"}, {"ini", "win.caption", "string", "Veloran"},
      {"ini", "fullscreen", "integer", "-1"}, {"ini", "fullscreen.w", "integer", "0"},
      {"ini", "fullscreen.h", "integer", "0"}, {"ini", "loadenv", "integer", "0"}, {"ini", "loadobj", "integer", "0"},
      {"ini", "path.data", "string", ""}, {"ini", "hardware_acceleration", "integer", "0"},
      {"ini", "debugkeys", "integer", "0"}, {"ini", "xmode", "integer", "0"}, {"ini", "autoSaveIni", "integer", "0"},
      {"ini", "font", "string", "verdana.ttf"}, {"ini", "nocinimaticmenuback", "boolean", "False"},
      {"sp", "env", "integer", "0"}, {"sp", "env.angle.x", "single", "0"}, {"sp", "env.angle.y", "single", "0"},
      {"sp", "env.angle.z", "single", "0"}, {"sp", "env.skysphere", "integer", "0"}, {"sp", "env.stars", "integer", "0"},
      {"sp", "env.bigstars", "integer", "0"}, {"sp", "env.stars.low", "integer", "0"},
      {"sp", "vis.wiremode", "integer", "0"}, {"sp", "vis.cubemode", "integer", "0"}, {"sp", "vis.gwaxis", "integer", "0"},
      {"sp", "cam.mode", "string", ""}, {"sp", "cam.from.x", "single", "0"}, {"sp", "cam.to.y", "single", "0"},
      {"sp", "cam.ori.z", "single", "0"}, {"sp", "cam.Up.x", "single", "0"}, {"sp", "cam.Up.y", "single", "0"},
      {"sp", "cam.Up.z", "single", "1"}, {"sp", "cam.fov", "single", "0"}, {"sp", "cam.angle", "single", "0"},
      {"sp", "spts", "string", ""}, {"sp", "spts2", "string", ""},
      {"ie", "fps", "integer", "0"}, {"ie", "con.h", "single", "0"}, {"ie", "con.color.x", "single", "0"},
      {"ie", "con.fontcolor.z", "single", "0"}, {"ie", "filter", "integer", "0"}, {"ie", "dx", "single", "0"},
      {"ie", "dy", "single", "0"}, {"ie", "sensitivity", "single", "0"}, {"ie", "playvideo", "integer", "1"},
      {"ie", "maxlag", "integer", "1000"}, {"ie", "i_debug", "integer", "0"}, {"ie", "i_maxloadbar", "integer", "0"},
      {"ie", "i_actions", "integer", "0"}, {"ie", "i_dialog", "integer", "0"}, {"ie", "i_fly_mode", "integer", "0"},
      {"ie", "i_instation", "integer", "0"}, {"ie", "i_navigation", "integer", "0"},
      {"ie", "i_shipcrew", "integer", "0"}, {"ie", "i_loading", "integer", "0"}, {"ie", "i_satellites", "integer", "0"},
      {"ie", "i_crewskills", "integer", "0"}, {"ie", "i_camera", "integer", "0"}, {"ie", "i_trade", "integer", "0"},
      {"ie", "i_repair", "integer", "0"}, {"ie", "i_upgrade", "integer", "0"}, {"ie", "i_sound_off", "integer", "0"},
      {"ie", "i_local", "string", "rus"}, {"ie", "i_unitcontrol", "integer", "0"},
  };
  for (auto& c : cases) {
    TVarList* l = ListNamed(c.list);
    ASSERT_NE(l, nullptr);
    // Stops here for a missing name, as the Get below would end the game instead of failing the
    // test.
    ASSERT_TRUE(l->Exists(c.name)) << c.list << " " << c.name;
    TVarValue v = l->Get(c.name);
    EXPECT_STREQ(TypeOf(v), c.type) << c.name;
    EXPECT_EQ(VarToText(v), c.value) << c.name;
  }
  // The counts catch a variable that has no row above. The ini rows name all 23, but sp has 22
  // rows for 28 names and ie 28 rows for 32, because some vectors are sampled by a single axis,
  // such as cam.to.y.
  EXPECT_EQ(IniVars().Names().size(), 23u);
  EXPECT_EQ(SpVars().Names().size(), 28u);
  EXPECT_EQ(IeVars().Names().size(), 32u);
}

TEST(VarList, NamesAreFoundWithoutRegardToCaseAndListedInThatOrder) {
  SavedVar keep(IniVars(), "path.data");
  IniVars().Put("path.data", std::string("data/"));
  EXPECT_TRUE(IniVars().Exists("PATH.DATA"));
  EXPECT_EQ(VarToText(IniVars().Get("PATH.DATA")), "data/");
  EXPECT_EQ(IeVars().GetFloat("CON.H"), 0.0f);
  std::vector<std::string> names = IeVars().Names();
  // The order must ignore case just as the lookup does; a plain byte comparison would put capitals
  // ahead of small letters.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
}

// The variable is declared as an integer, yet it takes on the type of each value put into it.
// GetInt and GetFloat convert at every read and leave the stored value alone.
TEST(VarList, PutStoresTheValueWithItsOwnTypeAndReadersConvert) {
  SavedVar keep(IeVars(), "maxlag");
  IeVars().Put("maxlag", std::string("250"));
  EXPECT_STREQ(TypeOf(IeVars().Get("maxlag")), "string");
  EXPECT_EQ(IeVars().GetInt("maxlag"), 250);
  EXPECT_EQ(IeVars().GetFloat("maxlag"), 250.0f);
  IeVars().Put("maxlag", 2.5f);
  EXPECT_EQ(IeVars().GetInt("maxlag"), 2);  // halves to even
  IeVars().Put("maxlag", std::string("$10"));
  // A leading $ marks hexadecimal, so $10 is 1 * 16 + 0 = 16.
  EXPECT_EQ(IeVars().GetInt("maxlag"), 16);
  IeVars().Put("maxlag", std::string("soon"));
  // Text that is no number reads as 0 and raises no report.
  EXPECT_EQ(IeVars().GetInt("maxlag"), 0);
  IeVars().Put("maxlag", true);
  // True converts to -1, not 1, so code that compares the integer with 1 would miss it.
  EXPECT_EQ(IeVars().GetInt("maxlag"), -1);
  EXPECT_EQ(VarToText(IeVars().Get("maxlag")), "True");
}

// Words count without regard to case, and numbers count as true when they are not zero, also when
// written as text, as "1" is.
TEST(VarList, BooleanReaderTakesNumbersAndWords) {
  SavedVar keep(IniVars(), "nocinimaticmenuback");
  struct {
    TVarValue value;
    bool expected;
  } cases[] = {{true, true}, {int32_t{1}, true}, {int32_t{0}, false}, {std::string("TRUE"), true},
               {std::string("false"), false}, {std::string("1"), true}, {0.0f, false}};
  for (auto& c : cases) {
    IniVars().Put("nocinimaticmenuback", c.value);
    EXPECT_EQ(IniVars().GetBool("nocinimaticmenuback"), c.expected) << VarToText(c.value);
  }
}

// A vector has no entry of its own: the name is a prefix, and .x, .y and .z are separate
// variables. That is why Exists fails for cam.from, and why restoring it takes three SavedVar
// objects.
TEST(VarList, VectorsAreThreeSingles) {
  const D3DXVECTOR3 up = SpVars().GetVector("cam.Up");
  EXPECT_EQ(up, D3DXVECTOR3(0, 0, 1));
  SavedVar x(SpVars(), "cam.from.x"), y(SpVars(), "cam.from.y"), z(SpVars(), "cam.from.z");
  SpVars().PutVector("cam.from", D3DXVECTOR3(1.5f, -2, 3));
  EXPECT_EQ(SpVars().GetFloat("cam.from.y"), -2.0f);
  EXPECT_EQ(SpVars().GetVector("CAM.FROM"), D3DXVECTOR3(1.5f, -2, 3));
  EXPECT_FALSE(SpVars().Exists("cam.from"));
}

TEST(VarList, ASecondDeclarationKeepsTheFirst) {
  TVarList l("test");
  // The constructor adds the list at the end of the list of lists, so it can be found there while
  // it lives.
  EXPECT_EQ(AllVarLists().back(), &l);
  l.Declare("a", vtInteger);
  l.Put("a", int32_t{7});
  // A and a are the same name, so this changes nothing: the first spelling, the integer type and
  // the 7 all stay.
  l.Declare("A", vtString);
  EXPECT_EQ(l.Names(), std::vector<std::string>{"a"});
  EXPECT_EQ(VarToText(l.Get("a")), "7");
  l.Declare("b", 99);  // an unknown type code: an empty value
  EXPECT_TRUE(VarIsEmpty(l.Get("b")));
  l.DeclareVector("v", D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(l.GetVector("v"), D3DXVECTOR3(1, 2, 3));
}

// The list of lists holds plain pointers, so a destroyed list that stayed in it would leave a
// dangling one for the next walk.
TEST(VarList, ADestroyedListLeavesTheListOfLists) {
  const size_t before = AllVarLists().size();
  { TVarList l("short"); }
  EXPECT_EQ(AllVarLists().size(), before);
}

TEST(VarList, UndeclaredNamesEndTheGameWithTheirReport) {
  ReportCatcher rc;
  TVarList l("test");
  // Halting runs the call and returns the text of the report that would have ended the game, so
  // several faults can be checked in one process.
  EXPECT_EQ(rc.Halting([&] { l.Get("nosuch"); }), "Failed TVarList.Get()\nVariable not found: nosuch [mhl]");
  EXPECT_EQ(rc.Halting([&] { l.Put("misspelt", int32_t{1}); }),
            "Failed TVarList.Put()\nVariable not found: misspelt [mhl]");
  // A failed Put must not create the variable, or a misspelt name would pass unnoticed the second
  // time.
  EXPECT_FALSE(l.Exists("misspelt"));
  // The axes are read through Get with x first, so the report names pos.x and Get, not pos and
  // GetVector.
  EXPECT_EQ(rc.Halting([&] { l.GetVector("pos"); }), "Failed TVarList.Get()\nVariable not found: pos.x [mhl]");
}

}  // namespace
