// Parameters: value classes, their mirror forms, the clamped gauge and its
// regeneration, links and their deferred resolution.
#include <limits>
#include <string>

#include "GameTestSupport.h"
#include "game/ge_params.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// Each Tick(100) moves cur by speed times 0.1 s. In the first row that is +1 a tick, so ten ticks
// take 50 to 60. In the second, 100 ticks would reach 150 but max holds it at 100. In the third,
// -2 a tick takes 5 to 0 within three ticks, and the other seven leave it there.
TEST_F(GameTree, GaugeRegeneratesBySpeedPerSecondWithinItsBounds) {
  const struct {
    float max, cur, speed;
    int ticks;
    float expected;
  } cases[] = {
      {100, 50, 10, 10, 60},    // 1000 ms
      {100, 50, 10, 100, 100},  // stops at max
      {1e9f, 5, -20, 10, 0},    // the lower bound starts at 0
  };
  for (const auto& c : cases) {
    auto* g = new TGameObjectParam("g", obj);
    // The bounds go in first because cur is clamped when it is set, against the max held at that
    // moment.
    g->max->setValue(c.max);
    g->cur->setValue(c.cur);
    g->speed->setValue(c.speed);
    // Regeneration runs from this tick node; setting speed does not start it.
    g->onTick->Activate();
    for (int i = 0; i < c.ticks; ++i) Tick(100);
    // The tolerance absorbs the float rounding that builds up over up to a hundred small
    // additions.
    EXPECT_NEAR(g->cur->Value(), c.expected, 1e-3) << c.cur << " " << c.speed;
    // The next row creates another "g" under the same parent, so this one has to go first.
    g->Destroy();
  }
}

TEST_F(GameTree, AnInactiveGaugeDoesNotRegenerate) {
  auto* g = new TGameObjectParam("g", obj);
  // onTick is left as the constructor made it, which is inactive, so a nonzero speed has no effect
  // on cur.
  g->speed->setValue(10);
  for (int i = 0; i < 5; ++i) Tick(100);
  EXPECT_EQ(g->cur->Value(), 0.0f);
}

TEST_F(GameTree, AMovedBoundClampsOnlyAtTheNextChange) {
  auto* g = new TGameObjectParam("g", obj);
  g->max->setValue(100);
  g->cur->setValue(50);
  // Lowering max below cur does not touch cur: it stays at 50, outside the new bound, until
  // something sets it again.
  g->max->setValue(30);
  EXPECT_EQ(g->cur->Value(), 50.0f);
  // Writing the gauge's own value back is enough to pass it through the clamp, which turns 50 into
  // 30.
  g->cur->setValue(g->cur->Value());
  EXPECT_EQ(g->cur->Value(), 30.0f);
  // The lower bound follows the same rule: with min at 10, a set of -5 is stored as 10.
  g->min->setValue(10);
  g->cur->setValue(-5);
  EXPECT_EQ(g->cur->Value(), 10.0f);
  // The text of a gauge is the text of its cur child, so both give the clamped value.
  EXPECT_EQ(g->stringValue(), g->cur->stringValue());
}

TEST_F(GameTree, TheIntegerCallbackRunsOnSetButNotOnIncrement) {
  auto* n = new TGameObjectIntParam("n", obj);
  std::vector<int32_t> seen;
  n->onChange = [&](int32_t v) { seen.push_back(v); };
  // stringUpdate goes through the path that calls onChange, while Increment changes the number
  // silently. The value ends at 13, yet the callback has seen only 12.
  n->stringUpdate("12");
  n->Increment();
  EXPECT_EQ(n->Value(), 13);
  EXPECT_EQ(seen, (std::vector<int32_t>{12}));
  // A leading "$" marks hexadecimal, so "$10" is read as 16.
  n->stringUpdate("$10");
  EXPECT_EQ(n->Value(), 16);
}

