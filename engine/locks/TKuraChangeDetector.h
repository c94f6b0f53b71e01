// TKuraChangeDetector: change detection through the header update stamps.
//
// Every header write advances that header's UpdateStamp, and a writer
// always writes the data header when it writes the index or blob header,
// so the data header's stamp covers all three files. Detecting a change:
//
//   1. re-read the data header from disk (one read of the whole header);
//      its stamp equal to the cached header's stamp: nothing changed, stop;
//   2. drop the cached records, take the bytes of step 1 as the header;
//   3. re-read the index header (when there is one), drop the cached pages;
//   4. re-read the blob header (tables with blob fields), drop the blocks.
//
// The caches are the table's buffered files, which this layer does not
// know: the owner passes one callback that drops them all. The headers are
// not owned and must outlive the detector. Not thread-safe (the table
// manager serialises its callers).
#pragma once

#include <functional>

#include "engine/format/TKuraBlobFileHeader.h"
#include "engine/format/TKuraDataFileHeader.h"
#include "engine/format/TKuraIndexFileHeader.h"
#include "engine/locks/IKuraChangeDetection.h"

namespace kura {

class TKuraChangeDetector : public IKuraChangeDetection {
 public:
  TKuraChangeDetector(TKuraDataFileHeader& data, TKuraIndexFileHeader* index,
                      TKuraBlobFileHeader* blob, std::function<void()> dropCaches);

  // Step 1 alone: whether the stamp on disk differs from the cached one.
  bool HasChanged();
  bool PerformChangeDetection() override;
  // Changes noticed so far (diagnostics).
  uint32_t ChangesDetected() const { return FChangesDetected; }

 private:
  TKuraDataFileHeader& FData;
  TKuraIndexFileHeader* FIndex;
  TKuraBlobFileHeader* FBlob;
  std::function<void()> FDropCaches;
  uint32_t FChangesDetected = 0;
};

}  // namespace kura
