// The table component's maintenance operations on a table holding Japanese
// text, memos and binary blobs: indexes added and removed, copies and
// restructures that keep every record, optimisation, verification of a
// damaged index and its repair, upgrade, and the table properties.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/data/tabledefs/TableDefsFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;
using F = TFieldType;

// With Score set to i % 20, the 60 rows give each of the 20 scores exactly three records.
constexpr int kRows = 60;

// A snapshot of one record, compared whole by the defaulted operator==, so the title, memo text
// and blob bytes must all match.
struct TRow {
  int32_t ID = 0;
  QString Title;
  int Score = 0;
  QString Body;
  QByteArray Pic;
  bool operator==(const TRow&) const = default;
};

// gtest prints a mismatching row with this, showing only ID, Title and Score and leaving out the
// long memo and blob.
void PrintTo(const TRow& row, std::ostream* out) {
  *out << row.ID << " " << row.Title.toStdString() << " " << row.Score;
}

class TableMaintenanceOpsTest : public test::TableDefsFixture {
 protected:
  // Gives each test a closed table of 60 records with an auto-increment key, a 60-character title,
  // a duplicated Score indexed by ByScore, a memo and a blob.
  TableMaintenanceOpsTest() {
    TKuraFieldDefs& defs = Table.FieldDefs();
    defs.Add("ID", F::ftAutoInc);
    defs.Add("Title", F::ftString, 60);
    defs.Add("Score", F::ftInteger);
    defs.Add("Body", F::ftMemo);
    defs.Add("Pic", F::ftBlob);
    Table.IndexDefs().Add("ByScore", "Score");
    Table.CreateTable();
    Table.Open();
    for (int i = 0; i < kRows; ++i) {
      Table.Append();
      Table.FieldByName(u"Title").SetAsString(QStringLiteral("日記%1「予定」").arg(i));
      Table.FieldByName(u"Score").SetAsInteger(i % 20);  // duplicates
      // Memo lengths run from 300 to 359 characters, one length per row.
      Table.FieldByName(u"Body").SetAsString(QString(300 + i, QChar(u'字')));
      // Blob sizes grow by 37 bytes per row, from 1000 up to 1000 + 59*37 = 3183, and each byte is
      // (b*7 + i) & 0xFF, so every row's bytes differ.
      QByteArray pic(1000 + i * 37, '\0');
      for (qsizetype b = 0; b < pic.size(); ++b) pic[b] = char((b * 7 + i) & 0xFF);
      Table.FieldByName(u"Pic").SetAsVariant(pic);
      Table.Post();
    }
    // These are the reference contents that each test compares against after its maintenance step.
    Original = Rows(Table);
    Table.Close();
  }

  // Every record in primary (record ID) order.
  static std::vector<TRow> Rows(TKuraTable& table) {
    // Restores the caller's open or closed state, so Rows can also read a table that must stay
    // closed for the next maintenance call.
    const bool wasActive = table.Active();
    if (!wasActive) table.Open();
    std::vector<TRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      TRow row;
      row.ID = table.FieldByName(u"ID").AsInteger();
      row.Title = table.FieldByName(u"Title").AsString();
      row.Score = table.FieldByName(u"Score").AsInteger();
      row.Body = table.FieldByName(u"Body").AsString();
      row.Pic = table.FieldByName(u"Pic").AsVariant().toByteArray();
      rows.push_back(row);
    }
    if (!wasActive) table.Close();
    return rows;
  }

  // Re-reads the index definitions from the table and renders each one as "Name:Fields". The
  // primary index has an empty name, which gives ":ID".
  QStringList IndexNames() {
    QStringList names;
    Table.UpdateIndexDefs();
    for (const auto& def : Table.IndexDefs()) names << def->Name() + ":" + def->Fields();
    return names;
  }

  std::vector<TRow> Original;
};

