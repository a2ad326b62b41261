// Files players share read into the tree by the game's own loader
// (ReadDataFile): whatever that loader does, the load is held to the rules
// of shared data, each one reached alone here by a loader that breaks only
// it; a refused load puts back all it changed, a waiting link's name and
// switch too; a refusal quotes a bounded part of what it refuses; nodes
// nest at most 100 levels below the node read into; the names a loader gave
// are mirrored and told as the nodes and the load hold them; the loader
// reads the bytes the engine judged, whatever is put at the name after.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <lua5.1/lua.hpp>

#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_parts.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

namespace {

using gametest::GameTree;

class DataFileRead : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    box = new TBaseGameObjectList("box", obj);
    hp = new TGameObjectIntParam("hp", box);
    hp->setValue(5);
    dir.Write("data.lua", "return {}");
  }
  // Reads data.lua into the node (the box when null) with a loadData of
  // that body (path and file its arguments): "" when the load is taken, else
  // the reason.
  std::string Read(const std::string& loader, TBaseGameObject* into = nullptr) {
    Lua("function loadData(path, file) " + loader + " end");
    std::string why;
    return (into ? into : box)->ReadDataFile(dir.File("data.lua"), why) ? std::string() : why;
  }
  std::string File() { return dir.File("data.lua"); }

  vltest::TempDir dir;
  TBaseGameObjectList* box = nullptr;
  TGameObjectIntParam* hp = nullptr;
};

