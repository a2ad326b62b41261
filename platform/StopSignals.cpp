#include "platform/StopSignals.h"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/Platform.h"

namespace platform {
namespace {

std::atomic<int> stopSignal{0};
sem_t signalled;

// Only what a signal handler may do: an atomic store and a semaphore post.
void OnStopSignal(int signal) {
  int none = 0;
  if (stopSignal.compare_exchange_strong(none, signal)) sem_post(&signalled);
}

// Waits for the semaphore until the deadline; false when it passed.
bool WaitUntil(const timespec& deadline) {
  while (sem_timedwait(&signalled, &deadline) != 0)
    if (errno != EINTR) return false;
  return true;
}

timespec After(uint32_t ms) {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

void Watch(uint32_t graceMs, StopOverdue overdue) {
  while (sem_wait(&signalled) != 0) {
  }
  const int signal = stopSignal.load();
  // Nothing posts the semaphore again: these waits run to their deadlines,
  // unless the process ends first.
  if (WaitUntil(After(graceMs))) return;
  if (overdue) overdue(signal);
  if (WaitUntil(After(kStopLastMs))) return;
  LogFailure("signal " + std::to_string(signal) + ": the game did not end within " +
             std::to_string(graceMs + kStopLastMs) + " ms of it and was ended at once");
  std::fflush(nullptr);
  std::_Exit(128 + signal);
}

}  // namespace

void WatchStopSignals(uint32_t graceMs, StopOverdue overdue) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sem_init(&signalled, 0, 0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::thread(Watch, graceMs, overdue).detach();
}

bool StopRequested() { return stopSignal.load(std::memory_order_relaxed) != 0; }
int StopSignal() { return stopSignal.load(); }

}  // namespace platform
