/*
 * Converts parsed column and index clauses into the engine's field and index definition records,
 * and the parsed full-text options into text index parameters. IndexDefinition resolves each key
 * column by name through KeyField against the given field list, so the fields must already be
 * numbered.
 */
#include "sql/ddl/TKuraDdlDefinitions.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraNameRules.h"

namespace kura {

TKuraFieldDefinition TKuraDdlDefinitions::FieldDefinition(const TKuraCreateField& field,
                                                          int16_t fieldNum) {
  TKuraFieldDefinition def;
  def.FieldNum = fieldNum;
  def.FieldName = field.FieldName;
  def.Description = field.Description;
  def.DataType = field.DataType;
  def.SubType = field.SubType;
  def.Length = field.Length;
  def.Decimals = field.Decimals;
  def.Required = field.Required;
  def.CharCase = field.CharCase;
  def.Default = field.DefaultValue;
  def.Minimum = field.MinimumValue;
  def.Maximum = field.MaximumValue;
  def.Compression = field.Compression;
  def.ExpressionField = false;
  return def;
}

int16_t TKuraDdlDefinitions::KeyField(const TKuraCreateIndexField& column,
                                      const std::vector<TKuraFieldDefinition>& fields,
                                      const TKuraSqlParser& parser) {
  // Table fields are searched first, so a real column named RecordID or RecordHash takes
  // precedence over the special key numbers -1 and -2.
  for (const TKuraFieldDefinition& field : fields) {
    if (KuraSameName(field.FieldName, column.FieldName)) return field.FieldNum;
  }
  if (KuraSameName(column.FieldName, "RecordID")) return -1;
  if (KuraSameName(column.FieldName, "RecordHash")) return -2;
  parser.RaiseSyntaxError(
      "Expected column name but instead found " + column.Literal + " in " + parser.ErrorContext(),
      column.Line, column.Column);
}

TKuraIndexDefinition TKuraDdlDefinitions::IndexDefinition(
    const TKuraCreateIndex& index, const std::vector<TKuraFieldDefinition>& fields,
    const TKuraSqlParser& parser) {
  TKuraIndexDefinition def;
  def.IndexName = index.IndexName;
  def.KeyUnique = index.Unique;
  def.KeyCaseInsensitive = index.CaseInsensitive;
  def.KeyCompressionType = index.CompressionLevel;
  def.NoKeyStatistics = index.NoKeyStats;
  const size_t count = index.Fields.size();
  // Checked before the loop because KeyFields and KeyDescendingFields are filled by position up to
  // the count.
  if (count > TKuraIndexDefinition::MaxKeyFields) {
    KuraRaise(KURA_INDEXLIMIT, {.IndexName = index.IndexName});
  }
  def.KeyFieldCount = static_cast<uint8_t>(count);
  for (size_t j = 0; j < count; ++j) {
    def.KeyFields[j] = KeyField(index.Fields[j], fields, parser);
    def.KeyDescendingFields[j] = index.Fields[j].Descending;
    // KeyDescending ends up true if any key column is descending; e.g. (a ASC, b DESC) gives
    // per-column false, true and an overall true.
    def.KeyDescending = def.KeyDescending || index.Fields[j].Descending;
  }
  return def;
}

namespace {

// Sets one bit per distinct byte of the text; repeats and order don't matter, and an empty text
// gives an empty set.
std::bitset<256> ByteSet(const std::string& text) {
  std::bitset<256> set;
  for (const char c : text) set.set(static_cast<uint8_t>(c));
  return set;
}

}  // namespace

std::optional<TKuraTextIndexParams> TKuraDdlDefinitions::TextIndexParams(
    const TKuraTableOptions& options) {
  // When none of STOP WORDS, SPACE CHARS or INCLUDE CHARS was written, no parameters are returned
  // at all.
  if (!options.TextParametersSet) return std::nullopt;
  TKuraTextIndexParams params;
  params.StopWords = options.StopWords;
  params.SpaceChars = ByteSet(options.SpaceChars);
  params.IncludeChars = ByteSet(options.IncludeChars);
  return params;
}

}  // namespace kura
