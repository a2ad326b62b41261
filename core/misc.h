// Small routines shared by the whole engine: checked text-to-number
// conversion, angles and interpolation, timers, memory probes, text forms of
// numbers, vectors and matrices, colour, flag-set and list routines.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3dx9math.h"

class FastLogClass;

// Timer factors from the counter frequency f: 1/f, 1000/f, 1000000/f.
extern float TimerSecFactor;
extern float TimerMsFactor;
extern float TimerMicrosecFactor;
// Global time scale of the frame (1.0 at start; script services change it).
extern float TimeScale;
// Sets the timer factors and the time scale; runs once before the program body.
void MiscInit();

// Integer from decimal text or "$"-prefixed hexadecimal (32 bits; hexadecimal
// up to $FFFFFFFF wraps to negative). Failures are reported with "mhl" and
// the context text naming the caller; the result is then 0.
int32_t ads2i(const std::string& text, const std::string& context);
// Floating value of decimal text with a point. A malformed text is reported
// with "mhl" and gives the value of its valid beginning; an empty text gives 0.
float ads2f(const std::string& text, const std::string& context);
// While one lives (on this thread), ads2i and ads2f note that a text was
// malformed here instead of reporting it, and answer 0: a data file read from
// outside (a save) is then refused by its reader, which names the file, and
// the game goes on. An event text read meanwhile that is more than a call of
// a script function is noted the same way (TGameEvent::UpdateToEngine).
// Scopes nest; the innermost one takes the note.
class TValueErrorScope {
 public:
  TValueErrorScope();
  ~TValueErrorScope();
  TValueErrorScope(const TValueErrorScope&) = delete;
  TValueErrorScope& operator=(const TValueErrorScope&) = delete;
  static TValueErrorScope* Current();
  void Note(const std::string& value) {
    if (!failed_) first_ = value;
    failed_ = true;
  }
  bool Failed() const { return failed_; }
  // The first malformed text met (may be empty: an empty text is malformed).
  const std::string& FirstValue() const { return first_; }

 private:
  TValueErrorScope* outer_;
  bool failed_ = false;
  std::string first_;
};

// The same syntax without reports: false when the text is not a number.
bool TryTextToInt(const std::string& text, int32_t& value);
bool TryTextToFloat(const std::string& text, double& value);

float DegToRad(float deg);  // deg / 57.3
float RadToDeg(float rad);
// The angle in [0, 2 pi) with this sine and cosine, by quadrant (both
// clamped to -1 .. 1 first).
float AngleFromSinCos(float s, float c);
// Value at x of the line through (x1, y1) and (x2, y2); 0 when x1 = x2.
float LinearInterpolate(float y1, float y2, float x1, float x2, float x);
float LinearInterpolate2(float y1, float y2, float x1, float x2, float x);

void QueryTimer(int64_t& stamp);
float ElapsedSec(int64_t stamp);
float ElapsedMs(int64_t stamp);
float ElapsedMicrosec(int64_t stamp);
// label + "_sec" + tab + elapsed seconds, to the fast log or else to "log.txt".
void LogElapsed(const std::string& label, FastLogClass* log, int64_t stamp);

// Available physical memory and available commit (physical plus swap), in KB.
std::string MemoryStatusText();
void MemorySnapshot(int64_t& physKb, int64_t& pageKb);
void LogMemoryDelta(int64_t physKb, int64_t pageKb, const std::string& label, FastLogClass* log);
// The memory figures of a /proc/meminfo text.
void ParseMemInfo(const std::string& text, int64_t& physKb, int64_t& pageKb);

