#include "sql/select/TKuraSubSelectFilter.h"

#include <algorithm>

#include "engine/cursor/TKuraCursor.h"
#include "engine/cursor/TKuraCursorFilter.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/filter/TKuraFilter.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"
#include "sql/select/KuraSelectValues.h"
#include "sql/select/TKuraSourceTable.h"

namespace kura {
namespace {

// While the filter of many values is classified and built, the table's
// index cache may hold a page per value (and the inner pages): classifying
// counts each value's entries and building the set finds them again, and
// values spread over a large index lie on leaves of their own, which the
// usual cache of a few pages would read twice. The cache's page count is
// back to what it was when the build is done (its clean pages go first).
class TWideIndexCache {
 public:
  static constexpr uint64_t MaxBytes = 16ull << 20;

  TWideIndexCache(TKuraIndexFile& file, size_t values)
      : FFile(file), FPages(file.GetMaxBufferCount()) {
    const uint64_t page = std::max<uint32_t>(file.BufferSize(), 1);
    const uint64_t wanted = std::min<uint64_t>(values + 64, MaxBytes / page);
    if (wanted <= FPages) return;
    FFile.SetBufferSettings(wanted * page, uint32_t(wanted));
    FWidened = true;
  }
  ~TWideIndexCache() {
    if (!FWidened) return;
    try {
      FFile.SetBufferSettings(uint64_t(FPages) * FFile.BufferSize(), FPages);
    } catch (...) {  // a cache left larger holds clean pages only
    }
  }
  TWideIndexCache(const TWideIndexCache&) = delete;
  TWideIndexCache& operator=(const TWideIndexCache&) = delete;

 private:
  TKuraIndexFile& FFile;
  uint32_t FPages;
  bool FWidened = false;
};

}  // namespace

TKuraSubSelectFilter::TKuraSubSelectFilter(TKuraSourceTable& table, const TKuraExprToken& predicate,
                                           int16_t field)
    : FTable(table), FPredicate(predicate), FField(field) {
  const TKuraFieldDefinition& def = table.Fields().Field(size_t(field));
  FColumnName = def.FieldName;
  FDataType = def.DataType;
  FSubType = def.SubType;
}

TKuraSubSelectFilter::~TKuraSubSelectFilter() {
  try {
    Remove();
  } catch (...) {  // the scan's own error, if any, is the one to report
  }
}

// A value in the column's type, or false when the filter cannot take it.
bool TKuraSubSelectFilter::AddValue(TKuraExprToken& in, const TKuraExprToken& token) const {
  const TKuraValue& value = token.FValue;
  TKuraValue item;
  if (value.IsNull) {
    item = TKuraValue::Null(FDataType, FSubType);
  } else if (value.DataType == FDataType) {
    // Strings only of the column's own kind (single-byte, wide, fixed).
    if (FDataType == dtString && token.FSubType != FSubType) return false;
    item = value;
  } else if (KuraIsIntegerType(value.DataType) && KuraIsIntegerType(FDataType)) {
    if (!KuraConvertColumnValue(value, FDataType, FSubType, item) || item.IsNull ||
        item.AsInt64() != value.AsInt64()) {
      return true;  // out of the column's range: equal to no stored value
    }
  } else {
    return false;
  }
  auto constant = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  constant->FDataType = FDataType;
  constant->FSubType = FSubType;
  constant->FDataSize = token.FDataSize;
  constant->FDataDecimals = token.FDataDecimals;
  constant->SetValue(std::move(item));
  in.AddArgument(std::move(constant));
  return true;
}

// column IN (values), or null when a value's type rules the filter out.
TKuraExprToken::TPtr TKuraSubSelectFilter::BuildTree() {
  if (!TKuraFilter::KeyOrderedType(FDataType)) return nullptr;
  auto in = std::make_unique<TKuraExprToken>(etEXTBINARY, eoIN);
  auto column = std::make_unique<TKuraExprToken>(etFIELD, eoFIELD);
  column->FFieldName = FColumnName;
  column->FTokenLiteral = FColumnName;
  in->AddArgument(std::move(column));
  FValueCount = 0;
  for (const TKuraExprToken::TPtr& value : FPredicate.Argument(1).FArgumentExpTokens) {
    if (!AddValue(*in, *value)) return nullptr;
    ++FValueCount;
  }
  return in;
}

TKuraSubSelectFilter::TUse TKuraSubSelectFilter::Install() {
  Remove();
  FUse = suScan;
  FLevel = olNone;
  FIndexSlot = -1;
  FRecordCount = 0;
  FValueCount = 0;
  if (FPredicate.Argument(1).FArgumentExpTokens.empty()) return FUse = suNoRows;
  TKuraExprToken::TPtr tree = BuildTree();
  if (!tree) return suScan;
  if (tree->ArgumentCount() < 2) {  // no value any record can equal
    FRecordCount = 0;
    return FUse = suNoRows;
  }
  TKuraCursor& cursor = FTable.Cursor();
  const TWideIndexCache wide(cursor.TableManager().IndexFile(), FValueCount);
  TKuraFilterOptions options;
  options.MaxReadLockCount = cursor.DatabaseManager().Engine().Settings().TableMaxReadLockCount;
  const TKuraExprToken* node = tree.get();
  std::shared_ptr<TKuraCursorFilter> filter;
  try {
    filter = std::make_shared<TKuraCursorFilter>(std::move(tree), FPredicate.FTokenLiteral,
                                                 cursor.TableManager(), options);
  } catch (const EKuraEngineError& e) {
    // A combination the filter's grammar refuses stays with the statement,
    // which verified it already.
    if (e.ErrorCode() != KURA_INVALIDFILTER) throw;
    return suScan;
  }
  FLevel = filter->OptimizeLevel();
  if (FLevel == olNone) return suScan;
  FIndexSlot = filter->Filter().IndexOf(*node);
  FFilter = filter;
  // In an index order few passing records would also be sorted by key;
  // the table reads its set in physical order.
  if (!FTable.HasKeyRange()) cursor.SetIndexPos(TKuraCursor::PhysicalOrder);
  FHandle = cursor.AddFilter(filter);
  cursor.ActivateFilter(FHandle);
  const TKuraSparseBitmap* set = cursor.FilterBitmap();
  FRecordCount = set != nullptr ? set->TotalBitsSet() : 0;
  return FUse = suFilter;
}

void TKuraSubSelectFilter::Remove() {
  if (FHandle == 0) return;
  FHandle = 0;
  std::shared_ptr<TKuraCursorFilter> filter = std::move(FFilter);
  if (FTable.IsOpen()) FTable.Cursor().RemoveFilter(filter.get());
}

}  // namespace kura
