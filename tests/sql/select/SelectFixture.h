// Runs SELECT statements straight through the statement object (parse,
// prepare, execute, as the query manager does) and reads the canned result
// back as text, one string per value ("NULL" for NULL).
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "sql/core/TKuraSqlContext.h"
#include "sql/ddl/KuraDdlStatements.h"
#include "sql/select/TKuraSelectStatement.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {

using TTextRow = std::vector<std::string>;
using TTextRows = std::vector<TTextRow>;

// NULL is checked before the type switch, so the typed branches never see a null value. Strings
// and blobs come back verbatim. Floats and BCD values that are whole and under 1e15 in size print
// as integers, so 3.0 gives "3"; other values print with six decimals, so 2.5 gives "2.500000".
// Every other type goes through AsInt64. The 1e15 bound keeps the int64_t cast well inside its
// range.
inline std::string ValueText(const TKuraValue& v) {
  if (v.IsNull) return "NULL";
  switch (v.DataType) {
    case dtString:
    case dtBlob:
      return std::string(v.Text());
    case dtFloat:
    case dtBCD: {
      const double d = v.AsDouble();
      if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
      char text[64];
      std::snprintf(text, sizeof text, "%.6f", d);
      return text;
    }
    default:
      return std::to_string(v.AsInt64());
  }
}

// CREATE TABLE or CREATE [UNIQUE | NOCASE] INDEX through its statement object (the script
// runner lives in a library above this one).
inline void CreateTable(TKuraDatabaseManager& database, const std::string& sql) {
  // A fresh context is made for each statement. Error info goes to the parser and to the verifier
  // before the first token is read, so that a parse failure names the database.
  TKuraSqlContext context(database);
  TKuraSqlParser& p = context.Parser();
  p.SetErrorInfo(KURA_SQLPARSE, context.ErrorDatabaseName(), "", "SQL statement");
  context.Verifier().SetErrorInfo(KURA_SQLPARSE, context.ErrorDatabaseName(), "", "SQL statement");
  p.SetExpression(sql);
  p.NextToken();
  p.MarkStatementStart();
  p.ExpectSymbol("CREATE");
  std::string word = "TABLE";
  // Each word is tried once, in this order, and the last one skipped becomes the statement kind.
  // For "CREATE UNIQUE INDEX", INDEX is not yet next when it is tried, so only UNIQUE is consumed
  // here.
  for (const char* w : {"INDEX", "UNIQUE", "NOCASE"}) {
    if (p.SkipSymbol(w)) word = w;
  }
  // Without INDEX, UNIQUE or NOCASE, the word TABLE must follow CREATE, or ExpectSymbol fails.
  if (word == "TABLE") p.ExpectSymbol("TABLE");
  const bool index = word != "TABLE";
  std::unique_ptr<TKuraSqlStatement> statement =
      KuraNewDdlStatement(context, index ? skCreateIndex : skCreateTable, word);
  // This runs the same parse, prepare and execute sequence that TSelectRun::Run uses for SELECT.
  statement->Parse();
  statement->Prepare();
  statement->Execute();
}

// One context serves every Run. Result() and Statement() dereference the statement of the latest
// Run, so Run must be called before either of them.
class TSelectRun {
 public:
  explicit TSelectRun(TKuraDatabaseManager& database) : FContext(database) {}

  void Run(const std::string& sql, bool plan = false) {
    TKuraSqlParser& p = FContext.Parser();
    p.SetErrorInfo(KURA_SQLPARSE, FContext.ErrorDatabaseName(), "", "SQL statement");
    FContext.Verifier().SetErrorInfo(KURA_SQLPARSE, FContext.ErrorDatabaseName(), "",
                                     "SQL statement");
    p.SetExpression(sql);
    p.NextToken();
    p.MarkStatementStart();
    // An optional opening parenthesis is skipped, so that a statement such as "(SELECT ...) UNION
    // ..." reaches the SELECT keyword.
    p.SkipToken('(');
    p.ExpectSymbol("SELECT");
    p.SetErrorContext("SELECT SQL statement");
    FContext.Verifier().SetErrorContext("SELECT SQL statement");
    // Plans are generated only when the caller asks; SelectPlanTest passes true and the
    // differential test uses the default of false.
    FContext.SetGeneratePlan(plan);
    // The previous statement, with its result cursor, is released before the next one is built.
    FStatement.reset();
    FStatement = KuraNewSelectStatement(FContext);
    FStatement->Parse();
    FStatement->Prepare();
    FStatement->Execute();
  }

  TKuraCursor& Result() const { return *FStatement->ResultCursor(); }
  TKuraSqlStatement& Statement() const { return *FStatement; }
  TKuraSqlContext& Context() { return FContext; }

  // The columns a user sees (hidden result columns left out, as the
  // components and the shell leave them out).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Field numbers start at 1 and run through FieldCount() inclusive.
    for (size_t i = 1; i <= Result().FieldCount(); ++i) {
      if (Result().Fields().Field(i).Hidden) continue;
      names.push_back(Result().Fields().Field(i).FieldName);
    }
    return names;
  }

  TTextRows Rows() const {
    TKuraCursor& cursor = Result();
    TTextRows rows;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    // Rows() rewinds first, so every call returns all rows, however far an earlier read got.
    cursor.SetToBegin();
    // A return value of 0 means a record was read; any other value ends the loop.
    while (cursor.GetNextRecord(record) == 0) {
      TTextRow row;
      for (size_t i = 1; i <= cursor.FieldCount(); ++i) {
        if (cursor.Fields().Field(i).Hidden) continue;
        // Blob columns are read through ReadBlob, and their null state is tested separately. Every
        // other column goes through ValueText.
        if (cursor.Fields().Field(i).DataType == dtBlob) {
          const std::vector<uint8_t> bytes = cursor.ReadBlob(i, record);
          row.push_back(
              cursor.Fields().IsNull(record, i) ? "NULL" : std::string(bytes.begin(), bytes.end()));
          continue;
        }
        row.push_back(ValueText(cursor.Fields().GetField(record, i)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  TKuraSqlContext FContext;
  std::unique_ptr<TKuraSqlStatement> FStatement;
};

}  // namespace kura::test
