/*
 * Exercises the engine's error layer: the code table and its lookup, constant-name translation,
 * message formatting through KuraRaise and EKuraEngineError, the error state reached through
 * KuraErrors(), exception-to-code conversion and errno mapping. Raised turns a raise into a
 * returned exception, so each test can inspect what() and the context accessors as a value.
 * Several tests depend on the state behind KuraErrors(). OSError leaves a pending OS number that
 * the next raise on the same thread copies into the exception and clears, and LastError reports
 * the most recent raise. Tests that post a number raise right after, so no number is left pending
 * for a later test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"

namespace kura {
namespace {

// Raises `code` with `context` and returns the exception.
EKuraEngineError Raised(uint16_t code, const TKuraErrorContext& context = {}) {
  try {
    KuraRaise(code, context);
  } catch (const EKuraEngineError& e) {
    return e;
  }
  // Reached only if KuraRaise returns normally; throwing here fails the calling test instead of
  // handing back an exception that was never raised.
  throw std::logic_error("KuraRaise returned");
}

TEST(EngineErrorTable, CodesAndConstantNamesAreUniqueAndEveryCodeHasAMessage) {
  std::set<uint16_t> codes;
  std::set<std::string_view> names;
  // Starting at 0 makes the strict check below reject a code of 0 as well, and the strict order
  // alone already rules out duplicates.
  uint16_t previous = 0;
  for (const TKuraErrorCodeInfo& e : KuraErrorCodes()) {
    SCOPED_TRACE(e.Code);
    EXPECT_TRUE(codes.insert(e.Code).second) << "duplicate code";
    EXPECT_GT(e.Code, previous) << "table must stay sorted for lookup";
    previous = e.Code;
    EXPECT_FALSE(e.Message.empty());
    // An entry may lack a constant name (11315 in the next test is one); only named entries must
    // be unique and start with KURA_.
    if (!e.ConstantName.empty()) {
      EXPECT_TRUE(names.insert(e.ConstantName).second) << "duplicate name " << e.ConstantName;
      EXPECT_EQ(e.ConstantName.substr(0, 5), "KURA_");
    }
    // Every placeholder has a field to fill it, and no field is left over.
    size_t placeholders = 0;
    // Counts each %s or %u pair, and stopping at i + 1 < size keeps the look-ahead in range. The
    // count must equal the entry's Args, so each placeholder has exactly one field.
    for (size_t i = 0; i + 1 < e.Message.size(); ++i)
      if (e.Message[i] == '%' && (e.Message[i + 1] == 's' || e.Message[i + 1] == 'u'))
        ++placeholders;
    EXPECT_EQ(placeholders, e.Args.size());
    // The lookup must return the address of this very entry, not an equal copy elsewhere.
    EXPECT_EQ(FindKuraErrorCode(e.Code), &e);
  }
  EXPECT_EQ(FindKuraErrorCode(0), nullptr);
  // 8704 lies directly below KURA_BOF at 8705 and is not listed, so a gap between codes yields
  // nullptr.
  EXPECT_EQ(FindKuraErrorCode(8704), nullptr);
}

// Besides named codes, two cases resolve to an empty name: 11315, listed without a constant, and
// 1, not listed at all.
TEST(EngineErrorTable, PublishedConstantsResolve) {
  struct Case {
    uint16_t code;
    std::string_view name;
  } cases[] = {{8705, "KURA_BOF"},          {9729, "KURA_KEYVIOL"},   {10258, "KURA_RECLOCKFAILED"},
               {11010, "KURA_OSENOENT"},    {11047, "KURA_OSUNKNOWN"}, {11949, "KURA_SQLPARSE"},
               {15878, "KURA_CANNOTLOADLDDRV"}, {11315, ""},          {1, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(TKuraErrorState::TranslateErrorConstant(c.code), c.name) << c.code;
}

struct MessageCase {
  const char* label;
  uint16_t code;
  TKuraErrorContext context;
  int32_t pendingOS;
  std::string expected;
};

// gtest calls this to print a parameter, so failure output shows the case's label rather than the
// struct's raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.label; }

class EngineErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(EngineErrorMessage, FillsPlaceholdersInOrder) {
  const MessageCase& c = GetParam();
  // Only nonzero values are posted, so the cases without an OS number start with none pending.
  if (c.pendingOS != 0) KuraErrors().OSError(c.pendingOS);
  EKuraEngineError e = Raised(c.code, c.context);
  EXPECT_EQ(e.ErrorCode(), c.code);
  EXPECT_EQ(std::string(e.what()), "Kura Engine Error # " + std::to_string(c.code) + " " + c.expected);
  // Given only the code, GetErrorString must still produce the same filled body, without the
  // prefix that what() adds.
  EXPECT_EQ(KuraErrors().GetErrorString(c.code), c.expected);
}

// Placeholders are filled in the template's order, whatever order the context fields are written
// in; for example, "index then table" sets IndexName after TableName. A field the template doesn't
// use is ignored ("no placeholders"), and an unknown code gets a generic message. The 1117 case
// takes its number from the pending OS number.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EngineErrorMessage,
    testing::Values(
        MessageCase{"table", 11010, {.TableName = "x"}, 0,
                    "Table or backup file 'x' does not exist"},
        MessageCase{"database", 10229, {.DatabaseName = "/data/db"}, 0,
                    "Transaction cannot lock the database '/data/db'"},
        MessageCase{"index then table", 9729, {.TableName = "t", .IndexName = "ByName"}, 0,
                    "Duplicate key found in the index 'ByName' of the table 't'"},
        MessageCase{"field then table", 9732, {.TableName = "todolist", .FieldName = "Title"}, 0,
                    "A value must be provided for the field 'Title' in the table 'todolist'"},
        MessageCase{"field, index, table", 10023,
                    {.TableName = "t", .FieldName = "9", .IndexName = "ix"}, 0,
                    "Invalid field number '9' specified in the index 'ix' for the table 't'"},
        MessageCase{"message, line, column", 11949,
                    {.Message = "Expected FROM", .Line = 3, .Column = 14}, 0,
                    "SQL parsing error - Expected FROM at line 3, column 14"},
        MessageCase{"table, message, line, column", 10051,
                    {.TableName = "t", .Message = "Unknown field", .Line = 1, .Column = 7}, 0,
                    "Filter error for the table 't' - Unknown field at line 1, column 7"},
        MessageCase{"os number then table", 11047, {.TableName = "x"}, 1117,
                    "An unknown operating system error 1117 occurred with the table or backup "
                    "file 'x'"},
        MessageCase{"no placeholders", 15001, {.TableName = "ignored"}, 0,
                    "Error compressing data"},
        MessageCase{"multi-byte names", 10031, {.TableName = "予定表"}, 0,
                    "The table '予定表' is already in use"},
        MessageCase{"unknown code", 1234, {.TableName = "t"}, 0, "An unknown error occurred"}),
    [](const testing::TestParamInfo<MessageCase>& info) {
      // gtest parameter names may hold only letters, digits and underscores, so "message, line,
      // column" becomes "message__line__column".
      std::string name = info.param.label;
      // The cast keeps a negative char out of isalnum, whose argument must be representable as
      // unsigned char.
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(EngineErrorRaise, CarriesContextAndTakesThePendingOSNumber) {
  // OSError both posts the number and returns the code it maps to.
  EXPECT_EQ(KuraErrors().OSError(EACCES), KURA_OSEACCES);
  EKuraEngineError e = Raised(KURA_OSEACCES, {.TableName = "Diary"});
  EXPECT_EQ(e.OSErrorCode(), EACCES);
  EXPECT_EQ(e.ErrorTableName(), "Diary");
  // The raise consumed the pending number, which now lives only in the exception and in LastError.
  EXPECT_EQ(KuraErrors().PendingOSErrorNumber(), 0) << "raising takes the pending number";
  EXPECT_EQ(KuraErrors().LastError().OSErrorCode, EACCES);
}

TEST(EngineErrorRaise, AnErrorRightAfterAnotherKeepsNoneOfItsContext) {
  KuraErrors().OSError(ENOENT);
  // This raise consumes the pending ENOENT and sets table, index, line and column; none of these
  // may reach the next raise.
  Raised(KURA_KEYVIOL, {.TableName = "t", .IndexName = "ByName", .Line = 4, .Column = 2});
  EKuraEngineError second = Raised(KURA_NOCURRREC, {.DatabaseName = "db"});
  EXPECT_EQ(second.ErrorTableName(), "");
  EXPECT_EQ(second.ErrorIndexName(), "");
  EXPECT_EQ(second.ErrorLine(), 0);
  // 0 because the first raise already took the pending ENOENT.
  EXPECT_EQ(second.OSErrorCode(), 0);
  TKuraErrorInfo last = KuraErrors().LastError();
  EXPECT_EQ(last.ErrorCode, KURA_NOCURRREC);
  EXPECT_EQ(last.Context.IndexName, "");
  EXPECT_EQ(last.Context.DatabaseName, "db");
}

TEST(EngineErrorRaise, PendingOSNumberOfAnotherThreadIsNotTaken) {
  // The number is posted on another thread, which ends without raising, so this thread has nothing
  // pending.
  std::thread other([] { KuraErrors().OSError(EIO); });
  other.join();
  EXPECT_EQ(Raised(KURA_TABLEOPEN, {.TableName = "t"}).OSErrorCode(), 0);
}

TEST(EngineErrorRaise, ConcurrentRaisesEachCarryTheirOwnContext) {
  // Each thread counts into its own int, so the counters need no locking. A context crossing
  // between threads would show up as a wrong table name or message.
  auto worker = [](std::string table, int* mismatches) {
    for (int i = 0; i < 2000; ++i) {
      EKuraEngineError e = Raised(KURA_LOCKED, {.TableName = table});
      if (e.ErrorTableName() != table ||
          std::string(e.what()) != "Kura Engine Error # 10241 Cannot lock the table '" + table + "'")
        ++*mismatches;
    }
  };
  int a = 0, b = 0;
  std::thread ta(worker, "alpha", &a), tb(worker, "beta", &b);
  ta.join();
  tb.join();
  EXPECT_EQ(a + b, 0);
}

TEST(EngineErrorMessageLimit, CutsAt254BytesWithoutSplittingACharacter) {
  std::string ascii(400, 'n');
  // 400 ASCII bytes push the message past its limit, so it is cut to exactly 254 bytes while
  // ErrorTableName keeps all 400.
  EKuraEngineError a = Raised(KURA_TABLEOPEN, {.TableName = ascii});
  EXPECT_EQ(KuraErrorMessage(a.Info()).size(), 254u);
  EXPECT_EQ(a.ErrorTableName(), ascii) << "the context itself is not cut";

  std::string kana;
  for (int i = 0; i < 150; ++i) kana += "あ";  // 3 bytes each
  // 150 kana of 3 bytes give a 450-byte name. After the 11-byte prefix, 81 whole characters take
  // 243 bytes, for 254 in all. Only that size passes both the range and the modulo checks, since
  // 252 and 253 would leave a partial character.
  EKuraEngineError k = Raised(KURA_TABLEOPEN, {.TableName = kana});
  std::string message = KuraErrorMessage(k.Info());
  EXPECT_LE(message.size(), 254u);
  EXPECT_GE(message.size(), 252u);
  // "The table '" is 11 bytes; the rest must be whole 3-byte characters.
  EXPECT_EQ((message.size() - 11) % 3, 0u);
}

TEST(EngineErrorConvert, EngineErrorsKeepTheirCodeOthersCount11047) {
  // An engine error keeps its own code (KURA_KEYORRECDELETED as 8708), while any other
  // std::exception gives 11047.
  EXPECT_EQ(TKuraErrorState::ConvertExceptionToCode(Raised(KURA_KEYORRECDELETED)), 8708);
  EXPECT_EQ(TKuraErrorState::ConvertExceptionToCode(std::runtime_error("x")), 11047);
  // The exception_ptr overload also takes non-standard exceptions: a thrown int maps to 11047,
  // while a held engine error keeps its code.
  EXPECT_EQ(TKuraErrorState::ConvertExceptionToCode(std::make_exception_ptr(42)), 11047);
  EXPECT_EQ(TKuraErrorState::ConvertExceptionToCode(
                std::make_exception_ptr(Raised(KURA_EOF, {.TableName = "t"}))),
            KURA_EOF);
}

TEST(EngineErrorOSMapping, ErrnoValuesMapToTheirCodes) {
  struct Case {
    int err;
    uint16_t code;
  } cases[] = {{ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {EACCES, 11013},
               {EEXIST, 11013}, {EBADF, 11014},   {ENOMEM, 11016}, {ENODEV, 11023},
               {EXDEV, 11025},  {EIO, 11047},     {ENOSPC, 11047}};
  // Several errno values share a code: ENOENT and ENOTDIR give 11010, EACCES and EEXIST give
  // 11013, and EIO and ENOSPC fall to 11047, the code published as KURA_OSUNKNOWN.
  for (const Case& c : cases) EXPECT_EQ(KuraOSErrorToCode(c.err), c.code) << c.err;
}

}  // namespace
}  // namespace kura
