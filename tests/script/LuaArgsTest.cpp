// Script function conventions: argument texts and conversions, engine reads
// of script values, "^" lists and the retired functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "support/ReportCapture.h"

namespace {

// Runs small scripts through the shared Lua machine and checks what they leave behind: values read
// back by the EvalLua functions, texts and numbers from the conversion helpers, and the first
// error report of a statement. SetUp prepares reporting and the machine before each test. TwoArgs,
// AtLeastOne, Faulty and Texts are script functions that the argument test registers under
// engine_Test names. Report texts are compared whole, so a change of wording, spacing or
// punctuation fails a test.
class ScriptConventions : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  // The statement runs inside the capture, so a report raised deep in a script function comes back
  // as text, and a statement that reports nothing gives an empty string.
  std::string FirstReport(const std::string& statement) {
    return vltest::FirstReport([&] { Lua(statement); });
  }
};

TEST_F(ScriptConventions, EvalLuaBool) {
  Lua("t = {} f = false n = 0 s = ''");
  // Lua's own truth rule applies: only nil and false are false, so 0, '' and an empty table read
  // as true. An expression that does not compile, "((", or that raises an error reads as false.
  const struct {
    const char* expr;
    bool value;
  } cases[] = {{"true", true},   {"false", false},    {"nil", false},       {"undefined_name", false},
               {"t", true},      {"n", true},          {"s", true},          {"f", false},
               {"((", false},    {"error('x')", false}, {"1 == 1", true}};
  for (const auto& c : cases) {
    EvalLuaBool("true");  // a previous read never leaks into the next
    EXPECT_EQ(EvalLuaBool(c.expr), c.value) << c.expr;
  }
}

