// Variators animate one number of another control: the curves, the delay,
// repeats and reversal, pause, the completion script, the follow-on
// variator, the colour classes and the faults of bad properties.
#include <functional>
#include <sstream>
#include <vector>

#include "NodeTestSupport.h"
#include "core/VarManager.h"
#include "core/eClassManager.h"
#include "game/ge_camera.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_Variator.h"

namespace {
using uitest::NodeTree;
using uitest::Reports;

// Drives variators by script properties and methods and reads what they write into other objects,
// mostly the label box. Make creates a variator by class name and sets it up, Run plays a list of
// steps on it, and the tests compare positions, colours, log text or fault reports. Time passes
// only through TickWalk on the root, so expected values follow from the milliseconds a test hands
// out. SetUp registers the node classes before any test asks for one by name.
class Variators : public NodeTree {
 public:
  void SetUp() override {
    NodeTree::SetUp();
    RegisterNodeClasses();
    box = Add<TLabelNode>("box");
  }
  // A variator of the class under the root, animating "box", with the
  // properties given as key, value pairs.
  TVariator* Make(const std::string& cls, const std::vector<std::string>& props, const std::string& name = "v",
                  TSimpleNode* parent = nullptr) {
    // The name is set before the properties, so a fault raised by one of them can name the
    // variator. CONTROL comes before the caller's pairs, which may therefore replace it.
    auto* v = dynamic_cast<TVariator*>((parent ? parent : root)->CreateChild(cls, ""));
    v->SetName(name);
    v->SetProperty("CONTROL", "box");
    // A last key without a value is ignored, since the loop needs both halves of a pair.
    for (size_t i = 0; i + 1 < props.size(); i += 2) v->SetProperty(props[i], props[i + 1]);
    return v;
  }
  // Runs the steps: "t" ticks the tree by dt and notes the box's left edge;
  // any other word is a method or "KEY=value" of the variator.
  std::string Run(TVariator* v, const std::string& steps, int dt) {
    std::istringstream in(steps);
    std::string word, lefts;
    while (in >> word) {
      if (word == "t") {
        root->TickWalk(dt);
        // Each number is followed by a space, the last one too, which is why the expected strings
        // end in a space.
        lefts += std::to_string(box->Left()) + " ";
      } else if (size_t eq = word.find('='); eq != std::string::npos) {
        // The split is at the first equals sign, so PAUSE=1 sets property PAUSE to 1, while a word
        // without the sign, such as STARTVAR, runs as a method.
        v->SetProperty(word.substr(0, eq), word.substr(eq + 1));
      } else {
        v->RunMethod(word);
      }
    }
    return lefts;
  }
  TLabelNode* box = nullptr;
};

TEST_F(Variators, ALeftVariatorMovesItsControlAlongItsCurveAndTiming) {
  struct Case {
    const char* what;
    std::vector<std::string> props;
    int dt;
    const char* steps;
    const char* lefts;
    bool ticked;        // still running at the end
    const char* log;    // what the completion script wrote
  };
  // The script adds done; to the log when the variator completes, so an endless repeat must leave
  // the log empty and three repeats must write it once.
  const std::string done = Log("done");
  const Case cases[] = {
      {"10 pixels per tick, stopping at 100",
       {"TIME", "1000", "ONVARCOMPLETE", done}, 100, "STARTVAR t t t t t t t t t t t",
       "10 20 30 40 50 60 70 80 90 100 100 ", false, "done;"},
      {"three runs, the second backwards", {"TIME", "200", "REPEAT", "3", "REVERSE", "1", "ONVARCOMPLETE", done},
       100, "STARTVAR t t t t t t t", "50 100 50 0 50 100 100 ", false, "done;"},
      {"REPEAT 0 runs on without end", {"TIME", "200", "REPEAT", "0", "ONVARCOMPLETE", done}, 100,
       "STARTVAR t t t t t t t", "50 100 50 100 50 100 50 ", true, ""},
      {"the activation time leaves the control as it was", {"TIME", "1000", "ACTIVATIONTIME", "500"}, 100,
       "STARTVAR t t t t t t t", "7 7 7 7 7 10 20 ", true, ""},
      {"SIN swings out and comes back to the begin value", {"TIME", "400", "FUNCTION", "sin"}, 100,
       "STARTVAR t t t t", "100 0 -100 0 ", false, ""},
      {"SQR", {"TIME", "1000", "FUNCTION", "SQR"}, 500, "STARTVAR t t", "25 100 ", false, ""},
      {"SQRT", {"TIME", "1000", "FUNCTION", "Sqrt"}, 250, "STARTVAR t t", "50 71 ", true, ""},
      // 3510 t^8.163 e^(-8.163 t): 0.2067 at a half, 1.0004 at the end.
      {"LAMBDA", {"TIME", "1000", "FUNCTION", "LAMBDA"}, 500, "STARTVAR t t", "21 100 ", false, ""},
      {"PAUSE freezes the run and resumes it where it stopped", {"TIME", "1000"}, 100,
       "STARTVAR t PAUSE=1 t t PAUSE=0 t", "10 10 10 20 ", true, ""},
      {"STOPVAR then PAUSE 0 does not resume", {"TIME", "1000"}, 100, "STARTVAR t PAUSE=1 STOPVAR PAUSE=0 t t",
       "10 10 10 ", false, ""},
      {"STARTVAR again starts from the begin value", {"TIME", "1000"}, 100, "STARTVAR t t t STARTVAR t",
       "10 20 30 10 ", true, ""},
      {"TIME 0 ends the run at once at the end value", {"TIME", "0", "ONVARCOMPLETE", done}, 100, "STARTVAR t t",
       "100 100 ", false, "done;"},
      {"TIME 0 runs backwards to the begin value", {"TIME", "0", "REPEAT", "2", "REVERSE", "1"}, 100,
       "STARTVAR t t t", "100 0 0 ", false, ""},
      {"a variator that is not started does nothing", {"TIME", "100"}, 100, "t t", "7 7 ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The curves in the table do not produce 7, so a 7 in the result shows that the variator has
    // not written to the box yet. It also wipes the position left by the previous row.
    box->SetLeft(7);
    TVariator* v = Make("TVarLeft", c.props);
    EXPECT_EQ(Run(v, c.steps, c.dt), c.lefts);
    EXPECT_EQ(v->Ticked(), c.ticked);
    EXPECT_EQ(TakeLog(), c.log);
    // Some rows end with the variator still running. Removing it keeps it from moving the box in
    // the next row and leaves the name v free.
    root->DeleteChild("v");
  }
}

// With TIME 0 the first tick already writes ENDVALUE, so one short tick is enough for each class.
// Opacity 40 is read back as 0.4 and angle 1500 as 1.5, which shows the scaling between property
// and control.
TEST_F(Variators, EachClassWritesItsPropertyOfTheControl) {
  struct Case {
    const char* cls;
    const char* end;
    std::function<std::string(TLabelNode*)> read;
    const char* expected;
  };
  // Turning numbers into text lets integer and float properties share one table; floats come out
  // with six decimals, as in 0.400000.
  auto num = [](auto v) { return std::to_string(v); };
  const Case cases[] = {
      {"TVarLeft", "-40", [&](TLabelNode* n) { return num(n->Left()); }, "-40"},
      {"TVarTop", "33", [&](TLabelNode* n) { return num(n->Top()); }, "33"},
      {"TVarWidth", "250", [&](TLabelNode* n) { return num(n->Width()); }, "250"},
      {"TVarHeight", "48", [&](TLabelNode* n) { return num(n->Height()); }, "48"},
      // Opacity in percent, the angle in thousandths of a radian.
      {"TVarOpacity", "40", [&](TLabelNode* n) { return num(n->Opacity()); }, "0.400000"},
      {"TVarAngle", "1500", [&](TLabelNode* n) { return num(n->Angle()); }, "1.500000"},
      {"TVarImageLeft", "5", [&](TLabelNode* n) { return num(n->ImageLeft()); }, "5"},
      {"TVarImageTop", "6", [&](TLabelNode* n) { return num(n->ImageTop()); }, "6"},
      {"TVarImageWidth", "64", [&](TLabelNode* n) { return num(n->ImageWidth()); }, "64"},
      {"TVarImageHeight", "32", [&](TLabelNode* n) { return num(n->ImageHeight()); }, "32"},
      {"TVarFontSize", "18", [&](TLabelNode* n) { return num(n->FontSize()); }, "18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    TVariator* v = Make(c.cls, {"BEGINVALUE", "0", "ENDVALUE", c.end, "TIME", "0"});
    EXPECT_STREQ(v->ClassName(), c.cls);
    v->RunMethod("STARTVAR");
    root->TickWalk(10);
    EXPECT_EQ(c.read(box), c.expected);
    root->DeleteChild("v");
  }
}

// Each byte of the colour is mixed on its own, alpha included. For the text colour at 250 of 1000
// ms, every channel goes from 255 towards 0 and stands at 191.25, which is 0xBF.
TEST_F(Variators, ColourVariatorsMixEachChannelOfHexadecimalEnds) {
  struct Case {
    const char* cls;
    const char* begin;
    const char* end;
    int ms;  // of 1000
    uint32_t (*read)(TLabelNode*);
    uint32_t expected;
  };
  const Case cases[] = {
      // Half way: 0xFF * 0.5 = 127.5, rounded to even 128.
      {"TVarColor", "FF000000", "FFFF8000", 500, [](TLabelNode* n) { return n->FillColor(); }, 0xFF804000},
      {"TVarFrameColor", "FF000000", "FFFF8000", 1000, [](TLabelNode* n) { return n->FrameColor(); }, 0xFFFF8000},
      // Six digits leave the alpha at 0.
      {"TVarImageColor", "00FF00", "FF00FF00", 500, [](TLabelNode* n) { return n->ImageColour(); }, 0x8000FF00},
      {"TVarTextColor", "FFFFFFFF", "00000000", 250, [](TLabelNode* n) { return n->TextColour(); }, 0xBFBFBFBF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    TVariator* v = Make(c.cls, {"BEGINVALUE", c.begin, "ENDVALUE", c.end, "TIME", "1000"});
    v->RunMethod("STARTVAR");
    root->TickWalk(c.ms);
    EXPECT_EQ(c.read(box), c.expected);
    std::string text;
    v->GetProperty("BEGINVALUE", text);
    // The colour reads back as eight digits even where it was written with six.
    EXPECT_EQ(text.size(), 8u);
    root->DeleteChild("v");
  }
}

// The expression is evaluated with vpr as the progress from 0 to 1. At half time the cube is
// 0.125, which over a range of 1000 gives 125. The name external is accepted in lower case and
// read back in capitals.
TEST_F(Variators, TheExternalCurveIsAScriptExpressionOfVpr) {
  Lua("function cube(t) return t * t * t end");
  TVariator* v = Make("TVarLeft", {"ENDVALUE", "1000", "TIME", "1000", "FUNCTION", "external", "EXTFUNC", "cube(vpr)"});
  std::string name;
  v->GetProperty("FUNCTION", name);
  EXPECT_EQ(name, "EXTERNAL");
  EXPECT_EQ(Run(v, "STARTVAR t t", 500), "125 1000 ");
}

TEST_F(Variators, TheFieldOfViewVariatorTurnsTheGameCamerasViewWithoutAControl) {
  SpVars().Put("cam.fov", 60.0f);
  TGameCamera camera;
  TGameCamera* saved = GameCamera();
  GameCamera() = &camera;
  camera.Init();
  // Made directly rather than through Make, because Make would set CONTROL and this class has to
  // work without one.
  auto* fov = dynamic_cast<TVariator*>(root->CreateChild("TVarFOV", ""));
  fov->SetName("fov");
  for (auto [k, v] : {std::pair{"BEGINVALUE", "60"}, {"ENDVALUE", "90"}, {"TIME", "1000"}}) fov->SetProperty(k, v);
  fov->RunMethod("STARTVAR");
  root->TickWalk(500);
  EXPECT_FLOAT_EQ(camera.GetFOV(), 75.0f);
  root->TickWalk(500);
  EXPECT_FLOAT_EQ(camera.GetFOV(), 90.0f);
  // The camera is a local object, so the global pointer must be put back before the test returns.
  // The checks above are EXPECT ones, which do not leave the function early, so this line is
  // reached.
  GameCamera() = saved;
}

TEST_F(Variators, TheNextVariatorStartsWhenTheFirstCompletes) {
  // The tree ticks last child first: the second comes after the first, so
  // it is not reached again in the walk that starts it.
  TVariator* first = Make("TVarLeft", {"TIME", "200"}, "first");
  // Created before NEXTVAR is set, because the name is looked up when the property is written, and
  // an unknown one is reported as a fault.
  TVariator* second = Make("TVarTop", {"ENDVALUE", "50", "TIME", "200"}, "second");
  first->SetProperty("NEXTVAR", "second");
  std::string next;
  first->GetProperty("NEXTVAR", next);
  EXPECT_EQ(next, "second");
  first->RunMethod("STARTVAR");
  // Left and top after each 100 ms tick. The second tick completes the first variator and starts
  // the second, whose top is still 0 then; 100 of its 200 ms later it stands at half of 50.
  const std::pair<int, int> expected[] = {{50, 0}, {100, 0}, {100, 25}, {100, 50}};
  for (auto [left, top] : expected) {
    root->TickWalk(100);
    EXPECT_EQ(box->Left(), left);
    EXPECT_EQ(box->Top(), top);
  }
  EXPECT_FALSE(first->Ticked());
  EXPECT_FALSE(second->Ticked());
}

TEST_F(Variators, BadPropertiesReportTheirFaults) {
  TSimpleNode* group = Add("group");
  Add<TScriptNode>("outside");
  struct Case {
    const char* key;
    const char* value;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"CONTROL", "nowhere", {"TVariator.SetControlName fault: control not found - nowhere, variation name - v"}},
      {"FUNCTION", "CUBIC", {"TVariator.SetFunctionName fault: unknow fuinction name - CUBIC, variation name - v"}},
      // The next variator is searched below the variator's parent only.
      {"NEXTVAR",
       "outside",
       {"TSimpleNode.ChildByName fault: incorect name: outside",
        "TVariator.SetNextVarName fault: unknow variation name - outside, variation name - v"}},
      {"TIME", "1.5", {"TVariator.SetProperty fault: control - v, property - TIME, value - 1.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Made outside the Reports call, so only faults of the one property under test are collected.
    // A fresh variator per row keeps a rejected value from affecting the next.
    TVariator* v = Make("TVarLeft", {}, "v", group);
    EXPECT_EQ(Reports([&] { v->SetProperty(c.key, c.value); }), c.reports);
    group->DeleteChild("v");
  }
  // Colour ends are parsed by the colour class itself, so the fault carries its name, unlike the
  // TIME fault above, which names TVariator.
  TVariator* colour = Make("TVarColor", {}, "v", group);
  EXPECT_EQ(Reports([&] { colour->SetProperty("ENDVALUE", "red"); }),
            std::vector<std::string>{"TVarColor.SetProperty fault: control - v, property - ENDVALUE, value - red"});
}

TEST_F(Variators, AFreedControlLeavesTheVariatorWithNothingToAnimate) {
  TVariator* v = Make("TVarLeft", {"TIME", "1000"});
  v->RunMethod("STARTVAR");
  root->TickWalk(100);
  root->DeleteChild("box");
  // Pending destruction is carried out here, before the link to the control is checked. From now
  // on the fixture's box pointer must not be used.
  DestroyManager().Process();
  EXPECT_EQ(v->Control(), nullptr);
  root->TickWalk(100);  // nothing to write into
  std::string control = "?";
  v->GetProperty("CONTROL", control);
  EXPECT_EQ(control, "");
}

TEST_F(Variators, APatternCopyKeepsTheSettingsAndAVarNodeStartsItsVariators) {
  TSimpleNode* vars = root->CreateChild("TVarNode", "");
  vars->SetName("vars");
  Make("TVarLeft", {"ENDVALUE", "60", "TIME", "300", "FUNCTION", "SQR", "REPEAT", "2", "REVERSE", "1"}, "pattern");
  // The second argument names the pattern to copy from, which sits under the root while the copy
  // goes under vars. The copy takes over CONTROL too, so it animates the same box without being
  // told.
  auto* copy = dynamic_cast<TVariator*>(vars->CreateChild("TVarLeft", "pattern"));
  ASSERT_NE(copy, nullptr);
  copy->SetName("copy");
  for (const char* key : {"CONTROL", "ENDVALUE", "TIME", "FUNCTION", "REPEAT", "REVERSE", "PAUSE"}) {
    std::string a, b;
    root->FindFromRoot("pattern", false)->GetProperty(key, a);
    copy->GetProperty(key, b);
    EXPECT_EQ(a, b) << key;
  }
  EXPECT_FALSE(copy->Visible());
  EXPECT_FALSE(copy->Enabled());
  // Started on the parent node, which passes the start on to the variators below it.
  dynamic_cast<TScriptNode*>(vars)->RunMethod("STARTVAR");
  root->TickWalk(300);
  // At 300 ms the first of two runs ends at 60. The backward run is still to come, so the copy
  // must keep ticking.
  EXPECT_EQ(box->Left(), 60);
  EXPECT_TRUE(copy->Ticked());
}

}  // namespace
