// TKuraIndexBuilder: adds an index to a table that already holds records
// and builds its tree from them.
//
// Steps: the definition is added (TKuraIndexFile::AddSecondaryIndex, with
// its errors; nothing is built when it is refused); then every live record,
// in physical order as the caller's record source yields them, has its key
// inserted. A duplicate in a unique index (9729) asks the violation
// handler: true drops the record from the build and lists it for the
// caller to delete from the table (key violations suppressed, or the
// user's data-lost answer); false, no handler, or any other error abandons
// the build: the new tree's pages are freed and the definition removed
// before the error goes on, so the index file is as it was (bar freed
// pages on the free chain).
//
// The copy of the index file to a backup before the build and its restore
// belong to the table manager, which owns the files.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/index/TKuraIndexFile.h"

namespace kura {

class TKuraIndexBuilder {
 public:
  using TRecordVisitor =
      std::function<void(uint32_t recordNumber, std::span<const uint8_t> record)>;
  // Calls the visitor for every live record, in physical order.
  using TRecordSource = std::function<void(const TRecordVisitor&)>;
  using TViolationHandler = std::function<bool(uint32_t recordNumber)>;
  // Percent done, in steps of the progress step.
  using TProgress = std::function<void(int percent)>;

  explicit TKuraIndexBuilder(TKuraIndexFile& file) : FFile(file) {}

  TViolationHandler OnKeyViolation;
  TProgress OnProgress;
  int ProgressStep = 10;

  // Adds and builds a secondary index; returns its slot.
  size_t AddSecondaryIndex(const TKuraIndexDefinition& definition, const TRecordSource& records,
                           uint32_t recordCount);
  // Builds the (empty) tree of `slot`.
  void BuildIndex(size_t slot, const TRecordSource& records, uint32_t recordCount);
  // Records left out of the last build, for the caller to delete.
  const std::vector<uint32_t>& DroppedRecords() const { return FDropped; }

 private:
  void InsertRecord(size_t slot, uint32_t recordNumber, std::span<const uint8_t> record);
  void Report(uint32_t done, uint32_t total);

  TKuraIndexFile& FFile;
  std::vector<uint32_t> FDropped;
  int FLastPercent = 0;
};

}  // namespace kura
