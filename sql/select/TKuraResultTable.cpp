#include "sql/select/TKuraResultTable.h"

#include <algorithm>

#include "engine/cursor/TKuraCursor.h"
#include "engine/cursor/TKuraTableGenerations.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/index/TKuraKeyLayout.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableCreateParams.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/ddl/TKuraSqlTempDatabase.h"

namespace kura {

TKuraResultTable::TKuraResultTable(TKuraDatabaseManager& database) : FDatabase(database) {}

TKuraResultTable::~TKuraResultTable() {
  Close();
}

namespace {

// Bytes a record of these fields takes at least (the slot prefix and each
// field's declared width with its null indicator).
uint64_t EstimatedRecordLength(const std::vector<TKuraFieldDefinition>& fields) {
  uint64_t length = TKuraRecord::FieldsOffset;
  for (const TKuraFieldDefinition& field : fields)
    length += 1 + std::max<uint64_t>(field.Length, 8);
  return length;
}

// The ordering index as the primary index, with the smallest index page
// that holds three of its keys; false when no page size does.
bool UseOrderingIndex(TKuraTableCreateParams& params, const TKuraIndexDefinition& ordering) {
  const uint32_t keySize = TKuraKeyLayout::ComputeKeySize(ordering, params.Fields);
  if (keySize == 0 || keySize > TKuraKeyLayout::MaxKeySize) return false;
  const uint32_t needed = 3 * (keySize + 8) + TKuraKeyLayout::PageHeaderSize;
  for (const int32_t page : {4096, 8192, 16384}) {
    if (uint32_t(page) < needed) continue;
    params.Primary = ordering;
    params.IndexPageSize = std::max(params.IndexPageSize, page);
    return true;
  }
  return false;
}

}  // namespace

void TKuraResultTable::Create(std::vector<TKuraFieldDefinition> fields, const std::string& intoName,
                              uint32_t localeID, uint64_t expectedRows,
                              const std::optional<TKuraIndexDefinition>& ordering) {
  Close();
  FTemporary = intoName.empty();
  TKuraDatabaseManager* database = nullptr;
  const bool inMemory = FTemporary && !FDatabase.InMemory() &&
                        expectedRows * EstimatedRecordLength(fields) <= MemoryLimit;
  if (inMemory) {
    OpenMemoryDatabase();
    database = FMemory;
    FTableName = FMemory->GetTempTableName();
    const std::string& extension = FMemory->Extensions().DataTemp;
    if (FTableName.ends_with(extension)) FTableName.erase(FTableName.size() - extension.size());
  } else if (FTemporary) {
    FTemp = std::make_unique<TKuraSqlTempDatabase>(FDatabase);
    database = &FTemp->Database();
    FTableName = FTemp->TempName();
  } else {
    FTarget = std::make_unique<TKuraSqlTarget>(FDatabase, intoName);
    database = &FTarget->Database();
    FTableName = FTarget->TableName();
  }
  FResultDatabase = database;
  TKuraTableCreateParams params;
  params.LocaleID = localeID;
  params.Temporary = FTemporary;
  params.Overwrite = true;
  for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNum = int16_t(i + 1);
  params.Fields = std::move(fields);
  if (ordering) UseOrderingIndex(params, *ordering);
  database->CreateTable(FTableName, std::move(params));
  TKuraCursorOptions options;
  options.Exclusive = true;
  options.ResultSet = true;
  options.Temporary = FTemporary;
  options.SuppressTriggers = true;
  FCursor = std::make_unique<TKuraCursor>(*database, FTableName, options);
  FCursor->OpenCursor();
  FRecord = FCursor->NewRecordBuffer();
  if (FTemporary) SizeBuffers(expectedRows);
  PrepareDirectKeys();
}

void TKuraResultTable::OpenMemoryDatabase() {
  FMemory = &FDatabase.Session().OpenDatabase(TKuraDatabaseManager::MemoryName, "Temp", false);
}

void TKuraResultTable::CloseMemoryDatabase() noexcept {
  if (FMemory == nullptr) return;
  try {
    FMemory->Session().CloseDatabase(*FMemory);
  } catch (...) {  // closing an in-memory database has nothing to lose
  }
  FMemory = nullptr;
}

// The result table is ours alone: its buffers may hold all of it.
void TKuraResultTable::SizeBuffers(uint64_t expectedRows) {
  TKuraTableManager& table = FCursor->TableManager();
  const uint64_t bytes = expectedRows * table.DataFile().RecordSize();
  const uint64_t size = std::clamp<uint64_t>(bytes, 32768, BufferLimit);
  table.DataFile().SetBufferSettings(size,
                                     uint32_t(std::min<uint64_t>(expectedRows + 64, 1u << 20)));
}

// Without blob columns the rows go straight into the data file, which
// the exclusive result table allows (with their keys, see
// PrepareDirectKeys); a table with blobs takes the cursor's path for its
// blob blocks.
void TKuraResultTable::Append(const TKuraResultRow& row) {
  TKuraCursor& cursor = *FCursor;
  const TKuraRecordFields& fields = cursor.Fields();
  const bool direct = fields.BlobFields().empty();
  if (direct) {
    std::fill(FRecord.begin(), FRecord.end(), uint8_t(0));
  } else {
    cursor.InitRecord(FRecord);
  }
  for (size_t pos = 1; pos <= fields.FieldCount() && pos <= row.size(); ++pos) {
    const TKuraFieldDefinition& def = fields.Field(pos);
    const TKuraValue& value = row[pos - 1];
    if (def.DataType == dtBlob) {
      if (value.IsNull || value.Bytes.empty()) continue;
      cursor.OpenBlob(pos, FRecord, 2);
      cursor.PutBlob(
          pos, FRecord, 0,
          std::span(reinterpret_cast<const uint8_t*>(value.Bytes.data()), value.Bytes.size()));
      continue;
    }
    if (value.IsNull) {
      fields.PutNull(FRecord, pos);
      continue;
    }
    if (value.DataType == def.DataType && value.SubType == def.SubType) {
      fields.PutField(FRecord, pos, value, true);
      continue;
    }
    TKuraValue converted;
    if (KuraConvertColumnValue(value, def.DataType, def.SubType, converted)) {
      fields.PutField(FRecord, pos, converted, true);
    } else {
      fields.PutNull(FRecord, pos);
    }
  }
  if (!direct) {
    cursor.AppendRecord(FRecord);
    cursor.FreeAllBlobs();
    return;
  }
  const uint32_t n = cursor.TableManager().DataFile().InsertRecord(FRecord);
  FDirectRows = true;
  if (!FPrimary) {
    FPendingIndexes = true;
    return;
  }
  FPrimaryKeys->GetKeyValues(FRecord, FKey.data());
  FPrimary->InsertKey(FKey.data(), int32_t(n));
}

// A table whose only index is its primary one gets each row's key as the
// row is written (the record image is at hand, and the keys come in index
// order); any other index is built in Finish from the records.
void TKuraResultTable::PrepareDirectKeys() {
  TKuraIndexFile& index = FCursor->TableManager().IndexFile();
  const bool primaryOnly = index.IndexCount() == 0 &&
                           index.GetIndexDefinition(TKuraIndexFile::TextSlot).KeyFieldCount == 0;
  if (!primaryOnly) return;
  FPrimary = std::make_unique<TKuraIndexTree>(index, 0);
  FPrimaryKeys = std::make_unique<TKuraKeyBuilder>(index.Layout(0));
  FKey.assign(index.Layout(0).KeySize(), 0);
}

void TKuraResultTable::Finish() {
  if (FDirectRows) {
    TKuraTableManager& table = FCursor->TableManager();
    if (FPendingIndexes) TKuraIndexRebuilder(table).Rebuild();
    if (!FTemporary) table.FlushBuffers(true, false);
    TKuraTableGenerations::Bump(table);
    FCursor->ForceRefresh();
    FDirectRows = false;
    FPendingIndexes = false;
  }
  FCursor->SetIndexPos(0);
  FCursor->SetToBegin();
}

void TKuraResultTable::Close() {
  if (FCursor) {
    try {
      FCursor->CloseCursor(FTemporary);
    } catch (...) {  // the result goes away whatever its files say
    }
    FCursor.reset();
    if (FTemporary && FResultDatabase != nullptr) {
      try {
        FResultDatabase->DeleteTable(FTableName);
      } catch (...) {  // a file another process still holds stays behind
      }
    }
  }
  FPrimary.reset();
  FPrimaryKeys.reset();
  FDirectRows = false;
  FPendingIndexes = false;
  FTarget.reset();
  FTemp.reset();
  CloseMemoryDatabase();
  FResultDatabase = nullptr;
}

}  // namespace kura
