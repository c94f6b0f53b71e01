/*
 * Parses CREATE INDEX into an index clause, resolves its columns against the table's fields in
 * Prepare, and adds the index in Execute. Parse must run first, since Prepare reads the table name
 * and clause it fills, and Execute uses the definition and target that Prepare builds.
 */
#include "sql/ddl/TKuraCreateIndexStatement.h"

#include "engine/format/KuraNameRules.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "sql/ddl/TKuraDdlDefinitions.h"
#include "sql/ddl/TKuraDdlGrammar.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "sql/ddl/TKuraSqlTableOperations.h"

namespace kura {
namespace {

bool SameWord(const std::string& a, const char* b) {
  return KuraSameName(a, b);
}

}  // namespace

void TKuraCreateIndexStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FIndex.Line = p.CurLine();
  FIndex.Column = p.CurColumn();
  // With INDEX as the lead word no flags apply; otherwise the lead word was UNIQUE or NOCASE and
  // the loop accepts the other one once before INDEX, so NOCASE UNIQUE INDEX and UNIQUE NOCASE
  // INDEX both set both flags.
  if (!SameWord(FLeadWord, "INDEX")) {
    FIndex.Unique = SameWord(FLeadWord, "UNIQUE");
    FIndex.CaseInsensitive = SameWord(FLeadWord, "NOCASE");
    for (bool more = true; more;) {
      more = false;
      if (!FIndex.Unique && p.SkipSymbol("UNIQUE")) more = FIndex.Unique = true;
      if (!FIndex.CaseInsensitive && p.SkipSymbol("NOCASE")) more = FIndex.CaseInsensitive = true;
    }
    p.ExpectSymbol("INDEX");
  }
  FOnlyIfNotExists = p.SkipIfNotExists();
  FIndex.IndexName = p.ParseName("index name");
  p.ExpectSymbol("ON");
  FResultTableName = p.ParseTableName();
  TKuraDdlGrammar(Context()).ParseIndexColumns(FIndex);
  p.ParseEndOfStatement();
}

void TKuraCreateIndexStatement::Prepare() {
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FResultTableName);
  TKuraSqlOpenTable open(FTarget->Database(), FTarget->TableName(), true);
  FDefinition = TKuraDdlDefinitions::IndexDefinition(
      FIndex, TKuraSqlTableOperations::Fields(open.Table()), Parser());
  open.Close();
}

void TKuraCreateIndexStatement::Execute() {
  TKuraDatabaseManager& database = FTarget->Database();
  {
    TKuraSqlOpenTable shared(database, FTarget->TableName(), false);
    // A non-negative IndexExists result means the name was found; the shared open is closed before
    // deciding so it is not held while the exclusive open below is taken.
    const bool exists = shared.Table().IndexFile().IndexExists(FIndex.IndexName) >= 0;
    shared.Close();
    if (exists && FOnlyIfNotExists) return;
  }
  TKuraSqlOpenTable open(database, FTarget->TableName(), true);
  TKuraSqlTableOperations::AddSecondaryIndex(database, open.Table(), FDefinition,
                                             Context().Events());
  open.Close();
}

std::string TKuraCreateIndexStatement::TableName() const {
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
