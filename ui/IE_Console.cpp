/*
 * Buffers console lines and interprets commands, read singly or from a file. ExecFile feeds
 * ExecLine, which tries command words first, then a listing marked by a star, then showing or
 * setting one variable from the variable lists. Its answers go through AddLine, which also passes
 * them to Lua. Token reads share one parser position, so their order matters and ParserSetText
 * must start each new pass.
 */
#include "ui/IE_Console.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <variant>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/Parsing.h"
#include "core/VarManager.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/FileNames.h"
#include "platform/Platform.h"
#include "ui/IE_TextLayer.h"

// Made at the first call and never deleted, so it can still be used while other static objects are
// being destroyed.
TConsole& Console() {
  static auto* c = new TConsole();
  return *c;
}

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed, and Trim would
// strip non-ASCII letters as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Returns false for text that is no whole integer, so callers can try another reading, but throws
// when the number doesn't fit 32 bits. "$1F" gives 31, "12abc" gives false and "3000000000"
// throws.
bool ParseInt(const std::string& t, int32_t& out) {
  std::string s = Trim(t);
  if (s.empty()) return false;
  int base = 10;
  size_t b = 0;
  if (s[0] == '$') {
    base = 16;
    b = 1;
  }
  // strtoll sets errno only on failure, so an old ERANGE would otherwise look like an overflow
  // here.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str() + b, &end, base);
  if (end == s.c_str() + b || *end) return false;
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) throw std::overflow_error("overflow");
  out = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const std::string& t, float& out) {
  double d = 0;
  if (!TryTextToFloat(t, d)) return false;
  out = static_cast<float>(d);
  return true;
}

std::string VectorText(const D3DXVECTOR3& v) {
  return "(" + VarToText(v.x) + ", " + VarToText(v.y) + ", " + VarToText(v.z) + ")";
}
}  // namespace

void TConsole::AddLine(const std::string& text) {
  if (!textLayerReady) return;
  std::vector<std::string> pieces;
  if (TextLayer()) TextLayer()->SplitToWidth(text, kLineWidthPx, pieces);
  // An empty text (or one measured without a layer) is one line as it is.
  if (pieces.empty()) pieces.push_back(text);
  for (const std::string& line : pieces) {
    if (static_cast<int>(lines_.size()) >= kMaxLines) Clear();
    lines_.push_back(line);
    // The line reaches Lua as a value; the scripts' console may come later.
    if (LuaMachine() && LuaMachine()->State()) LuaMachine()->CallIfDefined("iConsole.AddLine", line);
  }
  shown_ = static_cast<int>(lines_.size());
  changed_ = true;
}

void TConsole::Clear() {
  lines_.clear();
  shown_ = 0;
  changed_ = true;
  if (LuaMachine() && LuaMachine()->State()) LuaMachine()->CallIfDefined("iConsole.Clear");
}

void TConsole::ExecFile(const std::string& name) {
  // The name in any letter case, as every name of the game's data.
  std::string path = (std::filesystem::path(platform::ProgramFolder()) / name).string();
  if (std::string found; platform::ResolveFileNoCase(platform::ProgramFolder(), name, found)) path = found;
  std::ifstream f(path);
  if (!f) {
    AddLine("ERROR: Console file not exists: " + path);
    return;
  }
  std::string line;
  while (std::getline(f, line)) {
    // A CRLF file can leave the carriage return on the line, and a blank line would then not count
    // as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    ExecLine(line);
  }
}

