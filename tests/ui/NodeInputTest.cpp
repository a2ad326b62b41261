// Input through the node tree: the walkers, the script node's event texts,
// tick scripts, methods and hot keys.
#include "NodeTestSupport.h"
#include "core/misc.h"

namespace {
using uitest::FirstReport;
using uitest::NodeTree;
using uitest::THitNode;

// Sends clicks, moves, wheel turns, keys and ticks through small node trees and compares which
// nodes answered, and in what order. Nodes carry scripts that append a word to a log in Lua; a
// test builds its tree, calls a walker on the root and takes the log, which empties it for the
// next step. Drawing and geometry are followed through a static trail instead. Modifiers and the
// double-click flag belong to the desktop, so tests that change them set them back.
class NodeInput : public NodeTree {
 public:
  // A hit-testable child whose event texts log "name.event".
  THitNode* Node(const std::string& name, TSimpleNode* parent = nullptr) {
    // Without a parent the node goes under the root, after the children already there, and that
    // order decides which node a walker reaches first.
    THitNode* n = Add<THitNode>(name, parent);
    // e + 2 skips the "ON", so ONMOUSEDOWN on node b logs "b.MOUSEDOWN".
    for (const char* e : {"ONMOUSECLICK", "ONMOUSEDOWN", "ONMOUSEUP", "ONMOUSEOVER", "ONMOUSEOUT", "ONMOUSEMOVE",
                          "ONTICK", "ONKEYDOWN"})
      n->SetProperty(e, Log(name + "." + std::string(e + 2)));
    // ESC is key code 1, so KeyWalk(1, false) could be taken by any node made here, and the tree
    // alone decides which one gets it.
    n->SetProperty("HOTKEY", "ESC");
    return n;
  }
};

TEST_F(NodeInput, WalkersFollowTheTreeAsTheEdgeListSays) {
  struct Case {
    const char* what;
    // Plain function pointers, so the lambdas capture nothing and reach the tree only through the
    // reference; this is why Node() is public.
    void (*build)(NodeInput&);
    void (*act)(TSensNode* root);
    const char* log;
  };
  const Case cases[] = {
      {"the later of two overlapping nodes takes the button",
       [](NodeInput& t) { t.Node("a"), t.Node("b"); },
       [](TSensNode* r) { r->ButtonWalk(5, 5, false, MB_LEFT), r->ButtonWalk(5, 5, true, MB_LEFT); },
       "b.MOUSEDOWN;b.MOUSECLICK;b.MOUSEUP;"},
      {"a hit node without scripts shields the node below",
       [](NodeInput& t) { t.Node("a"), t.Add<THitNode>("plain"); },
       [](TSensNode* r) { r->ButtonWalk(5, 5, false, MB_LEFT), r->ButtonWalk(5, 5, true, MB_LEFT); }, ""},
      {"hidden nodes and disabled nodes' children are skipped by buttons",
       [](NodeInput& t) {
         t.Node("a"), t.Node("b")->SetVisible(false);
         // c1 would be hit, but its disabled parent c keeps the walk away from it. With b hidden
         // as well, the press falls through to a.
         t.Node("c1", t.Add<THitNode>("c"))->hit = true;
         // Index 2 is c, the third child after a and b.
         static_cast<TSensNode*>(t.root->GetChild(2))->SetEnabled(false);
       },
       [](TSensNode* r) { r->ButtonWalk(5, 5, false, MB_LEFT); }, "a.MOUSEDOWN;"},
      {"a hidden node takes its hot key",
       [](NodeInput& t) { t.Node("a"), t.Node("b")->SetVisible(false); },
       [](TSensNode* r) { r->KeyWalk(1, false); }, "b.KEYDOWN;"},
      {"a disabled node and its children do not take keys",
       [](NodeInput& t) {
         // Keys are offered to later nodes first, so b or b1 would take ESC before a if b were
         // enabled.
         t.Node("a");
         THitNode* b = t.Node("b");
         t.Node("b1", b);
         b->SetEnabled(false);
       },
       [](TSensNode* r) { r->KeyWalk(1, false); }, "a.KEYDOWN;"},
      {"the key goes to the node before its children",
       [](NodeInput& t) { t.Node("b1", t.Node("b")); }, [](TSensNode* r) { r->KeyWalk(1, false); },
       "b.KEYDOWN;"},
      {"a node under an unticked parent is never ticked",
       [](NodeInput& t) {
         // a1 itself is still ticked; it is a, above it, that stops the walk.
         THitNode* a = t.Node("a");
         t.Node("a1", a);
         a->SetTicked(false);
         t.Node("b");
       },
       [](TSensNode* r) { r->TickWalk(10); }, "b.TICK;"},
      {"ticks go last child to first",
       [](NodeInput& t) { t.Node("a"), t.Node("b1", t.Node("b")); }, [](TSensNode* r) { r->TickWalk(10); },
       "b.TICK;b1.TICK;a.TICK;"},
      {"a wheel turn passes over a node without wheel texts; zero counts as down",
       [](NodeInput& t) {
         // Node b comes later and is hit first, but has no wheel text and lets the turn through.
         // For a button the same node would shield a.
         THitNode* a = t.Node("a");
         a->SetProperty("ONMOUSEWHEELDOWN", t.Log("a.WHEELDOWN"));
         a->SetProperty("ONMOUSEWHEELUP", t.Log("a.WHEELUP"));
         t.Node("b");
       },
       [](TSensNode* r) { r->WheelWalk(0), r->WheelWalk(120); }, "a.WHEELDOWN;a.WHEELUP;"},
      {"leaving a pressed node and releasing outside is no click",
       [](NodeInput& t) { t.Node("a"); },
       [](TSensNode* r) {
         // The hit flag stands in for the cursor leaving and coming back. The move with it off
         // sends MOUSEOUT and drops the press, so the release over the node logs MOUSEUP without
         // MOUSECLICK.
         auto* a = static_cast<THitNode*>(r->GetChild(0));
         r->MoveWalk(5, 5);
         r->ButtonWalk(5, 5, false, MB_LEFT);
         a->hit = false;
         r->MoveWalk(500, 5);
         a->hit = true;  // back over it, but the press was lost
         r->ButtonWalk(5, 5, true, MB_LEFT);
       },
       "a.MOUSEOVER;a.MOUSEMOVE;a.MOUSEDOWN;a.MOUSEOUT;a.MOUSEUP;"},
      {"every node under the cursor gets the move, first to last",
       [](NodeInput& t) { t.Node("a"), t.Node("b1", t.Node("b")); }, [](TSensNode* r) { r->MoveWalk(1, 1); },
       "a.MOUSEOVER;a.MOUSEMOVE;b.MOUSEOVER;b.MOUSEMOVE;b1.MOUSEOVER;b1.MOUSEMOVE;"},
  };
  for (const Case& c : cases) {
    const auto reports = uitest::Reports([&] {
      c.build(*this);
      // Drops whatever the building logged, so that the log compared below comes from the act
      // alone.
      TakeLog();
      c.act(root);
    });
    EXPECT_TRUE(reports.empty()) << c.what << ": " << (reports.empty() ? "" : reports.front());
    EXPECT_EQ(TakeLog(), c.log) << c.what;
    // Each case needs an empty root, since the cases find their nodes by child index and all share
    // one log.
    root->ClearChildren();
    DestroyManager().Process();
  }
}

TEST_F(NodeInput, DrawingAndGeometryWalkVisibleNodesInOrder) {
  THitNode* a = Add<THitNode>("a");
  Add<THitNode>("a1", a);
  Add<THitNode>("hidden")->SetVisible(false);
  Add<THitNode>("CursorLayer");
  // The hidden node counts in the index, so child 2 is the CursorLayer node.
  Add<THitNode>("c1", root->GetChild(2));
  // The trail is static and shared by all THitNodes, so it is emptied before each walk.
  THitNode::trail.clear();
  root->DrawWalk();
  EXPECT_EQ(THitNode::trail, "a a1 CursorLayer c1 ");
  THitNode::trail.clear();
  // Draws only the child named "CursorLayer" and what hangs under it; the ordinary draw walk above
  // includes that branch too.
  root->DrawCursorLayer();
  EXPECT_EQ(THitNode::trail, "CursorLayer c1 ");
  THitNode::trail.clear();
  root->GeometryWalk(false);
  EXPECT_EQ(THitNode::trail, "a a1 CursorLayer c1 ");
  THitNode::trail.clear();
  // With true the walk takes in hidden nodes as well, in their place among the others.
  root->GeometryWalk(true);
  EXPECT_EQ(THitNode::trail, "a a1 hidden CursorLayer c1 ");
}

TEST_F(NodeInput, ButtonTextsRunGeneralFirstAndTheClickBeforeTheRelease) {
  THitNode* n = Add<THitNode>("n");
  // Some texts are left out on purpose of the list, such as ONRMOUSEUP: a right release then logs
  // only the general MOUSEUP.
  const char* keys[] = {"ONMOUSECLICK", "ONMOUSEDBLCLICK", "ONMOUSEDOWN", "ONLMOUSEDOWN", "ONRMOUSEDOWN",
                        "ONMOUSEUP",    "ONLMOUSEUP",      "ONMMOUSEUP"};
  for (const char* k : keys) n->SetProperty(k, Log(std::string(k + 2)));
  struct Case {
    int button;
    bool dbl;
    const char* log;
  };
  const Case cases[] = {
      {MB_LEFT, false, "MOUSEDOWN;LMOUSEDOWN;MOUSECLICK;MOUSEUP;LMOUSEUP;"},
      {MB_RIGHT, false, "MOUSEDOWN;RMOUSEDOWN;MOUSECLICK;MOUSEUP;"},
      {MB_MIDDLE, true, "MOUSEDOWN;MOUSEDBLCLICK;MOUSEUP;MMOUSEUP;"},
  };
  for (const Case& c : cases) {
    // With the flag set, the release runs the double-click text in place of the click text, not in
    // addition to it.
    Desktop()->doubleClick = c.dbl;
    root->ButtonWalk(1, 1, false, c.button);
    root->ButtonWalk(1, 1, true, c.button);
    EXPECT_EQ(TakeLog(), c.log) << c.button;
  }
  Desktop()->doubleClick = false;
  std::string text;
  // Property names are matched without regard to case, and the answer is the script's text as it
  // was set.
  n->GetProperty("onMouseClick", text);
  EXPECT_EQ(text, Log("MOUSECLICK"));
}

TEST_F(NodeInput, TickTimeRunsTheScriptOnTheFirstTickAtOrAfterItsPeriod) {
  THitNode* n = Add<THitNode>("n");
  n->SetProperty("ONTICK", Log("t"));
  n->SetProperty("TICKTIME", "250");
  std::string ran;
  for (int tick = 1; tick <= 7; ++tick) {
    n->Tick(100);
    // Taking the log also empties it, so each tick is judged by itself.
    if (!TakeLog().empty()) ran += std::to_string(tick) + " ";
  }
  EXPECT_EQ(ran, "3 6 ");  // 250, 150, 50, -50: run and back to 250 (the overshoot dropped)
  // After tick 7 the countdown stands at 150. A tick of 1 runs the script all the same, so setting
  // the period starts the count afresh, and with 0 every tick runs it.
  n->SetProperty("TICKTIME", "0");
  n->Tick(1);
  n->Tick(1);
  EXPECT_EQ(TakeLog(), "t;t;");
}

// A variator that only records its calls: "v1+" for a start and "v1-" for a stop. The trail is
// static so that calls on several nodes land in one sequence; clear it before use.
struct TTestVariator : public TScriptNode, public IVariatorControl {
  void StartVar() override { trail += Name() + "+"; }
  void StopVar() override { trail += Name() + "-"; }
  static inline std::string trail;
};

TEST_F(NodeInput, MethodsRunEventTextsOrTheNodesOwnMethods) {
  THitNode* n = Add<THitNode>("n");
  n->SetProperty("ONMOUSECLICK", Log("click"));
  n->RunMethod("onMouseClick");
  EXPECT_EQ(TakeLog(), "click;");
  // The method name is put in capitals before it is looked up, so the report shows STARTVAR for
  // "startvar".
  EXPECT_EQ(FirstReport([&] { n->RunMethod("startvar"); }), "TScriptNode.ExeMethod fault - unknow Method: STARTVAR");

  auto* var = Add<TVarNode>("var");
  TTestVariator::trail.clear();
  Add<TTestVariator>("v1", var);
  Add<TTestVariator>("v2", var);
  // Stopping reaches the children in order and also stops the node's own ticking; starting undoes
  // both.
  var->RunMethod("StopVar");
  EXPECT_FALSE(var->Ticked());
  var->RunMethod("STARTVAR");
  EXPECT_TRUE(var->Ticked());
  EXPECT_EQ(TTestVariator::trail, "v1-v2-v1+v2+");
  EXPECT_EQ(FirstReport([&] { var->RunMethod("GO"); }), "TScriptNode.ExeMethod fault - unknow Method: GO");
}

TEST_F(NodeInput, SlfHoldsTheNodeNameWhateverItsCharacters) {
  // Names that would end a quoted or bracketed Lua string, or add a statement, if they were pasted
  // into the script's source.
  const std::string names[] = {"plain", "a\"b\\c", "x\"; hacked=1; --", "multi\nline]]"};
  for (const std::string& name : names) {
    THitNode* n = Add<THitNode>(name);
    n->SetProperty("ONMOUSECLICK", "seen=slf");
    n->RunMethod("ONMOUSECLICK");
    lua_State* L = LuaMachine()->State();
    lua_getglobal(L, "seen");
    size_t len = 0;
    // Read with its length, so that the whole string is compared whatever it contains. The pointer
    // is only good while the value is on the Lua stack, hence the pop after the comparison.
    const char* s = lua_tolstring(L, -1, &len);
    EXPECT_EQ(std::string(s ? s : "", len), name);
    lua_pop(L, 1);
    EXPECT_EQ(iTools()->currentNode, name);
  }
  // The third name contains an assignment to hacked; nil shows that it was handled as a value and
  // never run.
  EXPECT_EQ(Eval("tostring(hacked)"), "nil");
}

TEST_F(NodeInput, HotKeyTextsParseToCodeAndModifierBits) {
  struct Case {
    const char* text;
    int code;
    int bits;
    const char* fault;
  };
  // Either shift also sets the common KM_SHIFT bit. Joystick buttons count from 1000, so button 31
  // is 1031, while button 32 gives no code (-1) and no report. In "LCTRL+ALT+B" the first word is
  // read and its bit kept; the report names only the rest, "ALT+B".
  const Case cases[] = {
      {"lctrl+f1", 59, KM_LCTRL, ""},
      {"LSHIFT+A", 30, KM_LSHIFT | KM_SHIFT, ""},
      {"RSHIFT+LSHIFT+A", 30, KM_RSHIFT | KM_LSHIFT | KM_SHIFT, ""},
      {"ESC", 1, 0, ""},
      {"RALT+LALT+RCTRL+NP_ENTER", 156, KM_RALT | KM_LALT | KM_RCTRL, ""},
      {"LCTRL", -1, KM_LCTRL, ""},
      {"", -1, 0, ""},
      {"JOYSTICK_BUTTON31", 1031, 0, ""},
      {"JOYSTICK_BUTTON32", -1, 0, ""},
      {"joystick_axis_rz_dec", 1047, 0, ""},
      {"JOYSTICK_SLIDER1_UP", 1034, 0, ""},
      {"~", 41, 0, ""},
      {"\\", 43, 0, ""},
      {"'", 40, 0, ""},
      {"CTRL+A", 59, 0, "THotKeyNode.SetHotKey fault - wrong param: CTRL+A"},  // the previous code stays
      {"LCTRL+ALT+B", 59, KM_LCTRL, "THotKeyNode.SetHotKey fault - wrong param: ALT+B"},
  };
  auto* n = Add<THotKeyNode>("n");
  for (const Case& c : cases) {
    // Starts each case from code 59 without modifiers, which shows whether a text replaces the
    // code, clears it to -1 or, when faulty, leaves it.
    n->SetHotKey("F1");
    EXPECT_EQ(FirstReport([&] { n->SetProperty("HOTKEY", c.text); }), c.fault) << c.text;
    EXPECT_EQ(n->HotKey(), c.code) << c.text;
    EXPECT_EQ(n->HotKeyModifiers(), c.bits) << c.text;
    std::string back;
    // The text comes back exactly as given, in its own case, even when it was refused.
    n->GetProperty("HOTKEY", back);
    EXPECT_EQ(back, c.text);
  }
}

TEST_F(NodeInput, HotKeysFireOnlyWithExactlyTheirModifiers) {
  auto* n = Add<THotKeyNode>("n");
  n->SetProperty("HOTKEY", "lctrl+f1");
  n->SetProperty("ONKEYDOWN", Log("down"));
  n->SetProperty("ONKEYUP", Log("up"));
  struct Case {
    int key;
    uint8_t held;
    bool up;
    bool takes;
  };
  // An extra modifier stops the key just as a missing one does: with LCTRL and RCTRL held,
  // "lctrl+f1" is not taken.
  const Case cases[] = {
      {59, KM_LCTRL, false, true}, {59, KM_LCTRL, true, true},         {59, KM_LCTRL | KM_RCTRL, false, false},
      {59, 0, false, false},       {60, KM_LCTRL, false, false},
  };
  for (const Case& c : cases) {
    Desktop()->keyModifiers = c.held;
    // KeyWalk answers the node that took the key, or null. The cast prints the uint8_t as a
    // number, not as a character.
    EXPECT_EQ(root->KeyWalk(c.key, c.up) == n, c.takes) << c.key << " " << int(c.held);
  }
  EXPECT_EQ(TakeLog(), "down;up;");
  // A lone modifier never fires.
  n->SetProperty("HOTKEY", "LCTRL");
  // The node's code is now -1 and its modifier is held, so a bare comparison would match a key of
  // -1; the walk must still answer null.
  Desktop()->keyModifiers = KM_LCTRL;
  EXPECT_EQ(root->KeyWalk(-1, false), nullptr);
  Desktop()->keyModifiers = 0;
}

// Needs no node tree, so it is a plain TEST. A name is the word for the key and may differ from
// what the key types: code 41 is named "~" but types '`' without shift. An empty name or a '\0'
// means there is none, as for code 300.
TEST(KeyNames, NamesAndCharactersOfCodes) {
  struct Case {
    int code;
    bool shifted;
    const char* name;
    char ch;
  };
  const Case cases[] = {
      {30, false, "a", 'a'},        {30, true, "A", 'A'},          {59, false, "", '\0'},
      {88, false, "", '\0'},        {42, false, "", '\0'},         {1005, false, "JOYSTICK_BUTTON5", '\0'},
      {1047, false, "JOYSTICK_AXIS_RZ_DEC", '\0'}, {1, false, "ESC", '\0'}, {2, true, "!", '!'},
      {11, false, "0", '0'},        {12, true, "_", '_'},          {41, false, "~", '`'},
      {41, true, "~", '~'},         {40, true, "\"", '"'},         {43, false, "\\", '\0'},
      {57, false, "SPACE", ' '},    {55, true, "NP_STAR", '*'},    {71, false, "NP_7", '7'},
      {83, false, "NP_PERIOD", '.'}, {181, false, "NP_SLASH", '/'}, {53, true, "?", '?'},
      {211, false, "DELETE", '\0'}, {300, false, "", '\0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyName(c.code, c.shifted), c.name) << c.code;
    EXPECT_EQ(KeyChar(c.code, c.shifted), c.ch) << c.code;
  }
  // Every name of a code reads back as that code.
  for (int code : {1, 2, 13, 16, 26, 39, 44, 53, 57, 71, 83, 156, 199, 211, 1000, 1031, 1032, 1047})
    EXPECT_EQ(HotKeyCode(UpperCase(KeyName(code, false))), code) << code;
}

}  // namespace
