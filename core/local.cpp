/*
 * Loads localisation files into a Lua table and converts text between UTF-16, UTF-8 and the "@"
 * hexadecimal form. A file passes through bytes, UTF-16 units, lines and entries; a good entry is
 * encoded as hexadecimal text and stored by a protected Lua call, so a bad line is reported and
 * the following ones are still read. The decoding routines share one UTF-8 decoder, which consumes
 * at least one byte per call; the loops over text rely on that to end. The global "strings" must
 * exist in the Lua state before a file is read.
 */
#include "core/local.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"

namespace {

// Doubles as the decoder's failure mark, so a caller that must tell broken bytes from a genuine
// U+FFFD has to look at the source bytes, as WellFormedUtf8At does.
constexpr char32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at i; i moves past it.
char32_t DecodeUtf8At(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i++);
  if (b < 0x80) return b;
  // Lead bytes C2 to DF take one continuation byte, E0 to EF two, F0 to F4 three. The rest cannot
  // start a sequence: 80 to BF are continuations, C0 and C1 could only begin overlong forms, and
  // F5 upwards would exceed U+10FFFF.
  int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? (b < 0xF0 ? 2 : -1) : b >= 0xC2 ? 1 : -1;
  if (extra < 0) return kReplacement;
  // The shift leaves the payload bits of the lead byte: masks 1F, 0F and 07 for one, two and three
  // extra bytes. E2 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the
  // third.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so the next call decodes it as a possible start of its
    // own.
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  // Smallest code point that needs each number of extra bytes; a lower result is an overlong form.
  // E0 80 80 decodes to 0, below 0x800, and is refused.
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // The 20 bits left after the subtraction are split between two surrogates: U+1F600 leaves
    // 0xF600, which gives D83D and DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The code units of a UTF-16 file after its byte-order mark (little endian
// without one); an odd last byte is dropped.
bool ReadUtf16File(const std::string& path, std::u16string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Bytes are read as unsigned, since a signed char would spoil both the mark comparison and the
  // shifts below.
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  bool bigEndian = false;
  size_t start = 0;
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    start = 2;
  } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    start = 2;
    bigEndian = true;
  }
  out.clear();
  for (size_t k = start; k + 1 < bytes.size(); k += 2)
    out.push_back(static_cast<char16_t>(bigEndian ? (at(k) << 8) | at(k + 1) : at(k) | (at(k + 1) << 8)));
  return true;
}

// Lines ended by CR; the unit after a CR is skipped; a last line without CR
// is not taken.
std::vector<std::u16string> SplitLines(const std::u16string& units) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t k = 0; k < units.size(); ++k) {
    if (units[k] == u'\r') {
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is emptied before the next line is
      // gathered.
      line.clear();
      ++k;
    } else {
      line.push_back(units[k]);
    }
  }
  return lines;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A quoted Lua string literal ("..." or '...') without the quotes; false when
// the text is not exactly one such literal.
bool UnquoteLuaString(const std::string& s, std::string& out) {
  if (s.size() < 2 || (s[0] != '"' && s[0] != '\'') || s.back() != s[0]) return false;
  const char quote = s[0];
  out.clear();
  size_t i = 1;
  const size_t end = s.size() - 1;
  while (i < end) {
    char c = s[i++];
    // A bare quote inside means the text is more than one literal: "a".."b" begins and ends with a
    // quote but is refused here.
    if (c == quote || c == '\n' || c == '\r') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    // The backslash stands right before the last quote, which is therefore escaped and closes
    // nothing.
    if (i >= end) return false;
    c = s[i++];
    switch (c) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      default:
        if (c >= '0' && c <= '9') {
          int v = c - '0';
          // Takes at most three digits in all, as Lua does: \0655 gives character 65, then the
          // digit 5 as plain text.
          for (int k = 0; k < 2 && i < end && s[i] >= '0' && s[i] <= '9'; ++k) v = v * 10 + (s[i++] - '0');
          if (v > 255) return false;
          out += static_cast<char>(v);
        } else {
          out += c;  // \\ \" \' and any other character stand for themselves
        }
    }
  }
  return true;
}

