// TKuraRecordExprRecord: field lookup and decoding for the evaluator.
#include "engine/filter/TKuraRecordExprRecord.h"

#include <algorithm>
#include <string>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

namespace {

// Folds only ASCII lowercase letters to uppercase. Other bytes must match exactly, and names of
// different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

// Strips only space characters, at both ends. Tabs and other whitespace stay.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

TKuraRecordExprRecord::TKuraRecordExprRecord(const TKuraRecordFields& fields, uint32_t localeID,
                                             TKuraRecordBlobs* blobs)
    : FFields(fields), FLocaleID(localeID), FBlobs(blobs) {}

void TKuraRecordExprRecord::SetRecord(std::span<const uint8_t> record, uint32_t recordNumber) {
  FRecord = record;
  FRecordNumber = recordNumber;
}

// Fields are numbered from 1, and the first match in field order wins. The table-alias argument is
// never read.
bool TKuraRecordExprRecord::FindField(std::string_view name, std::string_view,
                                      TKuraExprFieldInfo& info) const {
  name = Trimmed(name);
  for (size_t pos = 1; pos <= FFields.FieldCount(); ++pos) {
    const TKuraFieldDefinition& def = FFields.Field(pos);
    if (!SameName(def.FieldName, name)) continue;
    info.FieldNumber = int16_t(pos);
    info.DataType = def.DataType;
    info.SubType = def.SubType;
    info.DataSize = def.DataSize;
    info.Decimals = def.DataDecimals;
    return true;
  }
  return false;
}

// Raises KURA_SQLPARSE for a number outside 1..FieldCount(). It also raises when the image is
// shorter than RecordLength, such as the empty span before any SetRecord call.
size_t TKuraRecordExprRecord::CheckedPosition(int16_t fieldNumber) const {
  if (fieldNumber < 1 || size_t(fieldNumber) > FFields.FieldCount() ||
      FRecord.size() < FFields.RecordLength()) {
    KuraRaise(KURA_SQLPARSE, {.Message = "Internal error: Column specified illegally"});
  }
  return size_t(fieldNumber);
}

TKuraValue TKuraRecordExprRecord::GetFieldValue(int16_t fieldNumber) const {
  const size_t pos = CheckedPosition(fieldNumber);
  if (FFields.Field(pos).DataType == dtBlob) return LoadBlob(pos);
  return FFields.GetField(FRecord, pos);
}

// Decodes into the caller's value straight from the field's offset in the image. GetFieldValue
// instead returns a new value through FFields.
void TKuraRecordExprRecord::ReadFieldValue(int16_t fieldNumber, TKuraValue& out) const {
  const size_t pos = CheckedPosition(fieldNumber);
  const TKuraFieldDefinition& def = FFields.Field(pos);
  if (def.DataType == dtBlob) {
    out = LoadBlob(pos);
    return;
  }
  KuraDecodeFieldInto(FRecord.data() + def.Offset, def.DataType, def.SubType, def.DataSize,
                      def.DataDecimals, out);
}

// A NULL field, a missing blob store, or record number 0 (an image not yet in the table) all give
// a typed NULL without touching the blob file.
TKuraValue TKuraRecordExprRecord::LoadBlob(size_t pos) const {
  const TKuraFieldDefinition& def = FFields.Field(pos);
  if (FFields.IsNull(FRecord, pos) || !FBlobs || FRecordNumber == 0) {
    return TKuraValue::Null(def.DataType, def.SubType, def.DataSize);
  }
  // FBlobs->LoadBlob is given a private copy of the image in FBlobScratch, never the borrowed span
  // itself.
  FBlobScratch.assign(FRecord.begin(), FRecord.end());
  const std::vector<uint8_t> contents = FBlobs->LoadBlob(FBlobScratch, FRecordNumber, pos);
  std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
  // A memo stops at its first NUL byte. When there is none, find returns npos and substr keeps the
  // whole text.
  if (def.SubType == sbMemo) bytes = bytes.substr(0, bytes.find('\0'));
  // An empty blob, or a memo that starts with NUL, reads as NULL.
  if (bytes.empty()) return TKuraValue::Null(def.DataType, def.SubType, def.DataSize);
  return TKuraValue::Blob(bytes, def.SubType);
}

}  // namespace kura
