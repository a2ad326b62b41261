// The heads-up lists: rows made from a pattern for game objects, stacked and
// restacked, the foot and body images, standing on a foot control, the
// target list's cycling selection and the mission list's flashes and lamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "HudWorldSupport.h"
#include "core/eClassManager.h"
#include "platform/ImageFile.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "support/ReportCapture.h"
#include "support/TestPaths.h"
#include "tests/platform/GLTestDevice.h"
#include "game/ge_player.h"
#include "ui/IE_HudWidgets.h"
#include "ui/IE_Lists.h"

namespace {

using uitest::FirstReport;

// The indicator array: the lamp selected by name, and what each was told.
class TLamps : public TMegaButton, public IHudIndicators {
 public:
  void TurnOn(int) override {}
  void TurnOff(int) override {}
  void ExeMethod(const std::string& name) override { trail += (name == "TURNON" ? "+" : "-") + active + " "; }
  std::string trail, active;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override {
    if (key != "ACTIVEINDICATOR") return TMegaButton::SetKey(key, value);
    active = value;
    return true;
  }
};

// What a node showed as it was drawn: its name, top and whether its picture
// was built for that place (a "!" when it still waits to be built anew, or
// was built where the node no longer stands). And the nodes whose pictures
// the frames' geometry passes built.
std::string drawTrail, buildTrail;
template <class T>
class TDrawProbe : public T {
 public:
  void Draw() override {
    const int32_t top = this->AbsoluteRect().top;
    drawTrail +=
        this->Name() + "@" + std::to_string(top) + (this->ImageStale() || (built_ && top != builtTop_) ? "! " : " ");
    T::Draw();
  }
  void UpdateGeometry() override {
    const bool stale = this->ImageStale();
    if (stale) buildTrail += this->Name() + " ";
    invalidated_ = false;
    T::UpdateGeometry();
    if (stale || invalidated_) {
      built_ = true;
      builtTop_ = this->AbsoluteRect().top;
    }
  }
  void Invalidate(bool recursive) override {
    invalidated_ = true;
    T::Invalidate(recursive);
  }

 private:
  // Where its picture was last built.
  int32_t builtTop_ = 0;
  bool built_ = false, invalidated_ = false;
};
// A row class that tells its draws, made by name as the scripts name a row class.
using TProbeRow = TDrawProbe<TMegaButton>;

// The device the desktop's frames draw on.
class ListDevice : public vltest::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    d3dd = dev_;
    StateCacheReset();
  }
  void TearDown() override {
    vltest::ReleaseDeviceBuffers();
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }
};

// Rows 20 high with the enemy list's panels; objects "a", "b" and "c" named
// Alpha, Bravo and Charlie; frames drawn on a device.
class Lists : public uitest::HudWorldOn<ListDevice> {
 public:
  void SetUp() override {
    HudWorldOn::SetUp();
    static const bool registered =
        ClassManager().RegisterClass(TClassRef::Of<TProbeRow, TSimpleNode>("TProbeRow"));
    (void)registered;
    drawTrail.clear();
    buildTrail.clear();
    desk->drawingEnabled = true;
    desk->startupFraming = false;
    TMegaButton* row = Make<TMegaButton>("TMegaButton", "Row");
    row->SetHeight(20);
    Make<TMegaButton>("TMegaButton", "EnemyFlashPanel", row)->SetProperty("FLASHTIME", "1000");
    Make<TLabelNode>("TLabelNode", "EnemyTextPanel", row);
    Make<TMegaButton>("TMegaButton", "EnemyDurabilityBar", row);
    for (const char* n : {"a", "b", "c"}) Object(n);
    Lua("engine_SetVar('obj.a.name', 'Alpha') engine_SetVar('obj.b.name', 'Bravo')"
        "engine_SetVar('obj.c.name', 'Charlie')");
  }
  template <class T = TEnemyList>
  T* List(const std::string& cls, const std::string& name) {
    return Dressed(Make<T>(cls, name));
  }
  // A list of the class on the desktop whose draws, and its rows' draws, are
  // told in drawTrail.
  template <class T>
  TDrawProbe<T>* ProbedList(const std::string& name) {
    auto* list = new TDrawProbe<T>();
    list->SetName(name);
    list->SetParent(desk);
    desk->AddChild(list);
    Dressed(list)->SetProperty("CHILDCLASS", "TProbeRow");
    return list;
  }
  // The probed enemy list at 700 with the rows a to g, 20 high, after a
  // frame: the rows from f on lie below the screen.
  TEnemyList* LowListOfSeven() {
    for (const char* n : {"d", "e", "f", "g"}) Object(n);
    TEnemyList* list = ProbedList<TEnemyList>("Enemies");
    list->SetTop(700);
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) list->SetProperty("ADD", n);
    Frame();
    return list;
  }
  template <class T>
  static T* Dressed(T* list) {
    for (auto [k, v] : {std::pair{"CHILDPATTERN", "Row"}, {"PREFIX", "e_"}, {"BODYIMAGE", "body.tga"},
                        {"FOOTIMAGE", "foot.tga"}, {"FOOTIMAGEHEIGHT", "6"}})
      list->SetProperty(k, v);
    return list;
  }
  // A frame of the desktop as the engine runs it: the nodes' tick, their
  // geometry, the draw.
  void Frame() {
    desk->Update(0);
    desk->UpdateVisibleGeometry();
    desk->Draw();
  }
  // Frames of 100 ms.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      desk->Update(100);
      desk->UpdateVisibleGeometry();
      desk->Draw();
    }
  }
  // A row pattern of the class, holding a part "Mark".
  template <class T>
  void MarkedPattern(const std::string& cls, const std::string& name) {
    Make<TMegaButton>("TMegaButton", "Mark", Make<T>(cls, name));
  }
  // The list as the next frame shows it.
  std::string Stack(TListNode* list) {
    Frame();
    return Rows(list);
  }
  // Row name, top, image and image height, in order, as they stand.
  static std::string Rows(TListNode* list) {
    std::string s;
    for (TImageNode* r : list->Rows())
      s += r->Name() + "@" + std::to_string(r->Top()) + ":" + r->ImageName() + "/" + std::to_string(r->ImageHeight()) +
           " ";
    return s;
  }
  TSimpleNode* Part(TSimpleNode* row, const std::string& name) {
    uint8_t fault = 0;
    return row->ChildByName(fault, name, false);
  }
};

TEST_F(Lists, RowsStackUnderEachOtherWithTheFootImageUnderTheLast) {
  TEnemyList* list = List("TEnemyList", "Enemies");
  EXPECT_FALSE(list->Visible() && !list->Rows().empty());
  for (const char* n : {"a", "b", "c"}) list->SetProperty("ADD", n);
  EXPECT_EQ(Stack(list), "e_a@0:body.tga/20 e_b@20:body.tga/20 e_c@40:foot.tga/6 ");
  EXPECT_TRUE(list->Visible());
  // Each row shows its object's name, binds its bar and flashes its panel.
  TImageNode* row = list->Rows()[1];
  EXPECT_EQ(row->Object(), GameGlobals().obj->Find("b"));
  EXPECT_EQ(dynamic_cast<TLabelNode*>(Part(row, "EnemyTextPanel"))->GetText(), "Bravo");
  EXPECT_EQ(dynamic_cast<TObjectNode*>(Part(row, "EnemyDurabilityBar"))->Object(), GameGlobals().obj->Find("b"));
  EXPECT_TRUE(dynamic_cast<TFlashNode*>(Part(row, "EnemyFlashPanel"))->Flashing());
  EXPECT_TRUE(row->Flashing());
}

TEST_F(Lists, RemovingARowClosesTheGapAndTheNewLastRowTakesTheFoot) {
  struct Case {
    const char* removed;
    const char* stack;
  };
  const Case cases[] = {
      {"a", "e_b@0:body.tga/20 e_c@20:foot.tga/6 "},
      {"b", "e_a@0:body.tga/20 e_c@20:foot.tga/6 "},
      {"c", "e_a@0:body.tga/20 e_b@20:foot.tga/6 "},
  };
  for (const Case& c : cases) {
    TEnemyList* list = List("TEnemyList", std::string("Enemies_") + c.removed);
    for (const char* n : {"a", "b", "c"}) list->SetProperty("ADD", n);
    list->SetProperty("REMOVE", c.removed);
    EXPECT_EQ(Stack(list), c.stack) << c.removed;
  }
}

