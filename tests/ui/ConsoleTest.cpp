// Console lines that assign and show the engine variables.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/VarManager.h"
#include "platform/Platform.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "tests/ui/TextTestSupport.h"
#include "ui/IE_Console.h"
#include "ui/IE_Input.h"

namespace {

// Feeds text lines to the program-wide console and checks the variables they change and the lines
// the console adds in answer. Run returns just the lines added by one command, so the tests need
// not know what earlier ones left in the buffer. Further tests cover the copy of the console kept
// in Lua and the reading of command files from a temporary program folder.
class ConsoleLines : public ::testing::Test {
 protected:
  void SetUp() override { Console().textLayerReady = true; }
  std::vector<std::string> Run(const std::string& line) {
    // The old line count marks where the answer begins. This holds only while the buffer does not
    // fill up during the command, since a full buffer starts again from one line.
    size_t before = Console().Lines().size();
    Console().ExecLine(line);
    return {Console().Lines().begin() + static_cast<long>(before), Console().Lines().end()};
  }
};

TEST_F(ConsoleLines, AssignmentForms) {
  struct Case {
    const char* line;
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"fps 1", "fps", "1"},
      {"fps=2", "fps", "2"},
      {"fps = 3", "fps", "3"},
      {"path.data = d:\\game\\data\\", "path.data", "d:\\game\\data\\"},
      {"win.caption = \"two words\"", "win.caption", "two words"},
      {"con.h = 12.5", "con.h", "12.5"},
  };
  for (const auto& c : cases) {
    Console().ExecLine(c.line);
    // The variables are spread over several lists, so each is asked for the name; if more than one
    // had it, the last would be read.
    TVarList* list = nullptr;
    for (TVarList* l : AllVarLists())
      if (l->Exists(c.name)) list = l;
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(list->GetText(c.name), c.expected) << c.line;
  }
}

TEST_F(ConsoleLines, VectorsAndShowingValues) {
  Run("cam.from = v(1 2 -3)");
  D3DXVECTOR3 v = SpVars().GetVector("cam.from");
  EXPECT_EQ(v, D3DXVECTOR3(1, 2, -3));
  auto shown = Run("cam.from");
  ASSERT_EQ(shown.size(), 1u);
  // Only the start is compared, which leaves the number format of a vector open.
  EXPECT_EQ(shown[0].rfind("cam.from=", 0), 0u);
  shown = Run("maxlag");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "maxlag=" + IeVars().GetText("maxlag"));
}

TEST_F(ConsoleLines, BadInputIsReportedAndKeepsTheValue) {
  IniVars().Put("maxstars", int32_t{7});
  auto out = Run("maxstars = many");
  // A known variable's assignment is echoed first and the error follows. An unknown name, further
  // down, gives the error line alone.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "maxstars = many");
  EXPECT_EQ(out[1], "ERROR: Ivalid numeric input");
  EXPECT_EQ(IniVars().GetInt("maxstars"), 7);
  out = Run("nosuchvariable = 1");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "unknown variable name: nosuchvariable");
}

TEST_F(ConsoleLines, IntegersOutsideThirtyTwoBitsAreRefused) {
  struct Case {
    const char* value;
    const char* error;  // "" when stored
    int32_t stored;
  };
  const Case cases[] = {
      {"2147483648.0", "ERROR: Variant type overflow", 7},
      {"-2147483649.0", "ERROR: Variant type overflow", 7},
      {"99999999999.5", "ERROR: Variant type overflow", 7},
      {"2147483648", "ERROR: Variant type overflow", 7},
      {"2147483647.0", "", 2147483647},
      {"-2147483648.0", "", INT32_MIN},
      {"12.5", "", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Put back to 7 for each case, so a refused value shows as an unchanged 7. The value 12.5 is
    // accepted and stored as 12.
    IniVars().Put("maxstars", int32_t{7});
    auto out = Run(std::string("maxstars = ") + c.value);
    ASSERT_EQ(out.size(), *c.error ? 2u : 1u);
    if (*c.error) {
      EXPECT_EQ(out[1], c.error);
    }
    EXPECT_EQ(IniVars().GetInt("maxstars"), c.stored);
  }
}

TEST_F(ConsoleLines, MaskListsMatchingVariables) {
  auto out = Run("path*");
  // A heading, at least one match and a closing empty line; the loop below skips the first and the
  // last.
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.front(), "path* ...");
  EXPECT_EQ(out.back(), "");
  for (size_t i = 1; i + 1 < out.size(); ++i) EXPECT_NE(out[i].find("path"), std::string::npos) << out[i];
}

