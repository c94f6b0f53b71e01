#include "sql/select/TKuraRowSource.h"

#include <algorithm>

#include "engine/filter/TKuraRecordExprRecord.h"
#include "engine/format/KuraNameRules.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"
#include "sql/select/TKuraMasterRange.h"

namespace kura {

TKuraRowSource::~TKuraRowSource() {
  Close();
}

TKuraSourceTable& TKuraRowSource::AddTable(const std::string& tableName,
                                           const std::string& aliasName, TKuraJoinType joinType) {
  FTables.push_back(std::make_unique<TKuraSourceTable>(
      tableName, aliasName.empty() ? tableName : aliasName, joinType));
  return *FTables.back();
}

TKuraSourceTable* TKuraRowSource::FindTable(std::string_view aliasName) const {
  for (const auto& table : FTables) {
    if (KuraSameName(table->AliasName(), aliasName)) return table.get();
  }
  return nullptr;
}

void TKuraRowSource::Open(TKuraDatabaseManager& database) {
  int16_t base = 0;
  for (const auto& table : FTables) {
    table->Open(database);
    table->SetFieldBase(base);
    base = int16_t(base + table->Fields().FieldCount());
  }
  FFieldCount = base;
  FLocaleID = FTables.empty() ? 0 : FTables.front()->LocaleID();
  FEvaluator = std::make_unique<TKuraExprEvaluator>(this);
}

void TKuraRowSource::Close() {
  for (const auto& table : FTables) table->Close();
}

bool TKuraRowSource::Passes(TKuraExprToken* condition) {
  return condition == nullptr || FEvaluator->EvaluateCondition(*condition);
}

void TKuraRowSource::Scan(const TRowCallback& row, const TProgress& progress) {
  FRow = &row;
  FProgress = progress ? &progress : nullptr;
  FStopped = false;
  FLastPercent = -1;
  try {
    for (const auto& table : FTables) table->ClearKeyRange();
    FoldConstants();
    InstallSubSelectFilters();
    TKuraJoinPlanner planner(*this, FJoinOptions, FReorder);
    FSteps = planner.Plan();
    FDriverReason = planner.DriverReason();
    ChooseMasterRange();
    PrepareSteps();
    CompileCondition();
    FMasterCount = FNoRows ? 0 : At(0).RecordCount();
    if (!FNoRows && JoinLevel(0)) {
      for (size_t level = 1; level < FSteps.size(); ++level) {
        if (At(level).JoinType() == jtRightOuter && !EmitUnmatchedRight(level)) break;
      }
    }
  } catch (...) {
    RemoveSubSelectFilters();
    FRow = nullptr;
    FProgress = nullptr;
    throw;
  }
  RemoveSubSelectFilters();
  FRow = nullptr;
  FProgress = nullptr;
}

// Parameters and sub-queries may hold new values since the last scan: the
// folded parts are put back and folded afresh.
void TKuraRowSource::FoldConstants() {
  FFolder.Restore();
  FFolder.Fold(FWhere, *FEvaluator);
  for (size_t i = 1; i < FTables.size(); ++i) FFolder.Fold(FTables[i]->JoinTokens(), *FEvaluator);
}

// Loads and hashes the tables that are not looked up through an index.
void TKuraRowSource::PrepareSteps() {
  FMatched.assign(FSteps.size(), {});
  FHashRows.assign(FSteps.size(), {});
  FDirectProbes.assign(FSteps.size(), {});
  if (FNoRows) return;
  for (size_t level = 1; level < FSteps.size(); ++level) {
    if (FSteps[level].Lookup) continue;
    TKuraSourceTable& table = At(level);
    table.Load();
    BuildHashJoin(level);
    PrepareDirectProbe(level);
    if (table.JoinType() == jtRightOuter) FMatched[level].assign(table.LoadedCount(), false);
  }
}

bool TKuraRowSource::Reordered() const {
  for (size_t level = 0; level < FSteps.size(); ++level) {
    if (FSteps[level].Table != level) return true;
  }
  return false;
}

// Whether the rows of table i always come from the table itself: a row of
// NULLs stands for it under a LEFT OUTER join of its own and, for every
// table before it, under a later RIGHT OUTER join.
bool TKuraRowSource::NeverNullRow(size_t table) const {
  if (FTables[table]->JoinType() == jtLeftOuter) return false;
  for (size_t later = table + 1; later < FTables.size(); ++later) {
    if (FTables[later]->JoinType() == jtRightOuter) return false;
  }
  return true;
}

// Every top-level IN (SELECT ...) term on a plain column of a table that is
// never a row of NULLs is offered to its table as a filter; the terms the
// filters took leave the per-row condition.
void TKuraRowSource::InstallSubSelectFilters() {
  FSubSelectFilters.clear();
  FScanTerms.clear();
  FSplitWhere = false;
  FNoRows = false;
  if (!FWhere) return;
  std::vector<TKuraExprToken*> terms;
  TKuraScanCondition::CollectTerms(*FWhere, terms);
  std::vector<TKuraExprToken*> rest;
  for (TKuraExprToken* term : terms) {
    const bool candidate = term->FTokenType == etEXTBINARY && term->FTokenOperator == eoSUBIN &&
                           term->ArgumentCount() == 2 && term->Argument(0).FTokenType == etFIELD &&
                           term->Argument(0).FFieldNumber > 0;
    const size_t table = candidate ? TableOf(term->Argument(0).FFieldNumber) : 0;
    if (!candidate || !NeverNullRow(table)) {
      rest.push_back(term);
      continue;
    }
    TKuraSourceTable& source = *FTables[table];
    FSubSelectFilters.push_back(std::make_unique<TKuraSubSelectFilter>(
        source, *term, int16_t(term->Argument(0).FFieldNumber - source.FieldBase())));
    const TKuraSubSelectFilter::TUse use = FSubSelectFilters.back()->Install();
    if (use == TKuraSubSelectFilter::suScan) {
      rest.push_back(term);
      continue;
    }
    FSplitWhere = true;
    if (use == TKuraSubSelectFilter::suNoRows) FNoRows = true;
  }
  if (FSplitWhere) FScanTerms = std::move(rest);
}

void TKuraRowSource::RemoveSubSelectFilters() {
  for (const auto& filter : FSubSelectFilters) filter->Remove();
}

std::vector<const TKuraExprToken*> TKuraRowSource::ScanTerms() const {
  if (FSplitWhere) return {FScanTerms.begin(), FScanTerms.end()};
  if (FWhere) return {FWhere.get()};
  return {};
}

// A key range for the driving table from the WHERE condition, kept when
// it holds at most a quarter of the table. Not with a RIGHT OUTER join:
// which right rows found no partner depends on every row before it.
void TKuraRowSource::ChooseMasterRange() {
  TKuraSourceTable& master = At(0);
  FMasterRangeField = 0;
  FMasterRangeExact = false;
  for (const auto& table : FTables) {
    if (table->JoinType() == jtRightOuter) return;
  }
  const auto choice = TKuraMasterRange::Find(master.Cursor(), FWhere.get(), master.FieldBase());
  if (!choice) return;
  const int32_t total = master.RecordCount();
  master.SetKeyRange(choice->IndexPos, choice->Range);
  if (int64_t(master.RecordCount()) * 4 > int64_t(total)) {
    master.ClearKeyRange();
    return;
  }
  FMasterRangeField = choice->FieldNumber;
  FMasterRangeExact = choice->Exact;
}

// Returns false once the callback asked to stop.
bool TKuraRowSource::JoinLevel(size_t level) {
  if (level == FSteps.size()) return EmitRow();
  TKuraSourceTable& table = At(level);
  if (level == 0) {
    table.SetToBegin();
    // A single table (UPDATE, DELETE, a one-table SELECT) has no level to
    // join: each of its rows is tested and emitted at once.
    const bool alone = FSteps.size() == 1;
    int64_t done = 0;
    while (table.ReadNext()) {
      ReportProgress(++done);
      if (!(alone ? EmitRow() : JoinLevel(1))) return false;
    }
    return true;
  }
  const TKuraJoinStep& step = FSteps[level];
  bool matched = false;
  if (step.Lookup) {
    const TKuraValue key = GetFieldValue(step.OuterField);
    TKuraCursor& cursor = table.Cursor();
    cursor.SetIndexPos(uint8_t(step.IndexPos));
    const auto range =
        TKuraMasterRange::EqualRange(cursor, int16_t(step.KeyField - table.FieldBase()), key);
    table.LoadRange(uint8_t(step.IndexPos), range ? &*range : nullptr);
    for (size_t i = 0; i < table.LoadedCount(); ++i) {
      if (!TryRow(level, i, matched)) return false;
    }
  } else if (step.OuterField != 0) {
    const TKuraJoinHash& rows = FHashRows[level];
    for (uint32_t i = FirstHashRow(level); i != TKuraJoinHash::None; i = rows.Next(i)) {
      if (!TryRow(level, i, matched)) return false;
    }
  } else {
    for (size_t i = 0; i < table.LoadedCount(); ++i) {
      if (!TryRow(level, i, matched)) return false;
    }
  }
  if (!matched && table.JoinType() == jtLeftOuter) {
    table.SetNullRow();
    return JoinLevel(level + 1);
  }
  return true;
}

bool TKuraRowSource::PassesTerms(size_t level) {
  const TKuraJoinStep& step = FSteps[level];
  if (step.KeyDecides) return true;
  for (TKuraExprToken* term : step.Terms) {
    if (!Passes(term)) return false;
  }
  return true;
}

// Row i of the table at `level` against the current outer rows; false
// once the callback asked to stop.
bool TKuraRowSource::TryRow(size_t level, size_t i, bool& matched) {
  TKuraSourceTable& table = At(level);
  table.SelectLoaded(i);
  if (!PassesTerms(level)) return true;
  matched = true;
  if (table.JoinType() == jtRightOuter) FMatched[level][i] = true;
  return JoinLevel(level + 1);
}

size_t TKuraRowSource::TableOf(int16_t fieldNumber) const {
  for (size_t i = FTables.size(); i-- > 0;) {
    if (fieldNumber > FTables[i]->FieldBase()) return i;
  }
  return 0;
}

bool TKuraRowSource::EquiJoinColumns(const TKuraExprToken& term, int16_t& a, int16_t& b) const {
  if (term.FTokenType != etBINARY || term.FTokenOperator != eoEQ) return false;
  const TKuraExprToken& x = *term.FLeftExpToken;
  const TKuraExprToken& y = *term.FRightExpToken;
  if (x.FTokenType != etFIELD || y.FTokenType != etFIELD) return false;
  if (x.FFieldNumber <= 0 || y.FFieldNumber <= 0) return false;
  // Equal keys must mean equal bytes: not for floats (-0 = 0), blobs, or
  // strings under a locale's collation.
  if (x.FDataType != y.FDataType || x.FSubType != y.FSubType) return false;
  const uint8_t type = x.FDataType;
  if (type == dtBlob || type == dtFloat || type == dtBCD || type == dtTimestamp) return false;
  if (type == dtString && FLocaleID != 0) return false;
  if (TableOf(x.FFieldNumber) == TableOf(y.FFieldNumber)) return false;
  a = x.FFieldNumber;
  b = y.FFieldNumber;
  return true;
}

void TKuraRowSource::BuildHashJoin(size_t level) {
  const TKuraJoinStep& step = FSteps[level];
  if (step.OuterField == 0) return;
  TKuraSourceTable& table = At(level);
  TKuraJoinHash& rows = FHashRows[level];
  rows.Clear();
  for (size_t i = 0; i < table.LoadedCount(); ++i) {
    table.SelectLoaded(i);
    ReadFieldValue(step.KeyField, FHashKey);
    rows.Add(FHashKey);
  }
  rows.Seal();
}

// The outer column's value as ReadFieldValue gives it is the type of its
// definition, NULL when the indicator is 0, else the DataSize bytes after
// the indicator: when that type is the direct index's and DataSize its
// full size, the hash's First would look the value up as FirstInteger
// does, so the probe reads the integer from the image instead.
void TKuraRowSource::PrepareDirectProbe(size_t level) {
  const TKuraJoinStep& step = FSteps[level];
  const uint8_t type = FHashRows[level].DirectType();
  if (step.OuterField <= 0 || type == 0) return;
  const TKuraSourceTable& outer = *FTables[TableOf(step.OuterField)];
  const TKuraFieldDefinition& def =
      outer.Fields().Field(size_t(step.OuterField - outer.FieldBase()));
  if (def.DataType != type || def.DataSize != KuraDataSize(type, sbNone, 0)) return;
  FDirectProbes[level] = {&outer, def.Offset};
}

// The first loaded row of the table at `level` whose key equals the outer
// column's value in the current joined row.
uint32_t TKuraRowSource::FirstHashRow(size_t level) {
  const TKuraJoinHash& rows = FHashRows[level];
  const TDirectProbe& probe = FDirectProbes[level];
  if (probe.Table != nullptr) {
    const uint8_t* field = probe.Table->Current().data() + probe.Offset;
    if (field[0] == 0) return rows.FirstNull();
    return rows.FirstInteger(KuraGetInt(field + 1, rows.DirectType()));
  }
  ReadFieldValue(FSteps[level].OuterField, FHashKey);
  return rows.First(FHashKey);
}

// The terms each joined row must pass: those no filter took, else WHERE
// unless an exact range leaves only rows that pass. Its AND terms are split
// so that one term the record matcher cannot take leaves the others
// compiled; the terms that read the first table alone are tested on its
// record image (TKuraScanCondition), with one table or several.
void TKuraRowSource::CompileCondition() {
  std::vector<TKuraExprToken*> terms;
  if (FSplitWhere) {
    terms = FScanTerms;
  } else if (FWhere && !FMasterRangeExact) {
    TKuraScanCondition::CollectTerms(*FWhere, terms);
  }
  FCondition.Compile(terms, &FTables.front()->Fields(), *FEvaluator);
}

bool TKuraRowSource::EmitRow() {
  if (!FCondition.Passes(FTables.front()->Current().data())) return true;
  return (*FRow)();
}

bool TKuraRowSource::EmitUnmatchedRight(size_t level) {
  TKuraSourceTable& table = At(level);
  for (size_t i = 0; i < table.LoadedCount(); ++i) {
    if (FMatched[level][i]) continue;
    for (size_t before = 0; before < level; ++before) At(before).SetNullRow();
    table.SelectLoaded(i);
    if (!JoinLevel(level + 1)) return false;
  }
  return true;
}

void TKuraRowSource::ReportProgress(int64_t done) {
  if (FProgress == nullptr || FMasterCount <= 0) return;
  const int percent = int(std::min<int64_t>(100, done * 100 / FMasterCount));
  if (percent <= FLastPercent) return;
  FLastPercent = percent;
  (*FProgress)(percent);
}

bool TKuraRowSource::FindInTable(const TKuraSourceTable& table, std::string_view name,
                                 TKuraExprFieldInfo& info) const {
  if (!table.Values().FindField(name, {}, info)) return false;
  info.FieldNumber = int16_t(info.FieldNumber + table.FieldBase());
  return true;
}

bool TKuraRowSource::FindField(std::string_view name, std::string_view tableAlias,
                               TKuraExprFieldInfo& info) const {
  if (!tableAlias.empty()) {
    const TKuraSourceTable* table = FindTable(tableAlias);
    if (table == nullptr) {
      for (const auto& t : FTables) {
        if (KuraSameName(t->TableName(), tableAlias)) table = t.get();
      }
    }
    return table != nullptr && FindInTable(*table, name, info);
  }
  for (const auto& table : FTables) {
    if (FindInTable(*table, name, info)) return true;
  }
  return false;
}

const TKuraFieldDefinition& TKuraRowSource::FieldDefinition(int16_t fieldNumber) const {
  for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
    const TKuraSourceTable& table = **it;
    if (fieldNumber > table.FieldBase()) {
      return table.Fields().Field(size_t(fieldNumber - table.FieldBase()));
    }
  }
  return FTables.front()->Fields().Field(1);
}

std::vector<TKuraValue> TKuraRowSource::CurrentValues() const {
  std::vector<TKuraValue> values;
  values.reserve(size_t(FFieldCount));
  for (int16_t n = 1; n <= FFieldCount; ++n) values.push_back(GetFieldValue(n));
  return values;
}

TKuraValue TKuraRowSource::GetFieldValue(int16_t fieldNumber) const {
  TKuraValue value;
  ReadFieldValue(fieldNumber, value);
  return value;
}

void TKuraRowSource::ReadFieldValue(int16_t fieldNumber, TKuraValue& out) const {
  for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
    const TKuraSourceTable& table = **it;
    if (fieldNumber > table.FieldBase()) {
      return table.Values().ReadFieldValue(int16_t(fieldNumber - table.FieldBase()), out);
    }
  }
  out = TKuraValue();
}

}  // namespace kura
