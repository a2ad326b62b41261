// The service dispatcher: routing, upper-casing, results and fault texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/VarManager.h"
#include "core/Errors.h"
#include "core/misc.h"
#include "script/IE_Serv.h"
#include "ui/IE_iTools.h"
#include "support/ReportCapture.h"
#include "ui/IE_desktop.h"

namespace {

struct Outcome {
  std::vector<std::string> results;
  std::string report;  // the first error report, "" when none
};

// Calls engine_Serv as a script does, with the arguments as strings. A bare
// state has room for LUA_MINSTACK values; the stack is grown for the
// arguments and the room a called function is given on top of them.
Outcome Serv(const std::vector<std::string>& args) {
  lua_State* L = luaL_newstate();
  if (!lua_checkstack(L, static_cast<int>(args.size()) + LUA_MINSTACK)) {
    ADD_FAILURE() << "no stack room for " << args.size() << " arguments";
    lua_close(L);
    return {};
  }
  for (const std::string& a : args) lua_pushlstring(L, a.data(), a.size());
  Outcome o;
  o.report = vltest::FirstReport([&] {
    int n = engine_Serv(L);
    for (int i = n; i >= 1; --i) o.results.insert(o.results.begin(), lua_tostring(L, -i));
  });
  lua_close(L);
  return o;
}

class ServDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    savedDesk_ = Desktop();
    savedTools_ = iTools();
    Desktop() = &desk_;
    iTools() = &tools_;
    savedScale_ = TimeScale;
  }
  void TearDown() override {
    Desktop() = savedDesk_;
    iTools() = savedTools_;
    TimeScale = savedScale_;
  }
  TDeskTop desk_;
  TiTools tools_;
  TDeskTop* savedDesk_ = nullptr;
  TiTools* savedTools_ = nullptr;
  float savedScale_ = 1.0f;
};

std::string Fault(const std::string& message, const std::string& service, const std::string& command, int count,
                  const std::string& params = "") {
  std::string t = "engine_Serv fault - " + message + "; Service: " + service + ", Command: " + command +
                  ", ParamCount= " + std::to_string(count);
  if (count > 2) t += "; Params: " + params;
  return t;
}

TEST_F(ServDispatcher, UnknownServiceReportsTheExactText) {
  Outcome o = Serv({"nosuch", "cmd", "Ab", "c d"});
  EXPECT_EQ(o.report, "engine_Serv fault - incorrect service; Service: NOSUCH, Command: CMD, ParamCount= 4; "
                      "Params: \"Ab\";\"c d\";");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  EXPECT_TRUE(o.results.empty());
}

// Service and command are upper-cased a-z only, byte by byte: the lengths
// cover the short texts and the ones read eight bytes at a time, the bytes
// around a-z and A-Z stay, and so do bytes above 127 whose low seven bits
// are a lower-case letter (0xE1, 0xFA).
TEST_F(ServDispatcher, ServiceAndCommandAreUpperCasedAsciiOnly) {
  struct Case {
    std::string service, command, upperService, upperCommand;
  };
  const Case cases[] = {
      {"", "q", "", "Q"},
      {"a", "zz", "A", "ZZ"},
      {"ab`{z", "@[Za", "AB`{Z", "@[ZA"},
      {"n\xc3\xa9on", "xyz", "N\xc3\xa9ON", "XYZ"},
      {"abcdefg", "abcdefgh", "ABCDEFG", "ABCDEFGH"},
      {"q\xe1r\xfas\x80t\xffu", "nosuchcommand", "Q\xe1R\xfaS\x80T\xffU", "NOSUCHCOMMAND"},
      {"nosuchservice_17c", "MiXeD-CaSe_0123456789", "NOSUCHSERVICE_17C", "MIXED-CASE_0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " " + c.command);
    EXPECT_EQ(Serv({c.service, c.command}).report, Fault("incorrect service", c.upperService, c.upperCommand, 2));
  }
}

TEST_F(ServDispatcher, FaultTextsOfTheTable) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the fault message; the rest of the text follows the call
    bool p1Upper = false;  // the handler upper-cased P1 in place before the fault
  };
  const Case cases[] = {
      {{"GUNS", "fire"}, "incorrect command (FIRE)"},
      {{"physics", "ship", "spin"}, "incorrect method (SPIN)", true},
      {{"PHYSICS", "COCKPITCAMERA", "fly"}, "incorrect method (FLY)", true},
      {{"SHIP", "SPEED", "fast"}, "incorrect parameter (FAST)", true},
      {{"SHIP", "FORCING", "half"}, "incorrect parameter", true},
      {{"SHIP", "MODE", "dance"}, "incorrect param (DANCE)", true},
      {{"HELPER", "ADD", "pal", "h"}, "incorrect helper type (PAL)", true},
      {{"CAMERA", "ROTATE", "maybe"}, "incorrect subcommand (MAYBE)", true},
      {{"DESKTOP", "SETCOLOR", "x1", "$FF00FF00"}, "incorrect color index (x1)"},
      {{"DESKTOP", "PRINTTREE", "some"}, "incorrect WriteTree Flag (SOME)", true},
      {{"DESKTOP", "MODE", "imfloat"}, "incorrect interface mode (IMFLOAT)", true},
      // A malformed integer, a zero map scale and the parts the game has not
      // put in place are critical errors.
      {{"GUNS", "SELECT", "two"}, "critical error"},
      {{"GUNS", "SELECT", ""}, "critical error"},
      {{"MAP", "SET", "map.png", "1", "2", "3", "0"}, "critical error"},
      {{"MAP", "SET", "map.png", "1", "2", "3", "x"}, "critical error"},
      {{"ROCKETS", "select", "1.5"}, "critical error"},
      {{"TIMER", "GET"}, "critical error"},
      {{"SHIP", "SPEED", "up"}, "critical error", true},
      {{"PHYSICS", "SHIP", "rotateleft"}, "critical error", true},
      {{"TARGET", "GETID"}, "critical error"},
  };
  for (const Case& c : cases) {
    std::string params;
    for (size_t i = 2; i < c.args.size(); ++i)
      params += "\"" + (i == 2 && c.p1Upper ? UpperCase(c.args[i]) : c.args[i]) + "\";";
    Outcome o = Serv(c.args);
    EXPECT_EQ(o.report, Fault(c.message, UpperCase(c.args[0]), UpperCase(c.args[1]), int(c.args.size()), params))
        << c.args[0] << " " << c.args[1];
  }
}

