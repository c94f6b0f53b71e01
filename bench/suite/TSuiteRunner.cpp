/*
 * Compares the Kura engine with SQLite case by case and fills a report with the results. The
 * constructor makes one temporary folder for this process that holds both databases. Run uses the
 * case filter to choose which cases run and in what order. Each case times the same work on both
 * sides, uses Same to check that both found equal counts, and adds a row through AddTimes. The
 * query cases need table Appt0, which either BulkInsert or BuildQueryTable must write first. The
 * open and scan cases need BuildBigTables. ScanMemory releases FKura, so it stays last, and
 * AddNotes closes the report.
 */
#include "bench/suite/TSuiteRunner.h"

#include <unistd.h>

#include <QByteArray>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "bench/suite/TSuiteMeasure.h"
#include "bench/suite/TSuiteScanChild.h"
#include "engine/table/TKuraBufferSettings.h"

namespace kura::bench {

namespace {

// BulkInsert names repetition r's table "Appt" plus r, so this is the table its first repetition
// writes and the one every query case reads.
const char* const kQueryTable = "Appt0";
// The same name is used in the Kura folder and in SQLite's separate big.db file, not in suite.db.
const char* const kBigTable = "Big";

}  // namespace

// The folder name carries the process id, so two runs at once never share files. FWork is built
// from quick and supplies the row and repetition counts that every case reads.
TSuiteRunner::TSuiteRunner(bool quick, std::string only)
    : FWork(quick),
      FOnly(std::move(only)),
      FDir(std::filesystem::temp_directory_path() /
           ("kura_bench_suite_" + std::to_string(getpid()))) {
  // A leftover folder with the same name is cleared first: otherwise CREATE TABLE on a reused
  // suite.db would fail through Exec and stop the run.
  std::filesystem::remove_all(FDir);
  std::filesystem::create_directories(FDir / "kura");
  // The kura subfolder must exist before the wrapper opens it. The scan child later opens this
  // same folder by path.
  FKura = std::make_unique<TSuiteKura>((FDir / "kura").string());
  FSqlite = std::make_unique<TSuiteSqlite>((FDir / "suite.db").string());
}

// Both connections are closed before their files are deleted. FKura may already be null after
// ScanMemory, and resetting a null unique_ptr does nothing.
TSuiteRunner::~TSuiteRunner() {
  FKura.reset();
  FSqlite.reset();
  // The error_code overload of remove_all reports failure instead of throwing, which keeps the
  // destructor from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
}

// The first three fields of /proc/loadavg: load over 1, 5 and 15 minutes.
std::string TSuiteRunner::LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  // A missing or short file fails the stream and gives "unknown" instead of partial figures; for
  // example, a line starting "0.52 0.61 0.70" gives "0.52, 0.61, 0.70".
  return in ? one + ", " + five + ", " + fifteen : "unknown";
}

// The fixed beginning of the operation text each case reports under.
bool TSuiteRunner::Wanted(const char* operation) const {
  // An empty filter selects every case; otherwise the match is a case-sensitive substring. For
  // example, "scan" selects the range scan, the full scan and the peak-memory row, while "Scan"
  // selects nothing.
  return FOnly.empty() || std::string(operation).find(FOnly) != std::string::npos;
}

