/*
 * One process-wide atomic flag lies behind Flag(). The signal handler stores into it, and the
 * shell reads it through Pending and Check.
 */
#include "tools/kura/TKuraInterrupt.h"

#include <signal.h>

#include "engine/cursor/EKuraAbort.h"

namespace kura {

namespace {

std::atomic<bool> gInterrupted{false};
// The handler touches this flag, so it must be lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  gInterrupted.store(true);
}

}  // namespace

std::atomic<bool>& TKuraInterrupt::Flag() {
  return gInterrupted;
}

void TKuraInterrupt::Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void TKuraInterrupt::Check() {
  if (Pending()) throw EKuraAbort();
}

}  // namespace kura
