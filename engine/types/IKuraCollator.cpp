#include "engine/types/IKuraCollator.h"

#include <map>
#include <mutex>

#include "engine/types/TKuraByteCollator.h"
#include "engine/types/TKuraIcuCollator.h"

namespace kura {
namespace {

// Collators are opened once per locale and live for the process. A locale
// that failed to open is remembered as null so it is not retried each time.
struct TCollatorCache {
  std::mutex Lock;
  std::map<uint32_t, std::shared_ptr<const IKuraCollator>> Collators;
};

TCollatorCache& Cache() {
  static TCollatorCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const IKuraCollator> KuraCollatorForLocale(uint32_t localeID) {
  TCollatorCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  auto found = cache.Collators.find(localeID);
  if (found != cache.Collators.end()) return found->second;
  std::shared_ptr<const IKuraCollator> collator;
  if (localeID == 0) {
    collator = std::make_shared<TKuraByteCollator>();
  } else {
    collator = TKuraIcuCollator::Open(localeID);
  }
  cache.Collators.emplace(localeID, collator);
  return collator;
}

bool KuraIsLocaleAvailable(uint32_t localeID) {
  return KuraCollatorForLocale(localeID) != nullptr;
}

}  // namespace kura
