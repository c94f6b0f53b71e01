/*
 * Builds one row source with the target as table 0 and the joined or comma-listed tables after it,
 * verifies their conditions and scans it for target record numbers. Calls go constructor, Parse,
 * Open, Prepare, Scan.
 */
#include "sql/dml/TKuraDmlJoin.h"

#include "engine/format/KuraNameRules.h"
#include "sql/select/TKuraTableList.h"

namespace kura {
namespace {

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

}  // namespace

TKuraDmlJoin::TKuraDmlJoin(TKuraSqlContext& context, const std::string& targetName,
                           const std::string& targetAlias)
    : FContext(context) {
  // Without an alias the target is named by its bare table name.
  FSource.AddTable(
      targetName, targetAlias.empty() ? TKuraTableList::BareName(targetName) : targetAlias, jtNone);
}

bool TKuraDmlJoin::Parse(int openParens) {
  TKuraSqlParser& p = FContext.Parser();
  TKuraTableList tables(
      p, FSource,
      std::vector<const char*>(std::begin(kNotCorrelationNames), std::end(kNotCorrelationNames)),
      "table correlation name");
  tables.ParseRest(openParens);
  // A count still above zero after the list reports a missing ')'.
  if (openParens > 0) p.ExpectedExpressionError(")");
  return !Empty();
}

void TKuraDmlJoin::Open() {
  FSource.Open(FContext.Database());
}

void TKuraDmlJoin::Prepare(TKuraExprToken::TPtr where) {
  TKuraExprVerifier& verifier = FContext.Verifier();
  verifier.SetRecord(&FSource);
  try {
    // Only tables from index 1 on have their ON condition verified; the target at 0 is skipped.
    for (size_t i = 1; i < FSource.TableCount(); ++i) {
      TKuraExprToken::TPtr& on = FSource.Table(i).JoinTokens();
      if (on) verifier.VerifyFilter(on);
    }
    if (where) verifier.VerifyFilter(where);
  } catch (...) {
    // Unbound on failure too, so the verifier never keeps pointing at this row source.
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
    // A NULL target row from an outer join maps to 0 and is never reported.
    const uint32_t n = target.IsNull() ? 0 : target.CurrentRecordNumber();
    // Without everyCombination the set lets each record through once; combinations on rows 7, 7, 9
    // give row(7), row(9).
    if (n != 0 && (everyCombination || seen.insert(n).second)) row(n);
    // Returning true keeps the scan going.
    return true;
  });
}

}  // namespace kura