TEST_F(ScriptConventions, CaretListsAndTableKeys) {
  // A caret ends an item rather than separating two, so text after the last caret is dropped:
  // "a^b" gives only a. Each caret with nothing before it gives an empty item, and an empty text
  // gives no items.
  const struct {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {{"a^b^", {"a", "b"}}, {"a^b", {"a"}}, {"", {}}, {"a^^", {"a", ""}}, {"^", {""}}};
  for (const auto& c : cases) EXPECT_EQ(SplitCaretList(c.text), c.items) << c.text;

  // A script stub takes the place of GetGameTable. For names other than fx it echoes the name,
  // which makes the quoting of the argument visible in the result.
  Lua("function GetGameTable(name) if name == 'fx' then return 'burst^smoke^' end return 'other:' .. name end");
  EXPECT_EQ(ReadGameTableKeys("fx"), (std::vector<std::string>{"burst", "smoke"}));
  // The table name is passed as a quoted string.
  EXPECT_EQ(ReadGameTableKeys("a\")^x=1--"), (std::vector<std::string>{"other:a\")"}));
  // The expression's string is split by the same rule, so r, which no caret ends, is lost.
  EXPECT_EQ(EvalLuaList("'p^q^r'"), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(BackslashToSlash("data\\ships\\a.cm"), "data/ships/a.cm");
}

TEST_F(ScriptConventions, NumberConversions) {
  // Each case: the text, the value, or the report when the text is bad.
  auto check = [](const auto& cases, auto convert) {
    for (const auto& c : cases) {
      // decltype of a plain member access gives the declared type without the const of c, so v can
      // be assigned in the lambda below.
      decltype(c.value) v{};
      auto r = vltest::Reports([&] { v = convert(c.text); });
      // A non-empty report marks a bad text: exactly that one report must appear, and the value is
      // not compared.
      if (*c.report) {
        EXPECT_EQ(r, std::vector<std::string>{c.report}) << c.text;
      } else {
        EXPECT_TRUE(r.empty()) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
      }
    }
  };
  struct IntCase {
    const char* text;
    int32_t value;
    const char* report;
  };
  // A "$" starts a hexadecimal number that may fill all 32 bits, so $ffffffff is -1. A decimal too
  // large for int32_t is reported, not wrapped. An empty text has its own report, without the word
  // Exception.
  const IntCase ints[] = {{"12", 12, ""},
                          {"-3", -3, ""},
                          {"$FF", 255, ""},
                          {"$ffffffff", -1, ""},
                          {"", 0, "ads2i: _str=\"\": ctx"},
                          {"1x", 0, "Exception ads2i: _str=1x: ctx"},
                          {"1.5", 0, "Exception ads2i: _str=1.5: ctx"},
                          {"99999999999", 0, "Exception ads2i: _str=99999999999: ctx"}};
  check(ints, [](const char* t) { return ads2i(t, "ctx"); });
  struct FloatCase {
    const char* text;
    float value;
    const char* report;
  };
  // The decimal separator is the point, so "1,5" is reported. For an empty text the report shows
  // the context where the text would stand.
  const FloatCase floats[] = {{"1.5", 1.5f, ""},
                              {"-2", -2.0f, ""},
                              {"1e3", 1000.0f, ""},
                              {"", 0, "ads2f: _str=ctx"},
                              {"1,5", 0, "Exception ads2f: _str=1,5: ctx"}};
  check(floats, [](const char* t) { return ads2f(t, "ctx"); });
  // The form is one digit, fourteen decimals and a signed four-digit exponent; a positive number
  // has a space where the minus would be.
  EXPECT_EQ(ScriptFloatText(150), " 1.50000000000000E+0002");
  EXPECT_EQ(ScriptFloatText(-0.5f), "-5.00000000000000E-0001");
}

// Counts the calls that got past their argument check, since both functions raise it only after
// that check.
int calls = 0;
int TwoArgs(lua_State* L) {
  TScriptArgs args(L, "engine_TestTwo");
  args.ExpectCount(2);
  ++calls;
  lua_pushstring(L, (args.Echo() + "|" + std::to_string(args.Int(1) + args.Int(2))).c_str());
  return 1;
}
int AtLeastOne(lua_State* L) {
  TScriptArgs args(L, "engine_TestMin");
  args.ExpectAtLeast(1);
  ++calls;
  return 0;
}
// The exception must end in GuardScriptBody and come out as the given report text. The lambda
// needs its explicit int, because a body that only throws would be deduced as void.
int Faulty(lua_State*) {
  return GuardScriptBody("engine_TestFaulty fault", [&]() -> int { throw std::runtime_error("x"); });
}
// Brackets keep empty argument texts visible; the two flag readings of the first argument follow
// them.
int Texts(lua_State* L) {
  TScriptArgs args(L, "engine_TestTexts");
  std::string s;
  for (int i = 1; i <= args.Count(); ++i) s += "[" + args.Text(i) + "]";
  s += args.FlagIsOne(1) ? "one" : "notone";
  s += args.FlagNotZero(1) ? ",nonzero" : ",zero";
  lua_pushstring(L, s.c_str());
  return 1;
}

TEST_F(ScriptConventions, ArgumentCountsTextsAndGuards) {
  lua_State* L = LuaMachine()->State();
  lua_register(L, "engine_TestTwo", LuaEntry<TwoArgs>);
  lua_register(L, "engine_TestMin", LuaEntry<AtLeastOne>);
  lua_register(L, "engine_TestFaulty", LuaEntry<Faulty>);
  lua_register(L, "engine_TestTexts", LuaEntry<Texts>);
  // The counter outlives a test, so a repeated run in the same process has to start from zero.
  calls = 0;
  Lua("r = engine_TestTwo(2, '$10')");
  // Echo puts ", " before each argument, the first included. "$10" is echoed as written but read
  // as 16, so the sum is 2 + 16 = 18.
  EXPECT_EQ(EvalLuaString("r"), "engine_TestTwo: , 2, $10|18");
  EXPECT_EQ(FirstReport("engine_TestTwo(1)"), "engine_TestTwo: NumElements<>2");
  EXPECT_EQ(FirstReport("engine_TestMin()"), "engine_TestMin: NumElements<1");
  // Only the first engine_TestTwo call was counted: the two calls with too few arguments ended at
  // their check.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(FirstReport("engine_TestFaulty()"), "engine_TestFaulty fault");
  Lua("r = engine_TestTexts(1, nil, {}, true, 'x')");
  // nil, a table and a boolean have empty texts, yet each still counts as an argument, which gives
  // five brackets.
  EXPECT_EQ(EvalLuaString("r"), "[1][][][][x]one,nonzero");
  Lua("r = engine_TestTexts('0')");
  EXPECT_EQ(EvalLuaString("r"), "[0]notone,zero");
}

TEST_F(ScriptConventions, HandlesInBothFormsReachTheSameObjectAndNeverAnAddress) {
  auto* o = new TEngineObject();
  // Scripts hold this registry number instead of a pointer; it is accepted in decimal or, after
  // "$", in hexadecimal.
  const uint32_t h = HandleRegistry().HandleOf(o);
  EXPECT_EQ(ObjectFromHandleArg(HandleToText(h), "ctx"), o);
  EXPECT_EQ(ObjectFromHandleArg("$" + HandleToHex(h), "ctx"), o);
  EXPECT_EQ(HandleTextOf(o), HandleToText(h));
  EXPECT_EQ(HandleTextOf(nullptr), "0");
  // An address-like number that no object was handed is no object.
  EXPECT_EQ(ObjectFromHandleArg(std::to_string(reinterpret_cast<uintptr_t>(o) & 0x7fffffff), "ctx"), nullptr);
  o->Free();
  // Freeing the object ends its handle, so an old handle text gives null and not a dangling
  // pointer.
  EXPECT_EQ(ObjectFromHandleArg(HandleToText(h), "ctx"), nullptr);
}

TEST_F(ScriptConventions, RetiredFunctionsReportOrDoNothing) {
  // An empty report means the call must pass silently. engine_SetStatus still checks its
  // arguments: three are too few, 'x' is a wrong value, and five numbers, "$5" among them, pass.
  const struct {
    const char* call;
    const char* report;
  } cases[] = {
      {"engine_GetScope()", " GetScope not supported !"},
      {"engine_RecalcPosition()", "engine_RecalcPosition - отключена за неуплату !!!"},
      {"engine_CreateScene()", "engine_CreateScene: no longer supported"},
      {"engine_GetHelpersList()", "engine_GetHelpersList: no longer supported"},
      {"engine_InitPlayerShip()", "engine_InitPlayerShip"},
      {"engine_StopNavigation()", " engine_StopNavigation не хера не работает... "},
      {"engine_UpdateShipPositionOnMap()", " engine_UpdateShipPositionOnMap отключена - за неуплату..."},
      {"engine_SetSelectable()", "engine_SetSelectable"},
      {"engine_SetRelation()", "engine_SetRelation fault"},
      {"engine_Add3DSrc()", "engine_Add3DSrc"},
      {"engine_Del3DSrc()", "engine_Del3DSrc"},
      {"engine_Play3DSrc()", "engine_Play3DSrc fault"},
      {"engine_Stop3DSrc()", "engine_Stop3DSrc fault"},
      {"engine_CreateVEffect()", "engine_CreateVEffect: no more supported"},
      {"engine_AddSlot()", "engine_AddSlot: NO MORE SUPPORTED"},
      {"engine_AddTurretToSlot()", "engine_AddTurretToSlot: NO MORE SUPPORTED"},
      {"engine_AddGunToSlot()", "engine_AddGunToSlot: NO MORE SUPPORTED"},
      {"engine_DelObj()", "engine_DelObj ne rabotaet"},
      {"engine_PrintPredicates()", "function engine_PrintPredicates not supported"},
      {"engine_SetStatus(1, 2, 3)", "engine_SetStatus fault - wrong param count: 3. ( 5 need )"},
      {"engine_SetStatus(1, 2, 'x', 4, 5)", "engine_SetStatus fault - wrong param value, check script."},
      {"r = engine_SetStatus(1, 2, 3, 4, '$5')", ""},
      {"engine_ChangeInterface(1)", ""},
      {"engine_Print('a', 1)", ""},
      {"engine_PrintC('a')", ""},
      {"engine_PrintPhysis()", ""},
      {"engine_DeleteEnvObj('x')", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstReport(c.call), c.report) << c.call;
  // r was assigned from the silent engine_SetStatus call, which hands nothing back to the script.
  EXPECT_EQ(EvalLuaString("tostring(r)"), "nil");
  Lua("r = engine_RegistryTexture('x')");
  EXPECT_EQ(EvalLuaString("r"), "0");
}

}  // namespace
