// Runs INSERT, UPDATE and DELETE (and CREATE statements for the fixtures)
// the way the query manager does: leading keywords, error context, parse,
// prepare, parameter values, execute. Tables are read back whole.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/types/KuraValueConversion.h"
#include "sql/ddl/KuraDdlStatements.h"
#include "sql/dml/KuraDmlStatements.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {

// Options for one run. Parameters are given to the statement's parameters by position, and any
// extra on either side is ignored. Events are copied into the context. Plan turns on plan
// generation.
struct TDmlRun {
  std::vector<TKuraValue> Parameters;
  TKuraSqlEvents Events;
  bool Plan = false;
};

class DmlFixture : public SqlFixture {
 protected:
  int64_t Sql(const std::string& sql, const TDmlRun& run = {}) { return Sql(Database, sql, run); }
  // The statement run on `database` (another engine's: another process).
  int64_t Sql(TKuraDatabaseManager& database, const std::string& sql, const TDmlRun& run = {}) {
    // Each call gets a fresh context. The parser is loaded with the text, and the marks are set at
    // the first token before NewStatement reads the leading keywords.
    TKuraSqlContext context(database);
    TKuraSqlParser& p = context.Parser();
    p.SetErrorInfo(KURA_SQLPARSE, "Test", "", "SQL statement");
    p.SetExpression(sql, 1, 1);
    context.Verifier().SetErrorInfo(KURA_SQLPARSE, "Test", "", "SQL statement");
    p.ClearParameters();
    p.NextToken();
    p.MarkStatement();
    p.MarkExpression();
    p.MarkStatementStart();
    std::unique_ptr<TKuraSqlStatement> statement = NewStatement(context);
    p.NextToken();
    // The leading words, upper-cased, name the statement in the error messages of both the parser
    // and the verifier.
    std::string words = p.ExpressionAsString();
    for (char& c : words) c = char(std::toupper(static_cast<unsigned char>(c)));
    p.SetErrorContext(words + " SQL statement");
    context.Verifier().SetErrorContext(words + " SQL statement");
    context.Events() = run.Events;
    context.SetGeneratePlan(run.Plan);
    // Values are set after Prepare and before Execute, because the loop only reaches parameters
    // that are already in Parameters().
    statement->Parse();
    statement->Prepare();
    for (size_t i = 0; i < run.Parameters.size() && i < p.Parameters().size(); ++i) {
      p.Parameters()[i]->SetValue(run.Parameters[i]);
    }
    statement->Execute();
    // PlanLines is replaced on every call, even when no plan was asked for.
    PlanLines = context.Plan().Lines();
    return statement->RowsAffected();
  }

  // Reports the engine error a statement throws: code, message, line and column. A statement that
  // succeeds gives an empty TSqlError, and exceptions of other types pass through.
  TSqlError Error(const std::string& sql, const TDmlRun& run = {}) {
    try {
      Sql(sql, run);
    } catch (const EKuraEngineError& e) {
      return {e.ErrorCode(), KuraErrorMessage(e.Info()), e.ErrorLine(), e.ErrorColumn()};
    }
    return {};
  }

  // Every live record of a table in physical order, each field as text
  // ("NULL" for a null field).
  std::vector<std::vector<std::string>> Rows(const std::string& table) {
    // Reads every record in the order the cursor returns it. Each field is turned to text by Text.
    TKuraCursor cursor(Database, table, {.SourceTable = true});
    cursor.OpenCursor();
    std::vector<std::vector<std::string>> rows;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
      std::vector<std::string> row;
      for (size_t pos = 1; pos <= cursor.FieldCount(); ++pos)
        row.push_back(Text(cursor, record, pos));
      rows.push_back(std::move(row));
    }
    cursor.CloseCursor();
    return rows;
  }

  // Counts records by reading the whole table.
  int64_t Count(const std::string& table) { return int64_t(Rows(table).size()); }

  std::vector<std::string> PlanLines;

 private:
  // NULL becomes "NULL", so it cannot be told apart from a string holding that text. Blobs give
  // their raw bytes, and other types use KuraValueToText.
  static std::string Text(TKuraCursor& cursor, std::span<const uint8_t> record, size_t pos) {
    const TKuraRecordFields& fields = cursor.Fields();
    if (fields.IsNull(record, pos)) return "NULL";
    if (fields.Field(pos).DataType == dtBlob) {
      const std::vector<uint8_t> bytes = cursor.ReadBlob(pos, record);
      return std::string(bytes.begin(), bytes.end());
    }
    std::string text;
    KuraValueToText(fields.GetField(record, pos), text);
    return text;
  }

  // INSERT, UPDATE and DELETE are chosen by the first token. Anything else must start with CREATE.
  // The word after CREATE, upper-cased, is passed on, and TABLE picks a table statement while any
  // other word picks an index statement. A statement that does not start with CREATE records a
  // test failure, but the call still goes on.
  static std::unique_ptr<TKuraSqlStatement> NewStatement(TKuraSqlContext& context) {
    TKuraSqlParser& p = context.Parser();
    for (auto [word, kind] : {std::pair{"INSERT", skInsert}, std::pair{"UPDATE", skUpdate},
                              std::pair{"DELETE", skDelete}}) {
      if (p.CheckTokenSymbol(word)) return KuraNewDmlStatement(context, kind);
    }
    if (!p.CheckTokenSymbol("CREATE")) ADD_FAILURE() << "not a statement of these tests";
    p.NextToken();
    std::string lead = p.TokenAsString();
    for (char& c : lead) c = char(std::toupper(static_cast<unsigned char>(c)));
    const bool table = p.CheckTokenSymbol("TABLE");
    return KuraNewDdlStatement(context, table ? skCreateTable : skCreateIndex, lead);
  }
};

}  // namespace kura::test
