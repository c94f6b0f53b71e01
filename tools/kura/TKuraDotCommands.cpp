/*
 * Carries out the shell's dot commands. Run splits the line with SplitArguments, picks a handler
 * by the first word, and each handler checks its argument count with Need before it touches the
 * engine, so a wrong count throws before any table is opened. Handlers that work on one table open
 * it, do the work and close it before reporting. Results go to FOut and schema notes to FErr. The
 * timer and plan commands only flip flags in the TKuraShellToggles the caller owns, which is how
 * the rest of the shell sees them.
 */
#include "tools/kura/TKuraDotCommands.h"

#include <algorithm>

#include "engine/backup/TKuraDatabaseBackup.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/locks/TKuraTableLockManager.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableVerifier.h"
#include "engine/textio/TKuraCursorRecords.h"
#include "engine/textio/TKuraTextExporter.h"
#include "engine/textio/TKuraTextImporter.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "sql/ddl/TKuraSqlTableOperations.h"
#include "tools/kura/TKuraSchemaWriter.h"

namespace kura {

namespace {

// The table's read lock for a scope, unless this process holds it already.
class TReadLock {
 public:
  // FTaken records whether this object took the lock, so the destructor releases only a lock it
  // acquired itself. A table with no lock manager is read without any locking.
  explicit TReadLock(TKuraTableManager& table) : FTable(table) {
    const TKuraTableLockManager* locks = table.TableLockManager();
    FTaken = locks != nullptr && !locks->IsReadLocked();
    if (FTaken) FTable.Locks().ReadLockTable();
  }
  ~TReadLock() {
    if (FTaken) FTable.Locks().ReadUnlockTable();
  }
  // Copying is deleted so that one acquired lock can never be released twice.
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TKuraTableManager& FTable;
  bool FTaken = false;
};

// The structure of a table, read through a shared open, with its text-index
// word lists: those live in index pages, read under the table's read lock
// like any page a writer in another process may be changing.
TKuraTableCreateParams DescribeTable(TKuraDatabaseManager& database, const std::string& name) {
  TKuraSqlOpenTable open(database, name, false);
  TKuraTableCreateParams params;
  {
    // The inner block ends the lock's scope before open.Close(), so the read lock is released
    // while the table is still open.
    TReadLock lock(open.Table());
    params = open.Table().DescribeTable();
    params.TextIndexParams = TKuraTextIndexer::ReadParams(open.Table().IndexFile());
  }
  open.Close();
  return params;
}

// Field positions are 1-based and run from 1 to FieldCount. The list keeps the cursor's field
// order, which is the column order the importer and exporter receive.
std::vector<TKuraFieldDefinition> FieldList(const TKuraCursor& cursor) {
  std::vector<TKuraFieldDefinition> fields;
  for (size_t pos = 1; pos <= cursor.FieldCount(); ++pos)
    fields.push_back(cursor.Fields().Field(pos));
  return fields;
}

}  // namespace

// A blank is any byte up to ' ', which includes tabs and control bytes. A quoted argument ends at
// a lone quote, and a doubled quote adds one quote. For example, `.import t "a ""b"" c" csv` gives
// .import, t, a "b" c, csv. A quote that is never closed takes the rest of the line. Text right
// after a closing quote starts a new argument, and "" gives an empty argument.
std::vector<std::string> TKuraDotCommands::SplitArguments(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    if (i >= line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && (i + 1 >= line.size() || line[i + 1] != '"')) break;
        if (line[i] == '"') ++i;
        arg += line[i];
      }
      // Steps past the closing quote. After an unclosed quote this moves past the end, and the
      // check at the top of the loop then stops.
      ++i;
    } else {
      while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// The count leaves out the command word. For example, ".schema a b" gives 2 arguments, which is
// above the allowed 1, so the usage text is thrown.
void TKuraDotCommands::Need(const TArgs& args, size_t least, size_t most, const char* usage) {
  const size_t given = args.size() - 1;
  if (given < least || given > most) throw TKuraShellError(std::string("usage: ") + usage);
}

void TKuraDotCommands::Run(std::string_view line) {
  const TArgs args = SplitArguments(line);
  // A blank or empty line gives an empty word, which falls through to the unknown-command error.
  const std::string& word = args.empty() ? std::string() : args[0];
  if (word == ".tables") {
    Need(args, 0, 0, ".tables");
    Tables();
  } else if (word == ".schema") {
    Schema(args);
  } else if (word == ".password") {
    Need(args, 1, 1, ".password PASSWORD");
    FDatabase.Session().AddPassword(args[1]);
  } else if (word == ".indexes") {
    Indexes(args);
  } else if (word == ".verify" || word == ".repair") {
    // .verify and .repair share one handler, and the flag is true only for .verify.
    Verify(args, word == ".verify");
  } else if (word == ".optimize") {
    Optimize(args);
  } else if (word == ".backup") {
    Backup(args);
  } else if (word == ".restore") {
    Restore(args);
  } else if (word == ".export" || word == ".import") {
    Transfer(args, word == ".import");
  } else if (word == ".timer") {
    Toggle(args, FToggles.Timer);
  } else if (word == ".plan") {
    Toggle(args, FToggles.Plan);
  } else if (word == ".help") {
    FOut << Help();
  } else {
    throw TKuraShellError("unknown command " + word + " (.help lists the commands)");
  }
}

// The names are sorted in byte order, so .tables, .schema without a table and .backup without
// tables all go through the tables in the same order.
std::vector<std::string> TKuraDotCommands::TableNames() {
  std::vector<std::string> names = FDatabase.ListTableNames();
  std::sort(names.begin(), names.end());
  return names;
}

void TKuraDotCommands::Tables() {
  for (const std::string& name : TableNames()) FOut << name << '\n';
}

void TKuraDotCommands::Schema(const TArgs& args) {
  Need(args, 0, 1, ".schema [TABLE]");
  // A named table is described on its own; with no argument, every table is described in sorted
  // order.
  const std::vector<std::string> names = args.size() > 1 ? TArgs{args[1]} : TableNames();
  for (const std::string& name : names) {
    const TKuraTableCreateParams params = DescribeTable(FDatabase, name);
    const TKuraSchemaWriter writer(name, params);
    FOut << writer.Text();
    // FOut is flushed before the notes go to FErr, so the statements are written out ahead of the
    // notes on the other stream.
    FOut.flush();
    for (const std::string& note : writer.Notes()) FErr << "note: " << note << '\n';
  }
}

void TKuraDotCommands::Indexes(const TArgs& args) {
  Need(args, 1, 1, ".indexes TABLE");
  const TKuraTableCreateParams params = DescribeTable(FDatabase, args[1]);
  const TKuraSchemaWriter writer(args[1], params);
  // Prints one line per index: its name, the key fields with any DESC, and then UNIQUE and NOCASE
  // when they are set.
  auto line = [&](const std::string& name, const TKuraIndexDefinition& index) {
    FOut << name << ' ' << writer.KeyFieldsText(index) << (index.KeyUnique ? " UNIQUE" : "")
         << (index.KeyCaseInsensitive ? " NOCASE" : "") << '\n';
  };
  // A primary key with no key fields is listed as a unique key on the RecordID pseudo field.
  if (params.Primary.KeyFieldCount == 0) {
    FOut << "(primary) (\"RecordID\") UNIQUE\n";
  } else {
    line("(primary)", params.Primary);
  }
  for (const TKuraIndexDefinition& index : params.Secondary) line(index.IndexName, index);
  // A text index is only marked here, and its fields are not listed.
  if (!params.TextIndexFields.empty()) FOut << "(text index)\n";
}

void TKuraDotCommands::Verify(const TArgs& args, bool verifyOnly) {
  Need(args, 1, 1, verifyOnly ? ".verify TABLE" : ".repair TABLE");
  TKuraSqlOpenTable open(FDatabase, args[1], true);
  // The verifier writes each log line to FOut through the callback, and Run tells whether the
  // table is sound. Only .verify turns an unsound result into an error, and it does so after the
  // table is closed. A .repair never throws for damage.
  const bool sound =
      TKuraTableVerifier(
          open.Table(), [this](const std::string& l) { FOut << l << '\n'; }, verifyOnly)
          .Run();
  open.Close();
  if (verifyOnly && !sound) throw TKuraShellError("table " + args[1] + " is damaged");
}

void TKuraDotCommands::Optimize(const TArgs& args) {
  Need(args, 1, 1, ".optimize TABLE");
  TKuraSqlOpenTable open(FDatabase, args[1], true);
  TKuraSqlTableOperations::OptimizeTable(open.Table(), FDatabase, "", false, {});
  open.Close();
}

void TKuraDotCommands::Backup(const TArgs& args) {
  // The upper bound of 1000 arguments allows the file plus up to 999 table names.
  Need(args, 1, 1000, ".backup FILE [TABLE ...]");
  // With no tables named, every table of the database is backed up, in sorted order.
  const TArgs tables = args.size() > 2 ? TArgs(args.begin() + 2, args.end()) : TableNames();
  TKuraDatabaseBackup backup(FDatabase);
  // Backup returns false on failure, and LastError then supplies the reason for the thrown
  // message.
  if (backup.Backup(args[1], "", false, false, tables, 6)) return;
  throw TKuraShellError("backup failed: " + backup.LastError());
}

void TKuraDotCommands::Restore(const TArgs& args) {
  Need(args, 1, 1000, ".restore FILE [TABLE ...]");
  TKuraDatabaseBackup backup(FDatabase);
  // Need guarantees at least the FILE argument, so begin() + 2 is at most end() and gives an empty
  // list when no table is named.
  TArgs tables(args.begin() + 2, args.end());
  std::string description;
  TDateTime stamp{};
  // With no tables named, the table list is read from the backup file itself. The description and
  // stamp are filled in but not used.
  if (tables.empty() && !backup.BackupInfo(args[1], description, tables, stamp))
    throw TKuraShellError("restore failed: " + backup.LastError());
  if (!backup.Restore(args[1], tables, false, false))
    throw TKuraShellError("restore failed: " + backup.LastError());
}

void TKuraDotCommands::Transfer(const TArgs& args, bool isImport) {
  // The arguments are TABLE and FILE, plus up to two options starting at index 3. Options may
  // repeat, and a later csv or tsv overrides an earlier one: "csv tsv" ends with a tab delimiter.
  Need(args, 2, 4,
       isImport ? ".import TABLE FILE [csv|tsv] [headers]"
                : ".export TABLE FILE [csv|tsv] [headers]");
  TKuraTextOptions options;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "tsv" || args[i] == "csv") {
      options.Delimiter = args[i] == "tsv" ? '\t' : ',';
    } else if (args[i] == "headers") {
      options.Headers = true;
    } else {
      throw TKuraShellError("unknown argument " + args[i] + " (csv, tsv or headers)");
    }
  }
  // The cursor is opened exclusive for an import and not for an export.
  TKuraCursor cursor(FDatabase, args[1], {.Exclusive = isImport});
  cursor.OpenCursor();
  TKuraCursorRecords records(cursor);
  // The field list is taken from the cursor after OpenCursor, and both directions return the
  // number of rows moved.
  const int64_t count =
      isImport ? TKuraTextImporter(records).ImportTable(args[2], options, FieldList(cursor))
               : TKuraTextExporter(records).ExportTable(args[2], options, FieldList(cursor));
  // The cursor is closed before the count is printed. If the import or export throws, this close
  // and the message are skipped.
  cursor.CloseCursor();
  FOut << count << (isImport ? " rows imported\n" : " rows exported\n");
}

