/*
 * Builds a tree of TKuraExprToken nodes from the lexer's tokens by recursive descent, one method
 * per precedence level: ParseExpression1 (OR) down through AND, NOT, comparisons and predicates,
 * addition, multiplication and signs to ParseExpression8 (primaries). Option flags passed down
 * enable '*', parameters, table qualifiers, aggregates, predicates and subselects; nested
 * positions clear pmAllowAllFields and CheckOperand refuses a '*' used as an operand. Functions,
 * aggregates, data types and EXTRACT parts are matched case-insensitively against constant tables.
 * Each node records its token's line, column and start offset, and FinishLiteral gives composite
 * nodes their source text and height.
 */
#include "engine/expr/TKuraExprParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

using TPtr = TKuraExprToken::TPtr;

// Applied wherever a sub-expression is parsed, so a nested '*' is refused at parse time rather
// than produced as a field.
constexpr TKuraParseOptions kNoAllFields = static_cast<TKuraParseOptions>(~pmAllowAllFields);

// How a function's arguments are written.
enum class TForm {
  One,        // f(x)
  Keyword2,   // f(a KW b)
  Optional2,  // f(a [KW b])
  Comma2,     // f(a, b)
  List,       // f(a, b, ...)
  Replace,    // f(a WITH b IN c)
  IfThen,     // f(a THEN b ELSE c)
  Cast,       // f(x AS type)
  Substring,  // f(s FROM a [FOR b])
  Table,      // f(table name)
};

struct TFunction {
  const char* Name;
  TKuraExprOperator Op;
  TForm Form;
  const char* Keyword;  // Keyword2 / Optional2
  bool InBeforeLast;    // first argument is followed by IN: no predicates in it
};

// ParseFunction scans this whole table, so synonyms such as UCASE and UPPER share one operator.
// Keyword2 and Optional2 forms also take a comma for the keyword: LEFT(s, 3) parses like LEFT(s
// FOR 3).
constexpr TFunction kFunctions[] = {
    {"UPPER", eoUPPER, TForm::One, nullptr, false},
    {"UCASE", eoUPPER, TForm::One, nullptr, false},
    {"LOWER", eoLOWER, TForm::One, nullptr, false},
    {"LCASE", eoLOWER, TForm::One, nullptr, false},
    {"LEFT", eoLEFT, TForm::Keyword2, "FOR", false},
    {"RIGHT", eoRIGHT, TForm::Keyword2, "FOR", false},
    {"REPEAT", eoREPEAT, TForm::Keyword2, "FOR", false},
    {"CONCAT", eoCONCAT, TForm::Keyword2, "WITH", false},
    {"LENGTH", eoLENGTH, TForm::One, nullptr, false},
    {"SUBSTRING", eoSUBSTRING, TForm::Substring, nullptr, false},
    {"REPLACE", eoREPLACE, TForm::Replace, nullptr, false},
    {"POS", eoPOS, TForm::Keyword2, "IN", true},
    {"POSITION", eoPOS, TForm::Keyword2, "IN", true},
    {"OCCURS", eoOCCURS, TForm::Keyword2, "IN", true},
    {"CAST", eoCAST, TForm::Cast, nullptr, false},
    {"ALLTRIM", eoTRIMBOTH, TForm::One, nullptr, false},
    {"LTRIM", eoTRIMLEADING, TForm::One, nullptr, false},
    {"RTRIM", eoTRIMTRAILING, TForm::One, nullptr, false},
    {"YEARSFROMMSECS", eoMSECSYEARS, TForm::One, nullptr, false},
    {"DAYSFROMMSECS", eoMSECSDAYS, TForm::One, nullptr, false},
    {"HOURSFROMMSECS", eoMSECSHOURS, TForm::One, nullptr, false},
    {"MINSFROMMSECS", eoMSECSMINS, TForm::One, nullptr, false},
    {"SECSFROMMSECS", eoMSECSSECS, TForm::One, nullptr, false},
    {"MSECSFROMMSECS", eoMSECSMSECS, TForm::One, nullptr, false},
    {"ABS", eoABS, TForm::One, nullptr, false},
    {"SIGN", eoSIGN, TForm::One, nullptr, false},
    {"ROUND", eoROUND, TForm::Optional2, "TO", false},
    {"TRUNCATE", eoTRUNCATE, TForm::Optional2, "TO", false},
    {"TRUNC", eoTRUNCATE, TForm::Optional2, "TO", false},
    {"MOD", eoMOD, TForm::Comma2, nullptr, false},
    {"ACOS", eoACOS, TForm::One, nullptr, false},
    {"ASIN", eoASIN, TForm::One, nullptr, false},
    {"ATAN", eoATAN, TForm::One, nullptr, false},
    {"ATAN2", eoATAN2, TForm::Comma2, nullptr, false},
    {"CEILING", eoCEILING, TForm::One, nullptr, false},
    {"CEIL", eoCEILING, TForm::One, nullptr, false},
    {"COS", eoCOS, TForm::One, nullptr, false},
    {"COT", eoCOT, TForm::One, nullptr, false},
    {"DEGREES", eoDEGREES, TForm::One, nullptr, false},
    {"EXP", eoEXP, TForm::One, nullptr, false},
    {"FLOOR", eoFLOOR, TForm::One, nullptr, false},
    {"LOG", eoLOG, TForm::One, nullptr, false},
    {"LOG10", eoLOG10, TForm::One, nullptr, false},
    {"POWER", eoPOWER, TForm::Keyword2, "TO", false},
    {"RADIANS", eoRADIANS, TForm::One, nullptr, false},
    {"SIN", eoSIN, TForm::One, nullptr, false},
    {"SQRT", eoSQRT, TForm::One, nullptr, false},
    {"TAN", eoTAN, TForm::One, nullptr, false},
    {"IF", eoIF, TForm::IfThen, nullptr, false},
    {"IFNULL", eoIFNULL, TForm::IfThen, nullptr, false},
    {"NULLIF", eoNULLIF, TForm::Comma2, nullptr, false},
    {"COALESCE", eoCOALESCE, TForm::List, nullptr, false},
    {"TEXTSEARCH", eoTEXTSEARCH, TForm::Keyword2, "IN", true},
    {"TEXTOCCURS", eoTEXTOCCURS, TForm::Keyword2, "IN", true},
    {"LASTAUTOINC", eoLASTAUTOINC, TForm::Table, nullptr, false},
    {"IDENT_CURRENT", eoIDENTCURRENT, TForm::Table, nullptr, false},
};

