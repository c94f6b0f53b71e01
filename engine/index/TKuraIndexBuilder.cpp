/*
 * Adds a secondary index and fills its tree by inserting the key of each record the caller's
 * source yields, one record at a time. Duplicate keys may be passed to the violation handler,
 * which can have the record left out and listed in DroppedRecords. Any error that escapes drops
 * the half-built tree, and AddSecondaryIndex also removes the definition. Progress is reported in
 * whole steps of ProgressStep percent.
 */
#include "engine/index/TKuraIndexBuilder.h"

#include <algorithm>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"

namespace kura {

size_t TKuraIndexBuilder::AddSecondaryIndex(const TKuraIndexDefinition& definition,
                                            const TRecordSource& records, uint32_t recordCount) {
  const size_t slot = FFile.AddSecondaryIndex(definition);
  try {
    BuildIndex(slot, records, recordCount);
  } catch (...) {
    // BuildIndex has already dropped the tree's pages; only the definition is left to remove.
    FFile.DeleteIndex(slot);
    throw;
  }
  return slot;
}

void TKuraIndexBuilder::BuildIndex(size_t slot, const TRecordSource& records,
                                   uint32_t recordCount) {
  // The list and the progress mark cover only the current build.
  FDropped.clear();
  FLastPercent = 0;
  uint32_t done = 0;
  try {
    records([&](uint32_t recordNumber, std::span<const uint8_t> record) {
      InsertRecord(slot, recordNumber, record);
      Report(++done, recordCount);
    });
  } catch (...) {
    // Every page the partial tree holds is returned before the error goes on.
    TKuraIndexTree(FFile, slot).DropTree();
    throw;
  }
}

void TKuraIndexBuilder::InsertRecord(size_t slot, uint32_t recordNumber,
                                     std::span<const uint8_t> record) {
  TKuraIndexTree tree(FFile, slot);
  // The key is built from the record with the slot's current layout.
  const std::vector<uint8_t> key = TKuraKeyBuilder(tree.Layout()).GetKeyValues(record);
  try {
    tree.InsertKey(key.data(), int32_t(recordNumber));
  } catch (const EKuraEngineError& e) {
    // Only a key violation that a handler accepts (returns true) is swallowed; every other error,
    // or a refusal, goes on.
    if (e.ErrorCode() != KURA_KEYVIOL || !OnKeyViolation || !OnKeyViolation(recordNumber)) throw;
    FDropped.push_back(recordNumber);
  }
}

void TKuraIndexBuilder::Report(uint32_t done, uint32_t total) {
  if (!OnProgress || total == 0 || ProgressStep <= 0) return;
  // done is clamped to total, and the product is taken in 64 bits so that done times 100 cannot
  // overflow.
  const int percent = int(uint64_t(std::min(done, total)) * 100 / total);
  if (percent >= FLastPercent + ProgressStep) {
    // Rounded down to a whole step: with step 10 and 27%, 20 is reported, and the next call comes
    // at 30% or more.
    FLastPercent = percent - percent % ProgressStep;
    OnProgress(FLastPercent);
  }
}

}  // namespace kura
