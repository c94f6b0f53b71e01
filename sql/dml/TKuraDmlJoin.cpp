#include "sql/dml/TKuraDmlJoin.h"

#include "engine/format/KuraNameRules.h"

namespace kura {
namespace {

constexpr TKuraParseOptions kCondition =
    pmAllowExtPredicates | pmAllowParameters | pmAllowSubSelects | pmAllowTableQualifier;

// Words that end a table reference instead of naming its correlation.
constexpr const char* kNotCorrelationNames[] = {"EXCLUSIVE",
                                                "LEFT",
                                                "RIGHT",
                                                "INNER",
                                                "JOIN",
                                                "WHERE",
                                                "COMMIT",
                                                "NOJOINOPTIMIZE",
                                                "ON",
                                                "FULL",
                                                "JOINOPTIMIZECOSTS",
                                                "NOWHEREJOINS"};

std::string BareName(const std::string& tableName) {
  const size_t cut = tableName.find_last_of("\\/");
  return cut == std::string::npos ? tableName : tableName.substr(cut + 1);
}

}  // namespace

TKuraDmlJoin::TKuraDmlJoin(TKuraSqlContext& context, const std::string& targetName,
                           const std::string& targetAlias)
    : FContext(context) {
  FSource.AddTable(targetName, targetAlias.empty() ? BareName(targetName) : targetAlias, jtNone);
}

bool TKuraDmlJoin::Parse(int openParens) {
  TKuraSqlParser& p = FContext.Parser();
  for (;;) {
    while (ParseJoin(openParens)) {
    }
    if (!p.SkipToken(',')) break;
    ParseTable(jtNone, openParens);
  }
  if (openParens > 0) p.ExpectedExpressionError(")");
  return !Empty();
}

void TKuraDmlJoin::ParseTable(TKuraJoinType joinType, int& openParens) {
  TKuraSqlParser& p = FContext.Parser();
  while (p.SkipToken('(')) ++openParens;
  const std::string tableName = p.ParseTableName();
  const int32_t line = p.CurLine();
  const int32_t column = p.CurColumn();
  std::string alias = ParseCorrelationName();
  if (alias.empty()) alias = BareName(tableName);
  p.SkipSymbol("EXCLUSIVE");
  if (FSource.FindTable(alias) != nullptr) {
    p.RaiseSyntaxError(
        "Duplicate table or table correlation name " + alias + " in " + p.ErrorContext(), line,
        column);
  }
  FSource.AddTable(tableName, alias, joinType);
}

bool TKuraDmlJoin::ParseJoin(int& openParens) {
  TKuraSqlParser& p = FContext.Parser();
  TKuraJoinType joinType = jtInner;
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
  FSource.Table(FSource.TableCount() - 1).JoinTokens() = p.ParseExpression1(kCondition);
  while (openParens > 0 && p.SkipToken(')')) --openParens;
  return true;
}

std::string TKuraDmlJoin::ParseCorrelationName() {
  TKuraSqlParser& p = FContext.Parser();
  if (p.SkipSymbol("AS")) return p.ParseName("table correlation name");
  if (!p.TokenIsSymbol()) return {};
  for (const char* word : kNotCorrelationNames) {
    if (p.CheckTokenSymbol(word)) return {};
  }
  return p.ParseName("table correlation name");
}

void TKuraDmlJoin::Open() {
  FSource.Open(FContext.Database());
}

void TKuraDmlJoin::Prepare(TKuraExprToken::TPtr where) {
  TKuraExprVerifier& verifier = FContext.Verifier();
  verifier.SetRecord(&FSource);
  try {
    for (size_t i = 1; i < FSource.TableCount(); ++i) {
      TKuraExprToken::TPtr& on = FSource.Table(i).JoinTokens();
      if (on) verifier.VerifyFilter(on);
    }
    if (where) verifier.VerifyFilter(where);
  } catch (...) {
    verifier.SetRecord(nullptr);
    throw;
  }
  verifier.SetRecord(nullptr);
  FSource.SetWhere(std::move(where));
}

void TKuraDmlJoin::Scan(const std::function<void(uint32_t)>& row, bool everyCombination) {
  std::unordered_set<uint32_t> seen;
  const TKuraSourceTable& target = FSource.Table(0);
  FSource.Scan([&] {
    const uint32_t n = target.IsNull() ? 0 : target.CurrentRecordNumber();
    if (n != 0 && (everyCombination || seen.insert(n).second)) row(n);
    return true;
  });
}

}  // namespace kura
