// Engine error codes.
//
// Codes are 16-bit; the high byte groups them:
//
//   high byte | first code | group
//   ----------+------------+--------------------------------------------------
//   0x22      |  8704      | beginning/end of table, no current record
//   0x23      |  8960      | corrupt header or cached blocks
//   0x24      |  9216      | read and write failures
//   0x25      |  9472      | size and count limits
//   0x26      |  9728      | duplicate keys and field constraints
//   0x27      |  9984      | invalid requests and definitions, filters, lock file
//   0x28      | 10240      | table, record and session locks, exclusive use
//   0x29      | 10496      | missing table password
//   0x2A      | 10752      | invalid blob field
//   0x2B      | 11008      | operating-system errors
//   0x2C      | 11264      | remote sessions; import, export, streams, triggers
//   0x2E      | 11776      | SQL parsing and execution
//   0x2F      | 12032      | table version and signature
//   0x30      | 12288      | invalid index field
//   0x33      | 13056      | table already exists
//   0x3A      | 14848      | compression
//   0x3E      | 15872      | locale support
//
// The table in KuraErrorCodes.cpp is the one source of constant names and
// message templates. Each template's %s and %u placeholders are filled, in
// order, from the error fields listed beside it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kura {

enum TKuraErrorCode : uint16_t {
  KURA_NONE = 0,
  KURA_BOF = 8705,
  KURA_EOF = 8706,
  KURA_KEYORRECDELETED = 8708,
  KURA_NOCURRREC = 8709,
  KURA_RECNOTFOUND = 8710,
  KURA_ENDOFBLOB = 8711,
  KURA_HEADERCORRUPT = 8961,
  KURA_FILECORRUPT = 8962,
  KURA_MEMOCORRUPT = 8963,
  KURA_INDEXCORRUPT = 8965,
  KURA_READERR = 9217,
  KURA_WRITEERR = 9218,
  KURA_RECTOOBIG = 9477,
  KURA_TABLEFULL = 9479,
  KURA_DATABASEFULL = 9480,
  KURA_INTERNALLIMIT = 9482,
  KURA_INDEXLIMIT = 9487,
  KURA_FLDLIMIT = 9492,
  KURA_OPENBLOBLIMIT = 9494,
  KURA_BLOBLIMIT = 9498,
  KURA_KEYVIOL = 9729,
  KURA_MINVALERR = 9730,
  KURA_MAXVALERR = 9731,
  KURA_REQDERR = 9732,
  KURA_OUTOFRANGE = 9985,
  KURA_PRIMARYKEYREDEFINE = 9993,
  KURA_INVALIDBLOBOFFSET = 9998,
  KURA_INVALIDFLDTYPE = 10000,
  KURA_INVALIDVCHKSTRUCT = 10006,
  KURA_INDEXNAMEREQUIRED = 10010,
  KURA_INVALIDPASSWORD = 10015,
  KURA_INVALIDINDEXNAME = 10022,
  KURA_INVALIDIDXDESC = 10023,
  KURA_INVALIDKEY = 10026,
  KURA_INDEXEXISTS = 10027,
  KURA_INVALIDBLOBLEN = 10029,
  KURA_INVALIDBLOBHANDLE = 10030,
  KURA_TABLEOPEN = 10031,
  KURA_INVALIDFIELDNAME = 10038,
  KURA_NOSUCHFILTER = 10050,
  KURA_INVALIDFILTER = 10051,
  KURA_LOCKREADLOCK = 10221,
  KURA_LOCKREADUNLOCK = 10222,
  KURA_LOCKWRITELOCK = 10223,
  KURA_LOCKWRITEUNLOCK = 10224,
  KURA_READLOCK = 10225,
  KURA_READUNLOCK = 10226,
  KURA_WRITELOCK = 10227,
  KURA_WRITEUNLOCK = 10228,
  KURA_TRANSLOCK = 10229,
  KURA_TRANSUNLOCK = 10230,
  KURA_LOCKED = 10241,
  KURA_UNLOCKFAILED = 10242,
  KURA_SESSIONLOCKED = 10243,  // remote only; no published constant name
  KURA_NEEDEXCLACCESS = 10253,
  KURA_RECLOCKFAILED = 10258,
  KURA_NOTSUFFTABLERIGHTS = 10498,
  KURA_NOTABLOB = 10753,
  KURA_OSENOENT = 11010,
  KURA_OSEMFILE = 11012,
  KURA_OSEACCES = 11013,
  KURA_OSEBADF = 11014,
  KURA_OSENOMEM = 11016,
  KURA_OSENODEV = 11023,
  KURA_OSENOTSAM = 11025,
  KURA_OSUNKNOWN = 11047,
  KURA_REMOTECOMMLOST = 11276,
  KURA_REMOTEENCRYPTREQ = 11277,
  KURA_REMOTEUNKNOWN = 11279,
  KURA_REMOTECONNECT = 11280,
  KURA_REMOTENOLOGIN = 11281,
  KURA_REMOTEMAXCONNECT = 11282,
  KURA_REMOTEADDRESSBLOCK = 11283,
  KURA_REMOTECALLBACK = 11284,
  KURA_REMOTECALLBACKERR = 11285,
  KURA_REMOTEVERSION = 11286,
  KURA_REMOTEINVLOGIN = 11287,
  KURA_REMOTENOTAUTH = 11288,
  KURA_REMOTENOTADMIN = 11289,
  KURA_REMOTEINVUSER = 11290,
  KURA_REMOTENOUSER = 11291,
  KURA_REMOTEDUPUSER = 11292,
  KURA_REMOTEINVDB = 11293,
  KURA_REMOTENODB = 11294,
  KURA_REMOTEDUPDB = 11295,
  KURA_REMOTEINVDBUSER = 11296,
  KURA_REMOTENODBUSER = 11297,
  KURA_REMOTEDUPDBUSER = 11298,
  KURA_REMOTEINVREQUEST = 11308,
  KURA_IMPORTERROR = 11309,
  KURA_EXPORTERROR = 11310,
  KURA_LOADSTREAMERROR = 11312,
  KURA_SAVESTREAMERROR = 11313,
  KURA_TRIGGERERROR = 11314,
  KURA_TRANSTRIGGERERROR = 11315,  // no published constant name
  KURA_SQLHOOKERROR = 11316,       // no published constant name
  KURA_SQLPARSE = 11949,
  KURA_SQLEXEC = 11950,
  KURA_OLDVERSION = 12035,
  KURA_BADSIGNATURE = 12036,
  KURA_SEARCHCOLREQD = 12292,
  KURA_TABLEEXISTS = 13060,
  KURA_COMPRESS = 15001,
  KURA_UNCOMPRESS = 15002,
  KURA_CANNOTLOADLDDRV = 15878,
};

// Which error field fills a placeholder of a message template.
enum class TKuraErrorArg : uint8_t {
  Table,
  Database,
  Field,
  Index,
  Message,
  Line,
  Column,
  OSError,
  RemoteName,
  UserName,
  Procedure,
  Event,
};

struct TKuraErrorCodeInfo {
  uint16_t Code;
  // Published constant name, or empty for codes that have none.
  std::string_view ConstantName;
  std::string_view Message;
  // The fields that fill the template's placeholders, in order.
  std::span<const TKuraErrorArg> Args;
};

// Every code with a message, sorted by code.
std::span<const TKuraErrorCodeInfo> KuraErrorCodes();

// The entry of `code`, or nullptr when the code has no message.
const TKuraErrorCodeInfo* FindKuraErrorCode(uint16_t code);

// Maps an operating-system error number (errno) to an engine code:
// missing file or path 11010, too many open files 11012, access denied or
// already exists 11013, bad handle 11014, out of memory 11016, no such
// device 11023, cross-device move 11025, anything else 11047.
uint16_t KuraOSErrorToCode(int osErrorNumber);

}  // namespace kura
