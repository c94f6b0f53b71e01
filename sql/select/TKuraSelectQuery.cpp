/*
 * Parses one SELECT block, prepares it, decides how its rows are produced, and produces and sorts
 * them. Parse fills the select list, FROM tables (FSource), WHERE, GROUP BY, HAVING, ORDER BY,
 * options and the IN (SELECT ...) sub-queries. Prepare opens the source, verifies every
 * expression, expands *, names result columns and builds the output record (FOutput) and its
 * evaluator, over which HAVING, grouped rows and hidden sort keys are evaluated. ResolveOrderBy
 * must run after Prepare and before rows are made, since ProduceRow, the index definitions and the
 * sorts read the ResultIndex values it sets. Generate, GenerateImages, SortRows and SortedImages
 * then share FSource, FOutput, FAggregates and FGroupKey.
 */
#include "sql/select/TKuraSelectQuery.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "engine/format/KuraNameRules.h"
#include "engine/format/TKuraDataFileHeader.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/records/TKuraRecord.h"
#include "engine/search/TKuraIndexChooser.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"
#include "sql/core/TKuraSqlContext.h"
#include "sql/select/KuraIntegerOrder.h"
#include "sql/select/KuraSelectValues.h"
#include "sql/select/TKuraResultSpill.h"
#include "sql/select/TKuraSubSelect.h"
#include "sql/select/TKuraTableList.h"

namespace kura {
namespace {

using TPtr = TKuraExprToken::TPtr;

// `base` (its last 60 characters), or with "_1", "_2", ... when a name in
// `taken` is the same without regard to case; a long base gives way from
// the left to the suffix.
std::string UniqueResultName(std::string base, const std::vector<std::string>& taken) {
  // Cut from the left, so the end of the name survives; a base longer than kKuraMaxNameLength
  // keeps only its last kKuraMaxNameLength characters.
  if (base.size() > kKuraMaxNameLength) base = base.substr(base.size() - kKuraMaxNameLength);
  const auto used = [&](const std::string& n) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& other) { return KuraSameName(other, n); });
  };
  std::string name = base;
  // Tries "_1", "_2", ... until no name in `taken` matches without regard to case; e.g. base
  // "Amount" with "amount" and "Amount_1" taken yields "Amount_2".
  for (int suffix = 1; used(name); ++suffix) {
    const std::string tail = "_" + std::to_string(suffix);
    // Each try cuts the original base, not the previous try, so the name plus its suffix never
    // exceeds kKuraMaxNameLength.
    const size_t room = kKuraMaxNameLength - tail.size();
    name = (base.size() > room ? base.substr(base.size() - room) : base) + tail;
  }
  return name;
}

// Select items may hold aggregates, *, table qualifiers and parameters, but no sub-queries.
constexpr TKuraParseOptions kSelectItem = pmAllowAggregates | pmAllowAllFields |
                                          pmAllowExtPredicates | pmAllowTableQualifier |
                                          pmAllowParameters;
// Conditions may hold sub-queries but no aggregates; HAVING adds pmAllowAggregates to these.
constexpr TKuraParseOptions kCondition =
    pmAllowExtPredicates | pmAllowParameters | pmAllowSubSelects | pmAllowTableQualifier;

// Words that end a table reference instead of naming its correlation (an
// INSERT's query adds COMMIT, which begins the INSERT's COMMIT clause).
constexpr const char* kNotCorrelationNames[] = {
    "EXCLUSIVE",    "LEFT",           "RIGHT",
    "INNER",        "JOIN",           "WHERE",
    "ORDER",        "GROUP",          "HAVING",
    "TOP",          "RANGE",          "ENCRYPTED",
    "LOCALE",       "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS",
    "NOWHEREJOINS", "UNION",          "INTERSECT",
    "EXCEPT",       "FULL",           "ON"};

}  // namespace

// The parser, verifier and database are all reached through this context for the whole life of the
// query.
TKuraSelectQuery::TKuraSelectQuery(TKuraSqlContext& context) : FContext(context) {}

TKuraSelectQuery::~TKuraSelectQuery() = default;

// Sub-queries are closed before the source they were run beside.
void TKuraSelectQuery::Close() {
  for (const auto& sub : FSubSelects) sub->Close();
  FSource.Close();
}

// --- Grammar -------------------------------------------------------------------

// A condition whose IN (SELECT ...) sub-queries belong to this query.
TPtr TKuraSelectQuery::ParseCondition(TKuraParseOptions options) {
  // While the scope lives, each IN (SELECT ...) met in the condition is parsed by a new
  // TKuraSubSelect appended to FSubSelects, so the list keeps the order in which the sub-queries
  // appear in the text.
  TKuraSqlParser::TSubSelectScope scope(FContext.Parser(), [this](TKuraParseOptions) {
    FSubSelects.push_back(std::make_unique<TKuraSubSelect>(FContext));
    return FSubSelects.back()->Parse();
  });
  return FContext.Parser().ParseExpression1(options);
}

void TKuraSelectQuery::Parse(bool topLevel) {
  TKuraSqlParser& p = FContext.Parser();
  // Elsewhere (select list, ON) an enclosing query's reader must not apply.
  TKuraSqlParser::TSubSelectScope none(p, nullptr);
  // The "@@IDENTITY" form ends the block here: no FROM is read, and Prepare gives it one integer
  // column.
  if (p.CheckToken('@')) {
    p.NextToken();
    p.ErrorIfNotSkipToken('@');
    p.ExpectSymbol("IDENTITY");
    FIdentityOnly = true;
    return;
  }
  // ALL is accepted and has no effect.
  p.SkipSymbol("ALL");
  FDistinctResult = p.SkipSymbol("DISTINCT");
  if (p.SkipSymbol("TOP")) FTopRows = p.ParseInteger();  // also accepted among the options
  ParseSelectList();
  // INTO is allowed only on a top-level block; in a nested one it raises an invalid-expression
  // error.
  if (p.CheckTokenSymbol("INTO")) {
    if (!topLevel) p.InvalidExpressionError();
    p.NextToken();
    FResultTableName = p.ParseTableName();
  }
  p.ExpectSymbol("FROM");
  ParseFrom();
  if (p.SkipSymbol("WHERE")) FWhere = ParseCondition(kCondition);
  // Splits FSubSelects: entries before this count came from WHERE, entries from it on from HAVING.
  FWhereSubSelects = FSubSelects.size();
  if (p.SkipSymbol("GROUP")) {
    p.ExpectSymbol("BY");
    ParseGroupBy();
  }
  if (p.CheckTokenSymbol("HAVING")) {
    // The position is kept because the missing-GROUP-BY error is raised only in Prepare, after
    // parsing has moved on.
    FHavingLine = p.CurLine();
    FHavingColumn = p.CurColumn();
    p.NextToken();
    FHaving = ParseCondition(kCondition | pmAllowAggregates);
  }
  ParseOrderAndOptions();
}