void TSuiteRunner::Run() {
  // Load is sampled before and after all cases, so the notes show how busy the machine was while
  // the figures were taken.
  FLoadAtStart = LoadAverage();
  // This is decided before any case runs, because each query case needs the Appt0 table whether or
  // not the bulk insert itself is selected.
  const bool queries = Wanted("Point lookups by key") || Wanted("Range scan on Start") ||
                       Wanted("Filtered count, State = 2") ||
                       Wanted("GROUP BY ResourceID with COUNT(*)") ||
                       Wanted("Join with Resources over 30 days of Start");
  // The bulk insert's first repetition writes Appt0, so the query table needs no separate build;
  // otherwise BuildQueryTable writes the same rows without timing them.
  if (Wanted("Bulk insert")) {
    BulkInsert();
  } else if (queries) {
    BuildQueryTable();
  }
  // DurableInserts leaves the main SQLite connection at synchronous=FULL, which the read cases
  // after it then report through ReadsOnly.
  if (Wanted("Durable inserts")) DurableInserts();
  if (Wanted("Point lookups by key")) PointLookups();
  if (Wanted("Range scan on Start")) RangeScan();
  if (Wanted("Filtered count, State = 2")) FilteredCount();
  if (Wanted("GROUP BY ResourceID with COUNT(*)")) GroupBy();
  if (Wanted("Join with Resources over 30 days of Start")) Join();
  // Both blob cases share one method because the read measures the row with id 0 that the write
  // loop stores.
  if (Wanted("Blob write") || Wanted("Blob read")) Blob();
  const bool open = Wanted("Open a ");
  const bool scan = Wanted("Full scan of the ") || Wanted("Peak memory growth of that scan");
  // The large tables are built once per run and only when an open or scan case wants them. Their
  // build time goes to the console, not to the report.
  if (open || scan) BuildBigTables();
  if (open) OpenBigTable();
  // ScanMemory destroys FKura, so no case that uses FKura may be placed after it.
  if (scan) ScanMemory();
  FLoadAtEnd = LoadAverage();
  // Notes come last so that Worst sees every result added by the cases that ran.
  AddNotes();
}

// The table the query cases read, as the first bulk-insert repetition
// writes it, when that case itself does not run.
void TSuiteRunner::BuildQueryTable() {
  FKura->CreateAppointments(kQueryTable);
  std::unique_ptr<TKuraTable> dataset = FKura->OpenTable(kQueryTable);
  // Rows 1 to BulkRows go in one transaction on each side, the same call BulkInsert makes for its
  // first repetition, so the query counts match whichever path built the table.
  FKura->InsertAppointments(*dataset, 1, FWork.BulkRows, true);
  FSqlite->CreateAppointments(kQueryTable);
  FSqlite->InsertAppointments(kQueryTable, 1, FWork.BulkRows, true);
}

// Where the time goes, from the code paths each case takes and a profile of
// a quick run; kept with the figures so a run that changes them is read
// against the reasons.
void TSuiteRunner::AddNotes() {
  // When Worst returns null, as when the filter selected no timed case, the worst-ratio note is
  // left out.
  const TSuiteResult* worst = FReport.Worst();
  if (worst) {
    char ratio[32];
    // One decimal place: a ratio of 12.345 is written as "12.3".
    std::snprintf(ratio, sizeof ratio, "%.1f", TSuiteReport::Ratio(*worst));
    FReport.AddNote("**Worst ratio: " + std::string(ratio) + " (" + worst->Operation + ").**");
  }
  // hardware_concurrency may return 0 when the count cannot be determined, and the note then says
  // 0 cores.
  FReport.AddNote("Machine: " + std::to_string(std::thread::hardware_concurrency()) +
                  " cores shared with other work; load average (1, 5, 15 minutes) " + FLoadAtStart +
                  " at the start of the run and " + FLoadAtEnd +
                  " at its end. Under such load single figures move by tens of percent; the "
                  "orders of magnitude are what the ratios say. SQLite is the system library, "
                  "default rollback journal (DELETE); the synchronous setting of each case is "
                  "in its note.");
  // The figures in this and the next note are fixed text, not values measured by this run, so a
  // change to the slot size or cache sizes must be edited here by hand.
  FReport.AddNote(
      "Full scan (the worst): both sides deliver Caption and Start for every row (SQLite as "
      "text and an integer, Kura as a QString and a local QDateTime). A profile of the "
      "scanning child puts about a third of the time in building Start as a local QDateTime "
      "(Qt converts each value with the C library's local-time setup and conversion; the "
      "zone itself is pinned by the data layer, so no zone file is checked), about a quarter "
      "in taking each run of records into the data cache, the kernel's copy out of the page "
      "cache among it (each slot is 1,192 bytes, so a million rows are 1.2 GB where SQLite's "
      "whole file is 111 MB; the slot layout is the file format, and a memory map is no "
      "option for a shared data file that another process may truncate), the lock-file lock "
      "and header check made once per run (runs grow to fill the 32 KB data cache, 27 slots "
      "here), and the rest in the per-row path: the index step (one leaf fetch per row), the "
      "data cache lookup, the two record copies (cache to cursor, cursor to the dataset's "
      "buffer) and QString from UTF-8. Fields are decoded straight from the dataset's record "
      "bytes.");
  FReport.AddNote(
      "The other cases: a point lookup makes five system calls (the lock-file lock and its "
      "release, the data header's change check, an index page, the record) where SQLite "
      "makes about nine; the rest is CPU: the index leaf is rarely cached (the index "
      "cache's 16 pages are shared by three indexes and a random key almost always misses), "
      "so the lookup searches its stored entries without expanding them (an entry sharing "
      "more bytes with its predecessor than the predecessor shares with the key is stepped "
      "over, only the entry found is rebuilt), and the record's position in key order comes "
      "from the same descent; the filtered count is one pass over the data file's slots in reads of 256 KB "
      "past the block cache, tested by the filter compiled against the record bytes, so its "
      "time is mostly the kernel copying 119 MB of slots (SQLite's table is 11 MB); the "
      "range scan reads each row's slot at its own offset, the next 16 under one change "
      "check into a run of their own past the data cache, through the same per-row path as "
      "the full scan; the bulk insert spends per "
      "row about as much on the MD5 record hash as on its three index trees, then "
      "repositions the cursor on the new record and makes one record-lock call for the slot "
      "it takes (which stays: another process may hold a lock on that record number before "
      "the record exists); the join and GROUP BY build a canned result table (rows of plain "
      "columns as record images, their record hashes computed sixteen at a time in vector "
      "lanes) and read it back through its cursor in runs of slots, GROUP BY reading its "
      "table in runs past the block cache and the join reading its rows through the Start "
      "index; opening the table and reading its first row takes us 37 system calls against "
      "SQLite's 33, because a table is three files where SQLite's is one: each is looked up "
      "by path once, opened, fstat'ed, given its share-mode lock (two calls), has its header "
      "read and its size checked, then the open reads the three headers again under the "
      "lock-file lock (the data header once, its read doubling as the change check), the "
      "first row costs three index pages and a record, and the files are closed.");
  FReport.AddNote(
      "Peak memory: each engine scans in a fresh process of its own (the suite runs itself "
      "again), so the growth is what the scan itself needed over the process's resident size "
      "with the table open, not memory the allocator kept from earlier cases.");
}

