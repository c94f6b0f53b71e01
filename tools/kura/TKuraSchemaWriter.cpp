/*
 * Rebuilds SQL text from a table's create parameters: a CREATE TABLE statement, then one CREATE
 * INDEX statement per secondary index. Notes lists what that text cannot carry. CreateTableText
 * builds the columns with ColumnText, TypeText and ValueText, then the primary key and
 * TableOptionsText. KeyFieldsText and DescendingFields serve both the table and the index
 * statements. Notes tests the same conditions that place comment lines in the text, so the notes
 * and the comments match.
 */
#include "tools/kura/TKuraSchemaWriter.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>

#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// Maps a (DataType, SubType) pair to its type word. WithLength adds "(Length)".
struct TTypeWord {
  uint8_t DataType;
  uint8_t SubType;
  const char* Word;
  bool WithLength;
};

// The first matching pair wins, and a pair not listed is written as UNKNOWN. DECIMAL is handled
// separately in TypeText.
constexpr std::array kTypeWords{
    TTypeWord{dtString, sbNone, "VARCHAR", true},
    TTypeWord{dtString, sbFixedChar, "CHAR", true},
    TTypeWord{dtString, sbWideChar, "WIDECHAR", true},
    TTypeWord{dtString, sbGuid, "GUID", false},
    TTypeWord{dtDate, sbNone, "DATE", false},
    TTypeWord{dtBlob, sbNone, "BLOB", false},
    TTypeWord{dtBlob, sbMemo, "MEMO", false},
    TTypeWord{dtBlob, sbGraphic, "GRAPHIC", false},
    TTypeWord{dtBoolean, sbNone, "BOOLEAN", false},
    TTypeWord{dtSmallInt, sbNone, "SMALLINT", false},
    TTypeWord{dtInteger, sbNone, "INTEGER", false},
    TTypeWord{dtInteger, sbAutoInc, "AUTOINC", false},
    TTypeWord{dtFloat, sbNone, "FLOAT", false},
    TTypeWord{dtFloat, sbMoney, "MONEY", false},
    TTypeWord{dtBytes, sbNone, "BYTES", true},
    TTypeWord{dtTime, sbNone, "TIME", false},
    TTypeWord{dtTimestamp, sbNone, "TIMESTAMP", false},
    TTypeWord{dtWord, sbNone, "WORD", false},
    TTypeWord{dtVarBytes, sbNone, "VARBYTES", true},
    TTypeWord{dtLargeInt, sbNone, "LARGEINT", false},
};

// Defaults and limits that equal one of these words, ignoring case, are written unquoted.
constexpr std::array kValueWords{"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                 "CURRENT_GUID", "TRUE",         "FALSE"};
// Indexed by KeyCompressionType, and KeyOptionsText skips values outside this table.
constexpr std::array kCompression{"NONE", "DUPBYTE", "TRAILBYTE", "FULL"};

// A decimal number the lexer reads back as the same text: digits with at
// most one '.', an optional exponent, an optional sign in front.
bool IsNumberText(std::string_view text) {
  // Examples: "-1.5e3", "1." and ".5" pass. ".", "1.2.3", "e5" and "1e+" fail.
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  size_t digits = 0, dots = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      ++dots;
    } else if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || dots > 1) return false;
  if (i == text.size()) return true;
  size_t k = i + 1;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
  // An exponent must have at least one digit after its optional sign.
  if (k == text.size()) return false;
  for (; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  return true;
}

constexpr const char* kLineBreaks =
    "had line breaks, written as blanks (a quoted text cannot span lines)";
constexpr const char* kEncrypted =
    "  -- encrypted: add ENCRYPTED WITH '<password>' here to recreate it encrypted\n";

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// CR LF, CR and LF each become one blank.
std::string OneLine(std::string_view text) {
  // For example, "a\r\nb" becomes "a b", while "a\n\nb" becomes "a  b".
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return line;
}

// The members of a character set in byte order (character 0 left out).
std::string SetBytes(const std::bitset<256>& set) {
  std::string bytes;
  // Starting at 1 leaves out character 0, which no statement can set; Notes reports a set that
  // holds it.
  for (size_t c = 1; c < set.size(); ++c) {
    if (set[c]) bytes += static_cast<char>(c);
  }
  return bytes;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  // Words are joined with single blanks, so a stop word with a blank inside would split on
  // reading; WordListsUnwritable reports that case.
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string Quoted(std::string_view text, char quote) {
  // The quote character is doubled inside: it's with a single quote becomes 'it''s'.
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out + quote;
}

}  // namespace