// Each rule is reached by a route no earlier check covers: the loader's own
// catch of its stop, a world object made as the copy of a template's child
// (no class is named), an event text set by its path (not read with its
// event), a text that is no handle handed to a node's action (no value of a
// node, an item whose mesh is emptied in place (only the mesh changes, not
// the item), each after a value the file set. The load is refused for that
// rule and the tree is as it was.
TEST_F(DataFileRead, ALoaderThatBreaksOneRuleAloneIsRefusedForItAndTheTreeIsAsItWas) {
  new TGameObject("scout", new TBaseGameObjectList("fleet", obj));
  new TBaseGameObjectList("crate", new TBaseGameObjectList("cargo", obj));
  (new TGameItem("pod", box))->mesh->setValue("gun");
  auto* onHit = new TGameEvent("onHit", box);
  onHit->SetCallback([](TEngineObject*, TEngineObject*) {});
  Lua("function noted() end fileEventHandlers = {noted = true}");
  const struct {
    const char* rule;
    const char* loader;
    std::string why;
  } cases[] = {
      {"a run that catches its stop and returns",
       "engine_SetVar(path .. '.hp', '9') pcall(function() while true do end end)", "runs too long"},
      {"an object of the world made as a template's copy",
       "engine_SetVar(path .. '.hp', '9') engine_AddVar(path, 'copy', 'TBaseGameObjectList', 'obj.fleet')",
       "holds scout, an object of the world (TGameObject)"},
      {"an event text of code set by its path",
       "engine_SetVar(path .. '.hp', '9') engine_SetVar(path .. '.onHit.event', 'os.exit()')",
       "the event text \"os.exit()\" of obj.box.onHit does not name a function of the game's scripts"},
      {"a text that is no handle handed to an action",
       "engine_SetVar(path .. '.hp', '9') engine_Execute(path .. '.onHit', 'nohandle')",
       "holds a wrong value \"nohandle\""},
      {"an item's mesh emptied in place", "engine_SetVar(path .. '.hp', '9') engine_SetVar(path .. '.pod.mesh', '')",
       "holds the item obj.box.pod without a mesh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string before = gametest::TreeText();
    EXPECT_EQ(Read(c.loader), File() + ": " + c.why);
    GameGlobals().deleted->Tick(0);
    EXPECT_EQ(gametest::TreeText(), before);
    EXPECT_EQ(hp->Value(), 5);
  }
  // The same routes within the rules are taken.
  EXPECT_EQ(Read("engine_SetVar(path .. '.hp', '9') pcall(function() error('caught') end) "
                 "engine_AddVar(path, 'copy', 'TBaseGameObjectList', 'obj.cargo') "
                 "engine_Execute(path .. '.onHit', engine_GetHex(path)) "
                 "engine_SetVar(path .. '.onHit.event', 'noted()')"),
            "");
  EXPECT_EQ(hp->Value(), 9);
  EXPECT_NE(FindObjectByPath("obj.box.copy.crate"), nullptr);
  EXPECT_EQ(onHit->eventObj->Value(), box);
  EXPECT_EQ(onHit->event->Value(), "noted()");
}

// A load reaches at most as many nodes as a file holds (lowered here to
// 20,000; the same check compares): a loader that makes as many as the node
// read into then holds (lists of 99 nodes each) is taken; one that goes on is
// stopped at the node past the bound (told why), and its load is refused
// whole.
TEST_F(DataFileRead, ALoadOfAsManyNodesAsAFileHoldsIsTakenAndALoaderGoingOnIsStoppedAtTheNext) {
  TDataFileBounds lowered;
  lowered.nodes = 20'000;
  const TDataFileBoundsForTest bounds(lowered);
  // Lists of 99 nodes until it made last nodes (without end when last is nil).
  const std::string lists =
      "made = 0 "
      "local function add(p, n, class) if made == last then return false end made = made + 1 engine_AddVar(p, n, class) "
      "return true end "
      "for j = 1, 2000 do "
      "  if not add(path, 'l' .. j, 'TBaseGameObjectList') then return end "
      "  for i = 1, 99 do if not add(path .. '.l' .. j, 'n' .. i, 'TBaseGameObject') then return end end "
      "end";
  // The nodes the box holds before the load.
  size_t held = 0;
  for (std::vector<TBaseGameObject*> stack{box}; !stack.empty();) {
    TBaseGameObject* n = stack.back();
    stack.pop_back();
    if (n->Children())
      for (TBaseGameObject* c : *n->Children())
        if (c && c->Parent() == n) ++held, stack.push_back(c);
  }
  Lua("last = " + std::to_string(20000 - held));
  EXPECT_EQ(Read(lists), "");
  EXPECT_EQ(Eval("made"), std::to_string(20000 - held));
  ASSERT_NE(box->Find("l199"), nullptr);
  EXPECT_EQ(box->Find("l199")->ChildCount(), 99);
  // One node more than the box can then hold is no load (nor a save).
  Lua("engine_AddVar('obj.box', 'more')");
  EXPECT_NE(box->DataBoundsFault(), "");
  auto* other = new TBaseGameObjectList("other", obj);
  Lua("last = nil");
  EXPECT_EQ(Read(lists, other), File() + ": reaches more than 20000 nodes");
  EXPECT_EQ(Eval("made"), "20001");
  EXPECT_EQ(other->ChildCount(), 0);
  // A loader that catches its stop is told why it was stopped.
  EXPECT_EQ(Read("local ok, why = pcall(function() " + lists + " end) stop = why", other),
            File() + ": reaches more than 20000 nodes");
  EXPECT_EQ(Eval("made"), "20001");
  EXPECT_NE(Eval("stop").find("refused: reaches more than 20000 nodes"), std::string::npos) << Eval("stop");
  EXPECT_EQ(other->ChildCount(), 0);
}

// A loader that moves a subtree of the tree into the node read into brings
// its nodes into the file's count: a move that fills the node to the bound
// of the nodes (lowered here to 1000) is taken, one a node past it is
// refused, and the subtree is back where it was, in its place.
TEST_F(DataFileRead, ASubtreeMovedIntoTheNodeReadIsCountedAndARefusedMovePutsItBack) {
  TDataFileBounds lowered;
  lowered.nodes = 1000;
  const TDataFileBoundsForTest bounds(lowered);
  // The box holds hp and 1 + 989 nodes of a list, moved in from elsewhere with
  // 9 or 10 more: 1000 or 1001 below the box.
  auto* filler = new TBaseGameObjectList("filler", box);
  for (int i = 0; i < 989; ++i) new TBaseGameObject("f" + std::to_string(i), filler);
  auto* store = new TBaseGameObjectList("store", obj);
  new TBaseGameObject("before", store);
  for (const int moved : {9, 10}) {
    SCOPED_TRACE(moved);
    auto* cargo = new TBaseGameObjectList("cargo", store);
    for (int i = 1; i < moved; ++i) new TBaseGameObject("c" + std::to_string(i), cargo);
    new TBaseGameObject("after", store);
    const std::string before = gametest::TreeText();
    const std::string why = Read("engine_SetParent('obj.store.cargo', path)");
    GameGlobals().deleted->Tick(0);
    if (moved == 9) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(cargo->Parent(), box);
      cargo->Destroy();
    } else {
      EXPECT_EQ(why, File() + ": reaches more than 1000 nodes");
      EXPECT_EQ(gametest::TreeText(), before);
      EXPECT_EQ(cargo->Parent(), store);
      EXPECT_EQ(cargo->IndexInParent(), 1);
    }
    GameGlobals().deleted->Tick(0);
    store->Find("after")->Destroy();
    GameGlobals().deleted->Tick(0);
  }
}

