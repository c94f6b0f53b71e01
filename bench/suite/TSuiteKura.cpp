/*
 * Wraps one session and one database component around a folder and drives every suite case through
 * them, so each case reaches the engine the way the application's code does. The constructor opens
 * the database under fixed session and database names, which the datasets from OpenTable reuse to
 * attach to that same database; the destructor closes it. Insert, lookup, range, filter and scan
 * cases work on such datasets, while the GROUP BY and join cases parse and run a SELECT over the
 * database's engine handle. FillDirect alone bypasses the components and writes records into the
 * data file itself.
 */
#include "bench/suite/TSuiteKura.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

#include "bench/suite/TSuiteWorkload.h"
#include "data/framework/TBlobStream.h"
#include "data/framework/TField.h"
#include "data/framework/TLocalZone.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/TKuraValue.h"
#include "sql/core/TKuraSqlContext.h"
#include "sql/select/TKuraSelectStatement.h"
#include "sql/statement/TKuraStatementManager.h"

namespace kura::bench {

namespace {

// Shared by the session, the database and every dataset OpenTable makes, so all of them attach to
// the same open database.
const char* const kSessionName = "SuiteSession";
const char* const kDatabaseName = "SuiteDB";

// The application's appointments statement; %1 is the table name.
const char* const kAppointments =
    "CREATE TABLE \"%1\"\r\n(\r\n   \"ID\" AUTOINC,\r\n   \"ParentID\" INTEGER,\r\n"
    "   \"Type\" INTEGER,\r\n   \"Start\" TIMESTAMP,\r\n   \"Finish\" TIMESTAMP,\r\n"
    "   \"Options\" INTEGER,\r\n   \"Caption\" VARCHAR(255),\r\n"
    "   \"RecurrenceIndex\" INTEGER,\r\n   \"RecurrenceInfo\" BLOB,\r\n"
    "   \"ResourceID\" INTEGER,\r\n   \"Location\" VARCHAR(255),\r\n"
    "   \"Message\" VARCHAR(255),\r\n   \"ReminderDate\" TIMESTAMP,\r\n"
    "   \"ReminderMinutes\" INTEGER,\r\n   \"State\" INTEGER,\r\n   \"LabelColor\" INTEGER,\r\n"
    "   \"ActualStart\" INTEGER,\r\n   \"ActualFinish\" INTEGER,\r\n"
    "   \"SyncIDField\" VARCHAR(255),\r\n   \"ReminderResourcesData\" BLOB,\r\n"
    "   \"TaskCompleteField\" INTEGER,\r\n   \"TaskIndexField\" INTEGER,\r\n"
    "   \"TaskLinksField\" BLOB,\r\n   \"TaskStatusField\" INTEGER,\r\n"
    "   \"GroupID\" INTEGER,\r\n   \"DispOrder\" INTEGER,\r\n"
    "   PRIMARY KEY (\"ID\",\"ParentID\") COMPRESS FULL\r\n   LOCALE CODE 0\r\n"
    "USER MAJOR VERSION 1\r\n);";

// Substitutes the first "%1" only; kAppointments holds exactly one.
std::string Replace(std::string text, const std::string& table) {
  const size_t at = text.find("%1");
  return text.replace(at, 2, table);
}

}  // namespace

// Names must be set before Open, which runs here so that every later call can assume an open
// database.
TSuiteKura::TSuiteKura(const std::string& directory) {
  FSession.SetSessionName(kSessionName);
  FDatabase.SetSessionName(kSessionName);
  FDatabase.SetDatabaseName(kDatabaseName);
  FDatabase.SetDirectory(QString::fromStdString(directory));
  FDatabase.Open();
}

TSuiteKura::~TSuiteKura() {
  FDatabase.Close();
}

// Each DDL text gets its own statement object on the engine handle, prepared and then executed.
void TSuiteKura::RunDdl(const std::string& sql) {
  TKuraStatementManager statement(*FDatabase.Handle());
  statement.PrepareStatement(sql);
  statement.ExecuteStatement();
}

// The appointments table comes first, since both indexes are created on it.
void TSuiteKura::CreateAppointments(const std::string& table) {
  RunDdl(Replace(kAppointments, table));
  RunDdl("CREATE INDEX \"StartNdx\" ON \"" + table + "\" (\"Start\")");
  RunDdl("CREATE INDEX \"FinishNdx\" ON \"" + table + "\" (\"Finish\")");
}

// Rows take IDs 0 to ResourceCount - 1, with names such as "Resource 3", for the join case to
// match.
void TSuiteKura::CreateResources() {
  RunDdl("CREATE TABLE \"Resources\" (\"ID\" INTEGER, \"Name\" VARCHAR(40), PRIMARY KEY (\"ID\"))");
  std::unique_ptr<TKuraTable> resources = OpenTable("Resources");
  for (int32_t id = 0; id < TSuiteWorkload::ResourceCount; ++id) {
    resources->Append();
    resources->FieldByName(u"ID").SetAsInteger(id);
    resources->FieldByName(u"Name").SetAsString(QString("Resource %1").arg(id));
    resources->Post();
  }
}

void TSuiteKura::CreateBlobs() {
  RunDdl("CREATE TABLE \"Blobs\" (\"ID\" INTEGER, \"Data\" BLOB, PRIMARY KEY (\"ID\"))");
}

std::unique_ptr<TKuraTable> TSuiteKura::OpenTable(const std::string& table) {
  auto dataset = std::make_unique<TKuraTable>();
  dataset->SetSessionName(kSessionName);
  dataset->SetDatabaseName(kDatabaseName);
  dataset->SetTableName(QString::fromStdString(table));
  dataset->Open();
  return dataset;
}

// The rows' times are local times built here, outside the engine; they go
// through the pinned zone as the data layer's own conversions do, so the
// C library does not stat the zone file for each of them.
QDateTime TSuiteKura::MinuteTime(int32_t minute) {
  // Pinned on every call, before the static base is built on the first one, so even that first
  // conversion sees the pinned zone.
  TLocalZone::System().Pin();
  static const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
  return base.addSecs(int64_t(minute) * 60);
}

// One minute in the engine's timestamp units is one day's span divided by 1440; minute 90 becomes
// the base day plus 90 such units, 01:30, formatted as text for the CAST in JoinResources.
std::string TSuiteKura::MinuteText(int32_t minute) {
  double base = 0;
  double day = 0;
  KuraParseTimestamp("2024-01-01 00:00:00", base);
  KuraParseTimestamp("2024-01-02 00:00:00", day);
  return KuraFormatTimestamp(base + minute * ((day - base) / 1440));
}

std::vector<TSuiteKura::TRow> TSuiteKura::PrepareAppointments(int32_t first, int32_t last) {
  std::vector<TRow> rows;
  // The max(0, ...) keeps an empty span from wrapping to a huge size_t: first 1, last 0 reserves 0
  // and the loop makes no row.
  rows.reserve(size_t(std::max(0, last - first + 1)));
  for (int32_t i = first; i <= last; ++i) {
    TSuiteAppointment a = TSuiteWorkload::Appointment(i);
    TRow row{a, MinuteTime(a.StartMinute), MinuteTime(a.FinishMinute),
             QString::fromStdString(a.Caption), QString::fromStdString(a.Location)};
    rows.push_back(std::move(row));
  }
  return rows;
}

void TSuiteKura::InsertAppointments(TKuraTable& table, int32_t first, int32_t last,
                                    bool oneTransaction) {
  // Builds the rows here, so this overload's cost includes making the values.
  InsertAppointments(table, PrepareAppointments(first, last), oneTransaction);
}

void TSuiteKura::InsertAppointments(TKuraTable& table, const std::vector<TRow>& rows,
                                    bool oneTransaction) {
  // Field references are taken once, outside the loop, so no row repeats the name lookups.
  TField& type = table.FieldByName(u"Type");
  TField& start = table.FieldByName(u"Start");
  TField& finish = table.FieldByName(u"Finish");
  TField& options = table.FieldByName(u"Options");
  TField& caption = table.FieldByName(u"Caption");
  TField& resource = table.FieldByName(u"ResourceID");
  TField& location = table.FieldByName(u"Location");
  TField& state = table.FieldByName(u"State");
  TField& color = table.FieldByName(u"LabelColor");
  TField& parent = table.FieldByName(u"ParentID");
  // With oneTransaction every Post lands in a single transaction committed after the last row;
  // without it the posts run with no transaction started here.
  if (oneTransaction) FDatabase.StartTransaction();
  for (const TRow& row : rows) {
    const TSuiteAppointment& a = row.Values;
    table.Append();
    // ID is left unset, as the CREATE TABLE text declares it AUTOINC; ParentID is always 0, which
    // Lookups relies on for the second key part.
    parent.SetAsInteger(0);
    type.SetAsInteger(a.Type);
    start.SetAsDateTime(row.Start);
    finish.SetAsDateTime(row.Finish);
    options.SetAsInteger(a.Options);
    caption.SetAsString(row.Caption);
    resource.SetAsInteger(a.ResourceID);
    location.SetAsString(row.Location);
    state.SetAsInteger(a.State);
    color.SetAsInteger(a.LabelColor);
    table.Post();
  }
  if (oneTransaction) FDatabase.Commit(true);
}

int64_t TSuiteKura::Lookups(TKuraTable& table, const std::vector<int32_t>& ids) {
  // The empty name selects the primary index (ID, ParentID), which FindKey below searches.
  table.SetIndexName("");
  TField& caption = table.FieldByName(u"Caption");
  int64_t found = 0;
  for (int32_t id : ids) {
    // Counted only when the key is found and the caption is non-empty, so each hit also reads a
    // field of the record.
    if (table.FindKey({QVariant(id), QVariant(0)}) && !caption.AsString().isEmpty()) ++found;
  }
  return found;
}

int64_t TSuiteKura::RangeScan(TKuraTable& table, int32_t fromMinute, int32_t toMinute) {
  // Switched only when another index is active, so repeated calls do not change the index each
  // time.
  if (table.IndexName() != "StartNdx") table.SetIndexName("StartNdx");
  TField& caption = table.FieldByName(u"Caption");
  table.SetRange({MinuteTime(fromMinute)}, {MinuteTime(toMinute)});
  int64_t rows = 0;
  for (table.First(); !table.Eof(); table.Next()) rows += !caption.AsString().isEmpty();
  // Lifting the range lets later cases on the same dataset see the whole table again.
  table.CancelRange();
  return rows;
}

int64_t TSuiteKura::CountState(TKuraTable& table, int32_t state) {
  // The filter is switched off again after counting, so the next case gets an unfiltered dataset.
  table.SetFilter(QString("State = %1").arg(state));
  table.SetFiltered(true);
  const int64_t count = table.RecordCount();
  table.SetFiltered(false);
  return count;
}

int64_t TSuiteKura::FullScan(TKuraTable& table) {
  TField& caption = table.FieldByName(u"Caption");
  TField& start = table.FieldByName(u"Start");
  int64_t rows = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    // Adds one only when both fields read back sensibly, so every row's caption and start are
    // actually read.
    rows += !caption.AsString().isEmpty() && start.AsDateTime().isValid();
  }
  return rows;
}

