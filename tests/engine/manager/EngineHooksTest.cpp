// The engine's hooks and custom functions: called with the stated kinds and
// arguments while the session is inside the engine; foreign exceptions
// become the hook's engine error, engine errors pass unchanged; custom
// function results are converted to the declared result type.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::CodeOf;

// Records every call; throws what it is told to.
class RecordingHooks : public IKuraEngineHooks {
 public:
  // One entry per hook call. RecordNumber holds the record number, the error code for Error, or
  // the row count for SQL. Inside is false for custom function entries.
  struct TCall {
    std::string Hook;
    int Kind;
    std::string Table;
    uint32_t RecordNumber;
    bool Inside;
  };

  void Trigger(TKuraTriggerKind kind, TKuraSessionManager& session, const TKuraHookRecord& record,
               TKuraDatabaseManager&) override {
    Note("Trigger", kind, record.TableName, record.RecordNumber, session);
  }
  TKuraErrorResponse Error(TKuraErrorHookKind kind, TKuraSessionManager& session,
                           const EKuraEngineError& error, const TKuraHookRecord& record,
                           TKuraDatabaseManager&) override {
    // The error code goes into the number slot. The hook answers with whatever Response the test
    // set, erRetry by default.
    Note("Error", kind, record.TableName, error.ErrorCode(), session);
    return Response;
  }
  void RecordLockTrigger(TKuraLockTriggerKind kind, TKuraSessionManager& session,
                         uint32_t recordNumber, const std::string& tableName,
                         TKuraDatabaseManager&) override {
    Note("Lock", kind, tableName, recordNumber, session);
  }
  void SQLTrigger(TKuraSessionManager& session, TKuraDatabaseManager&, int64_t rows, double,
                  const std::string& statement, int kind) override {
    // The statement text is kept in the Table slot and the row count is cut to 32 bits.
    Note("SQL", kind, statement, uint32_t(rows), session);
  }
  bool CustomFunction(const std::string& name, const std::vector<TKuraValue>& params,
                      TKuraValue& result) override {
    // The parameter count is kept in Kind. This path skips Note, so ThrowEngine has no effect on
    // custom functions.
    Calls.push_back({"Function:" + name, int(params.size()), "", 0, false});
    if (ThrowForeign) throw std::runtime_error("bad function");
    result = Result;
    return true;
  }

  std::vector<TCall> Calls;
  TKuraErrorResponse Response = erRetry;
  bool ThrowForeign = false;
  bool ThrowEngine = false;
  TKuraValue Result;

 private:
  // If both throw flags are set, the foreign exception wins because it is thrown first.
  void Note(const char* hook, int kind, const std::string& table, uint32_t number,
            TKuraSessionManager& session) {
    Calls.push_back({hook, kind, table, number, session.InsideEngine()});
    if (ThrowForeign) throw std::runtime_error("hook failed");
    if (ThrowEngine) KuraRaise(KURA_RECLOCKFAILED, {.TableName = table});
  }
};

TKuraTableCreateParams OneField() {
  TKuraTableCreateParams params;
  TKuraFieldDefinition id;
  id.FieldName = "ID";
  id.DataType = dtInteger;
  params.Fields = {id};
  return params;
}

class EngineHooksTest : public ::testing::Test {
 protected:
  EngineHooksTest() {
    // Declared before activation: Twice returns an integer and takes one integer; Text and Picture
    // take no parameters.
    Engine.SetFunctions({{"Twice", dtInteger, 0, {{dtInteger, 0}}},
                         {"Text", dtString, 0, {}},
                         {"Picture", dtBlob, 0, {}}});
    Engine.SetActive(true);
    Session = &Engine.Manager().StartSession();
    Database = &Session->OpenDatabase("D", Dir.Path().string());
    // Hooks are installed after the database is open, so Calls starts empty in each test.
    Engine.Manager().SetHooks(&Hooks);
  }
  // The destructor body runs before the members are destroyed, so the engine drops its pointer
  // before Hooks, declared last and destroyed first, goes away.
  ~EngineHooksTest() override { Engine.Manager().SetHooks(nullptr); }
  TKuraEngineManager& Manager() { return Engine.Manager(); }

  test::TempDir Dir;
  TKuraEngineInstance Engine;
  TKuraSessionManager* Session = nullptr;
  TKuraDatabaseManager* Database = nullptr;
  RecordingHooks Hooks;
};

