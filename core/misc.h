// Small helpers shared by the engine: timing, memory probes.
#pragma once
#include <cstdint>
#include <string>

class FastLogClass;

// Global time scale of the frame (1.0 at start; script services change it).
extern float TimeScale;

void QueryTimer(int64_t& stamp);
float ElapsedSec(int64_t stamp);
float ElapsedMs(int64_t stamp);
float ElapsedMicrosec(int64_t stamp);
// label + "_sec" + tab + elapsed seconds, to the fast log or else to "log.txt".
void LogElapsed(const std::string& label, FastLogClass* log, int64_t stamp);

std::string MemoryStatusText();
void MemorySnapshot(int64_t& physKb, int64_t& pageKb);
void LogMemoryDelta(int64_t physKb, int64_t pageKb, const std::string& label, FastLogClass* log);

// Rounds to the nearest integer, halves to even.
int64_t RoundHalfEven(double x);
// Floating value as scientific text, e.g. "1.50000000000000E+0000".
std::string FloatToSciStr(double x);
