/*
 * Copies the live records of a source table into a target table. The static PhysicalOrder and
 * IndexOrder choose which physical record numbers to copy and in what order. Copy then passes them
 * one at a time to CopyRecord, which builds a fresh target record through the field map and
 * appends it. Each mapped field is copied as raw bytes, as a whole blob, or through Convert; a
 * value that fails to convert goes to Lost, which asks the events whether to go on. FSourceRecord
 * and FTargetRecord hold the record in progress and are shared by the per-field methods.
 */
#include "engine/table/TKuraRecordCopier.h"

#include <cstring>
#include <set>

#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/table/TKuraProgressSteps.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {

TKuraRecordCopier::TKuraRecordCopier(TKuraTableManager& source, TKuraTableManager& target,
                                     std::vector<size_t> fieldMap,
                                     const TKuraMaintenanceEvents& events)
    : FSource(source), FTarget(target), FFieldMap(std::move(fieldMap)), FEvents(events) {
  // Blob helpers exist only for tables with a blob file; the blob paths below reach them through
  // these optionals.
  if (source.BlobFile() != nullptr) FSourceBlobs.emplace(source.DataFile(), *source.BlobFile());
  if (target.BlobFile() != nullptr) FTargetBlobs.emplace(target.DataFile(), *target.BlobFile());
  // Pads the map with 0 or cuts it to the target's field count, so CopyRecord can index it for
  // every target field.
  FFieldMap.resize(target.DataFile().Fields().FieldCount(), 0);
}

std::vector<size_t> TKuraRecordCopier::SameFields(size_t count) {
  // For count 3 the map is {1, 2, 3}: target field i takes source field i.
  std::vector<size_t> map(count);
  for (size_t i = 0; i < count; ++i) map[i] = i + 1;
  return map;
}

std::vector<uint32_t> TKuraRecordCopier::PhysicalOrder(TKuraTableManager& table) {
  TKuraDataFile& file = table.DataFile();
  std::vector<uint8_t> record = file.CreateRecord();
  std::vector<uint32_t> order;
  for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
    file.ReadRecord(n, record, true);
    // Only slots whose status is not free are listed, in ascending physical order.
    if (record[TKuraRecord::StatusOffset] != KuraRecordFree) order.push_back(n);
  }
  return order;
}

std::vector<uint32_t> TKuraRecordCopier::IndexOrder(TKuraTableManager& table, size_t slot) {
  const std::vector<uint32_t> live = PhysicalOrder(table);
  // missing starts with every live record, and each one is removed the first time the index names
  // it.
  std::set<uint32_t> missing(live.begin(), live.end());
  TKuraIndexTree tree(table.IndexFile(), slot);
  std::vector<uint32_t> order;
  TKuraIndexPosition position;
  std::vector<uint8_t> key;
  int32_t recordNumber = 0;
  for (bool more = tree.First(position); more; more = tree.Next(position)) {
    tree.ReadEntry(position, key, recordNumber);
    // erase is nonzero only for a live record not yet taken, so entries for free slots and repeats
    // are dropped; live 1, 2, 4 with index entries 4, 3, 4, 1 give 4, 1, and then 2 from the loop
    // below.
    if (missing.erase(uint32_t(recordNumber)) != 0) order.push_back(uint32_t(recordNumber));
  }
  for (uint32_t n : live) {
    if (missing.contains(n)) order.push_back(n);
  }
  return order;
}

void TKuraRecordCopier::Copy(const std::vector<uint32_t>& order) {
  TKuraProgressSteps progress(FEvents, order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    CopyRecord(order[i]);
    // Counts records of the order list, one after each copy; Advance never reports 100 itself.
    progress.Advance(i + 1);
  }
}

void TKuraRecordCopier::CarryCounters() {
  TKuraDataFile& source = FSource.DataFile();
  TKuraDataFile& target = FTarget.DataFile();
  // Each counter can only rise: a target that is already ahead keeps its own value.
  if (source.GetLastRecordID() > target.GetLastRecordID()) {
    target.SetLastRecordID(source.GetLastRecordID());
  }
  if (source.GetLastAutoIncID() > target.GetLastAutoIncID()) {
    target.SetLastAutoIncID(source.GetLastAutoIncID());
  }
}

void TKuraRecordCopier::CopyRecord(uint32_t recordNumber) {
  // The record is read again at copy time, and a slot that is free by then is skipped.
  FSourceRecord = FSource.DataFile().CreateRecord();
  FSource.DataFile().ReadRecord(recordNumber, FSourceRecord);
  if (FSourceRecord[TKuraRecord::StatusOffset] == KuraRecordFree) return;
  // A new target record for each copy, so fields mapped to 0 or skipped below keep what
  // CreateRecord gave them.
  FTargetRecord = FTarget.DataFile().CreateRecord();
  for (size_t pos = 1; pos <= FFieldMap.size(); ++pos) {
    if (FFieldMap[pos - 1] != 0) CopyField(recordNumber, pos, FFieldMap[pos - 1]);
  }
  int32_t id = 0;
  std::memcpy(&id, FSourceRecord.data() + TKuraRecord::IDOffset, sizeof id);
  std::memcpy(FTargetRecord.data() + TKuraRecord::IDOffset, &id, sizeof id);
  // The second argument is true only when the source ID is above 0.
  FTarget.DataFile().InsertRecord(FTargetRecord, id > 0);
}

