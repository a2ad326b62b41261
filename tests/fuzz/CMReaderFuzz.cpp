// libFuzzer target of the .cm reader: any bytes must be read whole or refused
// with a report text, never read past, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/CM_Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMModelData model;
  std::string error;
  bool ok = CMParseModel(data, size, "fuzz.cm", model, error);
  if (ok != error.empty()) std::abort();  // a refusal always says why, a success never
  if (ok) {
    // What the render side relies on once a file is accepted.
    for (const auto& g : model.geomObjects) {
      if (g.vertices.size() != g.vertexCount || g.indices.size() != g.indexCount) std::abort();
      for (uint32_t i : g.indices)
        if (i >= g.vertexCount) std::abort();
    }
  }
  return 0;
}
