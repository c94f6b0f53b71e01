// TKuraDdlGrammar: the pieces of the data definition grammar that several
// statements share: column definitions and options, index column lists and
// the table options.
//
// Column definition:  name type [ (args) ] [options]
//   The name is parsed as an expression and must be a plain column
//   reference ("Expected column name but instead found ..."). Type names:
//
//   | Keyword(s)                | DataType | SubType            | Arguments  |
//   |---------------------------|----------|--------------------|------------|
//   | SMALLINT                  | 5        | 0                  |            |
//   | WORD                      | 12       | 0                  |            |
//   | INTEGER, INT [IDENTITY]   | 6        | 0 (29 IDENTITY)    |            |
//   | LARGEINT                  | 18       | 0                  |            |
//   | AUTOINC                   | 6        | 29                 |            |
//   | DECIMAL, NUMERIC          | 8        | 0                  | [(p, s)]   |
//   | FLOAT                     | 7        | 0                  | [(p, s)]   |
//   | MONEY                     | 7        | 21                 |            |
//   | CHARACTER, CHAR           | 1        | 31                 | (n)        |
//   | VARCHAR                   | 1        | 0                  | (n)        |
//   | WIDECHAR                  | 1        | 32                 | (n)        |
//   | GUID                      | 1        | 50 (length 38)     |            |
//   | BYTES, BINARY             | 9        | 0                  | (n)        |
//   | VARBYTES, VARBINARY       | 15       | 0                  | (n)        |
//   | DATE, TIME, TIMESTAMP     | 2, 10, 11| 0                  |            |
//   | BOOLEAN, BOOL, BIT        | 4        | 0                  |            |
//   | BLOB, LONGVARBINARY       | 3        | 0                  |            |
//   | MEMO, LONGVARCHAR         | 3        | 22                 |            |
//   | GRAPHIC                   | 3        | 26                 |            |
//
//   Arguments are integer constant expressions: lengths 1..512 (twice the
//   length for WIDECHAR), scale 0..4.
//
// Column options, each optional, in this order: DESCRIPTION text;
// NOT NULL | NULLABLE; PRIMARY KEY | UNIQUE; DEFAULT v; MIN[IMUM] v;
// MAX[IMUM] v; CHARCASE UPPER|LOWER|NOCHANGE; COMPRESS n.
//
// Table options, each optional, in this order: TEXT INDEX (...) [STOP
// WORDS v] [SPACE CHARS v] [INCLUDE CHARS v]; DESCRIPTION text; INDEX PAGE
// SIZE n; BLOB BLOCK SIZE n; LOCALE CODE n | LOCALE name; ENCRYPTED WITH
// 'password'; USER MAJOR|MINOR VERSION n (twice); LAST AUTOINC n; and for
// ALTER TABLE NOBACKUP. An option out of this order ends the options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/core/TKuraSqlContext.h"
#include "sql/ddl/TKuraCreateField.h"
#include "sql/ddl/TKuraCreateIndex.h"
#include "sql/ddl/TKuraTableOptions.h"

namespace kura {

class TKuraDdlGrammar {
 public:
  static constexpr int64_t MaxLength = 512;
  static constexpr int64_t MaxScale = 4;

  explicit TKuraDdlGrammar(TKuraSqlContext& context) : FContext(context) {}

  // Name and type; with `typeRequired` a missing type is "SQL data type".
  TKuraCreateField ParseColumnDefinition(bool typeRequired);
  // Options of `field`; its PRIMARY KEY / UNIQUE clauses go to `indexes`.
  void ParseColumnOptions(TKuraCreateField& field, std::vector<TKuraCreateIndex>& indexes);
  // ( column [ASC|DESC], ... ) [COMPRESS mode] [NOKEYSTATS]
  void ParseIndexColumns(TKuraCreateIndex& index, bool allowEmpty = false);
  void ParseTableOptions(TKuraTableOptions& options, bool alterTable);
  // A column reference (error "column name" otherwise).
  TKuraCreateIndexField ParseColumnName();
  // The type keyword and its arguments when the current token is one.
  bool ParseTypeName(TKuraCreateField& field);
  bool AtTypeName() const;
  // [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (columns) [COMPRESS ..]
  bool AtPrimaryKeyClause() const;
  TKuraCreateIndex ParsePrimaryKeyClause();
  // A constant expression of a string type, evaluated ("String" otherwise).
  std::string ParseConstantText();

 private:
  TKuraSqlParser& Parser() const { return FContext.Parser(); }
  void ParseTypeArguments(TKuraCreateField& field, int arguments);
  int64_t ParseConstantInteger(int32_t& line, int32_t& column);
  void CheckLength(const TKuraCreateField& field, int64_t length, int32_t line,
                   int32_t column) const;
  std::string ParseValue(const char* what);
  void ParseCharCase(TKuraCreateField& field);
  void ParseTextIndex(TKuraTableOptions& options);
  void ParseLocale(TKuraTableOptions& options);
  void ParseUserVersion(TKuraTableOptions& options);
  int32_t ParseSize(const char* first, const char* second);

  TKuraSqlContext& FContext;
};

}  // namespace kura