// The others close up as the object's end is told, in that frame (before
// the released row is freed at its end), and the list on its foot and the
// list standing on it come down by the row: the frame draws the list and
// each row at its new place, with its picture built there.
TEST_F(Lists, ARowWhoseObjectEndsLeavesAndTheOthersCloseUpInTheSameFrame) {
  TMegaButton* foot = Make<TMegaButton>("TMegaButton", "Foot");
  foot->SetTop(500);
  TEnemyList* list = ProbedList<TEnemyList>("Enemies");
  list->SetProperty("FOOTCONTROL", "Foot");
  list->SetProperty("HEADCONTROL", "Friends");
  TFriendList* friends = List<TFriendList>("TFriendList", "Friends");
  friends->SetProperty("PREFIX", "f_");
  friends->SetProperty("FOOTCONTROL", "Enemies");
  friends->SetProperty("ADD", "a");
  for (const char* n : {"a", "b", "c"}) list->SetProperty("ADD", n);
  Frame();
  ASSERT_EQ(list->Top(), 500 - 6 - 40);
  EXPECT_EQ(drawTrail, "Enemies@454 e_a@454 e_b@474 e_c@494 ");
  Lua("engine_DelVar('obj.b')");
  GameGlobals().deleted->Tick(0);
  EXPECT_EQ(list->ChildCount(), 3);  // the released row waits to be freed
  drawTrail.clear();
  EXPECT_EQ(Stack(list), "e_a@0:body.tga/20 e_c@20:foot.tga/6 ");
  EXPECT_EQ(drawTrail, "Enemies@474 e_a@474 e_c@494 ");
  EXPECT_EQ(list->Top(), 500 - 6 - 20);
  EXPECT_EQ(friends->Top(), 500 - 6 - 20 - 6);
  DestroyManager().Process();
  EXPECT_EQ(list->ChildCount(), 2);
  EXPECT_EQ(Stack(list), "e_a@0:body.tga/20 e_c@20:foot.tga/6 ");
  EXPECT_EQ(list->Top(), 500 - 6 - 20);
}

// Rows that changed are built anew in the next frame, and those alone.
TEST_F(Lists, TheNextFrameBuildsThePicturesOfTheRowsThatChangedAlone) {
  Object("d");
  TEnemyList* list = ProbedList<TEnemyList>("Enemies");
  for (const char* n : {"a", "b", "c"}) list->SetProperty("ADD", n);
  // A flashing row changes its look every tick: the add flashes end first.
  list->TickWalk(5000);
  Frame();
  buildTrail.clear();
  Frame();
  EXPECT_EQ(buildTrail, "");
  struct Change {
    const char* what;
    std::function<void()> change;
    const char* built;
  };
  const Change changes[] = {
      {"nothing, REFRESH", [&] { list->RunMethod("REFRESH"); }, ""},
      {"picture colour", [&] { list->Rows()[1]->SetProperty("IMAGECOLOR", "FF0000"); }, "e_b "},
      // The others move down.
      {"height, then REFRESH",
       [&] {
         list->Rows()[0]->SetProperty("HEIGHT", "30");
         list->RunMethod("REFRESH");
       },
       "e_a e_b e_c "},
      // The last row takes the body picture, the new one the foot.
      {"a row more", [&] { list->SetProperty("ADD", "d"); }, "e_c e_d "},
  };
  for (const Change& c : changes) {
    buildTrail.clear();
    drawTrail.clear();
    c.change();
    Frame();
    EXPECT_EQ(buildTrail, c.built) << c.what;
    EXPECT_EQ(drawTrail.find('!'), std::string::npos) << c.what << ": " << drawTrail;
  }
}

// A list low on the screen: the rows below its bottom edge are neither built
// nor drawn; when rows above them go, they come up into view and the frame
// draws each at its new place with its picture built there.
TEST_F(Lists, RowsBelowTheScreenAreLeftOutUntilTheyComeIntoView) {
  TEnemyList* list = LowListOfSeven();
  // Rows 20 high at 700, 720, ...: the row at 780 is still drawn, as the
  // text panel's lines may reach a line above its row.
  EXPECT_EQ(drawTrail, "Enemies@700 e_a@700 e_b@720 e_c@740 e_d@760 e_e@780 ");
  EXPECT_EQ(buildTrail, "Enemies e_a e_b e_c e_d e_e ");
  EXPECT_TRUE(list->Row("f")->ImageStale());
  for (const char* n : {"a", "b"}) list->SetProperty("REMOVE", n);
  drawTrail.clear();
  buildTrail.clear();
  Frame();
  EXPECT_EQ(drawTrail, "Enemies@700 e_c@700 e_d@720 e_e@740 e_f@760 e_g@780 ");
  EXPECT_EQ(buildTrail, "e_c e_d e_e e_f e_g ");
  EXPECT_EQ(Rows(list), "e_c@0:body.tga/20 e_d@20:body.tga/20 e_e@40:body.tga/20 e_f@60:body.tga/20 "
                        "e_g@80:foot.tga/6 ");
}

// The list itself moved (a script's TOP): its rows off the screen come into
// view with it, built at their new places; those that left it are not drawn.
TEST_F(Lists, RowsComeIntoViewWhenTheListMoves) {
  for (const char* n : {"d", "e"}) Object(n);
  TEnemyList* list = ProbedList<TEnemyList>("Enemies");
  list->SetTop(900);
  for (const char* n : {"a", "b", "c", "d", "e"}) list->SetProperty("ADD", n);
  Frame();
  EXPECT_EQ(drawTrail, "Enemies@900 ");
  const struct {
    const char* top;
    const char* drawn;
  } moves[] = {
      {"740", "Enemies@740 e_a@740 e_b@760 e_c@780 "},
      {"-70", "Enemies@-70 e_d@-10 e_e@10 "},
      {"0", "Enemies@0 e_a@0 e_b@20 e_c@40 e_d@60 e_e@80 "},
  };
  for (const auto& m : moves) {
    drawTrail.clear();
    list->SetProperty("TOP", m.top);
    Frame();
    EXPECT_EQ(drawTrail, m.drawn) << m.top;
  }
}

// A list finds its rows' pattern again only when a node of the pattern's
// name came, went or was renamed: each row copies the node that bears the
// name when the row is made, one put in the first's place included.
TEST_F(Lists, EachRowCopiesTheNodeThatBearsThePatternsNameWhenTheRowIsMade) {
  TMegaButton* first = Make<TMegaButton>("TMegaButton", "SwappedRow");
  Make<TMegaButton>("TMegaButton", "One", first);
  TEnemyList* list = List("TEnemyList", "Enemies");
  list->SetProperty("CHILDPATTERN", "SwappedRow");
  const struct {
    const char* row;
    std::function<void()> before;  // what changes in the tree before the row is made
    const char* part;              // the part the row holds
  } steps[] = {
      {"a", [] {}, "One"},
      {"b", [] {}, "One"},
      {"c",
       [&] {
         first->SetName("OldRow");
         Make<TMegaButton>("TMegaButton", "Two", Make<TMegaButton>("TMegaButton", "SwappedRow"));
       },
       "Two"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.row);
    step.before();
    list->SetProperty("ADD", step.row);
    TSimpleNode* row = list->Children().back();
    EXPECT_EQ(row->Name(), std::string("e_") + step.row);
    EXPECT_NE(Part(row, step.part), nullptr);
    EXPECT_EQ(Part(row, step.part == std::string("One") ? "Two" : "One"), nullptr);
  }
}

// A row is in view while a line it draws is on the screen (0 to 767): its
// 20 lines and the line of text its label may draw 14 above it. A row whose
// band ends at the top edge, or starts at the bottom edge, is not.
TEST_F(Lists, ARowAtTheScreensEdgeIsInViewOnlyWhileALineOfItIsOnTheScreen) {
  Make<TMegaButton>("TMegaButton", "TextRow")->SetHeight(20);
  TEnemyList* list = ProbedList<TEnemyList>("Enemies");
  list->SetProperty("CHILDPATTERN", "TextRow");
  for (const char* n : {"a", "b", "c"}) list->SetProperty("ADD", n);
  Frame();
  const struct {
    const char* top;
    std::pair<size_t, size_t> inView;  // the rows in view, first and one past the last
  } tops[] = {
      {"-20", {1, 3}},   // the first row ends at the top edge
      {"-19", {0, 3}},   // its last line on the screen
      {"762", {0, 1}},   // the second row's band starts at the bottom edge (its text line at 768)
      {"761", {0, 2}},   // its first line on the screen
      {"-60", {0, 0}},   // every row above
      {"782", {0, 0}},   // every row below
  };
  for (const auto& t : tops) {
    SCOPED_TRACE(t.top);
    list->SetProperty("TOP", t.top);
    Frame();
    EXPECT_EQ(list->ChildrenInView(), t.inView);
  }
}

