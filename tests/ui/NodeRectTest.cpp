// Rectangles and anchoring, opacity and fades, flashing, bound objects and
// transforms, polygon properties and the system colours.
#include <cmath>

#include "NodeTestSupport.h"
#include "core/Handles.h"
#include "game/ge_gameroot.h"
#include "game/ge_lists.h"
#include "game/ge_objects.h"
#include "ui/IE_PolygonNode.h"

namespace {
using uitest::FirstReport;
using uitest::NodeTree;
using uitest::Reports;

// A rectangle node that counts its invalidations.
class TCountingRect : public TRectNode {
 public:
  // Counts the call and still runs the base version, so a counted node goes on invalidating itself
  // and its descendants as a plain rectangle does.
  void Invalidate(bool recursive) override {
    ++invalidations;
    TRectNode::Invalidate(recursive);
  }
  int invalidations = 0;
};

TEST(ScaleRect, AnchorsFollowTheScreenWithTheOtherAxisFactor) {
  struct Case {
    int w, h;
    uint8_t xa, ya;
    RECT in, out;
  };
  // The rectangle is 100 x 100 around (350, 150), away from the screen centre, which shows that
  // CENTER treats the axes differently. In x the middle stays put and the half width grows: 350
  // less 66.7 gives 283. In y the distance to 384 is scaled: 384 - 284 * 1.25 = 29.
  const RECT r{300, 100, 400, 200};
  // NEAR scales an edge from 0, so x 300 becomes 300 * 1.333 = 400. FAR scales the distance to the
  // far side of the 1024 x 768 design size, not of the real screen: 1024 - 724 * 1.333 = 58.7
  // gives 59, and in y 768 - 668 * 1.25 = -67, which is left off the screen. An axis with
  // ANCHOR_NONE keeps its edges.
  const Case cases[] = {
      // 1024 x 768: every mode leaves the rectangle as it is.
      {1024, 768, ANCHOR_NEAR, ANCHOR_NEAR, r, r},
      {1024, 768, ANCHOR_FAR, ANCHOR_CENTER, r, r},
      {1024, 768, ANCHOR_CENTER, ANCHOR_FAR, r, r},
      // 1280 x 1024: kx 1.25, ky 1.333...; x uses ky, y uses kx.
      {1280, 1024, ANCHOR_NEAR, ANCHOR_NONE, r, {400, 100, 533, 200}},
      {1280, 1024, ANCHOR_FAR, ANCHOR_NONE, r, {59, 100, 192, 200}},
      {1280, 1024, ANCHOR_CENTER, ANCHOR_NONE, r, {283, 100, 417, 200}},
      {1280, 1024, ANCHOR_NONE, ANCHOR_NEAR, r, {300, 125, 400, 250}},
      {1280, 1024, ANCHOR_NONE, ANCHOR_FAR, r, {300, -67, 400, 58}},
      {1280, 1024, ANCHOR_NONE, ANCHOR_CENTER, r, {300, 29, 400, 154}},
      {1280, 1024, ANCHOR_NONE, ANCHOR_NONE, r, r},
      // The y centre mode is clamped to the screen.
      {1280, 1024, ANCHOR_NONE, ANCHOR_CENTER, {0, 10, 10, 760}, {0, 0, 10, 768}},
      // Halves round to even: 2.5 -> 2, 7.5 -> 8, -189.5 -> -190, -184.5 -> -184.
      {1280, 1024, ANCHOR_NONE, ANCHOR_NEAR, {0, 2, 10, 6}, {0, 2, 10, 8}},
      {1280, 1024, ANCHOR_NONE, ANCHOR_FAR, {0, 2, 10, 6}, {0, -190, 10, -184}},
  };
  for (const Case& c : cases) {
    // ScaleRect takes the ratios to the 1024 x 768 design size rather than the screen size itself;
    // the float divisors keep 1280 / 1024 from being cut to 1.
    const RECT o = ScaleRect(c.in, c.xa, c.ya, c.w / 1024.0f, c.h / 768.0f);
    // Comparing vectors puts all four edges into one check, so a failure prints the whole
    // rectangle.
    EXPECT_EQ((std::vector<int>{o.left, o.top, o.right, o.bottom}),
              (std::vector<int>{c.out.left, c.out.top, c.out.right, c.out.bottom}))
        << c.w << "x" << c.h << " anchors " << int(c.xa) << "," << int(c.ya);
  }
}

// Two counting rectangles, one inside the other, show that a child's position is relative to its
// parent and that a change of the parent is passed down once.
TEST_F(NodeTree, RectanglesNestHitTestHalfOpenAndInvalidateOnlyOnAChange) {
  auto* parent = Add<TCountingRect>("parent");
  auto* child = Add<TCountingRect>("child", parent);
  parent->SetProperty("LEFT", "50");
  child->SetProperty("LEFT", "100");
  child->SetProperty("TOP", "20");
  child->SetProperty("WIDTH", "30");
  child->SetProperty("HEIGHT", "10");
  EXPECT_EQ(child->AbsoluteRect().left, 150);
  // Moving the parent moves the child's absolute edges without touching the child's own LEFT: 60 +
  // 100 = 160, and 30 more for the right edge.
  parent->SetProperty("LEFT", "60");
  EXPECT_EQ(child->AbsoluteRect().left, 160);
  EXPECT_EQ(child->AbsoluteRect().right, 190);

  // The set-up above has already caused invalidations, so the checks compare with this count and
  // not with zero.
  const int before = child->invalidations;
  child->SetProperty("LEFT", "100");  // unchanged
  EXPECT_EQ(child->invalidations, before);
  // This also moves the child's absolute top from 20 to 21, which the hit test rows below depend
  // on.
  parent->SetProperty("TOP", "1");  // reaches the rectangle descendants
  EXPECT_EQ(child->invalidations, before + 1);

  struct Case {
    int x, y;
    bool inside;
  };
  // The child now spans 160..190 x 21..31; right and bottom edges are outside.
  const Case cases[] = {{160, 21, true},  {189, 30, true},  {190, 25, false},
                        {175, 31, false}, {159, 25, false}, {175, 20, false}};
  // HitTest takes no point; it reads the cursor position kept on the desktop, so that has to be
  // set before each call.
  for (const Case& c : cases) {
    Desktop()->cursorX = c.x;
    Desktop()->cursorY = c.y;
    EXPECT_EQ(child->HitTest(), c.inside) << c.x << "," << c.y;
  }

  std::string v;
  child->GetProperty("WIDTH", v);
  EXPECT_EQ(v, "30");
  // A value that is no whole number is reported with the control's name, the property and the text
  // as given.
  EXPECT_EQ(FirstReport([&] { child->SetProperty("LEFT", "x1"); }),
            "TRectNode.SetProperty fault: control - child, property - LEFT, value - x1");
}

// Scripts may give any 32-bit LEFT, TOP, WIDTH and HEIGHT: edges past the
// 32-bit limits stay at them (the sums used to overflow), nested or scaled.
TEST_F(NodeTree, EdgesNearThe32BitLimitsStayAtTheLimits) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  auto* parent = Add<TRectNode>("parent");
  auto* child = Add<TRectNode>("child", parent);
  struct Case {
    const char *parentLeft, *left, *width;
    int32_t absLeft, absRight;
  };
  // The last row tells when the limit is applied. The right edge is -100 - 2147483600 + 50 =
  // -2147483650, below the minimum, so it stops there. Had the left edge been limited first and
  // the width added afterwards, the right edge would come out as -2147483598.
  const Case cases[] = {
      {"0", "2147483647", "2147483647", kMax, kMax},
      {"0", "2147483600", "100", 2147483600, kMax},
      {"2147483647", "2147483647", "10", kMax, kMax},
      {"-2147483648", "-2147483648", "-1", kMin, kMin},
      {"-100", "-2147483600", "50", kMin, kMin},
  };
  // The same two nodes serve all rows, so each row has to set every value it depends on.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parentLeft) + " " + c.left + " " + c.width);
    parent->SetProperty("LEFT", c.parentLeft);
    child->SetProperty("LEFT", c.left);
    child->SetProperty("WIDTH", c.width);
    // TOP and HEIGHT get the same extreme texts, so that the vertical sums in AbsoluteRect,
    // ScaleRect and HitTest meet them too, though the exact checks look at left and right.
    child->SetProperty("TOP", c.left);
    child->SetProperty("HEIGHT", c.width);
    const RECT r = child->AbsoluteRect();
    EXPECT_EQ(r.left, c.absLeft);
    EXPECT_EQ(r.right, c.absRight);
    // Scaling by 2.5 pushes edges already at the limits further out. They must not wrap round,
    // which would put the left edge to the right of the right one.
    for (uint8_t a : {ANCHOR_NEAR, ANCHOR_FAR, ANCHOR_CENTER}) {
      const RECT s = ScaleRect(r, a, a, 2.5f, 2.5f);
      EXPECT_LE(s.left, s.right);
    }
    // The answer is not compared; the call just runs the hit test over edges at the limits.
    child->HitTest();
  }
  child->SetProperty("WIDTH", "-2147483648");
  // Half of the negative width is subtracted, which adds: 2147483647 + 1073741824 is past the
  // maximum, so LEFT stays at the maximum.
  child->SetCenter(kMax, kMax);
  EXPECT_EQ(child->Left(), kMax);
}

