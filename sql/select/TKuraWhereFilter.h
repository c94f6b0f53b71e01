// TKuraWhereFilter: a SELECT's WHERE condition laid over its source
// table's cursor as a record-by-record filter, for a live result whose
// condition the cursor's own expression filters cannot take as text
// (parameters, table qualifiers, custom functions).
//
// The condition is the statement's verified tree: its column numbers are
// the table's field positions (a single-table row source numbers its
// columns from 1), so each candidate image is evaluated as it stands. The
// tree belongs to the statement and must outlive the filter's use; the
// statement drops the filter before the tree goes. Parameter values are
// read at each evaluation, so a re-executed statement with new values
// filters by them.
//
// One thread, like the cursor it sits on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/cursor/IKuraCursorFilter.h"

namespace kura {

class TKuraExprEvaluator;
class TKuraExprToken;
class TKuraRecordBlobs;
class TKuraRecordExprRecord;

class TKuraWhereFilter : public IKuraCursorFilter {
 public:
  TKuraWhereFilter(TKuraCursor& cursor, TKuraExprToken& condition);
  ~TKuraWhereFilter() override;
  TKuraWhereFilter(const TKuraWhereFilter&) = delete;
  TKuraWhereFilter& operator=(const TKuraWhereFilter&) = delete;

  bool AcceptRecord(TKuraCursor& cursor, uint32_t recordNumber,
                    std::span<const uint8_t> record) override;

 private:
  TKuraExprToken& FCondition;
  std::unique_ptr<TKuraRecordBlobs> FBlobs;
  std::unique_ptr<TKuraRecordExprRecord> FValues;
  std::unique_ptr<TKuraExprEvaluator> FEvaluator;
};

}  // namespace kura
