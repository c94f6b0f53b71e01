// TKuraFilter: one filter expression over one table, prepared, classified
// against the table's indexes and answered as the set of physical record
// numbers whose records pass it.
//
// Prepare: the text is parsed (filter grammar), verified against the
// table's fields (booleans transformed, the whole a boolean), prepared
// (constants folded, string prefix and case-insensitive comparisons) and
// classified. Every parse and type error is 10051.
//
// Classification of a node (TKuraOptimizeLevel):
//   - column op constant (=, <>, <, <=, >, >=), IN / NOT IN with constant
//     items, BETWEEN / NOT BETWEEN with two constants, the column leading
//     an index of the right case sensitivity (the smallest key wins):
//       olFull     when the keys give exactly the evaluator's answer:
//                  integer, date, time, boolean, float and timestamp
//                  columns with a constant of the column's type; strings of
//                  a byte-order (locale 0) table compared with case, whole
//                  or as a prefix ('ab*'), by a constant a record stores
//                  unchanged
//       olPartial  where the keys only bound the candidates, which are
//                  then evaluated: case-insensitive comparisons (UPPER /
//                  LOWER on both sides, or the filter option) and '='
//                  with a string no record stores unchanged
//     Strings of a locale table, BCD, bytes and blobs are olNone: the
//     collator's equality (non-spacing marks ignored) is not the key order.
//   - AND: both full -> full, both none -> none, else partial; OR: either
//     none -> none, both full -> full, else partial; NOT and all else none.
//
// Costs (when asked for): an optimised node's count is the number of keys
// in its ranges (from the index's key counts) and its cost K + 30 % of K
// (key compression) or K + 40 % (none), K = key size x count, plus record
// size x count when candidates are evaluated; an unoptimised node counts
// every physical record at record size each. Under AND the cheaper side is
// built first and the dearer side only on its candidates; when reading
// those candidates (count x record size) is cheaper than the dearer side's
// own cost, the dearer side is demoted to olNone. Without costs the better
// level goes first. (This ordering takes the place of rewriting the tree.)
//
// Evaluate builds the set (bit count = physical records used): optimised
// parts from key ranges, the rest by reading records (over the candidates
// of the part built before it, or every physical record); a part that
// fails with 8708 (record deleted under it) leaves the record out. NOT IN,
// NOT BETWEEN and <> with a prefix or case-insensitively are the live
// records (the index's keys) less the matching ones.
//
// A scan of every physical record reads the slots that are not cached in
// runs of up to kRunBytes straight from the file (one read and one miss
// check per run, TKuraBufferedFile::ReadUncached) and tests them where
// they landed; a cached slot, which may hold this process's newer bytes,
// is tested in the cache. So a scan neither pays for taking every slot
// into the cache nor pushes out what the cache held. Runs end at the
// slice hook, so what the hook lets happen is read afterwards.
//
// Keeping the set current: UpdateRecord (a record added or changed) sets
// its bit and clears it unless the record passes; DeleteRecord clears it.
// Cached key-range sets are dropped by both and by Reset.
//
// Not thread-safe: the cursor that owns the filter serialises all use and
// holds the table's read lock while a set is built.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/filter/KuraOptimizeLevel.h"
#include "engine/filter/TKuraIndexRange.h"
#include "engine/filter/TKuraRecordExprRecord.h"
#include "engine/filter/TKuraSparseBitmap.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

struct TKuraFilterOptions {
  bool CaseInsensitive = false;   // foCaseInsensitive
  bool NoPartialCompare = false;  // foNoPartialCompare
  bool Costs = true;              // cost-based ordering and demotion
  // TableMaxReadLockCount: a scan of n records calls the scan-slice hook
  // after every max(1, n / MaxReadLockCount) records.
  uint32_t MaxReadLockCount = 100;
};

class TKuraFilter {
 public:
  explicit TKuraFilter(TKuraFilterOptions options = {});
  ~TKuraFilter();
  TKuraFilter(const TKuraFilter&) = delete;
  TKuraFilter& operator=(const TKuraFilter&) = delete;

  // Parses, verifies, prepares and classifies `expression` for `table`
  // (which must stay open while the filter is used). Raises 10051.
  TKuraOptimizeLevel Prepare(std::string_view expression, TKuraTableManager& table);
  // The same for a tree built by the caller instead of parsed (columns by
  // name, constants typed and valued); `text` stands for it in plans and
  // messages.
  TKuraOptimizeLevel Prepare(TKuraExprToken::TPtr tree, std::string_view text,
                             TKuraTableManager& table);
  // Classifies again (after indexes were added or dropped); drops caches.
  TKuraOptimizeLevel SetOptimizeLevel();
  TKuraOptimizeLevel OptimizeLevel() const { return FOptimizeLevel; }
  // Types whose key images order exactly as the evaluator compares values:
  // only comparisons on columns of these types can be answered by an index.
  static bool KeyOrderedType(uint8_t dataType);
  const std::string& Expression() const { return FFilterExpr; }