// The synchronous setting of the main SQLite connection, for the cases
// that only read (it decides nothing there, but every case states it).
std::string TSuiteRunner::ReadsOnly() const {
  // The setting is read from the connection at each call, so it reports whatever earlier cases
  // left, not a default.
  return "; SQLite synchronous=" + FSqlite->Synchronous() + " (reads only)";
}

// The cases that open the large file on a connection of their own run with
// SQLite's default setting.
std::string TSuiteRunner::FreshConnection() const {
  return "SQLite connection of its own, default synchronous=" +
         TSuiteSqlite((FDir / "big.db").string()).Synchronous() + " (reads only)";
}

// Equal counts return quietly. A mismatch throws; only GroupBy and Join catch it, turning it into
// a missing case, and in any other case the whole run ends.
void TSuiteRunner::Same(const char* what, int64_t kura, int64_t sqlite) {
  if (kura == sqlite) return;
  throw std::runtime_error(std::string(what) + ": Kura found " + std::to_string(kura) +
                           ", SQLite " + std::to_string(sqlite));
}

void TSuiteRunner::AddTimes(const std::string& operation, double kuraSeconds, double sqliteSeconds,
                            const std::string& notes) {
  // Seconds become milliseconds under the unit "ms"; for example, 0.0125 s is stored as 12.5.
  FReport.Add({operation, kuraSeconds * 1000, sqliteSeconds * 1000, "ms", notes});
}

