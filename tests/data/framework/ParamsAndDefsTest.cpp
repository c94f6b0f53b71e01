// Parameters, field and index definitions.
#include <gtest/gtest.h>

#include "data/framework/TIndexDefs.h"
#include "data/framework/TParams.h"
#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// The long text is a two-character string repeated 3000 times plus three more, 6003 UTF-16 units
// in all, so a length cap or truncation in the parameter would show up as a mismatch.
TEST(Params, KeepEmptyAndLongTextsExactly) {
  const QString longText = QString("日記").repeated(3000) + "end";
  for (const QString& value : {QString(""), QString("x"), longText}) {
    TParams params;
    TParam& p = params.Add("text");
    // A newly added parameter stays null and unbound until a setter runs.
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(p.Bound());
    p.SetAsString(value);
    EXPECT_FALSE(p.IsNull());  // '' is a value here, not NULL
    EXPECT_TRUE(p.Bound());
    EXPECT_EQ(p.DataType(), TFieldType::ftString);
    EXPECT_EQ(p.AsString(), value);
    EXPECT_EQ(p.AsString().size(), value.size());
  }
}

// All cases reuse one parameter in turn, so each setter replaces the type the previous one set,
// and the blob setter runs last.
TEST(Params, TypedSettersSetTheTypeAndClearMakesNull) {
  TParams params;
  TParam& p = params.Add("v");
  struct Case {
    std::function<void(TParam&)> set;
    TFieldType type;
  };
  const std::vector<Case> cases = {
      {[](TParam& x) { x.SetAsInteger(5); }, TFieldType::ftInteger},
      {[](TParam& x) { x.SetAsLargeInt(1LL << 40); }, TFieldType::ftLargeint},
      {[](TParam& x) { x.SetAsFloat(1.5); }, TFieldType::ftFloat},
      {[](TParam& x) { x.SetAsBoolean(true); }, TFieldType::ftBoolean},
      {[](TParam& x) { x.SetAsDate(QDate(2026, 1, 1)); }, TFieldType::ftDate},
      {[](TParam& x) { x.SetAsMemo("long"); }, TFieldType::ftMemo},
      {[](TParam& x) { x.SetAsBlob(QByteArray("\0\1", 2)); }, TFieldType::ftBlob},
  };
  for (const Case& c : cases) {
    c.set(p);
    EXPECT_EQ(p.DataType(), c.type);
    EXPECT_FALSE(p.IsNull());
  }
  // Clear drops the value only: the parameter stays bound and keeps the blob type from the last
  // setter.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_TRUE(p.Bound());
  EXPECT_EQ(p.DataType(), TFieldType::ftBlob);  // the type stays
}

TEST(Params, NamedAndPositionalAccess) {
  TParams params;
  params.Add("x").SetAsInteger(1);
  params.Add("Y").SetAsInteger(2);
  // ParamByName returns the first match, ignoring case, so "X" finds 1 and not the later 3, while
  // positional access still reaches the second "x".
  params.Add("x").SetAsInteger(3);  // the same name twice is two parameters
  EXPECT_EQ(params.Count(), 3);
  EXPECT_EQ(params[2].AsInteger(), 3);
  EXPECT_EQ(params.ParamByName(u"X").AsInteger(), 1);
  EXPECT_EQ(params.ParamByName(u"y").AsInteger(), 2);
  ExpectDatabaseError([&] { params.ParamByName(u"z"); }, "Parameter 'z' not found");

  TParams rebuilt;
  rebuilt.Add("y");
  rebuilt.Add("new");
  // Values are copied by name without regard to case: "y" takes 2 from "Y", and "new" has no
  // counterpart in the source, so it stays null.
  rebuilt.AssignValues(params);
  EXPECT_EQ(rebuilt.ParamByName(u"y").AsInteger(), 2);
  EXPECT_TRUE(rebuilt.ParamByName(u"new").IsNull());
  // The two lists differ in count and names, three parameters against two.
  EXPECT_FALSE(rebuilt.IsEqual(params));
}

// FieldNo counts from 1 in the order of adding, while IndexOf counts from 0, so Content gives 2
// and Done gives 0.
TEST(FieldDefs, NamesAreUniqueWithoutRegardToCaseAndNumbered) {
  TFieldDefs defs;
  defs.Add("Done", TFieldType::ftBoolean);
  defs.Add("Content", TFieldType::ftString, 80, true);
  EXPECT_EQ(defs.Find(u"content")->FieldNo(), 2);
  EXPECT_EQ(defs.IndexOf(u"DONE"), 0);
  // The duplicate check ignores case, so "CONTENT" clashes with "Content".
  ExpectDatabaseError([&] { defs.Add("CONTENT", TFieldType::ftString, 1); },
                      "Duplicate field name 'CONTENT'");
  ExpectDatabaseError([&] { defs.Add("Bad", TFieldType::ftString, -1); }, "項目の大きさが不正です");
  // The created field takes its type, size and required flag from the definition.
  auto field = defs[1].CreateField();
  EXPECT_EQ(field->DataType(), TFieldType::ftString);
  EXPECT_EQ(field->Size(), 80);
  EXPECT_TRUE(field->Required());
  // A cursor type has no field to create, so CreateField yields nullptr.
  EXPECT_EQ(TFieldDef("x", TFieldType::ftCursor).CreateField(), nullptr);
}

// The expression index is skipped even though its text is "Deadline". For "Deadline", DeadlineNdx
// matches the list exactly and wins over ByDeadlineOrder, which only starts with it, although it
// was added later; names compare without regard to case or surrounding spaces.
TEST(IndexDefs, IndexForFieldsPrefersAnExactListThenAPrefix) {
  TIndexDefs defs;
  defs.Add("Expr", "Deadline", ixExpression);
  defs.Add("ByDeadlineOrder", "Deadline;Disporder");
  defs.Add("DeadlineNdx", "deadline");
  defs.Add("Order", "Disporder");
  EXPECT_EQ(defs.FindIndexForFields("Deadline")->Name(), "DeadlineNdx");
  EXPECT_EQ(defs.FindIndexForFields(" DEADLINE ; disporder ")->Name(), "ByDeadlineOrder");
  defs.Add("Both", "Disporder;Done");
  EXPECT_EQ(defs.FindIndexForFields("Disporder")->Name(), "Order");
  // The index keeps its field list as given, in lower case.
  EXPECT_EQ(defs.Find(u"deadlinendx")->Fields(), "deadline");
  // Done is only the second field of "Both", not its first, so no index serves it and Get throws.
  ExpectDatabaseError([&] { defs.GetIndexForFields("Done"); },
                      "項目 'Done' のインデックスを持っていません");
}

}  // namespace
}  // namespace kura::test
