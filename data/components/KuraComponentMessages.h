// KuraComponentMessages: every misuse message the session, database and
// table components raise, listed once so the texts stay fixed. Messages
// with %1 are filled with QString::arg (DatabaseErrorFmt).
#pragma once

namespace kura::SKuraMsg {

// Sessions.
inline constexpr char SessionNameMissing[] = "Session name is missing";
// Each %1 text here and below takes a single QString::arg argument, which is the session, database
// or field name the message is about.
inline constexpr char SessionNameExists[] = "Session name '%1' already exists";
inline constexpr char SessionNameInvalid[] = "Session name '%1' is not valid";
// These two texts are a pair for an operation that needs the opposite session state. The wording
// is fixed, so changing it changes what every caller reports.
inline constexpr char SessionActive[] = "Cannot perform this operation on an active session";
inline constexpr char SessionInactive[] = "Cannot perform this operation on an inactive session";
// The auto-session texts carry no placeholder, so callers pass no name for them.
inline constexpr char AutoSessionActive[] =
    "Cannot perform this operation on the active auto-session";
inline constexpr char AutoSessionExists[] = "This auto-session already exists";
inline constexpr char AutoSessionNotOnly[] =
    "The active auto-session can be the only active session";
inline constexpr char RemoteSessionUnsupported[] =
    "Remote sessions are not supported by this engine";

// Databases.
inline constexpr char DatabaseNameMissing[] = "Database name is missing";
inline constexpr char DatabaseNameInvalid[] = "Database name '%1' is not valid";
inline constexpr char DatabaseNameExists[] = "Database name '%1' already exists";
// These are state guards with no name. The two transaction texts below name the database with %1.
inline constexpr char DatabaseOpen[] = "Cannot perform this operation on an open database";
inline constexpr char DatabaseClosed[] = "Cannot perform this operation on a closed database";
inline constexpr char DatabaseInTransaction[] = "Database '%1' already has an active transaction";
inline constexpr char DatabaseNoTransaction[] = "Database '%1' has no active transaction";

// Tables.
inline constexpr char MissingTableName[] = "Missing table name";
// The table texts take a name only for the index field. The others report the condition alone.
inline constexpr char TableHandleError[] = "Error creating table handle";
inline constexpr char CannotAccessIndexField[] = "Cannot access index field '%1'";
inline constexpr char NoIndexFields[] = "No fields defined for the current index";
inline constexpr char FieldIndexOutOfRange[] = "Field index out of range";
inline constexpr char IncompatibleTables[] = "Source and destination tables are incompatible";
inline constexpr char OnePrimaryIndex[] = "Only one primary index allowed per table";

}  // namespace kura::SKuraMsg
