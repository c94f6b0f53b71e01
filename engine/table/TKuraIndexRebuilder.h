// TKuraIndexRebuilder: every index tree of an open table (the full-text
// index "Sys Text" in slot 31 too) dropped and filled again from the live
// records, in physical record order. Used by repair, and by the
// maintenance operations on the new table they have filled.
//
// Keys of one record:
//   slot 0..IndexCount   the index's key image of the record
//   slot 31              one key per distinct word of each full-text field
//                        (string fields, memo blobs), with the table's
//                        full-text parameters (TKuraTextIndexer)
//
// A record whose keys cannot all be added (a duplicate in a unique index)
// has the keys already added taken out again; then OnViolation decides:
// true deletes the record (its blobs truncated, its slot freed), false or
// no handler lets the error go on.
//
// Dropping an unreadable tree abandons its pages (root set to 0); they are
// not reused until the table is optimized.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraIndexRebuilder {
 public:
  using TViolation = std::function<bool(uint32_t recordNumber, const EKuraEngineError& error)>;

  explicit TKuraIndexRebuilder(TKuraTableManager& table);

  TViolation OnViolation;
  std::function<void(uint64_t done, uint64_t total)> OnProgress;

  void Rebuild();
  // The full-text keys of a live record (empty without a full-text index).
  std::vector<std::vector<uint8_t>> TextKeys(uint32_t recordNumber, std::span<uint8_t> record);
  bool HasTextIndex() const;

 private:
  void DropTrees();
  void InsertKeys(uint32_t recordNumber, std::span<uint8_t> record);
  void RemoveKeys(const std::vector<std::pair<size_t, std::vector<uint8_t>>>& keys);
  void DeleteRecord(uint32_t recordNumber, std::span<const uint8_t> record);
  std::string FieldText(uint32_t recordNumber, std::span<uint8_t> record, size_t pos);

  TKuraTableManager& FTable;
  std::unique_ptr<TKuraTextIndexer> FIndexer;
};

}  // namespace kura
