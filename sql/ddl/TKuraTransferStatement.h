// TKuraTransferStatement: EXPORT TABLE and IMPORT TABLE.
//
//   EXPORT TABLE [IF EXISTS] table [EXCLUSIVE] TO file
//   IMPORT TABLE [IF EXISTS] table [EXCLUSIVE] FROM file
//     [DELIMITER c] [WITH HEADERS] [COLUMNS (column, ...)]
//     [DATE 'format'] [TIME 'format'] [DECIMAL c]
//
// The file is a symbol (a path is written in double quotes or brackets);
// DELIMITER and DECIMAL take a constant expression whose first character
// counts.
//
// Running it opens a cursor on the target (exclusively with EXCLUSIVE) and
// hands it to the delimited-text exporter or importer with the options
// above; rows affected is the number of records written or appended. An
// import that fails at a line (11309, with its line and column) keeps the
// records of the lines before it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/textio/TKuraTextOptions.h"
#include "sql/core/TKuraSqlStatement.h"
#include "sql/ddl/TKuraSqlTarget.h"

namespace kura {

class TKuraCursor;

class TKuraTransferStatement : public TKuraSqlStatement {
 public:
  TKuraTransferStatement(TKuraSqlContext& context, uint8_t kind)
      : TKuraSqlStatement(context, kind) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
  std::string TableName() const override;

  bool Exclusive() const { return FResultExclusive; }
  const std::string& FileName() const { return FResultFile; }
  char Delimiter() const { return FDelimiter; }
  bool Headers() const { return FHeaders; }
  const std::vector<std::string>& Columns() const { return FFields; }
  const std::string& DateFormat() const { return FDateFormat; }
  const std::string& TimeFormat() const { return FTimeFormat; }
  char DecimalSeparator() const { return FDecSeparator; }

 private:
  char ParseCharacter();
  void ParseOptions();
  TKuraTextOptions TextOptions() const;
  std::vector<TKuraFieldDefinition> TransferFields(const TKuraCursor& cursor) const;

  bool FOnlyIfExists = false;
  std::string FResultTableName;
  bool FResultExclusive = false;
  std::string FResultFile;
  char FDelimiter = ',';
  bool FHeaders = false;
  std::vector<std::string> FFields;
  std::string FDateFormat = "yyyy-mm-dd";
  std::string FTimeFormat = "hh:mm:ss.zzz ampm";
  char FDecSeparator = '.';
  std::unique_ptr<TKuraSqlTarget> FTarget;
};

}  // namespace kura
