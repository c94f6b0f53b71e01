/*
 * Runs SQL text, which may be a script of several statements, through the engine's statement
 * manager and exposes a statement's result cursor as the dataset's handle. Setting the text closes
 * and unprepares the query, stores the text as UTF-8 in FText, extracts its first statement and
 * rebuilds the parameters, keeping earlier values by name. ExecSQL and Open both go through
 * RunScript, which prepares, binds, connects events and executes each statement in turn, and
 * OnQueryError can retry, skip or abort a failing one. FStatementFrom marks where the current
 * statement began and FPosition where the next one starts. The result cursor is owned by
 * FStmtHandle, so the dataset must close before UnPrepare releases it.
 */
#include "data/query/TKuraQuery.h"

#include <QRegularExpression>
#include <utility>

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraFieldTypes.h"
#include "data/components/TKuraSession.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/EAbort.h"
#include "data/query/KuraQueryMessages.h"
#include "data/query/TKuraParamPacker.h"
#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "sql/core/KuraSqlKinds.h"
#include "sql/statement/TKuraStatementManager.h"

namespace kura {

TKuraQuery::TKuraQuery(QObject* owner) : TKuraDBDataSet(owner) {}

TKuraQuery::~TKuraQuery() {
  // The result cursor belongs to the statement manager: close the dataset
  // before the manager goes.
  try {
    // Close may throw. The error is swallowed so the destructor never throws and UnPrepare still
    // runs.
    Close();
  } catch (...) {
  }
  UnPrepare();
}

// --- statement text -------------------------------------------------------

void TKuraQuery::SetSQL(const QStringList& lines) {
  // Setting the same lines again keeps the dataset open and prepared.
  if (lines == FSQL) return;
  Close();
  UnPrepare();
  FSQL = lines;
  SQLChanged();
}

void TKuraQuery::SetSQLText(const QString& text) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  // Any of CRLF, CR or LF ends a line: "a\nb\n" splits into "a", "b" and an empty last entry,
  // which the next step drops.
  QStringList lines = text.split(lineBreak);
  // A final line break ends the last line; it does not start another.
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  // Splitting an empty text yields one empty line. Clearing it makes an empty text mean no lines
  // at all.
  if (text.isEmpty()) lines.clear();
  SetSQL(lines);
}

void TKuraQuery::SQLChanged() {
  const QByteArray text = SQLText().toUtf8();
  // FText is the UTF-8 copy the splitter reads, so script offsets count bytes of it, not
  // characters.
  FText.assign(text.constData(), static_cast<size_t>(text.size()));
  // The first statement must be extracted before RebuildParams, which takes its parameter list
  // from FStatement.
  ResetScript();
  RebuildParams();
  if (OnSQLChanged) OnSQLChanged(*this);
}

void TKuraQuery::ExtractFrom(const TKuraScriptPosition& from) {
  FStatement = TKuraScriptSplitter(FText).Extract(from, FParamCheck);
  FStatementFrom = from;
  FPosition = FStatement.Next;
}

void TKuraQuery::ResetScript() {
  ExtractFrom(TKuraScriptPosition{});
}

bool TKuraQuery::AtEndOfScript() const {
  return FPosition.Offset >= FText.size();
}

void TKuraQuery::RebuildParams() {
  TParams old;
  // The current parameters are copied aside because FParams is cleared next and rebuilt from the
  // new statement.
  for (const auto& param : FParams) old.Add(param->Name()).Assign(*param);
  FParams.Clear();
  for (const TKuraScriptParameter& found : FStatement.Parameters) {
    // A found parameter with no type code in the text stays ftUnknown, and Pack refuses it until a
    // type is set.
    const TFieldType type = found.DataType == 0
                                ? TFieldType::ftUnknown
                                : TKuraFieldTypes::FrameworkType(found.DataType, found.SubType);
    FParams.CreateParam(type, QString::fromUtf8(found.Name), TParamType::ptInput);
  }
  // Values carry over by name. Each occurrence of a repeated name receives the value of that
  // name's first old parameter.
  FParams.AssignValues(old);
}