// Each report ends with the chain of names from the failing node up to the root _G, which is how a
// bad value in a large tree is located.
TEST_F(GameTree, BadNumberTextsAreReportedWithTheNode) {
  auto* f = new TGameObjectSubParam("f", obj);
  auto* n = new TGameObjectIntParam("n", obj);
  auto* s = new TGameObjectInvisibilityParam("s", obj);
  EXPECT_EQ(FirstReport([&] { f->stringUpdate("abc"); }),
            "Exception ads2f: _str=abc: TGameObjectSubParam.stringUpdate error: инициализация обьекта ->f->obj->_G "
            "неправильным значениемabc");
  EXPECT_EQ(FirstReport([&] { n->stringUpdate("1.5"); }),
            "Exception ads2i: _str=1.5: TGameObjectIntParam.stringUpdate error ->n->obj->_G");
  // Empty text has its own wording: no "Exception" prefix, and the value is shown as a pair of
  // quotes.
  EXPECT_EQ(FirstReport([&] { n->stringUpdate(""); }),
            "ads2i: _str=\"\": TGameObjectIntParam.stringUpdate error ->n->obj->_G");
  // "2" is a readable number, so it passes the parsing and is refused by the range check in
  // setValue.
  EXPECT_EQ(FirstReport([&] { s->stringUpdate("2"); }),
            "TGameObjectInvisibilityParam.setValue error:(_value<>1) and (_value<>0) ->s->obj->_G");
}

TEST_F(GameTree, StealthAndItsState) {
  auto* s = new TGameObjectInvisibilityParam("s", obj);
  s->stringUpdate("1");
  EXPECT_EQ(s->isInvisible(), 1);
  // UpdateStealth returns true only if the state differs from the one it saw last. The first call
  // notices the switch to invisible, and the second finds nothing new.
  EXPECT_TRUE(s->UpdateStealth());
  EXPECT_FALSE(s->UpdateStealth());
  // Detection overrides invisibility in the text form, which becomes "0" although the parameter
  // was set to 1. It also counts as a change of state, so the next UpdateStealth returns true.
  s->detected->setValue(1);
  EXPECT_EQ(s->stringValue(), "0");
  EXPECT_TRUE(s->UpdateStealth());
  EXPECT_EQ(s->lastState, 3);
}

TEST_F(GameTree, MirrorFormsOfTheValueClasses) {
  auto* t = new TBaseGameObjectList("t", obj);
  (new TGameObjectSubParam("f", t))->setValue(150);
  (new TGameObjectSubParam("nan", t))->setValue(std::numeric_limits<float>::quiet_NaN());
  (new TGameObjectSubParam("inf", t))->setValue(std::numeric_limits<float>::infinity());
  (new TGameObjectSubParam("ninf", t))->setValue(-std::numeric_limits<float>::infinity());
  (new TGameObjectIntParam("i", t))->setValue(-4);
  (new TGameObjectIntNonSavedParam("ns", t))->setValue(9);
  (new TGameObjectStringParam("s", t))->setValue("a b");
  (new TGameObjectStringParam("q", t))->setValue("x]]y");
  new TGameObjectFreeLink("fl", t);
  new TGameObjectMethodParam("m", t);
  auto* link = new TGameObjectLinkParam("l", t);
  // The table has to be set before the name. Here obj holds "t", the list the link itself sits in,
  // so the name resolves at once and the mirror shows "t".
  link->linkTable = obj;
  link->stringUpdate("t");
  new TGameObjectParam("g", t);
  // Writes the whole subtree into the Lua global m, which the expressions below read.
  t->UpdateToScript("m");
  // Floats are mirrored as Lua numbers but integers as strings. Non-finite floats, the non-saved
  // integer and an empty free link come out as nil. "x]]y" contains the closing mark of a Lua long
  // string and still has to arrive unchanged.
  const struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"type(m.f)", "number"},        {"m.f", "150"},
      {"tostring(m.nan)", "nil"},     {"tostring(m.inf)", "nil"},
      {"tostring(m.ninf)", "nil"},
      {"type(m.i)", "string"},        {"m.i", "-4"},
      {"tostring(m.ns)", "nil"},      {"m.s", "a b"},
      {"m.q", "x]]y"},                {"tostring(m.fl)", "nil"},
      {"m.m.engineType", "TGameObjectMethodParam"}, {"m.l", "t"},
      {"m.g.engineType", "TGameObjectParam"},       {"type(m.g.cur)", "number"},
      {"m.g.onTick.engineType", "TGameObjectParamTick"}, {"tostring(m.g.onTick.active)", "nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.value) << c.expr;
  auto* f = static_cast<TGameObjectSubParam*>(t->Find("f"));
  // The engine's text form differs from the mirror: a leading space, fifteen significant digits
  // and a four-digit exponent, so 150 is 1.5 times ten to the second.
  EXPECT_EQ(f->stringValue(), " 1.50000000000000E+0002");
}

