// Data files from outside (saves, camera tracks): the event texts they may
// hold, for each kind of file.
#include "core/DataEventText.h"

#include <string>

#include <lua5.1/lua.hpp>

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
      {"go('a\tb')", "has an argument that is not a plain value"},
      {"go('del\x7f')", "has an argument that is not a plain value"},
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
  // A text the engine itself sets passes exactly as given in its kind of
  // file, declared or not.
  AllowEngineEventText(DataFileKind::kTrack, "engine.only()");
  EXPECT_TRUE(CheckDataEventText(L(), DataFileKind::kTrack, "engine.only()", why));
  EXPECT_TRUE(CheckDataEventText(nullptr, DataFileKind::kTrack, "engine.only()", why));
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kTrack, "engine.only(1)", why));
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kSave, "engine.only()", why));
}

// A game that declares no handlers lets a text of a file from elsewhere call
// a function of its own code by its name or a dotted path, with plain
// values: as the file is read its form is asked, and as its event fires,
// where the function comes from. The game's own code is whatever its scripts
// loaded themselves (a script file wherever it lies, a string under any
// chunk name); a chunk a data file's loader compiled, a file of the profiles
// folder, a library's or an engine function, or one the engine calls with
// file names or code never runs.
TEST_F(DataFile, WithoutHandlersAFilesTextCallsOnlyAFunctionOfTheGamesOwnCodeWithPlainValues) {
  Run("fileEventHandlers = nil");
  dir.Write("data/Scripts/game.lua",
            "function go() end lib = {fn = function() end, saveData = function() end} function saveData() end "
            "function toBlack() end function wrap() return function() end end made = wrap() alias = saveData "
            "function updateLocalHelpers() end iActiveHelpers = {i_AddMineAHHers = function() end} "
            "iConsole = {AddLine = function() end, Clear = function() end}");
  dir.Write("data/Missions/outpost.lua", "mission = {onEnter = function() end}");
  dir.Write("data/profiles/p/save.lua", "function fromSave() end");
  const std::string scripts = DataRoot + "Scripts/";
  Run("dofile(" + LuaQuote(scripts + "game.lua") + ")");
  Run("dofile(" + LuaQuote(DataRoot + "Missions/outpost.lua") + ")");
  Run("local f = io.open(" + LuaQuote(DataRoot + "profiles/p/save.lua") + ") local text = f:read('*a') f:close() "
      "loadstring(text, '@' .. " + LuaQuote(DataRoot + "profiles/p/save.lua") + ")()");
  Run("function fromString() end setmetatable(_G, {__index = function() return go end})");
  // The game's own chunks of strings, named as it likes (a script file's name too).
  Run("named = loadstring('return function() end', '@' .. " + LuaQuote(scripts + "extra.lua") + ")()");
  Run("local piece = 'loaded = function() end' load(function() local s = piece piece = nil return s end, "
      "'=mine')()");
  // What a data file's loader compiles, under whatever name it gives it.
  {
    TDataChunkScope reading(DataChunks::kAll);
    Run("fromLoader = loadstring('return function() end', '@' .. " + LuaQuote(scripts + "loader.lua") + ")()");
  }
  {
    TDataChunkScope step(DataChunks::kStrings);
    Run("fromStep = loadstring('return function() end')()");
    Run("dofile(" + LuaQuote(DataRoot + "Missions/outpost.lua") + ") sceneFn = mission.onEnter");
  }
  // A step of a load inside a data file's reading keeps the reading's wider rule.
  {
    TDataChunkScope reading(DataChunks::kAll);
    TDataChunkScope step(DataChunks::kStrings);
    Run("fromNestedStep = loadstring('return function() end', '@' .. " + LuaQuote(scripts + "nested.lua") + ")()");
  }
  // A file of the profiles folder compiled by no loader of the scripts (a
  // library's own, say) is never the game's code either.
  {
    const std::string chunk = "function fromProfileLib() end";
    const std::string name = "@" + DataRoot + "profiles/p/lib.lua";
    ASSERT_EQ(luaL_loadbuffer(L(), chunk.data(), chunk.size(), name.c_str()), 0);
    lua_call(L(), 0, 0);
  }
  ASSERT_EQ(Eval("type(fromSave) .. type(named) .. type(loaded) .. type(fromLoader) .. type(fromStep) .. "
                 "type(fromNestedStep) .. type(fromProfileLib)"),
            "functionfunctionfunctionfunctionfunctionfunctionfunction");
  const std::string longText(kEventTextWordBytes + 1, 'w');
  const char* notPlain =
      "has an argument that is not a number, a boolean, nil, tmp[1], tmp[2] or a text without a dot, quote or path "
      "separator";
  const char* notOwn = "does not name a function of the game's script files";
  const struct {
    std::string text;
    const char* read;    // why a file may not hold it; "" when it may
    const char* firing;  // why it does not run as its event fires; "" when it runs
  } cases[] = {
      {"go()", "", ""},
      {" go ( 1, -2.5e3, 0x1F, true, false, nil, tmp[1], tmp[2], 'gunhit', \"A_9\" ) ; ", "", ""},
      {"go('" + std::string(kEventTextWordBytes, 'w') + "')", "", ""},
      {"go('Mission complete')", "", ""},
      {"go('Hit, again: 3!')", "", ""},
      {"made()", "", ""},
      {"lib.fn(1)", "", ""},
      {"mission.onEnter(1)", "", ""},
      {"sceneFn()", "", ""},
      {"named()", "", ""},
      {"loaded()", "", ""},
      {"fromString()", "", ""},
      // Not the game's own code.
      {"fromSave()", "", notOwn},
      {"fromLoader()", "", notOwn},
      {"fromStep()", "", notOwn},
      {"fromNestedStep()", "", notOwn},
      {"fromProfileLib()", "", notOwn},
      {"print('x')", "", notOwn},
      {"string.rep('x', 9)", "", notOwn},
      {"missing()", "", notOwn},
      {"unknown()", "", notOwn},
      {"lib.missing()", "", notOwn},
      // A method, or a function the engine calls with file names or code.
      {"go:x()", "is not a call of a script function", ""},
      {"saveData('player', 'setup')", "names a function the engine calls", ""},
      {"toBlack('x')", "names a function the engine calls", ""},
      {"FailedObjectiveReal('o1')", "names a function the engine calls", ""},
      {"updateLocalHelpers('sys', 'loc', 1)", "names a function the engine calls", ""},
      {"iActiveHelpers.i_AddMineAHHers(1)", "names a function the engine calls", ""},
      {"iConsole.AddLine('hello')", "names a function the engine calls", ""},
      {"iConsole.Clear()", "names a function the engine calls", ""},
      // A dotted name is checked whole: a function of the game's own that
      // shares its last part with one the engine calls is the game's.
      {"lib.saveData(1)", "", ""},
      {"alias('player')", "", "names a function the engine calls"},
      {"_G.saveData('player')", "", "names a function the engine calls"},
      // Arguments that are no plain values, or texts that could name a file.
      {"go('local.ini')", notPlain, ""},
      {"go('boom.ogg')", notPlain, ""},
      {"go(\"it's\")", notPlain, ""},
      {"go('" + longText + "')", notPlain, ""},
      {"go('a/b')", "has an argument that is not a plain value", ""},
      {"go('a\tb')", "has an argument that is not a plain value", ""},
      {"go('bell\a')", "has an argument that is not a plain value", ""},
      {"go(string.char(47))", "has an argument that is not a plain value", ""},
      {"go(tmp[3])", "has an argument that is not a plain value", ""},
      {"go({1})", "has an argument that is not a plain value", ""},
      {"go() go()", "holds more than one call", ""},
      {"if go then go() end", "is not a call of a script function", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_EQ(CheckDataEventText(L(), DataFileKind::kSave, c.text, why), !*c.read);
    EXPECT_EQ(why, c.read);
    if (*c.read) continue;
    why.clear();
    EXPECT_EQ(CheckDataEventText(L(), DataFileKind::kTrack, c.text, why, EventTextCheck::kFiring), !*c.firing);
    EXPECT_EQ(why, c.firing);
  }
  // A chunk named as a script file still names it in its errors.
  EXPECT_NE(Eval("select(2, loadstring('x =', '@' .. " + LuaQuote(scripts + "game.lua") + "))").find("game.lua:1:"),
            std::string::npos);
  // With the table, the texts are held to it as the file is read.
  Run("fileEventHandlers = {go = true}");
  std::string why;
  EXPECT_TRUE(CheckDataEventText(L(), DataFileKind::kSave, "go(tmp[1], nil, 'a b')", why)) << why;
  EXPECT_FALSE(CheckDataEventText(L(), DataFileKind::kSave, "fromString()", why));
  EXPECT_TRUE(CheckDataEventText(L(), DataFileKind::kSave, "fromString()", why, EventTextCheck::kFiring));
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

}  // namespace
