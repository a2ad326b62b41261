// The parts of the README the checks compare with the engine: the game its
// part on writing one teaches, and what its table of the names the engine
// calls, looks up and binds says happens when a game lacks one of them.
#pragma once

#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "support/TestSupport.h"

namespace vltest {

struct TReadmeMissingName {
  bool found = false;                // a row of the table names it
  std::vector<std::string> reports;  // the quoted report texts, in order, "<name>" as the name
  bool noReport = false;             // "no report", and no report text
  bool luaError = false;             // "a Lua error" (not "no Lua error")
  bool ends = false;                 // "the game ends"
  bool goesOn = false;               // "the game goes on"
};

// The README of the sources.
inline std::string Readme() { return ReadFile(SourceDir() + "/README.md"); }

// The README's main.lua: the first Lua block of its part on starting a game
// ("" when there is none).
inline std::string ReadmeMainLua(const std::string& readme = Readme()) {
  const size_t part = readme.find("### From an empty folder to a running game");
  const size_t start = part == std::string::npos ? part : readme.find("```lua\n", part);
  if (start == std::string::npos) return "";
  const size_t end = readme.find("\n```", start + 7);
  return end == std::string::npos ? "" : readme.substr(start + 7, end - start - 7 + 1);
}

// The last column of the row whose first column names the name in
// backticks, its asides in parentheses left out, read as above.
inline TReadmeMissingName ReadmeSaysWhenMissing(const std::string& readme, const std::string& name) {
  TReadmeMissingName says;
  const size_t start = readme.find("### What the engine calls, looks up and binds");
  if (start == std::string::npos) return says;
  const size_t end = readme.find("\n### ", start + 1);
  std::string cell;
  for (const std::string& line : Lines(readme.substr(start, end - start))) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t first = line.find(" | ", 2);
    if (line.substr(0, first).find("`" + name + "`") == std::string::npos) continue;
    const size_t last = line.rfind(" | ", line.size() - 3);
    cell = line.substr(last + 3, line.size() - 2 - (last + 3));
    says.found = true;
    break;
  }
  // The quoted texts (a quote inside one written \"), and the words outside
  // quotes and parentheses.
  std::string words;
  int depth = 0;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '"') {
      std::string text;
      size_t close = i + 1;
      for (; close < cell.size() && cell[close] != '"'; ++close) {
        if (cell[close] == '\\' && close + 1 < cell.size() && cell[close + 1] == '"') ++close;
        text += cell[close];
      }
      if (close >= cell.size()) break;
      for (size_t at; (at = text.find("<name>")) != std::string::npos;) text.replace(at, 6, name);
      if (depth == 0) says.reports.push_back(text);
      i = close;
      continue;
    }
    if (cell[i] == '(') ++depth;
    if (depth == 0) words += cell[i];
    if (cell[i] == ')' && depth > 0) --depth;
  }
  says.noReport = says.reports.empty() && words.find("no report") != std::string::npos;
  says.luaError = words.find("a Lua error") != std::string::npos;
  says.ends = words.find("the game ends") != std::string::npos;
  says.goesOn = words.find("the game goes on") != std::string::npos;
  return says;
}

// Whether the reports a row quotes come in its order among those of a run.
inline bool ReportsInOrder(const std::vector<std::string>& run, const std::vector<std::string>& row) {
  size_t next = 0;
  for (const std::string& report : run)
    if (next < row.size() && report == row[next]) ++next;
  return next == row.size();
}

}  // namespace vltest
