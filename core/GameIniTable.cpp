/*
 * Reads settings through one bound function; the integer form parses the text form.
 */
#include "core/GameIniTable.h"

#include "core/misc.h"

namespace {
IniParamReader& Reader() {
  static IniParamReader r = nullptr;
  return r;
}
}  // namespace

void SetIniParamReader(IniParamReader reader) { Reader() = reader; }

std::string IniParamText(const std::string& name) { return Reader() ? Reader()(name) : std::string(); }

int32_t IniParamInt(const std::string& name) {
  int32_t v = 0;
  // A failed parse gives 0, whatever it left in v.
  return TryTextToInt(IniParamText(name), v) ? v : 0;
}
