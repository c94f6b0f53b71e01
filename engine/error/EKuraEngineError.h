// EKuraEngineError: the exception every engine failure raises.
//
// what() is "Kura Engine Error # <code> <message>", the message being the
// code's template filled from the error's own context (KuraErrorCodes.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/error/EDatabaseError.h"
#include "engine/error/TKuraErrorInfo.h"

namespace kura {

class EKuraEngineError : public EDatabaseError {
 public:
  explicit EKuraEngineError(const TKuraErrorInfo& info);

  uint16_t ErrorCode() const { return FInfo.ErrorCode; }
  int32_t OSErrorCode() const { return FInfo.OSErrorCode; }
  int32_t SocketErrorCode() const { return FInfo.SocketErrorCode; }
  const std::string& ErrorRemoteName() const { return FInfo.Context.RemoteName; }
  const std::string& ErrorUserName() const { return FInfo.Context.UserName; }
  const std::string& ErrorDatabaseName() const { return FInfo.Context.DatabaseName; }
  const std::string& ErrorTableName() const { return FInfo.Context.TableName; }
  const std::string& ErrorFieldName() const { return FInfo.Context.FieldName; }
  const std::string& ErrorIndexName() const { return FInfo.Context.IndexName; }
  const std::string& ErrorMessage() const { return FInfo.Context.Message; }
  const std::string& ErrorProcedureName() const { return FInfo.Context.ProcedureName; }
  const std::string& ErrorEventName() const { return FInfo.Context.EventName; }
  int32_t ErrorLine() const { return FInfo.Context.Line; }
  int32_t ErrorColumn() const { return FInfo.Context.Column; }
  const TKuraErrorInfo& Info() const { return FInfo; }

 private:
  TKuraErrorInfo FInfo;
};

// The message of an error: the code's template filled from `info`, or
// "An unknown error occurred" for a code without one; at most 254 bytes,
// never ending inside a UTF-8 sequence.
std::string KuraErrorMessage(const TKuraErrorInfo& info);

}  // namespace kura