// One assignment strings[key] = text, run in protected mode: plain data only,
// since a Lua error may end the call at any point.
struct Assignment {
  const char* key;
  size_t keyLength;
  int keyIsNumber;
  const char* text;
  size_t textLength;
};

// Runs under lua_cpcall, which passes the Assignment pointer as the single argument. An error
// raised here, for example because "strings" is nil, comes back to ParseRefFile as a message.
int AssignString(lua_State* L) {
  const Assignment* a = static_cast<const Assignment*>(lua_touserdata(L, 1));
  lua_getglobal(L, "strings");
  lua_pushlstring(L, a->key, a->keyLength);
  // Lua keeps the number 10 and the string "10" as different keys, so a numeric key is converted
  // before it is stored. A key such as 1abc gets past LooksNumeric and is stopped here.
  if (a->keyIsNumber) {
    if (!lua_isnumber(L, -1)) return luaL_error(L, "the key is not a number");
    lua_pushnumber(L, lua_tonumber(L, -1));
    lua_remove(L, -2);
  }
  lua_pushlstring(L, a->text, a->textLength);
  lua_settable(L, -3);
  return 0;
}

enum class LineKind { Entry, Blank, Malformed };

// Splits "[" key "]=" text ["//" comment] into the key (as script text) and
// the text; every position is checked against the line's length.
LineKind SplitEntry(const std::u16string& line, std::string& key, std::u16string& text) {
  std::string whole = Trim(Utf16ToUtf8(line));
  if (whole.empty() || whole.compare(0, 2, "//") == 0) return LineKind::Blank;
  // The bracket must be the first unit of the untrimmed line, so an indented entry is malformed,
  // while an indented comment still counts as blank.
  if (line.empty() || line[0] != u'[') return LineKind::Malformed;
  size_t close = line.find(u"]=", 1);
  if (close == std::u16string::npos) return LineKind::Malformed;
  key = Trim(Utf16ToUtf8(line.substr(1, close - 1)));
  size_t from = close + 2;
  size_t comment = line.find(u"//", from);
  // The text is not trimmed, and the first "//" ends it: [5]=Hi // x gives the key 5 and the text
  // "Hi " with its trailing space.
  text = line.substr(from, comment == std::u16string::npos ? std::u16string::npos : comment - from);
  return key.empty() ? LineKind::Malformed : LineKind::Entry;
}

// Only picks the route for the key by its first characters; Lua's own conversion in AssignString
// decides whether it really is a number. The key must not be empty, which SplitEntry sees to.
bool LooksNumeric(const std::string& key) {
  size_t i = key[0] == '-' ? 1 : 0;
  return i < key.size() && ((key[i] >= '0' && key[i] <= '9') || key[i] == '.');
}

void ReportLine(const std::string& path, size_t lineNo, const std::string& why) {
  ReportError("ParseRefFile: " + path + ", line " + std::to_string(lineNo) + ": " + why, "");
}

// Changes ASCII letters only, so the bytes of UTF-8 names stay intact.
std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    char32_t u = text[k];
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF) {
      // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (text[k + 1] - 0xDC00);
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8At(text, i));
  return out;
}

namespace {
// The code point of the well-formed sequence at i, i moved past it; false
// with i where it was when the bytes there are none.
bool WellFormedUtf8At(const std::string& s, size_t& i, char32_t& cp) {
  const size_t start = i;
  cp = DecodeUtf8At(s, i);
  // The replacement character is genuine when the source bytes are its own encoding, EF BF BD;
  // otherwise it reports a failure.
  if (cp != kReplacement || s.compare(start, i - start, "\xEF\xBF\xBD") == 0) return true;
  i = start;
  return false;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendByteEscape(std::string& out, unsigned char byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(byte));
  out += buf;
}
}  // namespace

bool IsUtf8Text(const std::string& text) {
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();)
    if (!WellFormedUtf8At(text, i, cp)) return false;
  return true;
}

