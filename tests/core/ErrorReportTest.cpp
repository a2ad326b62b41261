/*
 * Checks the error report from queued text to finished file. ErrorReport adds a non-empty text to
 * a process-wide queue and, when its second argument is true, writes the queue with system,
 * hardware and Lua facts to a numbered file whose path LastErrorReportPath returns. The fixture
 * points the program folder at a temporary directory and resets the reporter around each test, so
 * numbering and queue start afresh. Two tests swap in their own Lua machine to see which script
 * calls reach the file. The plain tests at the end feed fixed texts to the line formatter and to
 * the processor and system parsers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"
#include "core/UOSInfo.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// Gives an empty string when the file can't be opened, so a missing report shows up as a failed
// content check. Binary mode keeps the line breaks exactly as written.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Matches whole lines only. The break put before the text lets its first line match too, while a
// last line without a break of its own is not found.
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// A report folder of its own and an empty queue.
class ErrorReportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue and the last path outlive a test, so they are cleared here as well as in TearDown:
    // tests elsewhere in the process may have queued texts.
    ResetErrorReportForTests();
    platform::SetProgramFolderForTests(dir.Path());
  }
  void TearDown() override {
    platform::SetProgramFolderForTests("");
    ResetErrorReportForTests();
  }
  // Ends in a slash, so callers can compare it with a parent path only after adding one.
  std::string Folder() const { return dir.Path() + "/Logs/ErrorLogs/"; }
  vltest::TempDir dir;
};

TEST_F(ErrorReportFile, TwoReportsGetConsecutiveNumbersAndTheSections) {
  ErrorReport("first fault", false);
  ErrorReport("", false);  // an empty text is not queued
  ErrorReport("second fault", true);
  const std::string p0 = LastErrorReportPath();
  ErrorReport("third fault", true);
  const std::string p1 = LastErrorReportPath();
  ASSERT_NE(p0, p1);
  // The last 9 characters are the underscore, four digits and ".txt", which leaves the rest of the
  // name out of the check.
  EXPECT_EQ(p0.substr(p0.size() - 9), "_0000.txt");
  EXPECT_EQ(p1.substr(p1.size() - 9), "_0001.txt");
  EXPECT_EQ(std::filesystem::path(p0).parent_path().string() + "/", Folder());
  // Skips the first 8 characters of the name and compares the next 15, which end with the first
  // digit of the number.
  EXPECT_EQ(std::filesystem::path(p0).filename().string().substr(8, 15), "_MIRKErrorLog_0");

  const std::string first = ReadAll(p0);
  const std::string second = ReadAll(p1);
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may come
  // before the General Info title.
  EXPECT_EQ(first.rfind("General Info\n------------\nApplication            : veloran\nVersion                : ", 0), 0u)
      << first;
  EXPECT_TRUE(HasLine(first, ReportLine("ErrorText", "first fault")));
  EXPECT_TRUE(HasLine(first, ReportLine("ErrorText", "second fault")));
  EXPECT_EQ(first.find("third fault"), std::string::npos);
  // Writing a report does not empty the queue: the second file repeats "first fault" and adds
  // "third fault", while the first file was finished before the third text came.
  EXPECT_TRUE(HasLine(second, ReportLine("ErrorText", "first fault")));
  EXPECT_TRUE(HasLine(second, ReportLine("ErrorText", "third fault")));
  // Each later section follows a blank line, its title underlined with dashes.
  for (const std::string title : {"LUA Debug", "Windows Info", "Hardware Info"})
    EXPECT_NE(first.find("\n\n" + title + "\n" + std::string(title.size(), '-') + "\n"), std::string::npos) << title;
  EXPECT_TRUE(HasLine(first, ReportLine("ParamCount", std::to_string(platform::CommandLineParams().size()))));
  EXPECT_NE(first.find("\nProduct                : " + TOSInfo::Product() + "\n"), std::string::npos);
  EXPECT_NE(first.find("\nPhysical Memory        : "), std::string::npos);
  EXPECT_NE(first.find("\n\"Actual\" CPU Speed     : "), std::string::npos);
  EXPECT_NE(first.find("\nResolution             : "), std::string::npos);
}

TEST_F(ErrorReportFile, NumbersTakenByOtherFilesAreSkippedAndLeftAlone) {
  // The folder has to exist before the streams below can create files in it, as no report has been
  // written yet.
  platform::ForceDirectories(Folder());
  const std::string taken0 = ErrorReportFileName();
  // The temporary stream closes at the end of the statement, so the file is on disk when the next
  // name is asked for. That is what makes ErrorReportFileName move on from 0000 to 0001.
  std::ofstream(taken0) << "someone else's";
  const std::string taken1 = ErrorReportFileName();
  EXPECT_NE(taken0, taken1);
  std::ofstream(taken1) << "another";
  ErrorReport("x", true);
  EXPECT_EQ(LastErrorReportPath().substr(LastErrorReportPath().size() - 9), "_0002.txt");
  EXPECT_EQ(ReadAll(taken0), "someone else's");
  EXPECT_EQ(ReadAll(taken1), "another");
}

TEST_F(ErrorReportFile, EmptyQueueGivesTheUnknownErrorLine) {
  EXPECT_FALSE(HasQueuedErrors());
  ErrorReport("", true);
  EXPECT_TRUE(HasLine(ReadAll(LastErrorReportPath()),
                      ReportLine("ErrorText", "Warning Error Is Unknown. This should never happen....")));
}

TEST_F(ErrorReportFile, AnUnwritableFolderRaisesAnIOError) {
  vltest::TempDir other;
  // With "Logs" a plain file, the folder "Logs/ErrorLogs" can't be created below it, whatever
  // rights the user running the test has.
  other.Write("Logs", "a file where the folder belongs");
  platform::SetProgramFolderForTests(other.Path());
  EXPECT_THROW(ErrorReport("x", true), std::ios_base::failure);
}

TEST_F(ErrorReportFile, AReportKilledWhileWritingLeavesNoReportBehind) {
  // The writer dies half way through the text.
  SetErrorReportWriterForTests([](int fd, const std::string& text) {
    // Writes only the first half of the text, so the file on disk is really cut when the writer
    // returns false. The result is kept in a variable because the compiler may warn when that of
    // write is ignored.
    const ssize_t half = ::write(fd, text.data(), text.size() / 2);
    (void)half;
    return false;  // the process is gone from here on
  });
  EXPECT_THROW(ErrorReport("fault", true), std::ios_base::failure);
  // Null puts the normal writer back. It has to happen before the next report, which would
  // otherwise fail the same way.
  SetErrorReportWriterForTests(nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(Folder())) << "neither a cut report nor its temporary file stays";
  EXPECT_TRUE(LastErrorReportPath().empty());
  // The next report is whole and takes the first number.
  ErrorReport("", true);
  EXPECT_EQ(LastErrorReportPath().substr(LastErrorReportPath().size() - 9), "_0000.txt");
  // The text of the failed report was still in the queue: this call passed an empty text, yet
  // "fault" is in the file.
  EXPECT_TRUE(HasLine(ReadAll(LastErrorReportPath()), ReportLine("ErrorText", "fault")));
  // Counts the folder's entries. Exactly one means that the successful write leaves no temporary
  // file beside the report either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 1);
}

TEST_F(ErrorReportFile, BreaksInsideAnErrorTextCannotForgeReportLines) {
  // The part after the first break is padded just like a real ErrorText line, so written raw it
  // would read as a second error. Breaks are written as the two characters backslash and n, or
  // backslash and r, which keeps the whole text on one line.
  ErrorReport("fault\nErrorText              : forged\r\nVersion : 0", true);
  const std::string text = ReadAll(LastErrorReportPath());
  EXPECT_TRUE(HasLine(text, ReportLine("ErrorText", "fault\\nErrorText              : forged\\r\\nVersion : 0")))
      << text;
  EXPECT_EQ(text.find("\nErrorText              : forged"), std::string::npos);
}

// Called by Lua, so no C++ exception may leave it and unwind through the interpreter's frames. A
// failed write is swallowed here and shows only in the checks on the file.
int WriteReportFromLua(lua_State*) {
  try {
    ErrorReport("", true);
  } catch (...) {
  }
  return 0;
}

TEST_F(ErrorReportFile, LuaSectionListsTheCallLevelsThatExist) {
  // LuaMachine() gives a reference to the global pointer, so the test can put its own machine
  // there. The old one is put back before the checks, because a failing ASSERT leaves the test at
  // once.
  TLuaMachine* saved = LuaMachine();
  LuaMachine() = new TLuaMachine();
  LuaMachine()->Open();
  lua_register(LuaMachine()->State(), "writeReport", WriteReportFromLua);
  LuaMachine()->RunCommand("writeReport()");  // levels: 0 the C function, 1 the chunk
  const std::string text = ReadAll(LastErrorReportPath());
  delete LuaMachine();
  LuaMachine() = saved;

  EXPECT_EQ(text.find("Debug 3"), std::string::npos);
  EXPECT_EQ(text.find("Debug 2"), std::string::npos);
  // Only the first line of a level carries its "Debug" name; the others have an empty name field.
  // A C function has no source lines, so Lua gives -1 for both line numbers.
  const std::vector<std::string> level0 = {
      ReportLine("Debug 0", "Source: =[C] "), ReportLine("", "What: C "), ReportLine("", "Name: writeReport "),
      ReportLine("", "NameWhat: global "), ReportLine("", "LineDefined: -1 "), ReportLine("", "CurrentLine: -1 ")};
  std::string block;
  for (const auto& l : level0) block += l + "\n";
  EXPECT_NE(text.find(block), std::string::npos) << text;
  // The chunk's source is the command text itself. Level 1 stands before level 0 in the file, so
  // the outermost call is listed first.
  const size_t at1 = text.find(ReportLine("Debug 1", "Source: writeReport() "));
  ASSERT_NE(at1, std::string::npos) << text;
  EXPECT_LT(at1, text.find("Debug 0"));
  // The chunk has no name: that line is left out, the numbers are always there.
  const std::string after1 = text.substr(at1, text.find("Debug 0") - at1);
  // The slice covers level 1 alone. "Name: " with its colon does not match "NameWhat: ", so only a
  // real name line would fail this.
  EXPECT_EQ(after1.find("Name: "), std::string::npos);
  EXPECT_NE(after1.find("LineDefined: "), std::string::npos);
}

int QueueReportFromLua(lua_State* L) {
  // False only queues the text, so the file is left to a later call, while the script's calls have
  // to be caught now.
  ErrorReport(lua_tostring(L, 1), false);
  return 0;
}

// A report the game survives goes into the file when the game ends, outside
// every script: the file lists the calls the scripts were in at the first
// report made while one ran (a later one, or one outside the scripts, keeps
// them), and the calls of the moment when the file is written inside a script.
TEST_F(ErrorReportFile, AReportMadeInAScriptKeepsItsCallsForTheFileWrittenAtTheEnd) {
  TLuaMachine* saved = LuaMachine();
  LuaMachine() = new TLuaMachine();
  LuaMachine()->Open();
  lua_register(LuaMachine()->State(), "queueReport", QueueReportFromLua);
  lua_register(LuaMachine()->State(), "writeReport", WriteReportFromLua);
  ErrorReport("outside the scripts", false);
  LuaMachine()->RunCommand("function build()\n  queueReport('first')\nend\nbuild()");
  LuaMachine()->RunCommand("local later = 1\nqueueReport('later')");
  // No script runs at this point, so the Lua section can come only from the calls kept at 'first'.
  ErrorReport("", true);
  const std::string atEnd = ReadAll(LastErrorReportPath());
  LuaMachine()->RunCommand("function ending()\n\n  writeReport()\nend\nending()");
  const std::string inScript = ReadAll(LastErrorReportPath());
  delete LuaMachine();
  LuaMachine() = saved;

  // The searches start at the section title, so a match earlier in the report does not count.
  const size_t section = atEnd.find("LUA Debug\n");
  ASSERT_NE(section, std::string::npos) << atEnd;
  EXPECT_NE(atEnd.find(ReportLine("", "Name: queueReport "), section), std::string::npos) << atEnd;
  EXPECT_NE(atEnd.find(ReportLine("", "Name: build "), section), std::string::npos) << atEnd;
  EXPECT_NE(atEnd.find(ReportLine("", "CurrentLine: 2 "), section), std::string::npos) << atEnd;
  EXPECT_EQ(atEnd.find("local later"), std::string::npos) << atEnd;
  EXPECT_NE(inScript.find(ReportLine("", "Name: ending ")), std::string::npos) << inScript;
  EXPECT_NE(inScript.find(ReportLine("", "CurrentLine: 3 ")), std::string::npos) << inScript;
  EXPECT_EQ(inScript.find(ReportLine("", "Name: build ")), std::string::npos) << inScript;
}

TEST(ErrorReportLines, NameIsLeftAlignedInTwentyTwoCharacters) {
  // "Params" has 6 characters and gets 16 blanks to fill 22, then " : " and the value. A longer
  // name, such as the one of 28 characters below, is neither cut nor padded.
  EXPECT_EQ(ReportLine("Params", "A B"), "Params                 : A B");
  EXPECT_EQ(ReportLine("", "x"), std::string(22, ' ') + " : x");
  EXPECT_EQ(ReportLine("\"Actual\" CPU Speed", "1Mhz"), "\"Actual\" CPU Speed     : 1Mhz");
  EXPECT_EQ(ReportLine("A name longer than the field", "v"), "A name longer than the field : v");
}

TEST(ErrorReportCpu, RatedSpeedAndProcessorFacts) {
  struct Case {
    const char *vendor, *name;
    int clock, rated;
  };
  // For the AMD names the digits of the last word are read as a rating, and the larger of rating
  // and clock wins: "3200+" beats 2000, but "1800+" loses to 2100. In "2x800" the x is dropped,
  // giving 2800. Without digits or without a name the clock stands.
  const std::vector<Case> cases = {
      {"GenuineIntel", "Intel(R) Pentium(R) 4 CPU 3.00GHz", 2993, 2993},
      {"AuthenticAMD", "AMD Athlon(tm) 64 Processor 3200+", 2000, 3200},
      {"AuthenticAMD", "AMD Athlon(tm) XP 1800+", 2100, 2100},  // the clock is larger
      {"AuthenticAMD", "AMD Ryzen 7 5800X 8-Core Processor", 3800, 3800},  // "Processor" has no digits
      {"AuthenticAMD", "", 1500, 1500},
      {"authenticamd", "Sempron 2x800", 1000, 2800},  // other characters are skipped
  };
  for (const auto& c : cases) {
    CpuFacts f;
    f.vendor = c.vendor;
    f.name = c.name;
    f.clockMHz = c.clock;
    EXPECT_EQ(CpuRatedSpeed(f), c.rated) << c.name;
  }
  // The first processor's entries count: the second block's "other" does not replace the name. The
  // clock 1999.6 is rounded to 2000, not cut to 1999.
  const CpuFacts f = ParseCpuInfo(
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Athlon(tm) 64 Processor 3200+\n"
      "cpu MHz\t\t: 1999.6\n\nprocessor\t: 1\nmodel name\t: other\n");
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.vendor, "AuthenticAMD");
  EXPECT_EQ(f.name, "AMD Athlon(tm) 64 Processor 3200+");
  EXPECT_EQ(f.clockMHz, 2000);
  EXPECT_FALSE(ParseCpuInfo("").ok);
}

TEST(OSInfo, SystemFactsFromOsReleaseAndUname) {
  // The kernel release "6.1.76-1-amd64" gives 6, 1 and 76, and what follows the third number is
  // ignored. VERSION becomes the service pack text, and VERSION_ID "12" its numbers, with 0 for
  // the absent minor part.
  const TOSFacts f = TOSFacts::FromTexts(
      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n"
      "VERSION=\"12 (bookworm)\"\n",
      "Linux", "6.1.76-1-amd64", "x86_64");
  EXPECT_EQ(f.productName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(f.edition, "Linux x86_64");
  EXPECT_EQ(f.majorVersion, 6);
  EXPECT_EQ(f.minorVersion, 1);
  EXPECT_EQ(f.buildNumber, 76);
  EXPECT_EQ(f.servicePack, "12 (bookworm)");
  EXPECT_EQ(f.servicePackMajor, 12);
  EXPECT_EQ(f.servicePackMinor, 0);
  // Without PRETTY_NAME the product falls back to NAME, and values may come without quotes. Of
  // "3.19.1" only the first two numbers are used.
  const TOSFacts g = TOSFacts::FromTexts("NAME=Alpine\nVERSION_ID=3.19.1\n", "Linux", "", "");
  EXPECT_EQ(g.productName, "Alpine");
  EXPECT_EQ(g.servicePackMajor, 3);
  EXPECT_EQ(g.servicePackMinor, 19);
  EXPECT_EQ(TOSFacts::FromTexts("", "", "", "").productName, "Unknown OS");
}

}  // namespace
