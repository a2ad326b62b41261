// The interface node tree: properties, searches, patterns, the dump, release
// and the name cache.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "NodeTestSupport.h"
#include "core/eClassManager.h"
#include "core/logFile.h"

namespace {
using uitest::FirstReport;
using uitest::NodeTree;
using uitest::Reports;

// A node of the class, by name: the base classes of the chain are not
// creatable by name, so they are made here.
TSimpleNode* NewNode(const std::string& cls, TSimpleNode* parent) {
  // The base classes are built directly and joined to the parent below; any other name goes
  // through CreateChild, which returns a node that has already joined.
  TSimpleNode* node = nullptr;
  if (cls == "TSimpleNode") node = new TSimpleNode();
  else if (cls == "TSensNode") node = new TSensNode();
  else if (cls == "TScriptNode") node = new TScriptNode();
  else return parent->CreateChild(cls, "");
  node->SetParent(parent);
  parent->AddChild(node);
  return node;
}

TEST_F(NodeTree, PropertyChainSetsReadsAndReportsOverTheFourClasses) {
  struct Case {
    const char* cls;
    const char* key;
    const char* value;  // set when non-null
    const char* read;   // expected read-back when non-null
    const char* fault;  // expected report ("" none)
  };
  // Keys are matched in any case, and reports show them in capitals. A key that no class of the
  // chain knows ends at TSimpleNode, whose name is in the report even for a THotKeyNode. A known
  // key with a bad value, such as TICKTIME 2.5, is reported by the class that owns it. "yes" does
  // not count as true, so ENABLED reads back as 0.
  const Case cases[] = {
      {"TSimpleNode", "name", "n1", "n1", ""},
      {"TSimpleNode", "CHILDCOUNT", nullptr, "0", ""},
      {"TSimpleNode", "CHILDCOUNT", "3", nullptr, "TSimpleNode.SetProperty fault: n, property: CHILDCOUNT, value: 3"},
      {"TSimpleNode", "color", "1", nullptr, "TSimpleNode.SetProperty fault: n, property: COLOR, value: 1"},
      {"TSimpleNode", "pattern", nullptr, nullptr, "TSimpleNode.GetProperty fault: n, property: PATTERN"},
      {"TSimpleNode", "Parent", nullptr, "desktop", ""},
      {"TSensNode", "visible", "0", "0", ""},
      {"TSensNode", "ENABLED", "yes", "0", ""},
      {"TSensNode", "TICKED", "1", "1", ""},
      {"TSensNode", "FOCUSED", "0", "0", ""},
      {"TSensNode", "ONTICK", "x", nullptr, "TSimpleNode.SetProperty fault: n, property: ONTICK, value: x"},
      {"TScriptNode", "onMouseClick", "a=1", "a=1", ""},
      {"TScriptNode", "TICKTIME", "250", "250", ""},
      {"TScriptNode", "TICKTIME", "2.5",  nullptr,
       "TScriptNode.SetProperty fault: control - n, property - TICKTIME, value - 2.5"},
      {"TScriptNode", "NAME", "m", "m", ""},
      {"THotKeyNode", "hotkey", "lctrl+f1", "lctrl+f1", ""},
      {"THotKeyNode", "ONKEYDOWN", "b=2", "b=2", ""},
      {"THotKeyNode", "VISIBLE", "1", "1", ""},
      {"THotKeyNode", "NOSUCH", nullptr, nullptr, "TSimpleNode.GetProperty fault: n, property: NOSUCH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.key);
    TSimpleNode* node = NewNode(c.cls, root);
    ASSERT_STREQ(node->ClassName(), c.cls);
    // The fault texts in the table expect this name, so it is set before the key is tried.
    node->SetName("n");
    std::string got = "?";
    const std::string report = FirstReport([&] {
      if (c.value) node->SetProperty(c.key, c.value);
      // After a set that should fail, the read is left out, as the row has no value to compare; a
      // row without a value is there for its read alone.
      if (c.read || !c.value) node->GetProperty(c.key, got);
    });
    EXPECT_EQ(report, c.fault);
    if (c.read) {
      EXPECT_EQ(got, c.read);
    }
  }
}

TEST_F(NodeTree, SearchesFindTheNodeItselfFirstThenTheFirstInChildOrder) {
  TSimpleNode* a = Add("a");
  TSimpleNode* b1 = Add("b", a);
  Add("b", a);
  TSimpleNode* a2 = Add("a", a);
  // Starts at a value the search is not expected to give, so the 0 checked below must have been
  // written by the call.
  uint8_t fault = 9;
  // The child a2 has the same name, but the node the search starts from comes first.
  EXPECT_EQ(a->ChildByName(fault, "a", true), a);
  EXPECT_EQ(fault, 0);
  EXPECT_EQ(root->ChildByName(fault, "b", true), b1);
  // a2 has no children, so this finds b1 only because the search starts again at the root.
  EXPECT_EQ(a2->FindFromRoot("b", true), b1);
  EXPECT_EQ(a->IndexOfChild("b"), 0);
  // Node names, unlike property keys, are case-sensitive.
  EXPECT_EQ(a->IndexOfChild("B"), -1);

  // A miss is one report that lets the game go on; the fault byte says so.
  auto reports = Reports([&] { EXPECT_EQ(root->ChildByName(fault, "zz", true), nullptr); });
  EXPECT_EQ(reports, std::vector<std::string>{"TSimpleNode.ChildByName fault: incorect name: zz"});
  // The two faults carry different flags: a missed name gives "m", a bad child index below gives
  // "mh".
  EXPECT_EQ(ReportedErrors().lastFlags, "m");
  EXPECT_EQ(fault, 2);
  // The last argument decides whether a miss is reported; with false the search just answers null.
  EXPECT_TRUE(Reports([&] { root->ChildByName(fault, "zz", false); }).empty());

  // A node that never had a child answers 0 and reports any index.
  EXPECT_EQ(b1->ChildCount(), 0);
  EXPECT_EQ(FirstReport([&] { b1->GetChild(0); }), "TSimpleNode.GetChild fault: incorect index: 0");
  EXPECT_EQ(ReportedErrors().lastFlags, "mh");
}

// A child is found by the name it has now, the first of a name in child
// order, whatever came, went or was renamed since the first look-up.
TEST_F(NodeTree, ChildrenAreFoundByTheNameTheyHaveNowTheFirstInChildOrder) {
  TSimpleNode* p = Add("p");
  TSimpleNode* x = Add("x", p);
  TSimpleNode* y = Add("y", p);
  // This first look-up comes before the renames, so that anything remembered from it would be out
  // of date in the checks that follow.
  EXPECT_EQ(p->IndexOfChild("y"), 1);
  y->SetProperty("NAME", "x");
  EXPECT_EQ(p->IndexOfChild("y"), -1);
  // Both children are now called "x", and the earlier one in child order wins.
  EXPECT_EQ(p->ChildNamed("x"), x);
  EXPECT_EQ(p->ChildNamed("x", [](TSimpleNode* n) { return n->ChildCount() == 0 && n->Name() == "x"; }), x);
  // A child put first comes before both; renamed, it is found by its new name.
  auto* z = new TScriptNode();
  z->SetName("x");
  // The second argument puts the child in front of the others. AddChild also sets the parent, as z
  // was never given one.
  p->AddChild(z, true);
  EXPECT_EQ(z->Parent(), p);
  EXPECT_EQ(p->IndexOfChild("x"), 0);
  z->SetName("z");
  // Once z gives the name up, the search moves on to x, the next child holding it.
  EXPECT_EQ(p->ChildNamed("x"), x);
  EXPECT_EQ(p->IndexOfChild("z"), 0);
  // Released, a child is found by its new name until it is freed.
  x->Release();
  // Release renames x to "_deleted_x" but leaves it in the list at index 1, so y is now the first
  // "x".
  EXPECT_EQ(p->ChildNamed("x"), y);
  EXPECT_EQ(p->IndexOfChild("_deleted_x"), 1);
  // DeleteChild takes out the first of the name at once.
  root->DeleteChild("x");
  // The call was made on the root although y sits under p, so DeleteChild looks below its direct
  // children.
  EXPECT_EQ(p->ChildNamed("x"), nullptr);
  DestroyManager().Process();
  // Processing the queue frees the released x as well, which leaves z alone.
  EXPECT_EQ(p->ChildCount(), 1);
  EXPECT_EQ(p->ChildNamed("_deleted_x"), nullptr);
  // Cleared, the names go with the children.
  p->ClearChildren();
  EXPECT_EQ(p->ChildNamed("z"), nullptr);
  // A new node takes the old name, and the look-up must give this one and not the z that was
  // cleared.
  TSimpleNode* again = Add("z", p);
  EXPECT_EQ(p->ChildNamed("z"), again);
  DestroyManager().Process();
}

// The count of a name moves with each change that can change what a search
// by that name finds.
TEST_F(NodeTree, TheCountOfANameMovesWhenANodeOfThatNameComesGoesOrIsRenamed) {
  // NameRevision gives a number per name. The test checks that it differs after a change that
  // could alter a search for "Foot", not by how much it moves.
  TSimpleNode* p = Add("p");
  // A detached subtree holding a node of the name.
  auto* holder = new TScriptNode();
  holder->SetName("holder");
  auto* deep = new TScriptNode();
  deep->SetName("Foot");
  // The subtree is built before it joins the tree, so the step that adds the holder must count a
  // name found one level deeper.
  deep->SetParent(holder);
  holder->AddChild(deep);
  TSimpleNode* other = Add("other", p);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  // The order matters, as each step starts from the tree the one before it left. Renaming "Foot"
  // to "Base" has to move the count of the old name too, since a search for it no longer finds
  // that node; only then can "other" take the name.
  const Step steps[] = {
      {"nothing of the name changed", [] {}, false},
      {"a subtree holding one joined",
       [&] {
         holder->SetParent(p);
         p->AddChild(holder);
       },
       true},
      {"it left with its subtree", [&] { p->RemoveChild(holder); }, true},
      {"it came back first", [&] { p->AddChild(holder, true); }, true},
      {"it was renamed", [&] { deep->SetName("Base"); }, true},
      {"another node took the name", [&] { other->SetName("Foot"); }, true},
      {"that node was released", [&] { other->Release(); }, true},
  };
  for (const Step& s : steps) {
    // Read afresh for each step, so a move made by an earlier step cannot pass for this one.
    const uint64_t before = NameRevision("Foot");
    s.change();
    EXPECT_EQ(NameRevision("Foot") != before, s.moves) << s.what;
  }
  DestroyManager().Process();
}

TEST_F(NodeTree, ReportsWriteTheTreeDumpFirst) {
  Add("a");
  const std::string savedLogs = LogFolder;
  // LogFolder is global: it points into the test's own folder for the report and is put back
  // straight after.
  LogFolder = dir.File("logs");
  FirstReport([&] { iTools()->ReportError("x", NodeFault::GoesOn); });
  LogFolder = savedLogs;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.File("logs"))) {
    ++files;
    // A search with rfind from position 0 checks that the name starts with this text; the rest of
    // the name is left open.
    EXPECT_EQ(e.path().filename().string().rfind("DesktopTree_ALL_", 0), 0u);
    std::ifstream in(e.path());
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "-- Desktop controls list. WriteFlag = ALL");
  }
  // One report writes exactly one dump.
  EXPECT_EQ(files, 1);
}

