/*
 * Gathers the small routines other code leans on: number parsing and formatting, timers, memory
 * figures, text, colours, flags and file replacement. The ads2i and ads2f parsers send malformed
 * values to the innermost error scope of the thread or, without one, to the error reporter. The
 * number formatters get their decimal digits from one helper, which rounds in text form. The timer
 * factors are shared state that MiscInit fills, at start-up or on the first measurement, whichever
 * comes first.
 */
#include "core/misc.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Errors.h"
#include "core/logFile.h"
#include "platform/Platform.h"

// Zero means not yet computed; both the start-up object and Since test for it.
float TimerSecFactor = 0.0f;
float TimerMsFactor = 0.0f;
float TimerMicrosecFactor = 0.0f;
float TimeScale = 1.0f;

// The factors turn counter ticks into time by multiplication: at 10,000,000 ticks per second the
// millisecond factor is 0.0001, so 10,000 ticks are 1 ms. A call also sets TimeScale back to 1.
void MiscInit() {
  double f = static_cast<double>(platform::QueryPerformanceFrequency());
  TimerSecFactor = static_cast<float>(1.0 / f);
  TimerMsFactor = static_cast<float>(1000.0 / f);
  TimerMicrosecFactor = static_cast<float>(1000000.0 / f);
  TimeScale = 1.0f;
}

namespace {
// Fills the factors while this unit's static objects are built. Static objects of other units may
// run earlier, and for them Since makes the same check.
struct MiscUnitInit {
  MiscUnitInit() {
    if (TimerSecFactor == 0.0f) MiscInit();
  }
} miscUnitInit;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal text with an optional sign, or "$" / "0x" hexadecimal, after
// optional leading blanks; nothing may follow the digits.
bool ParseIntText(const std::string& s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Checking after each digit also keeps the 64-bit accumulator from overflowing, however long
    // the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    uint32_t u = static_cast<uint32_t>(v);
    // Hexadecimal text covers all 32 bits and wraps into the sign: $FFFFFFFF gives -1, and so does
    // -$1.
    out = static_cast<int32_t>(neg ? 0u - u : u);
    return true;
  }
  // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not. The
  // negation below goes through 64 bits because that magnitude does not fit in an int32_t.
  if (v > (neg ? 2147483648ull : 2147483647ull)) return false;
  out = neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

// Decimal floating text: blanks, sign, digits, point, digits, exponent.
// Returns false when the text has more than a valid number; value is the
// number of the longest valid beginning (0 when there is none).
bool ParseFloatText(const std::string& s, double& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers but "." is not.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  size_t end = digits ? i : start;
  if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expStart = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    // An exponent mark without digits stays outside the number: "1e" yields the value 1 and the
    // answer false.
    if (j > expStart) end = j;
  }
  value = 0.0;
  bool ok = end == s.size() && digits > 0;
  if (!digits) return false;
  std::string num = s.substr(start, end - start);
  // std::from_chars does not accept a leading plus sign.
  if (!num.empty() && num[0] == '+') num.erase(0, 1);
  double v = 0.0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  // A magnitude beyond the largest float is refused here, and value stays 0.
  if (r.ec != std::errc() || std::fabs(v) > 3.4028234663852886e38) return false;
  value = v;
  return ok;
}

// Significant digits of |x| rounded half away from zero to n digits (n >= 1),
// and the decimal exponent of the first digit.
void Digits(double x, int n, std::string& digits, int& exp10) {
  // Thirty decimals give 31 digits to cut from, so callers can ask for at most 31 significant
  // ones.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.30e", std::fabs(x));
  std::string s = buf;
  size_t e = s.find('e');
  exp10 = std::atoi(s.c_str() + e + 1);
  std::string all;
  for (size_t i = 0; i < e; ++i)
    if (IsDigit(s[i])) all += s[i];
  digits = all.substr(0, static_cast<size_t>(n));
  if (static_cast<size_t>(n) < all.size() && all[static_cast<size_t>(n)] >= '5') {
    // Carries through trailing nines. For 9.9975 with n = 3 the digits 999 are followed by a 7:
    // they turn to 000, then to 100, and the exponent rises from 0 to 1.
    int i = n - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits = "1" + digits.substr(0, digits.size() - 1);
      ++exp10;
    }
  }
}

