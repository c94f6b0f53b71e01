// TTableSetup: the data folder and the table set-up the main window runs
// (DBTablesOpen) the first time the date navigator changes its selection
// while the database is disconnected.
//
// Order:
//   1. data folder := $HOME/Documents/Torivelle/Table, product folder :=
//      $HOME/Documents/Torivelle (never replaced).
//   2. The default data folder is created with its parents; if that fails:
//      path + "ディレクトリーを作成できませんでした。" (warning) and a
//      termination request; the set-up goes on.
//   3. A non-empty folder argument is created the same way (same message
//      with the argument, termination requested, the folder still used) and
//      becomes the data folder unchanged. An exception here shows its
//      message, then argument + "が作成できませんでした。" (error), and the
//      set-up is abandoned with the database disconnected.
//   4. In one protected block: disconnect, set the directory, connect; run
//      the appointments text and open EventsTable; unless open, run the
//      diary text and open DBTableDiary, then the task text and
//      DBTableToDo. A failure of the diary or task text shows the
//      exception's message and "JPDiaryテーブルが作成できませんでした。" /
//      "ToDoListテーブルが作成できませんでした。" (error) and abandons the
//      set-up.
//   5. Any other failure in 4 shows "データベースへ接続できませんでした。"
//      CR LF "有効なデータベースファイルをフォルダーに保存してください。"
//      (warning) and requests termination.
//
// A termination request does not stop the set-up; the program ends when
// its message loop takes the request.
#pragma once

#include <QString>
#include <functional>

class QWidget;
class TDataAccessComponents;

class TTableSetup {
 public:
  using TTerminationRequest = std::function<void()>;

  // `terminate` is called for each termination request.
  TTableSetup(TDataAccessComponents& data, QWidget* messageParent, TTerminationRequest terminate);

  void Run(const QString& folderArgument);

  const QString& DataFolder() const { return FDataFolder; }
  const QString& ProductFolder() const { return FProductFolder; }

  static QString DefaultDataFolder();
  static QString DefaultProductFolder();
  // Makes `path` with every missing parent; true when it exists afterwards.
  static bool MakeFolder(const QString& path);

 private:
  bool UseFolderArgument(const QString& argument);
  void OpenTables();
  bool RunCreation(const QString& script, const char* failure);
  void ExecuteScript(const QString& script);
  void Warn(const QString& text);
  void Fail(const QString& text);
  void ShowException(const std::exception& error);

  TDataAccessComponents& FData;
  QWidget* FMessageParent;
  TTerminationRequest FTerminate;
  QString FDataFolder;
  QString FProductFolder;
};
