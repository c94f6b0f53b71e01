// TKuraRecordMatcher: a prepared filter condition compiled against the
// record layout, so that a scan tests each record image where it lies
// instead of decoding every column value through the general evaluator.
//
// Compiled shapes (anything else: Compile returns null and the caller
// evaluates the tree as before):
//
//   | Shape                                   | Compiled as                  |
//   |-----------------------------------------|------------------------------|
//   | column op constant (=, <>, <, <=, >, >=,|                              |
//   |   also IS [NOT] NULL, string prefix and |                              |
//   |   case-insensitive comparisons)         | one test                     |
//   | column [NOT] IN (constant, ...)         | any of the '=' tests         |
//   | column [NOT] BETWEEN c1 AND c2          | '>=' c1 and '<=' c2          |
//   | a AND b, a OR b, NOT a                  | short-circuit, NULL = false  |
//   | a constant, a comparison of constants   | its truth, computed once     |
//
// The column must be a stored (non-blob) field of the table, and each
// constant a valid value of a kind the evaluator compares with that
// column's type without BCD or byte arithmetic.
//
// A test reads the field at its record offset: the null-indicator byte,
// then the value bytes little-endian. The constant is converted once, at
// compile time, into the form the evaluator's comparison reaches for that
// pair of types, and the NULL rules are the evaluator's:
//
//   | Field / constant                 | Compared as                       |
//   |----------------------------------|-----------------------------------|
//   | string / string or NULL          | collator, case flag and partial   |
//   |                                  | length of the node; in <, <=, >,  |
//   |                                  | >= a NULL string is ''            |
//   | boolean with an integer or bool  | truth (non-zero)                  |
//   | same date or time type           | 64-bit integers                   |
//   | date / timestamp mixed           | timestamps (a date at midnight)   |
//   | integer types (any width)        | 64-bit integers                   |
//   | float with any numeric           | doubles                           |
//   | anything / NULL (non-string)     | = and <=, >= NULL: field is NULL; |
//   |                                  | <> NULL: field is not NULL        |
//
// The evaluator is borrowed for its collator (so both agree on strings) and
// for comparisons of two constants; it must outlive the matcher. Stateless once compiled: Matches
// is const and allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/types/IKuraCollator.h"

namespace kura {

class TKuraRecordMatcher {
 public:
  static std::unique_ptr<TKuraRecordMatcher> Compile(const TKuraExprToken& tree,
                                                     const TKuraRecordFields& fields,
                                                     const TKuraExprEvaluator& evaluator);

  // Whether the record image (at least the table's record length) passes.
  bool Matches(const uint8_t* record) const { return Holds(0, record); }

 private:
  enum class TKind : uint8_t { And, Or, Not, Test, AnyOf, AllOf, Constant };
  enum class TMode : uint8_t { NullOnly, Text, Truth, Integer, Real, Timestamp };

  struct TTest {
    TKuraExprOperator Op = eoEQ;
    TMode Mode = TMode::NullOnly;
    bool ConstNull = false;
    int64_t Integer = 0;
    double Real = 0;
    std::string Text;
    bool CaseInsensitive = false;
    size_t PartialLength = 0;
  };

  // One node; children follow their parent in FNodes (And, Or, Not), the
  // tests of Test, AnyOf (IN) and AllOf (BETWEEN) are its own.
  struct TNode {
    TKind Kind = TKind::Constant;
    bool Negate = false;  // NOT IN, NOT BETWEEN
    bool Truth = false;   // Constant
    uint32_t Left = 0, Right = 0;
    uint16_t Offset = 0;  // the field's null-indicator byte
    uint8_t DataType = 0;
    uint16_t DataSize = 0;
    std::vector<TTest> Tests;
  };

  TKuraRecordMatcher(const TKuraRecordFields& fields, const TKuraExprEvaluator& evaluator)
      : FFields(fields), FEvaluator(evaluator), FCollator(evaluator.Collator()) {}

  static TNode MakeNode(TKind kind, bool truth = false);
  bool Add(const TKuraExprToken& node, uint32_t& index);
  bool AddLogical(const TKuraExprToken& node, TKind kind, uint32_t& index);
  bool AddComparison(const TKuraExprToken& node, uint32_t& index);
  bool AddPredicate(const TKuraExprToken& node, uint32_t& index);
  bool SetField(const TKuraExprToken& column, TNode& node) const;
  bool MakeTest(const TNode& field, TKuraExprOperator op, const TKuraExprToken& constant,
                bool caseInsensitive, int32_t partialLength, TTest& test) const;

  bool Holds(uint32_t index, const uint8_t* record) const;
  bool Passes(const TNode& node, const TTest& test, const uint8_t* field) const;
  int CompareValue(const TNode& node, const TTest& test, const uint8_t* value) const;

  const TKuraRecordFields& FFields;
  const TKuraExprEvaluator& FEvaluator;
  const IKuraCollator& FCollator;
  std::vector<TNode> FNodes;
};

}  // namespace kura