std::string NonFinite(double x) { return std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF"); }

std::string GeneralText(double x, int precision) {
  if (!std::isfinite(x)) return NonFinite(x);
  if (x == 0.0) return "0";
  std::string d;
  int e;
  Digits(x, precision, d, e);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  std::string sign = x < 0 ? "-" : "";
  if (e >= precision || e < -4) {
    std::string r = sign + d.substr(0, 1);
    if (d.size() > 1) r += "." + d.substr(1);
    return r + "E" + std::to_string(e);
  }
  std::string intPart, frac;
  if (e >= 0) {
    // Zeros dropped above are put back where they hold a place: 1200 has the digits "12" and
    // exponent 3, so two zeros are added.
    for (int p = 0; p <= e; ++p) intPart += p < static_cast<int>(d.size()) ? d[p] : '0';
    if (static_cast<int>(d.size()) > e + 1) frac = d.substr(e + 1);
  } else {
    intPart = "0";
    frac = std::string(-e - 1, '0') + d;
  }
  return sign + intPart + (frac.empty() ? "" : "." + frac);
}
}  // namespace

// ---- conversion ----

namespace {
// Head of the chain of open scopes, one chain per thread, so a scope never catches values parsed
// on another thread.
thread_local TValueErrorScope* currentValueScope = nullptr;

// A malformed value: kept by the innermost scope, else reported.
void ValueError(const std::string& report, const std::string& value) {
  if (TValueErrorScope* scope = TValueErrorScope::Current())
    scope->Note(value);
  else
    ReportError(report, "mhl");
}
}  // namespace

// Scopes nest through outer_ and must end in the reverse order of their creation, on the thread
// that made them; the destructor simply restores the outer one.
TValueErrorScope::TValueErrorScope() : outer_(currentValueScope) { currentValueScope = this; }
TValueErrorScope::~TValueErrorScope() { currentValueScope = outer_; }
TValueErrorScope* TValueErrorScope::Current() { return currentValueScope; }

int32_t ads2i(const std::string& text, const std::string& context) {
  if (text.empty()) {
    ValueError("ads2i: _str=\"\": " + context, text);
    // With a scope open, returning here keeps the same empty text from being noted a second time
    // by the failed parse below.
    if (TValueErrorScope::Current()) return 0;
  }
  int32_t v = 0;
  if (!ParseIntText(text, v)) {
    ValueError("Exception ads2i: _str=" + ReportExcerpt(text) + ": " + context, text);
    return 0;
  }
  return v;
}

float ads2f(const std::string& text, const std::string& context) {
  if (text.empty()) {
    ValueError("ads2f: _str=" + context, text);
    return 0.0f;
  }
  double v = 0.0;
  if (!ParseFloatText(text, v)) {
    ValueError("Exception ads2f: _str=" + ReportExcerpt(text) + ": " + context, text);
    // Without a scope, the number at the beginning of the text is still returned once the report
    // is made: "12abc" gives 12.
    if (TValueErrorScope::Current()) return 0.0f;
  }
  return static_cast<float>(v);
}

// On failure the caller's value is left untouched.
bool TryTextToInt(const std::string& text, int32_t& value) { return ParseIntText(text, value); }

// On failure value is still written: it holds the number of the longest valid beginning, or 0.
bool TryTextToFloat(const std::string& text, double& value) { return ParseFloatText(text, value); }

// ---- angles and interpolation ----

float DegToRad(float deg) { return static_cast<float>(deg / 57.3); }
float RadToDeg(float rad) { return static_cast<float>(rad * 180.0 / 3.14159265358979323846); }

// Gives the angle from 0 up to a full turn by choosing the quadrant from the two signs. A sine of
// -0.5 with a positive cosine gives 2*pi - 0.524, about 5.760.
float AngleFromSinCos(float s, float c) {
  constexpr float kPi = 3.14159265358979f;
  // Rounding can leave an input slightly beyond 1, for which asin and acos would return NaN.
  const float cs = std::clamp(c, -1.0f, 1.0f), ss = std::clamp(s, -1.0f, 1.0f);
  if (ss >= 0 && cs >= 0) return std::asin(ss);
  if (ss >= 0) return std::acos(cs);
  if (cs < 0) return kPi - std::asin(ss);
  return 2 * kPi + std::asin(ss);
}

