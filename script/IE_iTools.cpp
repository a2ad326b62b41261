/*
 * Measures frame times, reports interface faults and runs node scripts through one shared object,
 * whose pointer iTools() hands out by reference and which stays null until a caller assigns it.
 */
#include "script/IE_iTools.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "ui/IE_desktop.h"

#ifndef VL_VERSION
#define VL_VERSION "0.1.0.0"
#endif

TiTools*& iTools() {
  static TiTools* t = nullptr;
  return t;
}

void TiTools::UpdateFrameStats(float& frameMs) {
  ++frames_;
  // The sum takes the uncut time, since the cap is applied only below.
  gathered_ += frameMs;
  if (gathered_ > 1000.0) {
    lastFps = frames_;
    frames_ = 0;
    gathered_ = 0.0;
  }
  // With capMs 1000, a 1500 frame adds 500 to cutTotalMs and the caller's frameMs becomes 1000.
  if (capOn && frameMs > capMs) {
    cutTotalMs += frameMs - capMs;
    frameMs = capMs;
  }
}

void TiTools::ReadBuildVersion() { buildVersion_ = VL_VERSION; }

void TiTools::SoundLog(const std::string& message) { ::ReportError(message, ""); }

void TiTools::ReportError(const std::string& message, NodeFault level) {
  treeFilter = 0;
  DumpTree(treeRoot_, "ALL");
  ::ReportError(message, level == NodeFault::EndsGame ? "mh" : "m");
}

void TiTools::RunNodeScript(const std::string& nodeName, const std::string& text) {
  // Set even when no Lua state exists and the text never runs.
  currentNode = nodeName;
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return;
  lua_State* L = m->State();
  lua_pushlstring(L, nodeName.data(), nodeName.size());
  lua_setglobal(L, "slf");
  m->RunCommand(text);
}

bool TiTools::IsDoubleClick() const { return Desktop() && Desktop()->doubleClick; }

uint8_t TiTools::GetKeyModifiers() const { return Desktop() ? Desktop()->keyModifiers : 0; }
