// The timed widgets: a title fades in, holds and fades out; a type node
// types its text after its fade-in; the noise generator shows one picture
// per tick at its level and splashes.
#include <sstream>

#include "NodeTestSupport.h"
#include "ui/IE_TitleNode.h"

namespace {
using uitest::NodeTree;
using uitest::Reports;

// A title that notes the order in which titles are shown.
class TNotingTitle : public TTitleNode {
 public:
  void Show() override {
    order += Name() + " ";
    TTitleNode::Show();
  }
  static inline std::string order;
};

// The state of a title after a tick: opacity in percent, shown, ticked.
std::string State(TTitleNode* t) {
  std::ostringstream s;
  s << static_cast<int>(t->Opacity() * 100 + 0.5f) << (t->Visible() ? " shown" : " hidden")
    << (t->Ticked() ? " ticked" : "");
  return s.str();
}

TEST_F(NodeTree, ATitleFadesInHoldsFadesOutAndStopsTicking) {
  struct Row {
    int ms;  // the tick that ends here
    const char* state;
  };
  // Defaults: no pause, 100 ms fade-in, 800 ms hold, 100 ms fade-out. The
  // tick that ends the hold moves the fade-out by its whole length.
  const Row defaults[] = {{50, "50 shown ticked"},   {100, "100 shown ticked"}, {150, "100 shown ticked"},
                          {850, "100 shown ticked"}, {900, "50 shown ticked"},  {950, "0 hidden"},
                          {1000, "0 hidden"}};
  const Row delayed[] = {{100, "0 shown ticked"},    {200, "50 shown ticked"}, {250, "100 shown ticked"},
                         {550, "100 shown ticked"},  {600, "75 shown ticked"}, {750, "0 hidden"}};
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> props;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"the defaults", {}, {std::begin(defaults), std::end(defaults)}},
      {"a pause, a longer fade-out and a shorter hold",
       {{"ACTIVATIONTIME", "200"}, {"SHOWTIME", "350"}, {"FADEOUTTIME", "200"}},
       {std::begin(delayed), std::end(delayed)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* title = Add<TTitleNode>("title");
    title->SetProperty("ONFADEOUTCOMPLETE", Log("out"));
    for (auto [k, v] : c.props) title->SetProperty(k, v);
    title->RunMethod("SHOW");
    EXPECT_EQ(State(title), "0 shown ticked");
    int now = 0;
    for (const Row& row : c.rows) {
      while (now < row.ms) root->TickWalk(50), now += 50;
      EXPECT_EQ(State(title), row.state) << "at " << row.ms << " ms";
    }
    EXPECT_EQ(TakeLog(), "out;");
    EXPECT_EQ(title->OpacityType(), OPACITY_PARENT);
    root->DeleteChild("title");
  }
}

TEST_F(NodeTree, ATitleShowsItsTitleChildrenLastToFirst) {
  TNotingTitle::order.clear();
  auto* title = Add<TNotingTitle>("top");
  Add<TNotingTitle>("first", title);
  Add<TScriptNode>("plain", title);
  Add<TNotingTitle>("last", title);
  title->RunMethod("SHOW");
  EXPECT_EQ(TNotingTitle::order, "top last first ");
  std::string empty = "?";
  title->GetProperty("--", empty);
  EXPECT_EQ(empty, "");
}

TEST_F(NodeTree, ATypeNodeTypesItsTextAfterItsFadeIn) {
  struct Case {
    const char* typeTime;
    std::vector<const char*> texts;  // after each 100 ms tick
  };
  const Case cases[] = {
      // The fade-in ends at 100 ms; a character every 100 ms after it.
      {"100", {"", "H", "He", "Hel", "Hell", "Hello", "Hello"}},
      {"0", {"", "Hello", "Hello"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeTime);
    auto* type = Add<TTypeNode>("type");
    type->SetProperty("TEXT", "Hello");
    type->SetProperty("TYPETIME", c.typeTime);
    EXPECT_EQ(type->GetText(), "");  // TEXT is what will be typed
    type->RunMethod("SHOW");
    for (const char* text : c.texts) {
      root->TickWalk(100);
      EXPECT_EQ(type->GetText(), text);
    }
    EXPECT_FALSE(type->Typing());
    root->DeleteChild("type");
  }
}

TEST_F(NodeTree, TheNoiseGeneratorShowsOnePictureATickAndSplashes) {
  auto* noise = Add<TNoiseGenerator>("noise");
  TImageNode* pictures[3];
  for (int i = 0; i < 3; ++i) pictures[i] = Add<TImageNode>("n" + std::to_string(i), noise);
  // The index moves before the first show.
  std::string shown;
  for (int tick = 0; tick < 4; ++tick) {
    noise->TickWalk(100);
    for (int i = 0; i < 3; ++i)
      if (pictures[i]->Visible()) shown += std::to_string(i);
  }
  EXPECT_EQ(shown, "1201");

  struct Step {
    const char* action;  // "KEY=value", a method, or "t" for a 100 ms tick
    const char* level;   // NOISELEVEL read back
    uint32_t alpha;      // the pictures' image alpha byte
  };
  const Step steps[] = {
      {"SPLASHTIME=200", "5", 0},
      // A level past 100 is kept as written; the pictures get full alpha.
      {"NOISELEVEL=150", "150", 255},
      {"SPLASH", "100", 255},
      {"t", "100", 255},
      // The splash ends: back to the basic level (5 % of 255 is 12.75).
      {"t", "5", 13},
      {"NOISELEVEL=40", "40", 102},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    const std::string a = s.action;
    if (a == "t")
      noise->TickWalk(100);
    else if (size_t eq = a.find('='); eq != std::string::npos)
      noise->SetProperty(a.substr(0, eq), a.substr(eq + 1));
    else
      noise->RunMethod(a);
    std::string level;
    noise->GetProperty("NOISELEVEL", level);
    EXPECT_EQ(level, s.level);
    for (TImageNode* p : pictures) EXPECT_EQ(p->ImageColour() >> 24, s.alpha);
  }
  EXPECT_EQ(Reports([&] { noise->SetProperty("SPLASHTIME", "soon"); }),
            std::vector<std::string>{
                "TNoiseGenerator.SetProperty fault: control - noise, property - SPLASHTIME, value - soon"});
}

}  // namespace
