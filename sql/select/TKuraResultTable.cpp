#include "sql/select/TKuraResultTable.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/crypto/KuraMD5Lanes.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/cursor/TKuraTableGenerations.h"
#include "engine/index/TKuraBulkLoader.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/index/TKuraKeyLayout.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableCreateParams.h"
#include "engine/types/KuraValueCodec.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/ddl/TKuraSqlTempDatabase.h"
#include "sql/select/TKuraImageRows.h"
#include "sql/select/TKuraResultSpill.h"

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

// The smallest index page that holds three keys of `index` (at least
// `pageSize`), 0 when no page size does.
int32_t PageSizeFor(const TKuraIndexDefinition& index, const TKuraTableCreateParams& params) {
  const uint32_t keySize = TKuraKeyLayout::ComputeKeySize(index, params.Fields);
  if (keySize == 0 || keySize > TKuraKeyLayout::MaxKeySize) return 0;
  const uint32_t needed = 3 * (keySize + 8) + TKuraKeyLayout::PageHeaderSize;
  for (const int32_t page : {4096, 8192, 16384}) {
    if (uint32_t(page) >= needed) return std::max(params.IndexPageSize, page);
  }
  return 0;
}

// The caller's indexes that fit a page, with the page size they need.
void UseIndexes(TKuraTableCreateParams& params, const TKuraResultIndexes& indexes) {
  if (indexes.Primary) {
    if (const int32_t page = PageSizeFor(*indexes.Primary, params)) {
      params.Primary = *indexes.Primary;
      params.IndexPageSize = page;
    }
  }
  for (const TKuraIndexDefinition& index : indexes.Secondary) {
    const int32_t page = PageSizeFor(index, params);
    if (page == 0) continue;
    params.Secondary.push_back(index);
    params.IndexPageSize = page;
  }
}

// Records per block write.
constexpr uint32_t kBlockBytes = 256 * 1024;

// Whether every key field of `layout` is the record ID (a non-unique
// key's suffix is the record ID too): such a key is a function of the
// record ID alone.
bool KeyedOnRecordID(const TKuraKeyLayout& layout) {
  const std::vector<TKuraKeyField>& fields = layout.Fields();
  return !fields.empty() && std::all_of(fields.begin(), fields.end(), [](const TKuraKeyField& f) {
    return f.FieldNumber == -1;
  });
}

}  // namespace

TKuraDatabaseManager& TKuraResultTable::TargetDatabase(const std::string& intoName, bool inMemory) {
  if (inMemory) {
    OpenMemoryDatabase();
    FTableName = FMemory->GetTempTableName();
    const std::string& extension = FMemory->Extensions().DataTemp;
    if (FTableName.ends_with(extension)) FTableName.erase(FTableName.size() - extension.size());
    return *FMemory;
  }
  if (FTemporary) {
    FTemp = std::make_unique<TKuraSqlTempDatabase>(FDatabase);
    FTableName = FTemp->TempName();
    return FTemp->Database();
  }
  FTarget = std::make_unique<TKuraSqlTarget>(FDatabase, intoName);
  FTableName = FTarget->TableName();
  return FTarget->Database();
}