void TSuiteRunner::BulkInsert() {
  // Each repetition writes a fresh table (Appt0, Appt1, ...), so every timed insert starts on an
  // empty table. The timings are then reduced to their medians.
  std::vector<double> kura, sqlite;
  // Each side's input values are made before its clock starts.
  const std::vector<TSuiteKura::TRow> kuraRows = TSuiteKura::PrepareAppointments(1, FWork.BulkRows);
  const std::vector<TSuiteAppointment> sqliteRows = TSuiteWorkload::Appointments(1, FWork.BulkRows);
  for (int r = 0; r < FWork.HeavyRepetitions; ++r) {
    const std::string table = "Appt" + std::to_string(r);
    FKura->CreateAppointments(table);
    // The table is created and opened outside the timed lambda, so only the inserts are counted.
    std::unique_ptr<TKuraTable> dataset = FKura->OpenTable(table);
    kura.push_back(
        TSuiteMeasure::Seconds([&] { FKura->InsertAppointments(*dataset, kuraRows, true); }));
    // Kura's record count is checked against the expected number of rows. SQLite's row count is
    // not read back here.
    Same("bulk insert", dataset->RecordCount(), FWork.BulkRows);
    FSqlite->CreateAppointments(table);
    sqlite.push_back(
        TSuiteMeasure::Seconds([&] { FSqlite->InsertAppointments(table, sqliteRows, true); }));
  }
  // Medians rather than means, so one repetition disturbed by other load on the machine does not
  // move the figure.
  AddTimes("Bulk insert, " + std::to_string(FWork.BulkRows) + " rows, one transaction",
           TSuiteMeasure::Median(kura), TSuiteMeasure::Median(sqlite),
           "input values made before the clock starts on both sides (Kura: QString and local "
           "QDateTime; SQLite: ints and UTF-8 text); "
           "Kura: Append/Post in StartTransaction/Commit (forced flush); SQLite: BEGIN/COMMIT, "
           "synchronous=" +
               FSqlite->Synchronous() + ", journal_mode=" + FSqlite->JournalMode() +
               "; median of " + std::to_string(FWork.HeavyRepetitions));
}

void TSuiteRunner::DurableInserts() {
  // One table per side serves every repetition. Each repetition adds n rows whose IDs continue
  // from the last, so primary keys never collide.
  FKura->CreateAppointments("Durable");
  FSqlite->CreateAppointments("Durable");
  // FULL is set before timing and left in place, so the later read cases report FULL through
  // ReadsOnly.
  FSqlite->SetSynchronous("FULL");
  std::unique_ptr<TKuraTable> dataset = FKura->OpenTable("Durable");
  // Forced flushing applies to the whole session, so it is switched on only around these measured
  // inserts and off again afterwards.
  FKura->Session().SetForceBufferFlush(true);
  const int32_t n = FWork.DurableRows;
  std::vector<double> kuraRuns, sqliteRuns;
  for (int r = 0; r < FWork.HeavyRepetitions; ++r) {
    // IDs for repetition r run from r*n+1 to (r+1)*n; with n = 100, repetition 0 writes IDs 1 to
    // 100 and repetition 1 writes IDs 101 to 200.
    const auto kuraRows = TSuiteKura::PrepareAppointments(r * n + 1, (r + 1) * n);
    const auto sqliteRows = TSuiteWorkload::Appointments(r * n + 1, (r + 1) * n);
    kuraRuns.push_back(
        TSuiteMeasure::Seconds([&] { FKura->InsertAppointments(*dataset, kuraRows, false); }));
    sqliteRuns.push_back(TSuiteMeasure::Seconds(
        [&] { FSqlite->InsertAppointments("Durable", sqliteRows, false); }));
  }
  FKura->Session().SetForceBufferFlush(false);
  AddTimes("Durable inserts, " + std::to_string(n) + " rows one per commit",
           TSuiteMeasure::Median(kuraRuns), TSuiteMeasure::Median(sqliteRuns),
           "Kura: Append/Post, no transaction, session ForceBufferFlush on; SQLite: autocommit, "
           "synchronous=" +
               FSqlite->Synchronous() + "; median of " + std::to_string(FWork.HeavyRepetitions));
}

