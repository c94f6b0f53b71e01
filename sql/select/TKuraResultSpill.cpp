#include "sql/select/TKuraResultSpill.h"

#include <algorithm>
#include <atomic>

#include "engine/cursor/TKuraCursor.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"
#include "sql/select/TKuraImageRows.h"
#include "sql/select/TKuraResultTable.h"
#include "sql/select/TKuraSelectQuery.h"

namespace kura {
namespace {

std::atomic<uint64_t> gBudgetForTests{0};

// Whether a column of this type keeps the in-memory order in its index key
// in the sense (1) or, with `whole`, (2) of the table at the top.
bool KeyKeepsOrder(const TKuraFieldDefinition& column, uint32_t locale, bool noCase, bool whole) {
  const uint8_t type = column.DataType;
  if (KuraIsIntegerType(type) || type == dtDate || type == dtTime) return true;
  if (type == dtFloat || type == dtTimestamp) return true;
  if (type != dtString) return false;
  if (noCase) return locale == 0 && !whole;
  return locale == 0 || !whole;
}

}  // namespace

uint64_t TKuraResultSpill::Budget() {
  const uint64_t forTests = gBudgetForTests.load(std::memory_order_relaxed);
  return forTests != 0 ? forTests : DefaultBudget;
}

void TKuraResultSpill::SetBudgetForTests(uint64_t bytes) {
  gBudgetForTests.store(bytes, std::memory_order_relaxed);
}

// A value's bytes live outside it unless the string keeps them in place
// (within its own object).
uint64_t TKuraResultSpill::RowBytes(const TKuraResultRow& row) {
  uint64_t bytes = sizeof(TKuraResultRow) + row.capacity() * sizeof(TKuraValue);
  for (const TKuraValue& value : row) {
    const auto self = reinterpret_cast<uintptr_t>(&value.Bytes);
    const auto data = reinterpret_cast<uintptr_t>(value.Bytes.data());
    if (data - self >= sizeof(std::string)) bytes += value.Bytes.capacity() + 1;
  }
  return bytes;
}

TKuraResultSpill::TKuraResultSpill(TKuraSelectQuery& query, TKuraResultTable& result, TUse use)
    : FQuery(query), FResult(result), FBudget(Budget()), FLimit(FBudget) {
  FMode = ModeFor(use);
  FImagesAsTheyAre = use == suInsert;
}

TKuraResultSpill::TMode TKuraResultSpill::ModeFor(TUse use) const {
  const TKuraSelectQuery& q = FQuery;
  if (use == suNone || q.IdentityOnly() || q.Distinct() || q.Grouped() ||
      !q.ResultTableName().empty()) {
    return smNone;
  }
  if (!q.OrderBy().empty() && q.TopRows() >= 0) return smCut;
  if (use == suInsert && !ExactColumns()) return smNone;
  if (q.OrderBy().empty()) return smDrain;
  const bool whole = use == suInsert || q.OrderByIndexPos().has_value();
  return ExactOrder(whole) ? smDrain : smNone;
}

// A plain copy of a source column of the same definition: the result
// table stores the value the query made.
bool TKuraResultSpill::CopiedExactly(const TKuraResultField& field) const {
  const TKuraExprToken& t = *field.ExpressionTokens;
  if (!field.IsPlainColumn || t.FTokenType != etFIELD || t.FFieldNumber <= 0 ||
      t.FFieldNumber > FQuery.Source().FieldCount()) {
    return false;
  }
  const TKuraFieldDefinition& source = FQuery.Source().FieldDefinition(t.FFieldNumber);
  const TKuraFieldDefinition& result = field.Definition;
  const uint16_t size = KuraDataSize(result.DataType, result.SubType, result.Length);
  return source.DataType == result.DataType && source.SubType == result.SubType &&
         source.DataSize == size && !KuraIsBlobType(result.DataType);
}

bool TKuraResultSpill::ExactColumns() const {
  const std::vector<TKuraResultField>& fields = FQuery.ResultFields();
  return std::all_of(fields.begin(), fields.end(),
                     [&](const TKuraResultField& field) { return CopiedExactly(field); });
}

// Every ORDER BY item sorts on a result column copied exactly whose type
// keeps the order (see the top).
bool TKuraResultSpill::ExactOrder(bool whole) const {
  const std::vector<TKuraResultField>& fields = FQuery.ResultFields();
  for (const TKuraOrderByField& item : FQuery.OrderBy()) {
    if (item.ResultIndex < 0 || size_t(item.ResultIndex) >= fields.size()) return false;
    const TKuraResultField& field = fields[size_t(item.ResultIndex)];
    if (!CopiedExactly(field)) return false;
    if (!KeyKeepsOrder(field.Definition, FQuery.LocaleID(), FQuery.OrderByCaseInsensitive(),
                       whole)) {
      return false;
    }
  }
  return true;
}

// The result table on disk, with the ordering index as its primary index
// for an ORDER BY; false (and no table) when the table left that index out.
bool TKuraResultSpill::CreateTable(uint64_t expectedRows) {
  TKuraResultIndexes indexes = FQuery.ResultIndexes(false);
  std::optional<TKuraIndexDefinition> ordering;
  if (!FQuery.OrderBy().empty()) {
    ordering = FQuery.OrderingIndexDefinition();
    if (!ordering) return false;
    indexes.Primary = ordering;
  }
  FResult.KeepOnDisk(true);
  FResult.Create(FQuery.ResultDefinitions(false), {}, FQuery.LocaleID(), expectedRows, indexes);
  FResult.KeepOnDisk(false);
  if (!ordering) return true;
  const TKuraIndexFile& file = FResult.Cursor()->TableManager().IndexFile();
  if (file.GetIndexDefinition(0).KeyFieldCount == ordering->KeyFieldCount) return true;
  FResult.Close();
  return false;
}

// Past the budget for good: nothing is counted any more.
void TKuraResultSpill::Stop() {
  FMode = smNone;
  FLimit = UINT64_MAX;
}

void TKuraResultSpill::Spill(std::vector<TKuraResultRow>& rows) {
  if (FMode == smCut) return Cut(rows);
  if (FMode != smDrain) return;
  if (!FDrained && !(FDrained = CreateTable(rows.size()))) return Stop();
  for (const TKuraResultRow& row : rows) FResult.Append(row);
  FAppended += rows.size();
  rows.clear();
  FStaged = 0;
}

void TKuraResultSpill::Spill(TKuraImageRows& rows) {
  if (FMode == smCut) return Cut(rows);
  if (FMode != smDrain) return;
  if (!FDrained && !(FDrained = CreateTable(rows.Count()))) return Stop();
  if (FImagesAsTheyAre && FAppended == 0 && !FResult.TakesImages(rows.Fields())) {
    FResult.Close();
    FDrained = false;
    return Stop();
  }
  FResult.AppendImages(rows, {}, rows.Count());
  FAppended += rows.Count();
  rows.Clear();
  FStaged = 0;
}

void TKuraResultSpill::Cut(std::vector<TKuraResultRow>& rows) {
  FQuery.SortRows(rows);
  rows.resize(std::min(rows.size(), size_t(FQuery.TopRows())));
  FStaged = 0;
  for (const TKuraResultRow& row : rows) FStaged += RowBytes(row);
  FLimit = std::max(FBudget, 2 * FStaged);
}

void TKuraResultSpill::Cut(TKuraImageRows& rows) {
  rows.Keep(FQuery.SortedImages(rows), std::min(rows.Count(), size_t(FQuery.TopRows())));
  FStaged = uint64_t(rows.Count()) * rows.RowSize();
  FLimit = std::max(FBudget, 2 * FStaged);
}

}  // namespace kura