// With three records per score, a unique index on Score is a key violation unless OnDataLost
// agrees to give up records.
TEST_F(TableMaintenanceOpsTest, UniqueIndexOverDuplicatesFailsAndChangesNothing) {
  const QStringList before = IndexNames();
  // No OnDataLost handler is set here, so the failure leaves the definitions and data as they
  // were.
  EXPECT_EQ(test::CodeOf([&] { Table.AddIndex("UniqueScore", "Score", ixUnique); }), KURA_KEYVIOL);
  // Asked, and told to stop: the same.
  QStringList causes;
  // A handler that returns false is still consulted, which fills causes, and the outcome is the
  // same as having no handler.
  Table.OnDataLost = [&](TKuraTable&, const QString& cause) {
    causes << cause;
    return false;
  };
  EXPECT_EQ(test::CodeOf([&] { Table.AddIndex("UniqueScore", "Score", ixUnique); }), KURA_KEYVIOL);
  EXPECT_FALSE(causes.isEmpty());
  EXPECT_EQ(IndexNames(), before);
  EXPECT_EQ(Rows(Table), Original);
  EXPECT_TRUE(Table.VerifyTable());

  // Told to go on: the colliding records are given up.
  Table.OnDataLost = [](TKuraTable&, const QString&) { return true; };
  Table.AddIndex("UniqueScore", "Score", ixUnique);
  EXPECT_TRUE(IndexNames().contains("UniqueScore:Score"));
  const std::vector<TRow> kept = Rows(Table);
  // 60 records over 20 scores leave one record per score, 20 in all.
  ASSERT_EQ(kept.size(), 20u);
  std::vector<int> scores;
  for (const TRow& row : kept) scores.push_back(row.Score);
  std::sort(scores.begin(), scores.end());
  // On the sorted scores, std::unique returns end only when no two neighbours are equal, which
  // proves the kept scores are distinct.
  EXPECT_EQ(std::unique(scores.begin(), scores.end()), scores.end());
  EXPECT_TRUE(Table.VerifyTable());
}

TEST_F(TableMaintenanceOpsTest, AddedIndexesOrderTheRowsAndReportProgress) {
  std::vector<int> progress;
  Table.OnIndexProgress = [&](TKuraTable&, int percent) { progress.push_back(percent); };
  // Descending without descending fields: every field descends.
  Table.AddIndex("Newest", "Score;Title", ixDescending);
  ASSERT_FALSE(progress.empty());
  // The last reported percentage is 100 once the build completes.
  EXPECT_EQ(progress.back(), 100);
  Table.UpdateIndexDefs();
  const TKuraIndexDef* newest = Table.IndexDefs().Find(u"Newest");
  ASSERT_NE(newest, nullptr);
  // ixDescending given without a descending field list marks both key fields descending.
  EXPECT_EQ(newest->DescFields(), "Score;Title");
  Table.SetIndexName("Newest");
  Table.Open();
  // Scores of 19 belong to rows 19, 39 and 59. The descending title order puts "日記59「予定」" ahead of
  // the "39" and "19" titles, so it comes first.
  EXPECT_EQ(Table.FieldByName(u"Score").AsInteger(), 19);
  EXPECT_EQ(Table.FieldByName(u"Title").AsString(), QStringLiteral("日記59「予定」"));
  // Index changes need the table closed.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.AddIndex("Late", "Score"); }),
            "Cannot perform this operation on an open dataset");
  Table.Close();
  // Clears the index name so later opens go back to record order, which Rows and Original assume.
  Table.SetIndexName({});

  Table.AddIndex("", "ID", ixPrimary);
  // The new primary index is listed ahead of ByScore.
  EXPECT_EQ(IndexNames().first(), ":ID");
  EXPECT_EQ(DatabaseErrorOf([&] { Table.AddIndex("", "Title", ixPrimary); }),
            "Only one primary index allowed per table");
  // A field that is not in the table is refused with the engine's Japanese message naming that
  // field.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.AddIndex("ByNothing", "Nothing"); }),
            "項目 'Nothing' が見つかりません");
  // Adding indexes, even after refusals, leaves every record as it was.
  EXPECT_EQ(Rows(Table), Original);
}

TEST_F(TableMaintenanceOpsTest, DeletingIndexesKeepsTheData) {
  Table.AddIndex("", "ID", ixPrimary);
  Table.AddIndex("ByTitle", "Title", ixCaseInsensitive);
  Table.DeleteIndex("ByScore");
  EXPECT_EQ(IndexNames(), (QStringList{":ID", "ByTitle:Title"}));
  // Deleting an index that is already gone gives the invalid index name code.
  EXPECT_EQ(test::CodeOf([&] { Table.DeleteIndex("ByScore"); }), KURA_INVALIDINDEXNAME);
  Table.DeleteAllIndexes();
  // With every index deleted, only the ":RecordID" entry is still listed.
  EXPECT_EQ(IndexNames(), (QStringList{":RecordID"}));
  EXPECT_EQ(Rows(Table), Original);
  EXPECT_TRUE(Table.VerifyTable());
}