TEST_F(NodeTree, AnchorWordsAndCentreAndCopies) {
  auto* n = Add<TRectNode>("n");
  struct Case {
    const char* key;
    const char* word;
    uint8_t x, y;
  };
  // The rows run in order on one node, so the VSCALE rows still see the x anchor 3 that "centre"
  // left. Case does not matter, but the spelling does: "centre" and "middle" are not known words,
  // and they reset the anchor from 2 to 3 instead of leaving it alone.
  const Case cases[] = {{"HSCALE", "left", 0, 3},   {"HSCALE", "Right", 1, 3}, {"HSCALE", "CENTER", 2, 3},
                        {"HSCALE", "centre", 3, 3}, {"VSCALE", "top", 3, 0},   {"VSCALE", "BOTTOM", 3, 1},
                        {"VSCALE", "center", 3, 2}, {"VSCALE", "middle", 3, 3}};
  for (const Case& c : cases) {
    n->SetProperty(c.key, c.word);
    EXPECT_EQ(n->XAnchor(), c.x) << c.word;
    EXPECT_EQ(n->YAnchor(), c.y) << c.word;
  }
  n->SetProperty("WIDTH", "7");
  n->SetProperty("HEIGHT", "5");
  n->SetCenter(-10, 10);
  // The half is cut to a whole number before it is subtracted: 7 div 2 is 3, giving -13, and 5 div
  // 2 is 2, giving 10 - 2 = 8.
  EXPECT_EQ(n->Left(), -13);  // -10 - 7 div 2
  EXPECT_EQ(n->Top(), 8);
  // Gives the pattern a real x anchor, as otherwise the check that the copy has none would pass
  // even if anchors were copied.
  n->SetProperty("HSCALE", "LEFT");
  TSimpleNode* copy = root->CreateChild("TMegaButton", "n");
  auto* r = copy->AsRect();
  EXPECT_EQ((std::vector<int>{r->Left(), r->Top(), r->Width(), r->Height()}), (std::vector<int>{-13, 8, 7, 5}));
  EXPECT_EQ(r->XAnchor(), ANCHOR_NONE);  // anchors are not copied
}