void TSuiteRunner::PointLookups() {
  // A fixed seed means every run looks up the same IDs, so figures from different runs compare.
  std::mt19937 random(7);
  std::vector<int32_t> ids(FWork.Lookups);
  // IDs fall in 1..BulkRows, the range the query table holds; with 10,000 rows a draw of 123456
  // gives 1 + 3456 = 3457. Duplicates can occur and are simply looked up again.
  for (int32_t& id : ids) id = 1 + int32_t(random() % uint32_t(FWork.BulkRows));
  std::unique_ptr<TKuraTable> dataset = FKura->OpenTable(kQueryTable);
  int64_t kuraFound = 0, sqliteFound = 0;
  const double kura = TSuiteMeasure::MedianSeconds(
      FWork.Repetitions, [&] { kuraFound = FKura->Lookups(*dataset, ids); });
  const double sqlite = TSuiteMeasure::MedianSeconds(
      FWork.Repetitions, [&] { sqliteFound = FSqlite->Lookups(kQueryTable, ids); });
  // Each side counts only hits that returned a Caption, so unequal counts mean one engine missed
  // rows.
  Same("point lookups", kuraFound, sqliteFound);
  AddTimes("Point lookups by key, " + std::to_string(FWork.Lookups) + " random IDs", kura, sqlite,
           "Kura: FindKey on the primary index, Caption read; SQLite: WHERE ID=? AND ParentID=0" +
               ReadsOnly());
}

void TSuiteRunner::RangeScan() {
  std::mt19937 random(9);
  std::vector<int32_t> starts(FWork.Ranges);
  for (int32_t& s : starts) {
    // The start is kept below MinutesInYear minus RangeMinutes, so start plus RangeMinutes never
    // passes the end of the year's minutes.
    s = int32_t(random() % uint32_t(TSuiteWorkload::MinutesInYear - FWork.RangeMinutes));
  }
  std::unique_ptr<TKuraTable> dataset = FKura->OpenTable(kQueryTable);
  int64_t kuraRows = 0, sqliteRows = 0;
  const double kura = TSuiteMeasure::MedianSeconds(FWork.Repetitions, [&] {
    // The total is reset in every repetition, so the compared count is one repetition's rows and
    // not the sum over all repetitions.
    kuraRows = 0;
    for (int32_t s : starts) kuraRows += FKura->RangeScan(*dataset, s, s + FWork.RangeMinutes);
  });
  const double sqlite = TSuiteMeasure::MedianSeconds(FWork.Repetitions, [&] {
    sqliteRows = 0;
    for (int32_t s : starts)
      sqliteRows += FSqlite->RangeScan(kQueryTable, s, s + FWork.RangeMinutes);
  });
  Same("range scan", kuraRows, sqliteRows);
  AddTimes("Range scan on Start, " + std::to_string(FWork.Ranges) + " ranges of 3 days (" +
               std::to_string(kuraRows) + " rows)",
           kura, sqlite,
           "Kura: SetRange on StartNdx, First/Next; SQLite: Start BETWEEN ? AND ?" + ReadsOnly());
}

void TSuiteRunner::FilteredCount() {
  // The dataset is opened once outside timing, so the repetitions measure only counting.
  std::unique_ptr<TKuraTable> dataset = FKura->OpenTable(kQueryTable);
  int64_t kuraCount = 0, sqliteCount = 0;
  const double kura = TSuiteMeasure::MedianSeconds(
      FWork.Repetitions, [&] { kuraCount = FKura->CountState(*dataset, 2); });
  const double sqlite = TSuiteMeasure::MedianSeconds(
      FWork.Repetitions, [&] { sqliteCount = FSqlite->CountState(kQueryTable, 2); });
  // The matching row count also goes into the operation text shown in the report.
  Same("filtered count", kuraCount, sqliteCount);
  AddTimes(
      "Filtered count, State = 2 (no index; " + std::to_string(kuraCount) + " rows)", kura, sqlite,
      "Kura: Filter + Filtered + RecordCount; SQLite: SELECT COUNT(*) WHERE State=?" + ReadsOnly());
}

void TSuiteRunner::GroupBy() {
  const std::string operation = "GROUP BY ResourceID with COUNT(*)";
  // Errors from either engine, including a count mismatch raised by Same, record the case as
  // missing instead of ending the run.
  try {
    int64_t kuraGroups = 0, sqliteGroups = 0;
    const double kura = TSuiteMeasure::MedianSeconds(
        FWork.Repetitions, [&] { kuraGroups = FKura->GroupByResource(kQueryTable); });
    const double sqlite = TSuiteMeasure::MedianSeconds(
        FWork.Repetitions, [&] { sqliteGroups = FSqlite->GroupByResource(kQueryTable); });
    Same("group by", kuraGroups, sqliteGroups);
    AddTimes(
        operation, kura, sqlite,
        "Kura: SELECT statement object, canned result read; SQLite: prepared SELECT" + ReadsOnly());
  } catch (const std::exception& e) {
    FReport.AddMissing(operation, e.what());
  }
}