std::string TKuraSchemaWriter::QuoteName(std::string_view name) {
  return Quoted(name, '"');
}

std::string TKuraSchemaWriter::QuoteText(std::string_view text) {
  return Quoted(text, '\'');
}

// Printable runs become quoted texts, and each byte below 32 or equal to 127 becomes #n, all
// joined with " + ". For example, "a\tb" gives 'a' + #9 + 'b'. Zero bytes are dropped, and bytes
// of 128 and above count as printable.
std::string TKuraSchemaWriter::ConstantText(std::string_view bytes) {
  std::string text, run;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " + ") + part; };
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == 0) continue;
    if (byte >= 32 && byte != 127) {
      run += c;
      continue;
    }
    if (!run.empty()) add(QuoteText(run));
    run.clear();
    add("#" + std::to_string(byte));
  }
  // Empty input still yields '' so a constant is always written.
  if (!run.empty() || text.empty()) add(QuoteText(run));
  return text;
}

std::string TKuraSchemaWriter::TypeText(const TKuraFieldDefinition& field) {
  if (field.DataType == dtBCD) {
    // A Length of 0 is written as 20.
    return "DECIMAL(" + std::to_string(field.Length == 0 ? 20 : field.Length) + "," +
           std::to_string(field.Decimals) + ")";
  }
  for (const TTypeWord& t : kTypeWords) {
    if (t.DataType != field.DataType || t.SubType != field.SubType) continue;
    std::string text = t.Word;
    if (t.WithLength) text += "(" + std::to_string(field.Length) + ")";
    return text;
  }
  return "UNKNOWN";
}

std::string TKuraSchemaWriter::ValueText(const std::string& value) {
  for (const char* word : kValueWords) {
    if (value.size() == std::string_view(word).size()) {
      bool same = true;
      // The words are uppercase, so each byte of the value is upper-cased before comparing. A
      // match is returned as it was typed: "current_date" stays as is, "12" stays unquoted, and
      // "1e" becomes '1e'.
      for (size_t i = 0; i < value.size(); ++i)
        same = same && std::toupper(static_cast<unsigned char>(value[i])) == word[i];
      if (same) return value;
    }
  }
  return IsNumberText(value) ? value : QuoteText(value);
}

std::string TKuraSchemaWriter::ColumnText(const TKuraFieldDefinition& field) const {
  std::string text = QuoteName(field.FieldName) + " " + TypeText(field);
  // A description is folded onto one line. CreateTableText adds a comment line about it, and Notes
  // adds a note.
  if (!field.Description.empty()) text += " DESCRIPTION " + QuoteText(OneLine(field.Description));
  if (field.Required) text += " NOT NULL";
  if (!field.Default.empty()) text += " DEFAULT " + ValueText(field.Default);
  if (!field.Minimum.empty()) text += " MIN " + ValueText(field.Minimum);
  if (!field.Maximum.empty()) text += " MAX " + ValueText(field.Maximum);
  // CharCase 1 writes LOWER and 2 writes UPPER; any other value writes nothing.
  if (field.CharCase == 1) text += " CHARCASE LOWER";
  if (field.CharCase == 2) text += " CHARCASE UPPER";
  if (field.Compression != 0) text += " COMPRESS " + std::to_string(field.Compression);
  return text;
}

std::string TKuraSchemaWriter::FieldName(int16_t fieldNum) const {
  // -1 and -2 name the pseudo fields. A number that matches no field is written as "?n", so the
  // text still shows which number it was.
  if (fieldNum == -1) return QuoteName("RecordID");
  if (fieldNum == -2) return QuoteName("RecordHash");
  for (const TKuraFieldDefinition& field : FParams.Fields) {
    if (field.FieldNum == fieldNum) return QuoteName(field.FieldName);
  }
  return QuoteName("?" + std::to_string(fieldNum));
}