TEST_F(NodeTree, OpacityFollowsTheParentUntilItIsTheNodesOwn) {
  auto* parent = Add<TOpacityNode>("p");
  auto* n = Add<TOpacityNode>("n", parent);
  // SetOpacity with a value below 1 also switches the node to its own opacity, unlike the OPACITY
  // property used below, which stores a percentage and leaves the type alone.
  parent->SetOpacity(0.4f);
  EXPECT_EQ(parent->OpacityType(), OPACITY_SELF);
  n->SetProperty("OPACITY", "50");
  EXPECT_FLOAT_EQ(n->EffectiveOpacity(), 0.4f);  // type PARENT: the parent's
  n->SetProperty("OPACITYTYPE", "SELF");
  EXPECT_FLOAT_EQ(n->EffectiveOpacity(), 0.5f);
  // An unknown word leaves the type as it was; it does not fall back to the parent's.
  n->SetProperty("OPACITYTYPE", "other");
  EXPECT_EQ(n->OpacityType(), OPACITY_SELF);
  // Full opacity set through SetOpacity hands the node back to its parent, so the effective value
  // is 0.4 and not 1.
  n->SetOpacity(1.0f);
  EXPECT_EQ(n->OpacityType(), OPACITY_PARENT);
  EXPECT_FLOAT_EQ(n->EffectiveOpacity(), 0.4f);
}