void TKuraResultTable::Create(std::vector<TKuraFieldDefinition> fields, const std::string& intoName,
                              uint32_t localeID, uint64_t expectedRows,
                              const TKuraResultIndexes& indexes) {
  Close();
  FTemporary = intoName.empty();
  const bool inMemory = FTemporary && !FKeepOnDisk && !FDatabase.InMemory() &&
                        expectedRows * EstimatedRecordLength(fields) <= MemoryLimit;
  TKuraDatabaseManager& database = TargetDatabase(intoName, inMemory);
  FResultDatabase = &database;
  TKuraTableCreateParams params;
  params.LocaleID = localeID;
  params.Temporary = FTemporary;
  params.Overwrite = true;
  for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNum = int16_t(i + 1);
  params.Fields = std::move(fields);
  UseIndexes(params, indexes);
  database.CreateTable(FTableName, std::move(params));
  TKuraCursorOptions options;
  options.Exclusive = true;
  options.ResultSet = true;
  options.Temporary = FTemporary;
  options.SuppressTriggers = true;
  FCursor = std::make_unique<TKuraCursor>(database, FTableName, options);
  FCursor->OpenCursor();
  FRecord = FCursor->NewRecordBuffer();
  if (FTemporary) SizeBuffers(expectedRows);
  PrepareDirectRows(expectedRows);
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

// The result table is ours alone. Its rows are written past the data
// cache and read back once in order, which the read-ahead serves from a
// modest cache; its index pages, written once by the bulk load, may all
// stay cached (up to BufferLimit).
void TKuraResultTable::SizeBuffers(uint64_t expectedRows) {
  TKuraTableManager& table = FCursor->TableManager();
  TKuraIndexFile& index = table.IndexFile();
  uint64_t keyBytes = 0;
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    keyBytes += index.Layout(slot).KeySize() + 8;
  }
  const uint64_t bytes = expectedRows * keyBytes * 5 / 4;
  index.SetBufferSettings(std::clamp<uint64_t>(bytes, 65536, BufferLimit), 1u << 16);
  table.DataFile().SetBufferSettings(256 * 1024, 4096);
  table.DataFile().SetReadAheadCount(256);
}

// Rows go past the cache when the table has no blob columns, no cipher and
// no full-text index, and is empty (it was just created).
void TKuraResultTable::PrepareDirectRows(uint64_t expectedRows) {
  TKuraTableManager& table = FCursor->TableManager();
  TKuraDataFile& data = table.DataFile();
  TKuraIndexFile& index = table.IndexFile();
  FDirect = data.Fields().BlobFields().empty() && data.Cipher() == nullptr &&
            index.GetIndexDefinition(TKuraIndexFile::TextSlot).KeyFieldCount == 0 &&
            data.PhysicalRecordsUsed() == 0 && data.GetNextFreeRecordNumber() == 1;
  if (!FDirect) return;
  // A small result needs no 256 KB block: its rows are known (a larger
  // count than expected still fits, block after block).
  FBlockCapacity = std::max<uint32_t>(1, kBlockBytes / data.RecordSize());
  if (expectedRows > 0) {
    FBlockCapacity = uint32_t(std::min<uint64_t>(FBlockCapacity, expectedRows));
  }
  FBlock.assign(size_t(FBlockCapacity) * data.RecordSize(), 0);
  FBlockFirst = 1;
  FBlockCount = 0;
  FRowCount = 0;
  FKeyPeak = 0;
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    TIndexKeys keys;
    keys.Slot = slot;
    keys.Builder = std::make_unique<TKuraKeyBuilder>(index.Layout(slot));
    keys.KeySize = index.Layout(slot).KeySize();
    keys.IDRun = KeyedOnRecordID(index.Layout(slot));
    const uint64_t expectedBytes = std::min<uint64_t>(expectedRows, 1u << 20) * keys.KeySize;
    keys.Keys.reserve(size_t(std::min<uint64_t>(expectedBytes, TKuraResultSpill::Budget())));
    FIndexKeys.push_back(std::move(keys));
  }
}

// The row's values in `record` (whose prefix and null bytes are set);
// values of another type are converted, those that do not convert are
// NULL.
void TKuraResultTable::FillRecord(const TKuraResultRow& row, std::span<uint8_t> record) {
  const TKuraRecordFields& fields = FCursor->Fields();
  for (size_t pos = 1; pos <= fields.FieldCount() && pos <= row.size(); ++pos) {
    const TKuraFieldDefinition& def = fields.Field(pos);
    const TKuraValue& value = row[pos - 1];
    if (def.DataType == dtBlob) {
      if (value.IsNull || value.Bytes.empty()) continue;
      FCursor->OpenBlob(pos, record, 2);
      FCursor->PutBlob(
          pos, record, 0,
          std::span(reinterpret_cast<const uint8_t*>(value.Bytes.data()), value.Bytes.size()));
      continue;
    }
    if (value.IsNull) {
      fields.PutNull(record, pos);
      continue;
    }
    if (value.DataType == def.DataType && value.SubType == def.SubType) {
      fields.PutField(record, pos, value, true);
      continue;
    }
    TKuraValue converted;
    if (KuraConvertColumnValue(value, def.DataType, def.SubType, converted)) {
      fields.PutField(record, pos, converted, true);
    } else {
      fields.PutNull(record, pos);
    }
  }
}