TEST_F(ServDispatcher, CommandsReachTheirEffects) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> results;
  };
  const Case cases[] = {
      {{"DIRECTIVE", "ISEXIST"}, {"0"}},
      {{"directive", "isExist", "ignored"}, {"0"}},
      {{"camera", "rotate", "on"}, {}},
      {{"DESKTOP", "MODE", "imShellOverCinema"}, {}},
      {{"DEBUG", "SHOW"}, {}},
      {{"DEBUG", "showsounddata"}, {}},
      {{"DEBUG", "refreshTits"}, {}},
      // The weapon panel outside the game mode and without a ship: nothing happens.
      {{"GUNS", "shootOn"}, {}},
      {{"USESLOT", "whatever"}, {}},
      {{"ROCKETS", "LAUNCH"}, {}},
      {{"GAME", "TIMEWARPOFF"}, {}},
  };
  for (const Case& c : cases) {
    Outcome o = Serv(c.args);
    EXPECT_EQ(o.report, "") << c.args[0] << " " << c.args[1];
    EXPECT_EQ(o.results, c.results) << c.args[0] << " " << c.args[1];
  }
  EXPECT_TRUE(desk_.cameraRotate);
  EXPECT_EQ(desk_.interfaceMode, 3);
  EXPECT_TRUE(desk_.showSoundData);
  EXPECT_FALSE(tools_.capOn);

  Serv({"DESKTOP", "MODE", "IMHIDEINTERFACE"});
  EXPECT_EQ(desk_.interfaceMode, 9);
  Serv({"CAMERA", "MODDINGROTATE", "OFF"});
  EXPECT_FALSE(desk_.cameraRotate);
  Serv({"DEBUG", "HIDESOUNDDATA"});
  EXPECT_FALSE(desk_.showSoundData);
  Serv({"GAME", "timewarpon"});
  EXPECT_TRUE(tools_.capOn);
  // With videos off the clip's script runs at once and the cap stays; a
  // stop puts the cap back on.
  Serv({"GAME", "timewarpoff"});
  IeVars().Put("playvideo", int32_t(0));
  EXPECT_EQ(Serv({"DESKTOP", "playVideo", "intro", "shown = 1"}).report, "");
  EXPECT_FALSE(tools_.capOn);
  IeVars().Put("playvideo", int32_t(1));
  Serv({"DESKTOP", "stopVideo"});
  EXPECT_TRUE(tools_.capOn);
}