// The loader's memory bound (set here for each read; the same check
// compares) is approached from both sides: the least bound a loader's load
// is taken within is found, and the same loader with a byte less is refused
// ("not enough memory"), the tree as it was. The engine's copy of the value
// it sets counts in the same bound.
TEST_F(DataFileRead, ALoaderReachingItsMemoryBoundIsTakenAndOneByteLessRefusesIt) {
  const std::string loader = "engine_SetVar(path .. '.hp', '9') local t = {} for i = 1, 20000 do t[i] = {i} end";
  lua_State* L = LuaMachine()->State();
  const std::string before = gametest::TreeText();
  // The read with the memory bound, from the same state each time.
  auto readWithin = [&](size_t bound) {
    TDataFileBounds b;
    b.loaderBytes = bound;
    const TDataFileBoundsForTest scope(b);
    lua_gc(L, LUA_GCCOLLECT, 0);
    const std::string why = Read(loader);
    GameGlobals().deleted->Tick(0);
    return why;
  };
  size_t refused = 0, taken = size_t{1} << 30;
  ASSERT_EQ(readWithin(taken), "");
  while (taken - refused > 1) {
    const size_t mid = refused + (taken - refused) / 2;
    hp->setValue(5);
    (readWithin(mid).empty() ? taken : refused) = mid;
  }
  EXPECT_GT(taken, size_t{1} << 20);  // the loader's 20000 tables
  hp->setValue(5);
  EXPECT_EQ(readWithin(taken), "");
  EXPECT_EQ(hp->Value(), 9);
  hp->setValue(5);
  const std::string why = readWithin(taken - 1);
  EXPECT_NE(why.find("not enough memory"), std::string::npos) << why;
  EXPECT_EQ(hp->Value(), 5);
  EXPECT_EQ(gametest::TreeText(), before);
}

// A data file is read up to its size bound (set here to the file's size,
// then a byte less; the same check compares): a file of exactly the bound is
// taken, one a byte past it refused before its loader runs, the tree as it
// was.
TEST_F(DataFileRead, AFileOfExactlyItsSizeBoundIsTakenAndOneBytePastItRefused) {
  const std::string text = "return {hp = 9}\n";
  dir.Write("data.lua", text);
  const std::string loader = "engine_SetVar(path .. '.hp', tostring(dofile(file).hp))";
  for (const size_t bound : {text.size(), text.size() - 1}) {
    SCOPED_TRACE(bound);
    hp->setValue(5);
    TDataFileBounds b;
    b.fileBytes = bound;
    const TDataFileBoundsForTest scope(b);
    const std::string why = Read(loader);
    if (bound == text.size()) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(hp->Value(), 9);
    } else {
      EXPECT_EQ(why, File() + ": larger than " + std::to_string(bound) + " bytes");
      EXPECT_EQ(hp->Value(), 5);
    }
  }
}

