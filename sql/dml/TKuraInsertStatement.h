// TKuraInsertStatement: INSERT INTO table [[AS] name] [EXCLUSIVE]
// [(column, ...)] VALUES (value, ...) [COMMIT ...].
//
// Without a column list the targets are the table's visible fields in
// field order. Values are expressions with parameters and the extended
// predicates but no columns. One row: the record is initialised (field
// defaults), each value stored (see TKuraDmlStatement) and appended; the
// cursor applies auto-increment values, record IDs and every check. No
// transaction is started for a single row.
//
// INSERT with a SELECT needs the query layer's result cursor; until it is
// there that form ends in execution error 11950.
#pragma once

#include "sql/dml/TKuraDmlStatement.h"

namespace kura {

class TKuraInsertStatement : public TKuraDmlStatement {
 public:
  explicit TKuraInsertStatement(TKuraSqlContext& context) : TKuraDmlStatement(context, skInsert) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;

 private:
  void ParseValues();
  void AllColumns();
  void CheckCounts() const;

  bool FAllColumns = false;
};

}  // namespace kura
