// SET items computed on the record bytes (TKuraCompiledAssignment) write
// exactly what the evaluator's value stored into the column writes, for
// every shape the compiled form takes, over NULLs and each type's limits
// (where the sum has no value); every other shape is refused and stays with the
// evaluator. Through UPDATE, the compiled items change a table exactly as
// the same items written so that none compiles.
#include <cstdint>
#include <limits>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprParser.h"
#include "engine/expr/TKuraExprVerifier.h"
#include "engine/filter/TKuraRecordExprRecord.h"
#include "sql/dml/TKuraCompiledAssignment.h"
#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

constexpr const char* kColumns =
    "(id INTEGER, s SMALLINT, w WORD, i INTEGER, l LARGEINT, f FLOAT, m MONEY, "
    "n NUMERIC(10, 2), d DATE, x VARCHAR(8), PRIMARY KEY (id))";

// One source row: the integer columns s, w, i, l (nullopt: NULL) and the
// rest of the row, which the compiled shapes never read.
struct TSource {
  std::optional<int16_t> S;
  std::optional<uint16_t> W;
  std::optional<int32_t> I;
  std::optional<int64_t> L;
};

template <class T>
TKuraValue OrNull(const std::optional<T>& v, uint8_t type, TKuraValue (*make)(T)) {
  return v ? make(*v) : TKuraValue::Null(type);
}

std::vector<TKuraValue> RowOf(int32_t id, const TSource& s) {
  return {TKuraValue::Integer(id),
          OrNull<int16_t>(s.S, dtSmallInt, TKuraValue::SmallInt),
          OrNull<uint16_t>(s.W, dtWord, TKuraValue::Word),
          OrNull<int32_t>(s.I, dtInteger, TKuraValue::Integer),
          OrNull<int64_t>(s.L, dtLargeInt, TKuraValue::LargeInt),
          TKuraValue::Float(1.5),
          TKuraValue::Null(dtFloat, sbMoney),
          TKuraValue::Null(dtBCD),
          TKuraValue::Null(dtDate),
          TKuraValue::String("abc")};
}

const std::vector<TSource>& Sources() {
  using I16 = std::numeric_limits<int16_t>;
  using U16 = std::numeric_limits<uint16_t>;
  using I32 = std::numeric_limits<int32_t>;
  using I64 = std::numeric_limits<int64_t>;
  static const std::vector<TSource> sources = {
      {0, 0, 0, 0},
      {-1, 1, -1, -1},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {I16::max(), U16::max(), I32::max(), I64::max()},
      {I16::min(), U16::min(), I32::min(), I64::min()},
      {std::nullopt, 7, I32::max() - 1, std::nullopt},
      {12, std::nullopt, std::nullopt, I64::min() + 1},
  };
  return sources;
}

class CompiledAssignmentTest : public DmlFixture, public ::testing::Test {
 protected:
  CompiledAssignmentTest() { Sql(std::string("CREATE TABLE t ") + kColumns); }

  // `text` parsed and verified against the record's columns, as a SET
  // value is.
  static TKuraExprToken::TPtr Verified(const std::string& text, const IKuraExprRecord& record) {
    TKuraExprParser parser;
    parser.SetErrorInfo(KURA_SQLPARSE, "db", "", "SQL statement");
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    TKuraExprToken::TPtr tree = parser.ParseExpression1(pmAllowExtPredicates);
    TKuraExprVerifier verifier;
    verifier.SetErrorInfo(KURA_SQLPARSE, "db", "", "SQL statement");
    verifier.SetRecord(&record);
    verifier.VerifyExpression(tree, false, false, true);
    return tree;
  }

  static TKuraUpdateField FieldOf(const TKuraRecordFields& fields, uint16_t pos) {
    TKuraUpdateField field;
    field.FFieldNum = pos;
    field.FFieldName = fields.Field(pos).FieldName;
    field.FDataType = fields.Field(pos).DataType;
    return field;
  }
};

