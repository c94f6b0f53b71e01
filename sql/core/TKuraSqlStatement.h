// TKuraSqlStatement: the base of every statement kind. The query manager
// recognises the leading keywords, creates the kind's statement object and
// runs its three steps:
//
//   Parse    from the first token after the leading keywords through the
//            end of the statement (TKuraSqlParser::ParseEndOfStatement);
//            syntax errors are 11949 with line and column.
//   Prepare  resolve names, open or create what the statement works on,
//            build the engine's definition records.
//   Execute  do the work; set RowsAffected; a SELECT hands back its result
//            cursor through ResultCursor.
//
// A statement object lives from parse until its statement manager is freed
// and belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/core/KuraSqlKinds.h"
#include "sql/core/TKuraSqlContext.h"

namespace kura {

class TKuraCursor;

// One column of a live SELECT result: its name and the position of the
// source table field it shows.
struct TKuraResultColumn {
  std::string Name;
  int16_t FieldNumber = 0;
};

class TKuraSqlStatement {
 public:
  TKuraSqlStatement(TKuraSqlContext& context, uint8_t kind) : FContext(context), FKind(kind) {}
  virtual ~TKuraSqlStatement() = default;
  TKuraSqlStatement(const TKuraSqlStatement&) = delete;
  TKuraSqlStatement& operator=(const TKuraSqlStatement&) = delete;

  uint8_t Kind() const { return FKind; }
  virtual void Parse() = 0;
  virtual void Prepare() {}
  virtual void Execute() = 0;

  // The table the statement names (kinds 2 to 17), else empty.
  virtual std::string TableName() const { return {}; }
  // The SELECT result; null for every other kind.
  virtual TKuraCursor* ResultCursor() const { return nullptr; }
  // Whether the result cursor is a source table's own cursor (a live
  // result), and then which fields it shows under which names.
  virtual bool ResultIsLive() const { return false; }
  virtual std::vector<TKuraResultColumn> ResultColumns() const { return {}; }
  int64_t RowsAffected() const { return FRowsAffected; }

 protected:
  TKuraSqlContext& Context() const { return FContext; }
  TKuraSqlParser& Parser() const { return FContext.Parser(); }
  void SetRowsAffected(int64_t value) { FRowsAffected = value; }
  [[noreturn]] void ExecuteError(const std::string& message) const {
    FContext.ExecuteError(message);
  }

 private:
  TKuraSqlContext& FContext;
  uint8_t FKind;
  int64_t FRowsAffected = 0;
};

}  // namespace kura
