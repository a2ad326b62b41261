// The interface command language and the short node functions, driven from Lua.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "core/Handles.h"
#include "core/logFile.h"
#include "tests/ui/TextTestSupport.h"
#include "render/RE_BaseRenderUnit.h"
#include "ui/IE_EditNode.h"

namespace uitest {
namespace {

// Drives interface nodes through Lua statements and checks the resulting node state, the texts the
// scripts log and the faults reported. The fixture builds a small tree, a label and then a button
// under the root, and the button's click script logs the name of the node it runs for. Tests send
// a statement with Lua or Run, then read the node directly, take the log or compare reports. The
// child order matters, because later inserts are found by index. The frame statistics test stands
// apart and uses its own tool object.
class CommandLanguage : public NodeTree {
 public:
  void SetUp() override {
    NodeTree::SetUp();
    label = Add<TLabelNode>("lbl");
    button = Add<TMegaButton>("btn");
    button->SetProperty("ONMOUSECLICK", Log("click:") + " log=log..slf");
  }
  std::vector<std::string> Run(const std::string& statement) {
    return Reports([&] { Lua(statement); });
  }
  TLabelNode* label = nullptr;
  TMegaButton* button = nullptr;
};

// Compares whole texts, so a report that merely contains the wanted text does not count.
bool Holds(const std::vector<std::string>& reports, const std::string& text) {
  for (const std::string& r : reports)
    if (r == text) return true;
  return false;
}

TEST_F(CommandLanguage, FormsAndTheirFaults) {
  struct Case {
    const char* statement;
    std::vector<std::string> reports;  // texts that must be among the reports
  };
  // The listed texts need only be among the reports: a statement may raise further faults, as the
  // missing event does by adding the script's own text to the numbered fault.
  const Case cases[] = {
      {"engine_Desktop('bogus', 'a', 'b')", {"TiTools.RunScript fault - incorrect command: bogus"}},
      {"set('nosuch::ONMOUSECLICK')",
       {"TDesktop.RunScript fault. 3", "engine_Desktop fault: script =  nosuch::ONMOUSECLICK"}},
      {"set('nosuch::TEXT', 'x')", {"TDesktop.RunScript fault. 4"}},
      {"run('delete', 'nosuch')", {"TDesktop.RunScript fault. 5"}},
      {"run('update', 'nosuch', 'TEXT', 'x')", {"TDesktop.RunScript fault. 6"}},
      {"run('insert', 'n', 'nosuch')", {"TDesktop.RunScript fault. 7"}},
      {"run('insert', 'n2', 'desktop', 'nosuch', 'TLabelNode')", {"TDesktop.RunScript fault. 8"}},
      {"engine_Desktop()", {"engine_Desktop fault. fucking lua..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto reports = Run(c.statement);
    for (const std::string& r : c.reports) EXPECT_TRUE(Holds(reports, r)) << r;
  }
}

TEST_F(CommandLanguage, OneTextRunsEventsAndMethods) {
  Lua("set('btn::ONMOUSECLICK')");
  EXPECT_EQ(TakeLog(), "click:;btn");
  // A bare event runs on the node whose script ran last.
  Lua("set('ONMOUSECLICK')");
  EXPECT_EQ(TakeLog(), "click:;btn");
  EXPECT_EQ(FirstReport([&] { Lua("set('btn::NOPE')"); }), "TScriptNode.ExeMethod fault - unknow Method: NOPE");
}

TEST_F(CommandLanguage, InheritedRunsThePatternsTextForTheCurrentNode) {
  Lua("run('insert', 'copy', 'desktop', 'btn')");
  // Index 2, since the fixture has already added lbl (0) and btn (1).
  TSimpleNode* copy = root->GetChild(2);
  ASSERT_EQ(copy->Name(), "copy");
  EXPECT_EQ(copy->Pattern(), button);
  // The copy's own click text hands over to its pattern's. The log must then read copy and not
  // btn: the inherited text comes from the button but runs for the node that asked.
  copy->SetProperty("ONMOUSECLICK", "set('INHERITED::onMouseClick')");
  static_cast<TScriptNode*>(copy)->RunMethod("ONMOUSECLICK");
  EXPECT_EQ(TakeLog(), "click:;copy");
}

TEST_F(CommandLanguage, AssignmentsUpdatesAndDelete) {
  Lua("set('lbl::TEXT', 'hello')");
  EXPECT_EQ(label->GetText(), "hello");
  // An assignment without a node name goes to the current node, which is set by hand here because
  // no script has run on the label.
  iTools()->currentNode = "lbl";
  Lua("set('TEXT', 'bare')");
  EXPECT_EQ(label->GetText(), "bare");
  // The last key has no value. The complete pair before it is still applied, so the text changes
  // although the statement ends in a fault.
  const auto reports = Run("run('update', 'lbl', 'TEXT', 'pairs', 'LEFT')");
  EXPECT_EQ(label->GetText(), "pairs");
  EXPECT_TRUE(Holds(reports, "TiTools.RunScript fault. Unknow error. Script: update"));
  Lua("run('update', 'lbl', 'LEFT', '40', 'TOP', '7')");
  std::string left, top;
  label->GetProperty("LEFT", left);
  label->GetProperty("TOP", top);
  EXPECT_EQ(left + "," + top, "40,7");
  Lua("run('delete', 'lbl')");
  EXPECT_TRUE(label->IsReleased());
}

TEST_F(CommandLanguage, InsertMakesANodeOnceWithItsClass) {
  Lua("run('insert', 'cap', 'btn', '', 'TLabelNode')");
  // Repeating the insert must leave one child, as a name already present under the parent is not
  // made again.
  Lua("run('insert', 'cap', 'btn', '', 'TLabelNode')");
  ASSERT_EQ(button->ChildCount(), 1);
  TSimpleNode* cap = button->GetChild(0);
  EXPECT_EQ(cap->Name(), "cap");
  EXPECT_STREQ(cap->ClassName(), "TLabelNode");
  EXPECT_EQ(cap->Pattern(), nullptr);
  EXPECT_EQ(cap->Parent(), button);
  // With neither pattern nor class given, the new node is a TMegaButton and is added after the
  // root's other children.
  Lua("run('insert', 'plain', 'desktop')");
  EXPECT_STREQ(root->GetChild(root->ChildCount() - 1)->ClassName(), "TMegaButton");
}

TEST_F(CommandLanguage, NodeFunctionsByNameAndHandle) {
  Lua("h = get_hex('lbl')");
  EXPECT_EQ(Eval("h"), "$" + HandleToHex(HandleRegistry().HandleOf(label)));
  Lua("setfast_text(h, 'fast')");
  EXPECT_EQ(label->GetText(), "fast");
  EXPECT_EQ(Eval("getfast_text(h)"), "fast");
  // The number ends up as 0 or 1: 0.2 hides the label. Both getters are joined into one text, so
  // "00" shows that the slow and the fast function agree.
  Lua("setfast_visible(h, 0.2)");
  EXPECT_FALSE(label->Visible());
  EXPECT_EQ(Eval("get_visible('lbl') .. getfast_visible(h)"), "00");
  Lua("setfast_visible(h, 1)");
  EXPECT_EQ(Eval("get_visible('lbl') .. getfast_visible(h)"), "11");
  EXPECT_EQ(FirstReport([&] { Lua("get_visible('nosuch')"); }).rfind("TSimpleNode.ChildByName fault", 0), 0u);
  EXPECT_TRUE(Holds(Run("get_hex('nosuch')"), "fucking engine_InterfaceGetHex fault..."));
  // A handle that is not a live label changes nothing and the game goes on.
  const std::string buttonHandle = HandleToScriptHex(HandleRegistry().HandleOf(root));
  // An object's render unit (its "hex") is no interface node.
  TBaseRenderUnit* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  const std::string unitHandle = HandleToText(HandleRegistry().HandleOf(unit));
  // The last two handles belong to live objects, the root node and a render unit, so being
  // registered is not enough: the object must also be a label.
  for (const std::string& bad : {std::string("$7FFFFFF0"), std::string("junk"), buttonHandle, unitHandle}) {
    SCOPED_TRACE(bad);
    // Cleared in each round, so that the flags checked below come from this fault and not from the
    // one before.
    ReportedErrors().lastFlags.clear();
    EXPECT_EQ(FirstReport([&] { Lua("setfast_text(" + LuaQuote(bad) + ", 'x')"); }),
              "setfast_text fault: no interface node for the handle " + bad);
    EXPECT_EQ(ReportedErrors().lastFlags, "m");
  }
  unit->Free();
  EXPECT_EQ(label->GetText(), "fast");
}

// The tree is dumped into the log folder at the first fault of the tree
// only: a game with many faults leaves one file, never one a fault, and none
// in the game folder.
TEST_F(CommandLanguage, ReportErrorDumpsTheTreeOnceIntoTheLogsThenReportsWithItsFlags) {
  const std::string savedLogs = LogFolder;
  LogFolder = dir.File("logs");
  // A filter other than 0 is set beforehand to show that ReportError puts it back to 0.
  iTools()->treeFilter = 3;
  for (auto [level, flags] : {std::pair{NodeFault::GoesOn, "m"}, std::pair{NodeFault::EndsGame, "mh"}}) {
    // The init capture is needed because C++17 does not let a lambda capture a structured binding
    // by name.
    Reports([&, level = level] { iTools()->ReportError("boom", level); });
    EXPECT_EQ(ReportedErrors().lastText, "boom");
    EXPECT_EQ(ReportedErrors().lastFlags, flags);
    EXPECT_EQ(iTools()->treeFilter, 0);
  }
  LogFolder = savedLogs;
  int dumps = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.File("logs")))
    dumps += e.path().filename().string().rfind("DesktopTree_ALL_", 0) == 0;
  EXPECT_EQ(dumps, 1);
  // The iterator does not descend into subfolders, so the dump inside logs is not seen here.
  for (auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(e.path().filename().string().rfind("DesktopTree_", 0), 0u) << e.path();
}

TEST_F(CommandLanguage, TextWidthIsMeasuredByTheTextLayerAndRounded) {
  TTestTextLayer text;  // glyphs 10 pixels, a space 5
  // Three glyphs of 10 and a space of 5 make 35. In the next text the "#1" takes no width, which
  // leaves 20 for "ab".
  EXPECT_EQ(iTools()->GetTextWidth("ab c", 11), 35);
  EXPECT_EQ(iTools()->GetTextWidth("#1ab", 11), 20);
}

TEST(ToolObject, FrameCapCutsLongFramesAndCountsTheCutPerSecond) {
  TiTools t;
  float ms = 2500.0f;
  // The time is passed by reference and comes back capped: 2500 becomes 1000, and the 1500 cut off
  // are kept for the count.
  t.UpdateFrameStats(ms);
  EXPECT_EQ(ms, 1000.0f);
  // The long frame closed a second by itself; its cut counts in the next one.
  EXPECT_EQ(t.lastFps, 1);
  EXPECT_EQ(t.lastCutMs, 0);
  // Two frames of 600 pass 1000 ms together and close the second, so it reports 2 frames and the
  // 1500 ms cut earlier.
  for (int i = 0; i < 2; ++i) {
    ms = 600.0f;
    t.UpdateFrameStats(ms);
  }
  EXPECT_EQ(t.lastCutMs, 1500);
  EXPECT_EQ(t.lastFps, 2);
  t.capOn = false;
  ms = 2500.0f;
  t.UpdateFrameStats(ms);
  EXPECT_EQ(ms, 2500.0f);
}

// A handle whose hexadecimal digits are all decimal digits (as $00000020 is)
// names another object when its digits are read as decimal text: get_hex
// hands out the "$" form, so the fast functions reach the node it names.
TEST_F(CommandLanguage, TheFastFunctionsReachTheNodeGetHexNamedWhateverItsDigits) {
  auto decimalDigitsOnly = [](uint32_t h) {
    // From 16 up a handle has at least two significant digits, so the two readings differ:
    // hexadecimal 20 is 32, not 20. Below 16 a handle made of decimal digits reads the same both
    // ways.
    return h >= 16 && HandleToHex(h).find_first_not_of("0123456789") == std::string::npos;
  };
  TLabelNode* target = nullptr;
  std::string name;
  // Handle values depend on what was registered before, so labels are added until one has a
  // fitting handle.
  for (int i = 0; i < 1000 && !target; ++i) {
    name = "lbl" + std::to_string(i);
    TLabelNode* l = Add<TLabelNode>(name);
    if (decimalDigitsOnly(HandleRegistry().HandleOf(l))) target = l;
  }
  ASSERT_NE(target, nullptr);
  Lua("h = get_hex('" + name + "')");
  ASSERT_EQ(Eval("h").front(), '$');
  // An empty first report means that no fault was raised.
  EXPECT_EQ(FirstReport([&] { Lua("setfast_text(h, 'mine')"); }), "");
  EXPECT_EQ(target->GetText(), "mine");
  EXPECT_EQ(Eval("getfast_text(h)"), "mine");
  Lua("setfast_visible(h, 0)");
  EXPECT_FALSE(target->Visible());
  EXPECT_EQ(Eval("getfast_visible(h)"), "0");
}

}  // namespace
}  // namespace uitest
