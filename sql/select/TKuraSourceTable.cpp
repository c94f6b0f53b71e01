#include "sql/select/TKuraSourceTable.h"

#include <algorithm>
#include <cstring>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/filter/TKuraRecordExprRecord.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/ddl/TKuraSqlTarget.h"

namespace kura {

TKuraSourceTable::TKuraSourceTable(std::string tableName, std::string aliasName,
                                   TKuraJoinType joinType)
    : FTableName(std::move(tableName)), FAliasName(std::move(aliasName)), FJoinType(joinType) {}

TKuraSourceTable::~TKuraSourceTable() {
  Close();
}

void TKuraSourceTable::Open(TKuraDatabaseManager& database) {
  FTarget = std::make_unique<TKuraSqlTarget>(database, FTableName);
  TKuraCursorOptions options;
  options.SourceTable = true;
  FCursor = std::make_unique<TKuraCursor>(FTarget->Database(), FTarget->TableName(), options);
  try {
    FCursor->OpenCursor();
  } catch (...) {
    FCursor.reset();
    throw;
  }
  TKuraTableManager& table = FCursor->TableManager();
  if (table.BlobFile() != nullptr) {
    FBlobs = std::make_unique<TKuraRecordBlobs>(table.DataFile(), *table.BlobFile());
  }
  FValues = std::make_unique<TKuraRecordExprRecord>(Fields(), LocaleID(), FBlobs.get());
  FStream = FCursor->NewRecordBuffer();
  FNullRow.assign(FStream.size(), 0);
  SetCurrent(FStream, 0, false);
}

void TKuraSourceTable::Close() {
  FValues.reset();
  FBlobs.reset();
  FCurrent = {};
  FRun.Clear();
  FRows.clear();
  FRowNumbers.clear();
  if (FCursor) {
    try {
      FCursor->CloseCursor();
    } catch (...) {  // a close failure must not hide the statement's own error
    }
    FCursor.reset();
  }
  FTarget.reset();
}

const TKuraRecordFields& TKuraSourceTable::Fields() const {
  return FCursor->Fields();
}

uint32_t TKuraSourceTable::LocaleID() const {
  return FCursor->TableManager().DataFile().FileHeader().GetLocaleID();
}

void TKuraSourceTable::Load() {
  FRows.clear();
  FRowNumbers.clear();
  SetToBegin();
  while (ReadNext()) {
    FRows.emplace_back(FCurrent.begin(), FCurrent.end());
    FRowNumbers.push_back(FCurrentNumber);
  }
}

void TKuraSourceTable::LoadRange(uint8_t indexPos, const TKuraCursorRange* range) {
  FRows.clear();
  FRowNumbers.clear();
  if (range == nullptr) return;
  SetKeyRange(indexPos, *range);
  Load();
  if (std::is_sorted(FRowNumbers.begin(), FRowNumbers.end())) return;
  std::vector<size_t> order(FRows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return FRowNumbers[a] < FRowNumbers[b]; });
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint32_t> numbers;
  rows.reserve(order.size());
  numbers.reserve(order.size());
  for (size_t i : order) {
    rows.push_back(std::move(FRows[i]));
    numbers.push_back(FRowNumbers[i]);
  }
  FRows = std::move(rows);
  FRowNumbers = std::move(numbers);
}

void TKuraSourceTable::SelectLoaded(size_t i) {
  SetCurrent(FRows[i], FRowNumbers[i], false);
}

void TKuraSourceTable::SetKeyRange(uint8_t indexPos, const TKuraCursorRange& range) {
  FCursor->SetIndexPos(indexPos);
  FCursor->SetRange(range);
  FKeyRange = true;
}

void TKuraSourceTable::ClearKeyRange() {
  if (!FKeyRange) return;
  FCursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  FKeyRange = false;
}

