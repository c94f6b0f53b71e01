/*
 * Checks and normalises a new table's description in place before anything is created. Validate
 * rounds the index page and blob block sizes up to multiples of 8, checks the password and locale,
 * and runs CheckSizes. It then normalises each field and checks every index's key fields and the
 * full-text field numbers against the field count.
 */
#include "engine/table/TKuraTableValidator.h"

#include <algorithm>

#include "engine/crypto/TKuraPassword.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraNameRules.h"
#include "engine/types/IKuraCollator.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// Rounds up to a multiple of 8: 1001 becomes 1008 and 1024 stays 1024. Values that would overflow
// are returned unchanged and then fail the range checks.
int32_t RoundUpTo8(int32_t value) {
  return value > INT32_MAX - 7 ? value : (value + 7) / 8 * 8;
}

}  // namespace

void TKuraTableValidator::Validate(TKuraTableCreateParams& params, const std::string& tableName) {
  // Rounding comes first, so a page size of 1020 becomes 1024 and passes CheckSizes.
  params.IndexPageSize = RoundUpTo8(params.IndexPageSize);
  params.BlobBlockSize = RoundUpTo8(params.BlobBlockSize);
  if (params.Encrypted) TKuraPassword::CheckPasswordText(params.Password, tableName);
  if (params.LocaleID != 0 && !KuraIsLocaleAvailable(params.LocaleID)) {
    KuraRaise(KURA_CANNOTLOADLDDRV, {.TableName = tableName});
  }
  CheckSizes(params, tableName);
  for (TKuraFieldDefinition& field : params.Fields) {
    NormaliseField(field, params.AllowExpressionFields, tableName);
  }
  CheckKeyFields(params.Primary, "Primary", params.Fields.size(), tableName);
  for (const TKuraIndexDefinition& index : params.Secondary) {
    CheckKeyFields(index, index.IndexName, params.Fields.size(), tableName);
  }
  // Full-text fields are 1-based positions in the field list; unlike key fields they do not allow
  // RecordID or RecordHash.
  for (int16_t field : params.TextIndexFields) {
    if (field < 1 || size_t(field) > params.Fields.size()) {
      KuraRaise(KURA_INVALIDIDXDESC, {.TableName = tableName, .IndexName = "Sys Text"});
    }
  }
}

// Key fields name a defined field (fields are numbered 1.. in order),
// RecordID (-1) or RecordHash (-2).
void TKuraTableValidator::CheckKeyFields(const TKuraIndexDefinition& index,
                                         const std::string& indexName, size_t fieldCount,
                                         const std::string& tableName) {
  // The count is capped at MaxKeyFields so KeyFields is never read past its end. The raised error
  // carries the offending number as its field name.
  const size_t count = std::min<size_t>(index.KeyFieldCount, TKuraIndexDefinition::MaxKeyFields);
  for (size_t i = 0; i < count; ++i) {
    const int16_t field = index.KeyFields[i];
    if (field == -1 || field == -2 || (field >= 1 && size_t(field) <= fieldCount)) continue;
    KuraRaise(KURA_INVALIDIDXDESC,
              {.TableName = tableName, .FieldName = std::to_string(field), .IndexName = indexName});
  }
}

void TKuraTableValidator::CheckSizes(TKuraTableCreateParams& params, const std::string& tableName) {
  // An empty field list fails just as one over the limit does.
  if (params.Fields.empty() || params.Fields.size() > MaxFields) {
    KuraRaise(KURA_FLDLIMIT, {.TableName = tableName});
  }
  if (params.IndexPageSize < MinPageSize || params.IndexPageSize > MaxPageSize ||
      params.Secondary.size() > MaxSecondaryIndexes) {
    KuraRaise(KURA_INDEXLIMIT, {.TableName = tableName});
  }
  if (params.BlobBlockSize < MinBlockSize || params.BlobBlockSize > MaxBlockSize) {
    KuraRaise(KURA_BLOBLIMIT, {.TableName = tableName});
  }
}

void TKuraTableValidator::NormaliseField(TKuraFieldDefinition& field, bool allowExpressions,
                                         const std::string& tableName) {
  // The error below reports the name already trimmed and cut.
  field.FieldName = std::string(KuraTrimName(field.FieldName).substr(0, kKuraMaxNameLength));
  if (field.ExpressionField && !allowExpressions) {
    KuraRaise(KURA_INVALIDFLDTYPE, {.TableName = tableName, .FieldName = field.FieldName});
  }
  if (field.DataType != dtBCD) field.Decimals = 0;
  if (field.DataType != dtString && field.DataType != dtBytes && field.DataType != dtVarBytes) {
    field.Length = 0;
  }
}

}  // namespace kura
