#include "data/framework/TLocalZone.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

namespace kura {

TLocalZone::TLocalZone(std::string zoneFile, std::chrono::nanoseconds checkInterval)
    : FZoneFile(std::move(zoneFile)), FValue(":" + FZoneFile), FCheckInterval(checkInterval) {}

TLocalZone& TLocalZone::System() {
  static TLocalZone zone("/etc/localtime", std::chrono::seconds(1));
  return zone;
}

int64_t TLocalZone::NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A missing file has an identity too (all zero), so its coming back is a
// change like any other.
TLocalZone::TIdentity TLocalZone::Identity() const {
  struct stat info {};
  if (stat(FZoneFile.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino, info.st_size,
          int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The common case (pinned and not yet due for a check) reads two flags
// and the coarse clock.
void TLocalZone::Pin() {
  constexpr auto relaxed = std::memory_order_relaxed;
  if (FDecided.load(std::memory_order_acquire)) {
    if (!FPinned.load(relaxed) || NowNs() < FNextCheckNs.load(relaxed)) return;
  }
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FDecided.load(relaxed)) {
    PinFirst();
    FDecided.store(true, std::memory_order_release);
  } else if (FPinned.load(relaxed)) {
    FollowChange();
  }
}

void TLocalZone::PinFirst() {
  if (std::getenv("TZ") != nullptr) return;
  FIdentity = Identity();
  setenv("TZ", FValue.c_str(), 1);
  tzset();
  FPinned.store(true, std::memory_order_relaxed);
  FNextCheckNs.store(NowNs() + FCheckInterval.count(), std::memory_order_relaxed);
}

// The library loads a zone again only when TZ names another one than at
// its last tzset, so TZ passes through a rule of its own ("UTC0") first.
void TLocalZone::FollowChange() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr || FValue != tz) {
    FPinned.store(false, std::memory_order_relaxed);  // someone else decides the zone now
    FGeneration.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  FNextCheckNs.store(NowNs() + FCheckInterval.count(), std::memory_order_relaxed);
  const TIdentity identity = Identity();
  if (identity == FIdentity) return;
  FIdentity = identity;
  setenv("TZ", "UTC0", 1);
  tzset();
  setenv("TZ", FValue.c_str(), 1);
  tzset();
  FGeneration.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kura