void TKuraSelectQuery::ParseOrderAndOptions() {
  TKuraSqlParser& p = FContext.Parser();
  if (p.SkipSymbol("ORDER")) {
    p.ExpectSymbol("BY");
    ParseOrderBy();
  }
  ParseOptions();
}

void TKuraSelectQuery::ParseSelectList() {
  TKuraSqlParser& p = FContext.Parser();
  do {
    TKuraResultField field;
    field.Line = p.CurLine();
    field.Column = p.CurColumn();
    // Without AS, a following symbol is still taken as the column's name unless it is INTO or
    // FROM, which begin the next clause.
    field.ExpressionTokens = p.ParseExpression1(kSelectItem);
    if (p.SkipSymbol("AS")) {
      field.ResultName = p.ParseName("column name");
      field.AutoResultName = false;
    } else if (p.TokenIsSymbol() && !p.CheckTokenSymbol("INTO") && !p.CheckTokenSymbol("FROM")) {
      field.ResultName = p.ParseName("column name");
      field.AutoResultName = false;
    }
    FResultFields.push_back(std::move(field));
  } while (p.SkipToken(','));
}

void TKuraSelectQuery::ParseFrom() {
  TKuraSqlParser& p = FContext.Parser();
  // The stop words are copied so that an INSERT's query can add COMMIT without changing the shared
  // list.
  std::vector<const char*> notNames(std::begin(kNotCorrelationNames),
                                    std::end(kNotCorrelationNames));
  if (FInsertSelect) notNames.push_back("COMMIT");
  TKuraTableList tables(p, FSource, std::move(notNames), "correlation name");
  // Counts parentheses the table list opened; any still open when the list ends raises an error
  // asking for ")".
  int openParens = 0;
  tables.ParseTable(jtNone, openParens);
  tables.ParseRest(openParens);
  if (openParens > 0) p.ExpectedExpressionError(")");
}

void TKuraSelectQuery::ParseGroupBy() {
  TKuraSqlParser& p = FContext.Parser();
  do {
    TKuraGroupByField field;
    field.Line = p.CurLine();
    field.Column = p.CurColumn();
    // A bare integer is a 1-based result column number, checked only in ResolveGroupBy.
    if (p.CheckToken(TKuraExprLexer::tkInteger)) {
      field.ColumnNumber = int32_t(p.ParseInteger());
    } else {
      field.ExpressionTokens = p.ParseExpression1(pmAllowTableQualifier);
    }
    FGroupBy.push_back(std::move(field));
  } while (p.SkipToken(','));
}

void TKuraSelectQuery::ParseOrderBy() {
  TKuraSqlParser& p = FContext.Parser();
  // Marks that the text had ORDER BY; SetOrderByFrom carries this flag to the first block of a
  // merge.
  FOrderByWritten = true;
  do {
    TKuraOrderByField field;
    field.Line = p.CurLine();
    field.Column = p.CurColumn();
    if (p.CheckToken(TKuraExprLexer::tkInteger)) {
      field.ColumnNumber = int32_t(p.ParseInteger());
    } else {
      field.ExpressionTokens = p.ParseExpression1(pmAllowTableQualifier);
    }
    // ASC and ASCENDING are optional and leave Descending false.
    if (p.SkipSymbol("DESC") || p.SkipSymbol("DESCENDING")) {
      field.Descending = true;
    } else if (!p.SkipSymbol("ASC")) {
      p.SkipSymbol("ASCENDING");
    }
    FOrderBy.push_back(std::move(field));
  } while (p.SkipToken(','));
  // NOCASE follows the whole list and applies to every ORDER BY item.
  FOrderByCaseInsensitive = p.SkipSymbol("NOCASE");
}

// Options may come in any order and repeat; a later TOP overrides one given after SELECT. The
// first word that is no option ends the loop and is left to the caller.
void TKuraSelectQuery::ParseOptions() {
  TKuraSqlParser& p = FContext.Parser();
  for (;;) {
    if (p.SkipSymbol("TOP")) {
      FTopRows = p.ParseInteger();
    } else if (p.SkipSymbol("LOCALE")) {
      // LOCALE and ENCRYPTED values are read and kept nowhere.
      if (p.SkipSymbol("CODE")) {
        p.ParseInteger();
      } else if (p.TokenIsString()) {
        p.ParseString();
      } else {
        p.ParseName("locale name");
      }
    } else if (p.SkipSymbol("ENCRYPTED")) {
      p.ExpectSymbol("WITH");
      p.ParseString();
    } else if (p.SkipSymbol("NOJOINOPTIMIZE")) {
      FJoinOptions.NoJoinOptimize = true;
    } else if (p.SkipSymbol("JOINOPTIMIZECOSTS")) {
      FJoinOptions.JoinOptimizeCosts = true;
    } else if (p.SkipSymbol("NOWHEREJOINS")) {
      FJoinOptions.NoWhereJoins = true;
    } else {
      return;
    }
  }
}

// Moves the ORDER BY, its flags and TOP from the last block of a merged statement onto this one;
// the self check keeps a single block from moving its own list into itself and so emptying it.
void TKuraSelectQuery::SetOrderByFrom(TKuraSelectQuery& last) {
  if (&last == this) return;
  FOrderBy = std::move(last.FOrderBy);
  // A moved-from vector is not guaranteed empty, so it is cleared to leave `last` without ORDER
  // BY.
  last.FOrderBy.clear();
  FOrderByWritten = last.FOrderByWritten;
  FOrderByCaseInsensitive = last.FOrderByCaseInsensitive;
  FTopRows = last.FTopRows;
}

// The parser's error context is appended, and the given position points the error at the offending
// item, not at the parser's current token.
void TKuraSelectQuery::SyntaxError(const std::string& message, int32_t line, int32_t column) const {
  const TKuraSqlParser& p = FContext.Parser();
  p.RaiseSyntaxError(message + " in " + p.ErrorContext(), line, column);
}

// --- Checks and result columns ------------------------------------------------

