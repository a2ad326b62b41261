// Dialogs: the reader of dialog files, the navigator's walk and the script
// functions around it (the record, attack priority, bitmap list, selection).
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "game/ge_dialog.h"
#include "script/RE_DialogFuncs.h"
#include "support/TestSupport.h"
#include "tests/core/LogTestSupport.h"
#include "tests/game/GameTestSupport.h"

namespace {

namespace fs = std::filesystem;
using vltest::FirstLogged;
using vltest::FirstReport;

// "NAME{A=V,B=W}content" for each tag, joined by "|".
std::string ReadTags(const std::vector<std::string>& lines) {
  TDialogTagReader r(lines, "fixture");
  std::string out;
  TDialogTag tag;
  while (r.Next(tag)) {
    if (!out.empty()) out += "|";
    out += tag.malformed ? "!" + tag.name : tag.name;
    out += "{";
    for (size_t i = 0; i < tag.attributes.size(); ++i)
      out += (i ? "," : "") + tag.attributes[i].first + "=" + tag.attributes[i].second;
    out += "}" + tag.content;
  }
  return out;
}

TEST(DialogReader, ReadsTagsAttributesContentAndComments) {
  struct Case {
    std::vector<std::string> lines;
    std::string tags;
  };
  const Case cases[] = {
      {{"<CUE LABEL=\"start\" JUMP=\"next\">Hello there"}, "CUE{LABEL=START,JUMP=NEXT}Hello there"},
      {{"text before <a b=\"x\">one<B>two"}, "A{B=X}one|B{}two"},
      {{"// <HEAD NAME=\"x\">", "<cue>Visit // the site"}, "CUE{}Visit "},
      {{"> no tag <", "<X>y"}, "X{}y"},
      {{"<LEVEL AUTH=\"Keeper\"><DIALOG INCLUDES=\"Keeper=a.B, pilot\">"},
       "LEVEL{AUTH=keeper}|DIALOG{INCLUDES=Keeper=a.B, pilot}"},
      // A script runs to its closing tag, whatever it holds before it.
      {{"<SCRIPT TYPE=\"run\">a = \"<b>\" .. x</script><CUE>n"}, "SCRIPT{TYPE=RUN}a = \"<b>\" .. x|CUE{}n"},
      {{"<SCRIPT>if a</b then</SCRIPT>"}, "SCRIPT{}if a</b then</SCRIPT>"},
      {{"<CUE>one", "two<CUE>three"}, "CUE{}one|CUE{}three"},
      {{"<HEAD NAME=\"unclosed>"}, "!HEAD{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadTags(c.lines), c.tags) << c.lines.front();
}

TEST(DialogReader, ASyntaxErrorAndAttributesPastTheEighthAreLogged) {
  vltest::ScopedLogs logs(true);
  EXPECT_EQ(ReadTags({"<HEAD NAME=\"unclosed>"}), "!HEAD{}");
  EXPECT_NE(logs.Read("log.txt").find("Ошибка синтаксиса диалога fixture. Ошибка в описании параметра тега"),
            std::string::npos);
  EXPECT_EQ(ReadTags({"<T A=\"1\" B=\"2\" C=\"3\" D=\"4\" E=\"5\" F=\"6\" G=\"7\" H=\"8\" I=\"9\">"}),
            "T{A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8}");
  EXPECT_NE(logs.Read("log.txt").find("has more than 8 attributes"), std::string::npos);
}

using vltest::WriteFile;

// The navigation fixture: a speaker who greets (a hidden first cue), jumps to
// a second speaker level and on to the player's answers: a jump back, an end,
// a typed answer, an answer with a nested level, a hidden one and the general
// answers of a NORMAL file.
const char kNav[] =
    "// navigation fixture\n"
    "<HEAD NAME=\"nav\" AUTH=\"Tester\">\n"
    "<DIALOG INCLUDES=\"boss=chief.one\">\n"
    "<LEVEL LABEL=\"start\" AUTH=\"boss\">\n"
    "<CUE LABEL=\"hidden\">Never.<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>\n"
    "<CUE LABEL=\"hello\" JUMP=\"middle\">Hi [who].<SCRIPT TYPE=\"RUN\">trace = trace .. 'hello;'</SCRIPT>\n"
    "</LEVEL>\n"
    "<LEVEL LABEL=\"Middle\" AUTH=\"boss\">\n"
    "<CUE LABEL=\"m1\" JUMP=\"answers\" DEFAULT=\"rnd.txt\">Second line.\n"
    "</LEVEL>\n"
    "<LEVEL LABEL=\"answers\">\n"
    "<CUE LABEL=\"a1\" JUMP=\"START\">Again.\n"
    "<CUE LABEL=\"a2\">Stop.<SCRIPT TYPE=\"RUN\" SRC=\"lib\">mark('stop')</SCRIPT>\n"
    "<CUE LABEL=\"a3\" TYPE=\"polite\">Thanks.\n"
    "<CUE LABEL=\"a4\">Nested.\n"
    "<LEVEL LABEL=\"inner\">\n"
    "<CUE>Deep answer.\n"
    "</LEVEL>\n"
    "<CUE LABEL=\"a5\">Hidden answer.<SCRIPT TYPE=\"CONDITION\">showHidden</SCRIPT>\n"
    "<CUE DEFAULT=\"general.txt\">replaced\n"
    "</LEVEL>\n"
    "<ANSWERS AUTH=\"boss\">\n"
    "<CUE AT=\"polite\">You are welcome.\n"
    "</ANSWERS>\n"
    "<LIBRARY>\n"
    "<SCRIPT LABEL=\"lib\">function mark(what) trace = trace .. what .. ';' end</SCRIPT>\n";

class Dialogs : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    savedRoot_ = DataRoot;
    DataRoot = dir.Path() + "/data/";
    saved_ = GameDialog();
    GameDialog() = &dialog;
    dialog.SetFolder(DataRoot + "Dialogs/");
    WriteFile(dialog.Folder() + "nav.txt", kNav);
    WriteFile(dialog.Folder() + "rnd.txt", "RANDOM\nFirst pick.\nSecond pick.\nThird pick.\n");
    WriteFile(dialog.Folder() + "general.txt",
              "NORMAL\n<CUE TYPE=\"polite\">Much obliged.<SCRIPT TYPE=\"CONDITION\">true</SCRIPT>\n"
              "<CUE TYPE=\"rude\">Go away.<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>\n");
    Lua("trace = '' showHidden = false");
    Lua("function getPersFace(a, b) if a == 'chief' and b == 'one' then return 'Chief^head1^Boss^' end "
        "return a .. '^^' .. b .. '^' end");
    Lua("function DialogVar(name) if name == 'who' then return 'Ann' end return '<' .. name .. '>' end");
  }
  void TearDown() override {
    GameDialog() = saved_;
    DataRoot = savedRoot_;
    GameTree::TearDown();
  }
  std::string Record(const std::string& choice) { return Eval("engine_GetDialog(" + choice + ")"); }
  // The text written as the dialog file and loaded; its first record.
  std::string Opened(const std::string& file, const std::string& text) {
    WriteFile(dialog.Folder() + file, text);
    EXPECT_EQ(dialog.LoadDialog(file, "", ""), kDialogLoaded);
    return Record("0");
  }

  vltest::TempDir dir;
  TGameDialog dialog;

 private:
  TGameDialog* saved_ = nullptr;
  std::string savedRoot_;
};

const std::string kHead = "NPCName=Chief^NPCDuty=Boss^NPCHead=head1^";

TEST_F(Dialogs, TheWalkFollowsJumpsAnswersTypesAndNestedLevels) {
  const std::string answers =
      "Answer_1=Again.^Answer_2=Stop.^Answer_3=Thanks.^Answer_4=Nested.^Answer_5=Much obliged.^";
  struct Case {
    std::vector<int> choices;
    std::string record;  // after the last choice; "" when the dialog ended
    std::string trace;
  };
  const Case cases[] = {
      {{}, kHead + "NPCCue=Hi Ann.^Answer_1=Далее...^", "hello;"},
      // "Далее..." runs the cue's code again, then makes the jump.
      {{1}, "*" + answers, "hello;hello;"},
      // An answer without jump, nested levels or type ends the dialog.
      {{1, 2}, "", "hello;hello;stop;"},
      // After its end the record is the last one shown: a choice is made from it again.
      {{1, 2, 0}, "*" + answers, "hello;hello;stop;"},
      {{1, 2, 2}, "", "hello;hello;stop;stop;"},
      // A typed answer goes on at the speaker's answer level.
      {{1, 3}, kHead + "NPCCue=You are welcome.^Answer_1=Конец диалога.^", "hello;hello;"},
      {{1, 5}, kHead + "NPCCue=You are welcome.^Answer_1=Конец диалога.^", "hello;hello;"},
      // A nested player's level lists its cues.
      {{1, 4}, "*Answer_1=Deep answer.^", "hello;hello;"},
      // JUMP="START" finds LABEL="start".
      {{1, 1}, kHead + "NPCCue=Hi Ann.^Answer_1=Далее...^", "hello;hello;hello;"},
      {{7}, "", "hello;"},
  };
  for (const Case& c : cases) {
    Lua("trace = ''");
    ASSERT_EQ(dialog.LoadDialog("NAV.TXT", "", ""), kDialogLoaded);
    std::string record = Record("0");
    for (int choice : c.choices) record = Record(std::to_string(choice));
    // "*": the speaker's line is a random one; only the answers are compared.
    if (!c.record.empty() && c.record[0] == '*')
      EXPECT_TRUE(record.ends_with(c.record.substr(1))) << record;
    else
      EXPECT_EQ(record, c.record) << c.choices.size();
    EXPECT_EQ(Eval("trace"), c.trace) << record;
  }
}

// The sample's dialogs, read from its game folder through the reader: every
// step of every walk through them (as docked and as not) offers answers of
// its own, in the sample's language, never the navigator's fixed ones.
TEST_F(Dialogs, EveryAnswerOfEveryStepOfTheSampleDialogsIsTheSamplesOwnInEnglish) {
  dialog.SetFolder(vltest::BuiltGameDir() + "/data/Dialogs/");
  Lua("function dialogNote() end");
  auto english = [](const std::string& text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return plain && std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  };
  int dialogs = 0;
  for (const auto& entry : fs::directory_iterator(dialog.Folder())) {
    const std::string file = entry.path().filename().string();
    std::ifstream in(entry.path());
    std::string first;
    std::getline(in, first);
    // The lines a cue takes its text from: checked where a step shows them.
    if (first.rfind("RANDOM", 0) == 0 || first.rfind("NORMAL", 0) == 0) continue;
    ++dialogs;
    for (const char* docked : {"false", "true"}) {
      // Every walk of choices, each step's answers tried in turn; a step seen
      // before (the same line and answers) is not walked again.
      std::vector<std::vector<int>> walks = {{}};
      std::set<std::string> seen;
      while (!walks.empty()) {
        const std::vector<int> walk = walks.back();
        walks.pop_back();
        Lua(std::string("dialogState = { visits = 0, docked = ") + docked + ", notes = '' }");
        ASSERT_EQ(dialog.LoadDialog(file, "pilot", "self"), kDialogLoaded) << file;
        std::string record = Record("0");
        for (int choice : walk) record = Record(std::to_string(choice));
        if (record.empty() || !seen.insert(record).second) continue;
        const std::vector<TDialogAnswer>& answers = dialog.GetDialogData().answers;
        ASSERT_FALSE(answers.empty()) << file << " " << record;
        for (size_t i = 0; i < answers.size(); ++i) {
          EXPECT_TRUE(english(answers[i].text)) << file << " docked " << docked << ": " << record;
          std::vector<int> next = walk;
          next.push_back(static_cast<int>(i) + 1);
          walks.push_back(next);
        }
      }
    }
  }
  EXPECT_GT(dialogs, 0);
}

TEST_F(Dialogs, ARandomLineBecomesTheCuesTextAndStaysIt) {
  ASSERT_EQ(dialog.LoadDialog("nav.txt", "", ""), kDialogLoaded);
  const std::string record = Record("1");
  const TDialogElement& m1 = *dialog.Levels().children[1]->children[0];
  EXPECT_TRUE(m1.text == "First pick." || m1.text == "Second pick." || m1.text == "Third pick.") << m1.text;
  EXPECT_NE(record.find("NPCCue=" + m1.text + "^"), std::string::npos) << record;
}

TEST_F(Dialogs, BlankLinesOfARandomFileAreTextsToo) {
  WriteFile(dialog.Folder() + "rnd.txt", "RANDOM\n\n\n");
  ASSERT_EQ(dialog.LoadDialog("nav.txt", "", ""), kDialogLoaded);
  const std::string record = Record("1");
  EXPECT_EQ(dialog.Levels().children[1]->children[0]->text, "");
  EXPECT_NE(record.find("NPCCue=^"), std::string::npos) << record;
}

// A typed answer whose speaker has no cue for its type leaves the dialog
// going on where it stands.
TEST_F(Dialogs, ATypedAnswerWithoutItsSpeakersCueGoesOn) {
  EXPECT_EQ(Opened("odd.txt", "<HEAD NAME=\"odd\"><DIALOG INCLUDES=\"x=a.b\">\n"
                              "<LEVEL AUTH=\"x\">\n<CUE JUMP=\"ans\">Hello.\n</LEVEL>\n"
                              "<LEVEL LABEL=\"ans\">\n<CUE TYPE=\"odd\">Strange.\n</LEVEL>\n"
                              "<ANSWERS AUTH=\"x\">\n<CUE AT=\"polite\">Thanks.\n</ANSWERS>\n"),
            "NPCName=a^NPCDuty=b^NPCHead=^NPCCue=Hello.^Answer_1=Strange.^");
  EXPECT_TRUE(dialog.SelectAnswer(0));
}

// A speaker whose face the scripts cannot give is named with the rest of
// the list after it, or by itself when it is the last one.
TEST_F(Dialogs, ASpeakerWithoutAFaceIsReportedByItsPlaceInTheList) {
  Lua("local face = getPersFace function getPersFace(a, b) if a == 'bad' then return 'x^y^' end return face(a, b) end");
  const struct {
    const char* includes;
    const char* report;
  } cases[] = {
      {"p=bad.one,q=c.d,r=e.f",
       "function TGameDialog.LoadDialog fault: invalid NPC data or \"getPersFace\" fault - q=c.d,r=e.f"},
      {"q=c.d,p=bad.one", "function TGameDialog.LoadDialog fault: invalid NPC data -p=bad.one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.includes);
    WriteFile(dialog.Folder() + "faces.txt",
              std::string("<HEAD NAME=\"f\">\n<DIALOG INCLUDES=\"") + c.includes + "\">\n");
    EXPECT_EQ(FirstReport([&] { dialog.LoadDialog("faces.txt", "", ""); }), c.report);
  }
}

// A dialog may come from another player: of a speaker list of any length
// the first 21 speakers are kept and looked up, no other, and the log says
// the rest were dropped.
TEST_F(Dialogs, OfALongSpeakerListOnlyTheFirst21AreLookedUpAndTheLogSaysTheRestAreDropped) {
  vltest::ScopedLogs logs(true);
  Lua("looked = 0 local face = getPersFace function getPersFace(a, b) looked = looked + 1 return face(a, b) end");
  const struct {
    int entries;
    bool dropped;
  } cases[] = {{21, false}, {22, true}, {100000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string list = "x=a.b";
    for (int i = 1; i < c.entries; ++i) list += ",p" + std::to_string(i) + "=c.d";
    WriteFile(dialog.Folder() + "crowd.txt", "<HEAD NAME=\"crowd\">\n<DIALOG INCLUDES=\"" + list + "\">\n");
    Lua("looked = 0");
    const size_t logged = logs.Read("log.txt").size();
    EXPECT_EQ(dialog.LoadDialog("crowd.txt", "", ""), kDialogLoaded);
    ASSERT_EQ(dialog.NPCs().size(), kDialogMaxNPCs);
    EXPECT_EQ(dialog.NPCs().back().key, "p20");
    EXPECT_EQ(Eval("looked"), "21");
    const bool said =
        logs.Read("log.txt").find("Dialog CROWD: more than 21 speakers in INCLUDES; the rest are dropped", logged) !=
        std::string::npos;
    EXPECT_EQ(said, c.dropped);
  }
}

// A dialog that is a pipe is no file at all: opening it would wait for a
// writer.
TEST_F(Dialogs, ADialogThatIsAPipeIsNoFile) {
  ASSERT_EQ(mkfifo((dialog.Folder() + "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(dialog.LoadDialog("pipe.txt", "", ""), kDialogFileMissing);
}

TEST_F(Dialogs, ASpeakerLevelWhoseCuesAreAllFalseShowsItsLastCue) {
  EXPECT_EQ(Opened("none.txt", "<HEAD NAME=\"none\"><DIALOG INCLUDES=\"x=a.b\">\n<LEVEL AUTH=\"x\">\n"
                               "<CUE>one<SCRIPT TYPE=\"CONDITION\">false</SCRIPT>\n"
                               "<CUE>two<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>\n</LEVEL>\n"),
            "NPCName=a^NPCDuty=b^NPCHead=^NPCCue=two^Answer_1=Конец диалога.^");
}

TEST_F(Dialogs, LoadCodesAndTheirLogLines) {
  WriteFile(dialog.Folder() + "nohead.txt", "<DIALOG>\n<HEAD NAME=\"x\">\n");
  WriteFile(dialog.Folder() + "nodialog.txt", "<HEAD NAME=\"x\">\n<LEVEL>\n");
  struct Case {
    const char* file;
    int code;
    const char* log;
  };
  const Case cases[] = {
      {"missing.txt", kDialogFileMissing, "Ошибка загрузки файла диалога. Файл не найден"},
      {"../data/Dialogs/nav.txt", kDialogFileMissing, "Ошибка загрузки файла диалога. Файл не найден"},
      {"nohead.txt", kDialogNoHead, "Ошибка загрузки файла диалога. Файл не содержит тег <HEAD>"},
      {"nodialog.txt", kDialogNoDialogTag, "Ошибка загрузки файла диалога. Файл не содержит тег <DIALOG>"},
  };
  for (const Case& c : cases) {
    vltest::ScopedLogs logs(true);
    EXPECT_EQ(dialog.LoadDialog(c.file, "", ""), c.code) << c.file;
    EXPECT_NE(logs.Read("log.txt").find(c.log), std::string::npos) << c.file;
    // Reported for the error report with the file it was looked for at: the
    // game goes on.
    EXPECT_EQ(FirstReport([&] { Lua(std::string("engine_LoadDialog('") + c.file + "', '', '')"); }),
              "engine_LoadDialog fault - error code: " + std::to_string(c.code) + ", file: " + dialog.Folder() +
                  c.file);
  }
  EXPECT_EQ(FirstReport([&] { Lua("engine_LoadDialog('nav.txt', '')"); }), "engine_LoadDialog fault - low params");
}

TEST_F(Dialogs, TheHeadIncludesAndLibraryAreRead) {
  ASSERT_EQ(dialog.LoadDialog("nav.txt", "", ""), kDialogLoaded);
  EXPECT_EQ(dialog.Name(), "NAV");
  EXPECT_EQ(dialog.Author(), "tester");
  ASSERT_EQ(dialog.NPCs().size(), 1u);
  EXPECT_EQ(dialog.NPCs()[0].key, "boss");
  ASSERT_EQ(dialog.Library().size(), 1u);
  EXPECT_EQ(dialog.Library()[0].label, "LIB");
  // An entry without "=" takes the loader's two parameters.
  WriteFile(dialog.Folder() + "plain.txt", "<HEAD NAME=\"p\">\n<DIALOG INCLUDES=\"guest\">\n");
  ASSERT_EQ(dialog.LoadDialog("plain.txt", "chief", "one"), kDialogLoaded);
  EXPECT_EQ(dialog.NPCs()[0].name, "Chief");
  WriteFile(dialog.Folder() + "bad.txt", "<HEAD NAME=\"p\">\n<DIALOG INCLUDES=\"guest=nodot\">\n");
  EXPECT_EQ(FirstReport([&] { dialog.LoadDialog("bad.txt", "", ""); }),
            "function TGameDialog.LoadDialog fault - wrong NPC data in script bad.txt. Check tag "
            "\"<dialog includes=guest=nodot>\"");
}

TEST_F(Dialogs, GetDialogRefusesAChoiceThatIsNotAnIntegerAndMinusOne) {
  ASSERT_EQ(dialog.LoadDialog("nav.txt", "", ""), kDialogLoaded);
  struct Case {
    const char* argument;
    const char* shown;
  };
  for (const Case& c : {Case{"'abc'", "abc"}, Case{"-1", "-1"}, Case{"'1.5'", "1.5"}, Case{"", ""}}) {
    EXPECT_EQ(FirstReport([&] { Lua(std::string("r = 'kept' r = engine_GetDialog(") + c.argument + ")"); }),
              std::string("engine_GetDialog fault - wrong param: ") + c.shown)
        << c.argument;
    EXPECT_EQ(Eval("tostring(r)"), "nil") << c.argument;
  }
}

TEST_F(Dialogs, BracketsAreReplacedOnceLeftToRightEvenWhenTheValueHoldsBrackets) {
  Lua("function DialogVar(name) if name == 'loop' then return '[loop]' end return name:upper() end");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"A [loop] B", "A [loop] B"}, {"[a][b]", "AB"}, {"x ] [y]", "x ] [y]"},
                        {"no brackets", "no brackets"}, {"[open", "[open"}, {"[] end", " end"}};
  for (const Case& c : cases) EXPECT_EQ(ReplaceDialogVars(c.in), c.out) << c.in;
}

TEST_F(Dialogs, AnswersPastTheTwentyFirstAreDroppedWithOneLogLine) {
  std::string text = "<HEAD NAME=\"many\">\n<DIALOG>\n<LEVEL>\n";
  for (int i = 1; i <= 25; ++i) text += "<CUE>a" + std::to_string(i) + "\n";
  WriteFile(dialog.Folder() + "many.txt", text + "</LEVEL>\n");
  vltest::ScopedLogs logs(true);
  ASSERT_EQ(dialog.LoadDialog("many.txt", "", ""), kDialogLoaded);
  EXPECT_EQ(dialog.GetDialogData().answers.size(), kDialogMaxAnswers);
  EXPECT_EQ(dialog.GetDialogData().answers.back().text, "a21");
  const std::string log = logs.Read("log.txt");
  EXPECT_NE(log.find("more than 21 answers"), std::string::npos);
  EXPECT_EQ(log.find("more than 21 answers"), log.rfind("more than 21 answers"));
}

TEST_F(Dialogs, AScriptOfTheDialogCannotLoadAnotherUnderIt) {
  WriteFile(dialog.Folder() + "reload.txt",
            "<HEAD NAME=\"r\">\n<DIALOG>\n<LEVEL>\n<CUE>go<SCRIPT TYPE=\"RUN\">engine_LoadDialog('nav.txt', '', '')"
            "</SCRIPT>\n</LEVEL>\n");
  ASSERT_EQ(dialog.LoadDialog("reload.txt", "", ""), kDialogLoaded);
  EXPECT_EQ(FirstLogged([&] { Record("1"); }),
            "engine_LoadDialog fault - error code: 252, file: " + dialog.Folder() + "nav.txt");
  EXPECT_EQ(dialog.Name(), "R");
}

// Loads the dialog on a thread with a small stack: a call per nested level
// in the reader or in the freeing of the tree would overflow it long before
// the 5000th level.
struct SmallStackLoad {
  TGameDialog* dialog;
  const char* file;
  int code = -1;
};
void* LoadOnSmallStack(void* arg) {
  auto* load = static_cast<SmallStackLoad*>(arg);
  load->code = load->dialog->LoadDialog(load->file, "", "");
  // The tree goes with the next load (here, of a missing file).
  load->dialog->LoadDialog("missing.txt", "", "");
  return nullptr;
}
int LoadWithSmallStack(TGameDialog& dialog, const char* file) {
  SmallStackLoad load{&dialog, file};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attr, LoadOnSmallStack, &load), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return load.code;
}

// Levels nested in cues past the reader's bound refuse the file with a load
// code and a log line naming it, whatever the depth; at the bound it loads.
TEST_F(Dialogs, LevelsNestedPastTheBoundAreRefusedWithALoadCode) {
  const std::string head = "<HEAD NAME=\"deep\" AUTH=\"t\">\n<DIALOG INCLUDES=\"keeper=a.b\">\n";
  auto nested = [&](int levels) {
    std::string text = head;
    for (int i = 0; i < levels; ++i) text += "<LEVEL AUTH=\"keeper\">\n<CUE>x\n";
    return text;
  };
  WriteFile(dialog.Folder() + "deep.txt", nested(5000));
  WriteFile(dialog.Folder() + "past.txt", nested(kDialogMaxDepth + 1));
  WriteFile(dialog.Folder() + "at.txt", nested(kDialogMaxDepth));
  std::string before;  // levels before any cue are read and dropped, to the same bound
  for (int i = 0; i < 5000; ++i) before += "<LEVEL>\n";
  WriteFile(dialog.Folder() + "before.txt", head + before);
  for (const char* file : {"deep.txt", "past.txt", "before.txt"}) {
    SCOPED_TRACE(file);
    vltest::ScopedLogs logs(true);
    EXPECT_EQ(LoadWithSmallStack(dialog, file), kDialogNoDialogTag);
    EXPECT_NE(logs.Read("log.txt").find("Dialog file " + std::string(file) + ": levels nested deeper than 100"),
              std::string::npos);
  }
  ASSERT_EQ(LoadWithSmallStack(dialog, "at.txt"), kDialogLoaded);
  ASSERT_EQ(dialog.LoadDialog("at.txt", "", ""), kDialogLoaded);
  EXPECT_EQ(Record("0"), "NPCName=a^NPCDuty=b^NPCHead=^NPCCue=x^Answer_1=Далее...^");
  // A refused file leaves no dialog behind.
  EXPECT_EQ(dialog.LoadDialog("past.txt", "", ""), kDialogNoDialogTag);
  EXPECT_TRUE(dialog.Levels().children.empty());
  EXPECT_EQ(dialog.Name(), "NoName");
}

TEST_F(Dialogs, AttackPriorityCases) {
  // The game scripts' values, by id.
  Lua("loyalty, rep, sens, invis, alt = {}, {}, {}, {}, {} "
      "function getAlParam(id, p) if p == 'loyalty' then return loyalty[id] end if p == 'altObj' then return alt[id] or '' end end "
      "function getShipFraction(id) return 'fr_' .. id end "
      "function getShipFractRep(id, fr) return rep[id .. '/' .. fr] end "
      "function getRoundShipParamVar(id, p, v) if p == 'sensibility' then return sens[id] end return invis[id] or 0 end");
  struct Case {
    int loyalty, reputation, sensibility;
    const char* alt;
    const char* distance;
    double priority;
  };
  const Case cases[] = {
      {80, 50, 150, "", "2000", 0},        // -50 + 50 is not negative
      {80, 49, 150, "", "2000", 99},       // 100 (limited) + 1 - 2
      {10, 0, 150, "", "2000", 238},       // 100 + 140 - 2
      {10, 0, 3, "", "2000", 0},           // 3 - 4 is not positive
      {10, 0, 0, "scout", "2000", 238},    // the alternative object's sensibility
      {10, 0, 50, "", "1000", 187},        // 50 - 2 = 48; 48 + 140 - 1
  };
  // The attacker's id holds quotes: it reaches the scripts as text.
  const std::string attacker = "it's \"A\"";
  for (const Case& c : cases) {
    lua_State* L = LuaMachine()->State();
    lua_getglobal(L, "loyalty");
    lua_pushnumber(L, c.loyalty);
    lua_setfield(L, -2, attacker.c_str());
    lua_getglobal(L, "rep");
    lua_pushnumber(L, c.reputation);
    lua_setfield(L, -2, (attacker + "/fr_T").c_str());
    lua_getglobal(L, "sens");
    lua_pushnumber(L, *c.alt ? 0 : c.sensibility);
    lua_setfield(L, -2, attacker.c_str());
    lua_pushnumber(L, 150);
    lua_setfield(L, -2, "scout");
    lua_getglobal(L, "alt");
    lua_pushstring(L, c.alt);
    lua_setfield(L, -2, attacker.c_str());
    lua_pop(L, 4);
    EXPECT_FLOAT_EQ(AttackActuality(attacker, "T", c.distance), c.priority) << c.loyalty << " " << c.reputation;
  }
}

TEST_F(Dialogs, BitmapListCommandsAndTheirErrors) {
  // A 1 x 1 24-bit BMP.
  const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                               0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
  WriteFile(DataRoot + "pic.bmp", std::string(reinterpret_cast<const char*>(bmp), sizeof bmp));
  WriteFile(DataRoot + "text.bmp", "not an image");
  BitmapList().Clear();
  EXPECT_EQ(FirstReport([&] { Lua("engine_BitMapList('ADD', 'pic.bmp')"); }), "");
  EXPECT_EQ(BitmapList().Count(), 1);
  struct Case {
    const char* call;
    std::string report;
  };
  const Case cases[] = {
      {"engine_BitMapList()", "engine_BitMapList fault - parameters not found"},
      {"engine_BitMapList('ADD')", "engine_BitMapList fault - filename not found"},
      {"engine_BitMapList('ADD', 'none.bmp')", "TBitmapList.LoadBitMap fault - wrong filename: " + DataRoot + "none.bmp"},
      {"engine_BitMapList('GET', 0)", " Команда engine_BitMapList(GET) временно отключена ..."},
      {"engine_BitMapList('PUT')", "engine_BitMapList fault - unknow command: PUT"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstReport([&] { Lua(c.call); }), c.report) << c.call;
  EXPECT_EQ(FirstReport([&] { Lua("engine_BitMapList('ADD', 'text.bmp')"); }).rfind(
                "TBitmapList.LoadBitMap fault - not an image: " + DataRoot + "text.bmp", 0),
            0u);
  EXPECT_EQ(BitmapList().Count(), 1);
  Lua("engine_BitMapList('CLEAR')");
  EXPECT_EQ(BitmapList().Count(), 0);
}

TEST_F(Dialogs, UpdateSelectedShipTakesALiveObjectAndReportsAStaleHandle) {
  Lua("engine_AddVar('obj', 'ship') h = engine_GetHex('obj.ship')");
  Lua("engine_UpdateSelectedShip(h)");
  EXPECT_EQ(GameGlobals().player->Selected(), obj->Find("ship"));
  Lua("engine_UpdateSelectedShip('0')");
  EXPECT_EQ(GameGlobals().player->Selected(), nullptr);
  Lua("engine_DelVar('obj.ship')");
  Tick(16);
  EXPECT_EQ(FirstLogged([&] { Lua("engine_UpdateSelectedShip(h)"); }).rfind(
                "engine_UpdateSelectedShip fault - not a live object: ", 0),
            0u);
  EXPECT_EQ(GameGlobals().player->Selected(), nullptr);
}

}  // namespace