struct TAggregate {
  const char* Name;
  TKuraExprOperator Op;
};
constexpr TAggregate kAggregates[] = {
    {"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
    {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST},
};

struct TNamedType {
  const char* Name;
  uint8_t DataType;
  uint8_t SubType;
  int Arguments;  // 0 none, 1 (n) required, 2 optional (p, s)
};
// Looked up for CAST(... AS type); with Arguments, VARCHAR requires (n) while DECIMAL may take (p)
// or (p, s).
constexpr TNamedType kTypes[] = {
    {"SMALLINT", dtSmallInt, sbNone, 0},
    {"WORD", dtWord, sbNone, 0},
    {"INTEGER", dtInteger, sbNone, 0},
    {"INT", dtInteger, sbNone, 0},
    {"LARGEINT", dtLargeInt, sbNone, 0},
    {"AUTOINC", dtInteger, sbAutoInc, 0},
    {"DECIMAL", dtBCD, sbNone, 2},
    {"NUMERIC", dtBCD, sbNone, 2},
    {"FLOAT", dtFloat, sbNone, 2},
    {"MONEY", dtFloat, sbMoney, 0},
    {"CHARACTER", dtString, sbFixedChar, 1},
    {"CHAR", dtString, sbFixedChar, 1},
    {"VARCHAR", dtString, sbNone, 1},
    {"WIDECHAR", dtString, sbWideChar, 1},
    {"GUID", dtString, sbGuid, 0},
    {"BYTES", dtBytes, sbNone, 1},
    {"BINARY", dtBytes, sbNone, 1},
    {"VARBYTES", dtVarBytes, sbNone, 1},
    {"VARBINARY", dtVarBytes, sbNone, 1},
    {"DATE", dtDate, sbNone, 0},
    {"TIME", dtTime, sbNone, 0},
    {"TIMESTAMP", dtTimestamp, sbNone, 0},
    {"BOOLEAN", dtBoolean, sbNone, 0},
    {"BOOL", dtBoolean, sbNone, 0},
    {"BIT", dtBoolean, sbNone, 0},
    {"BLOB", dtBlob, sbNone, 0},
    {"LONGVARBINARY", dtBlob, sbNone, 0},
    {"MEMO", dtBlob, sbMemo, 0},
    {"LONGVARCHAR", dtBlob, sbMemo, 0},
    {"GRAPHIC", dtBlob, sbGraphic, 0},
};

struct TExtractPart {
  const char* Name;
  TKuraExprOperator Op;
};
constexpr TExtractPart kExtractParts[] = {
    {"YEAR", eoEXTRACTYEAR},           {"MONTH", eoEXTRACTMONTH},
    {"WEEK", eoEXTRACTWEEK},           {"DAY", eoEXTRACTDAY},
    {"DAYOFWEEK", eoEXTRACTDAYOFWEEK}, {"DAYOFYEAR", eoEXTRACTDAYOFYEAR},
    {"HOUR", eoEXTRACTHOUR},           {"MINUTE", eoEXTRACTMINUTE},
    {"SECOND", eoEXTRACTSECOND},       {"MSECOND", eoEXTRACTMSECOND},
};

bool SameWord(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

std::string Trimmed(const std::string& s) {
  return std::string(KuraTrimBlanks(s));
}

// One character with the code 0..255 as UTF-8 (codes 128..255 are the
// Latin-1 characters of those code points).
std::string CharFromCode(int code) {
  // Codes below 0x80 are one byte, the rest a two-byte UTF-8 sequence: 233 gives 0xC3 0xA9. Code 0
  // gives a one-byte NUL string, which ParseCharCode turns into NULL.
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  std::string s;
  s += static_cast<char>(0xC0 | (code >> 6));
  s += static_cast<char>(0x80 | (code & 0x3F));
  return s;
}

}  // namespace

// Counts nesting of the recursive entry points (levels 1, 5, 7 and 8); past kMaxDepth it raises
// InvalidExpressionError. The constructor undoes its own increment first, because no destructor
// runs for an object whose constructor threw.
struct TKuraExprParser::TDepthGuard {
  TKuraExprParser& Parser;
  explicit TDepthGuard(TKuraExprParser& parser) : Parser(parser) {
    if (++Parser.FDepth > kMaxDepth) {
      --Parser.FDepth;
      Parser.InvalidExpressionError();
    }
  }
  ~TDepthGuard() { --Parser.FDepth; }
};

// FTextStart is the byte offset of the current token, from which FinishLiteral later cuts the
// node's full source text.
TPtr TKuraExprParser::GetNewExpToken(TKuraExprTokenType type, TKuraExprOperator op) const {
  auto node = std::make_unique<TKuraExprToken>(type, op);
  node->FTokenLiteral = TokenLiteralString();
  node->FLine = CurLine();
  node->FColumn = CurColumn();
  node->FTextStart = static_cast<uint32_t>(TokenStart());
  return node;
}

// The literal becomes the source from FTextStart to LastPos, the end of the last consumed token,
// so "a  +  b" keeps inner blanks but no trailing ones. Height is one more than the highest child:
// children of heights 1 and 3 give 4. The cap catches long chains such as a+b+c+..., which the
// binary-level loops build without recursing, so the depth guard never sees them.
void TKuraExprParser::FinishLiteral(TKuraExprToken& node) const {
  const size_t end = LastPos();
  if (end > node.FTextStart) {
    node.FTokenLiteral = std::string(Text().substr(node.FTextStart, end - node.FTextStart));
  }
  uint32_t height = 0;
  for (const TKuraExprToken* child : {node.FLeftExpToken.get(), node.FRightExpToken.get()}) {
    if (child) height = std::max(height, child->FHeight);
  }
  for (const TPtr& arg : node.FArgumentExpTokens) height = std::max(height, arg->FHeight);
  node.FHeight = height + 1;
  if (node.FHeight > kMaxTreeHeight) InvalidExpressionError();
}

// Reports at the '*' itself rather than at the current token.
void TKuraExprParser::CheckOperand(const TKuraExprToken& operand) const {
  if (operand.FTokenType == etFIELD && operand.FFieldName == "*") {
    RaiseSyntaxError("Invalid expression * found  in " + ErrorContext(), operand.FLine,
                     operand.FColumn);
  }
}

// The position comes from the operator token, FTextStart from the left operand, so the literal
// spans the whole "left op right".
TPtr TKuraExprParser::MakeBinary(TKuraExprTokenType type, TKuraExprOperator op, TPtr left,
                                 TPtr right, const TKuraExprToken& at) const {
  CheckOperand(*left);
  CheckOperand(*right);
  auto node = std::make_unique<TKuraExprToken>(type, op);
  node->FLine = at.FLine;
  node->FColumn = at.FColumn;
  node->FTextStart = left->FTextStart;
  node->FLeftExpToken = std::move(left);
  node->FRightExpToken = std::move(right);
  FinishLiteral(*node);
  return node;
}

TPtr TKuraExprParser::ParseExpression1(TKuraParseOptions options) {
  TDepthGuard guard(*this);
  TPtr left = ParseExpression2(options);
  // Builds a left-associative chain, "a OR b OR c" being (a OR b) OR c; the at node is taken
  // before NextToken so the position is the OR keyword.
  while (CheckTokenSymbol("OR")) {
    const TPtr at = GetNewExpToken(etBINARY, eoOR);
    NextToken();
    TPtr right = ParseExpression2(options);
    left = MakeBinary(etBINARY, eoOR, std::move(left), std::move(right), *at);
  }
  return left;
}

TPtr TKuraExprParser::ParseExpression2(TKuraParseOptions options) {
  TPtr left = ParseExpression3(options);
  while (CheckTokenSymbol("AND")) {
    const TPtr at = GetNewExpToken(etBINARY, eoAND);
    NextToken();
    TPtr right = ParseExpression3(options);
    left = MakeBinary(etBINARY, eoAND, std::move(left), std::move(right), *at);
  }
  return left;
}

TPtr TKuraExprParser::ParseExpression3(TKuraParseOptions options) {
  // One NOT only; its operand is parsed at comparison level, so NOT a = b is NOT (a = b) while NOT
  // a AND b is (NOT a) AND b.
  if (!CheckTokenSymbol("NOT")) return ParseExpression4(options);
  TPtr node = GetNewExpToken(etUNARY, eoNOT);
  NextToken();
  node->FLeftExpToken = ParseExpression4(options);
  CheckOperand(*node->FLeftExpToken);
  FinishLiteral(*node);
  return node;
}

// At most one comparison is taken, so in "a = b = c" the second '=' is left to the caller. The at
// node is made before the operator is consumed so the node's position is the operator; since '<',
// '>' and '=' are separate tokens, "<=", "<>" and "><" are assembled here and "< =" with a blank
// is accepted too.
TPtr TKuraExprParser::ParseExpression4(TKuraParseOptions options) {
  TPtr left = ParseExpression5(options);
  TKuraExprOperator op = eoNOTDEFINED;
  const TPtr at = GetNewExpToken(etBINARY, eoEQ);
  if (CheckToken('=')) {
    op = eoEQ;
    NextToken();
  } else if (CheckToken('<')) {
    NextToken();
    op = SkipToken('=') ? eoLE : (SkipToken('>') ? eoNE : eoLT);
  } else if (CheckToken('>')) {
    NextToken();
    op = SkipToken('=') ? eoGE : (SkipToken('<') ? eoNE : eoGT);
  } else if (CheckTokenSymbol("NOT") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("LIKE") ||
             CheckTokenSymbol("IN") || CheckTokenSymbol("IS")) {
    // IF conditions and CASE WHEN turn pmAllowExtPredicates on for their own argument.
    if (!(options & pmAllowExtPredicates)) InvalidExpressionError();
    return ParsePredicate(std::move(left), options);
  } else {
    return left;
  }
  TPtr right = ParseExpression5(options);
  return MakeBinary(etBINARY, op, std::move(left), std::move(right), *at);
}

// IS [NOT] NULL becomes an = or <> comparison with a NULL constant whose literal is emptied. The
// other forms give one etEXTBINARY node whose first argument is the left operand: x NOT BETWEEN 1
// AND 5 gives eoNOTBETWEEN with arguments (x, 1, 5).
TPtr TKuraExprParser::ParsePredicate(TPtr left, TKuraParseOptions options) {
  CheckOperand(*left);
  TPtr node = GetNewExpToken(etEXTBINARY, eoLIKE);
  if (CheckTokenSymbol("IS")) {
    NextToken();
    const bool negated = SkipKeyword("NOT");
    ErrorIfNotSymbol("NULL");
    TPtr null = GetNewExpToken(etCONST, eoCONST);
    null->FTokenLiteral.clear();
    null->SetNull();
    NextToken();
    return MakeBinary(etBINARY, negated ? eoNE : eoEQ, std::move(left), std::move(null), *node);
  }
  const bool negated = SkipKeyword("NOT");
  node->AddArgument(std::move(left));
  if (SkipKeyword("BETWEEN")) {
    node->FTokenOperator = negated ? eoNOTBETWEEN : eoBETWEEN;
    // Bounds are parsed at addition level so the AND between them is not read as a logical AND; a
    // comma is accepted in its place.
    node->AddArgument(ParseExpression5(options));
    ExpectKeyword("AND");
    node->AddArgument(ParseExpression5(options));
  } else if (SkipKeyword("LIKE")) {
    node->FTokenOperator = negated ? eoNOTLIKE : eoLIKE;
    node->AddArgument(ParseExpression5(options));
    // The ESCAPE operand is a single primary, without arithmetic.
    if (SkipKeyword("ESCAPE")) node->AddArgument(ParseExpression8(options & kNoAllFields));
  } else if (CheckTokenSymbol("IN")) {
    NextToken();
    return ParseInList(std::move(node), negated, options);
  } else {
    ExpectedExpressionError("BETWEEN, LIKE, or IN");
  }
  for (const TPtr& arg : node->FArgumentExpTokens) CheckOperand(*arg);
  // The text starts at the left operand, not at the keyword where the node was created.
  node->FTextStart = node->Argument(0).FTextStart;
  FinishLiteral(*node);
  return node;
}

// Entered after IN with the left operand already argument 0; a value list needs at least one item.
TPtr TKuraExprParser::ParseInList(TPtr node, bool negated, TKuraParseOptions options) {
  ErrorIfNotSkipToken('(');
  if (CheckTokenSymbol("SELECT")) {
    if (!(options & pmAllowSubSelects)) InvalidExpressionError();
    node->FTokenOperator = negated ? eoNOTSUBIN : eoSUBIN;
    node->AddArgument(ParseSubSelect(options));
  } else {
    node->FTokenOperator = negated ? eoNOTIN : eoIN;
    do {
      node->AddArgument(ParseExpression5(options & kNoAllFields));
      CheckOperand(*node->FArgumentExpTokens.back());
    } while (SkipToken(','));
  }
  ErrorIfNotSkipToken(')');
  node->FTextStart = node->Argument(0).FTextStart;
  FinishLiteral(*node);
  return node;
}

TPtr TKuraExprParser::ParseSubSelect(TKuraParseOptions) {
  InvalidExpressionError();
}

// "||" is two '|' tokens and maps to eoADD like '+'; a lone '|' raises "Expected |".
TPtr TKuraExprParser::ParseExpression5(TKuraParseOptions options) {
  TDepthGuard guard(*this);
  TPtr left = ParseExpression6(options);
  for (;;) {
    TKuraExprOperator op = eoNOTDEFINED;
    const TPtr at = GetNewExpToken(etBINARY, eoADD);
    if (CheckToken('+')) {
      op = eoADD;
    } else if (CheckToken('-')) {
      op = eoSUB;
    } else if (CheckToken('|')) {
      NextToken();
      ErrorIfNotToken('|');
      op = eoADD;
    } else {
      return left;
    }
    NextToken();
    TPtr right = ParseExpression6(options);
    left = MakeBinary(etBINARY, op, std::move(left), std::move(right), *at);
  }
}

TPtr TKuraExprParser::ParseExpression6(TKuraParseOptions options) {
  TPtr left = ParseExpression7(options);
  for (;;) {
    TKuraExprOperator op = eoNOTDEFINED;
    const TPtr at = GetNewExpToken(etBINARY, eoMUL);
    if (CheckToken('*')) {
      op = eoMUL;
    } else if (CheckToken('/')) {
      op = eoDIV;
    } else if (CheckTokenSymbol("MOD")) {
      op = eoMOD;
    } else {
      return left;
    }
    NextToken();
    TPtr right = ParseExpression7(options & kNoAllFields);
    left = MakeBinary(etBINARY, op, std::move(left), std::move(right), *at);
  }
}

TPtr TKuraExprParser::ParseExpression7(TKuraParseOptions options) {
  TDepthGuard guard(*this);
  // Recurses for stacked signs, so "- -x" nests two unary nodes; "--" cannot occur as it starts a
  // comment.
  if (!CheckToken('+') && !CheckToken('-')) return ParseExpression8(options);
  TPtr node = GetNewExpToken(etUNARY, CheckToken('+') ? eoPLUS : eoMINUS);
  NextToken();
  node->FLeftExpToken = ParseExpression7(options & kNoAllFields);
  CheckOperand(*node->FLeftExpToken);
  FinishLiteral(*node);
  return node;
}

TPtr TKuraExprParser::ParseExpression8(TKuraParseOptions options) {
  TDepthGuard guard(*this);
  switch (Token()) {
    case tkIdentifier:
      return ParseIdentifier(options);
    case tkBracketName:
    case tkQuotedName:
      return ParseColumn(options);
    case tkString:
      return ParseStringLiteral();
    case tkCharCode:
      return ParseCharCode();
    case tkInteger:
    case tkFloat:
      return ParseNumber();
    case '(':
      return ParseParenthesized(options);
    default:
      break;
  }
  if (CheckToken('*') && (options & pmAllowAllFields)) {
    TPtr node = GetNewExpToken(etFIELD, eoFIELD);
    node->FFieldName = "*";
    NextToken();
    return node;
  }
  // A '?' becomes a NULL constant flagged as a parameter. FParameters holds a raw pointer to the
  // heap node, which stays valid while the owning tree lives because moving a unique_ptr does not
  // move its object.
  if (CheckToken('?') && (options & pmAllowParameters)) {
    TPtr node = GetNewExpToken(etCONST, eoCONST);
    node->FIsParameter = true;
    node->SetNull();
    FParameters.push_back(node.get());
    NextToken();
    return node;
  }
  ExpectedExpressionError("expression");
}

// No node stands for the parentheses; the inner tree is returned as is, so its literal excludes
// them.
TPtr TKuraExprParser::ParseParenthesized(TKuraParseOptions options) {
  NextToken();
  TPtr inner = ParseExpression1(options & kNoAllFields);
  ErrorIfNotSkipToken(')');
  return inner;
}

// Names pass through KuraTrimBlanks after unescaping. A following '.' makes the first name the
// source alias, so t."Name" gives alias t and field Name, and alias.* works where all-fields is
// allowed. The literal joins the two raw tokens, dropping blanks around the '.'.
TPtr TKuraExprParser::ParseColumn(TKuraParseOptions options) {
  TPtr node = GetNewExpToken(etFIELD, eoFIELD);
  node->FFieldName = Trimmed(TokenAsString());
  NextToken();
  if (!CheckToken('.')) return node;
  if (!(options & pmAllowTableQualifier)) InvalidExpressionError();
  NextToken();
  node->FSourceAlias = node->FFieldName;
  if (CheckToken('*') && (options & pmAllowAllFields)) {
    node->FFieldName = "*";
  } else if (TokenIsSymbol()) {
    node->FFieldName = Trimmed(TokenAsString());
  } else {
    ExpectedExpressionError("column name");
  }
  node->FTokenLiteral += "." + TokenLiteralString();
  NextToken();
  return node;
}

// Order decides meaning: aggregates, TRUE, FALSE, NULL, built-in and custom functions come before
// columns, so a column with such a name must be written [name] or "name", which ParseExpression8
// sends straight to ParseColumn.
TPtr TKuraExprParser::ParseIdentifier(TKuraParseOptions options) {
  const std::string word = TokenAsString();
  for (const TAggregate& a : kAggregates) {
    if (!SameWord(word, a.Name)) continue;
    if (!(options & pmAllowAggregates)) InvalidExpressionError();
    return ParseAggregate(a.Op, options);
  }
  if (SameWord(word, "TRUE") || SameWord(word, "FALSE")) {
    TPtr node = GetNewExpToken(etCONST, eoCONST);
    node->SetValue(TKuraValue::Boolean(SameWord(word, "TRUE")));
    node->FDataType = dtBoolean;
    node->FDataSize = 2;
    NextToken();
    return node;
  }
  if (SameWord(word, "NULL")) {
    TPtr node = GetNewExpToken(etCONST, eoCONST);
    node->SetNull();
    NextToken();
    return node;
  }
  if (TPtr function = ParseFunction(word, options)) return function;
  return ParseColumn(options);
}

// An empty literal becomes NULL but keeps dtString; the size counts a terminator, so 'abc' has
// size 4.
TPtr TKuraExprParser::ParseStringLiteral() {
  TPtr node = GetNewExpToken(etCONST, eoCONST);
  const std::string text = TokenAsString();
  node->FDataType = dtString;
  node->FDataSize = static_cast<uint32_t>(text.size() + 1);
  if (text.empty()) {
    node->SetNull();
  } else {
    node->SetValue(TKuraValue::String(text));
  }
  NextToken();
  return node;
}

TPtr TKuraExprParser::ParseCharCode() {
  const std::string digits = TokenLiteralString().substr(1);
  // "#" alone, more than three digits or a value over 255 is refused, so atoi only sees up to
  // three digits.
  if (digits.empty() || digits.size() > 3 || std::atoi(digits.c_str()) > 255) {
    ExpectedExpressionError("character constant");
  }
  TPtr node = GetNewExpToken(etCONST, eoCONST);
  const std::string text = CharFromCode(std::atoi(digits.c_str()));
  node->FDataType = dtString;
  node->FDataSize = static_cast<uint32_t>(text.size() + 1);
  if (text[0] == '\0') {
    node->SetNull();  // an empty string is NULL
  } else {
    node->SetValue(TKuraValue::String(text));
  }
  NextToken();
  return node;
}

TPtr TKuraExprParser::ParseNumber() {
  TPtr node = GetNewExpToken(etCONST, eoCONST);
  const std::string text = TokenLiteralString();
  int64_t integer = 0;
  double real = 0;
  // Values within 32 bits become Integer, larger ones LargeInt (3000000000 exceeds 2147483647); an
  // integer token KuraParseInteger rejects is tried as a float before raising.
  if (Token() == tkInteger && KuraParseInteger(text, integer)) {
    if (integer >= INT32_MIN && integer <= INT32_MAX) {
      node->SetValue(TKuraValue::Integer(static_cast<int32_t>(integer)));
    } else {
      node->SetValue(TKuraValue::LargeInt(integer));
    }
  } else if (KuraParseFloat(text, real)) {
    node->SetValue(TKuraValue::Float(real));
  } else {
    ExpectedExpressionError("numeric expression");
  }
  node->FDataType = node->FValue.DataType;
  node->FDataSize = node->FValue.DataSize;
  NextToken();
  return node;
}

// ---- functions --------------------------------------------------------

bool TKuraExprParser::SkipKeyword(const char* keyword) {
  if (!CheckTokenSymbol(keyword)) return false;
  NextToken();
  return true;
}

void TKuraExprParser::ExpectKeyword(const char* keyword) {
  // Keyword forms accept a comma in place of the keyword.
  if (SkipKeyword(keyword) || SkipToken(',')) return;
  ExpectedExpressionError(keyword);
}

void TKuraExprParser::ExpectSymbolToken(int kind) {
  ErrorIfNotSkipToken(kind);
}

// noPredicates stops at addition level, so a following IN is left as the separator rather than
// read as a predicate.
TPtr TKuraExprParser::Argument(TKuraParseOptions options, bool noPredicates) {
  TPtr arg = noPredicates ? ParseExpression5(options & kNoAllFields)
                          : ParseExpression1(options & kNoAllFields);
  CheckOperand(*arg);
  return arg;
}

TPtr TKuraExprParser::ParseFunction(const std::string& name, TKuraParseOptions options) {
  // These five have their own syntax; each node is made before NextToken so its position is the
  // function name.
  if (SameWord(name, "CASE")) return ParseCase(GetNewExpToken(etFUNC, eoCASE), options);
  if (SameWord(name, "EXTRACT"))
    return ParseExtract(GetNewExpToken(etFUNC, eoEXTRACTYEAR), options);
  if (SameWord(name, "TRIM")) return ParseTrim(GetNewExpToken(etFUNC, eoTRIMBOTH), options);
  if (SameWord(name, "PI")) return ParseNiladic(GetNewExpToken(etFUNC, eoPI), false, options);
  if (SameWord(name, "RAND")) return ParseNiladic(GetNewExpToken(etFUNC, eoRAND), true, options);
  // The CURRENT_ words take no parentheses; only the word is consumed.
  static constexpr TAggregate kWords[] = {{"CURRENT_DATE", eoCURDATE},
                                          {"CURRENT_TIME", eoCURTIME},
                                          {"CURRENT_TIMESTAMP", eoCURTIMESTAMP},
                                          {"CURRENT_GUID", eoCURGUID}};
  for (const TAggregate& w : kWords) {
    if (!SameWord(name, w.Name)) continue;
    TPtr node = GetNewExpToken(etFUNC, w.Op);
    NextToken();
    return node;
  }
  const TFunction* f = nullptr;
  for (const TFunction& candidate : kFunctions) {
    if (SameWord(name, candidate.Name)) f = &candidate;
  }
  // A name neither built in nor custom yields null, and ParseIdentifier then reads it as a column.
  if (f == nullptr) return ParseCustomFunction(name, options);
  TPtr node = GetNewExpToken(etFUNC, f->Op);
  NextToken();
  ExpectSymbolToken('(');
  switch (f->Form) {
    case TForm::One:
      node->AddArgument(Argument(options));
      break;
    case TForm::Keyword2:
      node->AddArgument(Argument(options, f->InBeforeLast));
      ExpectKeyword(f->Keyword);
      node->AddArgument(Argument(options));
      break;
    case TForm::Optional2:
      node->AddArgument(Argument(options));
      if (SkipKeyword(f->Keyword) || SkipToken(',')) node->AddArgument(Argument(options));
      break;
    case TForm::Comma2:
      node->AddArgument(Argument(options));
      ExpectSymbolToken(',');
      node->AddArgument(Argument(options));
      break;
    case TForm::List:
      do {
        node->AddArgument(Argument(options));
      } while (SkipToken(','));
      break;
    case TForm::Replace:
      node->AddArgument(Argument(options));
      ExpectKeyword("WITH");
      node->AddArgument(Argument(options, true));
      ExpectKeyword("IN");
      node->AddArgument(Argument(options));
      break;
    case TForm::IfThen:
      // Only IF's condition may hold predicates such as x IN (1, 2); IFNULL's first argument is a
      // plain expression.
      node->AddArgument(Argument(f->Op == eoIF ? options | pmAllowExtPredicates : options));
      ExpectKeyword("THEN");
      node->AddArgument(Argument(options));
      ExpectKeyword("ELSE");
      node->AddArgument(Argument(options));
      break;
    case TForm::Cast:
      node->AddArgument(Argument(options));
      ExpectKeyword("AS");
      ParseDataTypeExpression(*node);
      break;
    case TForm::Substring:
      node->AddArgument(Argument(options));
      ExpectKeyword("FROM");
      node->AddArgument(Argument(options));
      if (SkipKeyword("FOR") || SkipToken(',')) node->AddArgument(Argument(options));
      break;
    case TForm::Table:
      // The table name is kept in FFieldName, not as an argument.
      if (!TokenIsSymbol()) ExpectedExpressionError("table name");
      node->FFieldName = Trimmed(TokenAsString());
      NextToken();
      break;
  }
  ExpectSymbolToken(')');
  FinishLiteral(*node);
  return node;
}

// name ( [argument [, argument ...]] ) with the defined number of
// arguments; null when no custom function has the name.
TPtr TKuraExprParser::ParseCustomFunction(const std::string& name, TKuraParseOptions options) {
  IKuraCustomFunctions::TSignature signature;
  // With no provider or an unknown name nothing is consumed and null is returned.
  if (FCustomFunctions == nullptr || !FCustomFunctions->FindFunction(name, signature)) {
    return nullptr;
  }
  TPtr node = GetNewExpToken(etFUNC, eoCUSTOMFUNC);
  node->FFieldName = signature.Name;
  node->FCustomFunctions = FCustomFunctions;
  node->FDataType = signature.ResultType;
  node->FSubType = signature.ResultSubType;
  NextToken();
  ExpectSymbolToken('(');
  // Exactly ParamCount comma-separated arguments; zero means name().
  for (size_t i = 0; i < signature.ParamCount; ++i) {
    if (i > 0) ExpectSymbolToken(',');
    node->AddArgument(Argument(options));
  }
  ExpectSymbolToken(')');
  FinishLiteral(*node);
  return node;
}

TPtr TKuraExprParser::ParseAggregate(TKuraExprOperator op, TKuraParseOptions options) {
  TPtr node = GetNewExpToken(etFUNC, op);
  NextToken();
  ExpectSymbolToken('(');
  // '*' is accepted only right after COUNT(; in other aggregates or after DISTINCT it reaches
  // Argument and is refused.
  if (op == eoCOUNT && CheckToken('*')) {
    TPtr all = GetNewExpToken(etFIELD, eoFIELD);
    all->FFieldName = "*";
    NextToken();
    node->AddArgument(std::move(all));
  } else {
    node->FDistinct = SkipKeyword("DISTINCT");
    // The argument may not itself contain an aggregate.
    node->AddArgument(Argument(options & static_cast<TKuraParseOptions>(~pmAllowAggregates)));
    if (op == eoLIST && SkipToken(',')) node->AddArgument(Argument(options));
  }
  ExpectSymbolToken(')');
  FinishLiteral(*node);
  return node;
}

// Entered at CASE. An expression before the first WHEN is the operand of a simple CASE, kept in
// FLeftExpToken. Each WHEN becomes an eoCASEOPTION child with arguments (condition or value,
// result), and ELSE a last eoCASERESULT child with one argument; at least one WHEN and the END are
// required.
TPtr TKuraExprParser::ParseCase(TPtr node, TKuraParseOptions options) {
  NextToken();
  if (!CheckTokenSymbol("WHEN")) node->FLeftExpToken = Argument(options);
  if (!CheckTokenSymbol("WHEN")) ExpectedExpressionError("WHEN");
  while (SkipKeyword("WHEN")) {
    TPtr option = GetNewExpToken(etFUNC, eoCASEOPTION);
    option->AddArgument(Argument(options | pmAllowExtPredicates));
    if (!SkipKeyword("THEN")) ExpectedExpressionError("THEN");
    option->AddArgument(Argument(options));
    FinishLiteral(*option);
    node->AddArgument(std::move(option));
  }
  if (SkipKeyword("ELSE")) {
    TPtr result = GetNewExpToken(etFUNC, eoCASERESULT);
    result->AddArgument(Argument(options));
    FinishLiteral(*result);
    node->AddArgument(std::move(result));
  }
  if (!SkipKeyword("END")) ExpectedExpressionError("END");
  FinishLiteral(*node);
  return node;
}

TPtr TKuraExprParser::ParseExtract(TPtr node, TKuraParseOptions options) {
  NextToken();
  ExpectSymbolToken('(');
  const std::string part = TokenAsString();
  bool found = false;
  for (const TExtractPart& p : kExtractParts) {
    // The part must be a bare identifier from kExtractParts; its operator replaces the placeholder
    // eoEXTRACTYEAR.
    if (Token() == tkIdentifier && SameWord(part, p.Name)) {
      node->FTokenOperator = p.Op;
      found = true;
    }
  }
  if (!found) {
    ExpectedExpressionError(
        "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND");
  }
  NextToken();
  ExpectKeyword("FROM");
  node->AddArgument(Argument(options));
  ExpectSymbolToken(')');
  FinishLiteral(*node);
  return node;
}

// One of LEADING, TRAILING or BOTH is required.
TPtr TKuraExprParser::ParseTrim(TPtr node, TKuraParseOptions options) {
  NextToken();
  ExpectSymbolToken('(');
  if (SkipKeyword("LEADING")) {
    node->FTokenOperator = eoTRIMLEADING;
  } else if (SkipKeyword("TRAILING")) {
    node->FTokenOperator = eoTRIMTRAILING;
  } else if (!SkipKeyword("BOTH")) {
    ExpectedExpressionError("LEADING, TRAILING, or BOTH");
  }
  // Arguments in the order (s, c): c is optional and defaults to a blank.
  TPtr first = Argument(options);
  // When FROM or a comma follows, the first argument was the character and the second the string,
  // so they are stored swapped: TRIM(BOTH '-' FROM x) gives arguments (x, '-').
  if (SkipKeyword("FROM") || SkipToken(',')) {
    node->AddArgument(Argument(options));
    node->AddArgument(std::move(first));
  } else {
    node->AddArgument(std::move(first));
  }
  ExpectSymbolToken(')');
  FinishLiteral(*node);
  return node;
}

// Parentheses are optional; without them only the name is consumed and FinishLiteral is not
// called. Only RAND accepts RANGE n inside them.
TPtr TKuraExprParser::ParseNiladic(TPtr node, bool allowRange, TKuraParseOptions options) {
  NextToken();
  if (!SkipToken('(')) return node;
  if (allowRange && SkipKeyword("RANGE")) node->AddArgument(Argument(options));
  ExpectSymbolToken(')');
  FinishLiteral(*node);
  return node;
}

int32_t TKuraExprParser::ParseTypeArgument() {
  int64_t value = 0;
  // '-' is a token of its own, so signed values are refused; the 65535 cap keeps the later
  // uint16_t cast exact.
  if (!CheckToken(tkInteger) || !KuraParseInteger(TokenLiteralString(), value) || value > 65535) {
    ExpectedExpressionError("Integer");
  }
  NextToken();
  return static_cast<int32_t>(value);
}

void TKuraExprParser::ParseDataTypeExpression(TKuraExprToken& target) {
  // Remembers the type name so a size or scale error found after its arguments is reported at the
  // name.
  MarkSaveToken();
  const TNamedType* type = nullptr;
  if (Token() == tkIdentifier) {
    const std::string word = TokenAsString();
    for (const TNamedType& t : kTypes) {
      if (SameWord(word, t.Name)) type = &t;
    }
  }
  if (type == nullptr) ExpectedExpressionError("SQL data type");
  NextToken();
  int32_t length = type->SubType == sbGuid ? kKuraGuidLength : 0;
  int32_t scale = 0;
  // One-argument types require (n); two-argument types read parentheses only if present, so
  // DECIMAL(10, 2) gives scale 2 and plain DECIMAL scale 0.
  if (type->Arguments == 1 || (type->Arguments == 2 && CheckToken('('))) {
    ExpectSymbolToken('(');
    const int32_t first = ParseTypeArgument();
    if (type->Arguments == 1) length = first;
    if (type->Arguments == 2 && SkipToken(',')) scale = ParseTypeArgument();
    ExpectSymbolToken(')');
  }
  // FLOAT keeps no scale, so FLOAT(10, 2) ends with scale 0.
  if (type->DataType == dtFloat) scale = 0;
  const uint16_t size = KuraDataSize(type->DataType, type->SubType, static_cast<uint16_t>(length));
  // A size of 0 from KuraDataSize counts as an invalid type and is reported at the remembered
  // name.
  if (size == 0 || scale > kKuraBcdMaxScale) ExpectedExpressionError("SQL data type", true);
  target.FDataType = type->DataType;
  target.FSubType = type->SubType;
  target.FDataSize = size;
  target.FDataDecimals = static_cast<uint8_t>(scale);
}

}  // namespace kura