TEST_F(GameTree, ANamedLinkToAMissingNameResolvesOneTickLater) {
  auto* link = new TGameObjectLinkParam("target", obj);
  link->linkTable = obj;
  link->stringUpdate("ship2");
  EXPECT_EQ(link->getValue(), nullptr);
  // The failed lookup is not an error yet: the linker's onLink is armed to try again on the next
  // tick.
  EXPECT_TRUE(link->Linker()->onLink->IsActive());
  // Created after the link was given its name but before the tick, so the retry finds it.
  auto* ship2 = new TBaseGameObject("ship2", obj);
  Tick(16);
  EXPECT_EQ(link->getValue(), ship2);
  EXPECT_EQ(link->stringValue(), "ship2");
  EXPECT_FALSE(link->Linker()->onLink->IsActive());
}

TEST_F(GameTree, ANamedLinkStillMissingAtTheNextTickEndsTheGame) {
  auto* link = new TGameObjectLinkParam("target", obj);
  link->linkTable = obj;
  link->stringUpdate("ghost");
  EXPECT_EQ(FirstReport([&] { Tick(16); }), "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент ghost");
}

// A save another player made may name an object this game never makes: the
// link stays empty with a report, and the game goes on.
TEST_F(GameTree, ANamedLinkReadFromADataFileAndStillMissingAtTheNextTickIsReportedAndStaysEmpty) {
  auto* link = new TGameObjectLinkParam("target", obj);
  link->linkTable = obj;
  {
    // The scope covers only the assignment and has ended before Tick runs, so the linker must
    // remember where the name came from until it retries.
    TValueErrorScope reading;
    link->stringUpdate("ghost");
  }
  EXPECT_EQ(FirstReport([&] { Tick(16); }), "TGameLinker.onLinkFunc error: " + link->GetChainName() +
                                                " names ghost, which a file read names but the game does not hold: "
                                                "the link stays empty");
  EXPECT_EQ(ReportedErrors().lastFlags, "m");
  EXPECT_EQ(link->getValue(), nullptr);
  EXPECT_FALSE(link->Linker()->onLink->IsActive());
  // A name set by a script afterwards ends the game as before.
  link->stringUpdate("ghost");
  EXPECT_EQ(FirstReport([&] { Tick(16); }), "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент ghost");
}

// An owner that answers the names a data file gives its link (the player's
// ship) gets only those: a name a script set is resolved by the link itself.
TEST_F(GameTree, AnOwnerOfALinkGetsOnlyTheNamesADataFileGaveIt) {
  // The ship exists for both rows, so the null link in the first row comes from handing the name
  // to the owner and not from a failed lookup.
  auto* ship = new TBaseGameObject("ship", obj);
  const struct {
    bool fromFile;
    const char* handed;
    TBaseGameObject* linked;
  } cases[] = {
      {true, "ship", nullptr},
      {false, "", ship},
  };
  for (const auto& c : cases) {
    // A delayed link is needed because an ordinary one would find "ship" inside stringUpdate and
    // never reach the linker's tick.
    auto* link = new TGameObjectDelayedLinkParam("target", obj);
    link->linkTable = obj;
    std::string handed;
    // The lambda holds a reference to a local of this loop pass, so the link is destroyed before
    // the pass ends.
    link->Linker()->fromFileOwner = [&](const std::string& name) { handed = name; };
    if (c.fromFile) {
      TValueErrorScope reading;
      link->stringUpdate("ship");
    } else {
      link->stringUpdate("ship");
    }
    Tick(16);
    EXPECT_EQ(handed, c.handed) << c.fromFile;
    EXPECT_EQ(link->getValue(), c.linked) << c.fromFile;
    EXPECT_FALSE(link->Linker()->onLink->IsActive()) << c.fromFile;
    link->Destroy();
  }
}