float LinearInterpolate(float y1, float y2, float x1, float x2, float x) {
  if (x1 == x2) return 0.0f;
  // The line through (x1, y1) and (x2, y2), continued beyond both ends because x is not clamped.
  // With y from 10 to 20 over x from 0 to 4, x = 1 gives (10 + 40 - 0) / 4 = 12.5.
  return static_cast<float>(((double(y2) - y1) * x + double(x2) * y1 - double(x1) * y2) / (double(x2) - x1));
}

float LinearInterpolate2(float y1, float y2, float x1, float x2, float x) {
  if (x1 == x2) return 0.0f;
  // The same line with numerator and denominator both negated, so the value agrees with
  // LinearInterpolate up to rounding.
  return static_cast<float>(((double(y1) - y2) * x + double(x1) * y2 - double(x2) * y1) / (double(x1) - x2));
}

// ---- timers ----

void QueryTimer(int64_t& stamp) { stamp = platform::QueryPerformanceCounter(); }

// The factor comes by reference so that the value MiscInit has just stored is the one used below.
static float Since(int64_t stamp, const float& factor) {
  if (factor == 0.0f) MiscInit();
  // The stamps are subtracted as integers first, so large counter values lose no precision.
  return static_cast<float>(static_cast<double>(platform::QueryPerformanceCounter() - stamp) * factor);
}

float ElapsedSec(int64_t stamp) { return Since(stamp, TimerSecFactor); }
float ElapsedMs(int64_t stamp) { return Since(stamp, TimerMsFactor); }
float ElapsedMicrosec(int64_t stamp) { return Since(stamp, TimerMicrosecFactor); }

void LogElapsed(const std::string& label, FastLogClass* log, int64_t stamp) {
  std::string line = label + "_sec\t" + FloatToSciStr(ElapsedSec(stamp));
  if (log) log->Add(line);
  else WriteLog(line);
}

// ---- memory probes ----

void ParseMemInfo(const std::string& text, int64_t& physKb, int64_t& pageKb) {
  // Minus one marks a text without a MemAvailable line; MemFree is then used instead.
  int64_t available = -1, free = 0, swapFree = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    int64_t value = 0;
    // Lines whose second field is not a number are passed over.
    if (!(ls >> key >> value)) continue;
    if (key == "MemAvailable:") available = value;
    else if (key == "MemFree:") free = value;
    else if (key == "SwapFree:") swapFree = value;
  }
  physKb = available >= 0 ? available : free;
  // The page figure includes physical memory: 8000 available and 2000 free swap give 10000.
  pageKb = physKb + swapFree;
}

void MemorySnapshot(int64_t& physKb, int64_t& pageKb) {
  std::ifstream f("/proc/meminfo");
  std::stringstream ss;
  ss << f.rdbuf();
  // When /proc/meminfo cannot be opened the text is empty and both figures become 0.
  ParseMemInfo(ss.str(), physKb, pageKb);
}

std::string MemoryStatusText() {
  int64_t phys, page;
  MemorySnapshot(phys, page);
  return "dwAvailPhys: " + std::to_string(phys) + " kb, dwAvailPageFile: " + std::to_string(page) + " kb";
}

void LogMemoryDelta(int64_t physKb, int64_t pageKb, const std::string& label, FastLogClass* log) {
  int64_t phys, page;
  MemorySnapshot(phys, page);
  // Earlier minus current, so a positive figure means less memory is free now than at the first
  // snapshot.
  std::string line = label + "\tphys_mem\t" + std::to_string(physKb - phys) + "\tkb\tswap\t" +
                     std::to_string(pageKb - page) + "\tkb";
  if (log) log->Add(line);
  else WriteMemLog(line);
}

// ---- text forms ----

std::string Int64ToStr(int64_t v) { return std::to_string(v); }
std::string Int64ToStr2(int64_t v) { return std::to_string(v); }
std::string IntToText(int32_t v) { return std::to_string(v); }

std::string Int64ToHex8(int64_t v) {
  char buf[32];
  // Eight is the minimum width, not a limit: -1 prints as sixteen F.
  std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(v));
  return buf;
}