void TKuraSelectQuery::Prepare() {
  // @@IDENTITY opens no source: its one integer column is named Identity and is filled by
  // GenerateIdentity.
  if (FIdentityOnly) {
    TKuraResultField field;
    field.ResultName = "Identity";
    field.Definition.FieldName = "Identity";
    field.Definition.DataType = dtInteger;
    FResultFields.push_back(std::move(field));
    return;
  }
  FSource.Open(FContext.Database());
  // TOP without ORDER BY keeps the rows met first in the written order.
  const bool topAsMet = FTopRows >= 0 && FOrderBy.empty();
  // Join reordering is off when NOJOINOPTIMIZE is set, and also for TOP without ORDER BY, so the
  // rows met first stay those of the written join order.
  FSource.SetJoinOptimizer(FJoinOptions, !FJoinOptions.NoJoinOptimize && !topAsMet);
  for (const auto& sub : FSubSelects) sub->Prepare();
  TKuraExprVerifier& verifier = FContext.Verifier();
  verifier.SetRecord(&FSource);
  // Starts at 1 because the first table has no ON condition.
  for (size_t i = 1; i < FSource.TableCount(); ++i) {
    TPtr& on = FSource.Table(i).JoinTokens();
    if (on) verifier.VerifyFilter(on);
  }
  // The verified WHERE is moved onto the source, which filters with it; FWhere is empty
  // afterwards, and WhereText reads it back from the source.
  if (FWhere) {
    verifier.VerifyFilter(FWhere);
    FSource.SetWhere(std::move(FWhere));
  }
  if (FHaving && FGroupBy.empty()) {
    SyntaxError("A GROUP BY clause must exist in order to use the HAVING clause", FHavingLine,
                FHavingColumn);
  }
  // The order matters: * must be expanded before verifying; verification gives the types that
  // definitions and names need; CheckAggregates sets FGroupedResult before ResolveGroupBy extracts
  // aggregates; and result columns must exist in FOutput before HAVING is verified against it.
  ExpandAllColumns();
  VerifyResultFields();
  CheckAggregates();
  NameResults();
  // The output record's columns carry each result expression's verified type, size and decimals,
  // so HAVING and hidden keys can refer to result columns by name.
  FOutput = std::make_unique<TKuraOutputRecord>(FSource);
  for (const TKuraResultField& field : FResultFields) {
    const TKuraExprToken& t = *field.ExpressionTokens;
    FOutput->AddResultColumn(field.ResultName,
                             {0, t.FDataType, t.FSubType, t.FDataSize, t.FDataDecimals});
  }
  FOutputEvaluator = std::make_unique<TKuraExprEvaluator>(FOutput.get());
  ResolveGroupBy();
  PrepareHaving();
  // Grouped results skip duplicate removal, so DISTINCT neither stops a live result nor adds a
  // "Distinct" index for them.
  if (FGroupedResult) FDistinctResult = false;
}

// Each * (or alias.*) becomes one plain column per visible field of each matching table, in table
// order and then field order; other items move across unchanged. The new columns take the *'s
// position for error messages.
void TKuraSelectQuery::ExpandAllColumns() {
  std::vector<TKuraResultField> expanded;
  for (TKuraResultField& field : FResultFields) {
    const TKuraExprToken& t = *field.ExpressionTokens;
    if (t.FTokenType != etFIELD || t.FFieldName != "*") {
      expanded.push_back(std::move(field));
      continue;
    }
    for (size_t i = 0; i < FSource.TableCount(); ++i) {
      const TKuraSourceTable& table = FSource.Table(i);
      if (!t.FSourceAlias.empty() && !KuraSameName(table.AliasName(), t.FSourceAlias)) continue;
      for (size_t f = 1; f <= table.Fields().FieldCount(); ++f) {
        if (table.Fields().Field(f).Hidden) continue;  // an INTO result's sort or group keys
        TKuraResultField column;
        column.ExpressionTokens = std::make_unique<TKuraExprToken>(etFIELD, eoFIELD);
        column.ExpressionTokens->FFieldName = table.Fields().Field(f).FieldName;
        column.ExpressionTokens->FTokenLiteral = column.ExpressionTokens->FFieldName;
        column.ExpressionTokens->FSourceAlias = table.AliasName();
        column.ExpressionTokens->FLine = column.Line = field.Line;
        column.ExpressionTokens->FColumn = column.Column = field.Column;
        expanded.push_back(std::move(column));
      }
    }
  }
  FResultFields = std::move(expanded);
  // The error points at the 1025th column, the first one over the limit.
  if (FResultFields.size() > 1024) {
    SyntaxError("Maximum number of columns (1024) exceeded", FResultFields[1024].Line,
                FResultFields[1024].Column);
  }
}

void TKuraSelectQuery::VerifyResultFields() {
  TKuraExprVerifier& verifier = FContext.Verifier();
  for (TKuraResultField& field : FResultFields) {
    // Each result expression is verified against the source, which Prepare set as the verifier's
    // record.
    verifier.VerifyExpression(field.ExpressionTokens, false, false, true);
    SetResultDefinition(field);
  }
}

// The result column: a plain column keeps its source definition (without
// the rules that belong to the source table), anything else gets the type
// the verifier gave the expression.
void TKuraSelectQuery::SetResultDefinition(TKuraResultField& field) {
  const TKuraExprToken& t = *field.ExpressionTokens;
  field.IsPlainColumn = t.FTokenType == etFIELD;
  field.Definition = DefinitionOf(t);
}

// A column counts as from the source only when its field number lies in 1..FieldCount; any other
// token gets a definition from its verified type.
TKuraFieldDefinition TKuraSelectQuery::DefinitionOf(const TKuraExprToken& t) const {
  TKuraFieldDefinition def;
  if (t.FTokenType == etFIELD && t.FFieldNumber > 0 && t.FFieldNumber <= FSource.FieldCount()) {
    const TKuraFieldDefinition& source = FSource.FieldDefinition(t.FFieldNumber);
    def.DataType = source.DataType;
    def.SubType = source.SubType;
    def.Length = source.Length;
    def.Decimals = source.Decimals;
    def.FieldOrigin = t.FSourceAlias + "." + source.FieldName;
  } else {
    // An expression of unknown type becomes a string column.
    def.DataType = t.FDataType == dtUnknown ? uint8_t(dtString) : t.FDataType;
    def.SubType = t.FSubType;
    const uint32_t size = t.FDataSize;
    if (def.DataType == dtString) {
      // The data size includes one terminating byte, so a size of 21 gives 20 characters; a
      // wide-character string halves them rounding up (20 gives 10), both capped at their maximum,
      // and a GUID always has its fixed length.
      const uint32_t chars = size > 1 ? size - 1 : 1;
      const uint32_t limit = def.SubType == sbWideChar ? kKuraMaxWideLength : kKuraMaxStringLength;
      def.Length = uint16_t(std::min(def.SubType == sbWideChar ? (chars + 1) / 2 : chars, limit));
      if (def.SubType == sbGuid) def.Length = kKuraGuidLength;
    } else if (def.DataType == dtBytes || def.DataType == dtVarBytes) {
      // Byte columns take the size itself, kept within 1..kKuraMaxStringLength.
      def.Length = uint16_t(std::clamp<uint32_t>(size, 1, kKuraMaxStringLength));
    } else if (def.DataType == dtBCD) {
      def.Decimals = std::min<uint8_t>(t.FDataDecimals, kKuraBcdMaxScale);
    }
  }
  if (def.SubType == sbAutoInc) def.SubType = sbNone;  // results are never numbered anew
  return def;
}