TEST_F(CompiledAssignmentTest, WritesTheEvaluatorsBytes) {
  struct TCase {
    const char* Value;
    uint16_t Target;  // field position: 4 = i, 5 = l
  };
  const TCase cases[] = {
      {"i + 1", 4},
      {"i - 1", 4},
      {"1 + i", 4},
      {"1 - i", 4},
      {"i + 2147483647", 4},
      {"i - 2147483647", 4},
      {"s + 1", 4},
      {"w + 32767", 4},
      {"s - 40000", 4},
      {"l + 1", 5},
      {"l - 1", 5},
      {"5 - l", 5},
      {"i + 9223372036854775807", 5},
      {"l + 9223372036854775807", 5},
      {"s - 9223372036854775807", 5},
      {"i + 0", 4},
  };
  TOpen open(Database, "t");
  const TKuraRecordFields& fields = open->DataFile().Fields();
  std::vector<uint8_t> image = open->DataFile().CreateRecord();
  TKuraRecordExprRecord record(fields, 0, nullptr);
  record.SetRecord(image, 1);
  TKuraExprEvaluator evaluator(&record);
  for (const TCase& c : cases) {
    const TKuraExprToken::TPtr tree = Verified(c.Value, record);
    std::optional<TKuraCompiledAssignment> compiled =
        TKuraCompiledAssignment::Compile(FieldOf(fields, c.Target), *tree, fields);
    ASSERT_TRUE(compiled) << c.Value;
    for (size_t k = 0; k < Sources().size(); ++k) {
      const std::vector<TKuraValue> row = RowOf(1, Sources()[k]);
      for (size_t pos = 1; pos <= row.size(); ++pos) fields.PutField(image, pos, row[pos - 1]);
      evaluator.Evaluate(*tree);
      ASSERT_EQ(tree->FValue.DataType, fields.Field(c.Target).DataType) << c.Value;
      std::vector<uint8_t> expected = image;
      fields.PutField(expected, c.Target, tree->FValue);
      std::vector<uint8_t> got = image;
      compiled->Compute(image);
      compiled->Store(got);
      EXPECT_EQ(got, expected) << c.Value << " on source row " << k;
    }
  }
}

TEST_F(CompiledAssignmentTest, OtherShapesStayWithTheEvaluator) {
  struct TCase {
    const char* Value;
    uint16_t Target;
  };
  const TCase cases[] = {
      {"s + 1", 2},  // SMALLINT target: the INTEGER sum is converted
      {"w + 1", 3},  // WORD target, likewise
      {"i + 1", 2},  // INTEGER sum into SMALLINT
      {"l + 1", 4},  // LARGEINT sum into INTEGER
      {"i * 2", 4}, {"i / 2", 4}, {"i MOD 2", 4},     {"i + 1.5", 4},
      {"i + l", 4}, {"1 + 2", 4}, {"(i + 1) + 0", 4}, {"i + NULL", 4},
      {"f + 1", 6}, {"m + 1", 7}, {"n + 1", 8},       {"d + 1", 9},
      {"i", 4},     {"7", 4},     {"x + 'a'", 10},    {"i + 1", 5},
  };
  TOpen open(Database, "t");
  const TKuraRecordFields& fields = open->DataFile().Fields();
  std::vector<uint8_t> image = open->DataFile().CreateRecord();
  TKuraRecordExprRecord record(fields, 0, nullptr);
  record.SetRecord(image, 1);
  for (const TCase& c : cases) {
    const TKuraExprToken::TPtr tree = Verified(c.Value, record);
    EXPECT_FALSE(TKuraCompiledAssignment::Compile(FieldOf(fields, c.Target), *tree, fields))
        << c.Value;
  }
}

// Each statement runs on table a with items that compile and on table b
// with the same items nested once more, which none of them compiles to;
// both tables must end alike. The items are all computed from the row as
// it was read, so the swap reads the old values.
TEST_F(CompiledAssignmentTest, UpdateChangesTheTableAsTheEvaluatorDoes) {
  struct TCase {
    const char* Compiled;
    const char* Evaluated;
  };
  const TCase cases[] = {
      {"i = i + 1, l = l - 1", "i = (i + 1) + 0, l = (l - 1) + 0"},
      {"i = s + 1, l = i + 1", "i = (s + 1) + 0, l = (i + 1) + 0"},
      {"i = 3 - i, s = s / 2", "i = (3 - i) + 0, s = (s / 2) + 0"},
      {"l = w + 9223372036854775807", "l = (w + 9223372036854775807) + 0"},
      {"i = s + 2147483647, x = 'z'", "i = (s + 2147483647) + 0, x = 'z'"},
  };
  for (const char* table : {"a", "b"}) {
    Sql(std::string("CREATE TABLE ") + table + " " + kColumns);
  }
  std::vector<std::vector<TKuraValue>> rows;
  for (int32_t id = 1; id <= 40; ++id) {
    rows.push_back(RowOf(id, Sources()[size_t(id) % Sources().size()]));
  }
  Append("a", rows);
  Append("b", rows);
  for (const TCase& c : cases) {
    for (const char* where : {"", " WHERE id > 10"}) {
      const int64_t a = Sql(std::string("UPDATE a SET ") + c.Compiled + where);
      const int64_t b = Sql(std::string("UPDATE b SET ") + c.Evaluated + where);
      EXPECT_EQ(a, b) << c.Compiled << where;
      EXPECT_EQ(Rows("a"), Rows("b")) << c.Compiled << where;
    }
  }
  for (const char* table : {"a", "b"}) {
    TOpen open(Database, table);
    EXPECT_TRUE(TKuraTableVerifier(*open, nullptr, true).Run()) << table;
  }
}

}  // namespace
}  // namespace kura::test