TEST_F(NodeTree, ScriptsCreateControlsByNameButNotTheBaseClasses) {
  for (const char* cls : {"TMegaButton", "THotKeyNode", "TLabelNode", "TVarNode"}) {
    SCOPED_TRACE(cls);
    // ASSERT_NE leaves the lambda and not the test, so the loop goes on to the next class.
    EXPECT_EQ(FirstReport([&] { ASSERT_NE(root->CreateChild(cls, ""), nullptr); }), "");
  }
  for (const char* cls : {"TSimpleNode", "TScriptNode", "TRectNode", "TPolygonNode", "TDeskTop"}) {
    SCOPED_TRACE(cls);
    const int before = root->ChildCount();
    // The expected text is Russian for "Class ... is not registered" and is compared exactly.
    EXPECT_EQ(FirstReport([&] { root->CreateChild(cls, ""); }), std::string("Класс ") + cls + " не зарегистрирован");
    // A refused class must not leave a half-made child behind.
    EXPECT_EQ(root->ChildCount(), before);
  }
}

TEST_F(NodeTree, PatternChildrenAreCopiedDeepWithNamesClassesAndOrder) {
  TSimpleNode* pattern = Add("btnPattern");
  const char* kids[][2] = {{"caption", "TLabelNode"}, {"icon", "THotKeyNode"}, {"glow", "TMegaButton"}};
  for (auto& k : kids) pattern->CreateChild(k[1], "")->SetName(k[0]);
  // These lines give the pattern's children a property, a hot key, a script and a child of their
  // own, so that the copy has something to lose on each level.
  pattern->GetChild(0)->SetProperty("VISIBLE", "0");
  pattern->GetChild(1)->SetProperty("HOTKEY", "LSHIFT+A");
  pattern->GetChild(1)->SetProperty("ONKEYDOWN", "k=1");
  pattern->GetChild(1)->CreateChild("TMegaButton", "")->SetName("deep");

  // The class comes from the call and the children from the pattern, so a THotKeyNode can be made
  // from a TScriptNode pattern.
  TSimpleNode* copy = root->CreateChild("THotKeyNode", "btnPattern");
  copy->SetName("ok");
  // The loop below indexes three children, so a wrong count has to stop the test.
  ASSERT_EQ(copy->ChildCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->GetChild(i)->Name(), kids[i][0]);
    EXPECT_STREQ(copy->GetChild(i)->ClassName(), kids[i][1]);
    EXPECT_EQ(copy->GetChild(i)->Parent(), copy);
    // The copy has nodes of its own; sharing them would tie the copy to the pattern's lifetime.
    EXPECT_NE(copy->GetChild(i), pattern->GetChild(i));
  }
  std::string v;
  copy->GetProperty("PATTERN", v);
  EXPECT_EQ(v, "btnPattern");
  copy->GetChild(0)->GetProperty("VISIBLE", v);
  EXPECT_EQ(v, "0");
  auto* icon = static_cast<THotKeyNode*>(copy->GetChild(1));
  // "LSHIFT+A" is kept in two parts: the code of the key A here, and the modifier below. Left
  // shift sets both its own bit and the general shift bit.
  EXPECT_EQ(icon->HotKey(), 30);
  EXPECT_EQ(icon->HotKeyModifiers(), KM_LSHIFT | KM_SHIFT);
  EXPECT_EQ(icon->EventText(NE_KEYDOWN), "k=1");
  ASSERT_EQ(icon->ChildCount(), 1);
  EXPECT_EQ(icon->GetChild(0)->Name(), "deep");

  // A missing pattern is reported; the node is made all the same.
  const int before = root->ChildCount();
  auto reports = Reports([&] { root->CreateChild("TMegaButton", "nope"); });
  // The failed search reports first and CreateChild adds its own report, so one missing pattern
  // gives two.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "TSimpleNode.ChildByName fault: incorect name: nope");
  EXPECT_EQ(reports[1], "TSimpleNode.CreateChild fault: pattern nope not found");
  EXPECT_EQ(root->ChildCount(), before + 1);
}