std::string Int64ToStr(int64_t v);
std::string Int64ToStr2(int64_t v);
std::string IntToText(int32_t v);
// Upper-case hexadecimal, at least 8 digits.
std::string Int64ToHex8(int64_t v);
// 23 characters: blank or "-", d.dddddddddddddd, "E", exponent sign, 4 digits.
std::string FloatToSciStr(double x);
std::string FloatToSciStr2(double x);
std::string FloatToSciStr3(double x);
// General floating text: up to 15 significant digits, no trailing zeros.
std::string FloatToGeneralStr(double x);
// Fixed-point text rounded to `precision` significant digits with `decimals`
// decimals; general text when the integer part has more digits than the precision.
std::string FloatToFixedStr(double x, int precision, int decimals);
std::string VectorToStr(const D3DVECTOR& v);          // "(x;y;z)"
std::string VectorToStrV(const D3DVECTOR& v, int decimals);  // "v(x y z)"
std::string MatrixToStr(const D3DMATRIX& m);

// Text helpers (ASCII case rules, as names and keys of the game data use them).
std::string UpperCase(std::string text);
std::string LowerCase(std::string text);
bool TextEquals(const std::string& a, const std::string& b);  // equal ignoring case
bool EndsWith(const std::string& text, const std::string& tail);
// The text on one line: CR and LF become the two characters \r and \n, so a
// text written as one line of a log or report never starts another.
std::string OneLineText(const std::string& text);
// What a report quotes of a text from outside (a file's value, a script's
// argument): the text itself when it is at most maxBytes long, else its first
// maxBytes bytes (never half a UTF-8 character) followed by "... (N bytes)",
// so that a refusal of a huge text stays a short line.
// How many bytes of the text's start fit in maxBytes without cutting a UTF-8
// character in two.
size_t CharacterCut(const std::string& text, size_t maxBytes);
inline constexpr size_t kReportExcerptBytes = 200;
std::string ReportExcerpt(const std::string& text, size_t maxBytes = kReportExcerptBytes);
// count characters from the 1-based start; empty beyond the end.
std::string SubStr(const std::string& text, int start, int count);
void StrAppend(std::string& text, const std::string& tail);
std::string ConvertPathSPTS(const std::string& path);
uint32_t HiWord(uint32_t value);

// Removes from list one entry for each item of other.
template <class T>
void ListRemoveAll(std::vector<T*>* list, const std::vector<T*>* other) {
  if (!list || !other) return;
  for (T* item : *other) {
    auto it = std::find(list->begin(), list->end(), item);
    if (it != list->end()) list->erase(it);
  }
}
// Stores the item in the first null entry, else appends; returns its index.
template <class T>
int ListAddToFreeSlot(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), nullptr);
  if (it != list.end()) {
    *it = item;
    return static_cast<int>(it - list.begin());
  }
  list.push_back(item);
  return static_cast<int>(list.size() - 1);
}
// Frees a block from malloc when set and clears the pointer.
template <class T>
void FreeMemAndNil(T*& p) {
  if (p) std::free(p);
  p = nullptr;
}
template <class T>
void FreeMemAndNil2(T*& p) {
  FreeMemAndNil(p);
}

// Colours are 32-bit ARGB.
float ColorAlpha(uint32_t color);
uint32_t ScaleColorRGB(uint32_t color, float factor);
uint32_t LerpColor(uint32_t c1, uint32_t c2, float t);

// 64-bit sets kept as a low and a high 32-bit half.
bool Flags64Intersect(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh);
void Flags64Include(uint64_t& set, uint32_t low, uint32_t high);
void Flags64Include2(uint64_t& set, uint32_t low, uint32_t high);
void Flags64Exclude(uint64_t& set, uint32_t low, uint32_t high);
bool FlagsTest(uint32_t a, uint32_t b);
void FlagsInclude(uint32_t& set, uint32_t bits);
bool Flags16Test(uint16_t a, uint16_t b);
void Flags16Include(uint16_t& set, uint16_t bits);

// Rounds to the nearest integer, halves to even (2.5 gives 2, 3.5 gives 4):
// the rounding of every number the scripts call rounded. Not a number gives
// 0; beyond the 64-bit range, the nearer end of it.
int64_t RoundHalfEven(double x);

// Writes the bytes to path through a temporary file renamed into place, so
// the old file stays whole until the new one is; false when anything failed
// (the temporary file is removed).
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);
