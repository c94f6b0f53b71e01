/*
 * Builds a table's new structure for ALTER TABLE. The constructor copies the current create
 * params, keeping only visible fields and turning the key field numbers of each index and the text
 * index into names. Apply and ApplyOptions then edit this copy one action at a time. Result
 * numbers the fields by their new positions and turns the names back into numbers. Because keys
 * stay names until Result, renaming, moving and dropping columns needs no renumbering along the
 * way. Errors raise the parser's syntax error at the action's line and column.
 */
#include "sql/ddl/TKuraAlterStructure.h"

#include <algorithm>

#include "engine/format/KuraNameRules.h"
#include "sql/ddl/TKuraDdlDefinitions.h"

namespace kura {
namespace {

std::string KeyName(int16_t number, const std::vector<TKuraFieldDefinition>& fields) {
  // The numbers -1 and -2 name the RecordID and RecordHash pseudo-columns. A number matching no
  // field, hidden ones included, gives an empty name.
  if (number == -1) return "RecordID";
  if (number == -2) return "RecordHash";
  for (const TKuraFieldDefinition& field : fields) {
    if (field.FieldNum == number) return field.FieldName;
  }
  return {};
}

}  // namespace

TKuraAlterStructure::TKuraAlterStructure(const TKuraTableCreateParams& current,
                                         const TKuraSqlParser& parser)
    : FParser(parser), FParams(current) {
  for (const TKuraFieldDefinition& field : current.Fields) {
    // Hidden fields are left out of FFields, so Result's field list and numbering contain only the
    // visible ones.
    if (!field.Hidden) FFields.push_back(field);
  }
  // A KeyFieldCount of 0 means the table has no primary index, so FPrimary stays empty.
  if (current.Primary.KeyFieldCount > 0) FPrimary = FromTable(current.Primary);
  for (const TKuraIndexDefinition& index : current.Secondary) {
    FSecondary.push_back(FromTable(index));
  }
  for (int16_t number : current.TextIndexFields) {
    FTextFields.push_back(KeyName(number, current.Fields));
  }
}

TKuraAlterStructure::TIndex TKuraAlterStructure::FromTable(
    const TKuraIndexDefinition& definition) const {
  // FromStatement is false here, so Result drops this index if one of its key columns no longer
  // exists.
  TIndex index{definition, {}, false};
  for (size_t j = 0; j < definition.KeyFieldCount; ++j) {
    const std::string name = KeyName(definition.KeyFields[j], FParams.Fields);
    index.Keys.push_back({name, name, definition.KeyDescendingFields[j], 0, 0});
  }
  return index;
}

TKuraAlterStructure::TIndex TKuraAlterStructure::FromClause(const TKuraCreateIndex& clause) const {
  TIndex index;
  // FromStatement is true, so Result passes unknown key names on to KeyField instead of silently
  // dropping the index.
  index.Definition.KeyUnique = true;
  index.Definition.KeyCaseInsensitive = clause.CaseInsensitive;
  index.Definition.KeyCompressionType = clause.CompressionLevel;
  index.Definition.NoKeyStatistics = clause.NoKeyStats;
  index.Keys = clause.Fields;
  index.FromStatement = true;
  return index;
}

int TKuraAlterStructure::Find(const std::string& name) const {
  for (size_t i = 0; i < FFields.size(); ++i) {
    // Names are compared with KuraSameName. The first match wins, and -1 means no match.
    if (KuraSameName(FFields[i].FieldName, name)) return static_cast<int>(i);
  }
  return -1;
}

void TKuraAlterStructure::Error(const std::string& message, int32_t line, int32_t column) const {
  // The parser's error context is appended after " in ".
  FParser.RaiseSyntaxError(message + " in " + FParser.ErrorContext(), line, column);
}

void TKuraAlterStructure::Apply(const TKuraAlterAction& action) {
  switch (action.Kind) {
    case TKuraAlterAction::Add:
      Add(action);
      break;
    case TKuraAlterAction::Redefine:
      Redefine(action);
      break;
    case TKuraAlterAction::Drop:
      Drop(action);
      break;
    case TKuraAlterAction::DropPrimary:
      FPrimary.reset();
      FChanged = true;
      break;
    // This covers AddPrimary and RedefinePrimary.
    default:
      SetPrimary(action);
  }
}

void TKuraAlterStructure::Add(const TKuraAlterAction& action) {
  const TKuraCreateField& field = action.Field;
  if (Find(field.FieldName) >= 0) {
    // With IF NOT EXISTS, a duplicate name makes the action do nothing.
    if (action.OnlyIfNotExists) return;
    Error("Duplicate " + field.FieldName + " column not allowed", field.Line, field.Column);
  }
  FFields.push_back(TKuraDdlDefinitions::FieldDefinition(field, 0));
  // The new field is appended, then moved. An AtPos of 0 leaves it last.
  Move(FFields.size() - 1, action.AtPos);
  FChanged = true;
}

void TKuraAlterStructure::Redefine(const TKuraAlterAction& action) {
  const TKuraCreateField& field = action.Field;
  const int pos = Find(field.FieldName);
  if (pos < 0) {
    if (action.OnlyIfExists) return;
    Error("Expected column name but instead found " + field.FieldName, field.Line, field.Column);
  }
  TKuraFieldDefinition& def = FFields[size_t(pos)];
  // A DataType of 0 means the clause gave no type, so type, subtype, length and decimals keep
  // their current values.
  if (field.DataType != 0) {
    def.DataType = field.DataType;
    def.SubType = field.SubType;
    def.Length = field.Length;
    def.Decimals = field.Decimals;
  }
  if (!action.NewFieldName.empty()) {
    // Keys are renamed before the field, so the indexes and the text index still find the column
    // under its new name.
    RenameKeys(def.FieldName, action.NewFieldName);
    def.FieldName = action.NewFieldName;
  }
  if (field.DescriptionSet) def.Description = field.Description;
  if (field.RequiredSet) def.Required = field.Required;
  if (field.CharCaseSet) def.CharCase = field.CharCase;
  if (field.CompressionSet) def.Compression = field.Compression;
  if (field.DefaultValueSet) def.Default = field.DefaultValue;
  if (field.MinimumValueSet) def.Minimum = field.MinimumValue;
  if (field.MaximumValueSet) def.Maximum = field.MaximumValue;
  Move(size_t(pos), action.AtPos);
  FChanged = true;
}

void TKuraAlterStructure::Drop(const TKuraAlterAction& action) {
  const TKuraCreateField& field = action.Field;
  const int pos = Find(field.FieldName);
  if (pos < 0) {
    if (action.OnlyIfExists) return;
    Error("Expected column name but instead found " + field.FieldName, field.Line, field.Column);
  }
  // Keys are not touched here. Result drops a table index whose key names this column, since the
  // name no longer resolves.
  FFields.erase(FFields.begin() + pos);
  FChanged = true;
}

void TKuraAlterStructure::Move(size_t from, int32_t atPos) {
  // AtPos is 1-based, and 0 or less means stay in place. The target is clamped to the last index:
  // in 5 fields AtPos 3 gives index 2, and AtPos 99 gives the end.
  if (atPos <= 0) return;
  const size_t to = std::min(size_t(atPos - 1), FFields.size() - 1);
  TKuraFieldDefinition field = std::move(FFields[from]);
  FFields.erase(FFields.begin() + static_cast<ptrdiff_t>(from));
  FFields.insert(FFields.begin() + static_cast<ptrdiff_t>(to), std::move(field));
}

void TKuraAlterStructure::RenameKeys(const std::string& from, const std::string& to) {
  auto rename = [&](std::vector<TKuraCreateIndexField>& keys) {
    for (TKuraCreateIndexField& key : keys) {
      if (KuraSameName(key.FieldName, from)) key.FieldName = to;
    }
  };
  if (FPrimary) rename(FPrimary->Keys);
  for (TIndex& index : FSecondary) rename(index.Keys);
  for (std::string& name : FTextFields) {
    if (KuraSameName(name, from)) name = to;
  }
}

void TKuraAlterStructure::SetPrimary(const TKuraAlterAction& action) {
  // ADD PRIMARY on a table that already has a primary index is an error. REDEFINE replaces the
  // index, or creates one if there is none.
  if (action.Kind == TKuraAlterAction::AddPrimary && FPrimary) {
    Error("Cannot REDEFINE an existing primary index using the ADD keyword", action.Index.Line,
          action.Index.Column);
  }
  FPrimary = FromClause(action.Index);
  FChanged = true;
}

void TKuraAlterStructure::ApplyOptions(const TKuraTableOptions& options) {
  // `any` is worked out before the options are applied. A negative LastAutoInc means it was not
  // given.
  const bool any = options.DescriptionSet || options.IndexPageSizeSet || options.BlobBlockSizeSet ||
                   options.LocaleIDSet || options.EncryptedSet || options.UserMajorVersionSet ||
                   options.UserMinorVersionSet || options.LastAutoInc >= 0 ||
                   options.TextIndex.has_value();
  if (options.DescriptionSet) FParams.Description = options.Description;
  if (options.IndexPageSizeSet) FParams.IndexPageSize = options.IndexPageSize;
  if (options.BlobBlockSizeSet) FParams.BlobBlockSize = options.BlobBlockSize;
  if (options.LocaleIDSet) FParams.LocaleID = options.LocaleID;
  if (options.EncryptedSet) {
    FParams.Encrypted = options.Encrypted;
    FParams.Password = options.Password;
  }
  if (options.UserMajorVersionSet) FParams.UserMajorVersion = options.UserMajorVersion;
  if (options.UserMinorVersionSet) FParams.UserMinorVersion = options.UserMinorVersion;
  if (options.LastAutoInc >= 0) FParams.LastAutoIncID = static_cast<int32_t>(options.LastAutoInc);
  if (options.TextIndex) {
    // A TEXT INDEX clause replaces the whole list of text index columns.
    FTextFields.clear();
    for (const TKuraCreateIndexField& key : options.TextIndex->Fields) {
      FTextFields.push_back(key.FieldName);
    }
  }
  if (options.TextParametersSet) {
    FParams.TextIndexParams = TKuraDdlDefinitions::TextIndexParams(options);
  }
  FChanged = FChanged || any;
}

std::optional<TKuraIndexDefinition> TKuraAlterStructure::Resolve(
    const TIndex& index, const std::vector<TKuraFieldDefinition>& fields) const {
  TKuraIndexDefinition def = index.Definition;
  def.KeyFieldCount = static_cast<uint8_t>(index.Keys.size());
  for (size_t j = 0; j < index.Keys.size(); ++j) {
    const TKuraCreateIndexField& key = index.Keys[j];
    const bool known =
        KuraSameName(key.FieldName, "RecordID") || KuraSameName(key.FieldName, "RecordHash") ||
        std::any_of(fields.begin(), fields.end(),
                    [&](const auto& f) { return KuraSameName(f.FieldName, key.FieldName); });
    // An index taken from the table that names a column that is now gone resolves to nullopt, and
    // Result leaves it out.
    if (!known && !index.FromStatement) return std::nullopt;
    def.KeyFields[j] = TKuraDdlDefinitions::KeyField(key, fields, FParser);
    def.KeyDescendingFields[j] = key.Descending;
    // The index counts as descending if any one of its keys is.
    def.KeyDescending = def.KeyDescending || key.Descending;
  }
  return def;
}

TKuraTableCreateParams TKuraAlterStructure::Result() const {
  // Key columns resolve to positions in the new field list.
  std::vector<TKuraFieldDefinition> positions = FFields;
  for (size_t i = 0; i < positions.size(); ++i) positions[i].FieldNum = int16_t(i + 1);
  TKuraTableCreateParams params = FParams;
  params.Fields = FFields;
  // The primary starts out empty and is kept only if it resolves.
  params.Primary = TKuraIndexDefinition{};
  if (FPrimary) {
    if (auto primary = Resolve(*FPrimary, positions)) params.Primary = *primary;
  }
  params.Secondary.clear();
  for (const TIndex& index : FSecondary) {
    if (auto secondary = Resolve(index, positions)) params.Secondary.push_back(*secondary);
  }
  params.TextIndexFields.clear();
  for (const std::string& name : FTextFields) {
    // Each text index column is resolved as a one-key table index, so a name that no longer exists
    // drops out, and only its key number is kept.
    const TKuraCreateIndexField key{name, name, false, 0, 0};
    const TIndex text{TKuraIndexDefinition{}, {key}, false};
    if (auto resolved = Resolve(text, positions)) {
      params.TextIndexFields.push_back(resolved->KeyFields[0]);
    }
  }
  return params;
}

}  // namespace kura
