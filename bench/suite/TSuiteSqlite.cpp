/*
 * Wraps one SQLite connection for the benchmark. Each method prepares its statement, binds values,
 * steps it and reduces the result to a count the runner compares with Kura's. Failures from open,
 * exec, prepare and step throw runtime_error carrying SQLite's message through Fail. Statements
 * are finalized by TStatement on every return path, including throws.
 */
#include "bench/suite/TSuiteSqlite.h"

#include <memory>
#include <stdexcept>

namespace kura::bench {

namespace {

// The deleter lets a unique_ptr finalize a statement when a method returns or throws.
struct TFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

// The primary key is (ID, ParentID); the inserts always write ParentID 0 and the lookups ask for
// ParentID 0.
const char* const kAppointmentColumns =
    " (ID INTEGER, ParentID INTEGER, Type INTEGER, Start INTEGER, Finish INTEGER,"
    " Options INTEGER, Caption VARCHAR(255), RecurrenceIndex INTEGER, RecurrenceInfo BLOB,"
    " ResourceID INTEGER, Location VARCHAR(255), Message VARCHAR(255), ReminderDate INTEGER,"
    " ReminderMinutes INTEGER, State INTEGER, LabelColor INTEGER, ActualStart INTEGER,"
    " ActualFinish INTEGER, SyncIDField VARCHAR(255), ReminderResourcesData BLOB,"
    " TaskCompleteField INTEGER, TaskIndexField INTEGER, TaskLinksField BLOB,"
    " TaskStatusField INTEGER, GroupID INTEGER, DispOrder INTEGER,"
    " PRIMARY KEY (ID, ParentID))";

}  // namespace

TSuiteSqlite::TSuiteSqlite(const std::string& fileName) {
  // sqlite3_open creates the file when it does not exist; on failure Fail throws with SQLite's
  // message.
  if (sqlite3_open(fileName.c_str(), &FDb) != SQLITE_OK) Fail("open " + fileName);
}

TSuiteSqlite::~TSuiteSqlite() {
  sqlite3_close(FDb);
}

void TSuiteSqlite::Fail(const std::string& what) const {
  throw std::runtime_error("SQLite: " + what + ": " + sqlite3_errmsg(FDb));
}

void TSuiteSqlite::Exec(const std::string& sql) {
  if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

sqlite3_stmt* TSuiteSqlite::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  // A length of -1 makes SQLite read the SQL up to its terminating zero.
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
  return statement;
}

// Steps to the end; the number of rows, or the sum of `column` when given.
int64_t TSuiteSqlite::StepAll(sqlite3_stmt* statement, int column) {
  int64_t result = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    result += column < 0 ? 1 : sqlite3_column_int64(statement, column);
  }
  // Any code other than SQLITE_DONE ends the loop as an error, so a constraint failure on an
  // insert throws here.
  if (rc != SQLITE_DONE) Fail("step");
  return result;
}

void TSuiteSqlite::SetSynchronous(const char* mode) {
  Exec(std::string("PRAGMA synchronous=") + mode);
}