// Every service of the table is found by its name in either case; a text
// that differs from a name by one byte, by its length or by a byte after it
// names no service.
TEST_F(ServDispatcher, ServicesAreFoundByTheirWholeName) {
  const std::string services[] = {"PHYSICS", "SHIP",     "RADAR",   "HELPER",    "MAP",       "DEBUG",    "TARGET",
                                  "TIMER",   "MISSIONTIMER", "GAME", "CAMERA",    "CURSOR",    "SEQUENCER", "MOUSE",
                                  "DESKTOP", "GUNENGINE", "GUNS",   "ROCKETS",   "USESLOT",   "DIRECTIVE", "INTERFACE"};
  for (const std::string& service : services) {
    for (const std::string& name : {service, LowerCase(service)}) {
      const std::string report = Serv({name, "nosuchcommand"}).report;
      EXPECT_EQ(report.find("incorrect service"), std::string::npos) << name << ": " << report;
    }
  }
  const std::string others[] = {"DIRECTIV",  "DIRECTIVEX", "XDIRECTIVE",         std::string("DIRECTIVE\0", 10),
                                "DIRECTIVF", "GUN",        "GUNSS",              "MISSIONTIMERS",
                                "MA",        "P",          "MISSIONTIMER_TIMER", std::string("MAP\0", 4)};
  for (const std::string& name : others) EXPECT_EQ(Serv({name, "X"}).report, Fault("incorrect service", name, "X", 2));
}

// Mission scripts make the same call again and again; calls that differ
// from the one before in one byte, in case or in their arguments are each
// read as given, and the fault texts name each call's own texts.
TEST_F(ServDispatcher, RepeatedCallsAndCallsThatDifferSlightly) {
  const std::string isExists = Fault("incorrect command (ISEXISTS)", "DIRECTIVE", "ISEXISTS", 2);
  const std::string directivf = Fault("incorrect service", "DIRECTIVF", "ISEXIST", 2);
  const std::string longName = Fault("incorrect service", "A_SERVICE_NAME_LONGER_THAN_16", "ISEXIST", 2);
  struct Case {
    std::vector<std::string> args;
    std::string report;
    std::vector<std::string> results;
  };
  const Case cases[] = {
      {{"directive", "isexist"}, "", {"0"}},
      {{"directive", "isexist"}, "", {"0"}},
      {{"DIRECTIVE", "isexist"}, "", {"0"}},
      {{"directive", "isexisT"}, "", {"0"}},
      {{"directive", "isexists"}, isExists, {}},
      {{"directive", "isexists"}, isExists, {}},
      {{"directivf", "isexist"}, directivf, {}},
      {{"directivf", "isexist"}, directivf, {}},
      {{"directive", "isexist"}, "", {"0"}},
      {{"guns", "fire", "1"}, Fault("incorrect command (FIRE)", "GUNS", "FIRE", 3, "\"1\";"), {}},
      {{"guns", "fire", "2"}, Fault("incorrect command (FIRE)", "GUNS", "FIRE", 3, "\"2\";"), {}},
      {{"directive"}, Fault("incorrect command ()", "DIRECTIVE", "", 1), {}},
      {{}, Fault("incorrect service", "", "", 0), {}},
      {{"directive", "isexist"}, "", {"0"}},
      {{"a_service_name_longer_than_16", "isexist"}, longName, {}},
      {{"a_service_name_longer_than_16", "isexist"}, longName, {}},
      {{"directive", "isexist"}, "", {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args[0] + " " + c.args.back());
    Outcome o = Serv(c.args);
    EXPECT_EQ(o.report, c.report);
    EXPECT_EQ(o.results, c.results);
  }
}

TEST_F(ServDispatcher, GameSpeedSteps) {
  struct Case {
    float before;
    const char* command;
    float after;
  };
  // Speeding up stops at 17 (four steps from 1).
  for (const Case& c : {Case{4, "SPEEDDOWN", 4}, Case{5, "SPEEDDOWN", 1}, Case{1, "SPEEDUP", 5}, Case{9, "speeddown", 5},
                        Case{13, "SPEEDUP", 17}, Case{17, "SPEEDUP", 17}, Case{14, "SPEEDUP", 14}}) {
    TimeScale = c.before;
    EXPECT_EQ(Serv({"GAME", c.command}).report, "");
    EXPECT_EQ(TimeScale, c.after) << c.before << c.command;
  }
}

TEST_F(ServDispatcher, ArgumentsPastTheSlotsAreIgnored) {
  std::vector<std::string> args = {"NOSUCH", "X"};
  for (int i = 0; i < 103; ++i) args.push_back(std::to_string(i));
  Outcome o = Serv(args);
  std::string params;
  for (int i = 0; i < 99; ++i) params += "\"" + std::to_string(i) + "\";";
  EXPECT_EQ(o.report, Fault("incorrect service", "NOSUCH", "X", 105, params));
}

}  // namespace
