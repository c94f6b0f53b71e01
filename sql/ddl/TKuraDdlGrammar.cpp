/*
 * Holds the DDL grammar shared by the CREATE TABLE, CREATE INDEX and ALTER TABLE parsers: column
 * names and definitions, type names with their arguments, column options, primary key and index
 * column lists, and table options. Each routine reads from the context's parser at its current
 * token and leaves it after what it consumed, raising a syntax error at the offending position
 * otherwise. Constant arguments are parsed as expressions, verified with no record and evaluated
 * on the spot, so they must reduce to a value without any row. Optional parts are recognized in
 * one fixed order, and most record a Set flag so later steps can tell written values from
 * defaults.
 */
#include "sql/ddl/TKuraDdlGrammar.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {
namespace {

// Arguments: 0 none, 1 "(n)" required, 2 "(p, s)" optional.
struct TTypeName {
  const char* Name;
  uint8_t DataType;
  uint8_t SubType;
  int Arguments;
};

// Type words matched against the current token; Arguments says what may follow, so FLOAT and
// DECIMAL take an optional (p, s) and the string and byte types a required (n).
constexpr std::array kTypeNames{
    TTypeName{"SMALLINT", dtSmallInt, sbNone, 0},
    TTypeName{"WORD", dtWord, sbNone, 0},
    TTypeName{"INTEGER", dtInteger, sbNone, 0},
    TTypeName{"INT", dtInteger, sbNone, 0},
    TTypeName{"LARGEINT", dtLargeInt, sbNone, 0},
    TTypeName{"AUTOINC", dtInteger, sbAutoInc, 0},
    TTypeName{"DECIMAL", dtBCD, sbNone, 2},
    TTypeName{"NUMERIC", dtBCD, sbNone, 2},
    TTypeName{"FLOAT", dtFloat, sbNone, 2},
    TTypeName{"MONEY", dtFloat, sbMoney, 0},
    TTypeName{"CHARACTER", dtString, sbFixedChar, 1},
    TTypeName{"CHAR", dtString, sbFixedChar, 1},
    TTypeName{"VARCHAR", dtString, sbNone, 1},
    TTypeName{"WIDECHAR", dtString, sbWideChar, 1},
    TTypeName{"GUID", dtString, sbGuid, 0},
    TTypeName{"BYTES", dtBytes, sbNone, 1},
    TTypeName{"BINARY", dtBytes, sbNone, 1},
    TTypeName{"VARBYTES", dtVarBytes, sbNone, 1},
    TTypeName{"VARBINARY", dtVarBytes, sbNone, 1},
    TTypeName{"DATE", dtDate, sbNone, 0},
    TTypeName{"TIME", dtTime, sbNone, 0},
    TTypeName{"TIMESTAMP", dtTimestamp, sbNone, 0},
    TTypeName{"BOOLEAN", dtBoolean, sbNone, 0},
    TTypeName{"BOOL", dtBoolean, sbNone, 0},
    TTypeName{"BIT", dtBoolean, sbNone, 0},
    TTypeName{"BLOB", dtBlob, sbNone, 0},
    TTypeName{"LONGVARBINARY", dtBlob, sbNone, 0},
    TTypeName{"MEMO", dtBlob, sbMemo, 0},
    TTypeName{"LONGVARCHAR", dtBlob, sbMemo, 0},
    TTypeName{"GRAPHIC", dtBlob, sbGraphic, 0},
};

// Words accepted as values in DEFAULT, MIN and MAX; they are stored as the text written, not
// evaluated.
constexpr std::array kValueWords{"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                 "CURRENT_GUID", "TRUE",         "FALSE"};

// Caps values above the int32 maximum at that maximum instead of letting the narrowing cast wrap.
int32_t Clamp32(int64_t value) {
  return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(value);
}

}  // namespace

TKuraCreateIndexField TKuraDdlGrammar::ParseColumnName() {
  TKuraSqlParser& p = Parser();
  TKuraCreateIndexField column;
  column.Line = p.CurLine();
  column.Column = p.CurColumn();
  const TKuraExprToken::TPtr node = p.ParseExpression1(0);
  column.Literal = node->FTokenLiteral;
  // Any expression is parsed, but only a plain field reference is accepted; anything else, such as
  // a number or *, is reported with its text at the position where it began.
  if (node->FTokenType != etFIELD || node->FFieldName.empty() || node->FFieldName == "*") {
    p.RaiseSyntaxError(
        "Expected column name but instead found " + node->FTokenLiteral + " in " + p.ErrorContext(),
        column.Line, column.Column);
  }
  column.FieldName = node->FFieldName;
  return column;
}

TKuraCreateField TKuraDdlGrammar::ParseColumnDefinition(bool typeRequired) {
  const TKuraCreateIndexField name = ParseColumnName();
  TKuraCreateField field;
  field.FieldName = name.FieldName;
  field.Line = name.Line;
  field.Column = name.Column;
  // Without a type the field keeps DataType 0; that is an error only when the caller requires a
  // type, as ADD and CREATE TABLE do, while REDEFINE allows it.
  if (!ParseTypeName(field) && typeRequired) Parser().ExpectedExpressionError("SQL data type");
  return field;
}

bool TKuraDdlGrammar::AtTypeName() const {
  for (const TTypeName& t : kTypeNames) {
    if (Parser().CheckTokenSymbol(t.Name)) return true;
  }
  return false;
}

bool TKuraDdlGrammar::AtPrimaryKeyClause() const {
  const TKuraSqlParser& p = Parser();
  return p.CheckTokenSymbol("CONSTRAINT") || p.CheckTokenSymbol("UNIQUE") ||
         p.CheckTokenSymbol("NOCASE") || p.CheckTokenSymbol("PRIMARY");
}

TKuraCreateIndex TKuraDdlGrammar::ParsePrimaryKeyClause() {
  TKuraSqlParser& p = Parser();
  TKuraCreateIndex index;
  index.Line = p.CurLine();
  index.Column = p.CurColumn();
  index.Unique = true;
  if (p.SkipSymbol("CONSTRAINT")) p.ParseName("constraint name");
  // Up to two passes let UNIQUE and NOCASE appear in either order before PRIMARY; UNIQUE changes
  // nothing since the clause is always unique.
  for (int i = 0; i < 2; ++i) {
    if (p.SkipSymbol("UNIQUE")) continue;
    if (p.SkipSymbol("NOCASE")) index.CaseInsensitive = true;
  }
  p.ExpectSymbol("PRIMARY");
  p.ExpectSymbol("KEY");
  ParseIndexColumns(index);
  return index;
}

bool TKuraDdlGrammar::ParseTypeName(TKuraCreateField& field) {
  TKuraSqlParser& p = Parser();
  const TTypeName* type = nullptr;
  for (const TTypeName& t : kTypeNames) {
    if (p.CheckTokenSymbol(t.Name)) type = &t;
  }
  if (type == nullptr) return false;
  p.NextToken();
  field.DataType = type->DataType;
  field.SubType = type->SubType;
  // GUID has a fixed length and takes no argument.
  if (type->SubType == sbGuid) field.Length = kKuraGuidLength;
  // Only a plain INTEGER or INT looks for IDENTITY, which turns it into an auto-increment field.
  if (type->DataType == dtInteger && type->SubType == sbNone && p.SkipSymbol("IDENTITY")) {
    field.SubType = sbAutoInc;
  }
  ParseTypeArguments(field, type->Arguments);
  return true;
}

void TKuraDdlGrammar::ParseTypeArguments(TKuraCreateField& field, int arguments) {
  TKuraSqlParser& p = Parser();
  // Optional arguments end here when no '(' follows; e.g. DECIMAL alone keeps Decimals 0.
  if (arguments == 0 || (arguments == 2 && !p.CheckToken('('))) return;
  p.ErrorIfNotSkipToken('(');
  int32_t line = 0, column = 0;
  const int64_t first = ParseConstantInteger(line, column);
  // Only the required single argument is a length; for (p, s) the precision is read and dropped
  // and the scale is stored only for DECIMAL/NUMERIC, so FLOAT(10,2) records neither and
  // DECIMAL(10,2) records Decimals 2.
  if (arguments == 1) {
    CheckLength(field, first, line, column);
    field.Length = static_cast<uint16_t>(first);
  } else {
    p.ErrorIfNotSkipToken(',');
    const int64_t scale = ParseConstantInteger(line, column);
    if (field.DataType == dtBCD && (scale < 0 || scale > MaxScale)) {
      p.RaiseSyntaxError(
          "Scale argument must be an integer less than or equal to 4 but greater than or equal "
          "to 0 in " +
              p.ErrorContext(),
          line, column);
    }
    if (field.DataType == dtBCD) field.Decimals = static_cast<uint8_t>(scale);
  }
  p.ErrorIfNotSkipToken(')');
}

void TKuraDdlGrammar::CheckLength(const TKuraCreateField& field, int64_t length, int32_t line,
                                  int32_t column) const {
  // Wide characters take two bytes each, so WIDECHAR(300) is checked as 600 bytes while
  // VARCHAR(300) stays 300.
  const int64_t bytes = field.SubType == sbWideChar ? 2 * length : length;
  if (bytes >= 1 && bytes <= MaxLength) return;
  Parser().RaiseSyntaxError(
      "Length argument must be greater than 0 and less than or equal to 512 in " +
          Parser().ErrorContext(),
      line, column);
}

int64_t TKuraDdlGrammar::ParseConstantInteger(int32_t& line, int32_t& column) {
  TKuraSqlParser& p = Parser();
  p.MarkSaveToken();
  line = p.CurLine();
  column = p.CurColumn();
  TKuraExprToken::TPtr tree = p.ParseExpression1(0);
  // The verifier is given no record, so the constant is typed and evaluated without any row; e.g.
  // CHAR(4 * 2) yields a length of 8.
  FContext.Verifier().SetRecord(nullptr);
  FContext.Verifier().VerifyExpression(tree, false, false, false);
  if (!KuraIsIntegerType(tree->FDataType)) p.ExpectedExpressionError("Integer", true);
  TKuraExprEvaluator(nullptr).Evaluate(*tree);
  // A constant that evaluates to NULL is rejected like a non-integer.
  if (tree->FValue.IsNull) p.ExpectedExpressionError("Integer", true);
  return tree->FValue.AsInt64();
}

std::string TKuraDdlGrammar::ParseConstantText() {
  TKuraSqlParser& p = Parser();
  p.MarkSaveToken();
  TKuraExprToken::TPtr tree = p.ParseExpression1(0);
  FContext.Verifier().SetRecord(nullptr);
  FContext.Verifier().VerifyExpression(tree, false, false, false);
  if (!KuraIsStringType(tree->FDataType, tree->FSubType)) p.ExpectedExpressionError("String", true);
  TKuraExprEvaluator(nullptr).Evaluate(*tree);
  // A NULL text becomes an empty string rather than an error.
  return tree->FValue.IsNull ? std::string() : std::string(tree->FValue.Text());
}

std::string TKuraDdlGrammar::ParseValue(const char* what) {
  TKuraSqlParser& p = Parser();
  std::string sign;
  // A leading sign is kept as text and joined to the value, so - 5 is stored as "-5".
  if (p.CheckToken('+') || p.CheckToken('-')) {
    sign = p.TokenLiteralString();
    p.NextToken();
  }
  bool word = false;
  for (const char* w : kValueWords) word = word || p.CheckTokenSymbol(w);
  std::string value;
  // Keywords and numbers keep their literal spelling and strings their contents; nothing is
  // evaluated, so DEFAULT CURRENT_DATE stores the word itself.
  if (word || p.CheckToken(TKuraExprLexer::tkInteger) || p.CheckToken(TKuraExprLexer::tkFloat)) {
    value = p.TokenLiteralString();
  } else if (p.CheckToken(TKuraExprLexer::tkString)) {
    value = p.TokenAsString();
  } else {
    p.ExpectedExpressionError(what);
  }
  p.NextToken();
  return sign + value;
}

void TKuraDdlGrammar::ParseColumnOptions(TKuraCreateField& field,
                                         std::vector<TKuraCreateIndex>& indexes) {
  TKuraSqlParser& p = Parser();
  if (p.SkipSymbol("DESCRIPTION")) {
    field.Description = p.TokenAsString();
    field.DescriptionSet = true;
    p.NextToken();
  }
  if (p.SkipSymbol("NOT")) {
    p.ExpectSymbol("NULL");
    field.Required = field.RequiredSet = true;
  } else if (p.SkipSymbol("NULLABLE")) {
    field.Required = false;
    field.RequiredSet = true;
  }
  // Column-level PRIMARY KEY yields an unnamed index and UNIQUE one named after the column; either
  // is unique with the column as its only key, positioned at the column name so an unresolved name
  // is reported there.
  const bool primary = p.CheckTokenSymbol("PRIMARY");
  if (primary || p.CheckTokenSymbol("UNIQUE")) {
    TKuraCreateIndex index;
    index.Line = p.CurLine();
    index.Column = p.CurColumn();
    p.NextToken();
    if (primary) p.ExpectSymbol("KEY");
    if (!primary) index.IndexName = field.FieldName;
    index.Unique = true;
    index.Fields.push_back({field.FieldName, field.FieldName, false, field.Line, field.Column});
    indexes.push_back(std::move(index));
  }
  // Options are recognized only in this order; e.g. a DEFAULT written after MIN is not taken here
  // and is left for the caller.
  if (p.SkipSymbol("DEFAULT")) {
    field.DefaultValue = ParseValue("default expression");
    field.DefaultValueSet = true;
  }
  if (p.SkipSymbol("MIN") || p.SkipSymbol("MINIMUM")) {
    field.MinimumValue = ParseValue("minimum expression");
    field.MinimumValueSet = true;
  }
  if (p.SkipSymbol("MAX") || p.SkipSymbol("MAXIMUM")) {
    field.MaximumValue = ParseValue("maximum expression");
    field.MaximumValueSet = true;
  }
  if (p.SkipSymbol("CHARCASE")) ParseCharCase(field);
  if (p.SkipSymbol("COMPRESS")) {
    p.MarkSaveToken();
    const int64_t level = p.ParseInteger();
    // Levels above 255 are rejected so the narrowing to one byte cannot wrap.
    if (level > 255) p.ExpectedExpressionError("Integer", true);
    field.Compression = static_cast<uint8_t>(level);
    field.CompressionSet = true;
  }
}

void TKuraDdlGrammar::ParseCharCase(TKuraCreateField& field) {
  TKuraSqlParser& p = Parser();
  // UPPER stores 2, LOWER 1 and NOCHANGE 0, matching the CharCase field.
  if (p.SkipSymbol("UPPER")) {
    field.CharCase = 2;
  } else if (p.SkipSymbol("LOWER")) {
    field.CharCase = 1;
  } else if (p.SkipSymbol("NOCHANGE")) {
    field.CharCase = 0;
  } else {
    p.ExpectedExpressionError("UPPER, LOWER, or NOCHANGE");
  }
  field.CharCaseSet = true;
}

void TKuraDdlGrammar::ParseIndexColumns(TKuraCreateIndex& index, bool allowEmpty) {
  TKuraSqlParser& p = Parser();
  p.ErrorIfNotSkipToken('(');
  // Only the text index allows an empty list, as in TEXT INDEX (); otherwise at least one column
  // is required.
  if (!(allowEmpty && p.CheckToken(')'))) {
    do {
      TKuraCreateIndexField column = ParseColumnName();
      if (p.SkipSymbol("DESC") || p.SkipSymbol("DESCENDING")) {
        column.Descending = true;
      } else if (!p.SkipSymbol("ASC")) {
        p.SkipSymbol("ASCENDING");
      }
      index.Fields.push_back(std::move(column));
    } while (p.SkipToken(','));
  }
  p.ErrorIfNotSkipToken(')');
  if (p.SkipSymbol("COMPRESS")) {
    static constexpr std::array<const char*, 4> kModes{"NONE", "DUPBYTE", "TRAILBYTE", "FULL"};
    bool found = false;
    // The mode's position is the stored level: NONE 0, DUPBYTE 1, TRAILBYTE 2, FULL 3.
    for (size_t mode = 0; mode < kModes.size() && !found; ++mode) {
      if (p.SkipSymbol(kModes[mode])) {
        index.CompressionLevel = static_cast<uint8_t>(mode);
        found = true;
      }
    }
    if (!found) p.ExpectedExpressionError("FULL, DUPBYTE, TRAILBYTE, or NONE");
  }
  if (p.SkipSymbol("NOKEYSTATS")) index.NoKeyStats = true;
}

void TKuraDdlGrammar::ParseTextIndex(TKuraTableOptions& options) {
  TKuraSqlParser& p = Parser();
  TKuraCreateIndex index;
  index.Line = p.CurLine();
  index.Column = p.CurColumn();
  p.ExpectSymbol("INDEX");
  ParseIndexColumns(index, true);
  options.TextIndex = std::move(index);
  if (p.SkipSymbol("STOP")) {
    p.ExpectSymbol("WORDS");
    const std::string words = ParseConstantText();
    size_t start = 0;
    while (start < words.size()) {
      // Splits at single blanks and drops empty pieces, so "an  the" gives "an" and "the"; find
      // returns npos after the last word, which min turns into the text's length.
      const size_t end = std::min(words.find(' ', start), words.size());
      if (end > start) options.StopWords.push_back(words.substr(start, end - start));
      start = end + 1;
    }
    options.TextParametersSet = true;
  }
  if (p.SkipSymbol("SPACE")) {
    p.ExpectSymbol("CHARS");
    options.SpaceChars = ParseConstantText();
    options.TextParametersSet = true;
  }
  if (p.SkipSymbol("INCLUDE")) {
    p.ExpectSymbol("CHARS");
    options.IncludeChars = ParseConstantText();
    options.TextParametersSet = true;
  }
}

int32_t TKuraDdlGrammar::ParseSize(const char* first, const char* second) {
  Parser().ExpectSymbol(first);
  Parser().ExpectSymbol(second);
  return Clamp32(Parser().ParseInteger());
}

void TKuraDdlGrammar::ParseLocale(TKuraTableOptions& options) {
  TKuraSqlParser& p = Parser();
  const TKuraLocaleList& locales = FContext.Database().Session().Engine().Locales();
  if (p.SkipSymbol("CODE")) {
    if (!p.CheckToken(TKuraExprLexer::tkInteger)) p.ExpectedExpressionError("Integer");
    p.MarkSaveToken();
    const int64_t code = p.ParseInteger();
    // Code 0 is accepted without a lookup; any other code must be a known locale ID and fit in 32
    // bits, checked before the cast.
    const bool known = code >= 0 && code <= std::numeric_limits<uint32_t>::max() &&
                       (code == 0 || locales.FindByID(static_cast<uint32_t>(code)) != nullptr);
    if (!known) p.ExpectedExpressionError("locale code", true);
    options.LocaleID = static_cast<uint32_t>(code);
  } else {
    const TKuraLocale* locale = p.TokenIsSymbol() ? locales.FindByName(p.TokenAsString()) : nullptr;
    if (locale == nullptr) p.ExpectedExpressionError("locale constant");
    options.LocaleID = locale->LocaleID();
    p.NextToken();
  }
  options.LocaleIDSet = true;
}

void TKuraDdlGrammar::ParseUserVersion(TKuraTableOptions& options) {
  TKuraSqlParser& p = Parser();
  const bool major = p.CheckTokenSymbol("MAJOR");
  if (!major && !p.CheckTokenSymbol("MINOR")) p.ExpectedExpressionError("MAJOR or MINOR");
  p.NextToken();
  p.ExpectSymbol("VERSION");
  p.MarkSaveToken();
  const int64_t number = p.ParseInteger();
  // Values above 65535 are rejected before the cast to 16 bits.
  if (number > 65535) p.ExpectedExpressionError("Integer", true);
  const auto value = static_cast<uint16_t>(number);
  if (major) {
    options.UserMajorVersion = value;
    options.UserMajorVersionSet = true;
  } else {
    options.UserMinorVersion = value;
    options.UserMinorVersionSet = true;
  }
}

void TKuraDdlGrammar::ParseTableOptions(TKuraTableOptions& options, bool alterTable) {
  TKuraSqlParser& p = Parser();
  if (p.SkipSymbol("TEXT")) ParseTextIndex(options);
  if (p.SkipSymbol("DESCRIPTION")) {
    options.Description = p.TokenAsString();
    options.DescriptionSet = true;
    p.NextToken();
  }
  if (p.SkipSymbol("INDEX")) {
    options.IndexPageSize = ParseSize("PAGE", "SIZE");
    options.IndexPageSizeSet = true;
  }
  if (p.SkipSymbol("BLOB")) {
    options.BlobBlockSize = ParseSize("BLOCK", "SIZE");
    options.BlobBlockSizeSet = true;
  }
  if (p.SkipSymbol("LOCALE")) ParseLocale(options);
  if (p.SkipSymbol("ENCRYPTED")) {
    p.ExpectSymbol("WITH");
    options.Password = p.ParseString();
    // An empty password leaves Encrypted false while still marking the option as set.
    options.Encrypted = !options.Password.empty();
    options.EncryptedSet = true;
  }
  // Two passes let USER MAJOR VERSION and USER MINOR VERSION both be written, in either order.
  for (int i = 0; i < 2; ++i) {
    if (p.SkipSymbol("USER")) ParseUserVersion(options);
  }
  if (p.SkipSymbol("LAST")) {
    p.ExpectSymbol("AUTOINC");
    p.MarkSaveToken();
    options.LastAutoInc = p.ParseInteger();
    // Only too-large values are rejected here; the value stays 64-bit in the options and is
    // narrowed when the table is created.
    if (options.LastAutoInc > std::numeric_limits<int32_t>::max()) {
      p.ExpectedExpressionError("Integer", true);
    }
  }
  // NOBACKUP is recognized only for ALTER TABLE; in CREATE TABLE the word is left for the caller.
  if (alterTable && p.SkipSymbol("NOBACKUP")) options.NoBackups = true;
}

}  // namespace kura