std::string FloatToSciStr(double x) {
  if (!std::isfinite(x)) {
    std::string s = NonFinite(x);
    // Padded to 23 characters, the width of the finite form below, so that columns line up.
    return std::string(23 - s.size(), ' ') + s;
  }
  std::string d;
  int e = 0;
  if (x != 0.0) Digits(x, 15, d, e);
  else d = std::string(15, '0');
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%04d", e < 0 ? '-' : '+', std::abs(e));
  // Sign or blank, 15 digits and an exponent of at least four digits: 1234.5 gives "
  // 1.23450000000000E+0003".
  return std::string(x < 0 ? "-" : " ") + d[0] + "." + d.substr(1) + exp;
}

std::string FloatToSciStr2(double x) { return FloatToSciStr(x); }
std::string FloatToSciStr3(double x) { return FloatToSciStr(x); }

std::string FloatToGeneralStr(double x) { return GeneralText(x, 15); }

std::string FloatToFixedStr(double x, int precision, int decimals) {
  if (!std::isfinite(x)) return NonFinite(x);
  if (decimals < 0) decimals = 0;
  std::string d;
  int e = 0;
  if (x != 0.0) {
    // This first pass only finds the exponent and the leading digit; the rounding below starts
    // again from x, so nothing is rounded twice.
    Digits(x, 31, d, e);
    // Rounded to the precision or to the last decimal, whichever comes first.
    const int n = std::min(precision, e + 1 + decimals);
    if (n >= 1) {
      // For 3.14159 with precision 7 and 2 decimals, n is min(7, 3) = 3, the digits are 314 and
      // the result is "3.14".
      Digits(x, n, d, e);
    } else if (n == 0 && d[0] >= '5') {
      // The first digit lies one place below the last decimal and rounds up into it: 0.006 with 2
      // decimals becomes 0.01.
      d = "1";
      e = -decimals;
    } else {
      d.clear();
    }
    // Tested after rounding, which may have added a digit. 12345678 with precision 7 has eight
    // integer digits and comes out as 1.234568E7.
    if (e + 1 > precision) return GeneralText(x, precision);
  }
  // The digit at the place of 10 to the power p; places outside the kept digits read as 0.
  auto digit = [&](int p) {
    int i = e - p;
    return i >= 0 && i < static_cast<int>(d.size()) ? d[static_cast<size_t>(i)] : '0';
  };
  // A negative number that rounds away to nothing has no digits left and loses its sign: -0.001
  // with 2 decimals prints 0.00.
  std::string r = x < 0 && !d.empty() ? "-" : "";
  for (int p = std::max(e, 0); p >= 0; --p) r += digit(p);
  if (decimals > 0) {
    r += '.';
    for (int p = -1; p >= -decimals; --p) r += digit(p);
  }
  return r;
}

std::string VectorToStr(const D3DVECTOR& v) {
  // The components are floats shown with 15 digits, so 0.1 appears as 0.100000001490116.
  return "(" + FloatToGeneralStr(v.x) + ";" + FloatToGeneralStr(v.y) + ";" + FloatToGeneralStr(v.z) + ")";
}

std::string VectorToStrV(const D3DVECTOR& v, int decimals) {
  return "v(" + FloatToFixedStr(v.x, 7, decimals) + " " + FloatToFixedStr(v.y, 7, decimals) + " " +
         FloatToFixedStr(v.z, 7, decimals) + ")";
}

std::string MatrixToStr(const D3DMATRIX& m) {
  std::string r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) r += FloatToFixedStr(m.m[row][col], 7, 2) + "  ";
    r += '\r';
  }
  return r;
}

// ---- text and list routines ----