int64_t TSuiteKura::SelectRowCount(const std::string& sql) {
  TKuraSqlContext context(*FDatabase.Handle());
  TKuraSqlParser& p = context.Parser();
  // Error info is set on both parser and verifier before any token is read, so a failure anywhere
  // in parsing reports the database and the statement kind.
  p.SetErrorInfo(KURA_SQLPARSE, context.ErrorDatabaseName(), "", "SQL statement");
  context.Verifier().SetErrorInfo(KURA_SQLPARSE, context.ErrorDatabaseName(), "", "SQL statement");
  p.SetExpression(sql);
  // Reads the first token and marks the statement start; SELECT is then consumed before the select
  // statement object parses the rest.
  p.NextToken();
  p.MarkStatementStart();
  p.ExpectSymbol("SELECT");
  p.SetErrorContext("SELECT SQL statement");
  context.Verifier().SetErrorContext("SELECT SQL statement");
  std::unique_ptr<TKuraSqlStatement> statement = KuraNewSelectStatement(context);
  statement->Parse();
  statement->Prepare();
  statement->Execute();
  TKuraCursor& result = *statement->ResultCursor();
  std::vector<uint8_t> record = result.NewRecordBuffer();
  int64_t rows = 0;
  result.SetToBegin();
  while (result.GetNextRecord(record) == 0) ++rows;
  return rows;
}

