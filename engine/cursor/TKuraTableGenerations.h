// TKuraTableGenerations: a process-wide write counter per open table.
//
// Cursors of one process share one table manager. Each write through a
// cursor bumps the table's generation; a cursor that remembers a different
// generation knows its page position may be stale and re-finds its record
// by key. The file update stamps cannot serve here: inside a transaction
// nothing is flushed, so the stamps stand still while the trees change.
//
// Keyed by the table manager's address; a table manager that goes away
// and one that comes at the same address merely look "changed" once.
// The map is guarded by one mutex (cursors of different sessions may run
// on different threads); each counter is an atomic of its own, so reading
// one that was found before needs no lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace kura {

class TKuraTableManager;

class TKuraTableGenerations {
 public:
  static uint64_t Current(const TKuraTableManager& table);
  static void Bump(const TKuraTableManager& table);

 private:
  static std::atomic<uint64_t>& Counter(const TKuraTableManager& table);
};

}  // namespace kura