  // Builds the set of passing records; with `start` (a range's set) the
  // result is limited to it.
  const TKuraSparseBitmap& Evaluate(const TKuraSparseBitmap* start = nullptr);
  const TKuraSparseBitmap& Bitmap() const { return FFilterBitmap; }
  // Called during record scans so that the owner can release and take
  // again its read lock (lax change detection): a long scan then holds
  // the lock in about MaxReadLockCount short periods.
  void SetScanSlice(std::function<void()> hook) { FScanSlice = std::move(hook); }
  // Records read to build the last set (index-only sets read none).
  uint64_t RecordsRead() const { return FRecordsRead; }

  // Whether the record image passes (record-by-record use).
  bool Accepts(std::span<const uint8_t> record, uint32_t recordNumber = 0);
  // A record added or changed: its bit follows the record; returns it.
  bool UpdateRecord(uint32_t recordNumber, std::span<const uint8_t> record);
  bool VerifyRecord(uint32_t recordNumber, std::span<const uint8_t> record) {
    return UpdateRecord(recordNumber, record);
  }
  void DeleteRecord(uint32_t recordNumber);
  // Drops the cached sets of the nodes.
  void Reset();
  // Re-evaluates the folded constants that came from functions such as
  // CURRENT_DATE; when a value changed the filter is classified again
  // (its set must then be built again). Returns whether one changed.
  bool ResetFilterExpression();

  // The level and chosen index slot (-1 none) of a node of the prepared
  // tree, and the tree itself (for plans and tests).
  TKuraOptimizeLevel LevelOf(const TKuraExprToken& node) const;
  int IndexOf(const TKuraExprToken& node) const;
  const TKuraExprToken* Tree() const { return FFilterTokens.get(); }

 private:
  struct TPlan;

  TPlan& PlanOf(const TKuraExprToken& node);
  void Classify(TKuraExprToken& node);
  void ClassifyAnd(TKuraExprToken& node, TPlan& plan);
  void ClassifyOr(TKuraExprToken& node, TPlan& plan);
  bool ClassifyPredicate(TKuraExprToken& node, TPlan& plan);
  bool ClassifyComparison(TKuraExprToken& node, TPlan& plan);
  bool ClassifyIn(TKuraExprToken& node, TPlan& plan);
  bool ClassifyBetween(TKuraExprToken& node, TPlan& plan);
  const TKuraExprToken* ColumnOf(const TKuraExprToken& operand, bool caseInsensitive) const;
  int ChooseIndex(const TKuraExprToken& column, bool caseInsensitive) const;
  bool UsableConstant(const TKuraExprToken& constant, const TKuraExprToken& column) const;
  bool Ranges(TKuraExprOperator op, const TKuraExprToken& constant, bool text, TPlan& plan);
  void Optimised(TPlan& plan);
  void Unoptimised(TPlan& plan) const;
  void Demote(TPlan& plan, int64_t count) const;
  bool FirstIsLeft(const TPlan& left, const TPlan& right) const;

  TKuraSparseBitmap Build(TKuraExprToken& node, const TKuraSparseBitmap* context);
  TKuraSparseBitmap BuildConstant(TKuraExprToken& node, const TKuraSparseBitmap* context);
  TKuraSparseBitmap BuildFromIndex(TKuraExprToken& node, TPlan& plan,
                                   const TKuraSparseBitmap* context);
  TKuraSparseBitmap Scan(TKuraExprToken& node, const TKuraSparseBitmap* candidates);
  uint32_t ReadRun(uint32_t n, uint32_t count, std::vector<uint8_t>& slots);
  const TKuraSparseBitmap& Live();
  TKuraIndexRange& RangeOf(int slot);
  TKuraSparseBitmap NewSet() const;
  uint32_t PhysicalRecords() const;
  bool Passes(TKuraExprToken& node, uint32_t recordNumber, std::span<const uint8_t> record);

  TKuraFilterOptions FOptions;
  TKuraTableManager* FTable = nullptr;
  std::string FFilterExpr;
  TKuraExprToken::TPtr FFilterTokens;
  std::unique_ptr<TKuraRecordBlobs> FBlobs;
  std::unique_ptr<TKuraRecordExprRecord> FRecord;
  std::unique_ptr<TKuraExprEvaluator> FEvaluator;
  std::unordered_map<const TKuraExprToken*, std::unique_ptr<TPlan>> FPlans;
  std::unordered_map<int, std::unique_ptr<TKuraIndexRange>> FRanges;
  std::optional<TKuraSparseBitmap> FLive;
  TKuraSparseBitmap FFilterBitmap;
  TKuraOptimizeLevel FOptimizeLevel = olNone;
  uint64_t FRecordsRead = 0;
  std::function<void()> FScanSlice;
  // Bytes of slots a scan reads past the cache in one call.
  static constexpr uint32_t kRunBytes = 256 * 1024;
};

}  // namespace kura