TEST_F(GameTree, ALinkDropsItsTargetAsSoonAsTheTargetIsDeleted) {
  auto* ship = new TBaseGameObject("ship", obj);
  auto* link = new TGameObjectLinkParam("target", obj);
  link->linkTable = obj;
  link->stringUpdate("ship");
  EXPECT_EQ(link->getValue(), ship);
  ship->Destroy();
  // Checked before any tick: destroying the target clears the link at once, and the later tick
  // neither restores it nor looks the name up again.
  EXPECT_EQ(link->getValue(), nullptr);
  EXPECT_EQ(link->stringValue(), "");
  Tick(16);
  EXPECT_EQ(link->getValue(), nullptr);
}

TEST_F(GameTree, ADelayedLinkAlwaysWaitsForTheNextTick) {
  auto* ship = new TBaseGameObject("ship", obj);
  auto* link = new TGameObjectDelayedLinkParam("target", obj);
  link->linkTable = obj;
  link->stringUpdate("ship");
  // The ship already exists, yet the link stays empty until the tick, unlike TGameObjectLinkParam,
  // which resolves such a name immediately.
  EXPECT_EQ(link->getValue(), nullptr);
  Tick(16);
  EXPECT_EQ(link->getValue(), ship);
}

TEST_F(GameTree, LinksWithoutATableAreReported) {
  auto* link = new TGameObjectLinkParam("target", obj);
  EXPECT_EQ(FirstReport([&] { link->stringUpdate("x"); }),
            "TGameObjectLinkParam.stringUpdate error: в ссылке ->target->obj->_G не указана ассоциативная таблица");
  // The table is required even when the target is passed as a pointer and no name has to be looked
  // up.
  EXPECT_EQ(FirstReport([&] { link->setValue(obj); }),
            "TGameObjectLinkParam.setValue error: в ссылке ->target->obj->_G не указана ассоциативная таблица");
}

TEST_F(GameTree, FreeLinksTakeCheckedHandlesAndForgetFreedObjects) {
  auto* target = new TBaseGameObject("target", obj);
  auto* fl = new TGameObjectFreeLink("fl", obj);
  // Taken while the target is alive, because the last step needs its handle after the object is
  // gone.
  const uint32_t h = HandleRegistry().HandleOf(target);
  for (const std::string& text : {HandleToText(h), "$" + HandleToHex(h)}) {
    // Clearing the link first makes each text form prove itself, instead of passing on the value
    // left by the previous one.
    fl->setValue(nullptr);
    fl->stringUpdate(text);
    EXPECT_EQ(fl->Value(), target) << text;
  }
  // The last text read was the hexadecimal one, but the link still writes its handle in the
  // HandleToText form.
  EXPECT_EQ(fl->stringValue(), HandleToText(h));
  fl->stringUpdate("0");
  EXPECT_EQ(fl->Value(), nullptr);
  fl->stringUpdate("999999");  // no such object
  EXPECT_EQ(fl->Value(), nullptr);
  fl->setValue(target);
  target->Destroy();
  EXPECT_EQ(fl->Value(), nullptr);
  Tick(16);
  fl->stringUpdate(HandleToText(h));  // the handle of a freed object
  EXPECT_EQ(fl->Value(), nullptr);
}

