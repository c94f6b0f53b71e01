// TKuraRowSource: the rows of a FROM clause (one table or several joined
// ones) filtered by a WHERE condition, and the column values of the
// current joined row for the expression layer.
//
// Column numbers: each table's fields are numbered from its FieldBase + 1
// (the first table's base is 0), so one number names one column of one
// table across the whole statement. FindField matches a qualifier against
// the correlation name, else the table name, without regard to case; an
// unqualified name is the first table's column of that name.
//
// Joins are nested loops in the order TKuraJoinPlanner chooses (the FROM
// order unless the caller lets the optimizer reorder; outer joins keep
// their places), the first table (the driver) streamed and each later one
// either held in memory (TKuraSourceTable) or read through an index per
// row of the tables before it:
//
//   | join                 | a row of table i is kept when                |
//   |----------------------|----------------------------------------------|
//   | comma                | always (the WHERE condition decides)         |
//   | [INNER] JOIN ... ON  | the ON condition holds                       |
//   | LEFT [OUTER] JOIN    | as inner; with no match, one row of NULLs    |
//   | RIGHT [OUTER] JOIN   | as inner; every row of table i that matched  |
//   |                      | no row of the tables before it is produced   |
//   |                      | once more at the end, those tables NULL      |
//
// An inner join's ON condition is tested term by term, each AND term as
// soon as the tables it names are joined. A table reached by an equality
// "its column = column of a table joined before it" (same type; strings
// only under byte order; from its ON terms or, for inner and comma joins,
// from a top-level equality of WHERE unless NOWHEREJOINS) finds only the
// rows with an equal key: through a hash of its loaded rows on that
// column, or through a key range of an index led by the column; the terms
// still decide (unless the equality is the whole ON condition, which
// equal key bytes already answer).
//
// Each scan first evaluates once the parts of WHERE and of the ON
// conditions that no row changes (TKuraConstantFolder), so constant
// bounds written as expressions (CAST('...' AS TIMESTAMP), -1, 2 * 60)
// serve ranges and keys like literals, and cost nothing per row.
//
// The driving table is read through an index range when the WHERE
// condition bounds a column that starts an index (TKuraMasterRange), else
// whole; when the range is exact, WHERE is not evaluated per row.
//
// A top-level AND term `column IN (SELECT ...)` becomes a filter of the
// column's table when an index answers it (TKuraSubSelectFilter): the
// table then reads only the records in its cursor's set, in physical
// order, and the term leaves the condition evaluated per row (the other
// terms stay). A sub-query with no values leaves no row to read at all.
// NOT IN, and sub-queries under OR or NOT, stay in the scan expression.
//
// Scan calls `row` for every joined row that passes the WHERE condition
// until it returns false. The progress callback gets the driving table's
// share read so far (0..100), each time it rises.
//
// Used by SELECT and by UPDATE, DELETE and INSERT ... SELECT; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/IKuraExprRecord.h"
#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "sql/select/TKuraConstantFolder.h"
#include "sql/select/TKuraJoinHash.h"
#include "sql/select/TKuraJoinOptions.h"
#include "sql/select/TKuraJoinPlanner.h"
#include "sql/select/TKuraScanCondition.h"
#include "sql/select/TKuraSourceTable.h"
#include "sql/select/TKuraSubSelectFilter.h"

namespace kura {

class TKuraDatabaseManager;

class TKuraRowSource : public IKuraExprRecord {
 public:
  using TRowCallback = std::function<bool()>;
  using TProgress = std::function<void(int percent)>;

  TKuraRowSource() = default;
  ~TKuraRowSource() override;

  // Adds a table; the correlation name defaults to the table name.
  TKuraSourceTable& AddTable(const std::string& tableName, const std::string& aliasName,
                             TKuraJoinType joinType);
  size_t TableCount() const { return FTables.size(); }
  TKuraSourceTable& Table(size_t i) const { return *FTables[i]; }
  // The table of that correlation name (without regard to case), or null.
  TKuraSourceTable* FindTable(std::string_view aliasName) const;

  // Opens every table and numbers their columns.
  void Open(TKuraDatabaseManager& database);
  void Close();

  // The WHERE condition, verified against this source (may be null).
  void SetWhere(TKuraExprToken::TPtr where) {
    FCondition.Clear();
    FFolder.Restore();
    FWhere = std::move(where);
  }
  TKuraExprToken* Where() const { return FWhere.get(); }

