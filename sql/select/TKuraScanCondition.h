// TKuraScanCondition: the WHERE terms a single-table scan tests on each
// row, each compiled against the table's record layout where it can be.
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
// With several tables the field numbers of the joined row are not those of
// one record image: nothing is compiled, every term is evaluated.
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
  // `fields`: the layout of the record images Passes gets (null: several
  // tables, evaluate every term).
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
