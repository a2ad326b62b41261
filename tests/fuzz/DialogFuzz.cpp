// libFuzzer target of the dialog reader and its navigator: the input is a
// dialog file. It loads with one of the load codes, and the walk through it
// (choosing answers in turn, jumping to its labels) stays within the tree it
// read: no fault, no end of the game, at most the answers a record holds.
// The dialog's scripts run in a state of their own with no library and a
// bounded count of instructions, so an input cannot reach the machine.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/SErrorLog.h"
#include "core/logFile.h"
#include "game/ge_dialog.h"
#include "platform/Platform.h"

namespace {

void TooLong(lua_State* L, lua_Debug*) { luaL_error(L, "runs too long"); }

// A report that ends the game.
struct Halted {};

struct Fixture {
  std::string folder;
  TGameDialog dialog;
};

Fixture& Setup() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    char folder[] = "/tmp/vl-dialog-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    f->folder = std::string(folder) + "/";
    LogFolder = folder;
    platform::SetHaltHandler([](int) { throw Halted{}; });
    // The orderly end runs once here: later reports that end the game halt at once.
    try {
      TCore::Shutdown();
    } catch (const Halted&) {
    }
    LuaInit();
    lua_State* L = LuaMachine()->State();
    // The functions the navigator calls; the libraries go.
    LuaMachine()->RunCommand(
        "function getPersFace(a, b) return 'name^head^duty^' end function DialogVar(n) return '<' .. n .. '>' end "
        "io = nil os = nil debug = nil dofile = nil loadfile = nil require = nil package = nil string.rep = nil");
    lua_sethook(L, TooLong, LUA_MASKCOUNT, 100000);
    f->dialog.SetFolder(f->folder);
    std::ofstream(f->folder + "random.txt") << "RANDOM\none\ntwo\n";
    std::ofstream(f->folder + "normal.txt") << "NORMAL\n<CUE TYPE=\"a\">general<SCRIPT TYPE=\"CONDITION\">TRUE</SCRIPT>\n";
    return f;
  }();
  return *fixture;
}

// The labels of the levels tree, depth first.
void Labels(const TDialogElement& e, std::vector<std::string>& out) {
  std::vector<const TDialogElement*> stack{&e};
  while (!stack.empty()) {
    const TDialogElement* n = stack.back();
    stack.pop_back();
    if (!n->label.empty()) out.push_back(n->label);
    for (const auto& c : n->children) stack.push_back(c.get());
  }
}

void Walk(Fixture& f);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = Setup();
  std::ofstream(f.folder + "fuzz.txt", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    Walk(f);
  } catch (const Halted&) {
    // Only the faults the navigator reports as ending the game may end it: a
    // speaker list of INCLUDES the scripts cannot read, a jump to a missing label.
    const std::string& last = ReportedErrors().lastText;
    if (last.rfind("function TGameDialog.LoadDialog fault", 0) != 0 &&
        last.rfind("TGameDialog.JumpToNextDialog fault", 0) != 0)
      std::abort();
    ResetErrorReportForTests();
  }
  return 0;
}

namespace {

void Walk(Fixture& f) {
  const int code = f.dialog.LoadDialog("fuzz.txt", "first", "second");
  if (code != kDialogLoaded && code != kDialogNoHead && code != kDialogNoDialogTag) std::abort();
  if (code != kDialogLoaded) {
    if (!f.dialog.Levels().children.empty()) std::abort();  // a refused file leaves nothing behind
    return;
  }
  // A walk: each step takes the next answer in turn.
  for (int step = 0; step < 32; ++step) {
    const size_t answers = f.dialog.GetDialogData().answers.size();
    if (answers > kDialogMaxAnswers) std::abort();
    if (answers == 0 || !f.dialog.SelectAnswer(static_cast<int>(step % answers))) break;
  }
  std::vector<std::string> labels;
  Labels(f.dialog.Levels(), labels);
  for (size_t i = 0; i < labels.size() && i < 8; ++i) {
    if (f.dialog.JumpToNextDialog(labels[i]) != 1) std::abort();
    if (f.dialog.GetDialogData().answers.size() > kDialogMaxAnswers) std::abort();
  }
}

}  // namespace