std::string TKuraSchemaWriter::KeyFieldsText(const TKuraIndexDefinition& index) const {
  // The flags run parallel to the key fields, one per key field.
  const std::vector<bool> descending = DescendingFields(index);
  std::string text = "(";
  for (size_t i = 0; i < index.KeyFieldCount; ++i) {
    if (i > 0) text += ", ";
    text += FieldName(index.KeyFields[i]);
    if (descending[i]) text += " DESC";
  }
  return text + ")";
}

// KeyDescending is set whenever any key field descends; only an index that
// has it without any per-field flag descends on every field.
std::vector<bool> TKuraSchemaWriter::DescendingFields(const TKuraIndexDefinition& index) {
  const auto first = index.KeyDescendingFields.begin();
  const bool perField =
      std::find(first, first + index.KeyFieldCount, true) != first + index.KeyFieldCount;
  // For example, with KeyDescending set and no per-field flags, every field is DESC. With flags
  // {false, true}, only the second field is. KeyDescendingFields must hold at least KeyFieldCount
  // entries.
  std::vector<bool> descending(index.KeyFieldCount, !perField && index.KeyDescending);
  for (size_t i = 0; perField && i < index.KeyFieldCount; ++i)
    descending[i] = index.KeyDescendingFields[i];
  return descending;
}

std::string TKuraSchemaWriter::KeyOptionsText(const TKuraIndexDefinition& index) const {
  std::string text;
  if (index.KeyCompressionType != kcNone && index.KeyCompressionType < kCompression.size())
    text += std::string(" COMPRESS ") + kCompression[index.KeyCompressionType];
  if (index.NoKeyStatistics) text += " NOKEYSTATS";
  return text;
}

bool TKuraSchemaWriter::HasTextIndexClause() const {
  // Non-default word lists alone also produce the clause, and its field list is then empty.
  return !FParams.TextIndexFields.empty() || !WordListsText().empty();
}

std::string TKuraSchemaWriter::TextIndexText() const {
  if (!HasTextIndexClause()) return "";
  std::string text = "  TEXT INDEX (";
  for (size_t i = 0; i < FParams.TextIndexFields.size(); ++i)
    text += (i > 0 ? ", " : "") + FieldName(FParams.TextIndexFields[i]);
  return text + ")\n" + WordListsText();
}

// Each list that differs from the engine's default (an empty one would
// stand for the default again).
std::string TKuraSchemaWriter::WordListsText() const {
  // Without word-list parameters nothing is written.
  if (!FParams.TextIndexParams) return "";
  const TKuraTextIndexParams& lists = *FParams.TextIndexParams;
  const TKuraTextIndexParams defaults = TKuraTextIndexParams::Defaults();
  std::string text;
  if (!lists.StopWords.empty() && lists.StopWords != defaults.StopWords)
    text += "    STOP WORDS " + ConstantText(Joined(lists.StopWords)) + "\n";
  if (lists.SpaceChars.any() && lists.SpaceChars != defaults.SpaceChars)
    text += "    SPACE CHARS " + ConstantText(SetBytes(lists.SpaceChars)) + "\n";
  if (lists.IncludeChars.any() && lists.IncludeChars != defaults.IncludeChars)
    text += "    INCLUDE CHARS " + ConstantText(SetBytes(lists.IncludeChars)) + "\n";
  return text;
}

bool TKuraSchemaWriter::WordListsUnwritable() const {
  if (!FParams.TextIndexParams) return false;
  const TKuraTextIndexParams& lists = *FParams.TextIndexParams;
  const bool badWord =
      std::any_of(lists.StopWords.begin(), lists.StopWords.end(), [](const std::string& word) {
        // The two-character view puts character 0 in the search set; a plain " \0" literal would
        // end at the NUL.
        return word.empty() || word.find_first_of(std::string_view(" \0", 2)) != std::string::npos;
      });
  return badWord || lists.StopWords.empty() || lists.SpaceChars.none() ||
         lists.IncludeChars.none() || lists.SpaceChars[0] || lists.IncludeChars[0];
}

