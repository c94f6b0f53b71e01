#include "sql/select/TKuraResultTable.h"

#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraTableCreateParams.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/ddl/TKuraSqlTempDatabase.h"

namespace kura {

TKuraResultTable::TKuraResultTable(TKuraDatabaseManager& database) : FDatabase(database) {}

TKuraResultTable::~TKuraResultTable() {
  Close();
}

void TKuraResultTable::Create(std::vector<TKuraFieldDefinition> fields, const std::string& intoName,
                              uint32_t localeID) {
  Close();
  FTemporary = intoName.empty();
  TKuraDatabaseManager* database = nullptr;
  if (FTemporary) {
    FTemp = std::make_unique<TKuraSqlTempDatabase>(FDatabase);
    database = &FTemp->Database();
    FTableName = FTemp->TempName();
  } else {
    FTarget = std::make_unique<TKuraSqlTarget>(FDatabase, intoName);
    database = &FTarget->Database();
    FTableName = FTarget->TableName();
  }
  TKuraTableCreateParams params;
  params.LocaleID = localeID;
  params.Temporary = FTemporary;
  params.Overwrite = true;
  for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNum = int16_t(i + 1);
  params.Fields = std::move(fields);
  database->CreateTable(FTableName, std::move(params));
  TKuraCursorOptions options;
  options.Exclusive = true;
  options.ResultSet = true;
  options.Temporary = FTemporary;
  options.SuppressTriggers = true;
  FCursor = std::make_unique<TKuraCursor>(*database, FTableName, options);
  FCursor->OpenCursor();
  FRecord = FCursor->NewRecordBuffer();
}

void TKuraResultTable::Append(const TKuraResultRow& row) {
  TKuraCursor& cursor = *FCursor;
  cursor.InitRecord(FRecord);
  const TKuraRecordFields& fields = cursor.Fields();
  bool blobs = false;
  for (size_t pos = 1; pos <= fields.FieldCount() && pos <= row.size(); ++pos) {
    const TKuraValue& value = row[pos - 1];
    if (fields.Field(pos).DataType != dtBlob) {
      TKuraValue converted;
      if (KuraConvertColumnValue(value, fields.Field(pos).DataType, fields.Field(pos).SubType,
                                 converted)) {
        fields.PutField(FRecord, pos, converted, true);
      } else {
        fields.PutNull(FRecord, pos);
      }
      continue;
    }
    if (value.IsNull || value.Bytes.empty()) continue;
    cursor.OpenBlob(pos, FRecord, 2);
    cursor.PutBlob(
        pos, FRecord, 0,
        std::span(reinterpret_cast<const uint8_t*>(value.Bytes.data()), value.Bytes.size()));
    blobs = true;
  }
  cursor.AppendRecord(FRecord);
  if (blobs) cursor.FreeAllBlobs();
}

void TKuraResultTable::Finish() {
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
    if (FTemporary && FTemp) {
      try {
        FTemp->Database().DeleteTable(FTableName);
      } catch (...) {  // a file another process still holds stays behind
      }
    }
  }
  FTarget.reset();
  FTemp.reset();
}

}  // namespace kura
