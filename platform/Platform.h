// Operating-system services the engine needs: clock, folders, halting,
// message boxes, starting other programs and font registration.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// High-resolution counter, in ticks of QueryPerformanceFrequency().
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

void SleepMs(uint32_t ms);
void YieldThread();

// Sets the C heap for a process that draws (once; later calls do nothing).
// The software GL driver takes and frees its bin memory on every frame, so
// freed memory up to 64 MB stays with the process; blocks up to 32 MB come
// from that memory instead of fresh mappings that fault in every page again.
// The heap's first 256 MB are reserved at once and asked for in 2 MB pages.
void SetUpHeapForDrawing();
// Has the memory of the reserved heap that a start uses mapped in by a thread
// of its own (once; nothing without a reserve).
void WarmHeapForDrawing();

// Folder of the running program, without a trailing separator.
std::string ProgramFolder();
void SetProgramFolderForTests(const std::string& folder);

// Ends the process with the given exit code. Tests may install a handler
// (which must not return) to observe the halt.
[[noreturn]] void Halt(int code = 0);
using HaltHandler = std::function<void(int)>;
void SetHaltHandler(HaltHandler handler);
// Called once before the process ends, in registration order reversed.
void AtHalt(std::function<void()> fn);

enum MessageBoxIcon { MB_ICONNONE = 0, MB_ICONWARNING = 0x30, MB_ICONERROR = 0x10 };
// Shows a modal message box; without a display the text goes to stderr.
void MessageBox(const std::string& text, const std::string& caption, int icon = MB_ICONNONE);
// Tests can route message boxes to a recorder.
void SetMessageBoxHook(std::function<void(const std::string&, const std::string&)> hook);

// Starts a program with an argument vector (no shell involved).
// Returns true when the program was started.
bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  std::string* error = nullptr);
// Opens a document with the desktop's default handler (the error report).
bool OpenDocument(const std::string& path);

// Failures the platform layer meets, with their reasons (SDL's error text,
// GL compile and link logs). The engine installs a sink that writes them to
// its error log; until then they go to stderr.
using LogSink = std::function<void(const std::string&)>;
void SetLogSink(LogSink sink);
void LogFailure(const std::string& text);

// The system text for the calling thread's last error number, at most 256 characters.
std::string LastErrorText();

// Makes a font file available to this process only.
bool AddFontResource(const std::string& path);
bool RemoveFontResource(const std::string& path);

// Holds a per-user lock on the game folder for the life of the process;
// false when another process holds it. The lock file lives in the folder
// (a folder that cannot take it: named after a hash of its canonical path,
// in the user's runtime folder, else in "/tmp") and goes when the process ends.
inline constexpr char kInstanceLockName[] = "veloran.lock";
bool AcquireInstanceLock(const std::string& folder);

// Creates a folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
bool FileExists(const std::string& path);

// Command-line parameters after the program name.
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLineParams();

}  // namespace platform
