// Data files from outside (saves, camera tracks): the event texts they may
// hold, and the walk that finds them in whatever table the file returns.
#include <sys/stat.h>

#include "core/DataEventText.h"
#include "tests/core/LuaTestFixture.h"

namespace {

class DataFile : public LuaMachineFixture {
 protected:
  void SetUp() override {
    LuaMachineFixture::SetUp();
    Run("function go() end function hidden() end camera = {shot = {start = function() end}} "
        "setmetatable(_G, {__index = function(t, k) return go end}) lib = {c = print} text = 'go' "
        "fileEventHandlers = {go = true, ['camera.shot.start'] = true, print = true, ['lib.c'] = true, text = true, "
        "['camera.missing'] = true, ['camera.shot.start.deeper'] = true, unknown = true}");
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
      // A function of the scripts that the game does not declare for files.
      {"hidden()", "names a function the game does not declare for events read from files"},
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
  // No declaration, no handler.
  Run("fileEventHandlers = nil");
  EXPECT_FALSE(CheckDataEventText(L(), "go()", why));
  EXPECT_EQ(why, "names a function the game does not declare for events read from files");
  // A text the engine itself sets passes exactly as given, declared or not.
  AllowEngineEventText("engine.only()");
  EXPECT_TRUE(CheckDataEventText(L(), "engine.only()", why));
  EXPECT_TRUE(CheckDataEventText(nullptr, "engine.only()", why));
  EXPECT_FALSE(CheckDataEventText(L(), "engine.only(1)", why));
}

// The texts are found under "event" at any depth and in tables met twice, in
// the table the file holds for the game's loader; a file without one is refused.
TEST_F(DataFile, EveryEventTextOfTheFileIsFoundAndTheFirstWrongOneNamed) {
  const struct {
    const char* text;
    const char* why;  // "" when the file passes
  } cases[] = {
      {"return {a = {b = {event = 'go()'}}, event = ''}", ""},
      {"return {a = {b = {event = 'go() print(1)'}}}", "the event text \"go() print(1)\" holds more than one call"},
      {"return {a = {event = 5}}", "the event text \"5\" is not a call of a script function"},
      {"return {event = {event = 'x'}}", "the event text \"x\" is not a call of a script function"},
      {"local s = {event = 'go(1)'} return {s, s, {s, a = s}}", ""},
      {"local s = {event = 'x'} return {a = {}, b = {c = s}}", "the event text \"x\" is not a call of a script function"},
      {"local t = {event = 'go(2)'} for i = 1, 99 do t = {t, event = 'go()'} end return t", ""},
      {"return {[1] = 'event', event2 = 'x'}", ""},
      // The table the game's loader reads: the one returned or, when the file
      // returns nothing, the one it leaves in exec_table (the engine's own
      // mirror written as assignments).
      {"exec_table = {} exec_table['a'] = {event = 'go()'}", ""},
      {"exec_table = {a = {b = {event = 'x'}}}", "the event text \"x\" is not a call of a script function"},
      {"exec_table = {a = {event = 'x'}} return {}", "returns one value and leaves another in exec_table"},
      {"local t = {a = {event = 'go()'}} exec_table = t return t", ""},
      {"return {} exec_table = {event = 'x'}", "'<eof>' expected near 'exec_table'"},
      // A file that holds no table.
      {"return 'event'", "holds no table"},
      {"return nil", "holds no table"},
      {"return", "holds no table"},
      {"local t = {}", "holds no table"},
      {"exec_table = 5", "holds no table"},
      {"return nil, {}", "holds no table"},
  };
  for (const auto& c : cases) {
    const std::string why = Check(c.text);
    if (!*c.why) {
      EXPECT_EQ(why, "") << c.text;
    } else {
      EXPECT_EQ(why.rfind(dir.File("data.lua") + ":", 0), 0u) << c.text << ": " << why;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
  }
}

// Whatever the shape of what a file returns, reading it ends at once within
// the data files' bounds: too deep, too many entries (a table met again
// counts again, so a cycle or a table shared down many levels is bounded
// too).
TEST_F(DataFile, AFileOfAnyShapeIsReadWithinItsBoundsOrRefused) {
  const struct {
    const char* name;
    const char* text;
    const char* why;  // "" when the file passes
  } cases[] = {
      {"100 levels", "local t = {} for i = 1, 99 do t = {x = t} end return t", ""},
      {"101 levels", "local t = {} for i = 1, 100 do t = {x = t} end return t",
       "nests tables deeper than 100 levels"},
      {"20,000 nested track levels",
       "local t = {} for i = 1, 20000 do t = {engineType = 'TCameraTrack', x = t} end "
       "return {engineType = 'TCameraPlayer', tracks = {a = t}}",
       "nests tables deeper than 100 levels"},
      {"20,000 nested item lists",
       "local t = {} for i = 1, 20000 do t = {engineType = 'TBaseGameObjectList', items = t} end return t",
       "nests tables deeper than 100 levels"},
      {"a cycle", "local t = {} t.self = t return t", "nests tables deeper than 100 levels"},
      {"5,000 entries in a table", "local t = {} for i = 1, 5000 do t['p' .. i] = i end return t", ""},
      {"5,001 entries in a table", "local t = {} for i = 1, 5001 do t['p' .. i] = i end return t",
       "holds a table of more than 5000 entries"},
      {"100,000 track entries",
       "local t = {} for i = 1, 100000 do t['t' .. i] = {engineType = 'TCameraTrack'} end "
       "return {engineType = 'TCameraPlayer', tracks = t}",
       "holds a table of more than 5000 entries"},
      {"200,000 items", "local t = {} for i = 1, 200000 do t['i' .. i] = {engineType = 'TGameItem'} end return t",
       "holds a table of more than 5000 entries"},
      {"50,000 entries in all",
       "local t = {} for i = 1, 10 do t[i] = {} for j = 1, 4999 do t[i][j] = j end end return t", ""},
      {"more than 50,000 entries in all",
       "local t = {} for i = 1, 11 do t[i] = {} for j = 1, 4999 do t[i][j] = j end end return t",
       "holds more than 50000 entries"},
      {"a table shared down 60 levels",
       "local t = {} for i = 1, 60 do t = {a = t, b = t} end return t", "holds more than 50000 entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = Check(c.text);
    EXPECT_EQ(why, *c.why ? dir.File("data.lua") + ": " + c.why : std::string());
  }
}

// Only a regular file is read: a pipe with no writer, a device or a folder is
// refused at once with its name (opening a pipe would wait for a writer).
TEST_F(DataFile, OnlyARegularFileIsRead) {
  const std::string pipe = dir.File("pipe.lua");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  dir.Write("folder/x.lua", "return {}");
  for (const std::string& file : {pipe, std::string("/dev/zero"), dir.File("folder")}) {
    SCOPED_TRACE(file);
    std::string why;
    EXPECT_FALSE(CheckDataFile(file, why));
    EXPECT_EQ(why, file + ": cannot be read: not a regular file");
  }
}

}  // namespace