void TKuraResultTable::Append(const TKuraResultRow& row) {
  if (FDirect) return AppendDirect(row);
  AppendThroughCursor(row);
}

void TKuraResultTable::AppendThroughCursor(const TKuraResultRow& row) {
  FCursor->InitRecord(FRecord);
  FillRecord(row, FRecord);
  FCursor->AppendRecord(FRecord);
  FCursor->FreeAllBlobs();
}

void TKuraResultTable::AppendDirect(const TKuraResultRow& row) {
  const std::span<uint8_t> record = NextDirectSlot();
  FillRecord(row, record);
  FinishDirectSlot(record);
}

bool TKuraResultTable::TakesImages(const TKuraRecordFields& layout) const {
  if (!FDirect || !FCursor) return false;
  const TKuraRecordFields& fields = FCursor->Fields();
  if (fields.FieldCount() != layout.FieldCount()) return false;
  if (fields.RecordLength() < layout.RecordLength()) return false;
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    const TKuraFieldDefinition& a = fields.Field(pos);
    const TKuraFieldDefinition& b = layout.Field(pos);
    if (a.Offset != b.Offset || a.DataSize != b.DataSize || a.DataType != b.DataType) return false;
  }
  return true;
}

void TKuraResultTable::AppendImages(const TKuraImageRows& rows, const std::vector<uint32_t>& order,
                                    size_t count) {
  constexpr size_t kAhead = 8;
  if (TakesImages(rows.Fields())) return CopyImages(rows, order, count);
  const auto at = [&](size_t i) { return rows.Row(order.empty() ? i : order[i]); };
  TKuraResultRow values;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(at(i + kAhead).data());
    const std::span<const uint8_t> row = at(i);
    values.clear();
    for (size_t pos = 1; pos <= rows.Fields().FieldCount(); ++pos) {
      values.push_back(rows.Fields().GetField(row, pos));
    }
    Append(values);
  }
}

// Staged rows taken as they are (see TakesImages): each slot gets the
// row's field bytes, zero in every byte the copy leaves (the prefix, the
// tail past the row), then its prefix (FinishDirectSlot). Only the bytes
// the copy leaves are zeroed, not the whole slot first.
void TKuraResultTable::CopyImages(const TKuraImageRows& rows, const std::vector<uint32_t>& order,
                                  size_t count) {
  constexpr size_t kAhead = 8;
  TKuraDataFile& data = FCursor->TableManager().DataFile();
  const size_t size = data.RecordSize();
  const size_t copied = std::min<size_t>(rows.RowSize(), size);
  const auto at = [&](size_t i) { return rows.Row(order.empty() ? i : order[i]).data(); };
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(at(i + kAhead));
    uint8_t* record = FBlock.data() + size_t(FBlockCount) * size;
    std::memset(record, 0, TKuraRecord::FieldsOffset);
    if (copied > TKuraRecord::FieldsOffset) {
      std::memcpy(record + TKuraRecord::FieldsOffset, at(i) + TKuraRecord::FieldsOffset,
                  copied - TKuraRecord::FieldsOffset);
    }
    const size_t from = std::max<size_t>(copied, TKuraRecord::FieldsOffset);
    std::memset(record + from, 0, size - from);
    FinishDirectSlot(std::span(record, size));
  }
}

// The next slot's image in the block, zeroed.
std::span<uint8_t> TKuraResultTable::NextDirectSlot() {
  const uint32_t size = FCursor->TableManager().DataFile().RecordSize();
  const std::span<uint8_t> record(FBlock.data() + size_t(FBlockCount) * size, size);
  std::fill(record.begin(), record.end(), uint8_t(0));
  return record;
}

// The prefix of a filled slot image (slot n holds record ID n: the table
// was empty, so both count from 1), and the block finished and written
// when full.
void TKuraResultTable::FinishDirectSlot(std::span<uint8_t> record) {
  TKuraDataFile& data = FCursor->TableManager().DataFile();
  const uint32_t slot = FBlockFirst + FBlockCount;
  const int32_t id = data.GetNextRecordID();
  record[TKuraRecord::StatusOffset] = KuraRecordLive;
  KuraPutInt(record.data() + TKuraRecord::NumberOffset, dtInteger, int32_t(slot));
  KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, id);
  ++FRowCount;
  FDirectRows = true;
  if (++FBlockCount == FBlockCapacity) WriteBlock();
}