// The text a load makes counts each node's path below the node read into
// and each value it sets: read into an empty list, "ab" (2), "ab.cd" (5),
// "n" (1) and n's "12345" (5), 13 bytes. A text bound of 13 takes the load;
// one of 12 refuses it, the tree as it was.
TEST_F(DataFileRead, TheTextALoadMakesIsTakenAtItsBoundAndRefusedOneBytePastIt) {
  auto* into = new TBaseGameObjectList("into", obj);
  const std::string loader =
      "engine_AddVar(path, 'ab', 'TBaseGameObjectList') engine_AddVar(path .. '.ab', 'cd', 'TBaseGameObject') "
      "engine_AddVar(path, 'n', 'TGameObjectIntParam') engine_SetVar(path .. '.n', '12345')";
  const std::string before = gametest::TreeText();
  for (const size_t bound : {size_t{13}, size_t{12}}) {
    SCOPED_TRACE(bound);
    TDataFileBounds b;
    b.textBytes = bound;
    const TDataFileBoundsForTest scope(b);
    const std::string why = Read(loader, into);
    GameGlobals().deleted->Tick(0);
    if (bound == 13) {
      EXPECT_EQ(why, "");
      ASSERT_NE(into->Find("ab"), nullptr);
      EXPECT_NE(into->Find("ab")->Find("cd"), nullptr);
      ASSERT_NE(into->Find("n"), nullptr);
      EXPECT_EQ(into->Find("n")->stringValue(), "12345");
      into->DestroyChildren();
      GameGlobals().deleted->Tick(0);
    } else {
      EXPECT_EQ(why, File() + ": holds more than 12 bytes of names and values");
    }
    EXPECT_EQ(gametest::TreeText(), before);
  }
}