TEST_F(TableMaintenanceOpsTest, CopiesKeepEveryRecordAndTheDefinition) {
  std::vector<int> progress;
  Table.OnCopyProgress = [&](TKuraTable&, int percent) { progress.push_back(percent); };
  // An empty folder argument copies into the table's own database, which is where the "copy"
  // component below finds it.
  Table.CopyTable({}, "copy");
  EXPECT_FALSE(progress.empty());
  const std::filesystem::path elsewhere = Dir.Path() / "other";
  std::filesystem::create_directory(elsewhere);
  Table.CopyTable(QString::fromStdString(elsewhere.string()), "copy");
  // Copying onto an existing name fails unless the third argument is true, in which case the copy
  // overwrites it.
  EXPECT_EQ(test::CodeOf([&] { Table.CopyTable({}, "copy"); }), KURA_TABLEEXISTS);
  Table.CopyTable({}, "copy", true);

  TKuraTable copy;
  Bind(copy, "copy");
  EXPECT_EQ(Rows(copy), Original);
  copy.UpdateIndexDefs();
  // The copy carries the index definitions as well as the records.
  EXPECT_NE(copy.IndexDefs().Find(u"ByScore"), nullptr);
  TKuraTable other;
  Bind(other, "copy");
  // A folder path given as the database name reaches the copy made in "other".
  other.SetDatabaseName(QString::fromStdString(elsewhere.string()));
  EXPECT_EQ(Rows(other), Original);

  // From the open table only when it is held exclusively.
  Table.Open();
  // An open table that is shared cannot be copied and gives the need-exclusive-access code.
  EXPECT_EQ(test::CodeOf([&] { Table.CopyTable({}, "copy2"); }), KURA_NEEDEXCLACCESS);
  Table.Close();
  // Exclusive is set while the table is closed, before it is opened again.
  Table.SetExclusive(true);
  Table.Open();
  Table.CopyTable({}, "copy2");
  Table.Close();
  TKuraTable copy2;
  Bind(copy2, "copy2");
  EXPECT_EQ(Rows(copy2), Original);
}

TEST_F(TableMaintenanceOpsTest, AlterTableKeepsEveryRecordAcrossChangedDefinitions) {
  // Loads the stored definitions so they can be edited in place before AlterTable.
  Table.UpdateFieldDefs();
  Table.FieldDefs().Find(u"Title")->SetSize(120);
  Table.FieldDefs().Find(u"Score")->SetName(QStringLiteral("点数"));
  Table.FieldDefs().Add("Extra", F::ftDate);
  // ByScore is pointed at the renamed field, because the old name Score no longer exists after the
  // rename.
  Table.IndexDefs().Find(u"ByScore")->SetFields(QStringLiteral("点数"));
  Table.IndexDefs().Add("ByTitle", "Title");
  std::vector<int> progress;
  Table.OnAlterProgress = [&](TKuraTable&, int percent) { progress.push_back(percent); };
  TKuraTableSettings settings = Table.TableSettings();
  settings.Description = QStringLiteral("変更後");
  Table.AlterTable(settings, true);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // The five original fields plus Extra.
  EXPECT_EQ(Table.FieldDefs().Count(), 6);
  EXPECT_EQ(Table.FieldDefs().Find(u"Title")->Size(), 120);
  EXPECT_EQ(Table.Description(), QStringLiteral("変更後"));
  EXPECT_NE(Table.IndexDefs().Find(u"ByTitle"), nullptr);

  Table.Open();
  std::vector<TRow> rows;
  for (Table.First(); !Table.Eof(); Table.Next()) {
    TRow row;
    row.ID = Table.FieldByName(u"ID").AsInteger();
    row.Title = Table.FieldByName(u"Title").AsString();
    // Scores are read under the new name, and they must equal the originals, so the rename kept
    // the data.
    row.Score = Table.FieldByName(u"点数").AsInteger();
    row.Body = Table.FieldByName(u"Body").AsString();
    row.Pic = Table.FieldByName(u"Pic").AsVariant().toByteArray();
    // The added date field is null in every existing record.
    EXPECT_TRUE(Table.FieldByName(u"Extra").IsNull());
    rows.push_back(row);
  }
  Table.Close();
  EXPECT_EQ(rows, Original);
  EXPECT_TRUE(Table.VerifyTable());
}

