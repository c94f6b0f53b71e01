// TKuraInsertStatement: INSERT INTO table [[AS] name] [EXCLUSIVE]
// [(column, ...)] { VALUES (value, ...) | SELECT ... | (SELECT ...) }
// [COMMIT ...].
//
// Without a column list the targets are the table's visible fields in
// field order. The record is initialised (field defaults), each value
// stored (see TKuraDmlStatement) and appended; the cursor applies
// auto-increment values, record IDs and every check.
//
// VALUES: one row, values are expressions with parameters and the
// extended predicates but no columns; no transaction is started.
//
// SELECT: one query (no INTO, no UNION, INTERSECT or EXCEPT), whose
// visible result columns are the values in result order; each value's
// type must suit its column at prepare, and is converted when the types
// differ. Every row of the query is produced before the first one is
// appended, so a query reading the target itself sees the table as it was
// and never meets the rows it adds. The rows go in inside the statement's
// transaction frame (TKuraDmlTransaction: commit interval, rows affected,
// progress over the rows appended, abort without error).
//
// When the query stages its rows as record images (plain source columns,
// TKuraSelectQuery::NewImageRows) and every target column takes its
// staged field as it is (TKuraImageCopy), each row's fields are copied
// from its image into the initialised record instead of going through a
// list of values: the same bytes, the same rows in the same order (ORDER
// BY, TOP), then the same append with every check the cursor makes.
//
// The staging of the query's rows is bounded (TKuraResultSpill): past the
// budget they go into a temporary result table, all of them before the
// first row is appended, and are read back from it in its order, which is
// the order (and the values) the staged rows would have had; shapes that
// cannot promise that stay staged.
//
// COMMIT is no correlation name here: in "FROM s COMMIT INTERVAL 5" the
// query's grammar takes it for the name of s, and the statement reads it
// back as the start of its COMMIT clause.
#pragma once

#include <memory>
#include <vector>

#include "sql/dml/TKuraDmlStatement.h"
#include "sql/dml/TKuraImageCopy.h"
#include "sql/select/TKuraResultSpill.h"
#include "sql/select/TKuraResultTable.h"
#include "sql/select/TKuraSelectQuery.h"

namespace kura {

class TKuraInsertStatement : public TKuraDmlStatement {
 public:
  explicit TKuraInsertStatement(TKuraSqlContext& context) : TKuraDmlStatement(context, skInsert) {}
  ~TKuraInsertStatement() override;

  void Parse() override;
  void Prepare() override;
  void Execute() override;

 private:
  void ParseValues();
  bool OpensSelect();
  void ParseSelect(bool parenthesised);
  void AllColumns();
  void SelectValues();
  void CheckCounts() const;

  void ExecuteValues();
  void ExecuteSelect();
  std::vector<TKuraResultRow> SelectRows(TKuraResultSpill& spill);
  void InsertDrained(TKuraResultTable& drained, uint64_t count, const TKuraImageCopy* copy);
  void SortRows(std::vector<TKuraResultRow>& rows) const;
  void InsertRow(std::span<uint8_t> record, const TKuraResultRow& row);
  // The staged rows and how they go into the target, or false (values).
  bool PlanImages(std::unique_ptr<TKuraImageRows>& rows, TKuraImageCopy& copy) const;
  void ExecuteImages(TKuraImageRows& rows, const TKuraImageCopy& copy);

  bool FAllColumns = false;
  std::unique_ptr<TKuraSelectQuery> FSelect;
};

}  // namespace kura
