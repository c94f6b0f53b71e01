// TKuraDmlRowCheck: the WHERE condition of an UPDATE or DELETE tested again
// on each candidate's record image as read under its record lock (a row
// another process changed since the candidate scan must still pass).
//
// The check works on a copy of the condition: its constant parts are folded
// once per execution (TKuraConstantFolder: parameters bound anew and
// sub-expressions that read no column), and its AND terms are compiled
// against the target's record layout as the candidate scan compiles them
// (TKuraScanCondition). A term of a shape the record matcher takes is tested
// on the image's bytes; any other goes through the statement's evaluator on
// the target record, as the whole condition did. The matcher's rules are
// the evaluator's, so a row passes here exactly when the evaluator finds
// the condition true on the same image.
//
// Arm after the condition's sub-queries ran (their rows are read where they
// are evaluated, never folded). The evaluator must stand on the image given
// to Passes, and the record fields and evaluator outlive the check.
#pragma once

#include <cstdint>
#include <span>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/records/TKuraRecordFields.h"
#include "sql/select/TKuraConstantFolder.h"
#include "sql/select/TKuraScanCondition.h"

namespace kura {

class TKuraDmlRowCheck {
 public:
  TKuraDmlRowCheck() = default;
  ~TKuraDmlRowCheck();
  TKuraDmlRowCheck(const TKuraDmlRowCheck&) = delete;
  TKuraDmlRowCheck& operator=(const TKuraDmlRowCheck&) = delete;

  // Compiles `where` (copied) for the records of `fields`; a null condition
  // lets every row pass.
  void Arm(const TKuraExprToken* where, const TKuraRecordFields& fields,
           TKuraExprEvaluator& evaluator);
  // Whether the record image passes (the evaluator's record is this image).
  bool Passes(std::span<const uint8_t> record) const;
  // How many of the condition's terms are tested on the record bytes.
  size_t CompiledCount() const { return FCondition.CompiledCount(); }
  // Drops the compiled form and the copy: every row passes.
  void Disarm() noexcept;

 private:

  // Declared before the folder and the compiled form, which point into it.
  TKuraExprToken::TPtr FWhere;
  TKuraConstantFolder FFolder;
  TKuraScanCondition FCondition;
};

}  // namespace kura
