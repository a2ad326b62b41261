/*
 * Checks the registry that makes objects from class names: the first registration of a name holds,
 * case does not matter, and references outlast later registrations. Lookup answers null for an
 * unknown name, while FindClass reports it and halts.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "core/SErrorLog.h"
#include "core/eClassManager.h"
#include "core/eClasses.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

class Part : public TEngineObject {
 public:
  explicit Part(std::string n) : name(std::move(n)) {}
  const char* ClassName() const override { return "Part"; }
  std::string name;
};
class Wing : public Part {
 public:
  using Part::Part;
  const char* ClassName() const override { return "Wing"; }
};

TEST(ClassManager, FirstRegistrationWinsAndNamesMatchInAnyCase) {
  TClassManager m;
  EXPECT_TRUE(m.RegisterClass(TClassRef::Of<Wing, Part, std::string>("WingClass")));
  // The same name in another case, but with Part as its class, so the object made below shows
  // which registration won.
  EXPECT_FALSE(m.RegisterClass(TClassRef::Of<Part, Part, std::string>("wingclass")));
  EXPECT_EQ(m.Count(), 1u);
  for (const char* name : {"WingClass", "wingclass", "WINGCLASS"}) {
    const TClassRef* c = m.FindClass(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->ClassName(), "WingClass");
    // The argument is an explicit std::string, the constructor signature given at registration.
    Part* p = c->Create<Part>(std::string("left"));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->ClassName(), "Wing");  // the first registration's constructor
    EXPECT_EQ(p->name, "left");
    p->Free();
  }
  // Asked with another constructor signature, the reference makes nothing.
  EXPECT_EQ(m.FindClass("WingClass")->Create<Part>(), nullptr);
}

TEST(ClassManager, ReferencesStayValidWhileTheRegistryGrows) {
  TClassManager m;
  m.RegisterClass(TClassRef::Of<Wing, Part, std::string>("First"));
  const TClassRef* first = m.Lookup("first");
  // A hundred more entries make the registry grow; had its references moved, the pointer taken
  // before would no longer match.
  for (int i = 0; i < 100; ++i) m.RegisterClass(TClassRef::Of<Part, Part, std::string>("C" + std::to_string(i)));
  EXPECT_EQ(first, m.Lookup("FIRST"));
  EXPECT_EQ(first->ClassName(), "First");
}

TEST(ClassManager, UnknownClassEndsTheGameWithTheReport) {
  TClassManager m;
  EXPECT_EQ(m.Lookup("Nothing"), nullptr);
  vltest::TempDir dir;
  platform::SetProgramFolderForTests(dir.Path());
  // Turns the halt into an exception, so the test can go on and read the queued error.
  vltest::ThrowOnHalt();
  EXPECT_THROW(m.FindClass("TNoSuchClass"), vltest::HaltCalled);
  platform::SetHaltHandler(nullptr);
  // Must stop the test here when the queue is empty, since back() needs an element.
  ASSERT_FALSE(QueuedErrors().empty());
  EXPECT_EQ(QueuedErrors().back(), "Класс TNoSuchClass не зарегистрирован");
}

}  // namespace
