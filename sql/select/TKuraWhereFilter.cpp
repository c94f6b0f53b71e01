/*
 * Evaluates the statement's WHERE tree against each record the cursor offers. The constructor
 * builds a value view over the table's fields, with blob access when the table has a blob file,
 * and an evaluator on that view. AcceptRecord points the view at the record and returns the
 * condition's result.
 */
#include "sql/select/TKuraWhereFilter.h"

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/filter/TKuraRecordExprRecord.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

TKuraWhereFilter::TKuraWhereFilter(TKuraCursor& cursor, TKuraExprToken& condition)
    : FCondition(condition) {
  TKuraTableManager& table = cursor.TableManager();
  // Without a blob file the view gets a null blob reader.
  if (table.BlobFile() != nullptr) {
    FBlobs = std::make_unique<TKuraRecordBlobs>(table.DataFile(), *table.BlobFile());
  }
  const uint32_t locale = table.DataFile().FileHeader().GetLocaleID();
  FValues = std::make_unique<TKuraRecordExprRecord>(cursor.Fields(), locale, FBlobs.get());
  FEvaluator = std::make_unique<TKuraExprEvaluator>(FValues.get());
}

TKuraWhereFilter::~TKuraWhereFilter() = default;

bool TKuraWhereFilter::AcceptRecord(TKuraCursor&, uint32_t recordNumber,
                                    std::span<const uint8_t> record) {
  FValues->SetRecord(record, recordNumber);
  return FEvaluator->EvaluateCondition(FCondition);
}

}  // namespace kura
