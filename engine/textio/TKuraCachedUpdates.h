// TKuraCachedUpdates: moves a table's records into a cache table and the
// cache's changes back, through the table stream.
//
//   PopulateCachedUpdates(source, cache)
//     1. the cache cursor's cached-updates flag off;
//     2. the source cursor's records saved in stream mode 1 (the records it
//        shows, each with its physical number, record ID and hash);
//     3. the cache table emptied, the stream loaded into it in mode 1: each
//        slot remembers its source record number and keeps the hash it had
//        in the source, which is what a later apply checks against;
//     4. the source's last auto-increment value copied to the cache, so
//        records new to the cache number on from the source's;
//     5. the flag on again and the cache cursor refreshed.
//     On failure the flag is put back as it was and the error goes on.
//
//   ApplyCachedUpdatesToCursor(cache, destination, sendErrors)
//     only for a cache cursor in cached-updates mode: its changed slots
//     saved in mode 2 and loaded into the destination in mode 2. With
//     sendErrors each failing change is offered to OnCacheError (fail,
//     abort with EKuraAbort, retry); without it the first error goes on.
//     Returns the number of changes written. The changes may also go to
//     another sink than a cursor over the destination (one that looks at
//     each change before passing it on, say).
#pragma once

#include <cstdint>

#include "engine/cursor/TKuraCursor.h"
#include "engine/textio/TKuraTableStream.h"

namespace kura {

class TKuraCachedUpdates {
 public:
  static void PopulateCachedUpdates(TKuraCursor& source, TKuraCursor& cache);
  static int64_t ApplyCachedUpdatesToCursor(TKuraCursor& cache, TKuraCursor& destination,
                                            bool sendErrors,
                                            const TKuraCacheErrorHandler& onCacheError = {});
  static int64_t ApplyCachedUpdatesToCursor(TKuraCursor& cache, IKuraRecordSink& destination,
                                            bool sendErrors,
                                            const TKuraCacheErrorHandler& onCacheError = {});
};

}  // namespace kura