TEST_F(NodeTree, FadeOutWaitsForThePauseThenFallsAndHidesTheNode) {
  auto* n = Add<TOpacityNode>("n");
  n->SetProperty("ALPHATIME", "500");
  n->SetProperty("ALPHAPAUSE", "200");
  n->SetProperty("ONFADEOUTCOMPLETE", Log("out"));
  n->RunMethod("FADEOUT");
  struct Step {
    float opacity;
    bool visible;
    const char* log;
  };
  // The pause of 200 takes two ticks, but the tick that uses it up already fades, so the fall
  // starts at tick 2. Each falling tick takes 100 / 500 = 0.2, which reaches zero at tick 6; that
  // same tick hides the node and runs the script.
  const Step steps[] = {{1.0f, true, ""},  {0.8f, true, ""},  {0.6f, true, ""},
                        {0.4f, true, ""},  {0.2f, true, ""},  {0.0f, false, "out;"}};
  int tick = 0;
  for (const Step& s : steps) {
    n->Tick(100);
    ++tick;
    EXPECT_NEAR(n->Opacity(), s.opacity, 1e-6) << "tick " << tick;
    EXPECT_EQ(n->Visible(), s.visible) << "tick " << tick;
    // TakeLog also clears the log, so a script that ran a second time would show up on a later
    // tick.
    EXPECT_EQ(TakeLog(), s.log) << "tick " << tick;
  }
  EXPECT_FALSE(n->Fading());
  // A finished fade gives the opacity type back to the parent, even though the node's own opacity
  // has stayed at 0.
  EXPECT_EQ(n->OpacityType(), OPACITY_PARENT);
}