int64_t TSuiteKura::GroupByResource(const std::string& table) {
  // The row count equals the number of distinct ResourceID values.
  return SelectRowCount("SELECT ResourceID, COUNT(*) FROM \"" + table + "\" GROUP BY ResourceID");
}

// The time bounds go into the text as CAST literals built by MinuteText, so both ends are the same
// minutes as in RangeScan.
int64_t TSuiteKura::JoinResources(const std::string& table, int32_t fromMinute, int32_t toMinute) {
  return SelectRowCount("SELECT a.Caption, r.Name FROM \"" + table +
                        "\" a INNER JOIN Resources r ON a.ResourceID = r.ID"
                        " WHERE a.Start BETWEEN CAST('" +
                        MinuteText(fromMinute) + "' AS TIMESTAMP) AND CAST('" +
                        MinuteText(toMinute) + "' AS TIMESTAMP)");
}

void TSuiteKura::WriteBlob(TKuraTable& blobs, int32_t id, const QByteArray& bytes) {
  blobs.Append();
  blobs.FieldByName(u"ID").SetAsInteger(id);
  {
    auto stream = blobs.CreateBlobStream(blobs.FieldByName(u"Data"), TBlobStreamMode::bmWrite);
    stream->write(bytes);
  }
  blobs.Post();
}