void TSuiteRunner::Join() {
  const std::string operation = "Join with Resources over 30 days of Start";
  // Minutes counted from the first minute of the year's data: day 60 to day 90, that is 86,400 to
  // 129,600.
  const int32_t from = 60 * 1440, to = 90 * 1440;
  try {
    // The Resources tables are created inside the try, so a failure there is also reported as a
    // missing case.
    FKura->CreateResources();
    FSqlite->CreateResources();
    int64_t kuraRows = 0, sqliteRows = 0;
    const double kura = TSuiteMeasure::MedianSeconds(
        FWork.Repetitions, [&] { kuraRows = FKura->JoinResources(kQueryTable, from, to); });
    const double sqlite = TSuiteMeasure::MedianSeconds(
        FWork.Repetitions, [&] { sqliteRows = FSqlite->JoinResources(kQueryTable, from, to); });
    Same("join", kuraRows, sqliteRows);
    AddTimes(operation + " (" + std::to_string(kuraRows) + " rows)", kura, sqlite,
             "INNER JOIN ON ResourceID = Resources.ID, WHERE Start BETWEEN; both sides' own "
             "plans" +
                 ReadsOnly());
  } catch (const std::exception& e) {
    FReport.AddMissing(operation, e.what());
  }
}

void TSuiteRunner::Blob() {
  FKura->CreateBlobs();
  FSqlite->CreateBlobs();
  // The blob write runs with synchronous OFF on the SQLite side, matching Kura's "no forced flush"
  // stated in the note.
  FSqlite->SetSynchronous("OFF");
  // Both sides get identical buffers of BlobBytes bytes, all of one value, built before any
  // timing.
  const QByteArray bytes(qsizetype(FWork.BlobBytes), '\x5a');
  const std::string sqliteBytes(size_t(FWork.BlobBytes), '\x5a');
  std::unique_ptr<TKuraTable> blobs = FKura->OpenTable("Blobs");
  std::vector<double> kuraRuns, sqliteRuns;
  for (int r = 0; r < FWork.Repetitions; ++r) {
    // Each repetition inserts a new row with id r, so the blob tables grow by one row per
    // repetition; row 0 is the one read below.
    kuraRuns.push_back(TSuiteMeasure::Seconds([&] { FKura->WriteBlob(*blobs, r, bytes); }));
    sqliteRuns.push_back(TSuiteMeasure::Seconds([&] { FSqlite->WriteBlob(r, sqliteBytes); }));
  }
  // Integer division: 5,500,000 bytes is shown as "5 MB".
  const std::string size = std::to_string(FWork.BlobBytes / 1'000'000) + " MB";
  AddTimes("Blob write, " + size, TSuiteMeasure::Median(kuraRuns),
           TSuiteMeasure::Median(sqliteRuns),
           "Kura: blob stream write + Post, no forced flush; SQLite: bound blob, synchronous=" +
               FSqlite->Synchronous());
  int64_t kuraSize = 0, sqliteSize = 0;
  const double kura = TSuiteMeasure::MedianSeconds(FWork.Repetitions,
                                                   [&] { kuraSize = FKura->ReadBlob(*blobs, 0); });
  const double sqlite =
      TSuiteMeasure::MedianSeconds(FWork.Repetitions, [&] { sqliteSize = FSqlite->ReadBlob(0); });
  Same("blob read", kuraSize, sqliteSize);
  // The second check makes sure the whole blob came back, not only that both sides agree.
  Same("blob size", kuraSize, FWork.BlobBytes);
  AddTimes("Blob read, " + size, kura, sqlite,
           "Kura: FindKey + blob stream readAll; SQLite: column_blob copied out" + ReadsOnly());
  // FULL is set afterwards whatever the setting was before this case, so any read case reported
  // later states FULL.
  FSqlite->SetSynchronous("FULL");
}