// value refers to a flag inside the caller's toggles, so the change lasts beyond this command. The
// second usage message names the command that was actually typed.
void TKuraDotCommands::Toggle(const TArgs& args, bool& value) {
  Need(args, 1, 1, ".timer|.plan on|off");
  if (args[1] != "on" && args[1] != "off") throw TKuraShellError("usage: " + args[0] + " on|off");
  value = args[1] == "on";
}

// The .restore line is split across two literals, which the compiler joins into one line of text.
const char* TKuraDotCommands::Help() {
  return ".tables                              list the tables\n"
         ".schema [TABLE]                      SQL that recreates TABLE (or every table)\n"
         ".password PASSWORD                   lets the session open tables encrypted with it\n"
         ".indexes TABLE                       the indexes of TABLE with their key fields\n"
         ".verify TABLE                        check TABLE (fails when it is damaged)\n"
         ".repair TABLE                        repair TABLE\n"
         ".optimize TABLE                      rebuild TABLE in primary key order\n"
         ".backup FILE [TABLE ...]             back up the tables (all when none named)\n"
         ".restore FILE [TABLE ...]            restore from FILE (all of its tables when none "
         "named)\n"
         ".export TABLE FILE [csv|tsv] [headers]  write TABLE as delimited text\n"
         ".import TABLE FILE [csv|tsv] [headers]  append delimited text to TABLE\n"
         ".timer on|off                        print each statement's time\n"
         ".plan on|off                         print each statement's plan\n"
         ".help                                this list\n";
}

}  // namespace kura
