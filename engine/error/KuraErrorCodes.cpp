/*
 * Holds the table of engine error codes. Each row gives a code, its symbolic name, a message
 * template and the ordered context arguments that fill the template's %s and %u placeholders.
 * BuildMessage walks a row's arguments one per placeholder, so a template and its argument array
 * must agree in count and order. FindKuraErrorCode binary-searches the rows by code, which makes
 * ascending code order a rule for every row added. KuraOSErrorToCode folds POSIX errno values into
 * the few OS error codes the table describes.
 */
#include "engine/error/KuraErrorCodes.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace kura {
namespace {

using A = TKuraErrorArg;

// Placeholder shapes shared by the table rows.
constexpr std::array<A, 0> kNone{};
// Argument shapes are shared across rows, and each name's letters follow its argument order; kT
// fills a single table placeholder.
constexpr std::array kT{A::Table};
// Database only, for lock-file, transaction-lock and full-database messages.
constexpr std::array kD{A::Database};
// Field before table, matching templates that name the field first, such as the required, minimum
// and maximum value messages.
constexpr std::array kFT{A::Field, A::Table};
// Index before table, as in the duplicate key and index-exists messages.
constexpr std::array kIT{A::Index, A::Table};
// Field, index, table: used by both the index field-number error and the search column error.
constexpr std::array kFIT{A::Field, A::Index, A::Table};
// Table, then free message text, for templates ending in ' - %s' (import, export, stream and
// trigger errors).
constexpr std::array kTM{A::Table, A::Message};
// Database, then message, for transaction trigger and SQL hook errors.
constexpr std::array kDM{A::Database, A::Message};
// Filter errors take the table, the message, then line and column, the last two printed as
// unsigned numbers.
constexpr std::array kTMLC{A::Table, A::Message, A::Line, A::Column};
// The same as kTMLC without the table, for SQL parse errors.
constexpr std::array kMLC{A::Message, A::Line, A::Column};
// Message only, for SQL execution errors.
constexpr std::array kM{A::Message};
// OS error number first, then the table, as the unknown operating system error template expects.
constexpr std::array kOT{A::OSError, A::Table};
// Remote-server shapes all begin with the remote name, and the rest of each array is consumed
// strictly in its order.
constexpr std::array kR{A::RemoteName};
constexpr std::array kRU{A::RemoteName, A::UserName};
constexpr std::array kRD{A::RemoteName, A::Database};
constexpr std::array kRDU{A::RemoteName, A::Database, A::UserName};
// Procedure and event shapes serve the rows with the numeric codes 11299 to 11307, which carry an
// empty name string.
constexpr std::array kRP{A::RemoteName, A::Procedure};
constexpr std::array kRPU{A::RemoteName, A::Procedure, A::UserName};
constexpr std::array kRE{A::RemoteName, A::Event};

// Rows must stay in ascending Code order, because FindKuraErrorCode searches with std::lower_bound
// and a row out of order can be missed or hide its neighbours. Lookup uses only Code, so rows with
// an empty name string resolve like any other. Rows listed as kNone produce their template text
// unchanged.
const TKuraErrorCodeInfo kCodes[] = {
    {KURA_BOF, "KURA_BOF", "Beginning of table '%s' unexpectedly encountered", kT},
    {KURA_EOF, "KURA_EOF", "End of table '%s' unexpectedly encountered", kT},
    {KURA_KEYORRECDELETED, "KURA_KEYORRECDELETED",
     "Record has been changed or deleted by another user, session, or table cursor in the table "
     "'%s'",
     kT},
    {KURA_NOCURRREC, "KURA_NOCURRREC", "No current record in the table '%s'", kT},
    {KURA_RECNOTFOUND, "KURA_RECNOTFOUND", "Record not found in the table '%s'", kT},
    {KURA_ENDOFBLOB, "KURA_ENDOFBLOB", "End of BLOB field in the table '%s' reached prematurely",
     kT},
    {KURA_HEADERCORRUPT, "KURA_HEADERCORRUPT", "Header information corrupt in the table '%s'", kT},
    {KURA_FILECORRUPT, "KURA_FILECORRUPT", "Data record buffers corrupt in the table '%s'", kT},
    {KURA_MEMOCORRUPT, "KURA_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", kT},
    {KURA_INDEXCORRUPT, "KURA_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", kT},
    {KURA_READERR, "KURA_READERR", "Error reading from the table or backup file '%s'", kT},
    {KURA_WRITEERR, "KURA_WRITEERR", "Error writing to the table or backup file '%s'", kT},
    {KURA_RECTOOBIG, "KURA_RECTOOBIG", "Maximum record size exceeded in the table '%s'", kT},
    {KURA_TABLEFULL, "KURA_TABLEFULL", "The table '%s' is full and cannot contain any more data",
     kT},
    {KURA_DATABASEFULL, "KURA_DATABASEFULL",
     "The database '%s' is full and cannot contain any more tables", kD},
    {KURA_INTERNALLIMIT, "KURA_INTERNALLIMIT", "Too many filters defined for the table '%s'", kT},
    {KURA_INDEXLIMIT, "KURA_INDEXLIMIT",
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of "
     "fields in an index exceeded in the table '%s'",
     kT},
    {KURA_FLDLIMIT, "KURA_FLDLIMIT",
     "Maximum or minimum limits on number of fields exceeded in the table '%s'", kT},
    {KURA_OPENBLOBLIMIT, "KURA_OPENBLOBLIMIT", "Too many BLOBs opened in the table '%s'", kT},
    {KURA_BLOBLIMIT, "KURA_BLOBLIMIT",
     "Too many BLOB fields or invalid BLOB block size specified for the table '%s'", kT},
    {KURA_KEYVIOL, "KURA_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", kIT},
    {KURA_MINVALERR, "KURA_MINVALERR",
     "The value for the field '%s' in the table '%s' is below the minimum allowable value", kFT},
    {KURA_MAXVALERR, "KURA_MAXVALERR",
     "The value for the field '%s' in the table '%s' is above the maximum allowable value", kFT},
    {KURA_REQDERR, "KURA_REQDERR", "A value must be provided for the field '%s' in the table '%s'",
     kFT},
    {KURA_OUTOFRANGE, "KURA_OUTOFRANGE",
     "Invalid field number or name '%s' specified for the table '%s'", kFT},
    {KURA_PRIMARYKEYREDEFINE, "KURA_PRIMARYKEYREDEFINE",
     "A primary index is already defined for the table '%s' and cannot be added again", kT},
    {KURA_INVALIDBLOBOFFSET, "KURA_INVALIDBLOBOFFSET",
     "Invalid BLOB offset into the table '%s' specified", kT},
    {KURA_INVALIDFLDTYPE, "KURA_INVALIDFLDTYPE",
     "Invalid field definition specified for the field '%s' in the table '%s'", kFT},
    {KURA_INVALIDVCHKSTRUCT, "KURA_INVALIDVCHKSTRUCT",
     "Invalid default expression or min/max constraint specified for the field '%s' in the table "
     "'%s'",
     kFT},
    {KURA_INDEXNAMEREQUIRED, "KURA_INDEXNAMEREQUIRED",
     "The secondary index name is missing or not specified for the table '%s'", kT},
    {KURA_INVALIDPASSWORD, "KURA_INVALIDPASSWORD",
     "Password provided for the table '%s' is invalid", kT},
    {KURA_INVALIDINDEXNAME, "KURA_INVALIDINDEXNAME",
     "Invalid secondary index name '%s' specified for the table '%s'", kIT},
    {KURA_INVALIDIDXDESC, "KURA_INVALIDIDXDESC",
     "Invalid field number '%s' specified in the index '%s' for the table '%s'", kFIT},
    {KURA_INVALIDKEY, "KURA_INVALIDKEY",
     "Invalid key size specified in the index '%s' for the table '%s'", kIT},
    {KURA_INDEXEXISTS, "KURA_INDEXEXISTS",
     "The secondary index '%s' already exists for the table '%s'", kIT},
    {KURA_INVALIDBLOBLEN, "KURA_INVALIDBLOBLEN", "Invalid BLOB length in the table '%s'", kT},
    {KURA_INVALIDBLOBHANDLE, "KURA_INVALIDBLOBHANDLE",
     "Invalid BLOB handle for the table '%s' specified", kT},
    {KURA_TABLEOPEN, "KURA_TABLEOPEN", "The table '%s' is already in use", kT},
    {KURA_INVALIDFIELDNAME, "KURA_INVALIDFIELDNAME",
     "Invalid or duplicate field name '%s' specified for the table '%s'", kFT},
    {KURA_NOSUCHFILTER, "KURA_NOSUCHFILTER",
     "Invalid filter handle specified for the table '%s'", kT},
    {KURA_INVALIDFILTER, "KURA_INVALIDFILTER",
     "Filter error for the table '%s' - %s at line %u, column %u", kTMLC},
    {KURA_LOCKREADLOCK, "KURA_LOCKREADLOCK",
     "Cannot read lock the lock file for the database '%s'", kD},
    {KURA_LOCKREADUNLOCK, "KURA_LOCKREADUNLOCK",
     "Cannot read unlock the lock file for the database '%s'", kD},
    {KURA_LOCKWRITELOCK, "KURA_LOCKWRITELOCK",
     "Cannot write lock the lock file for the database '%s'", kD},
    {KURA_LOCKWRITEUNLOCK, "KURA_LOCKWRITEUNLOCK",
     "Cannot write unlock the lock file for the database '%s'", kD},
    {KURA_READLOCK, "KURA_READLOCK", "Cannot read lock the table '%s'", kT},
    {KURA_READUNLOCK, "KURA_READUNLOCK", "Cannot read unlock the table '%s'", kT},
    {KURA_WRITELOCK, "KURA_WRITELOCK", "Cannot write lock the table '%s'", kT},
    {KURA_WRITEUNLOCK, "KURA_WRITEUNLOCK", "Cannot write unlock the table '%s'", kT},
    {KURA_TRANSLOCK, "KURA_TRANSLOCK", "Transaction cannot lock the database '%s'", kD},
    {KURA_TRANSUNLOCK, "KURA_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", kD},
    {KURA_LOCKED, "KURA_LOCKED", "Cannot lock the table '%s'", kT},
    {KURA_UNLOCKFAILED, "KURA_UNLOCKFAILED",
     "Cannot unlock the table or record in the table '%s'", kT},
    {KURA_SESSIONLOCKED, "", "Cannot lock the session on the database server '%s'", kR},
    {KURA_NEEDEXCLACCESS, "KURA_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", kT},
    {KURA_RECLOCKFAILED, "KURA_RECLOCKFAILED", "Cannot lock record in the table '%s'", kT},
    {KURA_NOTSUFFTABLERIGHTS, "KURA_NOTSUFFTABLERIGHTS",
     "Insufficient rights to the table '%s', a password is required", kT},
    {KURA_NOTABLOB, "KURA_NOTABLOB", "Invalid BLOB field '%s' specified for the table '%s'", kFT},
    {KURA_OSENOENT, "KURA_OSENOENT", "Table or backup file '%s' does not exist", kT},
    {KURA_OSEMFILE, "KURA_OSEMFILE",
     "Too many operating system files open while attempting to open the table '%s'", kT},
    {KURA_OSEACCES, "KURA_OSEACCES", "Access denied to table or backup file '%s'", kT},
    {KURA_OSEBADF, "KURA_OSEBADF", "Invalid operating system file handle for the table '%s'", kT},
    {KURA_OSENOMEM, "KURA_OSENOMEM",
     "There is insufficient operating system memory available for the current operation", kNone},
    {KURA_OSENODEV, "KURA_OSENODEV",
     "Access denied to logical operating system device for the table '%s'", kT},
    {KURA_OSENOTSAM, "KURA_OSENOTSAM", "The table or backup file '%s' has been moved", kT},
    {KURA_OSUNKNOWN, "KURA_OSUNKNOWN",
     "An unknown operating system error %u occurred with the table or backup file '%s'", kOT},
    {KURA_REMOTECOMMLOST, "KURA_REMOTECOMMLOST",
     "The connection to the database server '%s' has been lost", kR},
    {KURA_REMOTEENCRYPTREQ, "KURA_REMOTEENCRYPTREQ",
     "The database server '%s' requires an encrypted connection", kR},
    {KURA_REMOTEUNKNOWN, "KURA_REMOTEUNKNOWN",
     "An unknown error occurred on the database server '%s'", kR},
    {KURA_REMOTECONNECT, "KURA_REMOTECONNECT", "Cannot connect to the database server '%s'", kR},
    {KURA_REMOTENOLOGIN, "KURA_REMOTENOLOGIN",
     "The user '%s' could not log in to the database server '%s'", kRU},
    {KURA_REMOTEMAXCONNECT, "KURA_REMOTEMAXCONNECT",
     "The database server '%s' has reached its maximum number of connections", kR},
    {KURA_REMOTEADDRESSBLOCK, "KURA_REMOTEADDRESSBLOCK",
     "The database server '%s' does not accept connections from this address", kR},
    {KURA_REMOTECALLBACK, "KURA_REMOTECALLBACK",
     "A callback from the database server '%s' could not be answered", kR},
    {KURA_REMOTECALLBACKERR, "KURA_REMOTECALLBACKERR",
     "A callback from the database server '%s' failed", kR},
    {KURA_REMOTEVERSION, "KURA_REMOTEVERSION",
     "The database server '%s' is not the correct version", kR},
    {KURA_REMOTEINVLOGIN, "KURA_REMOTEINVLOGIN",
     "Invalid user name or password for the user '%s' on the database server '%s'", kRU},
    {KURA_REMOTENOTAUTH, "KURA_REMOTENOTAUTH",
     "The user '%s' is not authorized for this operation on the database server '%s'", kRU},
    {KURA_REMOTENOTADMIN, "KURA_REMOTENOTADMIN",
     "The user '%s' is not an administrator of the database server '%s'", kRU},
    {KURA_REMOTEINVUSER, "KURA_REMOTEINVUSER",
     "Invalid user name '%s' specified for the database server '%s'", kRU},
    {KURA_REMOTENOUSER, "KURA_REMOTENOUSER",
     "The user '%s' does not exist on the database server '%s'", kRU},
    {KURA_REMOTEDUPUSER, "KURA_REMOTEDUPUSER",
     "The user '%s' already exists on the database server '%s'", kRU},
    {KURA_REMOTEINVDB, "KURA_REMOTEINVDB",
     "Invalid database name '%s' specified for the database server '%s'", kRD},
    {KURA_REMOTENODB, "KURA_REMOTENODB",
     "The database '%s' does not exist on the database server '%s'", kRD},
    {KURA_REMOTEDUPDB, "KURA_REMOTEDUPDB",
     "The database '%s' already exists on the database server '%s'", kRD},
    {KURA_REMOTEINVDBUSER, "KURA_REMOTEINVDBUSER",
     "Invalid user '%s' specified for the database '%s' on the database server '%s'", kRDU},
    {KURA_REMOTENODBUSER, "KURA_REMOTENODBUSER",
     "The user '%s' has no rights to the database '%s' on the database server '%s'", kRDU},
    {KURA_REMOTEDUPDBUSER, "KURA_REMOTEDUPDBUSER",
     "The user '%s' already has rights to the database '%s' on the database server '%s'", kRDU},
    {11299, "", "Invalid procedure name '%s' specified for the database server '%s'", kRP},
    {11300, "", "The procedure '%s' does not exist on the database server '%s'", kRP},
    {11301, "", "The procedure '%s' already exists on the database server '%s'", kRP},
    {11302, "", "Invalid user '%s' specified for the procedure '%s' on the database server '%s'",
     kRPU},
    {11303, "", "The user '%s' has no rights to the procedure '%s' on the database server '%s'",
     kRPU},
    {11304, "",
     "The user '%s' already has rights to the procedure '%s' on the database server '%s'", kRPU},
    {11305, "", "Invalid scheduled event name '%s' specified for the database server '%s'", kRE},
    {11306, "", "The scheduled event '%s' does not exist on the database server '%s'", kRE},
    {11307, "", "The scheduled event '%s' already exists on the database server '%s'", kRE},
    {KURA_REMOTEINVREQUEST, "KURA_REMOTEINVREQUEST",
     "Invalid request sent to the database server '%s'", kR},
    {KURA_IMPORTERROR, "KURA_IMPORTERROR",
     "An error occurred during the import into the table '%s' - %s", kTM},
    {KURA_EXPORTERROR, "KURA_EXPORTERROR",
     "An error occurred during the export from the table '%s' - %s", kTM},
    {KURA_LOADSTREAMERROR, "KURA_LOADSTREAMERROR",
     "An error occurred during the loading of a stream into the table '%s' - %s", kTM},
    {KURA_SAVESTREAMERROR, "KURA_SAVESTREAMERROR",
     "An error occurred during the saving of the table '%s' to a stream - %s", kTM},
    {KURA_TRIGGERERROR, "KURA_TRIGGERERROR",
     "An error occurred during a trigger on the table '%s' - %s", kTM},
    {KURA_TRANSTRIGGERERROR, "",
     "An error occurred during a transaction trigger on the database '%s' - %s", kDM},
    {KURA_SQLHOOKERROR, "", "An error occurred during an SQL hook on the database '%s' - %s",
     kDM},
    {KURA_SQLPARSE, "KURA_SQLPARSE", "SQL parsing error - %s at line %u, column %u", kMLC},
    {KURA_SQLEXEC, "KURA_SQLEXEC", "SQL execution error - %s", kM},
    {KURA_OLDVERSION, "KURA_OLDVERSION", "The table '%s' is not the correct version", kT},
    {KURA_BADSIGNATURE, "KURA_BADSIGNATURE", "The table or backup file '%s' is not valid", kT},
    {KURA_SEARCHCOLREQD, "KURA_SEARCHCOLREQD",
     "Invalid field '%s' specified for the index '%s' in the table '%s'", kFIT},
    {KURA_TABLEEXISTS, "KURA_TABLEEXISTS", "The table '%s' already exists", kT},
    {KURA_COMPRESS, "KURA_COMPRESS", "Error compressing data", kNone},
    {KURA_UNCOMPRESS, "KURA_UNCOMPRESS", "Error uncompressing data", kNone},
    {KURA_CANNOTLOADLDDRV, "KURA_CANNOTLOADLDDRV",
     "The locale support for the table '%s' is not available or installed", kT},
};

}  // namespace

