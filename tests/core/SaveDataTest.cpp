/*
 * Checks how TSaveDataClass turns registered memory into hex text and back. A test object
 * registers the address and size of its fields in its constructor, SaveToString appends them to a
 * TStringStream, and LoadFromString reads them from the stream's position into a second object.
 * Bad input ends in a halt, which the fixture turns into a C++ exception, so the tests can then
 * read the queued error.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/ObjStreamSaver.h"
#include "core/SErrorLog.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// A saveable matrix of 64 bytes, as the engine's saveable objects register
// their fields in their constructor.
class Matrix : public TSaveDataClass {
 public:
  Matrix() : TSaveDataClass(kInit) { RegisterData(m.data(), sizeof m); }
  std::array<float, 16> m{};
};

class TwoFields : public TSaveDataClass {
 public:
  TwoFields() : TSaveDataClass(kInit) {
    // Registration order is the order in the text: small is field 0 and word field 1 in the error
    // reports.
    RegisterData(small.data(), 2);
    RegisterData(&word, 4);
  }
  std::array<unsigned char, 2> small{};
  uint32_t word = 0;
};

template <class T>
struct Owned {
  T* p = new T();
  // Runs on an early return from a failed ASSERT too, so the object is still released through
  // Free.
  ~Owned() { p->Free(); }
  T* operator->() { return p; }
};

class SaveData : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProgramFolderForTests(dir.Path());
    vltest::ThrowOnHalt();
  }
  void TearDown() override { platform::SetHaltHandler(nullptr); }
  vltest::TempDir dir;  // program folder: the error report of the first halt goes here
};

TEST_F(SaveData, FieldsAsHexTextAndBack) {
  Owned<TwoFields> a;
  a->small = {0x01, 0xAB};
  a->word = 0x11223344;
  TStringStream s;
  a->SaveToString(s);
  // Each field is eight hex digits of byte count, then two digits per byte in memory order:
  // 0x11223344 on a little-endian machine gives 44332211.
  EXPECT_EQ(s.text, "0000000201AB" "0000000444332211");

  Owned<TwoFields> b;
  TStringStream in{s.text, 0};
  EXPECT_TRUE(b->LoadFromString(in));
  EXPECT_EQ(b->small, a->small);
  EXPECT_EQ(b->word, 0x11223344u);
  EXPECT_EQ(in.position, s.text.size());

  Owned<TwoFields> lower;
  TStringStream lowerIn{"0000000201ab" "00000004ddccbbaa", 0};
  EXPECT_TRUE(lower->LoadFromString(lowerIn));
  EXPECT_EQ(lower->small[1], 0xAB);
  EXPECT_EQ(lower->word, 0xAABBCCDDu);
}

TEST_F(SaveData, MatrixRoundTripAndObjectsOneAfterAnother) {
  Owned<Matrix> first, second;
  for (int i = 0; i < 16; ++i) {
    first->m[i] = 1.5f * static_cast<float>(i) - 3.25f;
    // Element 0 becomes -0.0f, which == cannot tell from 0.0f; the memcmp below can.
    second->m[i] = -static_cast<float>(i);
  }
  TStringStream s;
  first->SaveToString(s);
  // 8 count digits plus 64 * 2 data digits.
  EXPECT_EQ(s.text.size(), 136u);
  second->SaveToString(s);
  Owned<Matrix> x, y;
  TStringStream in{s.text, 0};
  EXPECT_TRUE(x->LoadFromString(in));
  // Starts where the first load left in.position, at 136.
  EXPECT_TRUE(y->LoadFromString(in));
  EXPECT_EQ(std::memcmp(x->m.data(), first->m.data(), 64), 0);
  EXPECT_EQ(std::memcmp(y->m.data(), second->m.data(), 64), 0);
}

TEST_F(SaveData, NoFieldsWritesNothing) {
  struct Empty : TSaveDataClass {
    Empty() : TSaveDataClass(kInit) {}
  };
  Owned<Empty> e;
  TStringStream s;
  e->SaveToString(s);
  EXPECT_EQ(s.text, "");
}

TEST_F(SaveData, DamagedTextsAreRejectedWithoutTouchingTheFields) {
  // Offsets count characters from the start of the text. In "0000000201AB000000044433", field 1
  // has its count at 12 and bytes at 20 and 22, so the missing third byte is reported at 24.
  struct Case {
    std::string text;
    std::string report;
  } cases[] = {
      {"", "TSaveDataClass.LoadFromString : _pStringStream - пуст  "},
      {"0000000301ABCD0000000444332211", "TSaveDataClass.LoadFromString : field 0: the text gives 3 bytes, the field holds 2"},
      {"FFFFFFFF01AB", "TSaveDataClass.LoadFromString : field 0: the text gives 4294967295 bytes, the field holds 2"},
      {"0000000101", "TSaveDataClass.LoadFromString : field 0: the text gives 1 bytes, the field holds 2"},
      {"0000000201AB000000044433", "TSaveDataClass.LoadFromString : field 1: damaged byte at 24"},
      {"0000000201AB0000", "TSaveDataClass.LoadFromString : field 1: damaged byte count at 12"},
      {"0000000201XB0000000444332211", "TSaveDataClass.LoadFromString : field 0: damaged byte at 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Owned<TwoFields> o;
    // Values found in none of the texts; they must survive even when field 0 is good and only
    // field 1 is damaged.
    o->small = {7, 8};
    o->word = 9;
    TStringStream in{c.text, 0};
    EXPECT_THROW(o->LoadFromString(in), vltest::HaltCalled);
    ASSERT_FALSE(QueuedErrors().empty());
    // Earlier cases may have left reports in the queue, so only the newest is compared.
    EXPECT_EQ(QueuedErrors().back(), c.report);
    EXPECT_EQ(o->small, (std::array<unsigned char, 2>{7, 8}));
    EXPECT_EQ(o->word, 9u);
  }
}

TEST_F(SaveData, PlainConstructorIsRefused) {
  struct Plain : TSaveDataClass {};
  EXPECT_THROW(new Plain(), vltest::HaltCalled);
  ASSERT_FALSE(QueuedErrors().empty());
  EXPECT_EQ(QueuedErrors().back(), "TSaveDataClass.Create: use init");
}

}  // namespace