// Any aggregate in the select list, or any GROUP BY item, makes the result grouped; without GROUP
// BY it is one row, and then a column read outside an aggregate is an error, e.g. SELECT COUNT(*),
// Name FROM T.
void TKuraSelectQuery::CheckAggregates() {
  bool aggregates = false;
  for (const TKuraResultField& field : FResultFields) {
    aggregates = aggregates || TKuraAggregate::ContainsAggregate(*field.ExpressionTokens);
  }
  FGroupedResult = aggregates || !FGroupBy.empty();
  if (!FGroupedResult) return;
  FSingleRowResult = FGroupBy.empty();
  for (TKuraResultField& field : FResultFields) {
    if (FSingleRowResult && TKuraAggregate::ReadsColumnOutsideAggregates(*field.ExpressionTokens)) {
      SyntaxError("Invalid use of aggregate function(s), the necessary GROUP BY clause is missing",
                  field.Line, field.Column);
    }
  }
}

// Automatic names: a plain column takes its field name, an aggregate over a plain column a prefix
// plus that name ("Sum Of Price"), an aggregate over anything else its "... Of Expr" form, and any
// other expression "Expression". Every name, given or automatic, is then made unique.
void TKuraSelectQuery::NameResults() {
  static constexpr struct {
    TKuraExprOperator Op;
    const char* Prefix;
    const char* OverExpression;
  } kAggregateNames[] = {{eoSUM, "Sum Of ", "Sum Of Expr"},
                         {eoRUNSUM, "Running Sum Of ", "Running Sum Of Expr"},
                         {eoMIN, "Min Of ", "Min Of Expr"},
                         {eoMAX, "Max Of ", "Max Of Expr"},
                         {eoAVG, "Average Of ", "Average Of Expr"},
                         {eoSTDDEV, "StdDev Of ", "StdDev Of Expr"},
                         {eoCOUNT, "Count Of ", "Count Of Expr"},
                         {eoLIST, "List Of ", "List of Expr"}};
  // RecordID and RecordHash are reserved, so a result column called RecordID is named RecordID_1.
  std::vector<std::string> taken = {"RecordID", "RecordHash"};
  for (TKuraResultField& field : FResultFields) {
    const TKuraExprToken& t = *field.ExpressionTokens;
    if (field.AutoResultName) {
      field.ResultName = "Expression";
      if (t.FTokenType == etFIELD) field.ResultName = t.FFieldName;
      for (const auto& a : kAggregateNames) {
        // At most one entry matches the aggregate's operator; non-aggregates keep the name chosen
        // above.
        if (!TKuraAggregate::IsAggregate(t) || t.FTokenOperator != a.Op) continue;
        const TKuraExprToken& arg = t.Argument(0);
        field.ResultName = arg.FTokenType == etFIELD ? a.Prefix + arg.FFieldName : a.OverExpression;
      }
    }
    const std::string name = UniqueResultName(field.ResultName, taken);
    field.ResultName = name;
    // The definition takes the final name too, so ResultDefinitions carries the unique names.
    field.Definition.FieldName = name;
    taken.push_back(name);
  }
}

// GROUP BY expressions are verified against the source; a number must name an existing result
// column that holds no aggregate.
void TKuraSelectQuery::ResolveGroupBy() {
  TKuraExprVerifier& verifier = FContext.Verifier();
  verifier.SetRecord(&FSource);
  for (TKuraGroupByField& field : FGroupBy) {
    if (field.ExpressionTokens) {
      verifier.VerifyExpression(field.ExpressionTokens, false, false, true);
    } else if (field.ColumnNumber < 1 || size_t(field.ColumnNumber) > FResultFields.size() ||
               TKuraAggregate::ContainsAggregate(
                   *FResultFields[size_t(field.ColumnNumber - 1)].ExpressionTokens)) {
      SyntaxError("Invalid GROUP BY column number", field.Line, field.Column);
    }
  }
  // Aggregates are extracted out of the result expressions into FAggregates, numbered from
  // AggregateBase, so the output evaluator reads their values from the array that GenerateGrouped
  // hands to SetAggregates.
  if (!FGroupedResult) return;
  for (TKuraResultField& field : FResultFields) {
    TKuraAggregate::Extract(field.ExpressionTokens, FAggregates, TKuraOutputRecord::AggregateBase);
  }
}

// HAVING is verified against the output record so it can name result columns; its aggregates are
// appended after those of the result columns, and the verifier is set back to the source for the
// code that follows.
void TKuraSelectQuery::PrepareHaving() {
  if (!FHaving) return;
  TKuraExprVerifier& verifier = FContext.Verifier();
  verifier.SetRecord(FOutput.get());
  verifier.VerifyFilter(FHaving);
  TKuraAggregate::Extract(FHaving, FAggregates, TKuraOutputRecord::AggregateBase);
  verifier.SetRecord(&FSource);
}

