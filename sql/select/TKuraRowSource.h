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
// Joins are nested loops in FROM order, the master table streamed and the
// others held in memory (TKuraSourceTable):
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
// An ON condition with a conjunct "inner column = column of an earlier
// table" (same type; strings only under byte order) is served by a hash of
// the inner table's rows on that column: only rows with an equal key are
// tried, the whole condition still decides (unless it is that equality
// alone, which equal key bytes already answer). A comma-joined table takes
// such a key from a top-level equality of WHERE, unless NOWHEREJOINS.
//
// The master table is read through an index range when the WHERE condition
// bounds a column that starts an index (TKuraMasterRange), else whole.
//
// A top-level AND term `column IN (SELECT ...)` becomes a filter of the
// column's table when an index answers it (TKuraSubSelectFilter): the
// table then reads only the records in its cursor's set, in physical
// order, and the term leaves the condition evaluated per row (the other
// terms stay). A sub-query with no values leaves no row to read at all.
// NOT IN, and sub-queries under OR or NOT, stay in the scan expression.
//
// Scan calls `row` for every joined row that passes the WHERE condition
// until it returns false. The progress callback gets the master table's
// share read so far (0..100), each time it rises.
//
// Used by SELECT and by UPDATE, DELETE and INSERT ... SELECT; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/expr/IKuraExprRecord.h"
#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/format/TKuraFieldDefinition.h"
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
  void SetWhere(TKuraExprToken::TPtr where) { FWhere = std::move(where); }
  TKuraExprToken* Where() const { return FWhere.get(); }

  void Scan(const TRowCallback& row, const TProgress& progress = {});
  // Evaluates a verified tree against the current joined row.
  void Evaluate(TKuraExprToken& tree) { FEvaluator->Evaluate(tree); }
  bool Passes(TKuraExprToken* condition);
  // After Scan: the master column whose index range was read (0: the
  // whole table was read).
  int16_t MasterRangeField() const { return FMasterRangeField; }
  // When set, a top-level equality of WHERE never becomes a join's key
  // (NOWHEREJOINS): the comma-joined rows are all tried and WHERE decides.
  void SetNoWhereJoins(bool value) { FNoWhereJoins = value; }
  // After Scan: the IN (SELECT ...) terms that could become filters, and
  // the WHERE terms evaluated on each joined row (the whole condition when
  // no filter took a term; empty when filters answer all of it).
  const std::vector<std::unique_ptr<TKuraSubSelectFilter>>& SubSelectFilters() const {
    return FSubSelectFilters;
  }
  std::vector<const TKuraExprToken*> ScanTerms() const;
  // After Scan: a filter let no record through, so no table was read.
  bool NoRows() const { return FNoRows; }
  // The column of the join key of table i (> 0) and the earlier column it
  // meets (0: every loaded row is tried), as chosen by the last Scan.
  int16_t JoinKeyField(size_t i) const;
  int16_t JoinOuterField(size_t i) const;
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
  void ChooseMasterRange();
  void InstallSubSelectFilters();
  void RemoveSubSelectFilters();
  bool NeverNullRow(size_t table) const;
  bool JoinLevel(size_t level);
  bool EmitRow();
  bool EmitUnmatchedRight(size_t level);
  void ReportProgress(int64_t done);
  void ChooseJoinKey(size_t level);
  void BuildHashJoin(size_t level);
  bool FindEquiJoin(const TKuraExprToken& node, size_t level, int16_t& inner, int16_t& outer) const;
  static std::string HashKey(const TKuraValue& value);
  bool TryRow(size_t level, size_t i, bool& matched, bool keyDecides = false);

  struct THashJoin {
    int16_t InnerField = 0;
    int16_t OuterField = 0;   // 0: no hash, every row is tried
    bool KeyDecides = false;  // the ON condition is the key equality alone
    std::unordered_map<std::string, std::vector<size_t>> Rows;
  };

  std::vector<std::unique_ptr<TKuraSourceTable>> FTables;
  TKuraExprToken::TPtr FWhere;
  std::vector<std::unique_ptr<TKuraSubSelectFilter>> FSubSelectFilters;
  // The WHERE terms left to evaluate once a filter took one.
  std::vector<TKuraExprToken*> FScanTerms;
  bool FSplitWhere = false;
  bool FNoRows = false;  // a filter lets no record through
  bool FNoWhereJoins = false;
  std::unique_ptr<TKuraExprEvaluator> FEvaluator;
  // Per RIGHT OUTER table: which of its loaded rows found a partner.
  std::vector<std::vector<bool>> FMatched;
  std::vector<THashJoin> FHashJoins;
  std::string FHashProbe;  // the outer key being looked up (reused)
  const TRowCallback* FRow = nullptr;
  const TProgress* FProgress = nullptr;
  int64_t FMasterCount = 0;
  int FLastPercent = -1;
  bool FStopped = false;
  uint32_t FLocaleID = 0;
  int16_t FFieldCount = 0;
  int16_t FMasterRangeField = 0;  // the column whose index range was read, or 0
};

}  // namespace kura
