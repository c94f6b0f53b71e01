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
  if (!HasChanged()) return false;
  // Caches first: should a header read fail, nothing stale survives.
  if (FDropCaches) FDropCaches();
  FData.ReadHeader();
  if (FIndex != nullptr) FIndex->ReadHeader();
  if (FBlob != nullptr) FBlob->ReadHeader();
  ++FChangesDetected;
  return true;
}

}  // namespace kura
