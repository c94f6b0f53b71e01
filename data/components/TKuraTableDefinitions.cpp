/*
 * Converts table definitions between the component side (field and index definition collections
 * plus TKuraTableSettings) and the engine's structures. Build goes toward the engine: fields are
 * numbered in collection order, each index is resolved against those numbered fields, and the
 * primary index is moved into its own slot. Settings are applied last because text-index field
 * names are resolved against the finished field list. The Load functions go the other way: they
 * clear and refill the collections and settings from an opened table. On both sides the system
 * fields RecordID and RecordHash map to the key numbers -1 and -2.
 */
#include "data/components/TKuraTableDefinitions.h"

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraFieldTypes.h"
#include "data/framework/DatabaseError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraNameRules.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// Upper limits that CheckSize enforces for sized types and for BCD.
constexpr int kMaxLength = 512;
constexpr int kMaxBcdSize = 32;
// Used both as the one non-zero size accepted for a GUID and as the engine length given to every
// GUID field.
constexpr int kGuidLength = 38;

// QString::toStdString yields UTF-8, so engine names and texts are UTF-8; Text below is the
// reverse conversion.
std::string Utf8(const QString& text) {
  return text.toStdString();
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// Types whose Size is copied into the engine Length and must lie in 1..kMaxLength.
bool HasLength(TFieldType type) {
  using enum TFieldType;
  return type == ftString || type == ftWideString || type == ftFixedChar || type == ftBytes ||
         type == ftVarBytes;
}

// Characters 0..255 as the bytes of a set; higher ones are no single byte
// and are left out.
std::bitset<256> ByteSet(const QString& chars) {
  std::bitset<256> set;
  for (const QChar c : chars) {
    // For example, "ab" sets bits 97 and 98.
    if (c.unicode() < 256) set.set(c.unicode());
  }
  return set;
}

// Gives the characters in ascending code order, so ByteSet("ba") read back here becomes "ab".
QString SetChars(const std::bitset<256>& set) {
  QString chars;
  for (size_t byte = 0; byte < set.size(); ++byte) {
    if (set.test(byte)) chars += QChar(char16_t(byte));
  }
  return chars;
}

std::optional<TKuraTextIndexParams> TextIndexParams(const TKuraTableSettings& settings) {
  // Text-index parameters are passed only when at least one of the three lists is non-empty;
  // TextIndexFields is not looked at here.
  if (settings.TextIndexStopWords.isEmpty() && settings.TextIndexSpaceChars.isEmpty() &&
      settings.TextIndexIncludeChars.isEmpty()) {
    return std::nullopt;
  }
  TKuraTextIndexParams params;
  for (const QString& word : settings.TextIndexStopWords) params.StopWords.push_back(Utf8(word));
  params.SpaceChars = ByteSet(settings.TextIndexSpaceChars);
  params.IncludeChars = ByteSet(settings.TextIndexIncludeChars);
  return params;
}

}  // namespace

// --- component -> engine -------------------------------------------------------

void TKuraTableDefinitions::CheckSize(const TFieldDef& def) {
  const int size = def.Size();
  // The default rule requires size 0. Each later line overrides it only for its own type: ftString
  // with size 0 fails, a GUID accepts 0 or 38, and BCD accepts 0..kMaxBcdSize.
  bool valid = size == 0;
  if (HasLength(def.DataType())) valid = size >= 1 && size <= kMaxLength;
  if (def.DataType() == TFieldType::ftGuid) valid = size == 0 || size == kGuidLength;
  if (def.DataType() == TFieldType::ftBCD) valid = size >= 0 && size <= kMaxBcdSize;
  if (!valid) DatabaseError(SMsg::InvalidFieldSize);
}

TKuraFieldDefinition TKuraTableDefinitions::FieldDefinition(const TFieldDef& def,
                                                            int16_t position) {
  CheckSize(def);
  const TKuraColumnType type = TKuraFieldTypes::EngineType(def.DataType());
  TKuraFieldDefinition field;
  field.FieldNum = position;
  field.FieldName = Utf8(def.Name());
  field.DataType = type.DataType;
  field.SubType = type.SubType;
  if (HasLength(def.DataType())) field.Length = uint16_t(def.Size());
  if (def.DataType() == TFieldType::ftGuid) field.Length = kGuidLength;
  // For BCD the Size is stored as the number of decimals, not as a length.
  if (def.DataType() == TFieldType::ftBCD) field.Decimals = uint8_t(def.Size());
  field.Required = def.Required();
  // A plain TFieldDef leaves default, limits, description, char case and compression at their
  // engine defaults.
  if (const auto* kura = dynamic_cast<const TKuraFieldDef*>(&def)) {
    field.Default = Utf8(kura->DefaultValue());
    field.Minimum = Utf8(kura->MinValue());
    field.Maximum = Utf8(kura->MaxValue());
    field.Description = Utf8(kura->Description());
    field.CharCase = uint8_t(kura->CharCase());
    field.Compression = kura->Compression();
  }
  return field;
}