// Numbers and result names sort on result columns; any other column (not
// allowed for merged results) sorts on a hidden key after them.
void TKuraSelectQuery::ResolveOrderBy(std::vector<TKuraOrderByField>& orderBy,
                                      bool resultColumnsOnly) {
  TKuraExprVerifier& verifier = FContext.Verifier();
  FHiddenResultFields.clear();
  for (TKuraOrderByField& field : orderBy) {
    if (!field.ExpressionTokens) {
      if (field.ColumnNumber < 1 || size_t(field.ColumnNumber) > FResultFields.size()) {
        SyntaxError("Invalid ORDER BY column number", field.Line, field.Column);
      }
      field.ResultIndex = field.ColumnNumber - 1;
      if (FResultFields[size_t(field.ResultIndex)].Definition.DataType == dtBlob) {
        SyntaxError("Invalid ORDER BY BLOB column number", field.Line, field.Column);
      }
      continue;
    }
    TKuraExprToken& t = *field.ExpressionTokens;
    // An unqualified name matches a result name; a plain column also matches a result showing the
    // same field with the same qualifier. The first match wins.
    for (size_t i = 0; i < FResultFields.size() && field.ResultIndex < 0; ++i) {
      const TKuraResultField& r = FResultFields[i];
      const bool sameName = t.FTokenType == etFIELD && t.FSourceAlias.empty() &&
                            KuraSameName(r.ResultName, t.FFieldName);
      const bool sameColumn = r.IsPlainColumn && t.FTokenType == etFIELD &&
                              KuraSameName(r.ExpressionTokens->FFieldName, t.FFieldName) &&
                              KuraSameName(r.ExpressionTokens->FSourceAlias, t.FSourceAlias);
      if (sameName || sameColumn) field.ResultIndex = int32_t(i);
    }
    if (field.ResultIndex < 0) {
      // Merged results and @@IDENTITY allow no sort key outside the result columns.
      if (resultColumnsOnly || FIdentityOnly) {
        SyntaxError("Invalid ORDER BY column name " + t.FTokenLiteral, field.Line, field.Column);
      }
      verifier.SetRecord(FOutput.get());
      verifier.VerifyExpression(field.ExpressionTokens, false, false, true);
      field.ResultIndex = int32_t(FResultFields.size() + FHiddenResultFields.size());
      AddHiddenColumn(t);
    }
    const size_t i = size_t(field.ResultIndex);
    // A new hidden key is the last one added, so its type is read from back().
    const uint8_t type = i < FResultFields.size() ? FResultFields[i].Definition.DataType
                                                  : FHiddenResultFields.back().DataType;
    if (type == dtBlob) {
      SyntaxError("Invalid ORDER BY BLOB column name " + t.FTokenLiteral, field.Line, field.Column);
    }
  }
  verifier.SetRecord(&FSource);
  // Merged results skip GROUP BY matching, so their grouping keys get no hidden columns.
  if (!resultColumnsOnly) MatchGroupByColumns();
}

// A hidden result column for the value of `t`, named after it.
void TKuraSelectQuery::AddHiddenColumn(const TKuraExprToken& t) {
  // Names already used by result and hidden columns are taken, so hidden names clash with none of
  // them.
  std::vector<std::string> taken = {"RecordID", "RecordHash"};
  for (const TKuraResultField& field : FResultFields) taken.push_back(field.ResultName);
  for (const TKuraFieldDefinition& field : FHiddenResultFields) taken.push_back(field.FieldName);
  TKuraFieldDefinition def = DefinitionOf(t);
  def.FieldName = UniqueResultName(t.FTokenType == etFIELD ? t.FFieldName : "Expression", taken);
  def.Hidden = true;
  FHiddenResultFields.push_back(std::move(def));
}

// Each GROUP BY item's column: the result column it names (by number, or
// the same source column shown plainly), else a hidden column after the
// hidden sort keys.
void TKuraSelectQuery::MatchGroupByColumns() {
  if (!FGroupedResult) return;
  for (TKuraGroupByField& g : FGroupBy) {
    if (!g.ExpressionTokens) {
      g.ResultIndex = g.ColumnNumber - 1;
      continue;
    }
    const TKuraExprToken& t = *g.ExpressionTokens;
    g.ResultIndex = -1;
    for (size_t i = 0; i < FResultFields.size() && g.ResultIndex < 0; ++i) {
      const TKuraExprToken& r = *FResultFields[i].ExpressionTokens;
      const bool same = FResultFields[i].IsPlainColumn && t.FTokenType == etFIELD &&
                        r.FFieldNumber == t.FFieldNumber;
      if (same) g.ResultIndex = int32_t(i);
    }
    if (g.ResultIndex >= 0) continue;
    g.ResultIndex = int32_t(FResultFields.size() + FHiddenResultFields.size());
    AddHiddenColumn(t);
  }
}

// After Prepare the WHERE lives on the source, so its text is read from there.
std::string TKuraSelectQuery::WhereText() const {
  return FSource.Where() != nullptr ? FSource.Where()->FTokenLiteral : std::string();
}

std::string TKuraSelectQuery::HavingText() const {
  return FHaving ? FHaving->FTokenLiteral : std::string();
}

// --- Live or canned -------------------------------------------------------------

std::optional<uint8_t> TKuraSelectQuery::LiveIndexPos() const {
  // No ORDER BY uses index 0; otherwise the live form holds only if an index of the table gives
  // the ORDER BY order, else the result is canned.
  if (!LiveShape()) return std::nullopt;
  if (FOrderBy.empty()) return uint8_t(0);
  return OrderByIndexPos();
}

bool TKuraSelectQuery::LiveShape() const {
  // Any of these needs rows made apart from the table's cursor, so the result is canned.
  if (FIdentityOnly || !FResultTableName.empty() || FDistinctResult || FGroupedResult ||
      !FGroupBy.empty() || FHaving || FTopRows >= 0 || !FSubSelects.empty() ||
      FSource.TableCount() != 1) {
    return false;
  }
  return std::all_of(FResultFields.begin(), FResultFields.end(),
                     [](const TKuraResultField& field) { return field.IsPlainColumn; });
}

// The source table's field an ORDER BY item sorts on, 0 when it sorts on
// anything but a plain column.
int16_t TKuraSelectQuery::OrderBySourceField(const TKuraOrderByField& field) const {
  // When ResultIndex points at a result column, that column's expression is used; a hidden key (or
  // an unresolved -1, which the size_t cast makes too large) keeps its own tokens.
  const TKuraExprToken* t = field.ExpressionTokens.get();
  const size_t i = size_t(field.ResultIndex);
  if (i < FResultFields.size()) t = FResultFields[i].ExpressionTokens.get();
  if (t == nullptr || t->FTokenType != etFIELD) return 0;
  const bool source = t->FFieldNumber > 0 && t->FFieldNumber <= FSource.FieldCount();
  return source ? t->FFieldNumber : int16_t(0);
}

