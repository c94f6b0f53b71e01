// TKuraLockWaiter: the two ways the engine waits for a lock file lock.
//
//   - A slot lock (a reader's byte in a shared range of 65534 slots) picks a
//     random slot, tries it once, and on refusal yields, picks a new slot
//     and tries again; a collision with another reader is thus short-lived.
//   - A range lock (a writer's whole range) retries the same range.
//
// Both try at least once and give up when the elapsed time, measured with
// the OS tick count, reaches the timeout. Between attempts the thread
// first yields, then sleeps a millisecond at a time, so a long wait does
// not spin a core. No in-process lock is held while waiting: each attempt
// holds only the file object's lock-list section for its instant.
//
// Not thread-safe (the random generator): one per database lock manager,
// used by the session that owns it.
#pragma once

#include <cstdint>
#include <random>

#include "engine/file/TKuraEngineFile.h"
#include "engine/os/TKuraOS.h"

namespace kura {

class TKuraLockWaiter {
 public:
  explicit TKuraLockWaiter(TKuraOS& os);

  // Locks one byte base + s - 1 for a slot s in 1..TKuraLockLayout::MaxSlot;
  // returns s, or 0 when the timeout passed.
  uint32_t LockSlot(TKuraEngineFile& file, uint64_t base, uint32_t timeoutMs);
  // Locks [offset, offset + length); false when the timeout passed.
  bool LockRange(TKuraEngineFile& file, uint64_t offset, uint64_t length, uint32_t timeoutMs);

  TKuraOS& OS() const { return FOS; }

 private:
  uint32_t RandomSlot();
  // Pause before attempt number `attempt` (1 for the first retry).
  void Pause(uint32_t attempt);

  TKuraOS& FOS;
  std::minstd_rand FRandom;
  std::uniform_int_distribution<uint32_t> FSlots;
};

}  // namespace kura
