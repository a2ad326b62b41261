// The README's table of what the engine calls, looks up and binds by name
// cannot go stale: every function of the engine's one list
// (core/EngineCalls.h) and every node of the status display's list is in
// it, and every function it names is one the engine's sources call.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/EngineCalls.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "ui/IE_StatusEngine.h"

namespace {

namespace fs = std::filesystem;

struct TReadmeTable {
  std::set<std::string> names;      // every name in backticks of its rows
  std::vector<std::string> functions;  // the first names of the rows of kind "function"
};

// The table of the README's part on what the engine calls.
TReadmeTable ReadTable(const std::string& readme) {
  TReadmeTable table;
  const size_t start = readme.find("### What the engine calls, looks up and binds");
  if (start == std::string::npos) return table;
  const size_t end = readme.find("\n### ", start + 1);
  static const std::regex quoted("`([^`]+)`");
  for (const std::string& line : vltest::Lines(readme.substr(start, end - start))) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t kind = line.find(" | ", 2);
    const std::string first = line.substr(0, kind);
    for (auto it = std::sregex_iterator(first.begin(), first.end(), quoted); it != std::sregex_iterator(); ++it)
      table.names.insert((*it)[1]);
    if (line.compare(kind, 12, " | function ") == 0) {
      std::smatch m;
      if (std::regex_search(first, m, quoted)) table.functions.push_back(m[1]);
    }
  }
  return table;
}

// The engine's sources as one text.
std::string EngineSources() {
  std::string all;
  for (const char* folder : {"core", "render", "sound", "scene", "fx", "physics", "game", "ui", "script", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(vltest::SourceDir()) / folder)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) all += vltest::ReadFile(e.path().string());
    }
  return all;
}

TEST(ReadmeNames, TheTableReaderFindsTheNamesOfEachRowAndItsFunctions) {
  const std::string readme =
      "### What the engine calls, looks up and binds\n\n"
      "| name | kind | when | when the game lacks it |\n| --- | --- | --- | --- |\n"
      "| `beh_Init` | function | once | `spaceAH` ends it |\n"
      "| `Map`, `Radar` | node | bound | ends |\n"
      "\n### Next\n| `later` | function | x | y |\n";
  const TReadmeTable table = ReadTable(readme);
  EXPECT_EQ(table.names, (std::set<std::string>{"beh_Init", "Map", "Radar"}));
  EXPECT_EQ(table.functions, std::vector<std::string>{"beh_Init"});
}

TEST(ReadmeNames, TheReadmesTableHoldsTheEnginesListsAndOnlyFunctionsTheEngineCalls) {
  const TReadmeTable table = ReadTable(vltest::ReadFile(vltest::SourceDir() + "/README.md"));
  ASSERT_FALSE(table.names.empty()) << "no table in the README";
  for (std::string_view name : kEngineCalledFunctions)
    EXPECT_TRUE(table.names.count(std::string(name))) << name << " is not in the README's table";
  for (const TEngineCalledForm& form : kEngineCalledForms) {
    const std::string shown = std::string(form.start) + std::string(form.middle) + std::string(form.end);
    EXPECT_TRUE(table.names.count(shown)) << shown << " is not in the README's table";
  }
  for (const char* node : TStatusEngine::kNodeNames)
    EXPECT_TRUE(table.names.count(node)) << node << " is not in the README's table";
  // A function of the table is one of the list or one the sources name.
  const std::string sources = EngineSources();
  for (const std::string& name : table.functions)
    EXPECT_TRUE(EngineCallsScriptFunction(name) || sources.find("\"" + name) != std::string::npos ||
                sources.find(" " + name + "(") != std::string::npos)
        << name << " is in the README's table but the engine never calls it";
}

}  // namespace