// A load nests the nodes it makes at most 100 levels below the node read
// into: a list 99 or 100 levels below is taken, one 101 below is refused
// (and the tree is as it was). A node made outside the node read into, under
// a chain of lists deeper than that, is not below it and is taken.
TEST_F(DataFileRead, NodesAreTakenUpToAHundredLevelsBelowTheNodeReadInto) {
  std::string far = "obj";
  for (int i = 0; i < 150; ++i) {
    new TBaseGameObjectList("far", FindObjectByPath(far));
    far += ".far";
  }
  // Lists nested levels deep in the box, one in each, the path of the last in "deepest".
  auto nested = [](int levels) {
    return "local p = path for i = 1, " + std::to_string(levels) +
           " do engine_AddVar(p, 'in', 'TBaseGameObjectList') p = p .. '.in' end deepest = p";
  };
  const struct {
    const char* name;
    std::string loader;
    bool taken;
  } cases[] = {
      {"a list 99 levels below", nested(99), true},
      {"a list 100 levels below", nested(100), true},
      {"a list 101 levels below", nested(101), false},
      {"a list made outside, 151 levels below the top", "engine_AddVar('" + far + "', 'made', 'TBaseGameObjectList') "
                                                        "deepest = '" + far + ".made'", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = gametest::TreeText();
    if (c.taken) {
      ASSERT_EQ(Read(c.loader), "");
      TBaseGameObject* deepest = FindObjectByPath(Eval("deepest"));
      ASSERT_NE(deepest, nullptr);
      // Made by the loader's last call: gone, the tree is as before.
      (box->Find("in") ? box->Find("in") : deepest)->Destroy();
    } else {
      EXPECT_EQ(Read(c.loader), File() + ": nests nodes more than 100 levels deep");
    }
    GameGlobals().deleted->Tick(0);
    EXPECT_EQ(gametest::TreeText(), before);
  }
}

// A link that waits for the object of a name keeps waiting for it through
// a refused load that set it to another object or to another name: at the
// next tick it holds the object of its own name, and nothing is reported.
TEST_F(DataFileRead, ALinkWaitingForANameStillWaitsForItAfterARefusedLoad) {
  auto* aim = new TGameObjectLinkParam("aim", box);
  aim->linkTable = obj;
  new TBaseGameObjectList("other", obj);
  for (const std::string named : {"other", "ghost"}) {
    SCOPED_TRACE(named);
    aim->stringUpdate("scout");
    EXPECT_EQ(Read("engine_SetVar(path .. '.aim', '" + named + "') error('refused', 0)"), File() + ": refused");
    EXPECT_EQ(aim->getValue(), nullptr);
    auto* scout = new TBaseGameObjectList("scout", obj);
    EXPECT_EQ(gametest::FirstReport([&] { Tick(16); }), "");
    EXPECT_EQ(aim->getValue(), scout);
    scout->Destroy();
    Tick(16);
  }
}

// A refusal quotes a bounded part of what it refuses, however long: a string
// left open (Lua's message would quote all of it), a long event text, a long
// call, a long wrong value.
TEST_F(DataFileRead, ARefusalQuotesABoundedPartOfTheFile) {
  Lua("dofile(" + LuaQuote(vltest::SourceDir() + "/sample/game/data/Scripts/files.lua") + ")");
  Lua("function go() end fileEventHandlers = {go = true}");
  new TGameEvent("onHit", box);
  const std::string huge(1000000, 'x');
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"a string left open", "return {hp = '" + huge, "unfinished string"},
      {"a long event text", "return {onHit = {event = '" + huge + "()'}}", "the event text"},
      {"a long call", "return {onHit = {event = 'go(" + huge + ")'}}", "the event text"},
      {"a long wrong value", "return {hp = '" + std::string(kDataValueBytes, 'x') + "'}", "holds a wrong value"},
      {"a value past the bound of a value", "return {hp = '" + std::string(kDataValueBytes + 1, 'x') + "'}",
       "holds a value of more than 16777216 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("data.lua", c.text);
    std::string why;
    EXPECT_FALSE(box->ReadDataFile(File(), why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why.substr(0, 600);
    EXPECT_LT(why.size(), File().size() + 400) << why.substr(0, 600);
    EXPECT_EQ(hp->Value(), 5);
  }
}

// A node a loader made is mirrored, and read back from a mirror, by the name
// it holds then, byte for byte: a name with a NUL byte, one that is no plain
// name, one the loader gave as a number (its text), and one renamed after
// the loader named it, while the load that made them is still open.
TEST_F(DataFileRead, ANodeALoaderMadeIsMirroredByTheNameItHoldsThen) {
  TBaseGameObject* renamed = nullptr;
  {
    TTreeLoad load;
    Lua("for _, name in ipairs({'o\\0x', 'a.b c', 12, 'old'}) do "
        "  engine_AddVar('obj.box', name, 'TGameObjectStringParam') end");
    renamed = box->Find("old");
    ASSERT_NE(renamed, nullptr);
    renamed->SetName("new");
    Lua("m = {hp = '5', ['o\\0x'] = 'nul', ['a.b c'] = 'spaced', ['12'] = 'number', new = 'renamed', old = 'old name'}");
    box->UpdateToEngine("m");
    box->UpdateToScript("mirror");
  }
  const struct {
    std::string name, value;
  } nodes[] = {{std::string("o\0x", 3), "nul"}, {"a.b c", "spaced"}, {"12", "number"}, {"new", "renamed"}};
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.value);
    auto* node = dynamic_cast<TGameObjectStringParam*>(box->Find(n.name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Value(), n.value);
    EXPECT_EQ(Eval("mirror[" + LuaQuote(n.name) + "]"), n.value);
  }
  EXPECT_EQ(renamed->Name(), "new");
  EXPECT_EQ(Eval("tostring(mirror.old) .. ' ' .. tostring(mirror[12])"), "nil nil");
}

// A load the scripts start as they are told of another's objectives.
TBaseGameObject* innerInto = nullptr;
std::string innerFile;
int ReadInner(lua_State*) {
  std::string why;
  innerInto->ReadDataFile(innerFile, why);
  return 0;
}

// The scripts are told of each objective a load read by the name and the
// text the load gave it, in the order they were read, once the load ends,
// whatever the calls before do meanwhile: the first call ends the second
// objective (its name is then another), gives the third a new text and
// reads a file of its own, whose objectives are told as that load ends.
// Names with a NUL byte or that are no plain names are told whole.
TEST_F(DataFileRead, TheScriptsAreToldOfEachLoadedObjectiveByTheNameAndTextTheLoadGaveIt) {
  auto* objectives = new TGameObjectives("objectives", box);
  innerInto = new TGameObjectives("more", box);
  innerFile = dir.File("more.lua");
  dir.Write("more.lua", "return {{'inner', 'Inner'}}");
  dir.Write("data.lua", "return {{'first', 'Reach'}, {'o\\0x', 'Dock'}, {'b c!', 'Land'}}");
  lua_register(LuaMachine()->State(), "readInner", LuaEntry<ReadInner>);
  Lua("told = {} "
      "function AddObjectiveReal(name, text) "
      "  table.insert(told, string.format('%q=%q', name, text)) "
      "  if #told == 1 then "
      "    engine_Execute('obj.box.objectives', 'done', 'o\\0x') "
      "    engine_SetVar('obj.box.objectives.b c!', 'changed') "
      "    readInner() "
      "  end "
      "end "
      "function DoneObjectiveReal(name) table.insert(told, string.format('done %q', name)) end");
  EXPECT_EQ(Read("local t = {} for _, e in ipairs(dofile(file)) do engine_AddVar(path, e[1]) t[e[1]] = e[2] end "
                 "loaded = t engine_UpdateToEngine(path, 'loaded')",
                 objectives),
            "");
  EXPECT_EQ(Eval("table.concat(told, ';')"),
            "\"first\"=\"Reach\";done \"o\\000x\";\"b c!\"=\"changed\";\"inner\"=\"Inner\";\"o\\000x\"=\"Dock\";"
            "\"b c!\"=\"Land\"");
}

// A read refused inside a load that goes on puts back the values it set in
// nodes that load made before it, and the nodes it made go (whose values
// need no putting back).
TEST_F(DataFileRead, ARefusedReadInsideALoadPutsBackTheValuesOfNodesTheLoadMadeBefore) {
  TTreeLoad load;
  Lua("engine_AddVar('obj.box', 'note', 'TGameObjectStringParam') engine_SetVar('obj.box.note', 'outer')");
  EXPECT_EQ(Read("engine_SetVar(path .. '.note', 'inner') engine_AddVar(path, 'made', 'TGameObjectStringParam') "
                 "engine_SetVar(path .. '.made', 'made') error('refused', 0)"),
            File() + ": refused");
  auto* note = dynamic_cast<TGameObjectStringParam*>(box->Find("note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Value(), "outer");
  EXPECT_EQ(box->Find("made"), nullptr);
}

// The test's hook on the judgement of a data file, for a scope.
class JudgedHook {
 public:
  explicit JudgedHook(std::function<void(const std::string& file)> hook) { SetDataFileJudgedHook(std::move(hook)); }
  ~JudgedHook() { SetDataFileJudgedHook(nullptr); }
  JudgedHook(const JudgedHook&) = delete;
  JudgedHook& operator=(const JudgedHook&) = delete;
};

// The engine reads a data file's bytes once, judges them, and its loader
// reads the file judged (a file from elsewhere, as this one, from the very
// file opened for the judgement): a file put at the name right after the
// judgement is never read, by whatever road the loader reads its file, and
// its code never runs; the file judged written over in place is read no
// further than the bytes judged, as the file from elsewhere it is. A stream
// the loader keeps reads the file judged after the load too; the load over,
// the name reads what stands there. A file that was not there when judged
// stays missing for the loader when one is put there.
TEST_F(DataFileRead, AFilePutAtItsNameAfterTheJudgementIsNeverReadByTheLoader) {
  const std::string judged = "return 7\n", hostile = "HOSTILE = true return 666\n";
  const struct {
    const char* road;
    const char* loader;  // sets v from the file
  } roads[] = {
      {"io.open", "local f = io.open(file) local t = f:read('*a') f:close() v = loadstring(t)()"},
      {"io.open in binary", "local f = io.open(file, 'rb') f:seek('end') f:seek('set') v = loadstring(f:read('*a'))()"},
      {"io.lines", "local t = '' for l in io.lines(file) do t = t .. l .. '\\n' end v = loadstring(t)()"},
      {"io.input", "local old = io.input() io.input(file) local t = io.read('*a') io.input(old) v = loadstring(t)()"},
      {"loadfile", "v = loadfile(file)()"},
      {"dofile", "v = dofile(file)"},
      {"the name spelled with a dot part", "v = dofile((file:gsub('([^/]+)$', './%1')))"},
      {"two streams at once",
       "local a, b = io.open(file), io.open(file) a:read(3) v = loadstring(b:read('*a'))() a:close() b:close()"},
      {"a stream kept past the load", "kept = io.open(file) v = loadstring(kept:read('*a'))() kept:seek('set')"},
  };
  // Its first bytes, as many as were judged, are a file of their own.
  const std::string overwritten = "return 8\n" + hostile;
  const struct {
    const char* name;
    std::function<void(const std::string& file)> put;
    std::string standing;  // what the name holds after it
    int read;              // the value the loader reads
    std::string kept;      // what a stream kept past the load reads from its start
  } swaps[] = {
      {"a new file renamed over it",
       [&](const std::string& file) {
         std::ofstream(file + ".new", std::ios::binary) << hostile;
         std::filesystem::rename(file + ".new", file);
       },
       hostile, 7, judged},
      {"its bytes written over in place",
       [&](const std::string& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << overwritten; },
       overwritten, 8, overwritten.substr(0, judged.size())},
  };
  for (const auto& swap : swaps) {
    for (const auto& road : roads) {
      SCOPED_TRACE(std::string(swap.name) + ", read by " + road.road);
      dir.Write("data.lua", judged);
      hp->setValue(5);
      Lua("HOSTILE, kept = nil, nil");
      {
        const JudgedHook hook(swap.put);
        EXPECT_EQ(Read(std::string(road.loader) + " engine_SetVar(path .. '.hp', tostring(v))"), "");
      }
      EXPECT_EQ(hp->Value(), swap.read);
      EXPECT_EQ(Eval("tostring(HOSTILE)"), "nil");
      EXPECT_EQ(dir.Read("data.lua"), swap.standing);
      EXPECT_EQ(Eval("io.open(" + LuaQuote(File()) + "):read('*a')"), swap.standing);
      if (Eval("tostring(kept)") != "nil") {
        EXPECT_EQ(Eval("kept:read('*a')"), swap.kept);
        Lua("kept:close() kept = nil");
      }
      // The streams a road left to the collector are closed now, as the
      // game's state closes them when it ends (this one lives on).
      Lua("collectgarbage('collect')");
    }
  }
  // No file at the name when it was judged: none for the loader either.
  std::filesystem::remove(File());
  Lua("function loadData(path, file) missing = io.open(file) == nil and loadfile(file) == nil and "
      "not pcall(io.lines, file) and not pcall(dofile, file) end");
  std::string why;
  {
    const JudgedHook hook([&](const std::string& file) { std::ofstream(file, std::ios::binary) << hostile; });
    EXPECT_TRUE(box->ReadDataFile(File(), why, TBaseGameObject::Absent::kLoaderDecides)) << why;
  }
  EXPECT_EQ(Eval("tostring(missing)"), "true");
  EXPECT_EQ(Eval("tostring(HOSTILE)"), "nil");
}


// A loader that opens its file to change it in place ("r+") gets the file
// standing at the name, not the judged bytes held for reading: what it
// writes lands in the file.
TEST_F(DataFileRead, ALoaderOpeningItsFileToChangeItInPlaceWritesTheFileAtItsName) {
  dir.Write("data.lua", "return 7\n");
  EXPECT_EQ(Read("local f = io.open(file, 'r+') f:write('--') f:close() v = 7 "
                 "engine_SetVar(path .. '.hp', tostring(v))"),
            "");
  EXPECT_EQ(dir.Read("data.lua"), "--turn 7\n");
}

}  // namespace
