// TKuraMasterRange: an index range for the master table of a SELECT (or of
// UPDATE, DELETE and INSERT ... SELECT) taken from its WHERE condition, so
// that only the records a range of keys can hold are read.
//
// Sargable terms: the top-level AND conjuncts of the WHERE condition of the
// forms
//
//   column = c    column > c    column >= c    column BETWEEN c1 AND c2
//                 column < c    column <= c    (or c op column)
//
// where the column belongs to the master table and c is a constant that
// converts exactly to the column's type, for integer columns (SMALLINT,
// WORD, INTEGER, LARGEINT, auto-increment) and for DATE, TIME and TIMESTAMP
// columns compared with a constant of the same type. The column must be the
// first field of an index, ascending (byte order is value order then).
// Of the candidate columns the first one met is used; its lower bounds give
// the greatest, its upper bounds the smallest key.
//
// The range is a superset of the passing rows: bounds are inclusive (a
// strict comparison keeps its equal key) and the WHERE condition is still
// evaluated on every row read, so NULL keys and the bounds' own rows are
// decided there. A range expected to hold more than a quarter of the table
// is dropped: the physical scan reads such a share faster.
//
// Exact: the range holds exactly the rows that pass the whole condition,
// which then needs no evaluation per row. So it is when the column is an
// integer, date, time or timestamp column (equal keys are equal values:
// the key is the stored number, and the bound a constant of the column's
// own type, compared exactly as its key orders), every top-level term is
// one of its bounds written with =, >=, <= or BETWEEN (the range keeps
// those bounds' own keys rightly), and one of them is a lower bound (a
// range open below starts with the NULL keys, which no comparison passes).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraMasterRange {
 public:
  struct TChoice {
    uint8_t IndexPos = 0;
    TKuraCursorRange Range;
    int16_t FieldNumber = 0;
    bool Exact = false;
  };

  // The range for `cursor`'s table (its fields numbered from fieldBase + 1
  // in `where`; FieldNumber of the choice is that number), or nothing when
  // no term qualifies.
  static std::optional<TChoice> Find(TKuraCursor& cursor, const TKuraExprToken* where,
                                     int16_t fieldBase = 0);
  // Whether a range pins one key value (its begin and end keys are equal).
  static bool IsEquality(const TKuraCursorRange& range);

  // An index whose first key field is `field` (numbered from 1 in the
  // cursor's table), ascending and compared by bytes, or -1.
  static int IndexForField(TKuraCursor& cursor, int16_t field);
  // The range of the keys of the cursor's current index (led by `field`)
  // whose first field equals `value` (NULL: the NULL keys); nothing when the
  // value does not convert exactly to the field's type (no key can equal it).
  static std::optional<TKuraCursorRange> EqualRange(TKuraCursor& cursor, int16_t field,
                                                    const TKuraValue& value);

 private:
  struct TBound {
    int16_t Field = 0;
    const TKuraValue* Value = nullptr;
    bool Lower = false;
    bool Upper = false;
    bool Inclusive = true;  // not from a strict comparison
    size_t Term = 0;        // the top-level AND term it came from
  };

  // Collects the bounds of the top-level AND terms; `terms` counts them.
  static void CollectBounds(const TKuraExprToken& node, std::vector<TBound>& bounds, size_t& terms);
  static void AddComparison(const TKuraExprToken& node, std::vector<TBound>& bounds, size_t term);
  static bool IsExact(const std::vector<TBound>& bounds, size_t terms, int16_t field,
                      uint8_t dataType);
  static bool KeyOf(TKuraCursor& cursor, int16_t field, const TKuraValue& value,
                    std::vector<uint8_t>& key);
};

}  // namespace kura