// The record hashes of the block's slots, then each slot's index keys
// (taken from the final bytes, hash included), before anything can see
// the slots. The table has no blob fields (see PrepareDirectRows), so a
// slot's hash covers every byte from FieldsOffset to the record length
// (TKuraRecordFields::RecordHash masks blob fields only): the slots are
// hashed together, several per pass (KuraMD5Strided).
void TKuraResultTable::FinishBlock() {
  TKuraDataFile& data = FCursor->TableManager().DataFile();
  const uint32_t size = data.RecordSize();
  const uint32_t length = data.Fields().RecordLength();
  KuraMD5Strided(FBlock.data() + TKuraRecord::FieldsOffset, FBlock.data() + TKuraRecord::HashOffset,
                 size, length - TKuraRecord::FieldsOffset, FBlockCount);
  for (uint32_t i = 0; i < FBlockCount; ++i) {
    const std::span<const uint8_t> record(FBlock.data() + size_t(i) * size, size);
    for (TIndexKeys& index : FIndexKeys) {
      if (index.IDRun && ExtendRun(index, record)) continue;
      const size_t at = index.Keys.size();
      index.Keys.resize(at + index.KeySize);
      index.Builder->GetKeyValues(record, index.Keys.data() + at);
    }
  }
  for (TIndexKeys& index : FIndexKeys) {
    FKeyPeak = std::max<uint64_t>(FKeyPeak, index.Keys.size());
    if (index.Keys.size() >= TKuraResultSpill::Budget()) LoadIndex(index);
  }
}

void TKuraResultTable::WriteBlock() {
  if (FBlockCount == 0) return;
  TKuraDataFile& data = FCursor->TableManager().DataFile();
  FinishBlock();
  data.CheckFileLimit();
  data.WriteAt(data.BlockPosition(FBlockFirst), FBlock.data(),
               int64_t(FBlockCount) * data.RecordSize());
  for (uint32_t i = 0; i < FBlockCount; ++i) data.IncIOBlocksUsed();
  data.SetRecordCount(int32_t(FRowCount));
  data.MarkTableWritten();
  FBlockFirst += FBlockCount;
  FBlockCount = 0;
}

// Whether `record` (its final bytes) continues the index's run of IDs;
// when it does not, the run's keys are kept as gathered ones first.
bool TKuraResultTable::ExtendRun(TIndexKeys& index, std::span<const uint8_t> record) {
  const int64_t id = KuraGetInt(record.data() + TKuraRecord::IDOffset, dtInteger);
  if (index.RunCount == 0) {
    index.RunFirstID = int32_t(id);
  } else if (id != int64_t(index.RunFirstID) + int64_t(index.RunCount)) {
    KeepRunKeys(index);
    return false;
  }
  ++index.RunCount;
  return true;
}

// Key i of the run: the index's key of a slot image holding the ID
// RunFirstID + i (the builder reads nothing else of it).
void TKuraResultTable::RunKey(const TIndexKeys& index, uint64_t i, std::vector<uint8_t>& scratch,
                              uint8_t* key) const {
  const int64_t id = int64_t(index.RunFirstID) + int64_t(i);
  KuraPutInt(scratch.data() + TKuraRecord::IDOffset, dtInteger, int32_t(id));
  index.Builder->GetKeyValues(scratch, key);
}

void TKuraResultTable::KeepRunKeys(TIndexKeys& index) {
  std::vector<uint8_t> scratch(FCursor->TableManager().DataFile().RecordSize(), 0);
  const size_t at = index.Keys.size();
  index.Keys.resize(at + index.RunCount * index.KeySize);
  for (uint64_t i = 0; i < index.RunCount; ++i) {
    RunKey(index, i, scratch, index.Keys.data() + at + i * index.KeySize);
  }
  index.IDRun = false;
  index.RunCount = 0;
}

