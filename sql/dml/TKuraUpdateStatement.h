// TKuraUpdateStatement: UPDATE table [[AS] name] [EXCLUSIVE] SET column =
// value [, ...] [FROM table [[AS] name] [EXCLUSIVE] [joins | , table ...]]
// [WHERE condition] [COMMIT ...] [NOJOINOPTIMIZE] [JOINOPTIMIZECOSTS]
// [NOWHEREJOINS].
//
// The FROM clause's first table must be the UPDATE table itself (its name
// with path and data extension removed; its correlation name, if given,
// the target's). Further tables join it (TKuraDmlJoin): values and WHERE
// may read their columns, only the target's columns may be assigned, and
// every joined row passing WHERE updates its target row with the values
// computed on it (the last such row's values stand; each counts as a row
// affected).
//
// Rows: the candidates passing WHERE are collected first (physical record
// numbers), then each is read with its lock, checked again, every value is
// evaluated against the row as it was, the values are stored (blobs
// truncated first) and the record is modified. A failure cancels the edit
// of that row; the statement's transaction frame decides what stays.
// Without joins, an item of a simple integer shape is computed on the
// record's bytes (TKuraCompiledAssignment) instead of by the evaluator.
#pragma once

#include <optional>

#include "sql/dml/TKuraCompiledAssignment.h"
#include "sql/dml/TKuraDmlStatement.h"

namespace kura {

class TKuraUpdateStatement : public TKuraDmlStatement {
 public:
  explicit TKuraUpdateStatement(TKuraSqlContext& context) : TKuraDmlStatement(context, skUpdate) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;

 private:
  void ParseAssignments();
  void ParseFrom();
  void UpdateRow(std::span<uint8_t> record, std::vector<TKuraValue>& values, bool computed);
  void CompileAssignments();
  void ComputeValues(std::span<const uint8_t> record, std::vector<TKuraValue>& values);
  void StoreValues(std::span<uint8_t> record, const std::vector<TKuraValue>& values);

  // Per SET item, its compiled form or nullopt (evaluated); set at execute.
  std::vector<std::optional<TKuraCompiledAssignment>> FCompiled;
};

}  // namespace kura