TEST_F(NodeTree, DumpWritesAddControlLinesWithTabIndents) {
  TSimpleNode* menu = Add("menu");
  TSimpleNode* ok = menu->CreateChild("THotKeyNode", "");
  ok->SetName("ok");
  TSimpleNode* label = ok->CreateChild("THotKeyNode", "");
  label->SetName("label");
  // The copy brings the "label" child with it. In the dump the pattern's name stands in brackets
  // after "cancel", but not after the copied label.
  TSimpleNode* okCopy = menu->CreateChild("THotKeyNode", "ok");
  okCopy->SetName("cancel");
  Add<TSensNode>("CursorLayer");

  std::ostringstream out;
  int counter = 0;
  // The root writes no line of its own, so its children have no tab and the counter ends at 6, one
  // for each line.
  root->DumpNode(out, 0, counter);
  EXPECT_EQ(out.str(),
            "addControl(\"desktop->menu\",\"TScriptNode\",{ }) \n"
            "\taddControl(\"menu->ok\",\"THotKeyNode\",{ \t}) \n"
            "\t\taddControl(\"ok->label\",\"THotKeyNode\",{ \t\t}) \n"
            "\taddControl(\"menu->cancel(ok)\",\"THotKeyNode\",{ \t}) \n"
            "\t\taddControl(\"cancel->label\",\"THotKeyNode\",{ \t\t}) \n"
            "addControl(\"desktop->CursorLayer\",\"TSensNode\",{ }) \n");
  EXPECT_EQ(counter, 6);
}