TEST_F(ConsoleLines, FullBufferStartsAgain) {
  while (Console().LineCount() < TConsole::kMaxLines) Console().AddLine("x");
  Console().AddLine("next");
  // The line that finds the buffer full empties it and becomes its first line.
  EXPECT_EQ(Console().LineCount(), 1);
  EXPECT_EQ(Console().Lines().front(), "next");
}

TEST_F(ConsoleLines, CommandWordsEndTheirLine) {
  struct Case {
    const char* line;
    std::vector<std::string> added;
  };
  // These lines are not echoed, unlike assignments: the listed texts are the whole answer.
  const Case cases[] = {
      {"debug hello", {"hello"}},
      {"debug", {""}},
      {"clearlog", {"Logfile cleared..."}},
      {"nosuch", {"unknown variable name: nosuch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.line), c.added);
  }
}

TEST(ConsoleMirror, LongTextsAreCutAt983PixelsAndMirroredIntact) {
  InitInterfaceEngine();
  LuaInit();
  uitest::TTestTextLayer text;  // every glyph 10 pixels wide
  Console().textLayerReady = true;
  Console().Clear();
  // Stands in for the scripts' console and collects what it is sent. It is installed after the
  // Clear above, so both sides start empty.
  LuaMachine()->RunCommand("got={} iConsole={AddLine=function(s) got[#got+1]=s end, Clear=function() got={} end}");
  const std::string quoted = "say \"hi\" \\ ]] end";
  // At 10 pixels a glyph, the 99th reaches 990 and passes the limit of 983, so the line breaks
  // there and the other 51 go on the next.
  Console().AddLine(std::string(150, 'a'));
  Console().AddLine(quoted);
  ASSERT_EQ(Console().LineCount(), 3);
  EXPECT_EQ(Console().Lines()[0], std::string(99, 'a'));  // 990 pixels reach 983
  EXPECT_EQ(Console().Lines()[1], std::string(51, 'a'));
  // The count of 3 shows that the cut pieces arrive in Lua as separate lines; the quotes,
  // backslash and brackets must survive the way there unchanged.
  EXPECT_EQ(EvalLuaString("#got .. got[3]"), "3" + quoted);
  Console().Clear();
  EXPECT_EQ(EvalLuaString("#got"), "0");
  LuaMachine()->RunCommand("iConsole=nil got=nil");
}

TEST(ConsoleFile, SkipsCommentsAndReportsAMissingFile) {
  vltest::TempDir dir;
  // Relative names given to ExecFile are looked up in this folder, which is why the error below
  // names the full path.
  platform::SetProgramFolderForTests(dir.Path());
  Console().textLayerReady = true;
  dir.Write("c.ini", "; a comment\n\nfps = 42\n  ;not a comment\n");
  Console().ExecFile("c.ini");
  EXPECT_EQ(IeVars().GetInt("fps"), 42);
  Console().ExecFile("missing.ini");
  EXPECT_EQ(Console().Lines().back(), "ERROR: Console file not exists: " + dir.File("missing.ini"));
  platform::SetProgramFolderForTests("");
}

// The start's console file, "data/scripts/default.ini", is found in the
// game's one scripts folder whatever the letter case of its names.
TEST(ConsoleFile, IsFoundWhateverTheLetterCaseOfItsName) {
  vltest::TempDir dir;
  platform::SetProgramFolderForTests(dir.Path());
  Console().textLayerReady = true;
  // The value differs from the 42 of the test before, so a leftover cannot pass for a file that
  // was found.
  dir.Write("data/Scripts/Default.ini", "fps = 37\n");
  Console().ExecFile("data/scripts/default.ini");
  EXPECT_EQ(IeVars().GetInt("fps"), 37);
  platform::SetProgramFolderForTests("");
}

}  // namespace