std::vector<TKuraFieldDefinition> TKuraTableDefinitions::FieldDefinitions(
    const TKuraFieldDefs& fields) {
  std::vector<TKuraFieldDefinition> result;
  for (const auto& def : fields) {
    // Numbering follows position in the collection, starting at 1, whatever FieldNo a definition
    // carries: the third definition becomes FieldNum 3.
    result.push_back(FieldDefinition(*def, int16_t(result.size() + 1)));
  }
  return result;
}

int16_t TKuraTableDefinitions::KeyField(const QString& name,
                                        const std::vector<TKuraFieldDefinition>& fields) {
  const std::string wanted = Utf8(name);
  // Table fields are searched first, so a field named RecordID takes precedence over the system
  // field. A name matching neither a field nor a system field ends in FieldNotFound.
  for (const TKuraFieldDefinition& field : fields) {
    if (KuraSameName(field.FieldName, wanted)) return field.FieldNum;
  }
  if (KuraSameName(wanted, "RecordID")) return -1;
  if (KuraSameName(wanted, "RecordHash")) return -2;
  DatabaseErrorFmt(SMsg::FieldNotFound, name);
}

TKuraIndexDefinition TKuraTableDefinitions::IndexDefinition(
    const TIndexDef& index, const std::vector<TKuraFieldDefinition>& fields) {
  TKuraIndexDefinition def;
  def.IndexName = Utf8(index.Name());
  const TIndexOptions options = index.Options();
  // A primary index is always unique.
  def.KeyUnique = options.testFlag(ixUnique) || options.testFlag(ixPrimary);
  def.KeyCaseInsensitive = options.testFlag(ixCaseInsensitive);
  if (const auto* kura = dynamic_cast<const TKuraIndexDef*>(&index)) {
    def.KeyCompressionType = uint8_t(kura->Compression());
    def.NoKeyStatistics = kura->NoKeyStatistics();
  }
  const QStringList names = index.FieldList();
  // Checked before any key slot is filled, since KeyFields has only MaxKeyFields entries.
  if (size_t(names.size()) > TKuraIndexDefinition::MaxKeyFields) {
    KuraRaise(KURA_INDEXLIMIT, {.IndexName = def.IndexName});
  }
  QStringList descending = TIndexDef::SplitFieldNames(index.DescFields());
  // ixDescending without DescFields makes every key field descending. With DescFields, only the
  // listed fields are descending. For example, fields "A;B" with DescFields "B" give {false,
  // true}, and KeyDescending becomes true.
  const bool allDescending = options.testFlag(ixDescending) && descending.isEmpty();
  // Every descending name must also appear in the index's field list, compared case-insensitively.
  for (const QString& name : descending) {
    if (!names.contains(name, Qt::CaseInsensitive)) DatabaseErrorFmt(SMsg::FieldNotFound, name);
  }
  def.KeyFieldCount = uint8_t(names.size());
  for (qsizetype i = 0; i < names.size(); ++i) {
    def.KeyFields[size_t(i)] = KeyField(names[i], fields);
    def.KeyDescendingFields[size_t(i)] =
        allDescending || descending.contains(names[i], Qt::CaseInsensitive);
    def.KeyDescending = def.KeyDescending || def.KeyDescendingFields[size_t(i)];
  }
  return def;
}

void TKuraTableDefinitions::ApplySettings(const TKuraTableSettings& settings,
                                          TKuraTableCreateParams& params) {
  params.LocaleID = settings.LocaleID;
  params.UserMajorVersion = settings.UserMajorVersion;
  params.UserMinorVersion = settings.UserMinorVersion;
  params.Encrypted = settings.Encrypted;
  params.Password = Utf8(settings.Password);
  params.Description = Utf8(settings.Description);
  params.IndexPageSize = settings.IndexPageSize;
  params.BlobBlockSize = settings.BlobBlockSize;
  // The reset and the clear below keep values from being carried over in a reused params. A
  // negative LastAutoIncValue leaves the counter unset.
  params.LastAutoIncID.reset();
  if (settings.LastAutoIncValue >= 0) params.LastAutoIncID = settings.LastAutoIncValue;
  params.TextIndexFields.clear();
  for (const QString& name : TIndexDef::SplitFieldNames(settings.TextIndexFields)) {
    // Needs params.Fields to be filled first; Build guarantees this by calling FieldDefinitions
    // before ApplySettings.
    params.TextIndexFields.push_back(KeyField(name, params.Fields));
  }
  params.TextIndexParams = TextIndexParams(settings);
}

TKuraTableCreateParams TKuraTableDefinitions::Build(const TKuraFieldDefs& fields,
                                                    const TKuraIndexDefs& indexes,
                                                    const TKuraTableSettings& settings) {
  TKuraTableCreateParams params;
  params.Fields = FieldDefinitions(fields);
  bool havePrimary = false;
  for (const auto& index : indexes) {
    TKuraIndexDefinition def = IndexDefinition(*index, params.Fields);
    if (!index->Options().testFlag(ixPrimary)) {
      params.Secondary.push_back(std::move(def));
      continue;
    }
    // A second index with ixPrimary raises OnePrimaryIndex.
    if (havePrimary) DatabaseError(SKuraMsg::OnePrimaryIndex);
    havePrimary = true;
    // The primary index is stored without a name.
    def.IndexName.clear();
    params.Primary = std::move(def);
  }
  ApplySettings(settings, params);
  return params;
}

