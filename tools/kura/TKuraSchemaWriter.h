// TKuraSchemaWriter: the SQL that recreates a table's structure, from the
// table's own description (TKuraTableCreateParams):
//
//   CREATE TABLE "t" (
//     "a" INTEGER DESCRIPTION '...' NOT NULL DEFAULT 0 MIN 0 MAX 9
//         [CHARCASE UPPER|LOWER] [COMPRESS n],
//     ...,                       (a comma after the last column when
//                                 a primary key, text index or description
//                                 follows)
//     [NOCASE] PRIMARY KEY ("a" [DESC], ...) [COMPRESS mode] [NOKEYSTATS]
//     [TEXT INDEX (...)] [DESCRIPTION '...'] INDEX PAGE SIZE n
//     BLOB BLOCK SIZE n LOCALE CODE n USER MAJOR VERSION n
//     USER MINOR VERSION n
//   );
//   CREATE [UNIQUE] [NOCASE] INDEX "i" ON "t" (...) ...;   (each secondary)
//
// Column options come in the order the grammar reads them. Defaults and
// limits are stored as text: numbers and the value words (TRUE,
// CURRENT_DATE, ...) are written bare, everything else as a string
// constant. Without key fields the primary index is the automatic one on
// the record ID and gets no clause. Names are double-quoted, texts
// single-quoted, quotes inside doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/table/TKuraTableCreateParams.h"

namespace kura {

class TKuraSchemaWriter {
 public:
  TKuraSchemaWriter(std::string tableName, const TKuraTableCreateParams& params)
      : FTableName(std::move(tableName)), FParams(params) {}

  // CREATE TABLE and then one CREATE INDEX per secondary index, each ending
  // in ";\n".
  std::string Text() const;
  std::string CreateTableText() const;
  std::vector<std::string> CreateIndexTexts() const;

  static std::string QuoteName(std::string_view name);
  static std::string QuoteText(std::string_view text);
  static std::string TypeText(const TKuraFieldDefinition& field);
  static std::string ValueText(const std::string& value);
  // ("a", "b" DESC): the key fields of an index of this table.
  std::string KeyFieldsText(const TKuraIndexDefinition& index) const;

 private:
  std::string ColumnText(const TKuraFieldDefinition& field) const;
  std::string KeyOptionsText(const TKuraIndexDefinition& index) const;
  static std::vector<bool> DescendingFields(const TKuraIndexDefinition& index);
  std::string FieldName(int16_t fieldNum) const;
  std::string TableOptionsText() const;

  std::string FTableName;
  const TKuraTableCreateParams& FParams;
};

}  // namespace kura
