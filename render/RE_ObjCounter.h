// A debug registry of live render units; off unless its global instance is made.
#pragma once
#include <string>
#include <vector>

class TEngineObject;

struct ObjNodeStruct {
  std::string className;
  TEngineObject* unit = nullptr;
};

class ObjCounterNodesClass {
 public:
  static constexpr size_t kDumpAbove = 15000;
  // Dumps first when the list holds more than 15000 entries.
  void Add(TEngineObject* unit);
  // Deletes the first entry of the unit.
  void Remove(TEngineObject* unit);
  // The number of live units per class name, to the text log.
  void Dump();
  const std::vector<ObjNodeStruct>& Nodes() const { return nodes_; }

 private:
  std::vector<ObjNodeStruct> nodes_;
};

// Null: nothing creates the registry in a normal run.
ObjCounterNodesClass*& ObjCounterNodes();
