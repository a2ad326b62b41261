/*
 * Keeps class references in registration order and finds them by a linear search that ignores
 * case. Registration uses the silent Lookup, so checking for a duplicate raises no report;
 * FindClass adds the report for callers that need the class.
 */
#include "core/eClassManager.h"

#include "core/Errors.h"

namespace {
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded, so the bytes of other letters must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

TClassManager& ClassManager() {
  static TClassManager m;
  return m;
}

bool TClassManager::RegisterClass(const TClassRef& ref) {
  if (Lookup(ref.ClassName())) return false;
  classes_.push_back(ref);
  return true;
}

const TClassRef* TClassManager::Lookup(const std::string& name) const {
  for (const TClassRef& c : classes_)
    if (SameText(c.ClassName(), name)) return &c;
  return nullptr;
}

const TClassRef* TClassManager::FindClass(const std::string& name) const {
  const TClassRef* c = Lookup(name);
  if (!c) ReportError("Класс " + name + " не зарегистрирован", "mhl");
  return c;
}