TEST_F(NodeTree, FadesTurnRoundAndEndWhenTheNodeIsHidden) {
  auto* n = Add<TOpacityNode>("n");
  n->SetProperty("ALPHATIME", "400");
  n->SetProperty("ONFADEINCOMPLETE", Log("in"));
  n->SetProperty("ONFADEOUTCOMPLETE", Log("out"));
  n->FadeIn();  // visible and not fading: nothing
  EXPECT_FALSE(n->Fading());
  n->FadeOut();
  // With 300 of 400 ms left the opacity is 300 / 400 = 0.75.
  n->Tick(100);  // 300 left
  EXPECT_NEAR(n->EffectiveOpacity(), 0.75f, 1e-6);
  n->FadeIn();  // turns round where it was: 100 left to full
  EXPECT_NEAR(n->EffectiveOpacity(), 0.75f, 1e-6);
  n->Tick(100);
  EXPECT_NEAR(n->EffectiveOpacity(), 1.0f, 1e-6);
  // Only the fade that reached its end runs its script; the fade out that was turned round leaves
  // nothing in the log.
  EXPECT_EQ(TakeLog(), "in;");
  n->FadeOut();
  n->Tick(100);
  n->SetProperty("VISIBLE", "0");  // ends the fade and runs its script at once
  EXPECT_FALSE(n->Fading());
  EXPECT_EQ(TakeLog(), "out;");
  // The fade ended when the node was hidden, so a later tick must not run the script again.
  n->Tick(100);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(NodeTree, FlashLooksAndVisibilityToggleOnTheirPeriods) {
  auto* n = Add<TPolygonNode>("n");
  n->SetProperty("COLOR", "00FF00");
  n->SetProperty("TOGGLEONCOLOR", "FF0000");
  n->SetProperty("TOGGLEOFFCOLOR", "0000FF");
  n->SetProperty("FLASHFREQUENCY", "200");
  n->SetProperty("FLASH", "1");
  const uint32_t on = 0xFFFF0000, off = 0xFF0000FF, normal = 0xFF00FF00;
  // Turning FLASH on shows the on-look at once, before any tick.
  EXPECT_EQ(n->FillColor(), on);
  // 100 ms ticks: a toggle every second tick; the first off-look after two periods.
  const uint32_t looks[] = {on, on, on, off, off, on, on, off};
  for (size_t i = 0; i < std::size(looks); ++i) {
    n->Tick(100);
    EXPECT_EQ(n->FillColor(), looks[i]) << "tick " << i + 1;
  }
  // Stopping brings back COLOR, whichever look was showing; here the last tick had left the
  // off-look.
  n->SetProperty("FLASH", "0");
  EXPECT_EQ(n->FillColor(), normal);

  // Frequency 0 by visibility: starts hidden, toggles on every tick, ends shown.
  n->SetProperty("FLASHFREQUENCY", "0");
  // From here the flash shows and hides the node instead of changing its colours.
  n->SetProperty("FLASHVISIBLE", "1");
  n->SetProperty("FLASH", "1");
  EXPECT_FALSE(n->Visible());
  std::string shown;
  for (int i = 0; i < 4; ++i) {
    n->Tick(10);
    shown += n->Visible() ? "1" : "0";
  }
  EXPECT_EQ(shown, "1010");
  // The fourth tick left the node hidden, so the stop itself has to show it again.
  n->SetFlash(false);
  EXPECT_TRUE(n->Visible());
}

TEST_F(NodeTree, ATimedFlashEndsWithTheNormalLookAndTheStopHandler) {
  auto* n = Add<TPolygonNode>("n");
  n->SetProperty("COLOR", "00FF00");
  n->SetProperty("TOGGLEONCOLOR", "FF0000");
  n->SetProperty("FLASHTIME", "1000");
  n->SetProperty("FLASHFREQUENCY", "100");
  int stops = 0;
  n->SetStopHandler([&] { ++stops; });
  n->StartTimedFlash();
  // Nine ticks make 900 of the 1000 ms, so the flash is still running; the tenth ends it.
  for (int i = 0; i < 9; ++i) n->Tick(100);
  EXPECT_TRUE(n->Flashing());
  n->Tick(100);
  EXPECT_FALSE(n->Flashing());
  EXPECT_EQ(n->FillColor(), 0xFF00FF00u);
  EXPECT_EQ(stops, 1);
  std::string v;
  n->GetProperty("FLASH", v);
  EXPECT_EQ(v, "0");
}

class BoundNodes : public NodeTree {
 public:
  // The node tree comes first, then the game root, then the lists.
  void SetUp() override {
    NodeTree::SetUp();
    CreateGameRoot();
    CreateGameLists();
  }
  // The nodes go first, while the game objects they may be bound to still exist. The deleted list
  // is ticked before the root's subtree is freed, and the globals are reset last because the list
  // is reached through them.
  void TearDown() override {
    NodeTree::TearDown();
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
  }
  // OBJPOINTER takes an object as the decimal text of its registry handle, not as an address.
  static std::string HandleText(TEngineObject* o) { return std::to_string(HandleRegistry().HandleOf(o)); }
};

TEST_F(BoundNodes, ADeletedGameObjectReleasesItsBoundNode) {
  auto* ship = new TBaseGameObject("ship1", GameGlobals().obj);
  auto* helper = Add<TTransformNode>("helper");
  helper->SetProperty("OBJPOINTER", HandleText(ship));
  EXPECT_EQ(helper->Object()->GetSelf(), ship);
  auto* other = Add<TObjectNode>("other");
  other->SetObjectByPath("obj.ship1");
  EXPECT_EQ(other->Object()->GetSelf(), ship);
  // The binding is dropped before the ship is destroyed, so this node must survive under its own
  // name.
  other->SetObjectByPath("");
  EXPECT_EQ(other->Object(), nullptr);

  ship->Destroy();
  // The name carries two marks: Release puts "_deleted_" before "helper", and a further "deleted_"
  // stands in front of that.
  EXPECT_EQ(helper->Name(), "deleted__deleted_helper");
  EXPECT_FALSE(helper->Enabled());
  EXPECT_EQ(helper->Object(), nullptr);
  EXPECT_TRUE(helper->IsReleased());
  EXPECT_EQ(other->Name(), "other");
}

TEST_F(BoundNodes, HandleFaults) {
  auto* ship = new TBaseGameObject("ship2", GameGlobals().obj);
  auto* n = Add<TObjectNode>("n");
  const std::string h = HandleText(ship);
  n->SetProperty("OBJPOINTER", h);
  struct Case {
    std::string value;
    std::string fault;
  };
  auto* gone = new TBaseGameObject("gone", nullptr);
  // The handle has to be read while the object is alive; after Free its text stands for an object
  // that no longer exists.
  const std::string stale = HandleText(gone);
  gone->Free();
  // Binding again is a fault even with the handle the node already holds. A zero, a stale and an
  // unknown handle give the same report, while text that is no number is reported as a bad
  // property value.
  const Case cases[] = {
      {h, "TObjectNode.SetProperty: Try to create double ActiveHelper by name n"},
      {"0", "TActiveHelper.SetProperty: ( iobj as IEngineObject) = nil"},
      {stale, "TActiveHelper.SetProperty: ( iobj as IEngineObject) = nil"},
      {"123456789", "TActiveHelper.SetProperty: ( iobj as IEngineObject) = nil"},
      {"ship", "TObjectNode.SetProperty fault: control - n, property - OBJPOINTER, value - ship"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstReport([&] { n->SetProperty("OBJPOINTER", c.value); }), c.fault);
  std::string v = "same";
  n->GetProperty("--", v);
  EXPECT_EQ(v, "same");
}

TEST_F(NodeTree, TransformsSpinOnlyWhileTicked) {
  auto* n = Add<TTransformNode>("n");
  EXPECT_FLOAT_EQ(n->Angle(), kUnturned);
  n->SetProperty("ROTATION", "314");
  for (int i = 0; i < 10; ++i) n->Tick(100);
  // ROTATION is in hundredths of a radian per second: 314 over ten ticks of 100 ms turns the node
  // by 3.14.
  EXPECT_NEAR(n->Angle(), kUnturned + 3.14f, 1e-4);  // half a turn in a second
  n->SetTicked(false);
  // Calling Tick directly changes nothing while the node is not ticked, so the check lies in the
  // node and not just in whoever walks the tree.
  n->Tick(1000);
  EXPECT_NEAR(n->Angle(), kUnturned + 3.14f, 1e-4);
  n->SetProperty("ANGLE", "0.5");
  // Both 0.5 and 2.25 are exact in binary, so the text read back can be compared as it stands.
  n->SetProperty("SCALE", "2.25");
  std::string a, s;
  n->GetProperty("ANGLE", a);
  n->GetProperty("SCALE", s);
  EXPECT_EQ(a, "0.5");
  EXPECT_EQ(s, "2.25");
}

TEST(ColorText, SixDigitsAreOpaqueEightAsGivenAnythingElseWhite) {
  struct Case {
    const char* text;
    uint32_t argb;
  };
  // The short "F00" is still read as a hexadecimal number, without an alpha being added, so it
  // gives 0x00000F00 with alpha 0. White is the answer for text that is not hexadecimal, for empty
  // text and for nine digits.
  const Case cases[] = {{"FF0000", 0xFFFF0000}, {"00ff00", 0xFF00FF00}, {"7FFFFFFF", 0x7FFFFFFF},
                        {"00000000", 0},         {"000000", 0xFF000000}, {"F00", 0x00000F00},
                        {"zz", 0xFFFFFFFF},      {"", 0xFFFFFFFF},       {"$FF0000", 0xFFFFFFFF},
                        {"123456789", 0xFFFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text), c.argb) << c.text;
}

TEST_F(NodeTree, PolygonPropertiesAlphasPointsAndFaults) {
  auto* n = Add<TPolygonNode>("n");
  struct Case {
    const char* key;
    const char* value;
    uint32_t fill;
    uint32_t frame;
    const char* fault;
  };
  // The rows build on each other. Alpha is a percentage put into the top byte: 50 gives 127.5,
  // rounded to 0x80, and 20 gives 51, which is 0x33. Values outside 0 to 100 are reported and
  // change nothing, and COLOR replaces the alpha along with the colour.
  const Case cases[] = {
      {"COLOR", "00FF00", 0xFF00FF00, 0, ""},
      {"ALPHA", "50", 0x8000FF00, 0, ""},
      {"ALPHA", "0", 0x0000FF00, 0, ""},
      {"ALPHA", "100", 0xFF00FF00, 0, ""},
      {"FRAMECOLOR", "7FFFFFFF", 0xFF00FF00, 0x7FFFFFFF, ""},
      {"FRAMEALPHA", "20", 0xFF00FF00, 0x33FFFFFF, ""},
      {"ALPHA", "101", 0xFF00FF00, 0x33FFFFFF, "TPolygonNode.SetAlpha fault: alpha=101"},
      {"FRAMEALPHA", "-1", 0xFF00FF00, 0x33FFFFFF, "TPolygonNode.SetAlpha fault: alpha=-1"},
      {"COLOR", "zz", 0xFFFFFFFF, 0x33FFFFFF, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstReport([&] { n->SetProperty(c.key, c.value); }), c.fault) << c.key << " " << c.value;
    EXPECT_EQ(n->FillColor(), c.fill) << c.key << " " << c.value;
    EXPECT_EQ(n->FrameColor(), c.frame) << c.key << " " << c.value;
  }
  n->SetProperty("X3", "10");
  // Keys are matched without regard to case, so this sets the same point as the upper-case X3.
  n->SetProperty("y3", "-4");
  EXPECT_EQ(n->Point(3).x, 10);
  EXPECT_EQ(n->Point(3).y, -4);
  EXPECT_EQ(n->Point(3).fill, 0xFFFFFFFFu);
  // There is no point 20, so the key is reported as a bad property.
  EXPECT_EQ(FirstReport([&] { n->SetProperty("X20", "1"); }),
            "TPolygonNode.SetProperty fault: control - n, property - X20, value - 1");
  EXPECT_EQ(FirstReport([&] { n->SetProperty("POINTCOUNT", "20"); }),
            "TPolygonNode.SetProperty fault: control - n, property - POINTCOUNT, value - 20");
  EXPECT_EQ(n->PointCount(), 20);  // stored before the fault
  std::string v = "x";
  // Unlike TObjectNode, which leaves the caller's string as it was, this read empties it.
  n->GetProperty("--", v);
  EXPECT_EQ(v, "");
}

TEST_F(NodeTree, SystemColoursAndTheirFaults) {
  TSysColorTable* t = SysColorTable();
  // The loop below goes through the pointer, so a missing table has to stop the test here.
  ASSERT_NE(t, nullptr);
  const uint32_t expected[] = {0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                               0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF000000, 0xFF7F7F7F};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t->GetColor(i), expected[i]) << i;
  uint32_t got = 1;
  // Index 10 is the first one past the ten colours of the shared table.
  EXPECT_EQ(FirstReport([&] { got = t->GetColor(10); }), "TSysColorTable.GetColor fault: invalid color index - 10");
  // A separate table keeps the changes below out of the shared one.
  TSysColorTable local;
  local.SetColorValue(4, "123456");
  EXPECT_EQ(local.GetColor(4), 0xFF123456u);
  // Setting index 10 makes it readable here, although the shared table reports it. Eight digits
  // keep their own alpha of 80.
  local.SetColorValue(10, "80808080");
  EXPECT_EQ(local.GetColor(10), 0x80808080u);
  // Index 20 is refused, and the report names the colour text, not the index.
  EXPECT_EQ(FirstReport([&] { local.SetColorValue(20, "FFFFFF"); }),
            "TSysColorTable.SetColorValue fault - wrong color: FFFFFF");
}

}  // namespace
