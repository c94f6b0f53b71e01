// TKuraRecordExprRecord: the column values of one record image of a table,
// as the expression verifier and evaluator read them (filters, SQL
// conditions, computed fields).
//
//   FindField      a field of the table by name, without regard to case
//                  (ASCII letters), whatever the table qualifier
//   GetFieldValue  the decoded value of the current image; a blob field
//                  is read whole through the table's blob file, a memo
//                  up to its first NUL byte (a NULL memo stays NULL, which
//                  the evaluator orders as the empty string)
//
// The image is borrowed: it must stay alive and unchanged while values are
// read (SetRecord again after it changes). Blob loading may replace the
// reference in a private copy of the image when the slot on disk moved on
// (see TKuraRecordBlobs); a record deleted meanwhile raises 8708.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/expr/IKuraExprRecord.h"
#include "engine/records/TKuraRecordFields.h"

namespace kura {

class TKuraRecordExprRecord : public IKuraExprRecord {
 public:
  // `blobs` may be null for a table without blob fields.
  TKuraRecordExprRecord(const TKuraRecordFields& fields, uint32_t localeID,
                        TKuraRecordBlobs* blobs = nullptr);

  // The image to read (RecordLength bytes) and its physical record number
  // (needed to load blobs; 0 for an image that is not in the table yet).
  void SetRecord(std::span<const uint8_t> record, uint32_t recordNumber);

  bool FindField(std::string_view name, std::string_view tableAlias,
                 TKuraExprFieldInfo& info) const override;
  TKuraValue GetFieldValue(int16_t fieldNumber) const override;
  void ReadFieldValue(int16_t fieldNumber, TKuraValue& out) const override;
  uint32_t LocaleID() const override { return FLocaleID; }

 private:
  size_t CheckedPosition(int16_t fieldNumber) const;
  TKuraValue LoadBlob(size_t pos) const;

  const TKuraRecordFields& FFields;
  uint32_t FLocaleID;
  TKuraRecordBlobs* FBlobs;
  std::span<const uint8_t> FRecord;
  uint32_t FRecordNumber = 0;
  mutable std::vector<uint8_t> FBlobScratch;
};

}  // namespace kura