std::optional<uint8_t> TKuraSelectQuery::OrderByIndexPos() const {
  // Every ORDER BY item must sort on a plain source field, else no index can give the order.
  if (FOrderBy.empty() || FSource.TableCount() != 1) return std::nullopt;
  std::vector<int16_t> fields;
  for (const TKuraOrderByField& field : FOrderBy) {
    const int16_t number = OrderBySourceField(field);
    if (number == 0) return std::nullopt;
    fields.push_back(number);
  }
  const TKuraCursor& cursor = FSource.Table(0).Cursor();
  TKuraIndexFile& file = cursor.TableManager().IndexFile();
  // Slots 0..IndexCount are read, so there is one more definition than IndexCount.
  std::vector<TKuraIndexDefinition> indexes(size_t(file.IndexCount()) + 1);
  for (size_t pos = 0; pos < indexes.size(); ++pos) indexes[pos] = file.GetIndexDefinition(pos);
  std::vector<TKuraFieldDefinition> definitions;
  for (size_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
    definitions.push_back(cursor.Fields().Field(pos));
  }
  const TKuraIndexChooser chooser(indexes, definitions);
  // The wanted definition is built from the sort fields and NOCASE; the first index below the text
  // index slot that compares equal and has the same direction for each ORDER BY key is chosen.
  const TKuraIndexDefinition wanted = TKuraIndexChooser::Candidate(fields, FOrderByCaseInsensitive);
  for (size_t pos = 0; pos < indexes.size() && pos < TKuraIndexDefinition::TextIndexSlot; ++pos) {
    const TKuraIndexDefinition& index = indexes[pos];
    if (!chooser.CompareIndexDefinitions(wanted, index, false, false)) continue;
    bool sameDirections = true;
    for (size_t k = 0; k < FOrderBy.size(); ++k) {
      const bool descending = index.KeyDescendingFields[k];
      sameDirections = sameDirections && descending == FOrderBy[k].Descending;
    }
    if (sameDirections) return uint8_t(pos);
  }
  return std::nullopt;
}

std::optional<TKuraIndexDefinition> TKuraSelectQuery::ResultOrderingIndex() const {
  // When a table index already gives the order, no ordering index is built for the result.
  if (OrderByIndexPos()) return {};
  return OrderingIndexDefinition();
}

std::optional<TKuraIndexDefinition> TKuraSelectQuery::OrderingIndexDefinition() const {
  // Key fields are 1-based result positions followed by the record ID, which makes each key
  // unique; one key slot must stay free for it, so ORDER BY 2 DESC gives keys {2, -1}.
  if (FOrderBy.empty() || FOrderBy.size() >= TKuraIndexDefinition::MaxKeyFields) return {};
  TKuraIndexDefinition index;
  for (const TKuraOrderByField& field : FOrderBy) {
    const size_t columns = FResultFields.size() + FHiddenResultFields.size();
    if (field.ResultIndex < 0 || size_t(field.ResultIndex) >= columns) return {};
    const size_t k = index.KeyFieldCount++;
    index.KeyFields[k] = int16_t(field.ResultIndex + 1);
    index.KeyDescendingFields[k] = field.Descending;
  }
  index.KeyFields[index.KeyFieldCount++] = -1;  // the record ID
  index.KeyCaseInsensitive = FOrderByCaseInsensitive;
  index.KeyUnique = true;
  return index;
}

// A merged result leaves out the hidden columns, since its ORDER BY may use only result columns.
std::vector<TKuraFieldDefinition> TKuraSelectQuery::ResultDefinitions(bool merged) const {
  std::vector<TKuraFieldDefinition> fields;
  for (const TKuraResultField& field : FResultFields) fields.push_back(field.Definition);
  if (merged) return fields;
  fields.insert(fields.end(), FHiddenResultFields.begin(), FHiddenResultFields.end());
  return fields;
}

// "GroupBy": the GROUP BY columns (result or hidden), for a grouped result
// of many rows whose columns are all resolved and none a blob.
std::optional<TKuraIndexDefinition> TKuraSelectQuery::GroupingIndex() const {
  // One key slot is kept free for the record ID that ResultIndexes appends when this becomes the
  // primary index.
  if (!FGroupedResult || FSingleRowResult || FGroupBy.empty() ||
      FGroupBy.size() > TKuraIndexDefinition::MaxKeyFields - 1) {
    return {};
  }
  TKuraIndexDefinition index;
  index.IndexName = "GroupBy";
  index.KeyCompressionType = kcFull;
  for (const TKuraGroupByField& g : FGroupBy) {
    const size_t i = size_t(g.ResultIndex);
    if (g.ResultIndex < 0 || i >= FResultFields.size() + FHiddenResultFields.size()) return {};
    const TKuraFieldDefinition& def = i < FResultFields.size()
                                          ? FResultFields[i].Definition
                                          : FHiddenResultFields[i - FResultFields.size()];
    if (def.DataType == dtBlob) return {};
    index.KeyFields[index.KeyFieldCount++] = int16_t(i + 1);
  }
  return index;
}

// Primary comes from ORDER BY; a merged result gets no grouping or Distinct index.
TKuraResultIndexes TKuraSelectQuery::ResultIndexes(bool merged) const {
  TKuraResultIndexes indexes;
  indexes.Primary = ResultOrderingIndex();
  if (merged) return indexes;
  if (const std::optional<TKuraIndexDefinition> grouping = GroupingIndex()) {
    indexes.Secondary.push_back(*grouping);
    // Without ORDER BY, grouped rows are ordered by their GROUP BY keys plus the record ID, which
    // keeps equal keys apart.
    if (FOrderBy.empty()) {
      TKuraIndexDefinition primary = *grouping;
      primary.IndexName.clear();
      primary.KeyFields[primary.KeyFieldCount++] = -1;  // the record ID
      primary.KeyUnique = true;
      indexes.Primary = primary;
    }
  }
  if (FDistinctResult) {
    TKuraIndexDefinition distinct;
    distinct.IndexName = "Distinct";
    distinct.KeyFieldCount = 1;
    // Duplicate removal is keyed on the record hash alone.
    distinct.KeyFields[0] = -2;  // the record hash
    distinct.KeyCompressionType = kcDupByte;
    indexes.Secondary.push_back(distinct);
  }
  return indexes;
}

// --- Rows ----------------------------------------------------------------------

void TKuraSelectQuery::Generate(std::vector<TKuraResultRow>& rows, const TProgress& progress,
                                int64_t limit, TKuraResultSpill* spill) {
  if (FIdentityOnly) return GenerateIdentity(rows);
  // Sub-queries run once before the scan; a grouped result ignores `limit` and `spill`.
  for (const auto& sub : FSubSelects) sub->Run();
  if (FGroupedResult) return GenerateGrouped(rows, progress);
  GeneratePlain(rows, progress, limit, spill);
}

void TKuraSelectQuery::GenerateIdentity(std::vector<TKuraResultRow>& rows) {
  // The session's last auto-increment value is the single row.
  const int32_t last = FContext.Database().Session().SessionLastAutoInc();
  rows.push_back({TKuraValue::Integer(last)});
}