// A row's part that stands outside the row is drawn where it lands on the
// screen, also while the row itself is below it: rows of 20 from 780 down,
// whose part stands 60 above them (its text a line more): without the part
// only the first row would be drawn.
TEST_F(Lists, ARowWhosePartReachesIntoViewIsDrawn) {
  for (const char* n : {"d", "e"}) Object(n);
  TMegaButton* pattern = Make<TMegaButton>("TMegaButton", "TallRow");
  pattern->SetHeight(20);
  TMegaButton* part = Make<TMegaButton>("TMegaButton", "Tail", pattern);
  part->SetTop(-60);
  part->SetHeight(20);
  TEnemyList* list = ProbedList<TEnemyList>("Enemies");
  list->SetProperty("CHILDPATTERN", "TallRow");
  list->SetTop(780);
  for (const char* n : {"a", "b", "c", "d", "e"}) list->SetProperty("ADD", n);
  Frame();
  EXPECT_EQ(drawTrail, "Enemies@780 e_a@780 e_b@800 e_c@820 e_d@840 ");
}

// A script sets the text panel of a row below the screen 60 up, into view:
// the next frame draws the row, without the list laid out again (and the
// row above it, which may now reach as far). So too when the engine moves
// it (as a variator does).
TEST_F(Lists, ARowWhosePartAScriptMovedIntoViewIsDrawnInTheNextFrame) {
  const struct {
    const char* who;
    std::function<void(TSimpleNode*)> move;
  } moves[] = {
      {"a script", [](TSimpleNode* part) { part->SetProperty("TOP", "-60"); }},
      {"the engine", [](TSimpleNode* part) { part->AsRect()->SetTop(-60); }},
  };
  for (const auto& m : moves) {
    if (TSimpleNode* old = desk->ChildNamed("Enemies")) old->Release();
    DestroyManager().Process();
    drawTrail.clear();
    TEnemyList* list = LowListOfSeven();
    EXPECT_EQ(drawTrail, "Enemies@700 e_a@700 e_b@720 e_c@740 e_d@760 e_e@780 ") << m.who;
    m.move(Part(list->Row("g"), "EnemyTextPanel"));
    drawTrail.clear();
    Frame();
    EXPECT_EQ(drawTrail, "Enemies@700 e_a@700 e_b@720 e_c@740 e_d@760 e_e@780 e_f@800 e_g@820 ") << m.who;
  }
}

// A node under a row that is no rectangle places the rectangles under it on
// the screen itself: such rows are drawn wherever the list stands.
TEST_F(Lists, RowsHoldingANodeThatPlacesItsPartsOnTheScreenAreDrawnAnywhere) {
  TMegaButton* pattern = Make<TMegaButton>("TMegaButton", "HolderRow");
  pattern->SetHeight(20);
  Make<TMegaButton>("TMegaButton", "Part", Make<THotKeyNode>("THotKeyNode", "Holder", pattern));
  TEnemyList* list = ProbedList<TEnemyList>("Enemies");
  list->SetProperty("CHILDPATTERN", "HolderRow");
  list->SetTop(900);
  for (const char* n : {"a", "b"}) list->SetProperty("ADD", n);
  Frame();
  EXPECT_EQ(drawTrail, "Enemies@900 e_a@900 e_b@920 ");
}

// The loading screen draws the desktop without a frame's geometry pass: a
// list whose rows came since the last frame lays them out as it is drawn
// there.
TEST_F(Lists, TheLoadingScreensDrawLaysOutTheRowsThatCameSinceTheLastFrame) {
  TEnemyList* list = List("TEnemyList", "Enemies");
  list->SetProperty("ADD", "a");
  Frame();
  for (const char* n : {"b", "c"}) list->SetProperty("ADD", n);
  desk->SetMode(2);
  const int draws = desk->draws;
  desk->UpdateLoadingBar();
  ASSERT_EQ(desk->draws, draws + 1);
  EXPECT_EQ(Rows(list), "e_a@0:body.tga/20 e_b@20:body.tga/20 e_c@40:foot.tga/6 ");
}

// REFRESH lays the list out at once, before any frame.
TEST_F(Lists, RefreshLaysTheRowsOutAtOnce) {
  TEnemyList* list = List("TEnemyList", "Enemies");
  for (const char* n : {"a", "b", "c"}) list->SetProperty("ADD", n);
  list->RunMethod("REFRESH");
  EXPECT_EQ(Rows(list), "e_a@0:body.tga/20 e_b@20:body.tga/20 e_c@40:foot.tga/6 ");
}

TEST_F(Lists, ClearEmptiesAndHidesTheList) {
  TEnemyList* list = List("TEnemyList", "Enemies");
  for (const char* n : {"a", "b"}) list->SetProperty("ADD", n);
  list->RunMethod("CLEAR");
  EXPECT_EQ(list->ChildCount(), 0);
  Frame();
  EXPECT_FALSE(list->Visible());
  list->SetProperty("ADD", "c");
  EXPECT_EQ(Stack(list), "e_c@0:foot.tga/6 ");
}

TEST_F(Lists, AListOnAFootGrowsUpwardAndTheListAboveItFollows) {
  TMegaButton* foot = Make<TMegaButton>("TMegaButton", "Foot");
  foot->SetTop(500);
  TEnemyList* enemies = List("TEnemyList", "Enemies");
  enemies->SetProperty("FOOTCONTROL", "Foot");
  enemies->SetProperty("FOOTDISTANCE", "4");
  enemies->SetProperty("HEADCONTROL", "Friends");
  TFriendList* friends = List<TFriendList>("TFriendList", "Friends");
  friends->SetProperty("PREFIX", "f_");
  friends->SetProperty("FOOTCONTROL", "Enemies");
  friends->SetProperty("FOOTDISTANCE", "10");
  enemies->RunMethod("REFRESH");
  // With the enemies empty (hidden) the friends stand on the enemies' foot:
  // 500 - 10 - 6.
  friends->SetProperty("ADD", "c");
  Frame();
  EXPECT_EQ(friends->Top(), 484);
  // Each enemy row raises the enemies by a row and the friends with them:
  // 500 - 4 - 6 - 20 x (rows - 1), and the friends 10 + 6 above that.
  struct Step {
    const char* added;
    int32_t enemiesTop, friendsTop;
  };
  const Step steps[] = {{"a", 490, 474}, {"b", 470, 454}};
  for (const Step& s : steps) {
    enemies->SetProperty("ADD", s.added);
    Frame();
    EXPECT_EQ(enemies->Top(), s.enemiesTop) << s.added;
    EXPECT_EQ(friends->Top(), s.friendsTop) << s.added;
  }
}

