// TKuraErrorInfo: everything one engine error reports. It is both the
// engine's last-error state and the payload of EKuraEngineError.
//
// The context fields are declared in the order callers usually name them, so
// that designated initializers read naturally:
//   RaiseError(KURA_KEYVIOL, {.IndexName = "ByName", .TableName = "t"});
#pragma once

#include <cstdint>
#include <string>

namespace kura {

struct TKuraErrorContext {
  std::string RemoteName{};     // server of a remote session
  std::string UserName{};       // user of a remote session
  std::string DatabaseName{};   // database folder without its trailing separator
  std::string TableName{};      // the table's error name, or a file path
  std::string FieldName{};
  std::string IndexName{};
  std::string Message{};        // nested message: parser, trigger, import/export
  std::string ProcedureName{};  // server procedure (remote)
  std::string EventName{};      // scheduled server event (remote)
  int32_t Line = 0;           // 1-based position in a filter or SQL text
  int32_t Column = 0;
  uint32_t SessionID = 0;
};

struct TKuraErrorInfo {
  uint16_t ErrorCode = 0;
  int32_t OSErrorCode = 0;
  int32_t SocketErrorCode = 0;
  TKuraErrorContext Context;
};

}  // namespace kura
