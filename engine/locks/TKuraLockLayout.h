// TKuraLockLayout: where every inter-process lock of the engine lives. All
// locks are exclusive, non-waiting byte-range locks (open-file-description
// locks through TKuraOS) on bytes far beyond the end of any real file, so
// they never touch file contents. M = 0x7FFFFFFFFFFFFFFF (2^63 - 1).
//
// Constants:
//
//   | name                  | value                              |
//   |-----------------------|------------------------------------|
//   | FileLockByte          | M                                  |
//   | RecordLockByte        | M                                  |
//   | FileLockRange         | 65535                              |
//   | TransLockRange        | 4096 (one byte per table ID)       |
//   | ReadLockRange         | 65535 (per table, = write range)   |
//   | TransWriteLockRange   | 4096 x 65535 = 268431360           |
//   | RecordLockRange       | 1000000000                         |
//   | SemaphoreLockRange    | 1024                               |
//   | TransLockByte         | M - 65535     = 0x7FFFFFFFFFFF0000   |
//   | ReadLockByte          | TransLockByte - 4096 = 0x7FFFFFFFFFFEF000 |
//   | SemaphoreLockByte     | M - 1000000000                     |
//
// Lock file ("kura.lck"); [a, b) is locked as b - a bytes from a:
//
//   | lock                                | bytes                              |
//   |-------------------------------------|------------------------------------|
//   | lock-file read lock (slot s)        | M - 65535 + s - 1, s in 1..65534   |
//   | lock-file write lock                | [M - 65535, M)                     |
//   | table read lock (table i, slot s)   | B(i) + s - 1, s in 1..65534        |
//   | table write lock (table i)          | [B(i), B(i) + 65535)               |
//   | table transaction lock (table i)    | TransLockByte - i                  |
//   | database transaction lock           | [TransLockByte - 4096, TransLockByte) |
//   | database transaction write lock     | [ReadLockByte - 268431360, ReadLockByte) |
//
//   where B(i) = ReadLockByte - i x 65535, i = 1..4096.
//
// Data file of a table:
//
//   | lock                          | bytes                                  |
//   |-------------------------------|----------------------------------------|
//   | record lock (physical rec n)  | M - n, n in 1..1000000000              |
//   | table lock                    | [M - 1000000000, M)                    |
//   | semaphore n                   | SemaphoreLockByte - n, n in 1..1024    |
//
// Readers take one random byte of a shared range, so any number coexist;
// a writer locks the whole range and so excludes, and is excluded by, each
// of them. Every range lies above the OS layer's share-mode bytes
// (0x7FFFFFFF00000000), the lowest being the semaphores near M - 1.0e9.
#pragma once

#include <cstdint>

namespace kura {

class TKuraLockLayout {
 public:
  static constexpr uint64_t Top = 0x7FFFFFFFFFFFFFFFULL;
  static constexpr uint64_t FileLockByte = Top;
  static constexpr uint64_t RecordLockByte = Top;
  static constexpr uint64_t FileLockRange = 65535;
  static constexpr uint64_t TransLockRange = 4096;
  static constexpr uint64_t ReadLockRange = 65535;
  static constexpr uint64_t WriteLockRange = 65535;
  static constexpr uint64_t TransWriteLockRange = TransLockRange * WriteLockRange;
  static constexpr uint64_t RecordLockRange = 1000000000;
  static constexpr uint64_t SemaphoreLockRange = 1024;
  static constexpr uint64_t TransLockByte = Top - FileLockRange;
  static constexpr uint64_t ReadLockByte = TransLockByte - TransLockRange;
  static constexpr uint64_t WriteLockByte = ReadLockByte;
  static constexpr uint64_t TransWriteLockByte = ReadLockByte;
  static constexpr uint64_t SemaphoreLockByte = Top - RecordLockRange;
  // Read slots are 1..MaxSlot in every shared range.
  static constexpr uint32_t MaxSlot = 65534;
  static constexpr uint32_t MaxTableID = 4095;

  // Lock file.
  static constexpr uint64_t FileRangeStart() { return FileLockByte - FileLockRange; }
  static constexpr uint64_t TableRangeStart(uint32_t tableID) {
    return ReadLockByte - uint64_t(tableID) * ReadLockRange;
  }
  static constexpr uint64_t TableTransByte(uint32_t tableID) { return TransLockByte - tableID; }
  static constexpr uint64_t DatabaseTransStart() { return TransLockByte - TransLockRange; }
  static constexpr uint64_t DatabaseTransWriteStart() {
    return TransWriteLockByte - TransWriteLockRange;
  }
  // Data file.
  static constexpr uint64_t RecordByte(uint32_t recordNumber) {
    return RecordLockByte - recordNumber;
  }
  static constexpr uint64_t TableLockStart() { return RecordLockByte - RecordLockRange; }
  static constexpr uint64_t SemaphoreByte(uint32_t semaphore) {
    return SemaphoreLockByte - semaphore;
  }
};

static_assert(TKuraLockLayout::TransLockByte == 0x7FFFFFFFFFFF0000ULL);
static_assert(TKuraLockLayout::ReadLockByte == 0x7FFFFFFFFFFEF000ULL);
static_assert(TKuraLockLayout::TransWriteLockRange == 268431360);
static_assert(TKuraLockLayout::SemaphoreByte(1024) > 0x7FFFFFFF00000001ULL);

}  // namespace kura
