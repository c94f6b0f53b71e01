/*
 * Turns a WHERE tree into an index range for one table. CollectBounds walks the top-level AND
 * terms, and AddComparison records each column-versus-constant bound. Find then tries each bound's
 * column in turn, takes the first ascending, byte-compared index that the column leads, and folds
 * every bound on that column into begin and end keys built by KeyOf. Find switches the cursor to
 * the candidate index only to build keys and leaves it in physical order. IsExact decides whether
 * the range alone answers the condition.
 */
#include "sql/select/TKuraMasterRange.h"

#include <algorithm>
#include <cstring>

#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraKeyLayout.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/select/KuraSelectValues.h"

namespace kura {
namespace {

bool IsIntegerType(uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord || type == dtLargeInt;
}

// Dates and times are whole numbers in their keys, a timestamp its double
// (-0 and +0 share a key and compare equal); a bound is a constant of the
// column's own type (KeyOf), compared as the key is: exactly.
bool IsDateTimeType(uint8_t type) {
  return type == dtDate || type == dtTime || type == dtTimestamp;
}

// NULL constants are left out, so a comparison with NULL gives no bound and its term stays
// unanswered for IsExact.
bool IsConstant(const TKuraExprToken& t) {
  return t.FTokenType == etCONST && !t.FValue.IsNull;
}

// The operator seen from the column's side (c < column is column > c).
TKuraExprOperator Mirrored(TKuraExprOperator op) {
  switch (op) {
    case eoGT:
      return eoLT;
    case eoLT:
      return eoGT;
    case eoGE:
      return eoLE;
    case eoLE:
      return eoGE;
    default:
      return op;
  }
}

}  // namespace

std::optional<TKuraMasterRange::TChoice> TKuraMasterRange::Find(TKuraCursor& cursor,
                                                                const TKuraExprToken* where,
                                                                int16_t fieldBase) {
  if (where == nullptr) return std::nullopt;
  std::vector<TBound> bounds;
  size_t terms = 0;
  CollectBounds(*where, bounds, terms);
  // Bounds carry the numbering used in `where`, so fieldBase is subtracted to count the cursor's
  // own fields from 1. With fieldBase 4, field 6 in `where` is the table's field 2; the choice
  // adds fieldBase back.
  for (TBound& bound : bounds) bound.Field = int16_t(bound.Field - fieldBase);
  for (const TBound& candidate : bounds) {
    // Fields of other tables fall outside 1..FieldCount after the shift and are skipped.
    if (candidate.Field < 1 || size_t(candidate.Field) > cursor.FieldCount()) continue;
    const int pos = IndexForField(cursor, candidate.Field);
    if (pos < 0) continue;
    // KeyOf and the key layout read the current index, so the candidate index is set while the
    // keys are built, and physical order is restored below whether or not the bounds convert.
    cursor.SetIndexPos(uint8_t(pos));
    const TKuraKeyField& first = cursor.KeyLayout()->Fields().front();
    // Only the key prefix up to the end of the first field's image is compared and kept; the other
    // fields of the records KeyOf builds do not come from the condition.
    const size_t length = size_t(first.KeyOffset) + 1 + first.ImageLength;
    TChoice choice{uint8_t(pos), {}, int16_t(candidate.Field + fieldBase)};
    bool usable = true;
    for (const TBound& bound : bounds) {
      if (bound.Field != candidate.Field) continue;
      std::vector<uint8_t> key;
      if (!KeyOf(cursor, bound.Field, *bound.Value, key)) {
        usable = false;
        break;
      }
      TKuraCursorRange& r = choice.Range;
      // Lower bounds keep the greatest key and upper bounds the smallest. For a >= 5 AND a > 7 AND
      // a <= 9 the range runs from key(7) to key(9), and the strict bound keeps its own key for
      // the WHERE to decide.
      if (bound.Lower &&
          (r.BeginLength == 0 || std::memcmp(key.data(), r.BeginKey.data(), length) > 0)) {
        r.BeginKey = key;
        r.BeginLength = length;
      }
      if (bound.Upper &&
          (r.EndLength == 0 || std::memcmp(key.data(), r.EndKey.data(), length) < 0)) {
        r.EndKey = key;
        r.EndLength = length;
      }
    }
    cursor.SetIndexPos(TKuraCursor::PhysicalOrder);
    // A bound that does not convert exactly makes this candidate unusable, and the next candidate
    // is tried.
    if (!usable) continue;
    choice.Exact = IsExact(bounds, terms, candidate.Field,
                           cursor.Fields().Field(size_t(candidate.Field)).DataType);
    return choice;
  }
  return std::nullopt;
}

void TKuraMasterRange::CollectBounds(const TKuraExprToken& node, std::vector<TBound>& bounds,
                                     size_t& terms) {
  // Only ANDs are walked. Any other node, OR included, is one term, and it is counted even when it
  // gives no bound.
  if (node.FTokenType == etBINARY && node.FTokenOperator == eoAND) {
    CollectBounds(*node.FLeftExpToken, bounds, terms);
    CollectBounds(*node.FRightExpToken, bounds, terms);
    return;
  }
  const size_t term = terms++;
  if (node.FTokenType == etEXTBINARY && node.FTokenOperator == eoBETWEEN &&
      node.ArgumentCount() == 3) {
    const TKuraExprToken& column = node.Argument(0);
    if (column.FTokenType != etFIELD || !IsConstant(node.Argument(1)) ||
        !IsConstant(node.Argument(2))) {
      return;
    }
    // BETWEEN gives a lower and an upper inclusive bound that share one term.
    bounds.push_back({column.FFieldNumber, &node.Argument(1).FValue, true, false, true, term});
    bounds.push_back({column.FFieldNumber, &node.Argument(2).FValue, false, true, true, term});
    return;
  }
  if (node.FTokenType == etBINARY) AddComparison(node, bounds, term);
}

void TKuraMasterRange::AddComparison(const TKuraExprToken& node, std::vector<TBound>& bounds,
                                     size_t term) {
  const TKuraExprToken* column = node.FLeftExpToken.get();
  const TKuraExprToken* constant = node.FRightExpToken.get();
  TKuraExprOperator op = node.FTokenOperator;
  if (column == nullptr || constant == nullptr) return;
  // With the column on the right, the sides are swapped and the operator mirrored; when neither
  // side is a field, nothing is added.
  if (column->FTokenType != etFIELD) {
    std::swap(column, constant);
    op = Mirrored(op);
  }
  if (column->FTokenType != etFIELD || !IsConstant(*constant)) return;
  const bool lower = op == eoEQ || op == eoGT || op == eoGE;
  const bool upper = op == eoEQ || op == eoLT || op == eoLE;
  const bool inclusive = op == eoEQ || op == eoGE || op == eoLE;
  // Operators such as <> set neither flag and give no bound.
  if (lower || upper) {
    bounds.push_back({column->FFieldNumber, &constant->FValue, lower, upper, inclusive, term});
  }
}

bool TKuraMasterRange::IsExact(const std::vector<TBound>& bounds, size_t terms, int16_t field,
                               uint8_t dataType) {
  // Take a >= 5 AND a <= 9 AND b = 1 on an integer column a: terms 0 and 1 are answered and term 2
  // is not, so the range is not exact. Without b = 1 it is exact, since it has a lower bound.
  if (!IsIntegerType(dataType) && !IsDateTimeType(dataType)) return false;
  std::vector<bool> answered(terms, false);
  bool lower = false;
  for (const TBound& bound : bounds) {
    if (bound.Field != field || !bound.Inclusive) continue;
    answered[bound.Term] = true;
    lower = lower || bound.Lower;
  }
  // A term counts only if every bound from it is an inclusive bound on this field.
  for (const TBound& bound : bounds) {
    if (bound.Field != field || !bound.Inclusive) answered[bound.Term] = false;
  }
  return lower && std::all_of(answered.begin(), answered.end(), [](bool a) { return a; });
}

bool TKuraMasterRange::IsEquality(const TKuraCursorRange& range) {
  return range.BeginLength > 0 && range.BeginLength == range.EndLength &&
         std::equal(range.BeginKey.begin(), range.BeginKey.begin() + long(range.BeginLength),
                    range.EndKey.begin());
}

std::optional<TKuraCursorRange> TKuraMasterRange::EqualRange(TKuraCursor& cursor, int16_t field,
                                                             const TKuraValue& value) {
  std::vector<uint8_t> key;
  // A NULL value's key comes from a record whose field is NULL. The cursor must already be on the
  // index that the field leads.
  if (value.IsNull) {
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.Fields().PutNull(record, size_t(field));
    key = cursor.GetKeyValues(record);
  } else if (!KeyOf(cursor, field, value, key)) {
    return std::nullopt;
  }
  const TKuraKeyField& first = cursor.KeyLayout()->Fields().front();
  const size_t length = size_t(first.KeyOffset) + 1 + first.ImageLength;
  TKuraCursorRange range;
  range.BeginKey = key;
  range.BeginLength = length;
  range.EndKey = std::move(key);
  range.EndLength = length;
  return range;
}

int TKuraMasterRange::IndexForField(TKuraCursor& cursor, int16_t field) {
  const TKuraFieldDefinition& def = cursor.Fields().Field(size_t(field));
  if (!IsIntegerType(def.DataType) && def.DataType != dtDate && def.DataType != dtTime &&
      def.DataType != dtTimestamp) {
    return -1;
  }
  TKuraIndexFile& indexes = cursor.TableManager().IndexFile();
  // Slots run from 0 through IndexCount inclusive, skipping the text slot and slots without key
  // fields; the first match in slot order wins.
  for (size_t pos = 0; pos <= indexes.IndexCount(); ++pos) {
    if (pos == TKuraIndexFile::TextSlot) continue;
    if (indexes.GetIndexDefinition(pos).KeyFieldCount == 0) continue;
    const TKuraKeyLayout& layout = indexes.Layout(pos);
    if (layout.Fields().empty()) continue;
    const TKuraKeyField& first = layout.Fields().front();
    // Descending and locale-compared first fields are refused because their byte order is not
    // value order.
    if (first.FieldNumber == field && !first.Descending && !first.LocaleString) return int(pos);
  }
  return -1;
}

// The current index's key of a record whose `field` holds `value`; false
// when the value does not convert exactly to the field's type.
bool TKuraMasterRange::KeyOf(TKuraCursor& cursor, int16_t field, const TKuraValue& value,
                             std::vector<uint8_t>& key) {
  const TKuraFieldDefinition& def = cursor.Fields().Field(size_t(field));
  TKuraValue converted;
  if (IsIntegerType(def.DataType)) {
    // Integer columns take only integer constants, and the conversion must keep the number; a
    // value the type cannot hold either fails or comes back different.
    if (!IsIntegerType(value.DataType)) return false;
    if (!KuraConvertColumnValue(value, def.DataType, def.SubType, converted)) return false;
    if (converted.AsInt64() != value.AsInt64()) return false;
  } else {
    // Other columns take only a constant of exactly the column's type, with no conversion.
    if (value.DataType != def.DataType) return false;
    converted = value;
  }
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  cursor.Fields().PutField(record, size_t(field), converted, true);
  key = cursor.GetKeyValues(record);
  return true;
}

}  // namespace kura
