/*
 * Fills a cache table from a source cursor and sends the cache's changes back, both through
 * TKuraTableStream. Populating saves the source's visible records in mode 1, empties the cache,
 * loads them in, and copies the source's last auto-increment value. Applying saves the cache's
 * changed slots in mode 2 and loads them into a destination sink.
 */
#include "engine/textio/TKuraCachedUpdates.h"

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/textio/TKuraCursorRecords.h"

namespace kura {

void TKuraCachedUpdates::PopulateCachedUpdates(TKuraCursor& source, TKuraCursor& cache) {
  const bool wasCaching = cache.CachedUpdates();
  // The caching flag is off while the cache is filled. Any exception restores the earlier value
  // before rethrowing, and success always leaves it on.
  cache.SetCachedUpdates(false);
  try {
    TKuraTableStream stream(source.DatabaseManager().Signature());
    TKuraCursorRecords from(source), to(cache);
    const std::vector<uint8_t> bytes = stream.SaveToStream(from, 1);
    // The stream bytes are produced before the cache is emptied, so the source has been fully read
    // first.
    cache.TableManager().EmptyTable();
    cache.ForceRefresh();
    stream.LoadFromStream(to, bytes, 1);
    TKuraDataFile& data = cache.TableManager().DataFile();
    data.SetLastAutoIncID(source.TableManager().DataFile().GetLastAutoIncID());
    cache.TableManager().FlushBuffers(true, false);
  } catch (...) {
    cache.SetCachedUpdates(wasCaching);
    throw;
  }
  cache.SetCachedUpdates(true);
  cache.ForceRefresh();
}

int64_t TKuraCachedUpdates::ApplyCachedUpdatesToCursor(TKuraCursor& cache, TKuraCursor& destination,
                                                       bool sendErrors,
                                                       const TKuraCacheErrorHandler& onCacheError) {
  TKuraCursorRecords to(destination);
  return ApplyCachedUpdatesToCursor(cache, to, sendErrors, onCacheError);
}

int64_t TKuraCachedUpdates::ApplyCachedUpdatesToCursor(TKuraCursor& cache,
                                                       IKuraRecordSink& destination,
                                                       bool sendErrors,
                                                       const TKuraCacheErrorHandler& onCacheError) {
  // A cursor not in cached-updates mode applies nothing and returns 0.
  if (!cache.CachedUpdates()) return 0;
  TKuraTableStream stream(cache.DatabaseManager().Signature());
  // Without sendErrors no handler is installed, so the first failing change propagates.
  if (sendErrors) stream.SetOnCacheError(onCacheError);
  TKuraCursorRecords from(cache);
  const std::vector<uint8_t> bytes = stream.SaveToStream(from, 2);
  return stream.LoadFromStream(destination, bytes, 2);
}

}  // namespace kura