// --- engine -> component -------------------------------------------------------

void TKuraTableDefinitions::LoadFieldDefs(const std::vector<TKuraFieldDefinition>& fields,
                                          TKuraFieldDefs& defs) {
  // Hidden engine columns are skipped, so they never appear in FieldDefs.
  defs.Clear();
  for (const TKuraFieldDefinition& column : fields) {
    if (column.Hidden) continue;
    auto def = std::make_unique<TKuraFieldDef>(
        Text(column.FieldName), TKuraFieldTypes::FrameworkType(column.DataType, column.SubType),
        TKuraFieldTypes::FrameworkSize(column), column.Required);
    // FieldNo keeps the engine's field number, which can differ from the definition's position
    // once hidden columns are skipped.
    def->SetFieldNo(column.FieldNum);
    def->SetDefaultValue(Text(column.Default));
    def->SetMinValue(Text(column.Minimum));
    def->SetMaxValue(Text(column.Maximum));
    def->SetDescription(Text(column.Description));
    def->SetCharCase(TFieldCharCase(column.CharCase));
    def->SetCompression(column.Compression);
    defs.AddDef(std::move(def));
  }
}

QString TKuraTableDefinitions::KeyFieldName(int16_t number,
                                            const std::vector<TKuraFieldDefinition>& fields) {
  // Inverse of KeyField. A number matching no field yields an empty name, so the index's field
  // list gets an empty entry.
  if (number == -1) return QStringLiteral("RecordID");
  if (number == -2) return QStringLiteral("RecordHash");
  for (const TKuraFieldDefinition& field : fields) {
    if (field.FieldNum == number) return Text(field.FieldName);
  }
  return {};
}

void TKuraTableDefinitions::LoadIndexDefs(TKuraIndexFile& file,
                                          const std::vector<TKuraFieldDefinition>& fields,
                                          TKuraIndexDefs& defs) {
  defs.Clear();
  // The bound is inclusive: slots 0 through IndexCount are read, and the one equal to PrimarySlot
  // is marked ixPrimary.
  for (size_t slot = 0; slot <= file.IndexCount(); ++slot) {
    const TKuraIndexDefinition& index = file.GetIndexDefinition(slot);
    QStringList names, descending;
    for (size_t i = 0; i < index.KeyFieldCount; ++i) {
      names << KeyFieldName(index.KeyFields[i], fields);
      if (index.KeyDescendingFields[i]) descending << names.last();
    }
    TIndexOptions options;
    if (slot == TKuraIndexDefinition::PrimarySlot) options |= ixPrimary;
    if (index.KeyUnique) options |= ixUnique;
    if (index.KeyDescending) options |= ixDescending;
    if (index.KeyCaseInsensitive) options |= ixCaseInsensitive;
    // Names are joined with ';', the separator that SplitFieldNames takes apart when the
    // definitions are built again.
    auto def = std::make_unique<TKuraIndexDef>(Text(index.IndexName), names.join(';'), options);
    def->SetDescFields(descending.join(';'));
    def->SetCompression(TIndexCompression(index.KeyCompressionType));
    def->SetNoKeyStatistics(index.NoKeyStatistics);
    defs.AddDef(std::move(def));
  }
}

TKuraTableSettings TKuraTableDefinitions::LoadSettings(TKuraTableManager& table) {
  const TKuraTableCreateParams params = table.DescribeTable();
  TKuraTableSettings settings;
  settings.LocaleID = params.LocaleID;
  settings.UserMajorVersion = params.UserMajorVersion;
  settings.UserMinorVersion = params.UserMinorVersion;
  settings.Encrypted = params.Encrypted;
  settings.Password = Text(params.Password);
  settings.Description = Text(params.Description);
  settings.IndexPageSize = params.IndexPageSize;
  settings.BlobBlockSize = params.BlobBlockSize;
  // A missing counter reads back as 0, while ApplySettings treats only negative values as unset. A
  // round trip therefore turns "none" into 0.
  settings.LastAutoIncValue = params.LastAutoIncID.value_or(0);
  QStringList names;
  for (const int16_t number : params.TextIndexFields) names << KeyFieldName(number, params.Fields);
  settings.TextIndexFields = names.join(';');
  // Stop words and character sets are read from the index file only when the table has text-index
  // fields; otherwise they stay empty.
  if (!params.TextIndexFields.empty()) {
    const TKuraTextIndexParams text = TKuraTextIndexer::ReadParams(table.IndexFile());
    for (const std::string& word : text.StopWords) settings.TextIndexStopWords << Text(word);
    settings.TextIndexSpaceChars = SetChars(text.SpaceChars);
    settings.TextIndexIncludeChars = SetChars(text.IncludeChars);
  }
  return settings;
}

}  // namespace kura