// The run's keys, made one by one, bulk-loaded into the empty tree (a run
// starts at the first row and nothing is loaded before Finish while it
// lasts).
void TKuraResultTable::LoadRun(TIndexKeys& index) {
  TKuraIndexFile& file = FCursor->TableManager().IndexFile();
  std::vector<uint8_t> scratch(FCursor->TableManager().DataFile().RecordSize(), 0);
  std::vector<uint8_t> key(index.KeySize);
  TKuraBulkLoader loader(file, index.Slot);
  for (uint64_t i = 0; i < index.RunCount; ++i) {
    RunKey(index, i, scratch, key.data());
    loader.Add(key.data(), int32_t(index.FirstRow + i + 1));
  }
  loader.Finish();
  if (index.RunCount > 0) index.LastKey = key;
  index.Loaded = true;
  index.FirstRow += index.RunCount;
  index.RunCount = 0;
}

// Each index's keys still gathered, into its tree (see LoadIndex).
void TKuraResultTable::LoadIndexes() {
  for (TIndexKeys& index : FIndexKeys) {
    LoadIndex(index);
    index.Keys.shrink_to_fit();
  }
}

// The gathered keys in the index's order (sorted here only when the rows
// did not bring them in order). The first batch is bulk-loaded into the
// empty tree; a later one (the keys passed the staging budget before, see
// FinishBlock) is inserted key by key, in order, into the tree the batches
// before it built. Key i of the batch belongs to row FirstRow + i + 1.
void TKuraResultTable::LoadIndex(TIndexKeys& index) {
  if (index.IDRun && !index.Loaded) return LoadRun(index);
  TKuraIndexFile& file = FCursor->TableManager().IndexFile();
  const TKuraKeyLayout& layout = file.Layout(index.Slot);
  const size_t count = index.Keys.size() / index.KeySize;
  if (count == 0 && index.Loaded) return;
  const auto key = [&](uint32_t i) { return index.Keys.data() + size_t(i) * index.KeySize; };
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  const auto before = [&](uint32_t a, uint32_t b) { return layout.Compare(key(a), key(b)) < 0; };
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::sort(order.begin(), order.end(), before);
    index.InRowOrder = false;
  }
  if (count > 0 && !index.LastKey.empty() && layout.Compare(index.LastKey.data(), key(0)) >= 0) {
    index.InRowOrder = false;
  }
  if (count > 0)
    index.LastKey.assign(key(uint32_t(count - 1)), key(uint32_t(count - 1)) + index.KeySize);
  const auto row = [&](uint32_t i) { return int32_t(index.FirstRow + i + 1); };
  if (!index.Loaded) {
    TKuraBulkLoader loader(file, index.Slot);
    for (const uint32_t i : order) loader.Add(key(i), row(i));
    loader.Finish();
    index.Loaded = true;
  } else {
    TKuraIndexTree tree(file, index.Slot);
    for (const uint32_t i : order) tree.InsertKey(key(i), row(i));
  }
  index.FirstRow += count;
  index.Keys.clear();
}

// A result written straight into its slots whose primary keys came in
// row order (always without ORDER BY; with it, when the rows were sorted
// before they were written, not when they were drained in generation
// order) has its primary index in slot order: the cursor reads it slot by
// slot (TKuraCursor::ReadInSlotOrder).
void TKuraResultTable::Finish() {
  FCursor->UseSlotRuns();  // read back once, front to back, by this cursor alone
  const bool direct = FDirectRows;
  if (FDirectRows) {
    TKuraTableManager& table = FCursor->TableManager();
    WriteBlock();
    LoadIndexes();
    if (!FTemporary) {
      if (FResultDatabase->ForceBufferFlush()) table.DataFile().Flush();
      table.FlushBuffers(true, false);
    }
    TKuraTableGenerations::Bump(table);
    FCursor->ForceRefresh();
    FDirectRows = false;
  }
  FCursor->SetIndexPos(0);
  FCursor->SetToBegin();
  if (direct && !FIndexKeys.empty() && FIndexKeys.front().InRowOrder) FCursor->ReadInSlotOrder(0);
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
  FDirect = false;
  FDirectRows = false;
  FBlock.clear();
  FIndexKeys.clear();
  FTarget.reset();
  FTemp.reset();
  CloseMemoryDatabase();
  FResultDatabase = nullptr;
}

}  // namespace kura