std::string TKuraSchemaWriter::TableOptionsText() const {
  // Order: text index, description, page and block sizes, locale, the encryption comment, the user
  // version, and the last autoinc.
  std::string text = TextIndexText();
  if (!FParams.Description.empty()) {
    if (HasLineBreak(FParams.Description))
      text += std::string("  -- the table's description ") + kLineBreaks + "\n";
    text += "  DESCRIPTION " + QuoteText(OneLine(FParams.Description)) + "\n";
  }
  text += "  INDEX PAGE SIZE " + std::to_string(FParams.IndexPageSize) + "\n";
  text += "  BLOB BLOCK SIZE " + std::to_string(FParams.BlobBlockSize) + "\n";
  text += "  LOCALE CODE " + std::to_string(FParams.LocaleID) + "\n";
  if (FParams.Encrypted) text += kEncrypted;
  text += "  USER MAJOR VERSION " + std::to_string(FParams.UserMajorVersion) + "\n";
  text += "  USER MINOR VERSION " + std::to_string(FParams.UserMinorVersion) + "\n";
  // LAST AUTOINC is written only when a value is present and above zero.
  if (FParams.LastAutoIncID.value_or(0) > 0)
    text += "  LAST AUTOINC " + std::to_string(*FParams.LastAutoIncID) + "\n";
  return text;
}

std::vector<std::string> TKuraSchemaWriter::Notes() const {
  const std::string table = "table " + QuoteName(FTableName);
  std::vector<std::string> notes;
  if (FParams.Encrypted) {
    notes.push_back(table +
                    " is encrypted: its password is not shown; add ENCRYPTED WITH "
                    "'<password>' where the comment says");
  }
  for (const TKuraFieldDefinition& field : FParams.Fields) {
    if (HasLineBreak(field.Description))
      notes.push_back(table + ": the description of " + QuoteName(field.FieldName) + " " +
                      kLineBreaks);
  }
  if (HasLineBreak(FParams.Description))
    notes.push_back(table + ": the table's description " + kLineBreaks);
  if (WordListsUnwritable()) {
    notes.push_back(table +
                    ": its text-index word lists hold what no statement can set (an empty "
                    "list or set, a blank inside a stop word, character 0); written without it");
  }
  return notes;
}

std::string TKuraSchemaWriter::CreateTableText() const {
  const TKuraIndexDefinition& primary = FParams.Primary;
  // PRIMARY and DESCRIPTION straight after a column would be read as that
  // column's options: a comma ends the column list before them. INDEX PAGE
  // SIZE must not follow a comma (it would be read as a column).
  const bool tableLevelNext =
      primary.KeyFieldCount > 0 || HasTextIndexClause() || !FParams.Description.empty();
  std::string text = "CREATE TABLE " + QuoteName(FTableName) + " (\n";
  for (size_t i = 0; i < FParams.Fields.size(); ++i) {
    const TKuraFieldDefinition& field = FParams.Fields[i];
    if (HasLineBreak(field.Description))
      text += "  -- the description of " + QuoteName(field.FieldName) + " " + kLineBreaks + "\n";
    text += "  " + ColumnText(field);
    text += i + 1 < FParams.Fields.size() || tableLevelNext ? ",\n" : "\n";
  }
  if (primary.KeyFieldCount > 0) {
    text += "  ";
    // NOCASE is written before PRIMARY KEY.
    if (primary.KeyCaseInsensitive) text += "NOCASE ";
    text += "PRIMARY KEY " + KeyFieldsText(primary) + KeyOptionsText(primary) + "\n";
  }
  return text + TableOptionsText() + ");\n";
}

std::vector<std::string> TKuraSchemaWriter::CreateIndexTexts() const {
  std::vector<std::string> texts;
  for (const TKuraIndexDefinition& index : FParams.Secondary) {
    std::string text = "CREATE ";
    // UNIQUE and NOCASE come before INDEX, in that order. Each statement ends with ";\n".
    if (index.KeyUnique) text += "UNIQUE ";
    if (index.KeyCaseInsensitive) text += "NOCASE ";
    text += "INDEX " + QuoteName(index.IndexName) + " ON " + QuoteName(FTableName) + " " +
            KeyFieldsText(index) + KeyOptionsText(index) + ";\n";
    texts.push_back(std::move(text));
  }
  return texts;
}

std::string TKuraSchemaWriter::Text() const {
  // The table statement comes first, so the indexes are created on a table that already exists.
  std::string text = CreateTableText();
  for (const std::string& index : CreateIndexTexts()) text += index;
  return text;
}

}  // namespace kura