// The row is laid out as result columns, then hidden sort keys, then hidden GROUP BY keys,
// matching the ResultIndex numbering. Results are set on the output record before the hidden keys
// are evaluated, so those expressions can read result columns.
TKuraResultRow TKuraSelectQuery::ProduceRow(bool grouped) {
  TKuraResultRow row;
  row.reserve(FResultFields.size() + FOrderBy.size());
  for (TKuraResultField& field : FResultFields) {
    if (grouped) {
      FOutputEvaluator->Evaluate(*field.ExpressionTokens);
    } else {
      FSource.Evaluate(*field.ExpressionTokens);
    }
    row.push_back(field.ExpressionTokens->FValue);
  }
  FOutput->SetResults(&row);
  for (TKuraOrderByField& field : FOrderBy) {
    // Keys that point at result columns are already in the row.
    if (size_t(field.ResultIndex) < FResultFields.size()) continue;
    FOutputEvaluator->Evaluate(*field.ExpressionTokens);
    row.push_back(field.ExpressionTokens->FValue);
  }
  // Hidden GROUP BY keys come from the current group's key, set by GenerateGrouped; plain rows
  // have none.
  for (size_t k = 0; grouped && FGroupKey != nullptr && k < FGroupBy.size(); ++k) {
    if (FGroupBy[k].ResultIndex < int32_t(FResultFields.size())) continue;
    row.push_back((*FGroupKey)[k]);
  }
  return row;
}

void TKuraSelectQuery::GeneratePlain(std::vector<TKuraResultRow>& rows, const TProgress& progress,
                                     int64_t limit, TKuraResultSpill* spill) {
  // Duplicates are judged on the result columns only, so hidden sort keys never make two equal
  // rows distinct.
  std::unordered_set<std::string> seen;
  const size_t columns = FResultFields.size();
  int64_t made = 0;
  FSource.Scan(
      [&] {
        TKuraResultRow row = ProduceRow(false);
        if (FDistinctResult && !seen.insert(KuraRowKey(row, columns)).second) return true;
        rows.push_back(std::move(row));
        ++made;
        if (spill != nullptr && spill->Staged(TKuraResultSpill::RowBytes(rows.back()))) {
          spill->Spill(rows);
        }
        // Returning false stops the scan; e.g. a limit of 10 stops after the tenth kept row, and
        // skipped duplicates do not count. A negative limit never stops it.
        return limit < 0 || made < limit;
      },
      progress);
  // The output record pointed at rows inside this scan, so the pointer is cleared before they go
  // away.
  FOutput->SetResults(nullptr);
}

TKuraExprToken& TKuraSelectQuery::GroupByTree(const TKuraGroupByField& field) {
  // A numbered item groups on the result column's own expression.
  return field.ExpressionTokens ? *field.ExpressionTokens
                                : *FResultFields[size_t(field.ColumnNumber - 1)].ExpressionTokens;
}

void TKuraSelectQuery::GenerateGrouped(std::vector<TKuraResultRow>& rows,
                                       const TProgress& progress) {
  // Each group keeps its key values, the source values of its first row (so non-aggregate
  // expressions evaluate against that row) and one state per aggregate.
  struct TGroup {
    TKuraResultRow Key;
    std::vector<TKuraValue> Snapshot;
    std::vector<TKuraAggregateState> States;
  };
  std::vector<TGroup> groups;
  std::unordered_map<std::string, size_t> index;
  // Reused from row to row: a row of a group met before costs no
  // allocation (its key bytes are looked up, not inserted).
  TKuraResultRow key(FGroupBy.size());
  std::string keyBytes;
  FSource.Scan(
      [&] {
        keyBytes.clear();
        for (size_t k = 0; k < FGroupBy.size(); ++k) {
          TKuraExprToken& tree = GroupByTree(FGroupBy[k]);
          FSource.Evaluate(tree);
          key[k] = tree.FValue;
          KuraAppendRowKey(keyBytes, key[k]);
        }
        auto it = index.find(keyBytes);
        if (it == index.end()) {
          it = index.emplace(keyBytes, groups.size()).first;
          // A group's first row fixes its snapshot; later rows only add to its aggregates.
          groups.push_back({key, FSource.CurrentValues(), {}});
        }
        TGroup& group = groups[it->second];
        // A new group's states start empty and are sized on its first row.
        group.States.resize(FAggregates.size());
        for (size_t k = 0; k < FAggregates.size(); ++k) {
          FAggregates[k].Accumulate(FSource, *FOutputEvaluator, group.States[k]);
        }
        return true;
      },
      progress);
  // A result without GROUP BY over no rows still gives its one row, from an empty key and a
  // snapshot of default values.
  if (groups.empty() && FSingleRowResult) {
    groups.push_back({{}, std::vector<TKuraValue>(size_t(FSource.FieldCount())), {}});
  }
  // The order of the grouping's index: by the GROUP BY values. Running
  // sums accumulate in this order.
  const TKuraExprEvaluator& evaluator = *FOutputEvaluator;
  // The comparison is case-sensitive, and the stable sort keeps groups with equal keys in the
  // order they were met.
  std::stable_sort(groups.begin(), groups.end(), [&](const TGroup& a, const TGroup& b) {
    for (size_t i = 0; i < a.Key.size() && i < b.Key.size(); ++i) {
      const int order = KuraCompareColumnValues(evaluator, a.Key[i], b.Key[i], false);
      if (order != 0) return order < 0;
    }
    return false;
  });
  std::vector<double> running(FAggregates.size(), 0.0);
  std::vector<TKuraValue> values;
  for (TGroup& group : groups) {
    // The group added for an empty result has no states yet.
    group.States.resize(FAggregates.size());
    values.clear();
    for (size_t k = 0; k < FAggregates.size(); ++k) {
      values.push_back(FAggregates[k].Result(group.States[k], running[k]));
    }
    // The snapshot, aggregate values and group key must be set before ProduceRow, and HAVING is
    // evaluated over the same state; rows it rejects are dropped.
    FOutput->SetSnapshot(&group.Snapshot);
    FOutput->SetAggregates(&values);
    FGroupKey = &group.Key;
    TKuraResultRow row = ProduceRow(true);
    if (!FHaving || FOutputEvaluator->EvaluateCondition(*FHaving)) rows.push_back(std::move(row));
  }
  // These pointers refer to groups that end with this call, so they are cleared.
  FGroupKey = nullptr;
  FOutput->SetSnapshot(nullptr);
  FOutput->SetAggregates(nullptr);
  FOutput->SetResults(nullptr);
}

namespace {

// The first sort column's values as integers (NULL first), when every one
// is NULL or of an integer type: the hot comparison then reads an array,
// and a sole sort column is sorted by radix (KuraStableIntegerOrder).
struct TIntegerKeys {
  // Values of NULL rows are 0; NotNull tells them apart.
  std::vector<int64_t> Values;
  std::vector<uint8_t> NotNull;

