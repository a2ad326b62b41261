#include "platform/Platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {
namespace {
std::string& FolderOverride() {
  static std::string f;
  return f;
}
HaltHandler& HaltHook() {
  static HaltHandler h;
  return h;
}
std::vector<std::function<void()>>& HaltList() {
  static std::vector<std::function<void()>> l;
  return l;
}
std::function<void(const std::string&, const std::string&)>& BoxHook() {
  static std::function<void(const std::string&, const std::string&)> h;
  return h;
}
std::vector<std::string>& Params() {
  static std::vector<std::string> p;
  return p;
}
}  // namespace

int64_t QueryPerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t QueryPerformanceFrequency() { return 1000000000LL; }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void YieldThread() { std::this_thread::yield(); }

namespace {
// The heap a drawing process grows into at start: reserved in one piece and
// backed by 2 MB pages where the system gives them on request, so the driver's
// and the game's first use of their memory costs one fault per 2 MB instead
// of one per 4 KB page. Untouched parts of the reserve cost nothing.
constexpr size_t kHeapReserve = size_t{256} << 20;
constexpr size_t kLargePage = size_t{2} << 20;
// What the start uses of it, about: mapped in ahead by a thread of its own.
constexpr size_t kHeapWarm = size_t{96} << 20;

char*& WarmFrom() {
  static char* at = nullptr;
  return at;
}
size_t& WarmSize() {
  static size_t size = 0;
  return size;
}

void ReserveHeapInLargePages() {
  if (mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve)) == 0) return;
  // The next growth of the heap takes the whole reserve; a block larger than
  // the free space at the heap's top makes it grow now.
  auto* before = static_cast<char*>(sbrk(0));
  // (volatile: the compiler would otherwise drop a block nobody uses.)
  void* volatile probe = std::malloc(mallinfo2().keepcost + (size_t{1} << 20));
  std::free(probe);
  auto* after = static_cast<char*>(sbrk(0));
  // An allocator that does not grow the program break (a sanitizer's, say)
  // leaves the break where it was: nothing to advise then.
  if (before == reinterpret_cast<char*>(-1) || after <= before) return;
  const auto from = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
  const auto to = reinterpret_cast<uintptr_t>(after) & ~(kLargePage - 1);
  if (to <= from) return;
  auto* start = reinterpret_cast<char*>(from);
  madvise(start, to - from, MADV_HUGEPAGE);
  WarmFrom() = start;
  WarmSize() = std::min<size_t>(to - from, kHeapWarm);
}
}  // namespace

void SetUpHeapForDrawing() {
  // Setting the trim threshold alone stops glibc's moving mmap threshold at
  // 128 KB: every larger block would be mapped and faulted in afresh.
  static const bool done = [] {
    const bool set = mallopt(M_TRIM_THRESHOLD, 64 << 20) != 0 && mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0;
    if (set) ReserveHeapInLargePages();
    return set;
  }();
  (void)done;
}

void WarmHeapForDrawing() {
  char* const start = WarmFrom();
  const size_t size = WarmSize();
  if (start == nullptr) return;
  WarmFrom() = nullptr;
  // The thread touches one byte of each page with an atomic
  // read-modify-write that leaves the byte as it is: the main thread may be
  // using that memory already, and the two writes cannot undo each other.
  // A touch is a page fault like any other, which the main thread's own
  // mappings (the driver's libraries) do not wait for; asking the system to
  // map the range would hold the whole address space while it zeroes pages.
  std::thread([start, size] {
    for (size_t at = 0; at < size; at += kLargePage) __atomic_fetch_or(start + at, 0, __ATOMIC_RELAXED);
  }).detach();
}