std::string UpperCase(std::string text) {
  // The cast matters: std::toupper is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string OneLineText(const std::string& text) {
  if (text.find_first_of("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

size_t CharacterCut(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // The text is longer than maxBytes here, so text[cut] is a valid position. For the bytes 61 C3
  // A9 and a limit of 2, the byte at 2 is a continuation, and the cut moves back to 1.
  size_t cut = maxBytes;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string ReportExcerpt(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // The note comes on top of maxBytes, so the result may be longer than the limit.
  return text.substr(0, CharacterCut(text, maxBytes)) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool TextEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    // Folds ASCII letters only and ignores the locale; other bytes must match exactly.
    if ((ca >= 'a' && ca <= 'z' ? ca - 32 : ca) != (cb >= 'a' && cb <= 'z' ? cb - 32 : cb)) return false;
  }
  return true;
}

// Positions count from 1: ("hello", 2, 3) gives "ell". A start below 1 is moved to 1 without
// shortening the count, and a count past the end takes what is there.
std::string SubStr(const std::string& text, int start, int count) {
  if (count <= 0) return "";
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return "";
  return text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(count));
}

void StrAppend(std::string& text, const std::string& tail) { text += tail; }

std::string ConvertPathSPTS(const std::string& path) { return path; }

uint32_t HiWord(uint32_t value) { return (value >> 16) & 0xFFFFu; }

// ---- colours ----

float ColorAlpha(uint32_t color) { return static_cast<float>((color >> 24) & 0xFFu) / 255.0f; }

// The alpha of the result is always FF. A product above 255 keeps its low eight bits: 200 times
// 1.5 is 300 and gives 44.
uint32_t ScaleColorRGB(uint32_t color, float factor) {
  auto scale = [factor](uint32_t channel) {
    double v = std::trunc(double(channel) * factor);
    v = std::fmax(-4.0e18, std::fmin(4.0e18, v));  // keeps the conversion defined
    return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFFu;
  };
  return 0xFF000000u | scale((color >> 16) & 0xFF) << 16 | scale((color >> 8) & 0xFF) << 8 | scale(color & 0xFF);
}

uint32_t LerpColor(uint32_t c1, uint32_t c2, float t) {
  uint32_t r = 0;
  // Handles the four channels alike, alpha included. The result is clamped per channel, so t may
  // lie outside 0 to 1; halfway between 0 and 255 gives 128.
  for (int shift = 0; shift < 32; shift += 8) {
    float a = static_cast<float>((c1 >> shift) & 0xFF) / 255.0f;
    float b = static_cast<float>((c2 >> shift) & 0xFF) / 255.0f;
    float v = a + t * (b - a);
    uint32_t byte = v >= 1.0f ? 0xFFu : v <= 0.0f ? 0u : static_cast<uint32_t>(v * 255.0f + 0.5f);
    r |= byte << shift;
  }
  return r;
}

// ---- flag sets ----

bool Flags64Intersect(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh) {
  return (aLow & bLow) != 0 || (aHigh & bHigh) != 0;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
void Flags64Include(uint64_t& set, uint32_t low, uint32_t high) { set |= (uint64_t(high) << 32) | low; }
void Flags64Include2(uint64_t& set, uint32_t low, uint32_t high) { Flags64Include(set, low, high); }
void Flags64Exclude(uint64_t& set, uint32_t low, uint32_t high) { set &= ~((uint64_t(high) << 32) | low); }
bool FlagsTest(uint32_t a, uint32_t b) { return (a & b) != 0; }
void FlagsInclude(uint32_t& set, uint32_t bits) { set |= bits; }
bool Flags16Test(uint16_t a, uint16_t b) { return (a & b) != 0; }
void Flags16Include(uint16_t& set, uint16_t bits) { set = static_cast<uint16_t>(set | bits); }

int64_t RoundHalfEven(double x) {
  constexpr double kEnd = 9223372036854775808.0;  // 2^63
  // Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(x);
  if (std::isnan(r)) return 0;
  // 2^63 itself does not fit in an int64_t, hence >= here, while -2^63 does fit and passes the
  // next test.
  if (r >= kEnd) return INT64_MAX;
  if (r < -kEnd) return INT64_MIN;
  return static_cast<int64_t>(r);
}

bool WriteFileReplacing(const std::string& path, const void* data, size_t size) {
  // The temporary file lies beside the target, so the rename does not have to cross file systems.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Flushing first brings errors of buffered data to light before the stream is tested.
    f.flush();
    if (!f) {
      f.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  // The block above has closed the file by now. The target is touched only by this rename, so a
  // failed write leaves its old content in place.
  std::filesystem::rename(tmp, path, ec);
  if (!ec) return true;
  std::error_code ignored;
  std::filesystem::remove(tmp, ignored);
  return false;
}
