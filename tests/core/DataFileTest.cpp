// Data files from outside (saves, camera tracks): the event texts they may
// hold, and the walk that finds them in whatever table the file returns.
#include "core/DataEventText.h"
#include "tests/core/LuaTestFixture.h"

namespace {

class DataFile : public LuaMachineFixture {
 protected:
  void SetUp() override {
    LuaMachineFixture::SetUp();
    Run("function go() end camera = {shot = {start = function() end}} setmetatable(_G, {__index = "
        "function(t, k) return go end}) lib = {c = print} text = 'go'");
  }
  // CheckDataFile of the text; "" when it passes, else the reason.
  std::string Check(const std::string& text) {
    dir.Write("data.lua", text);
    std::string why;
    return CheckDataFile(dir.File("data.lua"), why) ? std::string() : why;
  }
};

TEST_F(DataFile, AnEventTextMayOnlyCallAFunctionOfTheScriptsWithPlainValues) {
  const struct {
    const char* text;
    const char* why;  // "" when it passes
  } cases[] = {
      {"", ""},
      {"  ", ""},
      {"go()", ""},
      {"go();", ""},
      {"camera.shot.start ( 1, -2.5, 3e-2, 0xfF, 'a b', \"c\", true, false, nil, tmp[1], tmp[2] ) ; ", ""},
      {"go", "is not a call of a script function"},
      {"go() go()", "holds more than one call"},
      {"go(); x = 1", "holds more than one call"},
      {"go(1)(2)", "holds more than one call"},
      {"go(x)", "has an argument that is not a plain value"},
      {"go(tmp[3])", "has an argument that is not a plain value"},
      {"go(tmp)", "has an argument that is not a plain value"},
      {"go('/etc/passwd')", "has an argument that is not a plain value"},
      {"go('a\\\\b')", "has an argument that is not a plain value"},
      {"go('\\047')", "has an argument that is not a plain value"},
      {"go('open)", "has an argument that is not a plain value"},
      {"go(1,)", "has an argument that is not a plain value"},
      {"go(1 2)", "has an argument that is not a plain value"},
      {"go(nilly)", "has an argument that is not a plain value"},
      {"go(1e)", "has an argument that is not a plain value"},
      {"go(12abc)", "has an argument that is not a plain value"},
      {"go(-)", "has an argument that is not a plain value"},
      {"go(", "has an argument that is not a plain value"},
      {"go:start()", "is not a call of a script function"},
      {"go[1]()", "is not a call of a script function"},
      {"1()", "is not a call of a script function"},
      // Names the scripts do not hold as their own functions.
      {"print('x')", "does not name a function of the game's scripts"},
      {"lib.c()", "does not name a function of the game's scripts"},
      {"text()", "does not name a function of the game's scripts"},
      {"camera.missing()", "does not name a function of the game's scripts"},
      {"camera.shot.start.deeper()", "does not name a function of the game's scripts"},
      // Found only through the globals' metatable: the lookup runs no metamethod.
      {"unknown()", "does not name a function of the game's scripts"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(CheckDataEventText(L(), c.text, why), !*c.why) << c.text;
    if (*c.why) {
      EXPECT_EQ(why, c.why) << c.text;
    }
  }
  std::string why;
  EXPECT_TRUE(CheckDataEventText(nullptr, "", why));
  EXPECT_FALSE(CheckDataEventText(nullptr, "go()", why));
}

// The texts are found under "event" at any depth, also in tables met twice or
// in a cycle and in nests far deeper than a call per table would allow.
TEST_F(DataFile, EveryEventTextOfTheFileIsFoundAndTheFirstWrongOneNamed) {
  const struct {
    const char* text;
    const char* why;  // "" when the file passes
  } cases[] = {
      {"return {a = {b = {event = 'go()'}}, event = ''}", ""},
      {"return {a = {b = {event = 'go() print(1)'}}}", "the event text \"go() print(1)\" holds more than one call"},
      {"return {a = {event = 5}}", "the event text \"5\" is not a call of a script function"},
      {"return {event = {event = 'x'}}", "the event text \"x\" is not a call of a script function"},
      {"local t = {} t.self = t t.list = {t, t, {t}} t.event = 'go(1)' return t", ""},
      {"local t = {event = 'go(2)'} for i = 1, 200000 do t = {t, event = 'go()'} end return t", ""},
      {"local t = {event = 'x'} for i = 1, 200000 do t = {t} end return t",
       "the event text \"x\" is not a call of a script function"},
      {"return 'event'", ""},
      {"return {[1] = 'event', event2 = 'x'}", ""},
  };
  for (const auto& c : cases) {
    const std::string why = Check(c.text);
    if (!*c.why) {
      EXPECT_EQ(why, "") << c.text;
    } else {
      EXPECT_EQ(why, dir.File("data.lua") + ": " + c.why) << c.text;
    }
  }
}

}  // namespace