TEST_F(NodeTree, DumpFiltersShowWhatEachWalkerReaches) {
  TSimpleNode* a = Add("a");
  Add("a1", a)->SetProperty("TICKED", "0");
  TSimpleNode* b = Add("b");
  b->SetProperty("TICKED", "0");
  Add("b1", b);
  Add("c")->SetProperty("VISIBLE", "0");
  Add("d")->SetProperty("ENABLED", "0");
  struct Case {
    const char* word;
    const char* names;
  };
  // The mouse filters need a node that is both visible and enabled, KEYBUTTON needs enabled and
  // PAINT needs visible. TICK looks at TICKED alone, so the hidden c and the disabled d stay in,
  // while b1 drops out because its parent b is not ticked.
  const Case cases[] = {
      {"ALL", "a a1 b b1 c d "},      {"MOUSEWELL", "a a1 b b1 "}, {"KEYBUTTON", "a a1 b b1 c "},
      {"mousebutton", "a a1 b b1 "}, {"MOUSEMOVE", "a a1 b b1 "}, {"PAINT", "a a1 b b1 d "},
      {"TICK", "a c d "},
  };
  for (const Case& c : cases) {
    // The word is matched in any case. DumpFilterOf answers -1 for an unknown word, so the cast is
    // fit for known words only.
    iTools()->treeFilter = static_cast<uint8_t>(DumpFilterOf(c.word));
    std::ostringstream out;
    int counter = 0;
    root->DumpNode(out, 0, counter);
    std::string names;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      // Picks the name out of a line such as addControl("desktop->a",...): it starts after the
      // arrow and ends at the next quote.
      const size_t from = line.find("->") + 2;
      names += line.substr(from, line.find('"', from) - from) + " ";
    }
    EXPECT_EQ(names, c.names) << c.word;
  }
  EXPECT_EQ(DumpFilterOf("nothing"), -1);
  // The filter sits in the shared tools object, so it is put back for the tests that follow.
  iTools()->treeFilter = 0;
}