std::string TSuiteSqlite::Synchronous() {
  static const char* const kNames[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
  TStatement statement(Prepare("PRAGMA synchronous"));
  sqlite3_step(statement.get());
  const int level = sqlite3_column_int(statement.get(), 0);
  // The level is mapped to a name when it is 0 to 3; any other value is shown as its number.
  return level >= 0 && level < 4 ? kNames[level] : std::to_string(level);
}

std::string TSuiteSqlite::JournalMode() {
  TStatement statement(Prepare("PRAGMA journal_mode"));
  sqlite3_step(statement.get());
  return reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
}

void TSuiteSqlite::CreateAppointments(const std::string& table) {
  Exec("CREATE TABLE " + table + kAppointmentColumns);
  // Index names carry the table name because SQLite index names are unique per database, so each
  // Appt table gets its own pair.
  Exec("CREATE INDEX " + table + "_StartNdx ON " + table + " (Start)");
  Exec("CREATE INDEX " + table + "_FinishNdx ON " + table + " (Finish)");
}

void TSuiteSqlite::CreateResources() {
  Exec("CREATE TABLE Resources (ID INTEGER, Name VARCHAR(40), PRIMARY KEY (ID))");
  TStatement insert(Prepare("INSERT INTO Resources VALUES (?, ?)"));
  // Resource IDs run from 0 to ResourceCount - 1, with names such as "Resource 0".
  for (int32_t id = 0; id < TSuiteWorkload::ResourceCount; ++id) {
    const std::string name = "Resource " + std::to_string(id);
    sqlite3_bind_int(insert.get(), 1, id);
    // SQLITE_TRANSIENT makes SQLite copy the name, which goes out of scope at the end of each loop
    // pass.
    sqlite3_bind_text(insert.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    StepAll(insert.get());
    // Resetting the statement keeps it prepared for reuse with the next bindings.
    sqlite3_reset(insert.get());
  }
}

void TSuiteSqlite::CreateBlobs() {
  Exec("CREATE TABLE Blobs (ID INTEGER, Data BLOB, PRIMARY KEY (ID))");
}

void TSuiteSqlite::InsertAppointments(const std::string& table, int32_t first, int32_t last,
                                      bool oneTransaction) {
  InsertAppointments(table, TSuiteWorkload::Appointments(first, last), oneTransaction);
}

void TSuiteSqlite::InsertAppointments(const std::string& table,
                                      const std::vector<TSuiteAppointment>& rows,
                                      bool oneTransaction) {
  TStatement insert(Prepare("INSERT INTO " + table +
                            " (ID, ParentID, Type, Start, Finish, Options, Caption, ResourceID,"
                            " Location, State, LabelColor) VALUES (?,0,?,?,?,?,?,?,?,?,?)"));
  sqlite3_stmt* s = insert.get();
  // Without BEGIN each step commits on its own under autocommit, which is what the durable case
  // measures.
  if (oneTransaction) Exec("BEGIN");
  for (const TSuiteAppointment& a : rows) {
    sqlite3_bind_int(s, 1, a.ID);
    sqlite3_bind_int(s, 2, a.Type);
    sqlite3_bind_int(s, 3, a.StartMinute);
    sqlite3_bind_int(s, 4, a.FinishMinute);
    sqlite3_bind_int(s, 5, a.Options);
    sqlite3_bind_text(s, 6, a.Caption.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 7, a.ResourceID);
    sqlite3_bind_text(s, 8, a.Location.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 9, a.State);
    sqlite3_bind_int(s, 10, a.LabelColor);
    StepAll(s);
    sqlite3_reset(s);
  }
  if (oneTransaction) Exec("COMMIT");
}

int64_t TSuiteSqlite::Lookups(const std::string& table, const std::vector<int32_t>& ids) {
  TStatement select(Prepare("SELECT Caption FROM " + table + " WHERE ID = ? AND ParentID = 0"));
  int64_t found = 0;
  for (int32_t id : ids) {
    sqlite3_bind_int(select.get(), 1, id);
    // A lookup counts only when a row was found and its Caption is not empty.
    if (sqlite3_step(select.get()) == SQLITE_ROW && sqlite3_column_bytes(select.get(), 0) > 0) {
      ++found;
    }
    // The reset must come before the next bind, which cannot change a statement that has already
    // been stepped.
    sqlite3_reset(select.get());
  }
  return found;
}

int64_t TSuiteSqlite::RangeScan(const std::string& table, int32_t fromMinute, int32_t toMinute) {
  TStatement select(
      Prepare("SELECT Caption FROM " + table + " WHERE Start BETWEEN ? AND ? ORDER BY Start"));
  sqlite3_bind_int(select.get(), 1, fromMinute);
  sqlite3_bind_int(select.get(), 2, toMinute);
  int64_t rows = 0;
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    // Only rows with a non-empty Caption count, the same rule the lookups use.
    rows += sqlite3_column_bytes(select.get(), 0) > 0;
  }
  return rows;
}

int64_t TSuiteSqlite::CountState(const std::string& table, int32_t state) {
  TStatement select(Prepare("SELECT COUNT(*) FROM " + table + " WHERE State = ?"));
  sqlite3_bind_int(select.get(), 1, state);
  // The statement returns a single row, so StepAll's sum over column 0 is just the COUNT(*) value.
  return StepAll(select.get(), 0);
}

int64_t TSuiteSqlite::GroupByResource(const std::string& table) {
  TStatement select(Prepare("SELECT ResourceID, COUNT(*) FROM " + table + " GROUP BY ResourceID"));
  // One row per distinct ResourceID, so the result is the number of groups.
  return StepAll(select.get());
}

int64_t TSuiteSqlite::JoinResources(const std::string& table, int32_t fromMinute,
                                    int32_t toMinute) {
  TStatement select(Prepare("SELECT a.Caption, r.Name FROM " + table +
                            " a INNER JOIN Resources r ON a.ResourceID = r.ID"
                            " WHERE a.Start BETWEEN ? AND ?"));
  sqlite3_bind_int(select.get(), 1, fromMinute);
  sqlite3_bind_int(select.get(), 2, toMinute);
  return StepAll(select.get());
}

// Each row delivers both values as an application would take them: Caption
// as text, Start as its stored integer (minutes).
int64_t TSuiteSqlite::FullScan(const std::string& table) {
  TStatement select(Prepare("SELECT Caption, Start FROM " + table));
  sqlite3_stmt* s = select.get();
  int64_t rows = 0;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const unsigned char* caption = sqlite3_column_text(s, 0);
    const int64_t start = sqlite3_column_int64(s, 1);
    // A row counts only if its Caption is non-empty text and its Start is not negative, so both
    // values are actually read.
    rows += caption != nullptr && caption[0] != 0 && start >= 0;
  }
  if (rc != SQLITE_DONE) Fail("step");
  return rows;
}

