/*
 * Pins the byte layout of the settings record, what the reader makes of good and damaged files,
 * and how the game's start answers each. One table of cases feeds two tests: the first hands every
 * case to ReadSettingsFile with its own record size, the second puts those of the build's size in
 * a working folder and runs TCore::ReadConfig. The file bytes come from packing one known record
 * and then damaging them, so a case expects that record's values unless it says otherwise. The
 * fixture for ReadConfig changes state of the whole process, such as the current folder and the
 * global Settings(), and must undo it after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/Core.h"
#include "core/SettingsRecord.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// A record with a distinct value in every field.
SettingsRecord Distinct() {
  SettingsRecord r;
  r.marker = 0x01020304;
  r.fullScreen = 1;
  r.spare5 = 0x55;
  r.sound = 7;
  r.deviceType = 2;
  r.width = 1280;
  r.height = 0x00002103;  // distinct bytes, within what a display can have
  r.refreshRate = 75;
  r.backBufferFormat = 22;
  // Negative, so that the sign has to survive packing: -3 is stored as FD FF FF FF.
  r.modeIndex = -3;
  r.depthFormat = 75;
  r.SetAdapterText("GL adapter");
  r.textureDivider = 4;
  r.nozzles = 2;
  r.lowPoly = 3;
  r.bspheres = 4;
  r.spare555 = 0x5A;
  r.setupLog = 5;
  r.memLog = 6;
  r.multisample = 8;
  r.adapterOrdinal = 9;
  r.postProcess = 10;
  r.SetLanguageCode("ru");
  return r;
}

// Reads four bytes, low byte first, without a bounds check. The top byte is made unsigned before
// its shift, since a byte of 0x80 or more shifted by 24 as an int would run into the sign bit. FD
// FF FF FF gives 0xFFFFFFFD, which the cast turns into -3.
int32_t I32(const std::vector<uint8_t>& b, size_t off) {
  return static_cast<int32_t>(b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24);
}

TEST(SettingsRecord, EveryFieldSitsAtItsOffsetLittleEndianInBothSizes) {
  for (size_t size : {kFullSettingsRecordSize, kShortSettingsRecordSize}) {
    SCOPED_TRACE(size);
    auto b = PackSettings(Distinct(), size);
    ASSERT_EQ(b.size(), size);
    EXPECT_EQ(I32(b, 0), 0x01020304);
    EXPECT_EQ(b[0], 0x04);  // low byte first
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 0x55);
    EXPECT_EQ(b[6], 7);
    // The fields are packed without padding: this four-byte value starts at the odd offset 7,
    // right after the single byte at 6.
    EXPECT_EQ(I32(b, 7), 2);
    EXPECT_EQ(I32(b, 11), 1280);
    EXPECT_EQ(I32(b, 15), 0x00002103);
    EXPECT_EQ(I32(b, 19), 75);
    EXPECT_EQ(I32(b, 23), 22);
    EXPECT_EQ(I32(b, 27), -3);
    EXPECT_EQ(I32(b, 31), 75);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[35])), "GL adapter");
    EXPECT_EQ(I32(b, 548), 4);
    EXPECT_EQ(b[552], 2);
    EXPECT_EQ(b[553], 3);
    EXPECT_EQ(b[554], 4);
    EXPECT_EQ(b[555], 0x5A);
    EXPECT_EQ(b[556], 5);
    EXPECT_EQ(b[557], 6);
    EXPECT_EQ(I32(b, 558), 8);
    EXPECT_EQ(I32(b, 562), 9);
    EXPECT_EQ(b[566], 10);
    // The full record is the short one plus three bytes: the language code's length at 567 and its
    // two letters, 570 bytes in all.
    if (size == kFullSettingsRecordSize) {
      EXPECT_EQ(b[567], 2);
      EXPECT_EQ(b[568], 'r');
      EXPECT_EQ(b[569], 'u');
    }
    SettingsRecord back = UnpackSettings(b.data(), size);
    // Comparing packed bytes covers every stored field at once. The short size has no room for the
    // language, so it comes back empty.
    EXPECT_EQ(PackSettings(back, size), b);
    EXPECT_EQ(back.LanguageCode(), size == kFullSettingsRecordSize ? "ru" : "");
  }
}

// Pack takes no size, so it has to agree with PackSettings at the build's own size; the layout
// checked above then holds for it too.
TEST(SettingsRecord, BuildSizeMatchesTheVariant) {
  auto b = Distinct().Pack();
  EXPECT_EQ(b.size(), kSettingsRecordSize);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), PackSettings(Distinct(), kSettingsRecordSize));
}

// A code that does not fit is refused whole, not shortened: "rus" stores nothing rather than "ru".
// The last case is one Cyrillic letter of two bytes, which would pass a check of the length alone.
TEST(SettingsRecord, LanguageCodeAcceptsOnlyUpToTwoAsciiLetters) {
  struct Case {
    std::string code;
    std::string stored;
  } cases[] = {{"", ""}, {"r", "r"}, {"fr", "fr"}, {"GE", "GE"}, {"rus", ""}, {"r1", ""}, {"..", ""}, {"/", ""},
               {"\xD1\x80", ""}};
  for (const auto& c : cases) {
    SettingsRecord r;
    r.SetLanguageCode(c.code);
    EXPECT_EQ(r.LanguageCode(), c.stored) << c.code;
  }
}

// The bytes of a record file, built from a valid record and then damaged.
std::vector<uint8_t> Bytes(size_t recordSize, const std::function<void(std::vector<uint8_t>&)>& damage = {}) {
  auto b = PackSettings(Distinct(), recordSize);
  // The default is an empty function; calling it would throw std::bad_function_call.
  if (damage) damage(b);
  return b;
}

// Overwrites four bytes that must already exist, in the order I32 reads them: 16385 (0x4001)
// becomes 01 40 00 00.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The last three fields matter only when the result is Ok. Their defaults are Distinct's values,
// and since cases are filled in by position, one that changes the width must spell out adapter and
// language too.
struct ReadCase {
  const char* name;
  size_t recordSize;                     // the variant that reads
  std::optional<std::vector<uint8_t>> file;  // nothing: no file at all
  SettingsReadResult result;
  std::string adapter = "GL adapter";
  std::string language = "ru";
  uint32_t width = 1280;
};

// The damage uses the offsets checked above: 11 width, 15 height, 35 adapter text, 567 language
// length. A bad language or an unterminated adapter text is mended and still reads as Ok, while a
// side of 0 or above 16384 makes the whole record unusable.
std::vector<ReadCase> ReadCases() {
  const size_t full = kFullSettingsRecordSize, shortSize = kShortSettingsRecordSize;
  return {
      {"no file", full, std::nullopt, SettingsReadResult::Missing},
      {"0 bytes", full, std::vector<uint8_t>{}, SettingsReadResult::WrongSize},
      {"567 bytes", full, Bytes(shortSize), SettingsReadResult::WrongSize},
      {"570 bytes", full, Bytes(full), SettingsReadResult::Ok},
      {"571 bytes", full, Bytes(full, [](auto& b) { b.push_back(0); }), SettingsReadResult::WrongSize},
      {"short variant, 567 bytes", shortSize, Bytes(shortSize), SettingsReadResult::Ok, "GL adapter", ""},
      {"short variant, 570 bytes", shortSize, Bytes(full), SettingsReadResult::WrongSize},
      {"adapter text without terminator", full,
       Bytes(full, [](auto& b) { std::fill(b.begin() + 35, b.begin() + 548, 'A'); }), SettingsReadResult::Ok,
       std::string(512, 'A')},
      {"language length 255", full, Bytes(full, [](auto& b) { b[567] = 255; }), SettingsReadResult::Ok,
       "GL adapter", ""},
      {"language with a path character", full, Bytes(full, [](auto& b) { b[569] = '/'; }),
       SettingsReadResult::Ok, "GL adapter", ""},
      {"language length 0", full, Bytes(full, [](auto& b) { b[567] = 0; }), SettingsReadResult::Ok,
       "GL adapter", ""},
      {"width 0", full, Bytes(full, [](auto& b) { std::fill(b.begin() + 11, b.begin() + 15, 0); }),
       SettingsReadResult::Unusable},
      {"height 0", shortSize, Bytes(shortSize, [](auto& b) { std::fill(b.begin() + 15, b.begin() + 19, 0); }),
       SettingsReadResult::Unusable},
      // Sizes no window or mode can have.
      {"height 0x7FFFFFFF", full, Bytes(full, [](auto& b) { PutU32(b, 15, 0x7FFFFFFF); }), SettingsReadResult::Unusable},
      {"width and height -1", full,
       Bytes(full,
             [](auto& b) {
               PutU32(b, 11, 0xFFFFFFFF);
               PutU32(b, 15, 0xFFFFFFFF);
             }),
       SettingsReadResult::Unusable},
      {"width 16385", full, Bytes(full, [](auto& b) { PutU32(b, 11, 16385); }), SettingsReadResult::Unusable},
      {"height 16385", shortSize, Bytes(shortSize, [](auto& b) { PutU32(b, 15, 16385); }),
       SettingsReadResult::Unusable},
      // The largest side a display draws.
      {"height 16384", full, Bytes(full, [](auto& b) { PutU32(b, 15, 16384); }), SettingsReadResult::Ok},
      {"width 16384", full, Bytes(full, [](auto& b) { PutU32(b, 11, 16384); }), SettingsReadResult::Ok,
       "GL adapter", "ru", 16384},
  };
}

TEST(SettingsRecord, ReadFileTable) {
  for (const auto& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    if (c.file) WriteBytes(dir.File("config.bin"), *c.file);
    // Starts from zeros so that a width copied out of a rejected file would show.
    SettingsRecord rec = SettingsRecord::Zeroed();
    SettingsReadResult got = ReadSettingsFile(dir.File("config.bin"), rec, c.recordSize);
    ASSERT_STREQ(SettingsReadResultText(got), SettingsReadResultText(c.result));
    if (c.result != SettingsReadResult::Ok) {
      EXPECT_EQ(rec.width, 0u) << "a rejected file leaves the record alone";
      continue;
    }
    EXPECT_EQ(rec.width, c.width);
    EXPECT_EQ(rec.AdapterText(), c.adapter);
    EXPECT_EQ(rec.LanguageCode(), c.language);
    // In the unterminated case all 513 adapter bytes are 'A'; the reader must end the text itself,
    // which leaves 512 of them.
    EXPECT_EQ(rec.adapter.back(), 0);
  }
}

TEST(SettingsRecord, FolderNamedLikeTheFileIsMissing) {
  vltest::TempDir dir;
  std::filesystem::create_directory(dir.File("config.bin"));
  SettingsRecord rec;
  EXPECT_EQ(ReadSettingsFile(dir.File("config.bin"), rec), SettingsReadResult::Missing);
}

TEST(SettingsRecord, WriteReplacesTheFileWhole) {
  vltest::TempDir dir;
  dir.Write("config.bin", "old contents");
  ASSERT_TRUE(WriteSettingsFile(dir.File("config.bin"), Distinct()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("config.bin.tmp")));
  SettingsRecord rec;
  ASSERT_EQ(ReadSettingsFile(dir.File("config.bin"), rec), SettingsReadResult::Ok);
  auto want = Distinct().Pack();
  EXPECT_EQ(rec.Pack(), want);
  // Missing parent folders are not created; the write reports failure.
  EXPECT_FALSE(WriteSettingsFile(dir.File("no/such/folder/config.bin"), Distinct()));
}

// What the game does with the config.bin in its working folder.
class ReadConfigTest : public ::testing::Test {
 protected:
  // Working and program folders are kept apart, so a test can tell which one a file was read or
  // started from.
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(work_.Path());
    platform::SetProgramFolderForTests(program_.Path());
    platform::SetMessageBoxHook([this](const std::string& text, const std::string&) { boxes_.push_back(text); });
    // Turns a halt into a HaltCalled exception, so it does not end the test process.
    vltest::ThrowOnHalt();
    core_ = new TCore();
  }
  // The message hook holds this fixture's pointer, so it must go before the fixture does. The old
  // current folder is restored before work_ is destroyed, and Settings() is reset because later
  // tests share it.
  void TearDown() override {
    core_->Free();
    platform::SetHaltHandler(nullptr);
    platform::SetMessageBoxHook(nullptr);
    platform::SetProgramFolderForTests("");
    std::filesystem::current_path(oldCwd_);
    Settings() = SettingsRecord{};
  }
  // True when ReadConfig halted to hand over to the setup program.
  bool Halted() {
    try {
      core_->ReadConfig();
    } catch (const vltest::HaltCalled&) {
      return true;
    }
    return false;
  }

  std::filesystem::path oldCwd_;
  vltest::TempDir work_, program_;
  std::vector<std::string> boxes_;
  TCore* core_ = nullptr;
};

TEST_F(ReadConfigTest, GameRunsOnlyWithAWholeUsableRecordOfItsSize) {
  for (const auto& c : ReadCases()) {
    // ReadConfig is given no size, so only cases for this build's record size apply.
    if (c.recordSize != kSettingsRecordSize) continue;
    SCOPED_TRACE(c.name);
    std::filesystem::remove(work_.File("config.bin"));
    if (c.file) WriteBytes(work_.File("config.bin"), *c.file);
    boxes_.clear();
    bool halted = Halted();
    EXPECT_EQ(halted, c.result != SettingsReadResult::Ok);
    if (halted) {
      // Settings() is not reset between cases, so this also shows that a rejected file clears what
      // an earlier one loaded: the Ok case leaves width 1280, and the wrong-sized one after it
      // must bring it back to 0.
      EXPECT_EQ(Settings().width, 0u);
      // A whole record the game cannot use is named first; a missing one or
      // one of another size is not.
      const bool named = c.result == SettingsReadResult::Unusable;
      ASSERT_EQ(boxes_.size(), named ? 2u : 1u);
      if (named) {
        EXPECT_EQ(boxes_[0].rfind("config.bin: the display size ", 0), 0u) << boxes_[0];
      }
      // No setup program in the program folder: the failed start is shown.
      EXPECT_NE(boxes_.back().find(program_.File("setup")), std::string::npos) << boxes_.back();
    } else {
      EXPECT_EQ(Settings().width, c.width);
      EXPECT_EQ(Settings().AdapterText(), c.adapter);
      EXPECT_TRUE(boxes_.empty());
    }
  }
}

// No config.bin is written, so ReadConfig finds none and hands over to setup.
TEST_F(ReadConfigTest, StartsTheSetupProgramFromTheProgramFolder) {
  // The setup stand-in notes where it was started from and then ends.
  program_.Write("setup", "#!/bin/sh\npwd > \"$(dirname \"$0\")/started.txt\"\n");
  std::filesystem::permissions(program_.File("setup"), std::filesystem::perms::owner_all);
  // Its note goes into a pipe: reading it waits for the started program.
  ASSERT_EQ(mkfifo(program_.File("started.txt").c_str(), 0600), 0);
  // The script blocks on opening the pipe until the test reads it, so this returns only if
  // ReadConfig does not wait for setup to end.
  ASSERT_TRUE(Halted());
  // Checked before the pipe is opened: had the start failed, there would be no writer and the open
  // would block forever.
  ASSERT_TRUE(boxes_.empty());
  std::ifstream note(program_.File("started.txt"));
  const std::string started{std::istreambuf_iterator<char>(note), {}};
  // Setup lies in the program folder but must run in the game's working folder; pwd adds the line
  // break.
  EXPECT_EQ(started, std::filesystem::current_path().string() + "\n");
}

}  // namespace
