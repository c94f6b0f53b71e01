// TKuraResultSpill: the memory a canned SELECT (or an INSERT ... SELECT)
// may stage. A canned result stages its rows (lists of values, or record
// images) so that it can sort them and cut them to TOP before the result
// table is created with their count. Staged bytes are counted against
// Budget(); while they stay within it nothing else happens (the rows are
// sorted, cut and stored as always). Past it, by the shape of the query,
// decided before its rows are made:
//
//   | shape                              | past the budget                    |
//   |------------------------------------|------------------------------------|
//   | no ORDER BY (TOP is the scan's     | drain: the staged rows go into the |
//   | limit)                             | result table, and so does every    |
//   |                                    | later batch, in generation order   |
//   | ORDER BY and TOP n                 | cut: the staged rows are sorted    |
//   |                                    | and cut to n; the table is made at |
//   |                                    | the end, as within the budget      |
//   | ORDER BY on exact columns (below), | drain, into a table whose primary  |
//   | no TOP                             | index is the ordering index        |
//   | anything else                      | nothing: the rows stay staged      |
//
// Only a single query is counted: no merge query, no DISTINCT, no grouping,
// no @@IDENTITY and no INTO (a table made before the scan ends could be one
// of the scan's own tables, and an error in the scan would leave it
// overwritten). Those stage all their rows, as before.
//
// INSERT ... SELECT (suInsert) drains into a temporary table too; every
// row is in it before the first one is appended to the target, which reads
// them back through its primary index. Its staged path appends in the
// sort's order (no ordering index), so an ORDER BY must keep the whole
// order, (2) below; and the rows it reads back must be the values it would
// have stored: every result column a plain copy of a source column of the
// same definition, no blob (record images always are).
//
// A cut keeps the rows the full sort would keep: kept rows are in sorted
// order and every later row comes after them, so the stable sort of kept
// plus later rows orders ties by generation, as the one sort would. The
// next cut waits until the staging doubles what the last one kept, so
// memory stays within the larger of the budget and twice n rows.
//
// Why a drained ORDER BY gives the same order. The result cursor reads
// through the primary index: key order, ties by record ID, which is the
// append order. Drained rows are appended in generation order; the staged
// path appends them stably sorted by the in-memory comparison
// (KuraCompareColumnValues). The two agree when (1) equal keys mean the
// comparison says equal, enough when the staged path has the ordering
// index too (the ORDER BY no source index serves), and (2) also key order
// is the comparison's order, when a source index serves the ORDER BY (the
// staged path then has no ordering index: its order is the sort's; the
// drained table gets the ordering index anyway). Each item must sort on a
// result column that is a plain copy of a source column of the same
// definition, so the stored value is the compared one. By type:
//
//   | column                          | key (TKuraKeyBuilder) | (1) | (2) |
//   |---------------------------------|-----------------------|-----|-----|
//   | smallint, integer, word,        | the value, in order   | yes | yes |
//   | largeint, date, time            |                       |     |     |
//   | float, timestamp                | the double, -0 = +0   | yes | yes |
//   | string, case-sensitive, locale 0| the bytes             | yes | yes |
//   | string, case-sensitive, locale  | bytes, compared by    | yes | no  |
//   |                                 | collator, ties bytes  |     |     |
//   | string NOCASE, locale 0         | ASCII upper case; the | yes | no  |
//   |                                 | comparison upper-cases|     |     |
//   |                                 | all letters (É = é)   |     |     |
//   | string NOCASE, other locales    | locale's upper case   | no  | no  |
//   |                                 | (ı and i both I)      |     |     |
//   | BCD                             | 4 decimals, clamped   | no  | no  |
//   |                                 | to 64 bits            |     |     |
//   | boolean, bytes, blobs, others   | not examined          | no  | no  |
//
// (A NaN float has no place in the in-memory order either.) Where a rule
// says no, the rows stay staged. A table that leaves the ordering index out
// (a key too large for any page) is closed again and the rows stay staged.
//
// A drained result goes to disk (its size is unknown; the in-memory
// database would grow with it). The index keys the result table gathers
// for its bulk load are not counted here: a few bytes per row without
// ORDER BY, the ORDER BY columns' width with it.
//
// Counted bytes: a value row counts its vector and its values, and the
// bytes of every value held outside the value; an image row its size.
//
// Test hook: SetBudgetForTests lowers (or restores) the budget of every
// statement executed afterwards in the process; PeakBytes reports the
// most a statement held staged, for tests that memory stays bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/format/TKuraIndexDefinition.h"
#include "sql/select/KuraSelectValues.h"
#include "sql/select/TKuraResultField.h"

namespace kura {

class TKuraImageRows;
class TKuraResultTable;
class TKuraSelectQuery;

class TKuraResultSpill {
 public:
  static constexpr uint64_t DefaultBudget = 32ull << 20;
  static uint64_t Budget();
  // 0 restores DefaultBudget.
  static void SetBudgetForTests(uint64_t bytes);
  static uint64_t RowBytes(const TKuraResultRow& row);

  enum TUse : uint8_t {
    suNone,    // not counted (a statement of several queries)
    suResult,  // the canned result of a single query
    suInsert   // the rows of an INSERT ... SELECT
  };

  TKuraResultSpill(TKuraSelectQuery& query, TKuraResultTable& result, TUse use);

  // Whether the staging is counted at all (see the top).
  bool Counted() const { return FMode != smNone; }
  // Counts one more staged row; true when the staging passed the budget
  // (then call Spill).
  bool Staged(uint64_t bytes) {
    FStaged += bytes;
    if (FStaged > FPeak) FPeak = FStaged;
    return FStaged > FLimit;
  }
  void Spill(std::vector<TKuraResultRow>& rows);
  void Spill(TKuraImageRows& rows);
  // The result table was created and holds AppendedRows rows; the rest is
  // appended after them.
  bool Drained() const { return FDrained; }
  uint64_t AppendedRows() const { return FAppended; }
  uint64_t PeakBytes() const { return FPeak; }

 private:
  enum TMode : uint8_t { smNone, smDrain, smCut };

  TMode ModeFor(TUse use) const;
  bool CopiedExactly(const TKuraResultField& field) const;
  bool ExactColumns() const;
  bool ExactOrder(bool whole) const;
  bool CreateTable(uint64_t expectedRows);
  void Cut(std::vector<TKuraResultRow>& rows);
  void Cut(TKuraImageRows& rows);
  void Stop();

  TKuraSelectQuery& FQuery;
  TKuraResultTable& FResult;
  TMode FMode = smNone;
  bool FImagesAsTheyAre = false;  // an insert reads drained images back as they are
  bool FDrained = false;
  uint64_t FBudget = 0;
  uint64_t FLimit = 0;  // the budget, or twice what the last cut kept
  uint64_t FStaged = 0;
  uint64_t FPeak = 0;
  uint64_t FAppended = 0;
};

}  // namespace kura