void TKuraRecordCopier::CopyField(uint32_t recordNumber, size_t targetPos, size_t sourcePos) {
  const TKuraRecordFields& source = FSource.DataFile().Fields();
  const TKuraRecordFields& target = FTarget.DataFile().Fields();
  // A map entry past the source's fields, or a null source value, leaves the target field
  // untouched.
  if (sourcePos > source.FieldCount() || source.IsNull(FSourceRecord, sourcePos)) return;
  const TKuraFieldDefinition& from = source.Field(sourcePos);
  const TKuraFieldDefinition& to = target.Field(targetPos);
  if (from.DataType == dtBlob && to.DataType == dtBlob)
    return CopyBlob(recordNumber, targetPos, sourcePos);
  // Identical definitions copy DataSize + 1 bytes between the field offsets without decoding the
  // value.
  if (from.DataType == to.DataType && from.SubType == to.SubType && from.DataSize == to.DataSize &&
      from.Decimals == to.Decimals) {
    std::memcpy(FTargetRecord.data() + to.Offset, FSourceRecord.data() + from.Offset,
                size_t(to.DataSize) + 1);
    return;
  }
  TKuraValue converted;
  // SourceValue loads blob contents whole first, so a memo can become a string.
  if (!Convert(SourceValue(recordNumber, sourcePos), targetPos, converted)) {
    return Lost(recordNumber, targetPos);
  }
  // A non-blob value converted for a blob target is written as its text into a new blob chain.
  if (to.DataType == dtBlob) {
    const std::string_view text = converted.Text();
    FTargetBlobs->WriteBlob(FTargetRecord, targetPos,
                            {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return;
  }
  target.PutField(FTargetRecord, targetPos, converted, true);
}

void TKuraRecordCopier::CopyBlob(uint32_t recordNumber, size_t targetPos, size_t sourcePos) {
  const std::vector<uint8_t> contents =
      FSourceBlobs->LoadBlob(FSourceRecord, recordNumber, sourcePos);
  FTargetBlobs->WriteBlob(FTargetRecord, targetPos, contents);
}

TKuraValue TKuraRecordCopier::SourceValue(uint32_t recordNumber, size_t sourcePos) {
  const TKuraRecordFields& source = FSource.DataFile().Fields();
  const TKuraFieldDefinition& from = source.Field(sourcePos);
  // Non-blob values come straight from the record; blob contents are wrapped with the source
  // field's subtype, so Convert can recognize a memo.
  if (from.DataType != dtBlob) return source.GetField(FSourceRecord, sourcePos);
  const std::vector<uint8_t> contents =
      FSourceBlobs->LoadBlob(FSourceRecord, recordNumber, sourcePos);
  const std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
  return TKuraValue::Blob(bytes, from.SubType);
}

// Memos go to and from strings as text; a string that would be cut does
// not convert.
bool TKuraRecordCopier::Convert(const TKuraValue& value, size_t targetPos, TKuraValue& out) const {
  const TKuraFieldDefinition& to = FTarget.DataFile().Fields().Field(targetPos);
  const bool memoIn = value.DataType == dtBlob && value.SubType == sbMemo;
  const bool memoOut = to.DataType == dtBlob && to.SubType == sbMemo;
  // A memo target takes a memo's text as it is, or any other value's text form; a value with no
  // text form does not convert.
  if (memoOut) {
    std::string text;
    if (!memoIn && !KuraValueToText(value, text)) return false;
    out = TKuraValue::Blob(memoIn ? value.Text() : std::string_view(text), sbMemo);
    return true;
  }
  // A memo going to a non-memo type is converted as a string holding its text.
  const TKuraValue from = memoIn ? TKuraValue::String(value.Text()) : value;
  if (!KuraConvertValue(from, {to.DataType, to.SubType, to.DataSize, to.Decimals}, out)) {
    return false;
  }
  if (to.DataType != dtString) return true;
  std::string whole;
  // When the source has a text form, the result must not be shorter: if 'abcdef' comes out as
  // 'abcd', then 4 < 6 and Convert returns false. Without a text form the conversion is accepted.
  return !KuraValueToText(from, whole) || out.Text().size() >= whole.size();
}

void TKuraRecordCopier::Lost(uint32_t recordNumber, size_t targetPos) {
  const std::string& name = FTarget.DataFile().Fields().Field(targetPos).FieldName;
  // A handler returning true leaves the target field as it is; otherwise the raise stops the copy,
  // naming the source table and the target field.
  if (FEvents.DataLost(name, recordNumber)) return;
  KuraRaise(KURA_INVALIDFLDTYPE, {.TableName = FSource.ErrorTableName(), .FieldName = name});
}

}  // namespace kura