void TSuiteRunner::BuildBigTables() {
  const double seconds = TSuiteMeasure::Seconds([&] {
    FKura->CreateAppointments(kBigTable);
    // The two sides fill their tables differently; only the row counts must match for the later
    // checks to pass.
    FKura->FillDirect(kBigTable, FWork.BigRows);
    // big.db gets its own connection, closed when the lambda ends, so the open and scan cases
    // later open it fresh.
    TSuiteSqlite big((FDir / "big.db").string());
    big.SetSynchronous("OFF");
    big.CreateAppointments(kBigTable);
    big.InsertAppointments(kBigTable, 1, FWork.BigRows, true);
  });
  std::cout << "built the " << FWork.BigRows << "-row tables in " << seconds << " s" << std::endl;
}

void TSuiteRunner::OpenBigTable() {
  std::string kuraFirst, sqliteFirst;
  // Each repetition opens and closes the table from scratch. The first row's Caption is kept from
  // each side to check they read the same row.
  const double kura = TSuiteMeasure::MedianSeconds(
      FWork.OpenRepetitions, [&] { kuraFirst = FKura->OpenAndReadFirst(kBigTable); });
  const double sqlite = TSuiteMeasure::MedianSeconds(FWork.OpenRepetitions, [&] {
    sqliteFirst = TSuiteSqlite::OpenAndReadFirst((FDir / "big.db").string(), kBigTable);
  });
  // A difference throws out of Run, since this case catches nothing.
  if (kuraFirst != sqliteFirst) throw std::runtime_error("first rows differ");
  AddTimes("Open a " + std::to_string(FWork.BigRows) + "-row table, read its first row", kura,
           sqlite,
           "Kura: new table dataset Open/First/Close on a connected database; SQLite: "
           "sqlite3_open, SELECT ... LIMIT 1, close; files in the OS cache on both sides; " +
               FreshConnection() + "; median of " + std::to_string(FWork.OpenRepetitions));
}

// Each engine scans in a fresh child process (TSuiteScanChild), so the peak
// is the scan's own and not hidden in memory the allocator kept from
// earlier cases. Our database is closed here first: the child opens the
// folder on its own.
void TSuiteRunner::ScanMemory() {
  FKura.reset();
  const std::string table = kBigTable;
  // The children run one after the other, Kura first, and each call blocks until its child has
  // exited.
  const TSuiteScanResult kura = TSuiteScanChild::Run("kura", (FDir / "kura").string(), table);
  const TSuiteScanResult sqlite = TSuiteScanChild::Run("sqlite", (FDir / "big.db").string(), table);
  // A mismatch throws; with FKura already released, nothing else in the run uses it.
  Same("full scan", kura.Rows, sqlite.Rows);
  AddTimes("Full scan of the " + std::to_string(FWork.BigRows) + "-row table", kura.Seconds,
           sqlite.Seconds,
           "one run each, each in a fresh process; Kura: table dataset First/Next reading "
           "Caption (a QString) and Start (a local QDateTime); SQLite: SELECT Caption, Start "
           "stepped, reading Caption as text and Start as its integer; " +
               FreshConnection());
  // Default-constructed settings are read only to print the cache sizes in the note; they are not
  // the ones the child used.
  const TKuraBufferSettings buffers;
  // Bytes to binary megabytes: 3,145,728 bytes gives 3.0.
  auto megabytes = [](int64_t bytes) { return double(bytes) / (1024 * 1024); };
  // Growth is Peak minus ResidentBefore, both taken inside the child, so memory the parent holds
  // plays no part.
  FReport.Add({"Peak memory growth of that scan", megabytes(kura.Growth()),
               megabytes(sqlite.Growth()), "MB",
               "VmHWM after the scan minus VmRSS after opening the table, in the fresh process "
               "(whole process peak: Kura " +
                   TSuiteReport::Figure(megabytes(kura.Peak), "MB") + ", SQLite " +
                   TSuiteReport::Figure(megabytes(sqlite.Peak), "MB") +
                   "); Kura's table buffers: data " +
                   std::to_string(buffers.MaxDataBufferSize / 1024) + " KB, index " +
                   std::to_string(buffers.MaxIndexBufferSize / 1024) + " KB, blob " +
                   std::to_string(buffers.MaxBlobBufferSize / 1024) +
                   " KB; SQLite: default page cache (cache_size -2000, about 2 MB)"});
}

}  // namespace kura::bench