// Definitions rebuilt from scratch: each takes the values of the field its
// FieldNo names, not of the field at its position.
TEST_F(TableMaintenanceOpsTest, AlterMapsFieldsByFieldNumberNotPosition) {
  Table.UpdateFieldDefs();
  // The field numbers of the existing fields are read before the definitions are cleared, so the
  // rebuilt definitions can point back at them.
  const int body = Table.FieldDefs().Find(u"Body")->FieldNo();
  const int pic = Table.FieldDefs().Find(u"Pic")->FieldNo();
  Table.FieldDefs().Clear();
  Table.FieldDefs().Add("ID", F::ftAutoInc);
  Table.FieldDefs().Add("Pic", F::ftBlob).SetFieldNo(pic);
  Table.FieldDefs().Add("Body", F::ftMemo).SetFieldNo(body);
  // FieldNo 2 is Title's place in the original definition order (ID, Title, ...), so the new Title
  // takes the old title values.
  Table.FieldDefs().Add("Title", F::ftString, 60).SetFieldNo(2);
  // Clearing the index definitions also drops ByScore, which names the Score field that is not
  // redefined.
  Table.IndexDefs().Clear();
  Table.AlterTable();
  // Order follows the new definitions: Pic comes second even though its FieldNo points at the
  // fifth original field.
  EXPECT_EQ(Table.FieldDefs()[1].Name(), "Pic");
  EXPECT_EQ(Table.IndexDefs().Count(), 1);
  Table.Open();
  size_t i = 0;
  // Records are compared by position with Original, since both are read in record order.
  for (Table.First(); !Table.Eof(); Table.Next(), ++i) {
    ASSERT_LT(i, Original.size());
    EXPECT_EQ(Table.FieldByName(u"Title").AsString(), Original[i].Title);
    EXPECT_EQ(Table.FieldByName(u"Body").AsString(), Original[i].Body);
    EXPECT_EQ(Table.FieldByName(u"Pic").AsVariant().toByteArray(), Original[i].Pic);
  }
  EXPECT_EQ(i, Original.size());
  // Score has no new definition, so it is dropped together with its data.
  EXPECT_EQ(Table.FindField(u"Score"), nullptr);
}

TEST_F(TableMaintenanceOpsTest, AlterThatLosesDataAsksAndOtherwiseChangesNothing) {
  Table.UpdateFieldDefs();
  // Four characters is shorter than every title, which all have at least seven, so every record
  // would be truncated.
  Table.FieldDefs().Find(u"Title")->SetSize(4);
  // With no OnDataLost handler, the truncation throws and the records stay unchanged.
  EXPECT_THROW(Table.AlterTable(), EKuraEngineError);
  EXPECT_EQ(Rows(Table), Original);

  int asked = 0;
  // Counts each question and always returns true, so the alter goes ahead.
  Table.OnDataLost = [&](TKuraTable&, const QString&) { return ++asked > 0; };
  Table.FieldDefs().Find(u"Title")->SetSize(4);
  Table.AlterTable();
  EXPECT_GT(asked, 0);
  const std::vector<TRow> rows = Rows(Table);
  ASSERT_EQ(rows.size(), Original.size());
  // Every record survives the alter; Body is compared because truncating Title does not touch it.
  EXPECT_EQ(rows[0].Body, Original[0].Body);
}

TEST_F(TableMaintenanceOpsTest, OptimizeDropsFreedSpaceAndKeepsTheRest) {
  Table.Open();
  while (Table.RecordCount() > kRows / 2) Table.Delete();
  const std::vector<TRow> left = Rows(Table);
  EXPECT_EQ(DatabaseErrorOf([&] { Table.OptimizeTable(); }),
            "Cannot perform this operation on an open dataset");
  Table.Close();
  // The size is taken while the table is closed, to compare with the size after optimising.
  const int64_t before = Table.TableSize();
  std::vector<int> progress;
  Table.OnOptimizeProgress = [&](TKuraTable&, int percent) { progress.push_back(percent); };
  // The first argument must name an existing index; an unknown name gives the invalid index name
  // code below.
  Table.OptimizeTable("ByScore", true);
  EXPECT_EQ(progress.back(), 100);
  // The space freed by the 30 deleted records is dropped, so the files shrink.
  EXPECT_LT(Table.TableSize(), before);
  EXPECT_EQ(Rows(Table), left);
  Table.Open();
  // After optimising, the physical count equals the live records, with no deleted slots left.
  EXPECT_EQ(Table.PhysicalRecordCount(), kRows / 2);
  Table.Close();
  EXPECT_EQ(test::CodeOf([&] { Table.OptimizeTable("Nothing"); }), KURA_INVALIDINDEXNAME);
}

