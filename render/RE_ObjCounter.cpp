/*
 * Keeps a list of units with their class names and writes the totals per class to the log.
 */
#include "render/RE_ObjCounter.h"

#include <algorithm>
#include <map>

#include "core/Errors.h"
#include "core/eClasses.h"
#include "core/logFile.h"

void ObjCounterNodesClass::Add(TEngineObject* unit) {
  if (nodes_.size() > kDumpAbove) Dump();
  // The class name is stored as text on entry, so Dump never has to touch a unit. A null unit is
  // listed as "nil".
  nodes_.push_back({unit ? unit->ClassName() : "nil", unit});
}

void ObjCounterNodesClass::Remove(TEngineObject* unit) {
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [unit](const ObjNodeStruct& n) { return n.unit == unit; });
  // A unit that was never added is ignored.
  if (it != nodes_.end()) nodes_.erase(it);
}

void ObjCounterNodesClass::Dump() {
  try {
    std::map<std::string, size_t> perClass;
    for (const auto& n : nodes_) ++perClass[n.className];
    for (const auto& [cls, count] : perClass) WriteLog("ObjCounterNodesClass.Dump: " + cls + "\t" + std::to_string(count));
  } catch (...) {
    ReportError("ObjCounterNodesClass.Dump: Ex", "mhl");
  }
}

ObjCounterNodesClass*& ObjCounterNodes() {
  static ObjCounterNodesClass* r = nullptr;
  return r;
}