bool HoldsControlCharacter(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Raw bytes from 80 to 9F are left out here, because they also occur as continuation bytes of
    // ordinary characters.
    if (IsControl(byte) && byte < 0x80) return true;
    // U+0080 to U+009F are written C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size() && IsControl(static_cast<unsigned char>(text[i + 1]))) return true;
  }
  return false;
}

std::string VisibleText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    if (!WellFormedUtf8At(text, i, cp)) {
      // Only one byte is escaped before decoding resumes, so readable text after a broken byte
      // still shows as text.
      AppendByteEscape(out, static_cast<unsigned char>(text[i++]));
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (IsControl(cp)) {
      // A control character of two bytes gives two escapes: U+0085 shows as \xC2\x85.
      for (size_t k = start; k < i; ++k) AppendByteEscape(out, static_cast<unsigned char>(text[k]));
    } else {
      out.append(text, start, i - start);
    }
  }
  return out;
}

// Maps one unit to one unit, so the length never changes. In Latin Extended-A the two cases are
// neighbours, but which one is odd depends on the block: 0x0101 becomes 0x0100, while 0x017A
// becomes 0x0179. Units there that do not follow the pairing are excluded by value.
std::u16string UpperCaseWide(std::u16string text) {
  for (char16_t& c : text) {
    // Lower case lies 0x20 above upper case in these ranges. The division sign 0x00F7 and the
    // final sigma 0x03C2 fall inside them without such a partner and are left alone.
    if ((c >= u'a' && c <= u'z') || (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) || (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) ||
        (c >= 0x0430 && c <= 0x044F))
      c = static_cast<char16_t>(c - 0x20);
    else if (c == 0x00FF)
      c = 0x0178;
    else if (c >= 0x0450 && c <= 0x045F)
      c = static_cast<char16_t>(c - 0x50);
    else if (c >= 0x0100 && c <= 0x017E && c != 0x0131 && c != 0x0138 && c != 0x0149 && c != 0x0178 &&
             (c & 1) == ((c <= 0x0137 || (c >= 0x014A && c <= 0x0177)) ? 1 : 0))
      c = static_cast<char16_t>(c - 1);
    else if (c == 0x0491)
      c = 0x0490;
  }
  return text;
}

// Four digits per unit keep the groups separable without a delimiter: "Hi" gives @00480069@, and
// an empty text gives @@.
std::string WideStr2HexString(const std::u16string& text) {
  std::string r = "@";
  char buf[8];
  for (char16_t u : text) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
    r += buf;
  }
  return r + "@";
}

namespace {
// Decodes "@"-enclosed groups; a group that is no four hexadecimal digits goes
// to bad, which answers whether to keep its characters as literal text.
template <class OnBad>
std::u16string DecodeHex(const std::string& text, OnBad bad) {
  std::u16string r;
  // Each "@" toggles between hexadecimal groups and literal UTF-8, so one text may mix both:
  // @0041@b gives "Ab".
  bool hex = false;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '@') {
      hex = !hex;
      ++i;
    } else if (hex && i + 1 < text.size()) {
      std::string group = text.substr(i, 4);
      if (IsHexDigits(group)) {
        r.push_back(static_cast<char16_t>(std::stoul(group, nullptr, 16)));
        i += 4;
      } else if (bad(group)) {
        // Only one character is kept, and the next group is tried from the one after it: for
        // @zz0041@ the two z are kept and 0041 still decodes to "A".
        AppendUtf16(r, DecodeUtf8At(text, i));
      } else {
        i += 4;
      }
    } else {
      AppendUtf16(r, DecodeUtf8At(text, i));
    }
  }
  return r;
}
}  // namespace

std::u16string HexStr2WideString(const std::string& text) {
  return DecodeHex(text, [&](const std::string& group) {
    // When the report returns, false makes DecodeHex drop the group.
    ReportError("HexStr2WideString: we try convert \"" + group + "\" into hex (\"" + text + "\")", "mhl");
    return false;
  });
}

std::u16string DecodeTypedText(const std::string& text, bool& malformed) {
  malformed = false;
  // The assignment is also the returned value: it raises the flag and tells DecodeHex to keep the
  // characters.
  return DecodeHex(text, [&](const std::string&) { return malformed = true; });
}

