#include "engine/locks/TKuraLockWaiter.h"

#include <thread>

#include "engine/locks/TKuraLockLayout.h"

namespace kura {

namespace {

// Attempts that only yield before the waits turn into 1 ms sleeps.
constexpr uint32_t kYieldingAttempts = 8;

// The system's entropy is asked once per process (a random_device may open
// and read a device file each time it is made, and a waiter is made for
// every database a statement opens); tick count, thread and address still
// make each waiter's sequence its own.
uint32_t ProcessSeed() {
  static const uint32_t seed = std::random_device{}();
  return seed;
}

uint32_t Seed(TKuraOS& os, const void* self) {
  return ProcessSeed() ^ uint32_t(os.TickCount()) ^ uint32_t(os.ThreadID()) ^
         uint32_t(reinterpret_cast<uintptr_t>(self));
}

}  // namespace

TKuraLockWaiter::TKuraLockWaiter(TKuraOS& os)
    : FOS(os), FRandom(Seed(os, this)), FSlots(1, TKuraLockLayout::MaxSlot) {}

uint32_t TKuraLockWaiter::RandomSlot() {
  return FSlots(FRandom);
}

void TKuraLockWaiter::Pause(uint32_t attempt) {
  if (attempt <= kYieldingAttempts) {
    std::this_thread::yield();
  } else {
    FOS.Sleep(1);
  }
}

uint32_t TKuraLockWaiter::LockSlot(TKuraEngineFile& file, uint64_t base, uint32_t timeoutMs) {
  const uint64_t start = FOS.TickCount();
  for (uint32_t attempt = 1;; ++attempt) {
    const uint32_t slot = RandomSlot();
    if (file.LockRegion(true, 1, base + slot - 1)) return slot;
    if (FOS.TickCount() - start >= timeoutMs) return 0;
    Pause(attempt);
  }
}

bool TKuraLockWaiter::LockRange(TKuraEngineFile& file, uint64_t offset, uint64_t length,
                                uint32_t timeoutMs) {
  const uint64_t start = FOS.TickCount();
  for (uint32_t attempt = 1;; ++attempt) {
    if (file.LockRegion(true, length, offset)) return true;
    if (FOS.TickCount() - start >= timeoutMs) return false;
    Pause(attempt);
  }
}

}  // namespace kura
