// Custom functions of the engine's function table in SELECT expressions:
// names without regard to case, arguments evaluated per row, the declared
// result type for the result column, a wrong argument count refused at
// parse, and a name no function has still read as a column (or refused).
#include <gtest/gtest.h>

#include "engine/manager/IKuraEngineHooks.h"
#include "engine/manager/TKuraEngineManager.h"
#include "tests/sql/select/SelectFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura::test {
namespace {

struct TTwiceHooks : IKuraEngineHooks {
  bool CustomFunction(const std::string& name, const std::vector<TKuraValue>& params,
                      TKuraValue& result) override {
    ++Calls;
    if (name != "Twice" || params.size() != 1 || params[0].IsNull) return true;
    result = TKuraValue::Integer(int32_t(params[0].AsInt64() * 2));
    return true;
  }
  int Calls = 0;
};

// The function table is read at activation.
struct TFunctionEngine {
  TFunctionEngine() {
    Instance.SetFunctions({{"Twice", dtInteger, 0, {{dtInteger, 0}}}});
    Instance.SetActive(true);
  }
  TKuraEngineInstance Instance;
};

class CustomFunctionTest : public ::testing::Test {
 protected:
  CustomFunctionTest() {
    Engine.Instance.Manager().SetHooks(&Hooks);
    CreateTable(Database, "CREATE TABLE t (n INTEGER, m INTEGER)");
    TKuraCursor cursor(Database, "t");
    cursor.OpenCursor();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    for (int32_t n : {1, 2, 3}) {
      cursor.InitRecord(record);
      cursor.Fields().PutField(record, 1, TKuraValue::Integer(n));
      cursor.Fields().PutField(record, 2, TKuraValue::Integer(-n));
      cursor.AppendRecord(record);
    }
  }
  ~CustomFunctionTest() override { Engine.Instance.Manager().SetHooks(nullptr); }

  TTwiceHooks Hooks;
  TFunctionEngine Engine;
  TKuraSessionManager& Session = Engine.Instance.Manager().StartSession();
  TKuraDatabaseManager& Database = Session.OpenDatabase("Memory", "Functions");
  TSelectRun Select{Database};
};

TEST_F(CustomFunctionTest, FunctionsAreCalledPerRowWithTheirDeclaredType) {
  Select.Run("SELECT n, TWICE(n + 1) AS d FROM t WHERE twice(n) > 2 ORDER BY n");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"2", "6"}, {"3", "8"}}));
  EXPECT_EQ(Select.Result().Fields().Field(2).DataType, dtInteger);
  EXPECT_GE(Hooks.Calls, 5);
}

TEST_F(CustomFunctionTest, WrongArgumentCountIsASyntaxError) {
  EXPECT_EQ(CodeOf([&] { Select.Run("SELECT Twice(n, n) FROM t"); }), KURA_SQLPARSE);
  EXPECT_EQ(CodeOf([&] { Select.Run("SELECT Twice() FROM t"); }), KURA_SQLPARSE);
}

TEST_F(CustomFunctionTest, OtherNamesStayColumns) {
  Select.Run("SELECT n FROM t WHERE n = 1");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"1"}}));
  EXPECT_EQ(CodeOf([&] { Select.Run("SELECT Thrice(n) FROM t"); }), KURA_SQLPARSE);
}

}  // namespace
}  // namespace kura::test
