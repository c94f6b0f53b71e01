/*
 * Runs UPDATE. Parse reads the target, the SET assignments, an optional FROM that must name the
 * target again before its joins, then WHERE and options. Prepare resolves and checks each column
 * and its value. Execute compiles assignments where it can and collects the candidate rows, along
 * with each row's values at scan time when there are joins. It then locks each row, computes or
 * reuses its values, stores them and modifies the row inside the statement's transaction frame.
 */
#include "sql/dml/TKuraUpdateStatement.h"

#include <cctype>

#include "sql/dml/TKuraDmlProgress.h"

namespace kura {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  // Compares byte by byte without regard to ASCII case; the casts keep std::toupper within
  // unsigned char values.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A table name without its path and data-file extension.
std::string BareTableName(const std::string& name) {
  // For a name with no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
  // name is kept.
  std::string bare = name.substr(name.find_last_of("\\/") + 1);
  const size_t dot = bare.rfind('.');
  // Only a .dat extension is dropped, in any case: "data/Orders.DAT" gives "Orders", while "x.txt"
  // stays as it is.
  if (dot != std::string::npos && SameName(bare.substr(dot), ".dat")) bare.resize(dot);
  return bare;
}

}  // namespace

void TKuraUpdateStatement::Parse() {
  TKuraSqlParser& p = Parser();
  ParseTarget({"EXCLUSIVE", "SET"});
  p.ExpectSymbol("SET");
  ParseAssignments();
  if (p.SkipSymbol("FROM")) ParseFrom();
  ParseWhere();
  ParseOptions(true);
  p.ParseEndOfStatement();
}

void TKuraUpdateStatement::ParseAssignments() {
  TKuraSqlParser& p = Parser();
  do {
    FUpdateFields.push_back(ParseColumn());
    p.ErrorIfNotSkipToken('=');
    FUpdateValues.push_back(
        ParseValue(pmAllowExtPredicates | pmAllowParameters | pmAllowTableQualifier));
  } while (p.SkipToken(','));
}

void TKuraUpdateStatement::ParseFrom() {
  TKuraSqlParser& p = Parser();
  int openParens = 0;
  while (p.SkipToken('(')) ++openParens;
  p.MarkSaveToken();
  const std::string name = p.ParseTableName();
  // FROM must repeat the target table; paths and .dat are ignored, so "dir/t.dat" matches "t".
  if (!SameName(BareTableName(name), BareTableName(FTargetName))) {
    p.ExpectedExpressionError("UPDATE table name", true);
  }
  p.MarkSaveToken();
  std::string alias;
  if (p.SkipSymbol("AS")) {
    p.MarkSaveToken();
    alias = p.ParseName("table correlation name");
  } else if (p.TokenIsSymbol() && !p.CheckTokenSymbol("EXCLUSIVE") && !p.CheckTokenSymbol("LEFT") &&
             !p.CheckTokenSymbol("RIGHT") && !p.CheckTokenSymbol("INNER") &&
             !p.CheckTokenSymbol("JOIN") && !p.CheckTokenSymbol("WHERE") &&
             !p.CheckTokenSymbol("COMMIT") && !p.CheckTokenSymbol("NOJOINOPTIMIZE") &&
             !p.CheckTokenSymbol("JOINOPTIMIZECOSTS") && !p.CheckTokenSymbol("NOWHEREJOINS") &&
             !p.CheckTokenSymbol("FULL")) {
    alias = p.ParseName("table correlation name");
  }
  // The alias must equal the UPDATE's correlation name, or the bare target name when there is
  // none.
  const std::string& expected = FAliasName.empty() ? FTargetName : FAliasName;
  if (!alias.empty() && !SameName(alias, BareTableName(expected))) {
    p.ExpectedExpressionError("UPDATE table correlation name", true);
  }
  p.SkipSymbol("EXCLUSIVE");
  ParseJoins(openParens);
}