TEST_F(EngineHooksTest, TableManagerCallsTheRecordLockHookAfterLockAndUnlock) {
  Database->CreateTable("T", OneField());
  TKuraTableManager& table = Database->OpenTable("T");
  std::vector<uint8_t> record = table.DataFile().CreateRecord();
  table.DataFile().InsertRecord(record);
  table.FlushBuffers();
  EXPECT_FALSE(table.LockRecord(1));  // nobody else changed the table
  table.UnlockRecord(1);
  // Inserting through DataFile raised no trigger call, so only the lock and unlock are recorded.
  ASSERT_EQ(Hooks.Calls.size(), 2u);
  EXPECT_EQ(Hooks.Calls[0].Hook, "Lock");
  EXPECT_EQ(Hooks.Calls[0].Kind, ltLock);
  EXPECT_EQ(Hooks.Calls[0].Table, "T");
  EXPECT_EQ(Hooks.Calls[0].RecordNumber, 1u);
  EXPECT_TRUE(Hooks.Calls[0].Inside);
  EXPECT_EQ(Hooks.Calls[1].Kind, ltUnlock);
  EXPECT_FALSE(Session->InsideEngine());

  Hooks.ThrowForeign = true;
  try {
    table.LockRecord(1);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    // The foreign exception becomes KURA_TRIGGERERROR, carrying the table name and the hook's
    // message.
    EXPECT_EQ(e.ErrorCode(), KURA_TRIGGERERROR);
    EXPECT_EQ(e.ErrorTableName(), "T");
    EXPECT_EQ(e.ErrorMessage(), "hook failed");
  }
  EXPECT_FALSE(Session->InsideEngine());
  Database->CloseTable(table);
}

struct THookCase {
  const char* Name;
  uint16_t ForeignCode;  // what a foreign exception becomes
  // Invokes the manager entry point under test with the fixture's session and database.
  std::function<void(TKuraEngineManager&, TKuraSessionManager&, TKuraDatabaseManager&)> Call;
  const char* Hook;
  int Kind;
};

class EngineHookKindsTest : public EngineHooksTest,
                            public ::testing::WithParamInterface<THookCase> {};

// Each case runs three times: a normal call, a hook throwing a foreign exception, and a hook
// throwing an engine error. The engine error keeps its own code. Only the first run's call record
// is inspected.
TEST_P(EngineHookKindsTest, KindIsPassedAndErrorsAreWrapped) {
  const THookCase& c = GetParam();
  c.Call(Manager(), *Session, *Database);
  ASSERT_EQ(Hooks.Calls.size(), 1u);
  EXPECT_EQ(Hooks.Calls[0].Hook, c.Hook);
  EXPECT_EQ(Hooks.Calls[0].Kind, c.Kind);
  EXPECT_TRUE(Hooks.Calls[0].Inside);
  EXPECT_FALSE(Session->InsideEngine());
  Hooks.ThrowForeign = true;
  EXPECT_EQ(CodeOf([&] { c.Call(Manager(), *Session, *Database); }), c.ForeignCode);
  EXPECT_FALSE(Session->InsideEngine());
  Hooks.ThrowForeign = false;
  Hooks.ThrowEngine = true;
  EXPECT_EQ(CodeOf([&] { c.Call(Manager(), *Session, *Database); }), KURA_RECLOCKFAILED);
  EXPECT_FALSE(Session->InsideEngine());
}