// Exposes the whole table in row order, for callers that list every code.
std::span<const TKuraErrorCodeInfo> KuraErrorCodes() { return kCodes; }

// Returns null for an unknown code, which BuildMessage turns into its fixed unknown-error text.
const TKuraErrorCodeInfo* FindKuraErrorCode(uint16_t code) {
  // lower_bound yields the first row whose Code is not below the code asked for.
  const auto* it = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                                    [](const TKuraErrorCodeInfo& e, uint16_t c) { return e.Code < c; });
  // A code that falls between two rows lands on the larger one, so the equality test is what
  // rejects it. The end iterator means the code exceeds every row.
  return (it != std::end(kCodes) && it->Code == code) ? it : nullptr;
}

// Maps errno values to engine OS codes; only the values listed here get a specific code.
uint16_t KuraOSErrorToCode(int osErrorNumber) {
  switch (osErrorNumber) {
    // A missing file and a path component that is not a directory both read as a file that does
    // not exist.
    case ENOENT:
    case ENOTDIR:
      return KURA_OSENOENT;
    // The per-process and the system-wide descriptor limits share one code.
    case EMFILE:
    case ENFILE:
      return KURA_OSEMFILE;
    // Permission, existing-file, read-only, busy, text-busy and would-block failures are all
    // reported as access denied.
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return KURA_OSEACCES;
    case EBADF:
      return KURA_OSEBADF;
    // The OSENOMEM row takes no arguments, so its message never names the table.
    case ENOMEM:
      return KURA_OSENOMEM;
    // No such device, and no such device or address, both map to the device code.
    case ENODEV:
    case ENXIO:
      return KURA_OSENODEV;
    // A cross-device link or rename is reported as a moved file.
    case EXDEV:
      return KURA_OSENOTSAM;
    // Every other value, 0 included, gives KURA_OSUNKNOWN, whose template prints info.OSErrorCode
    // through the OSError argument of kOT.
    default:
      return KURA_OSUNKNOWN;
  }
}

}  // namespace kura