TEST_F(NodeTree, ReleaseRenamesAndReleasesTheSubtreeLastToFirst) {
  TSimpleNode* a = Add("a");
  TSimpleNode* x = Add("x", a);
  TSimpleNode* y = Add("y", a);
  a->Release();
  EXPECT_EQ(a->Name(), "_deleted_a");
  EXPECT_EQ(x->Name(), "_deleted_x");
  // The released children leave their parent at once, while a itself stays in the root's list
  // until it is freed.
  EXPECT_EQ(a->ChildCount(), 0);
  EXPECT_EQ(x->Parent(), nullptr);
  // a, x and y each wait in the queue; a second Release must neither add to it nor put another
  // prefix on the name.
  ASSERT_EQ(DestroyManager().Count(), 3u);
  a->Release();  // harmless
  EXPECT_EQ(a->Name(), "_deleted_a");
  EXPECT_EQ(DestroyManager().Count(), 3u);
  (void)y;
  // Freed, the node leaves its parent's list.
  EXPECT_EQ(root->ChildCount(), 1);
  DestroyManager().Process();
  EXPECT_EQ(root->ChildCount(), 0);

  // DeleteChild takes the node out at once.
  Add("gone");
  root->DeleteChild("gone");
  // Checked before the queue is processed, to show that DeleteChild does not wait for the node to
  // be freed as Release does.
  EXPECT_EQ(root->ChildCount(), 0);
  DestroyManager().Process();
}