std::string ProgramFolder() {
  if (!FolderOverride().empty()) return FolderOverride();
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

void SetProgramFolderForTests(const std::string& folder) { FolderOverride() = folder; }

namespace {
LogSink& Sink() {
  static LogSink sink;
  return sink;
}
}  // namespace

void SetLogSink(LogSink sink) { Sink() = std::move(sink); }

void LogFailure(const std::string& text) {
  if (Sink()) {
    Sink()(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void AtHalt(std::function<void()> fn) { HaltList().push_back(std::move(fn)); }

void SetHaltHandler(HaltHandler handler) { HaltHook() = std::move(handler); }

[[noreturn]] void Halt(int code) {
  if (HaltHook()) {
    HaltHook()(code);
  }
  auto list = std::move(HaltList());
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
  std::fflush(nullptr);
  std::exit(code);
}

void SetMessageBoxHook(std::function<void(const std::string&, const std::string&)> hook) {
  BoxHook() = std::move(hook);
}

void MessageBox(const std::string& text, const std::string& caption, int icon) {
  if (BoxHook()) {
    BoxHook()(text, caption);
    return;
  }
  // On the terminal a line break of the box's text ("\r") starts a new line
  // instead of writing over the one before.
  std::string lines = text;
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), lines.c_str());
  const char* driver = SDL_GetCurrentVideoDriver();
  bool headless = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  const char* env = std::getenv("SDL_VIDEODRIVER");
  if (env && (std::strcmp(env, "offscreen") == 0 || std::strcmp(env, "dummy") == 0)) headless = true;
  if (!headless) {
    Uint32 flags = icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                   : icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                                          : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
  }
}

namespace {
// The programs started and not yet reaped. No thread waits for them: one
// ending at any moment would be caught by a fork of this process (a death
// test's) holding the allocator's locks, and the forked child would hang at
// its exit. Each start reaps those that have ended; the system reaps those
// still running when this process ends.
struct StartedPrograms {
  std::mutex lock;
  std::vector<pid_t> pids;
};
StartedPrograms& Started() {
  static StartedPrograms s;
  return s;
}
}  // namespace

bool StartProgram(const std::string& path, const std::vector<std::string>& args, std::string* error) {
  StartedPrograms& started = Started();
  std::lock_guard<std::mutex> l(started.lock);
  // 0: still running; the pid: reaped now; -1: not ours to wait for any more.
  std::erase_if(started.pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  std::vector<std::string> all;
  all.push_back(path);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return false;
  }
  // The child runs on its own; a later start reaps it once it has ended.
  started.pids.push_back(pid);
  return true;
}

bool OpenDocument(const std::string& path) {
  if (std::getenv("VL_NO_OPEN")) return false;
  const char* env = std::getenv("SDL_VIDEODRIVER");
  if (env && (std::strcmp(env, "offscreen") == 0 || std::strcmp(env, "dummy") == 0)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return false;  // nobody would see it
  if (!FileExists("/usr/bin/xdg-open")) return false;
  return StartProgram("/usr/bin/xdg-open", {path});
}

std::string LastErrorText() {
  std::string s = std::strerror(errno);
  if (s.size() > 256) s.resize(256);
  return s;
}

bool AddFontResource(const std::string& path) {
  if (!FileExists(path)) return false;
  return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

bool RemoveFontResource(const std::string&) {
  FcConfigAppFontClear(nullptr);
  return true;
}

namespace {
// FNV-1a: a folder path of any length gives a short file name.
uint64_t PathHash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The lock this process holds: its file goes when the process ends (a
// process forked from it, a test's child, leaves it to its owner).
struct HeldLock {
  std::string path;
  int fd = -1;
  pid_t owner = 0;
};
HeldLock& Held() {
  static HeldLock held;
  return held;
}

void DropHeldLock() {
  HeldLock& h = Held();
  if (h.fd < 0 || h.owner != getpid()) return;
  // Removed while still locked: a process that opened the file before
  // finds it gone from its name once it gets the lock, and tries again.
  ::unlink(h.path.c_str());
  ::close(h.fd);
  h.fd = -1;
}

// Opens and locks the file at the path: 1 held, 0 held by another process,
// -1 no place for a lock there. A file removed from its name by the process
// that held it is opened anew, a few times at most.
int LockAt(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return 0;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      Held() = {path, fd, getpid()};
      static const bool registered = std::atexit(DropHeldLock) == 0;
      (void)registered;
      return 1;
    }
    ::close(fd);
  }
  return 0;
}
}  // namespace

bool AcquireInstanceLock(const std::string& folder) {
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec || key.empty()) key = folder;
  // In the game folder itself, where every game of the folder meets it
  // whatever its environment; a folder the user may not write has it in the
  // user's runtime folder, else in "/tmp", named after the folder's path.
  std::vector<std::string> places = {key + "/" + kInstanceLockName};
  char name[64];
  std::snprintf(name, sizeof name, "/veloran-%u-%016llx.lock", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(PathHash(key)));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::is_directory(runtime, ec)) places.push_back(runtime + std::string(name));
  places.push_back("/tmp" + std::string(name));
  for (const std::string& path : places) {
    const int got = LockAt(path);
    if (got >= 0) return got == 1;
  }
  return true;  // no place for a lock anywhere: the game runs unguarded
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SetCommandLine(int argc, char** argv) {
  Params().clear();
  for (int i = 1; i < argc; ++i) Params().push_back(argv[i]);
}

const std::vector<std::string>& CommandLineParams() { return Params(); }

}  // namespace platform