// --- preparing ------------------------------------------------------------

void TKuraQuery::Prepare() {
  CheckInactive();
  // Preparing an already prepared query does nothing.
  if (Prepared()) return;
  if (FStatement.IsEmpty) DatabaseError(QString::fromUtf8(SKuraQueryMsg::NoSQLStatement));
  PrepareCurrent();
}

void TKuraQuery::PrepareCurrent() {
  // The flag is set before the work and cleared on failure. FStmtHandle is assigned only after a
  // full success, so a failed prepare leaves no handle.
  SetDBFlag(dbfPrepared, true);
  try {
    auto manager = std::make_unique<TKuraStatementManager>(DatabaseHandle());
    manager->SetWantLiveResult(FRequestLive);
    manager->SetMaxNumOfRows(FMaxRowCount);
    manager->PrepareStatement(FStatement.Text, FStatement.StartLine, FStatement.StartColumn);
    // The engine may find more '?' than the text named: give each its own
    // parameter so every position can be bound.
    for (size_t i = size_t(FParams.Count()); i < manager->ParametersCount(); ++i)
      FParams.Add(QStringLiteral("Param%1").arg(i + 1));
    FStmtHandle = std::move(manager);
  } catch (...) {
    SetDBFlag(dbfPrepared, false);
    throw;
  }
}

void TKuraQuery::UnPrepare() noexcept {
  if (!FStmtHandle) return;
  FStmtHandle.reset();
  try {
    // SetDBFlag may throw, and this method is noexcept, so any error is dropped here.
    SetDBFlag(dbfPrepared, false);
  } catch (...) {
  }
}

uint8_t TKuraQuery::SQLStatementType() const {
  // Without a prepared statement, the statement type is 0 and the table name empty.
  return FStmtHandle ? FStmtHandle->StatementType() : uint8_t(0);
}

QString TKuraQuery::TableName() const {
  return FStmtHandle ? QString::fromStdString(FStmtHandle->TableName()) : QString();
}

// --- running --------------------------------------------------------------

void TKuraQuery::ExecSQL() {
  CheckInactive();
  if (FStatement.IsEmpty) DatabaseError(QString::fromUtf8(SKuraQueryMsg::NoSQLStatement));
  RunScript();
  // Only a statement that left a result cursor opens the dataset. The flag makes CreateHandle use
  // that cursor instead of running the script again.
  if (!FStmtHandle || !FStmtHandle->ResultCursor()) return;
  FUseExistingHandle = true;
  try {
    Open();
  } catch (...) {
    // If Open fails, the flag is cleared so the next Open runs the script itself.
    FUseExistingHandle = false;
    throw;
  }
}

void TKuraQuery::RunScript() {
  // A single statement keeps its prepared handle between runs. When more statements follow, the
  // handle is dropped and each statement is prepared as it runs.
  if (Prepared() && !AtEndOfScript()) UnPrepare();
  FRowsAffected = 0;
  FExecutionTime = 0;
  FPlan.clear();
  bool transactionStarted = false;
  bool several = false;
  try {
    for (;;) {
      if (RunCurrentStatement(transactionStarted)) {
        ExtractFrom(FStatementFrom);  // retry the same statement
        continue;
      }
      if (AtEndOfScript()) break;
      // The next statement is first read with a separate splitter, so text after the last
      // statement that holds no statement ends the loop without unpreparing the current one.
      const TKuraScriptStatement next = TKuraScriptSplitter(FText).Extract(FPosition, FParamCheck);
      if (next.IsEmpty) break;
      UnPrepare();
      // Extraction makes the next statement current and moves FPosition past it. Its parameters
      // are not rebuilt, so they are bound by position from FParams.
      ExtractFrom(FPosition);
      several = true;
    }
  } catch (...) {
    // The next run starts from the first statement again.
    if (FStatementFrom.Offset != 0) {
      UnPrepare();
      ResetScript();
    }
    throw;
  }
  // After a multi-statement run, the first statement is current again. The last statement's handle
  // and its cursor stay until the next run unprepares them.
  if (several) ResetScript();
}

