// TLocalZone: keeps the C library from looking at the zone file on every
// local-time conversion.
//
// Without TZ in the environment the C library takes its zone from
// /etc/localtime and checks that file (a stat) at every tzset and mktime;
// Qt's local-time conversions call them for every QDateTime they build. A
// scan that read one timestamp per row spent more time in those checks
// than in reading the table. With TZ=":<zone file>" the library loads the
// same file once and answers from memory, with the same rules, so every
// local time (daylight-saving gaps and repeated hours included) comes out
// as before.
//
// Pin() does that the first time it is called, when TZ is not set (a TZ
// the user set is left alone: the library never re-reads it anyway). A
// zone change on the machine (the file replaced) is still followed: Pin()
// compares the file's identity (device, inode, size, modification time) at
// most once per check interval and makes the library load the file again
// when it changed. If something else changes TZ later, Pin() lets go.
//
// The process-wide instance watches "/etc/localtime" every second; tests
// make their own on another file and interval.
//
// Threads: Pin() serialises itself, but setting TZ is a change of the
// environment, which the C library does not guard against concurrent
// getenv calls of other threads. The data layer runs on one thread (the
// user-interface thread), and the first pin happens at the first timestamp
// it reads.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace kura {

class TLocalZone {
 public:
  TLocalZone(std::string zoneFile, std::chrono::nanoseconds checkInterval);

  // The process-wide instance for the system's zone file.
  static TLocalZone& System();

  // Pins TZ on the first call and follows changes of the zone file.
  void Pin();
  // True while TZ is the value this instance set.
  bool Pinned() const { return FPinned.load(std::memory_order_relaxed); }
  // Changes whenever the zone this instance watches may have changed (the
  // file was replaced, or TZ was taken over), so that what was derived
  // from the old zone (TLocalDayOffsets) is measured again.
  uint64_t Generation() const { return FGeneration.load(std::memory_order_relaxed); }

 private:
  struct TIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TIdentity&) const = default;
  };

  TIdentity Identity() const;
  void PinFirst();
  void FollowChange();
  static int64_t NowNs();

  const std::string FZoneFile;
  const std::string FValue;  // ":" + the zone file
  const std::chrono::nanoseconds FCheckInterval;
  std::mutex FMutex;
  std::atomic<bool> FDecided = false;
  std::atomic<bool> FPinned = false;
  std::atomic<int64_t> FNextCheckNs = 0;
  std::atomic<uint64_t> FGeneration = 0;
  TIdentity FIdentity;  // guarded by FMutex
};

}  // namespace kura
