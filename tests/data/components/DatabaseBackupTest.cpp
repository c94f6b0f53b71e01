// Backup, BackupInfo and Restore through the database component: tables
// with blobs and Japanese text backed up and restored into an empty folder
// come back byte for byte, the events carry the steps and log lines, and a
// truncated backup fails without touching the tables it would replace.
#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestField.h"

namespace kura {
namespace {

namespace fs = std::filesystem;
using test::DatabaseErrorOf;
using test::Field;

// Every file of a folder but the lock file, by name.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  // Builds a map from file name to the file's whole contents. Comparing two such maps with
  // EXPECT_EQ therefore checks that both folders hold the same file names with byte-identical
  // contents. The lock file is skipped, so two connected folders are compared by their other files
  // only.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "kura.lck") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The stream is opened in binary mode and read whole through istreambuf_iterator, so every
    // byte is kept as stored.
    files[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

// One session holds two databases, each in its own temporary folder. The backup file goes to a
// third folder, Spare, so it never shows up when FolderFiles compares the source and target
// folders.
class DatabaseBackupTest : public ::testing::Test {
 protected:
  // Both databases name the same session, so they need different database names.
  DatabaseBackupTest() {
    Session.SetSessionName("ScheDBSession");
    Session.SetForceBufferFlush(true);
    Source.SetSessionName("ScheDBSession");
    Source.SetDatabaseName("ScheduleDB");
    Source.SetDirectory(QString::fromStdString(SourceDir.Path().string()));
    Target.SetSessionName("ScheDBSession");
    Target.SetDatabaseName("Restored");
    Target.SetDirectory(QString::fromStdString(TargetDir.Path().string()));
  }

  // Creates a table of three fields with a unique primary key on field 1, then appends records
  // with codes 1 to `records`. Record n gets the title `text` followed by n, and a memo of 700*n
  // copies of one letter. For example, code 3 gives 2100 copies of 'd', and code 26 wraps back to
  // 'a'.
  void MakeTable(TKuraDatabase& database, const std::string& name, int records,
                 const std::string& text) {
    TKuraTableCreateParams params;
    params.Fields = {Field("Code", dtInteger), Field("Title", dtString, 40),
                     Field("Memo", dtBlob, 0, sbMemo)};
    // Field numbers count from 1 here, as in the PutField calls below.
    params.Primary.KeyFieldCount = 1;
    params.Primary.KeyFields[0] = 1;
    params.Primary.KeyUnique = true;
    database.Handle()->CreateTable(name, params);
    TKuraCursor cursor(*database.Handle(), name);
    cursor.OpenCursor();
    for (int code = 1; code <= records; ++code) {
      // Each record starts from a fresh buffer cleared by InitRecord before any field is put into
      // it.
      std::vector<uint8_t> record = cursor.NewRecordBuffer();
      cursor.InitRecord(record);
      cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
      cursor.Fields().PutField(record, 2, TKuraValue::String(text + std::to_string(code)));
      const std::string memo(700 * code, char('a' + code % 26));
      // The blob field is opened on this record buffer, then the whole memo is written from offset
      // 0, and only then is the record appended.
      cursor.OpenBlob(3, record, 2);
      cursor.PutBlob(3, record, 0, {reinterpret_cast<const uint8_t*>(memo.data()), memo.size()});
      cursor.AppendRecord(record);
    }
    cursor.CloseCursor();
  }

  QString BackupFile() const {
    return QString::fromStdString((Spare.Path() / "nightly.kbk").string());
  }

  // Members are destroyed in reverse order. The databases go first, then the session, and the
  // folders last, so no folder vanishes while a database still has it open.
  test::TempDir SourceDir, TargetDir, Spare;
  TKuraSession Session;
  TKuraDatabase Source, Target;
};

TEST_F(DatabaseBackupTest, BackupRestoredIntoAnEmptyFolderGivesIdenticalTables) {
  Source.Open();
  // The third table is created but left out of the backup list, so its files must be missing after
  // the restore.
  MakeTable(Source, "diary", 40, "晴れのち雨・");
  MakeTable(Source, "todolist", 5, "買い物");
  MakeTable(Source, "left_out", 2, "x");
  QStringList log, steps;
  Source.OnBackupLog = [&](TKuraDatabase& sender, const QString& line) {
    EXPECT_EQ(&sender, &Source);
    log << line;
  };
  // Each step is recorded as "name percent". The checks below expect separate data and BLOB steps
  // per table, each reaching 100.
  Source.OnBackupProgress = [&](TKuraDatabase&, const QString& step, double percent) {
    steps << QString("%1 %2").arg(step).arg(percent);
  };
  // Two seconds on either side give the time stored in the backup a margin against clock rounding.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  ASSERT_TRUE(Source.Backup(BackupFile(), "夜間の控え", {"diary", "todolist"}, 6))
      << Source.LastBackupError().toStdString();
  EXPECT_FALSE(log.isEmpty());
  EXPECT_TRUE(steps.contains("diary (data) 100")) << steps.join(" | ").toStdString();
  EXPECT_TRUE(steps.contains("todolist (BLOBs) 100")) << steps.join(" | ").toStdString();

  // Both outputs are filled with stale values first. The size check of 2 then shows that
  // BackupInfo replaces the list instead of adding to it.
  QString description = "old";
  QStringList tables = {"stale"};
  QDateTime when;
  ASSERT_TRUE(Source.BackupInfo(BackupFile(), description, tables, when));
  EXPECT_EQ(description, "夜間の控え");
  EXPECT_EQ(tables.size(), 2);
  EXPECT_TRUE(tables[0].startsWith("diary")) << tables[0].toStdString();
  EXPECT_TRUE(when >= before && when <= QDateTime::currentDateTime().addSecs(2))
      << when.toString().toStdString();

  Target.Open();
  QStringList restoreLog;
  Target.OnRestoreLog = [&](TKuraDatabase&, const QString& line) { restoreLog << line; };
  // The table list is given in a different case than the table was created with, yet the restored
  // files must still match.
  ASSERT_TRUE(Target.Restore(BackupFile(), {"diary", "TODOLIST"}))
      << Target.LastBackupError().toStdString();
  EXPECT_FALSE(restoreLog.isEmpty());
  std::map<std::string, std::string> expected = FolderFiles(SourceDir.Path());
  // The restored folder must equal the source folder exactly, minus the files of the table that
  // was not backed up.
  std::erase_if(expected, [](const auto& file) { return file.first.starts_with("left_out"); });
  EXPECT_EQ(FolderFiles(TargetDir.Path()), expected);

  // The record count is read back through an engine cursor on the restored database.
  TKuraCursor diary(*Target.Handle(), "diary");
  diary.OpenCursor();
  EXPECT_EQ(diary.GetRecordCount(), 40);
}

TEST_F(DatabaseBackupTest, ATruncatedBackupFailsAndLeavesTheTables) {
  Source.Open();
  MakeTable(Source, "diary", 30, "日記");
  ASSERT_TRUE(Source.Backup(BackupFile(), "", {"diary"}, 0));
  const auto size = fs::file_size(BackupFile().toStdString());

  Target.Open();
  // The target gets its own, smaller "diary" with other text. Its files are captured as a snapshot
  // before any restore is tried.
  MakeTable(Target, "diary", 3, "今の内容");
  const std::map<std::string, std::string> tablesBefore = FolderFiles(TargetDir.Path());
  // The cuts leave the backup one byte short, half its size, and 20 bytes long; a 1000-byte backup
  // would give 999, 500 and 20. The uintmax_t cast makes the three values one type, matching what
  // file_size returns.
  for (const auto cut : {size - 1, size / 2, uintmax_t(20)}) {
    SCOPED_TRACE(cut);
    const fs::path truncated = Spare.Path() / "truncated.kbk";
    // Each pass copies the full backup afresh, overwriting the last truncated copy, and then
    // shrinks it to the cut.
    fs::copy_file(BackupFile().toStdString(), truncated, fs::copy_options::overwrite_existing);
    fs::resize_file(truncated, cut);
    QStringList log;
    // The handler is replaced on each pass, so `log` holds only this pass's lines and its last
    // line must be the error.
    Target.OnRestoreLog = [&](TKuraDatabase&, const QString& line) { log << line; };
    EXPECT_FALSE(Target.Restore(QString::fromStdString(truncated.string()), {"diary"}));
    EXPECT_FALSE(Target.LastBackupError().isEmpty());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith("Error during restore of database "))
        << log.last().toStdString();
    // After every failed restore the target folder must be byte-identical to the snapshot. The
    // cursor after the loop confirms that the three original records remain.
    EXPECT_EQ(FolderFiles(TargetDir.Path()), tablesBefore);
  }
  TKuraCursor diary(*Target.Handle(), "diary");
  diary.OpenCursor();
  EXPECT_EQ(diary.GetRecordCount(), 3);
}

TEST_F(DatabaseBackupTest, FailuresAreFalseResultsAndAClosedDatabaseRaises) {
  QString description;
  QStringList tables;
  QDateTime when;
  const QString closed = "Cannot perform this operation on a closed database";
  // Before Open, each of the three calls raises EDatabaseError with the closed-database message
  // instead of returning false.
  EXPECT_EQ(DatabaseErrorOf([&] { Source.Backup(BackupFile(), "", {}, 6); }), closed);
  EXPECT_EQ(DatabaseErrorOf([&] { Source.BackupInfo(BackupFile(), description, tables, when); }),
            closed);
  EXPECT_EQ(DatabaseErrorOf([&] { Source.Restore(BackupFile(), {}); }), closed);

  Source.Open();
  // The temporary ofstream is flushed and closed at the end of this statement, so the 64-byte file
  // is complete before BackupInfo reads it.
  std::ofstream(BackupFile().toStdString(), std::ios::binary) << std::string(64, 'z');
  tables = {"stale"};
  EXPECT_FALSE(Source.BackupInfo(BackupFile(), description, tables, when));
  EXPECT_TRUE(tables.isEmpty());
  EXPECT_FALSE(Source.LastBackupError().isEmpty());
  // A table that does not exist: no backup file is left behind.
  const QString missing = QString::fromStdString((Spare.Path() / "missing.kbk").string());
  // A backup naming a table that does not exist returns false, and the check below shows no file
  // was created.
  EXPECT_FALSE(Source.Backup(missing, "", {"nosuchtable"}, 6));
  EXPECT_FALSE(fs::exists(missing.toStdString()));
}

}  // namespace
}  // namespace kura