  template <class TValueOf>
  bool Extract(size_t count, const TValueOf& valueOf) {
    Values.resize(count);
    NotNull.resize(count);
    for (size_t r = 0; r < count; ++r) {
      const TKuraValue& v = valueOf(uint32_t(r), 0);
      // Stops at the first row whose value is neither NULL nor an integer, and the sort then
      // compares values in general.
      if (!v.IsNull && !KuraIsIntegerType(v.DataType)) return false;
      NotNull[r] = !v.IsNull;
      Values[r] = v.IsNull ? 0 : v.AsInt64();
    }
    return true;
  }
  int Compare(uint32_t x, uint32_t y) const {
    // NULL sorts before any value: NotNull 0 against 1 gives -1.
    if (NotNull[x] != NotNull[y]) return int(NotNull[x]) - int(NotNull[y]);
    return int(Values[x] > Values[y]) - int(Values[x] < Values[y]);
  }
};

}  // namespace

template <class TValueOf>
std::vector<uint32_t> TKuraSelectQuery::SortedOrder(size_t count, const TValueOf& valueOf) const {
  const TKuraExprEvaluator& evaluator = OutputEvaluator();
  TIntegerKeys first;
  const bool integers = first.Extract(count, valueOf);
  // A single integer key is ordered by KuraStableIntegerOrder, with no comparisons at all.
  if (integers && FOrderBy.size() == 1) {
    return KuraStableIntegerOrder(first.Values, first.NotNull, FOrderBy.front().Descending);
  }
  // Sorting row numbers moves four bytes per step instead of a row.
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    for (size_t k = 0; k < FOrderBy.size(); ++k) {
      // Only the first key uses the integer array; later keys compare with NOCASE, and a DESC key
      // flips the sign.
      int sign = k == 0 && integers
                     ? first.Compare(x, y)
                     : KuraCompareColumnValues(evaluator, valueOf(x, k), valueOf(y, k),
                                               FOrderByCaseInsensitive);
      if (FOrderBy[k].Descending) sign = -sign;
      if (sign != 0) return sign < 0;
    }
    return false;
  });
  return order;
}

void TKuraSelectQuery::SortRows(std::vector<TKuraResultRow>& rows) const {
  // No ORDER BY, or fewer than two rows, leaves the rows as they are.
  if (FOrderBy.empty() || rows.size() < 2) return;
  const std::vector<uint32_t> order =
      SortedOrder(rows.size(), [&](uint32_t row, size_t k) -> const TKuraValue& {
        return rows[row][size_t(FOrderBy[k].ResultIndex)];
      });
  std::vector<TKuraResultRow> sorted;
  sorted.reserve(rows.size());
  // Rows are moved, not copied, into the sorted order.
  for (const uint32_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

// --- Rows staged as record images -------------------------------------------------

std::unique_ptr<TKuraImageRows> TKuraSelectQuery::NewImageRows() const {
  // Image rows copy source records straight into result records, so every result column must be a
  // plain source field of the same type and data size, with no blobs, no hidden keys, no duplicate
  // removal and no grouping; nullptr means the rows must be made as value rows.
  if (FIdentityOnly || FDistinctResult || FGroupedResult || !FHiddenResultFields.empty()) {
    return nullptr;
  }
  size_t rowSize = TKuraRecord::FieldsOffset;
  for (const TKuraResultField& field : FResultFields) {
    const TKuraExprToken& t = *field.ExpressionTokens;
    if (!field.IsPlainColumn || t.FFieldNumber <= 0 || t.FFieldNumber > FSource.FieldCount()) {
      return nullptr;
    }
    const TKuraFieldDefinition& source = FSource.FieldDefinition(t.FFieldNumber);
    const TKuraFieldDefinition& result = field.Definition;
    const uint16_t size = KuraDataSize(result.DataType, result.SubType, result.Length);
    if (KuraIsBlobType(result.DataType) || source.DataType != result.DataType ||
        source.DataSize != size) {
      return nullptr;
    }
    // Each column adds its data size plus one byte to the record length, which must stay within
    // the data file's maximum.
    rowSize += size + 1;
  }
  if (rowSize > TKuraDataFileHeader::MaxRecordLength) return nullptr;
  auto rows = std::make_unique<TKuraImageRows>(ResultDefinitions(false));
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const int16_t number = FResultFields[i].ExpressionTokens->FFieldNumber;
    // Result column i+1 is copied from the table that owns its source field.
    rows->CopyColumn(i + 1, FSource.TableOf(number), FSource.FieldDefinition(number));
  }
  return rows;
}

void TKuraSelectQuery::GenerateImages(TKuraImageRows& rows, const TProgress& progress,
                                      int64_t limit, TKuraResultSpill* spill) {
  // Like GeneratePlain without duplicate removal: sub-queries run first, then each scanned record
  // is added as an image until the limit is reached.
  for (const auto& sub : FSubSelects) sub->Run();
  int64_t made = 0;
  FSource.Scan(
      [&] {
        rows.Add(FSource);
        ++made;
        if (spill != nullptr && spill->Staged(rows.RowSize())) spill->Spill(rows);
        return limit < 0 || made < limit;
      },
      progress);
}

// The ORDER BY columns' values are read out of the staged rows once; a
// single integer column is read straight into the sort's integer keys.
std::vector<uint32_t> TKuraSelectQuery::SortedImages(const TKuraImageRows& rows) const {
  // An empty order means no sort is needed.
  if (FOrderBy.empty() || rows.Count() < 2) return {};
  const size_t keys = FOrderBy.size();
  // Result fields are 1-based, so index 0 is field 1.
  const size_t first = size_t(FOrderBy.front().ResultIndex) + 1;
  // A single integer key is read straight from the rows, with no copy of the values.
  if (keys == 1 && KuraIsIntegerType(rows.Fields().Field(first).DataType)) {
    return SortedOrder(rows.Count(), [&](uint32_t row, size_t) {
      return rows.Fields().GetField(rows.Row(row), first);
    });
  }
  // The keys are read once into one array, row by row; with 2 keys, values[5] is row 2's second
  // key.
  std::vector<TKuraValue> values(rows.Count() * keys);
  for (size_t r = 0; r < rows.Count(); ++r) {
    for (size_t k = 0; k < keys; ++k) {
      values[r * keys + k] =
          rows.Fields().GetField(rows.Row(r), size_t(FOrderBy[k].ResultIndex) + 1);
    }
  }
  return SortedOrder(rows.Count(), [&](uint32_t row, size_t k) -> const TKuraValue& {
    return values[row * keys + k];
  });
}

}  // namespace kura
