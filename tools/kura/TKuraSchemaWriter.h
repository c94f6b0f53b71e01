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
//     [TEXT INDEX (...) [STOP WORDS c] [SPACE CHARS c] [INCLUDE CHARS c]]
//     [DESCRIPTION '...'] INDEX PAGE SIZE n BLOB BLOCK SIZE n
//     LOCALE CODE n [-- encrypted: ...] USER MAJOR VERSION n
//     USER MINOR VERSION n [LAST AUTOINC n]
//   );
//   CREATE [UNIQUE] [NOCASE] INDEX "i" ON "t" (...) ...;   (each secondary)
//
// Text-index word lists (when TextIndexParams is given) are written only
// where they differ from the engine's defaults, each as a constant
// expression: printable runs quoted, control characters as #n joined with
// '+' ('and or' + #9 + 'x'); bytes from 128 stand as themselves inside the
// quotes (stop words are UTF-8 text; a character set is a set of bytes, and
// #n would give the two-byte UTF-8 form of n). TEXT INDEX () carries word
// lists of a table without text-indexed fields. LAST AUTOINC is written
// once a value was given, so a recreated table numbers on from there.
//
// What the statement cannot carry is said in a "--" comment at its place
// and in Notes() (for standard error), never dropped silently:
//   - the password of an encrypted table: it is never read back, so the
//     comment stands where ENCRYPTED WITH '<password>' must be added;
//   - line breaks in a description: DESCRIPTION takes one token and no
//     quoted token may span a line, so each line break is written as a blank;
//   - word lists no statement can set: an empty list or set (it would mean
//     the default), a blank inside a stop word (the list is split at
//     blanks), character 0 in a set.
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
  // A constant expression whose value is `bytes` ('' when empty); bytes 0
  // cannot be written and are left out.
  static std::string ConstantText(std::string_view bytes);
  // One line for each thing the text cannot carry (see above).
  std::vector<std::string> Notes() const;
  // ("a", "b" DESC): the key fields of an index of this table.
  std::string KeyFieldsText(const TKuraIndexDefinition& index) const;

 private:
  std::string ColumnText(const TKuraFieldDefinition& field) const;
  std::string KeyOptionsText(const TKuraIndexDefinition& index) const;
  static std::vector<bool> DescendingFields(const TKuraIndexDefinition& index);
  std::string FieldName(int16_t fieldNum) const;
  std::string TableOptionsText() const;
  bool HasTextIndexClause() const;
  std::string TextIndexText() const;
  std::string WordListsText() const;
  bool WordListsUnwritable() const;

  std::string FTableName;
  const TKuraTableCreateParams& FParams;
};

}  // namespace kura