void TSuiteSqlite::WriteBlob(int32_t id, const std::string& bytes) {
  TStatement insert(Prepare("INSERT INTO Blobs VALUES (?, ?)"));
  sqlite3_bind_int(insert.get(), 1, id);
  // SQLITE_STATIC is enough here because bytes outlives the step inside this method.
  sqlite3_bind_blob(insert.get(), 2, bytes.data(), int(bytes.size()), SQLITE_STATIC);
  StepAll(insert.get());
}

int64_t TSuiteSqlite::ReadBlob(int32_t id) {
  TStatement select(Prepare("SELECT Data FROM Blobs WHERE ID = ?"));
  sqlite3_bind_int(select.get(), 1, id);
  // A missing row returns -1, which the runner's Same call then reports as a mismatch.
  if (sqlite3_step(select.get()) != SQLITE_ROW) return -1;
  const void* data = sqlite3_column_blob(select.get(), 0);
  const int size = sqlite3_column_bytes(select.get(), 0);
  // Copied out, as ours hands the caller its own bytes.
  const std::string copy(static_cast<const char*>(data), size_t(size));
  return int64_t(copy.size());
}

std::string TSuiteSqlite::OpenAndReadFirst(const std::string& fileName, const std::string& table) {
  // The connection is opened for this call only and is closed on return, so every repetition pays
  // the full open.
  TSuiteSqlite database(fileName);
  TStatement select(database.Prepare("SELECT Caption FROM " + table + " LIMIT 1"));
  if (sqlite3_step(select.get()) != SQLITE_ROW) database.Fail("first row");
  // The text is copied into the returned string before the statement and the connection are
  // destroyed.
  return reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
}

}  // namespace kura::bench