void TConsole::ExecLine(const std::string& raw) {
  std::string line = Trim(raw);
  if (line.empty()) return;
  const std::string trimmed = line;
  // The added return gives the parser a closing delimiter; trimmed keeps the text without it for
  // echoing.
  line += '\r';
  {
    // A handled command word ends its line.
    ParserSetText(line);
    // A dot or bracket ends the word too, so a new command word also captures variable names that
    // begin with it and a dot.
    std::string word = ParserNextToken(" .[\r\n");
    bool handled = true;
    if (word == "debug") {
      std::string arg = ParserNextToken(" \r\n");
      if (arg == "on") {
        CallScriptFunction("iDebug.SetVisible", true);
      } else if (arg == "off") {
        CallScriptFunction("iDebug.SetVisible", false);
      } else {
        AddLine(arg);
      }
    } else if (word == "quit" || word == "exit") {
      TCore::Shutdown();
    } else if (word == "lua") {
      std::string rest = ParserNextToken("\r\n");
      // The rest is wrapped as an argument, so it must be an expression: "lua 1+2" runs log(1+2).
      if (LuaMachine()) LuaMachine()->RunCommand("log(" + rest + ")");
    } else if (word == "clear") {
      Clear();
    } else if (word == "clearlog") {
      ClearLogFiles();
      AddLine("Logfile cleared...");
    } else {
      handled = false;
    }
    if (handled) return;
  }
  // A star anywhere makes the line a listing, even inside a value. Only the first star is removed
  // and the remainder is matched as a plain substring: "ab*cd" looks for "abcd", and a lone star
  // lists everything.
  if (auto star = trimmed.find('*'); star != std::string::npos) {
    std::string mask = Trim(trimmed.substr(0, star) + trimmed.substr(star + 1));
    AddLine(mask + "* ...");
    for (TVarList* l : AllVarLists())
      for (auto& n : l->Names())
        if (mask.empty() || n.find(mask) != std::string::npos) {
          TVarValue v = l->Get(n);
          AddLine("  " + n + "=" + (VarIsEmpty(v) ? std::string("#NULL#") : VarToText(v)));
        }
    AddLine("");
    return;
  }
  ParserSetText(line);
  std::string name = ParserNextToken(" =\r\n");
  std::string value = ParserNextToken("(\r\n");
  TVarList* list = nullptr;
  // The first list holding the name wins. A vector may exist only through its components, hence
  // the test for ".x".
  for (TVarList* l : AllVarLists())
    if (l->Exists(name) || l->Exists(name + ".x")) {
      list = l;
      break;
    }
  if (!list) {
    AddLine("unknown variable name: " + name);
    return;
  }
  const bool isVector = list->Exists(name + ".x");
  // An empty value asks for the variable only if the parser has also reached the end; with text
  // left unread the line goes on as an assignment.
  if (value.empty() && static_cast<size_t>(ParserPos) >= line.size()) {
    if (isVector && !list->Exists(name)) AddLine(name + "=" + VectorText(list->GetVector(name)));
    else {
      TVarValue v = list->Get(name);
      AddLine(name + "=" + (VarIsEmpty(v) ? std::string("#NULL#") : VarToText(v)));
    }
    return;
  }
  // For "pos=v(1 2 3)" the value stops at the bracket, leaving the numbers for the loop. All three
  // must parse before PutVector runs, so a bad one changes nothing.
  if (Trim(value) == "v") {
    float xyz[3] = {0, 0, 0};
    for (float& f : xyz) {
      std::string t = ParserNextToken(" )\r\n");
      if (!ParseFloat(t, f)) {
        AddLine(trimmed);
        AddLine("ERROR: Ivalid numeric input");
        return;
      }
    }
    list->PutVector(name, D3DXVECTOR3(xyz[0], xyz[1], xyz[2]));
    AddLine(trimmed);
    return;
  }
  // A vector known only by its components gets past the lookup but can't take a single value.
  if (!list->Exists(name)) {
    AddLine("ERROR: " + trimmed);
    return;
  }
  // The current value's type decides how the text is read. Put comes after every conversion, so a
  // throw leaves the variable as it was.
  TVarValue cur = list->Get(name);
  try {
    TVarValue next;
    if (std::holds_alternative<int32_t>(cur)) {
      int32_t i;
      double d;
      if (ParseInt(value, i)) next = i;
      else if (TryTextToFloat(value, d)) {
        // Rounded in double: every value outside the 32-bit range is refused.
        const double r = std::nearbyint(d);
        // The negated test also refuses NaN, which fails both comparisons. A text such as "2.6"
        // arrives here after ParseInt declines it and is stored as 3.
        if (!(r >= INT32_MIN && r <= INT32_MAX)) throw std::overflow_error("overflow");
        next = static_cast<int32_t>(r);
      } else throw std::invalid_argument("not a number");
    } else if (std::holds_alternative<float>(cur)) {
      float f;
      if (!ParseFloat(value, f)) throw std::invalid_argument("not a number");
      next = f;
    } else if (std::holds_alternative<bool>(cur)) {
      const std::string t = LowerCase(Trim(value));
      int32_t i;
      if (t == "true") next = true;
      else if (t == "false") next = false;
      else if (ParseInt(t, i)) next = i != 0;
      else throw std::domain_error("conversion");
    } else {
      // Other types, an empty variable included, take the text as it was read, untrimmed.
      next = value;
    }
    list->Put(name, next);
    AddLine(trimmed);
  } catch (const std::invalid_argument&) {
    AddLine(trimmed);
    AddLine("ERROR: Ivalid numeric input");
  } catch (const std::overflow_error&) {
    AddLine(trimmed);
    AddLine("ERROR: Variant type overflow");
  } catch (const std::domain_error&) {
    AddLine(trimmed);
    AddLine("ERROR: Variant type conversion error");
  }
}
