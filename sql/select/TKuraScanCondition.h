// TKuraScanCondition: the WHERE terms a scan tests on each joined row,
// each compiled against the first table's record layout where it can be.
//
// A term of a shape TKuraRecordMatcher compiles (a column against a
// constant, IN lists, BETWEEN, AND/OR/NOT of those; constants folded
// beforehand count) is tested on the record image where it lies; any other
// term (arithmetic, functions, LIKE, sub-queries, two columns) is evaluated
// through the row source as before. The matcher's NULL, collation and type
// rules are the evaluator's, with the evaluator's collator, so both give the
// same rows; terms are tested in their order and the first false one ends
// the row, as the evaluator's AND would.
//
// With several tables only the first one's columns are numbered as in its
// record image (its field base is 0; the later tables' numbers lie past its
// field count, which the matcher refuses): a term that reads the first
// table alone is tested on that table's current image (its row of NULLs
// under an outer join, the image the evaluator would read too); a term that
// reads another table is evaluated.
//
// Compile again after the trees change (constant folding at each scan);
// the terms and the evaluator must outlive the compiled form.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/filter/TKuraRecordMatcher.h"
#include "engine/records/TKuraRecordFields.h"

namespace kura {

class TKuraScanCondition {
 public:
  // The AND terms of a condition, left to right (the evaluator's order),
  // appended to `terms`: what Compile takes.
  static void CollectTerms(TKuraExprToken& node, std::vector<TKuraExprToken*>& terms);
  // `fields`: the layout of the record images Passes gets, the first
  // table's (null: evaluate every term).
  void Compile(const std::vector<TKuraExprToken*>& terms, const TKuraRecordFields* fields,
               TKuraExprEvaluator& evaluator);
  void Clear();
  // Whether the current row passes every term; `record` is its image (may be
  // null when nothing was compiled).
  bool Passes(const uint8_t* record) const;
  // How many terms are tested on the record image.
  size_t CompiledCount() const;

 private:
  struct TTerm {
    TKuraExprToken* Tree = nullptr;
    std::unique_ptr<TKuraRecordMatcher> Matcher;
  };

  std::vector<TTerm> FTerms;
  TKuraExprEvaluator* FEvaluator = nullptr;
};

}  // namespace kura
