// TKuraQuery: the query component. It runs SQL statements and scripts on
// its database through the engine's statement manager.
//
// SQL holds the text as lines; the script is the lines joined with CR LF.
// A script is cut into statements by TKuraScriptSplitter (';' outside
// quotes, brackets and comments; ":name" parameters become '?'), and each
// statement is prepared with the line and column where it starts, so an
// engine error names a position in the whole script.
//
// Script state: FPosition is where the next extraction starts, FStatement
// the statement extracted last (its text, start line and column, the
// parameters found). Changing SQL closes and unprepares the query, puts the
// position back to the start, extracts the first statement and rebuilds
// Params from its named parameters, keeping the values of names that
// remain. Setting an identical text does nothing.
//
// ExecSQL (the query closed): every statement in turn is prepared, gets
// the parameter values (TKuraParamPacker; parameter i goes to the i-th
// '?'), fires BeforeExecute, runs, adds its rows affected and execution
// time to the totals and fires AfterExecute. A failure ends the script
// unless OnQueryError says otherwise (continue with the next statement,
// retry the same one, or abort silently); ending on a failure rolls back a
// transaction this script started. The run stops at the end of the text or
// at a statement that is only blanks and comments. Afterwards the position
// is back at the first statement, whose manager stays prepared when it was
// the only one.
//
// Open runs the script the same way; the last statement must leave a
// result cursor, else "Error creating table handle". The dataset then reads
// that cursor, which stays the statement manager's: its fields are the
// result's columns, and its rows are read-only unless a live result was
// asked for (RequestLive) and the statement made the result live: the
// source table's own cursor, whose fields are then the select list's
// columns under their result names (the statement's column map), and
// whose edits change the table. ExecSQL whose last statement leaves a
// result opens the dataset on it in the same way. Closing the dataset
// releases the statement manager, and with it the result.
//
// The database is held (reason dbfPrepared) while a statement manager
// exists.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "data/components/TKuraDBDataSet.h"
#include "data/framework/TParams.h"
#include "engine/expr/TKuraScriptSplitter.h"

class QObject;

namespace kura {

class TKuraStatementManager;

enum class TKuraErrorAction { aaAbort, aaRetry, aaContinue };

class TKuraQuery : public TKuraDBDataSet {
 public:
  using TNotifyEvent = std::function<void(TKuraQuery&)>;
  using TQueryErrorEvent =
      std::function<void(TKuraQuery&, const std::exception& error, TKuraErrorAction& action)>;

  explicit TKuraQuery(QObject* owner = nullptr);
  ~TKuraQuery() override;

  // --- statement text
  const QStringList& SQL() const { return FSQL; }
  void SetSQL(const QStringList& lines);
  // Splits at CR LF, CR or LF.
  void SetSQLText(const QString& text);
  QString SQLText() const { return FSQL.join(QStringLiteral("\r\n")); }
  // The statement extracted last (the first one after a change of SQL).
  QString CurrentStatement() const { return QString::fromUtf8(FStatement.Text); }

  // --- parameters
  TParams& Params() { return FParams; }
  int ParamCount() const { return FParams.Count(); }
  TParam& ParamByName(const QString& name) const { return FParams.ParamByName(name); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }

  // --- running
  bool Prepared() const { return FStmtHandle != nullptr; }
  void SetPrepared(bool value) { value ? Prepare() : UnPrepare(); }
  void Prepare();
  void UnPrepare() noexcept;
  void ExecSQL();
  int64_t RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool value) { FRequestLive = value; }
  int32_t MaxRowCount() const { return FMaxRowCount; }
  void SetMaxRowCount(int32_t value) { FMaxRowCount = value; }
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool value) { FGeneratePlan = value; }
  const QString& Plan() const { return FPlan; }
  // Whether the open result's rows can be changed (see above).
  bool ResultIsLive() const;
  // Of the prepared statement (0 / empty when unprepared).
  uint8_t SQLStatementType() const;
  QString TableName() const;

  TNotifyEvent OnSQLChanged, BeforeExecute, AfterExecute;
  TQueryErrorEvent OnQueryError;

  // Events of the statement being run, connected per statement kind:
  //   SELECT, INSERT, UPDATE, DELETE  OnQueryProgress (abort = true stops
  //                                   the statement; not an error)
  //   ALTER TABLE                     OnAlterProgress, OnDataLost
  //   CREATE INDEX                    OnIndexProgress, OnDataLost
  //   OPTIMIZE TABLE                  OnOptimizeProgress
  //   EXPORT / IMPORT TABLE           OnExportProgress / OnImportProgress
  //   VERIFY / REPAIR / UPGRADE TABLE On...Progress and On...Log
  // Other kinds fire none. OnDataLost answers whether data that no longer
  // fits may be dropped (no handler: the statement stops).
  using TQueryProgressEvent = std::function<void(TKuraQuery&, int percentDone, bool& abort)>;
  using TProgressEvent = std::function<void(TKuraQuery&, int percentDone)>;
  using TLogEvent = std::function<void(TKuraQuery&, const QString& message)>;
  using TDataLostEvent = std::function<bool(TKuraQuery&)>;
  TQueryProgressEvent OnQueryProgress;
  TProgressEvent OnAlterProgress, OnIndexProgress, OnOptimizeProgress, OnExportProgress,
      OnImportProgress, OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

 protected:
  TKuraCursor* CreateHandle(std::unique_ptr<TKuraCursor>& owned) override;
  bool HandleWritable(const TKuraCursor& cursor) const override;
  void DestroyHandle() override;
  std::vector<TColumnMapEntry> ColumnMap() const override;

 private:
  void SQLChanged();
  void RebuildParams();
  void ExtractFrom(const TKuraScriptPosition& from);
  void ResetScript();
  bool AtEndOfScript() const;
  void RunScript();
  bool RunCurrentStatement(bool& transactionStarted);
  void PrepareCurrent();
  void BindParams();
  void ExecuteCurrent(bool& transactionStarted);
  void ConnectEvents();
  std::function<void(int)> Progress(const TProgressEvent& event);
  std::function<void(const std::string&)> Log(const TLogEvent& event);
  void RollbackScript(bool transactionStarted) noexcept;
  void ReleaseStatement() noexcept;

  QStringList FSQL;
  std::string FText;  // the script as UTF-8
  TKuraScriptPosition FPosition;
  TKuraScriptPosition FStatementFrom;  // where FStatement starts
  TKuraScriptStatement FStatement;
  TParams FParams;
  bool FParamCheck = true;
  std::unique_ptr<TKuraStatementManager> FStmtHandle;
  bool FUseExistingHandle = false;  // open on the result ExecSQL left
  bool FRequestLive = false;
  int32_t FMaxRowCount = -1;
  bool FGeneratePlan = false;
  QString FPlan;
  int64_t FRowsAffected = 0;
  double FExecutionTime = 0;
};

}  // namespace kura