TEST_F(TableMaintenanceOpsTest, VerifyReportsADamagedIndexAndRepairMendsIt) {
  // Scramble the pages of the index file after its header and definitions.
  const std::filesystem::path index = Dir.Path() / "notes.idx";
  {
    std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
    const std::streamoff pages = 512 + 24576;
    const auto size = std::streamoff(std::filesystem::file_size(index));
    // More than 4096 bytes must lie past the offset, so the loop writes a good number of bytes
    // into the pages.
    ASSERT_GT(size, pages + 4096);
    // Overwrites every 97th byte, starting 16 bytes past the offset, with 0x5A. Only the index
    // file is touched, so the record data stays intact to rebuild from.
    for (std::streamoff at = pages + 16; at < size; at += 97) {
      file.seekp(at);
      file.put(char(0x5A));
    }
  }
  QStringList verifyLog;
  Table.OnVerifyLog = [&](TKuraTable&, const QString& line) { verifyLog << line; };
  int verifyDone = 0;
  Table.OnVerifyProgress = [&](TKuraTable&, int percent) { verifyDone = percent; };
  // Verification fails, yet it still runs to 100 percent and logs its findings.
  EXPECT_FALSE(Table.VerifyTable());
  EXPECT_EQ(verifyDone, 100);
  ASSERT_FALSE(verifyLog.isEmpty());
  EXPECT_TRUE(verifyLog.first().startsWith("Verification of table notes"));
  EXPECT_TRUE(verifyLog.contains("Indexes do not match record data and are invalid"));

  QStringList repairLog;
  Table.OnRepairLog = [&](TKuraTable&, const QString& line) { repairLog << line; };
  // Repair rebuilds the indexes from the record data, as its log shows.
  Table.RepairTable();
  EXPECT_TRUE(repairLog.contains("Rebuilding indexes"));
  verifyLog.clear();
  EXPECT_TRUE(Table.VerifyTable());
  EXPECT_FALSE(verifyLog.contains("Indexes do not match record data and are invalid"));
  EXPECT_EQ(Rows(Table), Original);
  Table.SetIndexName("ByScore");
  Table.Open();
  // Through the rebuilt ByScore index all 60 records are reachable, and the lowest score, 0, comes
  // first.
  EXPECT_EQ(Table.RecordCount(), kRows);
  EXPECT_EQ(Table.FieldByName(u"Score").AsInteger(), 0);
}

TEST_F(TableMaintenanceOpsTest, UpgradeOfACurrentTableChangesNothing) {
  QStringList log;
  Table.OnUpgradeLog = [&](TKuraTable&, const QString& line) { log << line; };
  // Returns false when there is nothing to upgrade, and the last log line says the table is
  // already current.
  EXPECT_FALSE(Table.UpgradeTable());
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.last().contains(" is already at the highest table version of 4.00"));
  Table.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { Table.UpgradeTable(); }),
            "Cannot perform this operation on an open dataset");
  Table.Close();
  EXPECT_EQ(Rows(Table), Original);
}

TEST_F(TableMaintenanceOpsTest, TablePropertiesOpenOrClosed) {
  const std::string base = (Dir.Path() / "notes").string();
  // TableSize is the sum of the .dat, .idx and .blb files.
  const auto onDisk = std::filesystem::file_size(base + ".dat") +
                      std::filesystem::file_size(base + ".idx") +
                      std::filesystem::file_size(base + ".blb");
  // These properties can be read while the table is closed.
  EXPECT_EQ(Table.TableSize(), int64_t(onDisk));
  EXPECT_EQ(Table.FullTableName().toStdString(), base);
  EXPECT_EQ(Table.VersionNum(), 6);
  EXPECT_TRUE(Table.LastUpdated().isValid());
  EXPECT_EQ(Table.IndexPageSize(), 4096);
  EXPECT_EQ(Table.BlobBlockSize(), 512);
  // After 60 appends the last auto-increment value equals kRows.
  EXPECT_EQ(Table.LastAutoIncValue(), kRows);
  EXPECT_FALSE(Table.Encrypted());
  EXPECT_TRUE(Table.TextIndexFields().isEmpty());
  // Opening the table changes none of these values.
  Table.Open();
  EXPECT_EQ(Table.LastAutoIncValue(), kRows);
  EXPECT_EQ(Table.PhysicalRecordCount(), kRows);
  EXPECT_EQ(Table.FullTableName().toStdString(), base);
}

}  // namespace
}  // namespace kura
