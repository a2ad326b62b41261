// A fresh Lua machine per test, with logging into a temporary folder that
// also serves as data root and program folder.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/SErrorLog.h"
#include "core/logFile.h"
#include "platform/Platform.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

// Gives each test its own machine by swapping the pointer behind LuaMachine(), so engine code that
// goes through that accessor reaches it too. SetUp saves the global log and path settings before
// redirecting them, and TearDown puts them back. Tests drive Lua through Run and Eval, then check
// the log text with LogLines and LogHas.
class LuaMachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLogEnabled_ = LogEnabled;
    savedLogFolder_ = LogFolder;
    savedDataRoot_ = DataRoot;
    LogEnabled = true;
    LogFolder = dir.File("logs");
    // The trailing slash matters because script names are appended directly: "Scripts/t.lua"
    // becomes <dir>/data/Scripts/t.lua.
    DataRoot = dir.Path() + "/data/";
    savedProfilesFolder_ = ProfilesFolder;
    ProfilesFolder = DataRoot + "profiles/";
    platform::SetProgramFolderForTests(dir.Path());
    // A halt now throws vltest::HaltCalled, which a test can expect, instead of ending the test
    // program.
    vltest::ThrowOnHalt();
    savedMachine_ = LuaMachine();
    LuaMachine() = new TLuaMachine();
    LuaMachine()->Open();
  }
  void TearDown() override {
    platform::SetHaltHandler(nullptr);
    // Must come before the saved pointer goes back, or this test's machine would be unreachable
    // and leak.
    delete LuaMachine();
    LuaMachine() = savedMachine_;
    LogEnabled = savedLogEnabled_;
    LogFolder = savedLogFolder_;
    DataRoot = savedDataRoot_;
    ProfilesFolder = savedProfilesFolder_;
  }
  lua_State* L() const { return LuaMachine()->State(); }
  void Run(const std::string& statement) { LuaMachine()->RunCommand(statement); }
  std::string Eval(const std::string& expression) { return EvalLuaString(expression); }
  // The lines of a log file of this test.
  std::vector<std::string> LogLines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(dir.Read("logs/" + name));
    // A final newline adds no empty entry, so back() is the last logged line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool LogHas(const std::string& name, const std::string& part) const {
    for (const std::string& line : LogLines(name))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  vltest::TempDir dir;

 private:
  TLuaMachine* savedMachine_ = nullptr;
  bool savedLogEnabled_ = false;
  std::string savedLogFolder_, savedDataRoot_, savedProfilesFolder_;
};
