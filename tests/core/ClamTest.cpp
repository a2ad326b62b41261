/*
 * Checks how a component's life hangs on its carrier, and that the render pause follows the
 * desktop's flag. Carriers and components write their names into one shared list as they are
 * destroyed, so the tests can read the order of the ends after the objects are gone. Release
 * leaves an object to the destroy manager's Process, while Free destroys it at once; the tests mix
 * both to reach the different orders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FatalReport.h"
#include "core/RE_Clam.h"
#include "core/RE_Pause.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

std::vector<std::string> freed;

class Carrier : public TEngineObject {
 public:
  explicit Carrier(std::string n) : name(std::move(n)) {}
  ~Carrier() override { freed.push_back(name); }
  std::string name;
};

class Component : public ClamClass {
 public:
  Component(IEngineObject* carrier, std::string n) : ClamClass(carrier), name(std::move(n)) {}
  ~Component() override { freed.push_back(name); }
  const char* ClassName() const override { return "Component"; }
  void CarrierLost() override { lostWhileReleased = IsReleased(); ++lost; }
  std::string name;
  int lost = 0;
  // Starts true, so the check for false passes only if CarrierLost really ran before the release.
  bool lostWhileReleased = true;
};

class Clam : public ::testing::Test {
 protected:
  // The list is shared by the tests, so each starts with it empty.
  void SetUp() override { freed.clear(); }
};

TEST_F(Clam, FreeingTheCarrierReleasesItsComponentsFreedAfterItInTheSameFrame) {
  auto* ship = new Carrier("ship");
  new Component(ship, "light");
  new Component(ship, "rotator");
  ship->Release();
  // Only the ship was released by hand; the count of 3 shows that components released during the
  // pass are freed in that same pass.
  EXPECT_EQ(DestroyManager().Process(), 3);
  EXPECT_EQ(freed, (std::vector<std::string>{"ship", "light", "rotator"}));
}

TEST_F(Clam, CarrierLostRunsBeforeTheComponentReleasesItself) {
  auto* ship = new Carrier("ship");
  auto* c = new Component(ship, "c");
  ship->Free();
  ASSERT_EQ(freed, std::vector<std::string>{"ship"});
  EXPECT_EQ(c->lost, 1);
  EXPECT_FALSE(c->lostWhileReleased);
  EXPECT_TRUE(c->IsReleased());
  EXPECT_EQ(c->Carrier(), nullptr);
  // The component is only released so far; this frees it, so it does not stay queued for the next
  // test.
  DestroyManager().Process();
}

TEST_F(Clam, CarrierAndComponentsReleasedInTheSameFrameAreEachFreedOnce) {
  const int reports = ReportedErrors().reports;
  auto* ship = new Carrier("ship");
  auto* a = new Component(ship, "a");
  auto* b = new Component(ship, "b");
  a->Release();  // before the carrier
  ship->Release();
  // Already released through the ship's end; a second entry in the queue would raise the count
  // above 3 or free it twice.
  b->Release();  // after it
  EXPECT_EQ(DestroyManager().Process(), 3);
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "ship", "b"}));
  EXPECT_EQ(ReportedErrors().reports, reports);
}

TEST_F(Clam, ComponentWithoutCarrierOrTheWrongSenderStays) {
  auto* lone = new Component(nullptr, "lone");
  auto* ship = new Carrier("ship");
  auto* c = new Component(ship, "c");
  auto* watcher = new Carrier("watcher");
  c->AddMutualSubscriber(watcher);
  lone->AddMutualSubscriber(watcher);
  watcher->Free();  // code 1 from an object that is not the carrier
  EXPECT_FALSE(c->IsReleased());
  EXPECT_FALSE(lone->IsReleased());
  EXPECT_EQ(c->Carrier(), ship);
  EXPECT_TRUE(c->IsSubscriber(ship));
  // A carrier freeing its component itself only drops the subscription.
  c->Free();
  ship->NotifyAllSubscribers(EM_TARGET_LOST, 0);  // packs the cleared entry away
  EXPECT_EQ(ship->SubscriberSlots(), 0u);
  ship->Free();
  lone->Free();
  EXPECT_EQ(DestroyManager().Count(), 0u);
}

TEST(ClamDeath, PlainConstructorIsReported) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        struct Plain : ClamClass {};
        new Plain();
      },
      ::testing::ExitedWithCode(3), "last report: ClamClass.Create: use Init\\(_carrier\\) instead");
}

TEST(RenderPause, FollowsTheDesktopsPauseFlagAndIsOffBeforeTheDesktop) {
  TDeskTop* saved = Desktop();
  Desktop() = nullptr;
  void* itf = nullptr;
  ASSERT_EQ(RenderPause()->QueryInterface(IID_IRenderPause, &itf), S_OK);
  auto* pause = static_cast<IRenderPause*>(itf);
  EXPECT_FALSE(pause->IsPaused());
  TDeskTop desk;
  Desktop() = &desk;
  EXPECT_FALSE(pause->IsPaused());
  desk.SetPause(true);
  EXPECT_TRUE(pause->IsPaused());
  // Put back before desk leaves its scope, or the global would point to a dead object.
  Desktop() = saved;
}

}  // namespace