// Reading ahead pays when the records read lie close together: always
// for a whole table, for a set of candidates when it holds at least one
// record in eight.
void TKuraSourceTable::SetToBegin() {
  FNextSlot = 1;
  KeepCurrentOutsideRun();
  FRun.Clear();
  FCandidates = FCursor->FilterBitmap();
  FReadAhead = true;
  if (FCandidates != nullptr) {
    const uint64_t used = FCursor->TableManager().DataFile().PhysicalRecordsUsed();
    FReadAhead = uint64_t(FCandidates->TotalBitsSet()) * 8 >= used;
  } else if (FKeyRange) {
    FCursor->SetToBegin();
  }
}

uint32_t TKuraSourceTable::NextSlot(uint32_t used) const {
  if (FCandidates == nullptr) return FNextSlot <= used ? FNextSlot : 0;
  uint32_t n = FNextSlot - 1;
  if (!FCandidates->NextBitSet(n) || n > used) return 0;
  return n;
}

bool TKuraSourceTable::ReadNextInRange() {
  if (FCursor->GetNextRecord(FStream) != 0) return false;
  SetCurrent(FStream, FCursor->PhysicalRecordNumber(), false);
  return true;
}

// Slots in physical order straight from the data file (what the cursor's
// physical navigation shows, without its per-record change checks); a
// miss reads the data file's read-ahead share of its buffers in one call.
// A read of every slot (no set of candidates) takes runs of uncached slots
// past the cache instead (TKuraScanRun), each slot read where it lies.
bool TKuraSourceTable::ReadNext() {
  if (FKeyRange && FCandidates == nullptr) return ReadNextInRange();
  TKuraDataFile& data = FCursor->TableManager().DataFile();
  const uint32_t used = data.PhysicalRecordsUsed();
  for (uint32_t slot = NextSlot(used); slot != 0; slot = NextSlot(used)) {
    const std::span<const uint8_t> image = ReadSlot(data, slot);
    FNextSlot = slot + 1;
    if (image[TKuraRecord::StatusOffset] != KuraRecordFree) {
      SetCurrent(image, slot, false);
      return true;
    }
  }
  return false;
}

// A slot the run serves is read where it lies; any other through the
// cache, with the read-ahead count raised to the data file's read-ahead
// share for that read alone (the run reads no block through the cache, so
// the count matters to the cache read only).
std::span<const uint8_t> TKuraSourceTable::ReadSlot(TKuraDataFile& data, uint32_t slot) {
  if (FCandidates == nullptr) {
    const std::span<const uint8_t> inRun = FRun.Slot(data, slot);
    if (inRun.size() >= TKuraRecord::FieldsOffset) return inRun;
  }
  const uint32_t readAhead = data.GetReadAheadCount(nullptr);
  if (FReadAhead) data.SetReadAheadCount(std::max(readAhead, data.GetReadAheadBufferCount()));
  try {
    data.ReadRecord(slot, FStream, FReadAhead);
  } catch (...) {
    data.SetReadAheadCount(readAhead);
    throw;
  }
  data.SetReadAheadCount(readAhead);
  return FStream;
}

int32_t TKuraSourceTable::RecordCount() const {
  return FCursor->GetRecordCount();
}

// The current row may lie in the run, whose bytes are about to be freed:
// it moves to FStream, so it stays as read (what a copy of the slot gave).
void TKuraSourceTable::KeepCurrentOutsideRun() {
  if (FCurrent.empty() || !FRun.Owns(FCurrent.data())) return;
  const size_t size = std::min(FCurrent.size(), FStream.size());
  std::memmove(FStream.data(), FCurrent.data(), size);
  SetCurrent(FStream, FCurrentNumber, FIsNull);
}

void TKuraSourceTable::SetNullRow() {
  SetCurrent(FNullRow, 0, true);
}

void TKuraSourceTable::SetCurrent(std::span<const uint8_t> image, uint32_t number, bool isNull) {
  FCurrent = image;
  FCurrentNumber = number;
  FIsNull = isNull;
  if (FValues) FValues->SetRecord(FCurrent, FCurrentNumber);
}

}  // namespace kura