TEST_F(NodeTree, NameCacheKeepsTwentyAndForgetsFreedNodes) {
  THashEngine& cache = iTools()->NameCache();
  std::vector<TSimpleNode*> nodes;
  // One node more than the cache holds, with new entries going to the front.
  for (int i = 0; i < 21; ++i) {
    nodes.push_back(Add("n" + std::to_string(i)));
    cache.Add(nodes.back());
  }
  ASSERT_EQ(cache.Entries().size(), 20u);
  EXPECT_EQ(cache.Find("n0"), nullptr);  // the 21st pushed the oldest out
  EXPECT_EQ(cache.Entries()[0], nodes[20]);
  // A hit is swapped with the front entry, not moved.
  EXPECT_EQ(cache.Find("n5"), nodes[5]);
  EXPECT_EQ(cache.Entries()[0], nodes[5]);
  // After 21 additions n5 stood at index 20 - 5 = 15. The hit swaps it with n20, the front entry,
  // so n20 lands at 15 and the others stay where they were.
  EXPECT_EQ(cache.Entries()[15], nodes[20]);
  nodes[5]->Release();
  // Release alone just queues the node; freeing it here is what must take it out of the cache, or
  // the cache would keep a dangling pointer.
  DestroyManager().Process();
  EXPECT_EQ(cache.Entries().size(), 19u);
  EXPECT_EQ(cache.Find("_deleted_n5"), nullptr);
  // Compares addresses only, as the freed node must not be read.
  for (TSimpleNode* n : cache.Entries()) EXPECT_NE(n, nodes[5]);
}

}  // namespace

namespace {

// A pattern a script deletes after nodes were copied from it: the copies
// answer an empty pattern, their dump names none, and a script's call of
// the pattern's handler finds none.
TEST_F(NodeTree, APatternAScriptDeletedIsNoPatternOfItsCopiesAnyMore) {
  TSimpleNode* pattern = Add("btnPattern");
  pattern->SetProperty("ONMOUSEDOWN", "x = 1");
  TSimpleNode* copy = root->CreateChild("TMegaButton", "btnPattern");
  copy->SetName("ok");
  pattern->Release();
  DestroyManager().Process();  // the pattern is freed
  // The copy holds a pointer to its pattern, which has to be cleared when the pattern is freed.
  EXPECT_EQ(copy->Pattern(), nullptr);
  std::string v = "?";
  // The read must give an empty text without any report; the "?" set before shows that it was
  // really written.
  EXPECT_EQ(Reports([&] { copy->GetProperty("PATTERN", v); }), std::vector<std::string>{});
  EXPECT_EQ(v, "");
  std::ostringstream dump;
  int counter = 0;
  // Level 1 is used because the root, dumped at level 0, writes no line of its own, and the copy's
  // own line is where a pattern would be named.
  copy->DumpNode(dump, 1, counter);
  EXPECT_EQ(dump.str().find("btnPattern"), std::string::npos) << dump.str();
}

}  // namespace