  void Scan(const TRowCallback& row, const TProgress& progress = {});
  // Evaluates a verified tree against the current joined row.
  void Evaluate(TKuraExprToken& tree) { FEvaluator->Evaluate(tree); }
  bool Passes(TKuraExprToken* condition);
  // After Scan: the master column whose index range was read (0: the
  // whole table was read).
  int16_t MasterRangeField() const { return FMasterRangeField; }
  // After Scan: the range read holds exactly the rows that pass WHERE,
  // which was then not evaluated per row (TKuraMasterRange).
  bool MasterRangeExact() const { return FMasterRangeExact; }
  // When set, a top-level equality of WHERE never becomes a join's key
  // (NOWHEREJOINS): the comma-joined rows are all tried and WHERE decides.
  void SetNoWhereJoins(bool value) { FJoinOptions.NoWhereJoins = value; }
  // The join options; `reorder`: the optimizer may choose another order
  // than the written one (not with NOJOINOPTIMIZE). Without this call the
  // tables are joined in FROM order.
  void SetJoinOptimizer(const TKuraJoinOptions& options, bool reorder) {
    FJoinOptions = options;
    FReorder = reorder;
  }
  // After Scan: the chosen order, and why its first table drives.
  const std::vector<TKuraJoinStep>& Steps() const { return FSteps; }
  // The table read first (the first written one before a Scan).
  TKuraSourceTable& Driver() const { return *FTables[FSteps.empty() ? 0 : FSteps.front().Table]; }
  bool Reordered() const;
  const std::string& DriverReason() const { return FDriverReason; }
  // Whether `term` is "column = column" of two tables with a type whose
  // equal values have equal bytes (not floats, BCD, timestamps, blobs, nor
  // strings under a locale); their numbers in a and b.
  bool EquiJoinColumns(const TKuraExprToken& term, int16_t& a, int16_t& b) const;
  // After Scan: the IN (SELECT ...) terms that could become filters, and
  // the WHERE terms evaluated on each joined row (the whole condition when
  // no filter took a term; empty when filters answer all of it).
  const std::vector<std::unique_ptr<TKuraSubSelectFilter>>& SubSelectFilters() const {
    return FSubSelectFilters;
  }
  std::vector<const TKuraExprToken*> ScanTerms() const;
  // After Scan: a filter let no record through, so no table was read.
  bool NoRows() const { return FNoRows; }
  size_t TableOf(int16_t fieldNumber) const;

  // --- IKuraExprRecord ---
  bool FindField(std::string_view name, std::string_view tableAlias,
                 TKuraExprFieldInfo& info) const override;
  TKuraValue GetFieldValue(int16_t fieldNumber) const override;
  void ReadFieldValue(int16_t fieldNumber, TKuraValue& out) const override;
  uint32_t LocaleID() const override { return FLocaleID; }
  int16_t FieldCount() const { return FFieldCount; }
  // The definition of a column by its row-source number.
  const TKuraFieldDefinition& FieldDefinition(int16_t fieldNumber) const;
  // Every column's value of the current joined row (index = number - 1).
  std::vector<TKuraValue> CurrentValues() const;

 private:
  bool FindInTable(const TKuraSourceTable& table, std::string_view name,
                   TKuraExprFieldInfo& info) const;
  void FoldConstants();
  void ChooseMasterRange();
  void InstallSubSelectFilters();
  void RemoveSubSelectFilters();
  void PrepareSteps();
  bool NeverNullRow(size_t table) const;
  bool JoinLevel(size_t level);
  void CompileCondition();
  bool EmitRow();
  bool EmitUnmatchedRight(size_t level);
  void ReportProgress(int64_t done);
  void BuildHashJoin(size_t level);
  void PrepareDirectProbe(size_t level);
  uint32_t FirstHashRow(size_t level);
  bool TryRow(size_t level, size_t i, bool& matched);
  bool PassesTerms(size_t level);
  TKuraSourceTable& At(size_t level) const { return *FTables[FSteps[level].Table]; }

  std::vector<std::unique_ptr<TKuraSourceTable>> FTables;
  TKuraExprToken::TPtr FWhere;
  std::vector<std::unique_ptr<TKuraSubSelectFilter>> FSubSelectFilters;
  // The WHERE terms left to evaluate once a filter took one.
  std::vector<TKuraExprToken*> FScanTerms;
  // What EmitRow tests on each row (compiled for each scan).
  TKuraScanCondition FCondition;
  bool FSplitWhere = false;
  bool FNoRows = false;  // a filter lets no record through
  std::unique_ptr<TKuraExprEvaluator> FEvaluator;
  TKuraJoinOptions FJoinOptions;
  bool FReorder = false;
  std::vector<TKuraJoinStep> FSteps;  // the join order (by level)
  std::string FDriverReason;
  // Per level of a RIGHT OUTER table: which of its loaded rows found a
  // partner.
  std::vector<std::vector<bool>> FMatched;
  // Per level: the loaded rows by key (a table found through a hash).
  std::vector<TKuraJoinHash> FHashRows;
  TKuraValue FHashKey;  // the key being added or looked up (reused)
  // Per level of a hashed table whose keys are indexed directly
  // (TKuraJoinHash::Direct) and whose outer column holds integers of the
  // keys' type, at their full size: that column's place in its table's
  // record image, where each outer row's key is read without a value
  // being made of it (null Table: the key goes through FHashKey).
  struct TDirectProbe {
    const TKuraSourceTable* Table = nullptr;
    uint16_t Offset = 0;  // the column's null indicator; the value follows
  };
  std::vector<TDirectProbe> FDirectProbes;
  const TRowCallback* FRow = nullptr;
  const TProgress* FProgress = nullptr;
  int64_t FMasterCount = 0;
  int FLastPercent = -1;
  bool FStopped = false;
  uint32_t FLocaleID = 0;
  int16_t FFieldCount = 0;
  int16_t FMasterRangeField = 0;  // the column whose index range was read, or 0
  bool FMasterRangeExact = false;
  // The constant parts of WHERE and the ON conditions, folded for a scan
  // (last member: it restores those trees before they go).
  TKuraConstantFolder FFolder;
};

}  // namespace kura