void TKuraUpdateStatement::Prepare() {
  OpenTarget();
  for (TKuraUpdateField& field : FUpdateFields) ResolveColumn(field);
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    VerifyValue(FUpdateFields[i], FUpdateValues[i], true);
  }
  PrepareWhere();
}

// Every value is computed from the row as it was before any is stored, so
// "SET a = b, b = a" swaps; with joins they were computed at the scan.
void TKuraUpdateStatement::UpdateRow(std::span<uint8_t> record, std::vector<TKuraValue>& values,
                                     bool computed) {
  TKuraCursor& target = Target();
  try {
    // computed is true with joins, where the values were already taken during the scan.
    if (!computed) ComputeValues(record, values);
    StoreValues(record, values);
    target.ModifyRecord(record);
  } catch (...) {
    if (FHasBlobFields) target.CancelAllBlobs(record);
    // On any failure, blobs are cancelled first and then the record change is cancelled before the
    // error is passed on.
    target.CancelRecord();
    throw;
  }
  // Blobs are freed only after a successful modify.
  if (FHasBlobFields) target.FreeAllBlobs();
}

// The compiled forms read the target's record: none with joins (the values
// come from the joined row) or blob columns (stored through the cursor).
void TKuraUpdateStatement::CompileAssignments() {
  // Every slot starts empty, so with joins or blob fields every assignment goes through Evaluate
  // and StoreValue.
  FCompiled.assign(FUpdateValues.size(), std::nullopt);
  if (Joined() || FHasBlobFields) return;
  for (size_t i = 0; i < FUpdateValues.size(); ++i) {
    FCompiled[i] = TKuraCompiledAssignment::Compile(
        FUpdateFields[i], *FUpdateValues[i].FExpressionTokens, Target().Fields());
  }
}

// Every item on the record as read, before any is stored.
void TKuraUpdateStatement::ComputeValues(std::span<const uint8_t> record,
                                         std::vector<TKuraValue>& values) {
  for (size_t i = 0; i < FUpdateValues.size(); ++i) {
    if (FCompiled[i]) {
      // The compiled form keeps its result until Store, so values[i] is not used for it. All
      // Compute calls run before any Store, which keeps the swap behaviour.
      FCompiled[i]->Compute(record);
    } else {
      values[i] = Evaluate(FUpdateValues[i]);
    }
  }
}

void TKuraUpdateStatement::StoreValues(std::span<uint8_t> record,
                                       const std::vector<TKuraValue>& values) {
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    // The size check keeps a call made before CompileAssignments filled FCompiled on the Evaluate
    // path.
    if (i < FCompiled.size() && FCompiled[i]) {
      FCompiled[i]->Store(record);
    } else {
      StoreValue(record, FUpdateFields[i], values[i], FUpdateValues[i].FExpressionLiteral, true);
    }
  }
}

void TKuraUpdateStatement::Execute() {
  // Compiled once per execution, against the target's field layout.
  CompileAssignments();
  RunInTransaction([this](TKuraDmlTransaction& transaction) {
    // With joins the values come from the joined row that selected the
    // target row, so they are computed while the scan stands on it.
    std::vector<std::vector<TKuraValue>> joinedValues;
    // The callback runs once per selected joined row, so joinedValues[i] lines up with rows[i].
    const std::vector<uint32_t> rows = Candidates([&] {
      std::vector<TKuraValue>& values = joinedValues.emplace_back();
      for (TKuraUpdateValue& value : FUpdateValues) values.push_back(Evaluate(value));
    });
    TKuraDmlProgress progress(Context().Events(), int64_t(rows.size()));
    std::vector<uint8_t> record = Target().NewRecordBuffer();
    std::vector<TKuraValue> values(FUpdateValues.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      progress.Step();
      // A row that cannot be locked is skipped, and it is not counted in rows affected.
      if (!LockCandidate(rows[i], record)) continue;
      if (Joined()) {
        UpdateRow(record, joinedValues[i], true);
      } else {
        UpdateRow(record, values, false);
      }
      transaction.RowDone();
    }
    progress.Done();
  });
}

}  // namespace kura