// True when the statement is to be run again (OnQueryError said retry).
bool TKuraQuery::RunCurrentStatement(bool& transactionStarted) {
  try {
    // After a retry, or for each statement after the first, there is no prepared handle, so one is
    // made here.
    if (!Prepared()) PrepareCurrent();
    BindParams();
    ConnectEvents();
    if (BeforeExecute) BeforeExecute(*this);
    ExecuteCurrent(transactionStarted);
  } catch (const EAbort&) {
    RollbackScript(transactionStarted);
    throw;
  } catch (const std::exception& error) {
    if (!OnQueryError) {
      RollbackScript(transactionStarted);
      throw;
    }
    // If the handler leaves aaContinue, the error is dropped, AfterExecute still runs and the
    // script goes on to its next statement.
    TKuraErrorAction action = TKuraErrorAction::aaContinue;
    OnQueryError(*this, error, action);
    if (action == TKuraErrorAction::aaAbort) {
      RollbackScript(transactionStarted);
      // aaAbort rolls back as above and ends the run with EAbort instead of the original error.
      throw EAbort();
    }
    if (action == TKuraErrorAction::aaRetry) {
      // The handle is dropped so the retry prepares the statement afresh, with any parameter
      // values the handler changed.
      UnPrepare();
      return true;
    }
  }
  if (AfterExecute) AfterExecute(*this);
  return false;
}

void TKuraQuery::BindParams() {
  // Engine position i is bound from FParams position i. PrepareCurrent made sure there are at
  // least as many parameters as positions.
  for (size_t i = 0; i < FStmtHandle->ParametersCount(); ++i)
    FStmtHandle->SetParameterValue(i, TKuraParamPacker::Pack(FParams[int(i)]));
}

// Routes the statement's progress, log and data-lost callbacks to the
// events of its kind (see the header); the statement manager keeps them
// for this execution only.
void TKuraQuery::ConnectEvents() {
  TKuraSqlEvents& events = FStmtHandle->Events();
  // Callbacks left from the previous statement are cleared first.
  events = TKuraSqlEvents();
  switch (FStmtHandle->StatementType()) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
      if (OnQueryProgress) {
        events.OnProgress = [this](int percent) {
          bool abort = false;
          OnQueryProgress(*this, percent, abort);
          // A progress handler that sets abort stops the engine by throwing EKuraAbort from inside
          // its callback.
          if (abort) throw EKuraAbort();
        };
      }
      return;
    case skAlterTable:
      // Only ALTER TABLE and CREATE INDEX break out of the switch to reach the data-lost hook.
      // Every other case returns.
      events.OnProgress = Progress(OnAlterProgress);
      break;
    case skCreateIndex:
      events.OnProgress = Progress(OnIndexProgress);
      break;
    case skOptimizeTable:
      events.OnProgress = Progress(OnOptimizeProgress);
      return;
    case skExportTable:
      events.OnProgress = Progress(OnExportProgress);
      return;
    case skImportTable:
      events.OnProgress = Progress(OnImportProgress);
      return;
    case skVerifyTable:
      events.OnProgress = Progress(OnVerifyProgress);
      events.OnLog = Log(OnVerifyLog);
      return;
    case skRepairTable:
      events.OnProgress = Progress(OnRepairProgress);
      events.OnLog = Log(OnRepairLog);
      return;
    case skUpgradeTable:
      events.OnProgress = Progress(OnUpgradeProgress);
      events.OnLog = Log(OnUpgradeLog);
      return;
    default:
      return;
  }
  // ALTER TABLE and CREATE INDEX ask before dropping data.
  if (OnDataLost) events.OnDataLost = [this] { return OnDataLost(*this); };
}

