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
    Run("function go() end function hidden() end function off() end camera = {shot = {start = function() end}} "
        "setmetatable(_G, {__index = function(t, k) return go end}) lib = {c = print} text = 'go' "
        "fileEventHandlers = {go = true, ['camera.shot.start'] = true, print = true, ['lib.c'] = true, text = true, "
        "['camera.missing'] = true, ['camera.shot.start.deeper'] = true, unknown = true, off = false}");
  }
  // CheckDataFile of the text; "" when it passes, else the reason.
  std::string Check(const std::string& text) {
    dir.Write("data.lua", text);
    std::string why;
    return CheckDataFile(dir.File("data.lua"), DataFileKind::kSave, why) ? std::string() : why;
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
      {"hidden()", "names a function the game does not declare for events read from saves"},
      // Declared, but as false.
      {"off()", "names a function the game does not declare for events read from saves"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(CheckDataEventText(L(), DataFileKind::kSave, c.text, why), !*c.why) << c.text;
    if (*c.why) {
      EXPECT_EQ(why, c.why) << c.text;
    }
  }
  std::string why;
  EXPECT_TRUE(CheckDataEventText(nullptr, DataFileKind::kSave, "", why));
  EXPECT_FALSE(CheckDataEventText(nullptr, DataFileKind::kSave, "go()", why));
  // A game that declares no handlers lets a file call any function of its
  // scripts with plain values, and nothing else.
  Run("fileEventHandlers = nil");
  EXPECT_TRUE(CheckDataEventText(L(), DataFileKind::kSave, "hidden(1, 'a', tmp[1])", why)) << why;
  EXPECT_TRUE(CheckDataEventText(L(), DataFileKind::kTrack, "camera.shot.start()", why)) << why;
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kSave, "print('x')", why));
  EXPECT_EQ(why, "does not name a function of the game's scripts");
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kSave, "hidden(x)", why));
  EXPECT_EQ(why, "has an argument that is not a plain value");
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kSave, "hidden() os.exit()", why));
  EXPECT_EQ(why, "holds more than one call");
  // A text the engine itself sets passes exactly as given in its kind of
  // file, declared or not.
  AllowEngineEventText(DataFileKind::kTrack, "engine.only()");
  EXPECT_TRUE(CheckDataEventText(L(), DataFileKind::kTrack, "engine.only()", why));
  EXPECT_TRUE(CheckDataEventText(nullptr, DataFileKind::kTrack, "engine.only()", why));
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kTrack, "engine.only(1)", why));
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kSave, "engine.only()", why));
}

// The game declares the handlers of saves and of tracks apart, with the kinds
// of their arguments: a track cannot call the saves' handler, and a handler
// is given only what it takes. An entry outside the two tables (the flat
// list of earlier games) serves every kind of file.
TEST_F(DataFile, EachKindOfFileCallsOnlyItsHandlersWithTheArgumentsTheyTake) {
  Run("fight = {struck = function() end} camera = {callback = function() end} function old() end "
      "function saves() end "
      "fileEventHandlers = {saves = {['fight.struck'] = {'object'}}, tracks = {['camera.callback'] = {}, "
      "['fight.show'] = {'number', 'string', 'boolean'}}, old = true}  fight.show = function() end");
  const auto save = DataFileKind::kSave;
  const auto track = DataFileKind::kTrack;
  const struct {
    DataFileKind kind;
    const char* text;
    const char* why;  // "" when it passes
  } cases[] = {
      {save, "fight.struck(tmp[2])", ""},
      {save, "fight.struck(tmp[1])", ""},
      {save, "fight.struck(\"x\")", "gives argument 1 as a string to a handler that takes a object there"},
      {save, "fight.struck(7)", "gives argument 1 as a number to a handler that takes a object there"},
      {save, "fight.struck(nil)", "gives argument 1 as a nil to a handler that takes a object there"},
      {save, "fight.struck()", "gives 0 arguments to a handler that takes 1"},
      {save, "fight.struck(tmp[2], tmp[1])", "gives 2 arguments to a handler that takes 1"},
      {track, "fight.struck(tmp[2])", "names a function the game does not declare for events read from tracks"},
      {save, "camera.callback()", "names a function the game does not declare for events read from saves"},
      {track, "camera.callback()", ""},
      {track, "camera.callback(1)", "gives 1 arguments to a handler that takes 0"},
      {track, "fight.show(-2.5, 'a', false)", ""},
      {track, "fight.show('2', 'a', false)", "gives argument 1 as a string to a handler that takes a number there"},
      {track, "fight.show(2, tmp[1], false)", "gives argument 2 as a object to a handler that takes a string there"},
      {track, "fight.show(2, 'a', 0)", "gives argument 3 as a number to a handler that takes a boolean there"},
      // The flat entry serves both kinds, with any plain arguments.
      {save, "old('x', 1, tmp[1])", ""},
      {track, "old()", ""},
      // The kinds' own tables are no handlers.
      {save, "saves()", "names a function the game does not declare for events read from saves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_EQ(CheckDataEventText(L(), c.kind, c.text, why), !*c.why);
    if (*c.why) {
      EXPECT_EQ(why, c.why);
    }
  }
}

// A refusal quotes a bounded part of what it refuses, however long: a string
// left open (Lua's message would quote all of it), a long event text, a long
// wrong value.
TEST_F(DataFile, ARefusalQuotesABoundedPartOfTheFile) {
  const std::string huge(1000000, 'x');
  for (const std::string& text : {"return {a = '" + huge, "return {event = '" + huge + "()'}",
                                  "return {event = 'go(" + huge + ")'}"}) {
    SCOPED_TRACE(text.substr(0, 20));
    const std::string why = Check(text);
    EXPECT_NE(why, "");
    EXPECT_LT(why.size(), dir.File("data.lua").size() + 400) << why.substr(0, 600);
  }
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
      {"50,001 entries in all",
       "local t = {} for i = 1, 10 do t[i] = {} for j = 1, 4999 do t[i][j] = j end end t[11] = 0 return t",
       "holds more than 50000 entries"},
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
    EXPECT_FALSE(CheckDataFile(file, DataFileKind::kSave, why));
    EXPECT_EQ(why, file + ": cannot be read: not a regular file");
  }
}

}  // namespace
