/*
 * Creates the data folder, then reconnects the schedule database to it and creates and opens its
 * tables through one shared query object. Run sets the order, and UseFolderArgument and OpenTables
 * can each end the set-up early. Warn shows a warning and calls the termination callback, then
 * returns, so its caller carries on; Fail and ShowException only show a box over the given widget.
 */
#include "app/TTableSetup.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "app/TDataAccessComponents.h"
#include "app/TMessageDialog.h"
#include "app/TTableScripts.h"

namespace {

const char KCannotMakeFolder[] = "ディレクトリーを作成できませんでした。";
const char KCannotMakeArgument[] = "が作成できませんでした。";
const char KDiaryFailed[] = "JPDiaryテーブルが作成できませんでした。";
const char KToDoFailed[] = "ToDoListテーブルが作成できませんでした。";
const char KCannotConnect[] =
    "データベースへ接続できませんでした。\r\n"
    "有効なデータベースファイルをフォルダーに保存してください。";

}  // namespace

TTableSetup::TTableSetup(TDataAccessComponents& data, QWidget* messageParent,
                         TTerminationRequest terminate)
    : FData(data), FMessageParent(messageParent), FTerminate(std::move(terminate)) {}

QString TTableSetup::DefaultDataFolder() {
  return QDir::homePath() + QStringLiteral("/Documents/Torivelle/Table");
}

QString TTableSetup::DefaultProductFolder() {
  return QDir::homePath() + QStringLiteral("/Documents/Torivelle");
}

bool TTableSetup::MakeFolder(const QString& path) {
  // An existing directory returns at once; after mkpath the isDir recheck makes a plain file at
  // that path count as failure.
  if (QFileInfo(path).isDir()) return true;
  return QDir().mkpath(path) && QFileInfo(path).isDir();
}

void TTableSetup::Run(const QString& folderArgument) {
  FDataFolder = DefaultDataFolder();
  FProductFolder = DefaultProductFolder();
  // The warning requests termination, but the set-up carries on with this folder.
  if (!MakeFolder(FDataFolder)) Warn(FDataFolder + QString::fromUtf8(KCannotMakeFolder));
  // An empty argument keeps the default folder; a false result skips OpenTables, so the database
  // is never touched.
  if (!folderArgument.isEmpty() && !UseFolderArgument(folderArgument)) return;
  OpenTables();
}

// False when the set-up is to be abandoned.
bool TTableSetup::UseFolderArgument(const QString& argument) {
  try {
    if (!MakeFolder(argument)) Warn(argument + QString::fromUtf8(KCannotMakeFolder));
    // Taken even after a failed MakeFolder, because Warn returns.
    FDataFolder = argument;
    return true;
  } catch (const std::exception& error) {
    ShowException(error);
    Fail(argument + QString::fromUtf8(KCannotMakeArgument));
    return false;
  }
}

void TTableSetup::OpenTables() {
  try {
    // The directory is changed only while disconnected, and the connection then reopens on it.
    FData.KuraDbSchedule.SetConnected(false);
    FData.KuraDbSchedule.SetDirectory(FDataFolder);
    FData.KuraDbSchedule.SetConnected(true);
    ExecuteScript(TTableScripts::Appointments());
    FData.EventsTable.Open();
    // Creation runs only for a table that is not open; a failed diary text returns before the task
    // table is tried.
    if (!FData.DBTableDiary.Active()) {
      if (!RunCreation(TTableScripts::Diary(), KDiaryFailed)) return;
      FData.DBTableDiary.Open();
    }
    if (!FData.DBTableToDo.Active()) {
      if (!RunCreation(TTableScripts::Tasks(), KToDoFailed)) return;
      FData.DBTableToDo.Open();
    }
  } catch (const std::exception&) {
    // Reached for failures outside RunCreation, which catches its own: connecting, the
    // appointments text and each table Open.
    Warn(QString::fromUtf8(KCannotConnect));
  }
}

// Runs a creation text whose failure has its own message; false (with
// the message shown) when it failed.
bool TTableSetup::RunCreation(const QString& script, const char* failure) {
  try {
    ExecuteScript(script);
    return true;
  } catch (const std::exception& error) {
    ShowException(error);
    Fail(QString::fromUtf8(failure));
    return false;
  }
}

void TTableSetup::ExecuteScript(const QString& script) {
  // Closing first lets the one query object take each new text in turn.
  FData.QueryMakeTable.Close();
  FData.QueryMakeTable.SetSQLText(script);
  FData.QueryMakeTable.ExecSQL();
}

// A warning box (OK), then a termination request.
void TTableSetup::Warn(const QString& text) {
  TMessageDialog::Show(FMessageParent, TMessageKind::Warning, text, TMessageButtons::Ok);
  if (FTerminate) FTerminate();
}

void TTableSetup::Fail(const QString& text) {
  TMessageDialog::Show(FMessageParent, TMessageKind::Error, text, TMessageButtons::Ok);
}

// The exception's own message in a plain box.
void TTableSetup::ShowException(const std::exception& error) {
  TMessageDialog::Show(FMessageParent, TMessageKind::Information, QString::fromUtf8(error.what()),
                       TMessageButtons::Ok);
}
