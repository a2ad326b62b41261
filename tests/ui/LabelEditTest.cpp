// Label nodes laid out through the text layer (a font of fixed advances) and
// edit nodes driven by key sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/NodeTestSupport.h"
#include "tests/ui/TextTestSupport.h"
#include "ui/IE_EditNode.h"

namespace {

// Lays out, draws and edits text nodes hung under a test tree's root, with a text layer that
// queues the lines it is given. Properties decide a node's lines, which Lines() answers without a
// draw, while tops and colours are read from the layer after one. The edit tests set the text,
// switch EDIT on, press scan codes and read the text back with the caret shown in it as '|'.
// Scripts run in the tree's Lua machine, and held modifiers live in the desktop, so a test that
// sets them puts them back.
class LabelEdit : public uitest::NodeTree {
 protected:
  TLabelNode* Label(const std::string& name, const std::string& cls = "TLabelNode") {
    // The cast is unchecked, so cls must name a class derived from TLabelNode; callers that ask
    // for "TEditNode" cast down once more.
    TSimpleNode* n = root->CreateChild(cls, "");
    n->SetName(name);
    return static_cast<TLabelNode*>(n);
  }
  // The queued lines' texts and tops after one draw of the node.
  std::vector<std::pair<std::u16string, int32_t>> Drawn(TLabelNode* n) {
    // The layer keeps its lines between draws, so without this a second call in a test would
    // answer the earlier draw's lines too.
    text.layer->Clear();
    n->Draw();
    std::vector<std::pair<std::u16string, int32_t>> r;
    for (const TALine& l : text.layer->Lines()) r.emplace_back(l.text, l.y);
    return r;
  }
  uitest::TTestTextLayer text;
};

TEST_F(LabelEdit, ParagraphsSitOnTheBottomEdgeWithBottomAlignment) {
  TLabelNode* n = Label("lbl");
  for (auto [k, v] : {std::pair{"WIDTH", "200"}, {"HEIGHT", "100"}, {"TEXTWIDTH", "200"}, {"TEXTHEIGHT", "100"},
                      {"TEXTCOLOR", "FFFFFF"}, {"TEXT", "One#RTwo"}})
    n->SetProperty(k, v);
  // "#R" ends a paragraph and is not part of either line's text.
  EXPECT_EQ(n->Lines(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(Drawn(n), (std::vector<std::pair<std::u16string, int32_t>>{{u"One", 0}, {u"Two", 14}}));
  n->SetProperty("TEXTVERTALIGN", "bottom");
  // Line height 12 + 2: the second line ends on the bottom edge, 100.
  EXPECT_EQ(Drawn(n), (std::vector<std::pair<std::u16string, int32_t>>{{u"One", 72}, {u"Two", 86}}));
  // Two lines of 14 take 28 of the 100, which leaves 72; half of that, 36, goes above the first
  // line, and the second sits 14 lower at 50.
  n->SetProperty("TEXTVERTALIGN", "CENTER");
  EXPECT_EQ(Drawn(n), (std::vector<std::pair<std::u16string, int32_t>>{{u"One", 36}, {u"Two", 50}}));
}

// No word fits in width 0, and the break comes before each word, the first included, which is why
// the list opens with an empty line. A word keeps the space after it.
TEST_F(LabelEdit, WrapAtWidthZeroGivesEveryWordItsOwnLine) {
  TLabelNode* n = Label("lbl");
  n->SetProperty("TEXTWRAP", "1");
  n->SetProperty("TEXT", "aa bb cc");
  EXPECT_EQ(n->Lines(), (std::vector<std::string>{"", "aa ", "bb ", "cc"}));
  // The two words fill the 50 exactly, so a line as wide as the limit still counts as fitting.
  n->SetProperty("TEXTWIDTH", "50");  // a change lays out again: 25 + 25 fit
  EXPECT_EQ(n->Lines(), (std::vector<std::string>{"aa bb ", "cc"}));
}

TEST_F(LabelEdit, ScrollingStaysInsideTheLines) {
  TLabelNode* n = Label("lbl");
  n->SetProperty("TEXTWIDTH", "100");
  n->SetProperty("TEXTHEIGHT", "14");  // one visible line
  n->SetProperty("TEXTCOLOR", "FFFFFF");
  // Both spellings of the break, "#R" and "#r", split the text, giving three lines.
  n->SetProperty("TEXT", "a#Rb#rc");
  ASSERT_EQ(n->LineCount(), 3);
  EXPECT_EQ(n->VisibleLineCount(), 1);
  // With 3 lines and 1 visible the furthest scroll is 3 - 1 = 2, so the third step down changes
  // nothing.
  const int expected[] = {1, 2, 2};
  for (int e : expected) {
    n->RunMethod("SCROLLDOWN");
    EXPECT_EQ(n->Scroll(), e);
  }
  EXPECT_EQ(Drawn(n), (std::vector<std::pair<std::u16string, int32_t>>{{u"c", 0}}));
  // One step more than the scroll of 2 needs, to show that it stops at 0.
  for (int i = 0; i < 3; ++i) n->RunMethod("SCROLLUP");
  EXPECT_EQ(n->Scroll(), 0);
}

TEST_F(LabelEdit, TextAlphaFollowsOpacityAndUnknownWordsAreFaults) {
  TLabelNode* n = Label("lbl");
  n->SetProperty("TEXTWIDTH", "100");
  n->SetProperty("TEXTHEIGHT", "100");
  n->SetProperty("TEXTCOLOR", "FF102030");
  n->SetProperty("TEXT", "x");
  n->SetProperty("OPACITYTYPE", "SELF");
  n->SetProperty("OPACITY", "50");
  // Only the queueing matters here: the lines stay in the layer after the call, where colour,
  // style and shadow can be read as well.
  Drawn(n);
  ASSERT_EQ(text.layer->Lines().size(), 1u);
  EXPECT_EQ(text.layer->Lines()[0].colour, 0x80102030u);  // round(0.5 x 255), halves to even
  EXPECT_EQ(text.layer->Lines()[0].style, 1);              // shadow by default
  EXPECT_EQ(text.layer->Lines()[0].shadow, 0x99000000u);
  // "middle" is a value of none of the three properties; the report repeats it as it was written.
  for (const char* key : {"TEXTALIGN", "TEXTVERTALIGN", "TEXTSTYLE"}) {
    const std::string r = uitest::FirstReport([&] { n->SetProperty(key, "middle"); });
    EXPECT_EQ(r, std::string("TLabelNode.SetProperty fault: control - lbl, property - ") + key + ", value - middle");
  }
}

// One editing run: the text before editing, the scan codes pressed in order, and the text expected
// while the node is still editing, with '|' at the caret.
struct KeyCase {
  const char* start;
  std::vector<int> keys;
  const char* shown;
};

TEST_F(LabelEdit, EditKeysMoveTheMarkAndEditTheText) {
  // Scan codes: 30 a, 32 d, 14 BACKSPACE, 203 LEFT, 205 RIGHT, 211 DELETE, 199 HOME, 207 END.
  const KeyCase cases[] = {
      {"abc", {}, "abc|"},
      {"abc", {32}, "abcd|"},
      {"abc", {32, 14}, "abc|"},
      {"abc", {203, 203}, "a|bc"},
      {"abc", {203, 203, 211}, "a|c"},
      {"abc", {199}, "|abc"},
      {"abc", {199, 207}, "abc|"},
      {"abc", {205}, "abc|"},                // already at the end
      {"abc", {199, 14}, "|abc"},            // nothing before the mark
      {"abc", {211}, "abc|"},                // nothing after it
      {"abc", {203, 32}, "abdc|"},           // before the following character, the mark after it
      {"abc", {203, 32, 14}, "abd|"},        // the caret stays on the mark it moved
      {"abcdefghijklmnopqrs", {32}, "abcdefghijklmnopqrs|"},  // 19 and the mark: full
      {"abcdefghijklmnopqr", {32, 32}, "abcdefghijklmnopqrd|"},
      {"abc", {57}, "abc |"},                // space
      {"abc", {59}, "abc|"},                 // F1 types nothing
  };
  for (const KeyCase& c : cases) {
    // Each case gets a new node, released at its end, so no caret or text carries over.
    auto* n = static_cast<TEditNode*>(Label("ed", "TEditNode"));
    n->SetProperty("TEXT", c.start);
    // Switching EDIT on puts the mark after the last character, as the case without keys shows, so
    // the text has to be set first.
    n->SetProperty("EDIT", "1");
    // While editing, the node takes each of these keys, even one that changes nothing, such as F1
    // or BACKSPACE at the start.
    for (int k : c.keys) EXPECT_TRUE(n->OnKeyDown(k));
    EXPECT_EQ(n->GetText(), c.shown) << c.start << " " << c.keys.size();
    // The mark is part of what GetText answers, so leaving edit mode has to take it out again.
    n->SetProperty("EDIT", "0");
    EXPECT_EQ(n->GetText().find('|'), std::string::npos) << c.start << " " << c.keys.size();
    n->Release();
  }
}

TEST_F(LabelEdit, ShiftTypesCapitals) {
  auto* n = static_cast<TEditNode*>(Label("ed", "TEditNode"));
  n->SetProperty("EDIT", "1");
  // The modifiers are read from the desktop at the moment of the key press: the same code 30 types
  // "A" with these bits held and "a" without.
  Desktop()->keyModifiers = 64;
  n->OnKeyDown(30);
  Desktop()->keyModifiers = 0;
  n->OnKeyDown(30);
  EXPECT_EQ(n->GetText(), "Aa|");
}

TEST_F(LabelEdit, EnterHandsTheTypedTextToLuaIntact) {
  auto* n = static_cast<TEditNode*>(Label("ed", "TEditNode"));
  // A double quote, a backslash and an apostrophe would each break the text if it were pasted into
  // a script as a quoted literal.
  n->SetProperty("TEXT", "a\"b\\c'");
  n->SetProperty("EDIT", "1");
  // EditText holds the typed text without the mark, and slf the name of the node.
  n->SetProperty("ONENTER", "got = EditText; who = slf");
  bool handled = false;
  n->SetEnterHandler([&] { handled = true; });
  n->OnKeyDown(28);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Eval("got"), "a\"b\\c'");
  EXPECT_EQ(Eval("who"), "ed");
  EXPECT_EQ(n->GetText(), "a\"b\\c'|");  // the mark is back
  // A typed statement stays text.
  n->SetProperty("TEXT", "\"; hacked=1; --");
  // The method runs the same script as the key does. Editing is still on, yet the mark does not
  // reach Lua.
  n->RunMethod("ENTER");
  EXPECT_EQ(Eval("got"), "\"; hacked=1; --");
  EXPECT_EQ(Eval("tostring(hacked)"), "nil");
  // Escape runs its own script; an empty enter script runs nothing.
  n->SetProperty("ONESC", "esc = EditText");
  n->OnKeyDown(1);
  EXPECT_EQ(Eval("esc"), "\"; hacked=1; --");
  n->SetProperty("ONENTER", "");
  // Clears the value left by the earlier runs, which would otherwise look as if the empty script
  // had run.
  Lua("got = nil");
  n->OnKeyDown(156);
  EXPECT_EQ(Eval("tostring(got)"), "nil");
}

TEST_F(LabelEdit, NotEditingKeysGoToTheHotKey) {
  auto* n = static_cast<TEditNode*>(Label("ed", "TEditNode"));
  n->SetProperty("TEXT", "abc");
  // False tells the caller that the key was not taken; the text stays as it was, and a caret of -1
  // means there is no mark.
  EXPECT_FALSE(n->OnKeyDown(32));
  EXPECT_EQ(n->GetText(), "abc");
  EXPECT_EQ(n->Caret(), -1);
}

TEST_F(LabelEdit, ATypedAtSignDoesNotEndTheGame) {
  auto* n = static_cast<TEditNode*>(Label("ed", "TEditNode"));
  // Reports collects the fault, so the test can go on to see that only the '@' was dropped and the
  // rest of the text kept.
  std::vector<std::string> r = vltest::Reports([&] { n->SetProperty("TEXT", "me@home"); });
  EXPECT_EQ(r.size(), 1u);
  EXPECT_EQ(n->GetText(), "mehome");
}

TEST_F(LabelEdit, MegaButtonAndTestPointHaveEveryProperty) {
  for (const char* cls : {"TMegaButton", "TTestPoint"}) {
    TLabelNode* n = Label("mb", cls);
    EXPECT_STREQ(n->ClassName(), cls);
    // An empty first report means the property was accepted. The lambda copies k and v by name
    // because C++17 does not let a lambda capture structured bindings directly.
    for (auto [k, v] : {std::pair{"LEFT", "5"}, {"COLOR", "FF0000"}, {"IMAGECOLOR", "FFFFFF"}, {"TEXT", "x"},
                        {"EDIT", "1"}, {"ONENTER", "a=1"}, {"OPACITY", "50"}})
      EXPECT_EQ(uitest::FirstReport([&, k = k, v = v] { n->SetProperty(k, v); }), "") << cls << " " << k;
    n->Release();
  }
  // The test point without a bullet in the scene hides at (-500, -300).
  TLabelNode* tp = Label("tp", "TTestPoint");
  // The node's corner lies 5 units left of and above the hiding point: -500 - 5 = -505 and -300 -
  // 5 = -305.
  tp->Tick(10);
  EXPECT_EQ(tp->Left(), -505);
  EXPECT_EQ(tp->Top(), -305);
  EXPECT_EQ(tp->GetText(), "0   0");
}

}  // namespace