int64_t TSuiteKura::ReadBlob(TKuraTable& blobs, int32_t id) {
  // Returns -1 for a missing ID; otherwise the number of bytes read back from the blob.
  if (!blobs.FindKey({QVariant(id)})) return -1;
  auto stream = blobs.CreateBlobStream(blobs.FieldByName(u"Data"), TBlobStreamMode::bmRead);
  return stream->readAll().size();
}

// A fresh dataset each call, so the figure includes opening and closing the table.
std::string TSuiteKura::OpenAndReadFirst(const std::string& table) {
  std::unique_ptr<TKuraTable> dataset = OpenTable(table);
  dataset->First();
  std::string caption = dataset->FieldByName(u"Caption").AsString().toStdString();
  dataset->Close();
  return caption;
}

void TSuiteKura::FillDirect(const std::string& name, int32_t rows) {
  TKuraDatabaseManager& database = *FDatabase.Handle();
  // Opened on the engine's database manager directly, not through a dataset.
  TKuraTableManager& table = database.OpenTable(name, name, true, false, false, false, false, true);
  const TKuraRecordFields& fields = table.DataFile().Fields();
  double base = 0;
  double day = 0;
  KuraParseTimestamp("2024-01-01 00:00:00", base);
  KuraParseTimestamp("2024-01-02 00:00:00", day);
  const double minute = (day - base) / 1440;
  // Field numbers are the 1-based column positions in kAppointments: 1 ID, 4 Start, 7 Caption, 10
  // ResourceID, 15 State. Unlike InsertAppointments, ID is written explicitly and Options and
  // LabelColor are left out.
  for (int32_t i = 1; i <= rows; ++i) {
    const TSuiteAppointment a = TSuiteWorkload::Appointment(i);
    std::vector<uint8_t> record = table.DataFile().CreateRecord();
    fields.PutField(record, 1, TKuraValue::Integer(a.ID));
    fields.PutField(record, 2, TKuraValue::Integer(0));
    fields.PutField(record, 3, TKuraValue::Integer(a.Type));
    fields.PutField(record, 4, TKuraValue::Timestamp(base + a.StartMinute * minute));
    fields.PutField(record, 5, TKuraValue::Timestamp(base + a.FinishMinute * minute));
    fields.PutField(record, 7, TKuraValue::String(a.Caption));
    fields.PutField(record, 10, TKuraValue::Integer(a.ResourceID));
    fields.PutField(record, 11, TKuraValue::String(a.Location));
    fields.PutField(record, 15, TKuraValue::Integer(a.State));
    table.DataFile().InsertRecord(record);
  }
  // One rebuild after all rows are in, then buffers flushed before the table is closed.
  TKuraIndexRebuilder(table).Rebuild();
  table.FlushBuffers(true, false);
  database.CloseTable(table);
}

}  // namespace kura::bench