TEST_F(GameTree, InitParamTicksSwitchesTheGaugesOfTheParameterSet) {
  auto* params = new TGameObjectParams("param", obj);
  std::vector<std::string> names;
  for (auto* c : *params->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"durability", "armor", "versatility", "power", "p_engine",
                                             "force_charge", "sensibility", "invisibility", "damagefactor",
                                             "defencefactor", "capacity", "shield", "temperature"}));
  // Starts the tick of eight of the thirteen children; sensibility, invisibility, damagefactor,
  // defencefactor and capacity stay off.
  params->InitParamTicks();
  std::vector<std::string> fired;
  for (auto* c : *params->Children()) {
    auto* g = static_cast<TGameObjectParam*>(c);
    if (g->onTick->IsActive()) fired.push_back(g->Name());
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"durability", "armor", "versatility", "power", "p_engine",
                                             "force_charge", "shield", "temperature"}));
  // The ticked list fires them in the order of activation.
  std::vector<std::string> order;
  auto* ticked = static_cast<tTickedObjects*>(GameGlobals().ticked);
  // getOrderHigh is the last valid index, hence the "<=". The order holds indices into the
  // children of the ticked list, and the parent of each tick node is the gauge it drives.
  for (int i = 0; i <= ticked->getOrderHigh(); ++i)
    if (TBaseGameObject* owner = (*ticked->Children())[ticked->Order().items[i]]->Parent())
      order.push_back(owner->Name());  // (the parentless detection tick of "gameDetectors" skipped)
  // Versatility fires before durability and armor although it is the third child, so the firing
  // order cannot be read from the child order.
  EXPECT_EQ(order, (std::vector<std::string>{"versatility", "durability", "armor", "power", "p_engine",
                                             "force_charge", "shield", "temperature"}));
}

TEST_F(GameTree, CopiesOfGaugesAndLinksCarryTheirValues) {
  auto* ship = new TBaseGameObject("ship", obj);
  auto* src = new TBaseGameObjectList("src", obj);
  auto* g = new TGameObjectParam("g", src);
  g->max->setValue(80);
  g->cur->setValue(70);
  auto* link = new TGameObjectLinkParam("l", src);
  link->linkTable = obj;
  link->setValue(ship);
  auto* method = new TGameObjectMethodParam("m", src);
  // The copy in dst keeps the node "m" but not its procedure, so executing it gives the report for
  // an unassigned method.
  method->setValue([] {});
  auto* dst = new TBaseGameObjectList("dst", obj);
  src->CopyTo(dst);
  auto* g2 = static_cast<TGameObjectParam*>(dst->Find("g"));
  EXPECT_EQ(g2->cur->Value(), 70.0f);
  // The limit travels with the value: cur in the copy holds 80 as its upper bound, taken from max.
  EXPECT_EQ(g2->cur->upper, 80.0f);
  // The copied link points to the same ship object, not to a copy of it.
  EXPECT_EQ(static_cast<TGameObjectLinkParam*>(dst->Find("l"))->getValue(), ship);
  // The method is not copied.
  EXPECT_EQ(FirstReport([&] { dst->Find("m")->Execute(nullptr); }),
            "TGameObjectMethodParam.Execute error: обьекту ->m->dst->obj->_G не назначена исполняеммая процедура");
}

TEST_F(GameTree, VectorParameter) {
  auto* v = new TGameObjectVectorParam("pos", obj);
  v->setValue(1, 2, 3);
  float x, y, z;
  v->getValue(x, y, z);
  // One sum checks all three components: 1 + 20 + 300 = 321, and swapping any two would change it.
  EXPECT_EQ(x + 10 * y + 100 * z, 321.0f);
  v->UpdateToScript("p");
  Lua("p.y = 7");
  // Reads the script's edit of the global p back into the child nodes, so y changes from 2 to 7.
  v->UpdateToEngine("p");
  EXPECT_EQ(v->y->Value(), 7.0f);
}

}  // namespace