std::function<void(int)> TKuraQuery::Progress(const TProgressEvent& event) {
  if (!event) return {};
  // The lambda refers to the event member itself, so it calls whatever handler that member holds
  // when the engine reports progress.
  return [this, &event](int percent) { event(*this, percent); };
}

// Engine texts are UTF-8.
std::function<void(const std::string&)> TKuraQuery::Log(const TLogEvent& event) {
  if (!event) return {};
  return [this, &event](const std::string& line) { event(*this, QString::fromUtf8(line)); };
}

void TKuraQuery::ExecuteCurrent(bool& transactionStarted) {
  FStmtHandle->ExecuteStatement(FGeneratePlan);
  // Row counts, times and plans add up over all statements of one script run.
  FRowsAffected += FStmtHandle->RowsAffected();
  FExecutionTime += FStmtHandle->ExecutionTime();
  if (FGeneratePlan) FPlan += QString::fromStdString(FStmtHandle->PlanText());
  const uint8_t kind = FStmtHandle->StatementType();
  // Tracks whether the script has opened a transaction it has not yet committed or rolled back,
  // for RollbackScript.
  if (kind == skStartTransaction) transactionStarted = true;
  if (kind == skCommit || kind == skRollback) transactionStarted = false;
}

void TKuraQuery::RollbackScript(bool transactionStarted) noexcept {
  if (!transactionStarted) return;
  try {
    // The statement that failed may have left no manager (and so no hold
    // on the database): reach the engine database through the component.
    TKuraDatabase* database = DBSession().FindDatabase(DatabaseName());
    TKuraDatabaseManager* handle = database != nullptr ? database->Handle() : nullptr;
    // The rollback happens only if the database is still in a transaction. Any error is swallowed
    // because this runs while another error is propagating.
    if (handle != nullptr && handle->InTransaction()) handle->RollbackTransaction();
  } catch (...) {
  }
}

// --- opening --------------------------------------------------------------

TKuraCursor* TKuraQuery::CreateHandle(std::unique_ptr<TKuraCursor>&) {
  // The flag is read and cleared in one step, so only the Open that directly follows ExecSQL
  // reuses the existing cursor.
  const bool existing = std::exchange(FUseExistingHandle, false);
  if (!existing) {
    if (FStatement.IsEmpty) DatabaseError(QString::fromUtf8(SKuraQueryMsg::NoSQLStatement));
    RunScript();
  }
  TKuraCursor* result = FStmtHandle ? FStmtHandle->ResultCursor() : nullptr;
  // A statement that yields no result cursor, such as an UPDATE, cannot be opened as a dataset.
  if (!result) DatabaseError(QString::fromUtf8(SKuraMsg::TableHandleError));
  SetDBFlag(dbfOpened, true);
  // The cursor is set back to its start so the dataset reads from the first row.
  result->SetToBegin();
  return result;
}

bool TKuraQuery::ResultIsLive() const {
  // A result counts as live only when a live result was requested, a result cursor exists and the
  // engine reports it live.
  return FRequestLive && FStmtHandle && FStmtHandle->ResultCursor() && FStmtHandle->ResultIsLive();
}

std::vector<TKuraDataSet::TColumnMapEntry> TKuraQuery::ColumnMap() const {
  std::vector<TColumnMapEntry> map;
  // A result that is not live gives an empty column map.
  if (!ResultIsLive()) return map;
  for (const TKuraResultColumn& column : FStmtHandle->ResultColumns()) {
    map.push_back({QString::fromStdString(column.Name), column.FieldNumber});
  }
  return map;
}

bool TKuraQuery::HandleWritable(const TKuraCursor& cursor) const {
  // A cursor is writable only when the result is live and the cursor itself is not read-only.
  return ResultIsLive() && !cursor.ReadOnly();
}

// The result goes with its statement manager.
void TKuraQuery::DestroyHandle() {
  // Releasing the statement manager also releases the result cursor it owns, before the base class
  // clears its handle.
  UnPrepare();
  TKuraDBDataSet::DestroyHandle();
}

}  // namespace kura
