/*
 * Parses a table list straight into the row source. ParseRest alternates joins and comma-separated
 * tables, ParseTable registers each table under its correlation name, and ParseJoin attaches the
 * ON condition to the table it has just added. The caller's counter tracks parenthesis depth:
 * opening parentheses are counted before a table name and closed only after an ON condition.
 */
#include "sql/select/TKuraTableList.h"

namespace kura {
namespace {

// ON conditions: as a WHERE condition (a sub-select is refused there by the
// parser, which has no statement to hand it to).
constexpr TKuraParseOptions kJoinCondition =
    pmAllowExtPredicates | pmAllowParameters | pmAllowSubSelects | pmAllowTableQualifier;

}  // namespace

TKuraTableList::TKuraTableList(TKuraSqlParser& parser, TKuraRowSource& source,
                               std::vector<const char*> notNames, std::string nameWhat)
    : FParser(parser),
      FSource(source),
      FNotNames(std::move(notNames)),
      FNameWhat(std::move(nameWhat)) {}

// Either separator ends the path, e.g. "data\orders" and "data/orders" both give "orders"; a name
// with no separator comes back whole.
std::string TKuraTableList::BareName(const std::string& tableName) {
  const size_t cut = tableName.find_last_of("\\/");
  return cut == std::string::npos ? tableName : tableName.substr(cut + 1);
}

void TKuraTableList::ParseRest(int& openParens) {
  for (;;) {
    // Joins repeat until none follows; then a comma starts a new table with jtNone, and anything
    // else ends the list.
    while (ParseJoin(openParens)) {
    }
    if (!FParser.SkipToken(',')) break;
    ParseTable(jtNone, openParens);
  }
}

void TKuraTableList::ParseTable(TKuraJoinType joinType, int& openParens) {
  TKuraSqlParser& p = FParser;
  while (p.SkipToken('(')) ++openParens;
  const std::string tableName = p.ParseTableName();
  // Taken after the name, so a duplicate error points at the token that follows the table name.
  const int32_t line = p.CurLine();
  const int32_t column = p.CurColumn();
  std::string alias = ParseCorrelationName();
  if (alias.empty()) alias = BareName(tableName);
  // EXCLUSIVE is accepted here and has no effect in this code.
  p.SkipSymbol("EXCLUSIVE");
  // The check comes before AddTable, so a table is compared only with the tables added before it.
  if (FSource.FindTable(alias) != nullptr) {
    p.RaiseSyntaxError(
        "Duplicate table or table correlation name " + alias + " in " + p.ErrorContext(), line,
        column);
  }
  FSource.AddTable(tableName, alias, joinType);
}

bool TKuraTableList::ParseJoin(int& openParens) {
  TKuraSqlParser& p = FParser;
  TKuraJoinType joinType = jtInner;
  // FULL is refused before any token is consumed.
  if (p.CheckTokenSymbol("FULL")) p.InvalidExpressionError();
  if (p.SkipSymbol("LEFT")) {
    joinType = jtLeftOuter;
  } else if (p.SkipSymbol("RIGHT")) {
    joinType = jtRightOuter;
  } else if (!p.SkipSymbol("INNER") && !p.CheckTokenSymbol("JOIN")) {
    return false;
  }
  if (joinType != jtInner) p.SkipSymbol("OUTER");
  p.ExpectSymbol("JOIN");
  ParseTable(joinType, openParens);
  p.ExpectSymbol("ON");
  // The ON condition belongs to the table ParseTable added last.
  FSource.Table(FSource.TableCount() - 1).JoinTokens() = p.ParseExpression1(kJoinCondition);
  while (openParens > 0 && p.SkipToken(')')) --openParens;
  return true;
}

std::string TKuraTableList::ParseCorrelationName() {
  TKuraSqlParser& p = FParser;
  if (p.SkipSymbol("AS")) return p.ParseName(FNameWhat);
  // A token that is not a symbol, such as ',' or ')', means no correlation name follows.
  if (!p.TokenIsSymbol()) return {};
  for (const char* word : FNotNames) {
    if (p.CheckTokenSymbol(word)) return {};
  }
  return p.ParseName(FNameWhat);
}

}  // namespace kura