// Looks at the two ends only; the groups between them are not checked, and a lone "@" passes.
bool IsHexString(const std::string& text) { return !text.empty() && text.front() == '@' && text.back() == '@'; }

// An empty text also answers true.
bool IsHexDigits(const std::string& text) { return std::all_of(text.begin(), text.end(), IsHexDigit); }

void ParseRefFile(lua_State* L, const std::string& path) {
  std::u16string units;
  if (!L || !ReadUtf16File(path, units)) return;
  std::vector<std::u16string> lines = SplitLines(units);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string key;
    std::u16string wide;
    LineKind kind = SplitEntry(lines[n], key, wide);
    if (kind == LineKind::Blank) continue;
    if (kind == LineKind::Malformed) {
      ReportLine(path, n + 1, "not a \"[key]=text\" entry");
      continue;
    }
    // The key is a number or a quoted string; it is handed to Lua as a
    // value, never pasted into a statement.
    std::string name;
    bool isNumber = LooksNumeric(key);
    if (!isNumber && !UnquoteLuaString(key, name)) {
      ReportLine(path, n + 1, "the key " + key + " is neither a number nor a quoted string");
      continue;
    }
    const std::string& keyText = isNumber ? key : name;
    std::string text = WideStr2HexString(wide);
    // Holds bare pointers into keyText and text, which must stay alive and unchanged until
    // lua_cpcall returns.
    Assignment a{keyText.data(), keyText.size(), isNumber ? 1 : 0, text.data(), text.size()};
    if (lua_cpcall(L, AssignString, &a) != 0) {
      const char* msg = lua_tostring(L, -1);
      // The message is copied before the pop, after which Lua may collect the string.
      std::string why = msg ? msg : "Lua error";
      lua_pop(L, 1);
      ReportLine(path, n + 1, why);
    }
  }
}

void ParseRefFile(const std::string& path) {
  if (LuaMachine()) ParseRefFile(LuaMachine()->State(), path);
}

namespace {
void ParseRefFilesIn(lua_State* L, const std::string& folder, const std::string& language) {
  std::string lang = language;
#ifndef VL_SHORT_CONFIG
  // In builds without VL_SHORT_CONFIG, a language code from the settings takes precedence over the
  // argument.
  std::string code = Settings().LanguageCode();
  if (!code.empty()) lang = code;
#endif
  namespace fs = std::filesystem;
  std::string pattern = folder + "/" + lang;
  // The split is at the last slash of the joined text, so a language that holds a slash selects a
  // sub-folder. The slash added above guarantees that one is found.
  size_t slash = pattern.rfind('/');
  std::string dir = slash == 0 ? "/" : pattern.substr(0, slash);
  std::string prefix = Lower(pattern.substr(slash + 1));
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    std::string low = Lower(name);
    // The length test keeps the prefix and the extension from overlapping. For the prefix "en"
    // both en.txt and EN_menu.txt match.
    if (low.size() >= prefix.size() + 4 && low.compare(0, prefix.size(), prefix) == 0 &&
        low.compare(low.size() - 4, 4, ".txt") == 0)
      names.push_back(name);
  }
  // Directory order is unspecified. Sorting fixes which file is read last and so wins when two
  // define the same key; names that differ only in case are ordered by their exact bytes.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  for (const std::string& name : names) ParseRefFile(L, dir + "/" + name);
}
}  // namespace

void ParseRefFiles(const std::string& folder, const std::string& language) {
  if (LuaMachine()) ParseRefFilesIn(LuaMachine()->State(), folder, language);
}

int engine_ParseRefFile(lua_State* L) {
  // Uses the calling state, not that of LuaMachine.
  ParseRefFile(L, LuaArgText(L, 1));
  return 0;
}

int engine_ParseRefFiles(lua_State* L) {
  // Exceptions from the directory walk or the settings become a report here instead of passing
  // through the Lua interpreter.
  try {
    ParseRefFilesIn(L, LuaArgText(L, 1), LuaArgText(L, 2));
  } catch (...) {
    ReportError("ParseRefFiles fault", "mhl");
  }
  return 0;
}
