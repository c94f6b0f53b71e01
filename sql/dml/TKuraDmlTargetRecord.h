// TKuraDmlTargetRecord: the columns of the table a data manipulation
// statement changes, as its expressions see them. A column may carry the
// table's name or its correlation name as qualifier (compared without
// regard to case); any other qualifier names no column of this table.
//
// The image read is borrowed (SetRecord), as in TKuraRecordExprRecord.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/filter/TKuraRecordExprRecord.h"

namespace kura {

class TKuraTableManager;

class TKuraDmlTargetRecord : public IKuraExprRecord {
 public:
  TKuraDmlTargetRecord(TKuraTableManager& table, std::string tableName, std::string aliasName);

  void SetRecord(std::span<const uint8_t> record, uint32_t recordNumber) {
    FRecord->SetRecord(record, recordNumber);
  }
  bool FindField(std::string_view name, std::string_view tableAlias,
                 TKuraExprFieldInfo& info) const override;
  TKuraValue GetFieldValue(int16_t fieldNumber) const override {
    return FRecord->GetFieldValue(fieldNumber);
  }
  uint32_t LocaleID() const override { return FRecord->LocaleID(); }

 private:
  std::string FTableName;
  std::string FAliasName;
  std::unique_ptr<TKuraRecordBlobs> FBlobs;
  std::unique_ptr<TKuraRecordExprRecord> FRecord;
};

}  // namespace kura