// A list finds its foot and head controls as a search of the tree by name
// finds them now, whenever they were made, renamed or destroyed: rows 20
// high, foot pictures 6 high.
TEST_F(Lists, AListStandsOnTheFootAndRaisesTheHeadThatTheirNamesNameNow) {
  for (const char* n : {"d", "e"}) Object(n);
  TEnemyList* enemies = List("TEnemyList", "Enemies");
  enemies->SetProperty("FOOTCONTROL", "Foot");
  enemies->SetProperty("FOOTDISTANCE", "4");
  enemies->SetProperty("HEADCONTROL", "Friends");
  TFriendList* friends = nullptr;
  TMegaButton* foot = nullptr;
  TSimpleNode* other = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
    int32_t enemiesTop, friendsTop;
  };
  const Step steps[] = {
      // Nothing to stand on: the list stays where it is.
      {"no foot yet", [&] { enemies->SetProperty("ADD", "a"); }, 0, -1},
      // 500 - 4 - 6 - 20.
      {"the foot made after the list",
       [&] {
         foot = Make<TMegaButton>("TMegaButton", "Foot");
         foot->SetTop(500);
         enemies->SetProperty("ADD", "b");
       },
       470, -1},
      // The friends stand on the enemies, 10 + 6 above them, and follow them: 500 - 10 - 40.
      {"the head made after the list",
       [&] {
         friends = List<TFriendList>("TFriendList", "Friends");
         for (auto [k, v] :
              {std::pair{"PREFIX", "f_"}, {"FOOTCONTROL", "Enemies"}, {"FOOTDISTANCE", "10"}, {"ADD", "a"}})
           friends->SetProperty(k, v);
         enemies->SetProperty("ADD", "c");
       },
       450, 434},
      // The first of the name in the tree: 300 - 10 - 20.
      {"a node of the foot's name made before it",
       [&] {
         other = desk->CreateChild("TMegaButton", "", true);
         other->SetName("Foot");
         other->AsRect()->SetTop(300);
         enemies->SetProperty("REMOVE", "a");
       },
       270, 254},
      {"that node renamed",
       [&] {
         other->SetName("Base");
         enemies->SetProperty("ADD", "d");
       },
       450, 434},
      // The friends no longer follow.
      {"the head renamed",
       [&] {
         friends->SetName("Allies");
         enemies->SetProperty("REMOVE", "b");
       },
       470, 434},
      {"the head named so again",
       [&] {
         friends->SetName("Friends");
         enemies->SetProperty("REMOVE", "d");
       },
       490, 474},
      // The list stays where it stood.
      {"the foot destroyed",
       [&] {
         foot->Release();
         DestroyManager().Process();
         enemies->SetProperty("ADD", "a");
       },
       490, 474},
      {"another node named as the foot",
       [&] {
         other->SetName("Foot");
         enemies->SetProperty("ADD", "b");
       },
       250, 234},
  };
  for (const Step& s : steps) {
    s.change();
    Frame();
    EXPECT_EQ(enemies->Top(), s.enemiesTop) << s.what;
    if (friends) {
      EXPECT_EQ(friends->Top(), s.friendsTop) << s.what;
    }
  }
}

TEST_F(Lists, SelectNextCyclesThePlayersTargetThroughTheRows) {
  TTargetList* targets = List<TTargetList>("TTargetList", "Targets");
  // Nothing to select in an empty list.
  targets->RunMethod("SELECTNEXT");
  EXPECT_EQ(targets->SelectedRow(), -1);
  for (const char* n : {"a", "b"}) targets->SetProperty("ADD", n);
  std::string picked;
  const auto next = [&] {
    targets->RunMethod("SELECTNEXT");
    auto* o = dynamic_cast<TBaseGameObject*>(GameGlobals().player->selected->getValue());
    picked += (o ? o->Name() : "-") + " ";
  };
  for (int i = 0; i < 3; ++i) next();
  EXPECT_EQ(picked, "a b a ");
  // The next place among the rows as they are now, whether or not the list
  // was drawn since rows came and went.
  picked.clear();
  targets->SetProperty("ADD", "c");
  Frame();
  next();
  targets->SetProperty("REMOVE", "a");
  next();
  Frame();
  next();
  targets->SetProperty("ADD", "a");
  next();
  Frame();
  next();
  EXPECT_EQ(picked, "b b c a b ");
}

