// TKuraErrorState: the engine's process-wide error state and the one way
// engine errors are raised.
//
// Raising (RaiseError):
//   1. enter FErrorSection;
//   2. clear the last error;
//   3. store the code, the given context and the pending operating-system and
//      network numbers in it;
//   4. clear the pending numbers;
//   5. build the exception from a copy of the last error;
//   6. leave FErrorSection and throw.
// Each error therefore carries exactly its own context, also when several
// sessions raise at once.
//
// Pending numbers: a failed file operation records its errno through
// OSError(); the next engine error raised takes it. The pending numbers are
// kept per thread, so that one session's file failure is never reported with
// another thread's error.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorInfo.h"

namespace kura {

class TKuraErrorState {
 public:
  [[noreturn]] void RaiseError(uint16_t errorCode, const TKuraErrorContext& context = {});

  // Maps an errno value to an engine code and leaves it pending for the next
  // raised error. The no-argument form reads errno.
  uint16_t OSError(int osErrorNumber);
  uint16_t OSError();
  void SetSocketError(int32_t socketErrorNumber);
  int32_t PendingOSErrorNumber() const;

  // The message of `errorCode` filled from the last error's context.
  std::string GetErrorString(uint16_t errorCode) const;
  TKuraErrorInfo LastError() const;

  static uint16_t ConvertExceptionToCode(const std::exception& e);
  static uint16_t ConvertExceptionToCode(const std::exception_ptr& e);
  // The constant name of a code ("KURA_KEYVIOL"), empty when it has none.
  static std::string_view TranslateErrorConstant(uint16_t errorCode);

 private:
  mutable std::mutex FErrorSection;
  TKuraErrorInfo FLast;
};

// The engine's process-wide error state.
TKuraErrorState& KuraErrors();

// Shorthand for KuraErrors().RaiseError(...).
[[noreturn]] void KuraRaise(uint16_t errorCode, const TKuraErrorContext& context = {});

}  // namespace kura
