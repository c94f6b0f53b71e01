#include "engine/locks/TKuraChangeDetector.h"

namespace kura {

TKuraChangeDetector::TKuraChangeDetector(TKuraDataFileHeader& data, TKuraIndexFileHeader* index,
                                         TKuraBlobFileHeader* blob,
                                         std::function<void()> dropCaches)
    : FData(data), FIndex(index), FBlob(blob), FDropCaches(std::move(dropCaches)) {}

bool TKuraChangeDetector::HasChanged() {
  return FData.CheckForChanges();
}

bool TKuraChangeDetector::PerformChangeDetection() {
  TKuraDataFileHeader::THeaderBytes bytes;
  if (!FData.CheckForChanges(bytes)) return false;
  // Caches first: should a header read fail, nothing stale survives. The
  // data header is the one just read (step 2 takes step 1's bytes).
  if (FDropCaches) FDropCaches();
  FData.AdoptHeader(bytes);
  if (FIndex != nullptr) FIndex->ReadHeader();
  if (FBlob != nullptr) FBlob->ReadHeader();
  ++FChangesDetected;
  return true;
}

}  // namespace kura