TEST_F(Lists, ATargetRowShowsTheObjectsListIconInTheIconColour) {
  TMegaButton* row = Make<TMegaButton>("TMegaButton", "TargetRow");
  row->SetHeight(20);
  Make<TLabelNode>("TLabelNode", "TargetIcon", row);
  Lua("engine_AddVar('obj.a', 'list_icon', 'TGameObjectStringParam') engine_SetVar('obj.a.list_icon', 'FRG')");
  TTargetList* targets = List<TTargetList>("TTargetList", "Targets");
  targets->SetProperty("CHILDPATTERN", "TargetRow");
  targets->SetProperty("ICONCOLOR", "FF8000");
  struct Case {
    const char* object;
    const char* icon;
  };
  const Case cases[] = {{"a", "FRG"}, {"b", "???"}};
  for (const Case& c : cases) {
    targets->SetProperty("ADD", c.object);
    auto* icon = dynamic_cast<TLabelNode*>(Part(targets->Rows().back(), "TargetIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetText(), c.icon);
    EXPECT_EQ(icon->TextColour(), 0xFFFF8000u);
  }
}

TEST_F(Lists, AMissionRowFlashesWithItsLampsAndACompletedOneGoes) {
  auto* lamps = new TLamps();
  lamps->SetName("IndicatorArray");
  lamps->SetParent(desk);
  desk->AddChild(lamps);
  TLabelNode* pattern = Make<TLabelNode>("TLabelNode", "MissionRow");
  pattern->SetProperty("TEXTWIDTH", "400");
  pattern->SetProperty("TEXTHEIGHT", "40");
  TMissionList* missions = List<TMissionList>("TMissionList", "Missions");
  for (auto [k, v] : {std::pair{"CHILDCLASS", "TLabelNode"}, {"CHILDPATTERN", "MissionRow"}, {"PREFIX", "m_"},
                      {"ADDTIME", "300"}, {"COMPLETETIME", "500"}, {"ADD_MSGID", "itMessage"},
                      {"COMPLETE_MSGID", "itMissionComplete"}})
    missions->SetProperty(k, v);
  missions->SetProperty("ADD", "first");
  missions->SetProperty("MISSIONTEXT", "Dock");
  missions->SetProperty("ADD", "second");
  Frame();
  const std::vector<TImageNode*> rows = missions->Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The default text; one line of the font size 12 plus 2 is 14 high.
  EXPECT_EQ(dynamic_cast<TLabelNode*>(rows[0])->GetText(), "Новое задание");
  EXPECT_EQ(dynamic_cast<TLabelNode*>(rows[1])->GetText(), "Dock");
  EXPECT_EQ(rows[0]->Height(), 14);
  EXPECT_EQ(rows[1]->Top(), 14);
  EXPECT_EQ(lamps->trail, "+itMessage +itMessage ");
  lamps->trail.clear();
  // The add flash ends after 300 ms and puts its lamp out.
  for (int t = 0; t < 300; t += 100) missions->TickWalk(100);
  EXPECT_EQ(lamps->trail, "-itMessage -itMessage ");
  lamps->trail.clear();
  missions->SetProperty("MISSIONCOMPLETE", "first");
  EXPECT_EQ(lamps->trail, "+itMissionComplete ");
  for (int t = 0; t < 400; t += 100) missions->TickWalk(100);
  EXPECT_EQ(missions->Rows().size(), 2u);
  missions->TickWalk(100);
  EXPECT_EQ(lamps->trail, "+itMissionComplete -itMissionComplete ");
  ASSERT_EQ(missions->Rows().size(), 1u);
  EXPECT_EQ(missions->Rows()[0]->Name(), "m_second");
  Frame();
  EXPECT_EQ(missions->Rows()[0]->Top(), 0);
}

// A mission list of 60 rows at 700, whose rows from the fifth on lie below
// the screen, each row holding a part; the add flashes over. Frames of
// 100 ms.
class QuietRows : public Lists {
 public:
  void SetUp() override {
    Lists::SetUp();
    if (HasFatalFailure()) return;
    MarkedPattern<TLabelNode>("TLabelNode", "QuietRow");
    NewList();
  }
  // The list made anew (the last one freed), its rows quiet, the log empty.
  void NewList() {
    if (missions) {
      missions->Release();
      DestroyManager().Process();
    }
    missions = List<TMissionList>("TMissionList", "Missions");
    for (auto [k, v] : {std::pair{"CHILDCLASS", "TLabelNode"}, {"CHILDPATTERN", "QuietRow"}, {"PREFIX", "m_"},
                        {"ADDTIME", "100"}, {"COMPLETETIME", "300"}, {"TOP", "700"}})
      missions->SetProperty(k, v);
    for (int i = 0; i < 60; ++i) missions->SetProperty("ADD", std::to_string(i));
    Frames(2);
    Lua("log=''");
  }
  TImageNode* Row(int i) { return missions->Row(std::to_string(i)); }
  // A Lua text that appends the word to the log.
  static std::string Log(const std::string& word) { return "log=(log or '')..'" + word + ";'"; }
  TMissionList* missions = nullptr;
};

// Whatever starts on a row, or on a part of it, while the row has nothing
// to do and stands off the screen, runs from the next frame on, once a
// frame, as it does on a row that was busy all along.
TEST_F(QuietRows, WhatStartsOnAQuietRowRunsFromTheNextFrameOnceAFrame) {
  struct Case {
    const char* what;
    std::function<void(QuietRows&)> start;
    int frames;
    const char* log;
  };
  const Case cases[] = {
      {"a tick text on row 40", [](QuietRows& t) { t.Row(40)->SetProperty("ONTICK", Log("r40")); }, 3,
       "r40;r40;r40;"},
      {"a tick text on a part of row 40",
       [](QuietRows& t) { t.Part(t.Row(40), "Mark")->SetProperty("ONTICK", Log("mark40")); }, 2, "mark40;mark40;"},
      // The tick time counts down without a text: the text runs at the
      // first tick at or after 250 ms from when the time was set.
      {"a tick time on row 40, its text a frame later",
       [](QuietRows& t) {
         t.Row(40)->SetProperty("TICKTIME", "250");
         t.Frames(1);
         t.Row(40)->SetProperty("ONTICK", Log("r40"));
       },
       2, "r40;"},
      {"a fade out on row 40 (300 ms)",
       [](QuietRows& t) {
         t.Row(40)->SetProperty("ALPHATIME", "300");
         t.Row(40)->SetProperty("ONFADEOUTCOMPLETE", Log("faded40"));
         t.Row(40)->RunMethod("FADEOUT");
       },
       3, "faded40;"},
      {"row 40 given a tick text while unticked, then ticked",
       [](QuietRows& t) {
         t.Row(40)->SetProperty("TICKED", "0");
         t.Row(40)->SetProperty("ONTICK", Log("r40"));
         t.Frames(1);
         t.Row(40)->SetProperty("TICKED", "1");
       },
       2, "r40;r40;"},
      {"the list unticked, a tick text on row 40, the list ticked again",
       [](QuietRows& t) {
         t.missions->SetTicked(false);
         t.Row(40)->SetProperty("ONTICK", Log("r40"));
         t.Frames(1);
         t.missions->SetTicked(true);
       },
       2, "r40;r40;"},
      {"tick texts on rows 59, 40 and 0: last to first",
       [](QuietRows& t) {
         for (int i : {40, 0, 59}) t.Row(i)->SetProperty("ONTICK", Log("r" + std::to_string(i)));
       },
       1, "r59;r40;r0;"},
  };
  for (const Case& c : cases) {
    NewList();
    c.start(*this);
    Frames(c.frames);
    EXPECT_EQ(TakeLog(), c.log) << c.what;
  }
}

// Objective 40 of 60, completed while every row is quiet: its row flashes
// for the complete time with its lamp on, then the lamp goes out and the
// row goes, as the first row's does.
TEST_F(QuietRows, ACompletedObjectiveDeepInAListFlashesAndGoes) {
  auto* lamps = new TLamps();
  lamps->SetName("IndicatorArray");
  lamps->SetParent(desk);
  desk->AddChild(lamps);
  missions->SetProperty("COMPLETE_MSGID", "itMissionComplete");
  missions->SetProperty("MISSIONCOMPLETE", "40");
  EXPECT_TRUE(Row(40)->Flashing());
  Frames(2);
  EXPECT_EQ(lamps->trail, "+itMissionComplete ");
  ASSERT_NE(Row(40), nullptr);
  Frames(1);
  EXPECT_EQ(lamps->trail, "+itMissionComplete -itMissionComplete ");
  EXPECT_EQ(Row(40), nullptr);
  EXPECT_EQ(missions->Rows().size(), 59u);
  EXPECT_EQ(Row(41)->Top(), 40 * Row(0)->Height());
}

// A row class whose tick is its own (it counts the ticks), made by name.
class TTickCounter : public TLabelNode {
  VL_NODE_CLASS(TTickCounter)

 public:
  void Tick(int dt) override {
    TLabelNode::Tick(dt);
    ++ticks;
  }
  int ticks = 0;
};

// Rows of a class with a tick of its own tick every frame, though no timer
// of theirs runs: only the timers the engine's classes keep let a row rest.
TEST_F(QuietRows, RowsWithATickOfTheirOwnTickEveryFrame) {
  static const bool registered =
      ClassManager().RegisterClass(TClassRef::Of<TTickCounter, TSimpleNode>("TTickCounter"));
  (void)registered;
  missions->RunMethod("CLEAR");
  missions->SetProperty("CHILDCLASS", "TTickCounter");
  for (int i = 0; i < 60; ++i) missions->SetProperty("ADD", std::to_string(i));
  Frames(3);
  for (int i : {0, 30, 59}) {
    auto* row = dynamic_cast<TTickCounter*>(Row(i));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->Flashing());
    EXPECT_EQ(row->ticks, 3) << i;
  }
}

// Rows whose tick texts remove rows: each row left is ticked once a frame,
// last to first, and a removed row is not ticked after it went, whether it
// stood before or after the row ticking.
TEST_F(QuietRows, ARowRemovedWhileTheRowsTickIsNotTickedAndNoneTwice) {
  struct Case {
    const char* what;
    int remover, removed;
    const char* log;
  };
  const Case cases[] = {
      {"a row before it", 41, 39, "r42;r41;r40;r38;|r42;r41;r40;r38;|"},
      {"a row after it", 41, 42, "r42;r41;r40;r39;r38;|r41;r40;r39;r38;|"},
      {"itself", 41, 41, "r42;r41;r40;r39;r38;|r42;r40;r39;r38;|"},
  };
  for (const Case& c : cases) {
    NewList();
    for (int i = 38; i <= 42; ++i) {
      std::string text = Log("r" + std::to_string(i));
      if (i == c.remover)
        text += " if not removed then removed = 1 engine_Desktop('Missions::REMOVE', '" + std::to_string(c.removed) +
                "') end";
      Row(i)->SetProperty("ONTICK", text);
    }
    Lua("removed = nil");
    std::string log;
    for (int frame = 0; frame < 2; ++frame) {
      Frames(1);
      log += TakeLog() + "|";
    }
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(Row(c.removed), nullptr) << c.what;
  }
}

// A mission list of 40 probed rows, 14 high, at 600, whose rows from the
// fourteenth on lie below the screen, each row holding a part; the add
// flashes over. Frames of 100 ms.
class ListChanges : public Lists {
 public:
  void SetUp() override {
    Lists::SetUp();
    if (HasFatalFailure()) return;
    MarkedPattern<TMegaButton>("TMegaButton", "ChangeRow");
    // Rows wide enough for the cursor to find.
    desk->FindFromRoot("ChangeRow", true)->SetProperty("WIDTH", "100");
  }
  // The list made anew (the last one freed).
  void NewList() {
    if (missions) {
      missions->Release();
      DestroyManager().Process();
    }
    missions = ProbedList<TMissionList>("Missions");
    for (auto [k, v] : {std::pair{"CHILDPATTERN", "ChangeRow"}, {"PREFIX", "m_"}, {"ADDTIME", "100"},
                        {"COMPLETETIME", "100"}, {"TOP", "600"}})
      missions->SetProperty(k, v);
    for (int i = 0; i < 40; ++i) missions->SetProperty("ADD", std::to_string(i));
    Frames(2);
  }
  TImageNode* Row(const std::string& name) { return missions->Row(name); }
  // What the next frame shows: the list's top (and whether it is hidden),
  // each row's name, top as a script reads it, picture and picture
  // rectangle, and where its part stands on the screen; the rows the cursor
  // finds at points down the list; and the nodes the frame drew.
  std::string Shown() {
    drawTrail.clear();
    Frames(1);
    std::string s = "list@" + std::to_string(missions->Top()) + (missions->Visible() ? ": " : " hidden: ");
    for (TImageNode* r : missions->Rows()) {
      std::string top;
      r->GetProperty("TOP", top);
      s += r->Name() + "@" + top + ":" + r->ImageName() + "[" + std::to_string(r->ImageLeft()) + "," +
           std::to_string(r->ImageTop()) + "," + std::to_string(r->ImageWidth()) + "," +
           std::to_string(r->ImageHeight()) + "] mark@" +
           std::to_string(Part(r, "Mark")->AsRect()->AbsoluteRect().top) + " ";
    }
    s += "| hits:";
    for (int y : {600, 613, 650, 700, 767}) {
      desk->cursorX = 5;
      desk->cursorY = y;
      const std::vector<TImageNode*> rows = missions->Rows();
      const auto hit = std::find_if(rows.begin(), rows.end(), [](TImageNode* r) { return r->HitTest(); });
      s += " " + std::to_string(y) + ":" + (hit == rows.end() ? "-" : (*hit)->Name());
    }
    return s + " | " + drawTrail;
  }
  TMissionList* missions = nullptr;
};

// Whatever changed, the frame after it shows what the list laid out
// entirely anew (REFRESH) shows: every row's place and picture, the list's
// place, and the rows drawn, each built at its place.
TEST_F(ListChanges, AChangedListShowsWhatALayoutOfEveryRowShows) {
  struct Case {
    const char* what;
    std::function<void(ListChanges&)> change;
  };
  auto set = [](const char* key, const char* value) {
    return [=](ListChanges& t) { t.missions->SetProperty(key, value); };
  };
  // The rows of those names removed, in that order.
  auto removed = [](std::vector<std::string> names) {
    return [=](ListChanges& t) {
      for (const std::string& n : names) t.missions->SetProperty("REMOVE", n);
    };
  };
  // A row put first, then a property of the list set.
  auto firstThen = [](const char* key, const char* value) {
    return [=](ListChanges& t) {
      t.missions->CreateChild("TProbeRow", "ChangeRow", true)->SetName("m_first");
      t.missions->SetProperty(key, value);
    };
  };
  // A property of a row set, then one of the list.
  auto rowThenList = [](const char* row, const char* key, const char* value, const char* listKey,
                        const char* listValue) {
    return [=](ListChanges& t) {
      t.Row(row)->SetProperty(key, value);
      t.missions->SetProperty(listKey, listValue);
    };
  };
  const Case cases[] = {
      {"a row added at the end", set("ADD", "new")},
      {"the first row removed", set("REMOVE", "0")},
      {"a row in the middle removed", set("REMOVE", "20")},
      {"a row in view removed", set("REMOVE", "5")},
      {"the last row removed", set("REMOVE", "39")},
      {"every row removed but one",
       [](ListChanges& t) {
         for (int i = 0; i < 39; ++i) t.missions->SetProperty("REMOVE", std::to_string(i));
       }},
      {"two rows added and the first of them removed",
       [](ListChanges& t) {
         for (auto [k, v] : {std::pair{"ADD", "n1"}, {"ADD", "n2"}, {"REMOVE", "n1"}}) t.missions->SetProperty(k, v);
       }},
      {"a row deep in the list completed",
       [](ListChanges& t) {
         t.missions->SetProperty("MISSIONCOMPLETE", "30");
         t.Frames(1);
         ASSERT_EQ(t.Row("30"), nullptr);
       }},
      {"a row in view failed, one added in the same frame",
       [](ListChanges& t) {
         t.missions->SetProperty("MISSIONFAILED", "2");
         t.missions->SetProperty("ADD", "new");
         t.Frames(1);
       }},
      {"a row released (its object ended)", [](ListChanges& t) { t.Row("25")->Release(); }},
      {"a row renamed, then one added", rowThenList("5", "NAME", "m_five", "ADD", "new")},
      {"a row in view made higher, then one added at the end", rowThenList("3", "HEIGHT", "30", "ADD", "new")},
      {"a row in view made higher by the engine, then one added at the end",
       [](ListChanges& t) {
         t.Row("3")->AsRect()->SetHeight(30);
         t.missions->SetProperty("ADD", "new");
       }},
      {"a row below the screen made higher, then one removed after it",
       rowThenList("30", "HEIGHT", "2", "REMOVE", "35")},
      // The body picture comes back, as every row's does in a layout.
      {"a row's picture changed by a script, then a row removed below it",
       [](ListChanges& t) {
         t.Row("2")->SetProperty("IMAGE", "plain.tga");
         t.Row("2")->SetProperty("IMAGEHEIGHT", "3");
         t.missions->SetProperty("REMOVE", "30");
       }},
      // The rows it drew into view are no longer drawn.
      {"a row whose part reaches into view removed",
       [](ListChanges& t) {
         t.Part(t.Row("35"), "Mark")->SetProperty("TOP", "-400");
         t.Frames(1);
         t.missions->SetProperty("REMOVE", "35");
       }},
      {"CLEAR, then two rows added",
       [](ListChanges& t) {
         t.missions->RunMethod("CLEAR");
         t.Frames(1);
         for (const char* n : {"x", "y"}) t.missions->SetProperty("ADD", n);
       }},
      {"a row put first, then one added", firstThen("ADD", "new")},
      // Each frame the rows move up by a row, with the origin they are measured from.
      {"the first row removed frame after frame",
       [](ListChanges& t) {
         for (int i = 0; i < 3; ++i) {
           t.missions->SetProperty("REMOVE", std::to_string(i));
           t.Frames(1);
         }
       }},
      {"the oldest completed as one comes, frame after frame",
       [](ListChanges& t) {
         for (int i = 0; i < 3; ++i) {
           t.missions->SetProperty("ADD", "new" + std::to_string(i));
           t.missions->SetProperty("MISSIONCOMPLETE", std::to_string(i));
           t.Frames(2);
         }
       }},
      {"three of the first rows removed at once", removed({"0", "1", "2"})},
      {"rows removed at both ends at once", removed({"0", "1", "38", "39"})},
      // The rows between two changes move by different amounts.
      {"the first row removed, a row below the screen made higher, a row in view removed",
       [](ListChanges& t) {
         t.missions->SetProperty("REMOVE", "0");
         t.Row("30")->SetProperty("HEIGHT", "20");
         t.missions->SetProperty("REMOVE", "5");
       }},
      // The rows after it stand where they stood.
      {"a row put first and the first row removed", firstThen("REMOVE", "0")},
      // A layout from a row below it leaves it there; one from above puts it back in its place.
      {"a row moved by a script, a row below it removed, then the first row",
       [](ListChanges& t) {
         t.Row("10")->SetProperty("TOP", "3");
         t.missions->SetProperty("REMOVE", "20");
         t.Frames(1);
         ASSERT_EQ(t.Row("10")->Top(), 3);
         t.missions->SetProperty("REMOVE", "0");
       }},
      {"a child that is no row, then a row added",
       [](ListChanges& t) {
         t.missions->CreateChild("THotKeyNode", "")->SetName("stranger");
         t.missions->SetProperty("ADD", "new");
       }},
  };
  for (const Case& c : cases) {
    NewList();
    const std::string before = Shown();
    c.change(*this);
    const std::string changed = Shown();
    EXPECT_NE(changed, before) << c.what;
    missions->RunMethod("REFRESH");
    EXPECT_EQ(changed, Shown()) << c.what;
    EXPECT_EQ(changed.find('!'), std::string::npos) << c.what << ": " << changed;
  }
}

// Rows are found by the name they have now, the first of a name in the
// order of the list: a row renamed by a script, a row put first, two rows
// of one name, a released row.
TEST_F(ListChanges, RowsAreFoundByTheNameTheyHaveNowFirstInTheListsOrder) {
  NewList();
  TImageNode* five = Row("5");
  TImageNode* six = Row("6");
  ASSERT_NE(five, nullptr);
  five->SetProperty("NAME", "m_twin");
  EXPECT_EQ(Row("5"), nullptr);
  EXPECT_EQ(Row("twin"), five);
  // A row added under the same name comes after it.
  TImageNode* added = missions->Add("twin");
  Frames(2);
  EXPECT_EQ(Row("twin"), five);
  // One put first comes before both.
  auto* first = dynamic_cast<TImageNode*>(missions->CreateChild("TProbeRow", "ChangeRow", true));
  first->SetName("m_twin");
  EXPECT_EQ(Row("twin"), first);
  // REMOVE deletes the first of the name; the next is found then.
  missions->SetProperty("REMOVE", "twin");
  EXPECT_EQ(Row("twin"), five);
  missions->SetProperty("MISSIONCOMPLETE", "twin");
  EXPECT_TRUE(five->Flashing());
  EXPECT_FALSE(added->Flashing());
  // A released row is no row: the next of the name is found.
  five->Release();
  EXPECT_EQ(Row("twin"), added);
  six->SetName("m_twin");
  EXPECT_EQ(Row("twin"), six);
  EXPECT_EQ(missions->Rows().size(), 40u);
  EXPECT_EQ(missions->Rows()[5], six);
}

TEST_F(Lists, ABadPropertyValueIsReportedWithTheListClass) {
  TTargetList* targets = List<TTargetList>("TTargetList", "Targets");
  EXPECT_EQ(FirstReport([&] { targets->SetProperty("ADDTIME", "soon"); }),
            "TListNode.SetProperty fault: control - Targets, property - ADDTIME, value - soon");
}

// The relative luminance of an 8-bit sRGB colour (0 black .. 1 white).
double Luminance(double r, double g, double b) {
  auto lin = [](double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The pixels (A8R8G8B8) of a picture of the built sample game; none when it
// cannot be read.
std::vector<uint32_t> SamplePicture(const std::string& name) {
  std::vector<uint8_t> file;
  platform::ImageLevels image;
  platform::ImageInfo info;
  std::string error;
  if (!platform::ReadFileBytes(vltest::BuiltGameDir() + "/data/Textures/" + name, file) ||
      !platform::DecodeImage(file, image, info, &error) || image.format != D3DFMT_A8R8G8B8 || image.levels.empty())
    return {};
  std::vector<uint32_t> pixels(image.levels[0].size() / 4);
  std::memcpy(pixels.data(), image.levels[0].data(), pixels.size() * 4);
  return pixels;
}

class SampleObjectives : public uitest::FreshDesktop {
 protected:
  // The sample's interface with its lists and radar, the lists' pictures
  // left out (no display device here).
  void BuildSampleLists() {
    Lua("local engineRun = run\n"
        "function run(command, name, ...)\n"
        "  local a = {...}\n"
        "  for i = 1, #a - 1, 2 do if a[i] == 'BODYIMAGE' or a[i] == 'FOOTIMAGE' then a[i + 1] = '' end end\n"
        "  return engineRun(command, name, unpack(a))\n"
        "end\n" +
        uitest::SampleHudWithoutPictures("iHud.BuildRadar()\niHud.BuildLists()\n") + "run = engineRun\n");
  }
  // The objectives the line shows, by id, in the list's order (a done one
  // flashes in its place until its time is over).
  static std::string ShownObjectives(TListNode* list) {
    std::string ids;
    for (TSimpleNode* row : list->Children())
      if (!row->IsReleased() && row->Name().rfind("mission_", 0) == 0) ids += row->Name().substr(8) + " ";
    return ids;
  }
};

// The sample's list rows on a world of ships: an enemy's row has the bar of
// its hull, a target's row the bar of its shield, armour and hull together,
// each the share the target panel shows for the ship (a row's bar is as wide
// as its filled part, 120 for a whole ship).
class SampleListRows : public uitest::HudWorld {};

TEST_F(SampleListRows, AnEnemysRowShowsItsHullAndATargetsRowItsLayersAsTheShipHasThem) {
  Lua(uitest::SampleHudWithoutPictures("iHud.BuildRadar()\niHud.BuildLists()\n"));
  const struct {
    const char* list;
    const char* bar;
    float shield, armor, durability;
    int32_t filled;
  } cases[] = {
      {"EnemyList", "EnemyDurabilityBar", 60, 40, 80, 120},   // whole
      {"EnemyList", "EnemyDurabilityBar", 0, 0, 20, 30},      // a quarter of its hull left
      {"EnemyList", "EnemyDurabilityBar", 60, 40, 0, 0},      // no hull left
      {"TargetList", "TargetComplexBar", 60, 40, 80, 120},    // whole
      {"TargetList", "TargetComplexBar", 0, 40, 50, 60},      // 90 of 180
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string id = "ship" + std::to_string(n++);
    Object(id);
    const std::string gauges = "obj." + id + ".param.";
    for (auto [name, cur, max] : {std::tuple{"shield", c.shield, 60}, {"armor", c.armor, 40}, {"durability", c.durability, 80}})
      Lua("engine_SetVar('" + gauges + name + ".max', '" + std::to_string(max) + "') engine_SetVar('" + gauges + name +
          ".cur', '" + std::to_string(cur) + "')");
    auto* list = Find<TListNode>(c.list);
    ASSERT_NE(list, nullptr);
    list->SetProperty("ADD", id);
    desk->Update(20);
    ASSERT_FALSE(list->Rows().empty());
    uint8_t fault = 0;
    TSimpleNode* bar = list->Rows().back()->ChildByName(fault, c.bar, false);
    ASSERT_NE(bar, nullptr);
    auto* filled = dynamic_cast<TImageNode*>(bar->ChildByName(fault, "Bar_1", false));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->Width(), c.filled);
  }
}

// The sample's objectives line shows the objectives that fit on the screen
// (seven rows, a done one counted until its flash is over and it has gone);
// the others wait in the order they came and come in as rows go: when the
// objectives' tick has run past a done one's time (the game's own tick
// drives it in the sample's save run), and when a load that does not hold a
// shown one is over (the waiting one the load lacks dropped).
TEST_F(SampleObjectives, SevenOfTenObjectivesShowAndTheWaitingComeInWhenTheObjectivesTickOrALoadFreesARow) {
  BuildSampleLists();
  auto* list = Find<TListNode>("MissionList");
  ASSERT_NE(list, nullptr);
  auto shown = [&] { return ShownObjectives(list); };
  const struct {
    const char* step;
    int32_t ms;  // the interface's and the game's time first
    const char* lua;
    const char* shown;
  } steps[] = {
      {"ten given", 0, "for i = 1, 10 do iHud.ObjectiveAdded('o' .. i, 'Objective ' .. i) end",
       "o1 o2 o3 o4 o5 o6 o7 "},
      {"one done", 0, "iHud.ObjectiveDone('o2')", "o1 o2 o3 o4 o5 o6 o7 "},
      {"its row gone", 3300, "", "o1 o3 o4 o5 o6 o7 o8 "},
      {"a load without o7, o8 and o10", 0,
       "iHud.Reloading() for _, i in ipairs({1, 3, 4, 5, 6, 9}) do iHud.ObjectiveAdded('o' .. i, 'Objective ' .. i) end "
       "iHud.Reloaded(true)",
       "o1 o3 o4 o5 o6 o9 "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    if (step.ms) {
      for (int32_t t = 0; t < step.ms; t += 100) list->TickWalk(100);
      Lua("iHud.ObjectivesTick(" + std::to_string(step.ms) + ")");
    }
    EXPECT_EQ(vltest::AllLogged([&] { Lua(step.lua); }), std::vector<std::string>{});
    EXPECT_EQ(shown(), step.shown);
  }
  // The game holds the objectives of the load alone.
  EXPECT_EQ(EvalLuaString("tostring(iHud.objectives.o10) .. ' ' .. tostring(iHud.objectives.o9)"), "nil Objective 9");
}

// A load ends the flash of each done row of the game left behind at once,
// whether or not its row still stands, and keeps the rows of the loaded
// game: one of an id that was done in the game left behind too, given again
// there or by the load. The interface's clock may end a done row's flash
// before the game's clock frees its place (3000 and 3250 ms): a load between
// the two asks for no row that has gone.
TEST_F(SampleObjectives, ALoadEndsTheFlashOfTheDoneRowsItLeavesBehindAndKeepsItsOwnRows) {
  BuildSampleLists();
  auto* list = Find<TListNode>("MissionList");
  ASSERT_NE(list, nullptr);
  auto shown = [&] { return ShownObjectives(list); };
  // The interface's time and the game's.
  auto pass = [&](int32_t ms) {
    for (int32_t t = 0; t < ms; t += 100) list->TickWalk(100);
    Lua("iHud.ObjectivesTick(" + std::to_string(ms) + ")");
  };
  const std::string loadBoth =
      "iHud.Reloading() iHud.ObjectiveAdded('o1', 'Objective 1') iHud.ObjectiveAdded('o2', 'Objective 2') "
      "iHud.Reloaded(true)";
  const std::string loadO2 = "iHud.Reloading() iHud.ObjectiveAdded('o2', 'Objective 2') iHud.Reloaded(true)";
  const struct {
    const char* name;
    const char* before;  // then `ms` of both clocks, then the load
    int32_t ms;
    std::string load;
    const char* shownNext;   // the next frame; null: not looked at
    const char* shownAfter;  // once every flash is over
  } cases[] = {
      {"done and flashing, the load without it", "iHud.ObjectiveDone('o1')", 1000, loadO2, "o2 ", "o2 "},
      {"done, its row flashed out, the load without it", "iHud.ObjectiveDone('o1')", 3100, loadO2, "o2 ", "o2 "},
      {"done, its row flashed out, the load holding it", "iHud.ObjectiveDone('o1')", 3100, loadBoth, "o2 o1 ",
       "o2 o1 "},
      {"done, given again, its old row flashed out, the load holding it",
       "iHud.ObjectiveDone('o1') iHud.ObjectiveAdded('o1', 'Objective 1')", 3100, loadBoth, "o2 o1 ", "o2 o1 "},
      // (Its old row, first of the name, flashes on to its end.)
      {"done and flashing, given again, the load holding it",
       "iHud.ObjectiveDone('o1') iHud.ObjectiveAdded('o1', 'Objective 1')", 1000, loadBoth, nullptr, "o2 o1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua("iHud.ObjectivesCleared() iHud.ObjectiveAdded('o1', 'Objective 1') iHud.ObjectiveAdded('o2', 'Objective 2')");
    pass(3300);
    ASSERT_EQ(shown(), "o1 o2 ");
    Lua(c.before);
    pass(c.ms);
    EXPECT_EQ(vltest::AllLogged([&] { Lua(c.load); }), std::vector<std::string>{});
    // A done row of the game left behind has gone by the next frame.
    pass(100);
    if (c.shownNext) {
      EXPECT_EQ(shown(), c.shownNext);
    }
    pass(3300);
    EXPECT_EQ(shown(), c.shownAfter);
  }
}

// The engine hands an objective given again to the scripts again: with the
// text it has, its row stays as it stands, without a new flash, and the rows
// after it stay too.
TEST_F(SampleObjectives, AnObjectiveGivenAgainWithItsTextKeepsItsRowWithoutAFlash) {
  BuildSampleLists();
  auto* list = Find<TListNode>("MissionList");
  ASSERT_NE(list, nullptr);
  Lua("iHud.ObjectiveAdded('dock', 'Return to the station') iHud.ObjectiveAdded('scan', 'Scan the wreck')");
  desk->Update(20);
  // The rows' flashes over.
  for (int32_t t = 0; t < 3300; t += 100) list->TickWalk(100);
  const std::vector<TImageNode*> rows = list->Rows();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_FALSE(rows[0]->Flashing());
  Lua("iHud.ObjectiveAdded('dock', 'Return to the station')");
  desk->Update(20);
  EXPECT_EQ(list->Rows(), rows);
  for (TImageNode* row : list->Rows()) EXPECT_FALSE(row->Flashing()) << row->Name();
}

// Nine objectives: the line shows its rows top to bottom in the order the
// objectives were given, inside its box right of the radar and above the
// screen's bottom (its foot under the last row), however they came: given
// in play, loaded after a restart in the engine's order of the save's table
// (the save gives the order), or with two done and flashing out while the
// others wait.
TEST_F(SampleObjectives, NineObjectivesStandInTheOrderGivenInsideTheLinesBox) {
  BuildSampleLists();
  auto* list = Find<TListNode>("MissionList");
  auto* radar = Find<TRectNode>("Radar");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(radar, nullptr);
  const RECT radarBox = radar->AbsoluteRect();
  constexpr int32_t kFootPx = 16;
  const std::string nine = "for i = 1, 9 do iHud.ObjectiveAdded('o' .. i, 'Objective ' .. i) end";
  const std::string loaded =
      "iHud.ObjectivesCleared() iHud.Reloading() "
      "for _, i in ipairs({4, 3, 1, 9, 2, 8, 5, 6, 7}) do iHud.ObjectiveAdded('o' .. i, 'Objective ' .. i) end "
      "iHud.Reloaded(true, {'o1', 'o2', 'o3', 'o4', 'o5', 'o6', 'o7', 'o8', 'o9'})";
  const struct {
    const char* name;
    std::string lua;
    int32_t ms;  // then this much of the interface's and the game's time
    const char* rows;
  } cases[] = {
      {"given in play", nine, 0, "o1 o2 o3 o4 o5 o6 o7 "},
      {"loaded after a restart", loaded, 0, "o1 o2 o3 o4 o5 o6 o7 "},
      {"two done, flashing", nine + " iHud.ObjectiveDone('o2') iHud.ObjectiveDone('o5')", 1000,
       "o1 o2 o3 o4 o5 o6 o7 "},
      {"two done and gone", nine + " iHud.ObjectiveDone('o2') iHud.ObjectiveDone('o5')", 3300,
       "o1 o3 o4 o6 o7 o8 o9 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua("iHud.ObjectivesCleared()");
    Lua(c.lua);
    desk->Update(20);
    if (c.ms) {
      for (int32_t t = 0; t < c.ms; t += 100) list->TickWalk(100);
      Lua("iHud.ObjectivesTick(" + std::to_string(c.ms) + ")");
    }
    list->LayOut();
    std::string rows;
    int32_t below = 0;
    for (TImageNode* row : list->Rows()) {
      const RECT r = row->AbsoluteRect();
      rows += row->Name().substr(8) + " ";
      // Each row under the one before, right of the radar, its foot on the screen.
      EXPECT_GE(r.top, below) << row->Name();
      EXPECT_GE(r.left, radarBox.right) << row->Name();
      EXPECT_LE(r.bottom + kFootPx, kLayoutHeightPx) << row->Name();
      below = r.bottom;
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// The sample's objectives line: each row (made from the row pattern) has
// its text, opaque, on its ground, the row's picture (the list's body
// picture, the foot picture for the last row) tinted by the row's image
// colour, which the
// interface blends over whatever lies behind the line (the sky, the
// cockpit's light frame, a planet). Over black, over white (the lightest
// anything behind can be) and over colours between, at every pixel of either
// picture, the text stands out from its ground by at least 4.5 : 1.
TEST_F(SampleObjectives, TheObjectivesLineReadsAtFourAndAHalfToOneOverAnyBackground) {
  // The lists' pictures are noted and left out (no display device here).
  Lua("listPictures = {}\n"
      "local engineRun = run\n"
      "function run(command, name, ...)\n"
      "  local a = {...}\n"
      "  for i = 1, #a - 1, 2 do\n"
      "    if a[i] == 'BODYIMAGE' or a[i] == 'FOOTIMAGE' then listPictures[name .. ' ' .. a[i]] = a[i + 1] a[i + 1] = '' end\n"
      "  end\n"
      "  return engineRun(command, name, unpack(a))\n"
      "end\n" +
      uitest::SampleHudWithoutPictures("iHud.BuildRadar()\niHud.BuildLists()\n") +
      "run = engineRun\n");
  auto* row = Find<TLabelNode>("MissionRowPattern");
  ASSERT_NE(row, nullptr);
  std::vector<std::string> pictures;
  for (const char* key : {"BODYIMAGE", "FOOTIMAGE"}) {
    pictures.push_back(EvalLuaString(std::string("listPictures['MissionList ") + key + "'] or ''"));
    ASSERT_FALSE(pictures.back().empty()) << key;
  }
  auto channel = [](uint32_t c, int shift) { return static_cast<double>((c >> shift) & 0xFF); };
  const struct {
    const char* name;
    double r, g, b;
  } backgrounds[] = {{"black sky", 0, 0, 0},          {"white", 255, 255, 255},    {"light grey frame", 196, 200, 204},
                     {"mid grey", 128, 128, 128},      {"red planet", 210, 70, 46}, {"pale yellow", 250, 240, 170},
                     {"blue haze", 90, 140, 230}};
  {
    const uint32_t text = row->TextColour(), tint = row->ImageColour();
    ASSERT_EQ(text >> 24, 0xFFu) << std::hex << text;
    const double textLum = Luminance(channel(text, 16), channel(text, 8), channel(text, 0));
    for (const std::string& name : pictures) {
      const std::vector<uint32_t> picture = SamplePicture(name);
      ASSERT_FALSE(picture.empty()) << name;
      double worst = 1e9;
      std::string where;
      for (uint32_t pixel : picture)
        for (const auto& bg : backgrounds) {
          // The picture's pixel times the tint, blended by its alpha over the background.
          const double alpha = channel(pixel, 24) / 255.0 * channel(tint, 24) / 255.0;
          auto ground = [&](int shift, double under) {
            return alpha * channel(pixel, shift) * channel(tint, shift) / 255.0 + (1 - alpha) * under;
          };
          const double groundLum = Luminance(ground(16, bg.r), ground(8, bg.g), ground(0, bg.b));
          const double ratio = (std::max(textLum, groundLum) + 0.05) / (std::min(textLum, groundLum) + 0.05);
          if (ratio < worst) worst = ratio, where = bg.name;
        }
      EXPECT_GE(worst, 4.5) << "on " << name << ", over " << where;
    }
  }
}

}  // namespace
