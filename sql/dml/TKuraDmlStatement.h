// TKuraDmlStatement: what INSERT, UPDATE and DELETE share: the target
// table with its correlation name and EXCLUSIVE, the COMMIT clause, the
// WHERE condition, the target columns with their values, and the storing
// of one value into a record image.
//
// Target: the first source table, opened at prepare as a writable cursor
// in physical order (exclusively with EXCLUSIVE) through TKuraSqlTarget, so
// "Memory\t" and paths name other databases.
//
// Values against columns (prepare): each value is verified as if compared
// with a constant of the column's type, which gives a '?' parameter the
// column's type, reads a string constant meeting a date, time or timestamp
// column in the canonical formats and refuses other types with the
// verifier's expected-types error. A BLOB or graphic column accepts
// strings, memos, blobs and bytes.
//
// Storing (execute): NULL stores a null field; a blob column is opened for
// writing (truncated first when asked) and receives the value's bytes; any
// other column the value, converted to the column's type when the types
// differ; a failed conversion is 11950 "Internal error: type mismatch
// between column <c> and constant value <v> in <kind> statement".
//
// WHERE (UPDATE, DELETE): verified against the target's columns and
// evaluated record by record; with further tables, verified against all
// of them and evaluated on their joined rows (TKuraDmlJoin). The rows to change are collected
// before the first change, so a change that moves a row (a new key, a slot freed and reused) never
// makes it a candidate again (a scan of the whole table reads its slots in runs past the block
// cache, TKuraScanRun); each candidate is re-read with its record lock and must still pass
// before it changes (on its record image where the terms compile, TKuraDmlRowCheck). Its
// IN (SELECT ...) sub-queries are prepared before it is verified and run once before the
// candidates are collected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/expr/TKuraExprEvaluator.h"
#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraSqlTarget.h"
#include "sql/dml/TKuraDmlJoin.h"
#include "sql/dml/TKuraDmlRowCheck.h"
#include "sql/dml/TKuraDmlTargetRecord.h"
#include "sql/dml/TKuraDmlTransaction.h"
#include "sql/dml/TKuraUpdateField.h"
#include "sql/dml/TKuraUpdateValue.h"
#include "sql/select/TKuraJoinOptions.h"
#include "sql/select/TKuraRowSource.h"
#include "sql/select/TKuraSubSelect.h"

namespace kura {

class TKuraDmlStatement : public TKuraSqlStatement {
 public:
  TKuraDmlStatement(TKuraSqlContext& context, uint8_t kind);
  ~TKuraDmlStatement() override;

  std::string TableName() const override;
  const std::vector<TKuraUpdateField>& UpdateFields() const { return FUpdateFields; }
  const TKuraCommitOptions& CommitOptions() const { return FCommit; }

 protected:
  // Parse.
  // The table name, an optional correlation name (AS name, or a bare
  // symbol that is none of `stopWords`) and EXCLUSIVE.
  void ParseTarget(std::initializer_list<const char*> stopWords);
  // A single column reference (table qualifier allowed).
  TKuraUpdateField ParseColumn();
  TKuraUpdateValue ParseValue(TKuraParseOptions options);
  void ParseWhere();
  // Joins and further tables after the first table (TKuraDmlJoin);
  // `openParens` were opened before the first table.
  void ParseJoins(int openParens);
  // The COMMIT clause and the join options, each optional, in order;
  // `commitRead`: the word COMMIT has been read already.
  void ParseOptions(bool joinOptions, bool commitRead = false);

  // Prepare.
  void OpenTarget();
  void ResolveColumn(TKuraUpdateField& field);
  void VerifyValue(const TKuraUpdateField& field, TKuraUpdateValue& value, bool resolveColumns);
  void PrepareWhere();

  // Execute.
  TKuraCursor& Target() const { return *FCursor; }
  TKuraDmlTargetRecord& TargetRecord() const { return *FRecord; }
  TKuraExprEvaluator& Evaluator() const { return *FEvaluator; }
  bool Joined() const { return FJoin != nullptr; }
  // The physical record numbers of the rows passing the WHERE condition;
  // with joins `atRow` is called at each, while its joined row is current,
  // and then every passing combination gives its target row again.
  std::vector<uint32_t> Candidates(const std::function<void()>& atRow = {});
  // Positions on physical record n and reads it with its record lock;
  // false when it is gone or no longer passes (no lock is kept then).
  bool LockCandidate(uint32_t n, std::span<uint8_t> record);
  // Against the target's row, or with joins against the current joined row.
  TKuraValue Evaluate(TKuraUpdateValue& value);
  // `literal` names the value in a type-mismatch error; empty: the value's
  // own text.
  void StoreValue(std::span<uint8_t> record, const TKuraUpdateField& field, const TKuraValue& value,
                  std::string_view literal, bool truncateBlob);
  // Raises the execution error for text longer than the string column.
  static bool FitsIntegerColumn(const TKuraValue& value, uint8_t dataType);
  void CheckTextFits(const TKuraUpdateField& field, std::string_view text) const;
  // Runs `changeRows` inside the statement's transaction frame and sets
  // rows affected; an abort through the progress callback is no error.
  void RunInTransaction(const std::function<void(TKuraDmlTransaction&)>& changeRows);
  // After the rows were collected: the sections that say how `source`
  // (null: none was read) found them (tables, sub-queries, joins, WHERE
  // filters, scan expression).
  void PlanWhere(const TKuraRowSource* source);

  std::vector<TKuraUpdateField> FUpdateFields;
  std::vector<TKuraUpdateValue> FUpdateValues;
  bool FHasBlobFields = false;
  std::string FTargetName;
  std::string FAliasName;
  int32_t FTargetLine = 0;
  int32_t FTargetColumn = 0;

 private:
  bool WherePasses();
  const IKuraExprRecord* Columns() const;

  bool FExclusive = false;
  TKuraCommitOptions FCommit;
  TKuraJoinOptions FJoinOptions;
  TKuraExprToken::TPtr FWhere;
  std::vector<std::unique_ptr<TKuraSubSelect>> FSubSelects;
  std::string FWhereText;
  bool FWhereHasColumns = false;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  std::unique_ptr<TKuraCursor> FCursor;
  std::unique_ptr<TKuraDmlTargetRecord> FRecord;
  std::unique_ptr<TKuraExprEvaluator> FEvaluator;
  std::unique_ptr<TKuraDmlJoin> FJoin;
  TKuraDmlRowCheck FRowCheck;
};

}  // namespace kura