// Four zero bytes used as record images in the hook records.
std::vector<uint8_t> Image(4, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineHookKindsTest,
    ::testing::Values(
        THookCase{"AfterUpdate", KURA_TRIGGERERROR,
                  [](auto& m, auto& s, auto& d) {
                    m.Trigger(tkAfterUpdate, s, {"T", Image, Image, 7}, d);
                  },
                  "Trigger", tkAfterUpdate},
        THookCase{"BeforeDelete", KURA_TRIGGERERROR,
                  [](auto& m, auto& s, auto& d) {
                    m.Trigger(tkBeforeDelete, s, {"T", {}, Image, 7}, d);
                  },
                  "Trigger", tkBeforeDelete},
        THookCase{"DeleteError", KURA_TRIGGERERROR,
                  [](auto& m, auto& s, auto& d) {
                    const EKuraEngineError error(TKuraErrorInfo{KURA_KEYVIOL, 0, 0, {}});
                    // The manager passes on the answer the hook returned, erRetry by default.
                    EXPECT_EQ(m.Error(ehDelete, s, error, {"T", {}, Image, 7}, d), erRetry);
                  },
                  "Error", ehDelete},
        THookCase{"SQL", KURA_SQLHOOKERROR,
                  [](auto& m, auto& s, auto& d) { m.SQLTrigger(s, d, 3, 0.5, "DELETE FROM T", 4); },
                  "SQL", 4}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EngineHooksTest, WithoutHooksEveryHookIsANoOp) {
  Manager().SetHooks(nullptr);
  const EKuraEngineError error(TKuraErrorInfo{KURA_KEYVIOL, 0, 0, {}});
  Manager().Trigger(tkBeforeInsert, *Session, {"T", {}, Image, 1}, *Database);
  // With no hooks, Error answers erFail and CustomFunction returns a null value.
  EXPECT_EQ(Manager().Error(ehInsert, *Session, error, {"T", {}, Image, 1}, *Database), erFail);
  Manager().SQLTrigger(*Session, *Database, 0, 0, "", 0);
  EXPECT_TRUE(Manager().CustomFunction("Twice", {}).IsNull);
  EXPECT_TRUE(Hooks.Calls.empty());
}

struct TFunctionCase {
  const char* Name;
  const char* Function;
  TKuraValue Returned;
  TKuraValue Expected;
};

class CustomFunctionTest : public EngineHooksTest,
                           public ::testing::WithParamInterface<TFunctionCase> {};

TEST_P(CustomFunctionTest, ResultIsConvertedToTheDeclaredType) {
  Hooks.Result = GetParam().Returned;
  // Always called with one integer parameter, whatever the function declares; the function name's
  // case varies by case.
  const TKuraValue result = Manager().CustomFunction(GetParam().Function, {TKuraValue::Integer(2)});
  const TKuraValue& expected = GetParam().Expected;
  EXPECT_EQ(result.IsNull, expected.IsNull);
  EXPECT_EQ(result.DataType, expected.DataType);
  if (!expected.IsNull) {
    EXPECT_EQ(result.Bytes, expected.Bytes);
  }
  ASSERT_EQ(Hooks.Calls.size(), 1u);
  EXPECT_EQ(KuraCompareNames(Hooks.Calls[0].Hook, std::string("Function:") + GetParam().Function),
            0);  // the defined name, whatever the caller's case
}

// 600 characters, which shows that string results are not shortened.
const std::string LongText(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomFunctionTest,
    ::testing::Values(
        TFunctionCase{"FloatToInteger", "twice", TKuraValue::Float(4.0), TKuraValue::Integer(4)},
        TFunctionCase{"TextToInteger", "Twice", TKuraValue::String("12"), TKuraValue::Integer(12)},
        TFunctionCase{"Unconvertible", "Twice", TKuraValue::String("abc"),
                      TKuraValue::Null(dtInteger)},
        TFunctionCase{"NullResult", "Twice", TKuraValue::Null(), TKuraValue::Null(dtInteger)},
        TFunctionCase{"EmptyText", "Text", TKuraValue::String(""), TKuraValue::Null(dtString)},
        TFunctionCase{"NumberToText", "Text", TKuraValue::Integer(42), TKuraValue::String("42")},
        TFunctionCase{"LongTextAsIs", "Text", TKuraValue::String(LongText),
                      TKuraValue::String(LongText)},
        TFunctionCase{"BlobAsIs", "Picture", TKuraValue::Binary("\x01\x02", dtBytes),
                      TKuraValue::Blob("\x01\x02")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EngineHooksTest, UnknownOrFailingFunctionRaisesTheTriggerError) {
  // A name that was never declared raises the trigger error, and so does a hook throwing a foreign
  // exception.
  EXPECT_EQ(CodeOf([&] { Manager().CustomFunction("Nope", {}); }), KURA_TRIGGERERROR);
  Hooks.ThrowForeign = true;
  EXPECT_EQ(CodeOf([&] { Manager().CustomFunction("Twice", {}); }), KURA_TRIGGERERROR);
}

}  // namespace
}  // namespace kura
