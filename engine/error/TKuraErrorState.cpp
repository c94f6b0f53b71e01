/*
 * Raising copies this thread's pending operating-system and socket numbers into the shared last
 * error under FErrorSection, clears them, and throws a copy. GetErrorString and LastError read
 * that shared record. The converters turn anything that is not an EKuraEngineError into
 * KURA_OSUNKNOWN.
 */
#include "engine/error/TKuraErrorState.h"

#include <cerrno>

#include "engine/error/KuraErrorCodes.h"

namespace kura {
namespace {

// Nonzero only after OSError or SetSocketError on this thread, until this thread's next RaiseError
// takes and clears it; GetErrorString and LastError leave it as it is.
thread_local int32_t tPendingOSError = 0;
thread_local int32_t tPendingSocketError = 0;

}  // namespace

void TKuraErrorState::RaiseError(uint16_t errorCode, const TKuraErrorContext& context) {
  TKuraErrorInfo snapshot;
  {
    std::lock_guard<std::mutex> guard(FErrorSection);
    FLast = TKuraErrorInfo{};
    FLast.ErrorCode = errorCode;
    FLast.Context = context;
    FLast.OSErrorCode = tPendingOSError;
    FLast.SocketErrorCode = tPendingSocketError;
    tPendingOSError = 0;
    tPendingSocketError = 0;
    // The copy is taken while the lock is still held, so a raise from another thread after
    // unlocking cannot change the thrown error.
    snapshot = FLast;
  }
  throw EKuraEngineError(snapshot);
}

uint16_t TKuraErrorState::OSError(int osErrorNumber) {
  tPendingOSError = osErrorNumber;
  return KuraOSErrorToCode(osErrorNumber);
}

// Reads errno at the time of the call, so call it right after the failing operation, before
// anything else can overwrite errno.
uint16_t TKuraErrorState::OSError() { return OSError(errno); }

void TKuraErrorState::SetSocketError(int32_t socketErrorNumber) {
  tPendingSocketError = socketErrorNumber;
}

int32_t TKuraErrorState::PendingOSErrorNumber() const { return tPendingOSError; }

std::string TKuraErrorState::GetErrorString(uint16_t errorCode) const {
  // The context comes from the most recent error raised by any thread, with only the code
  // replaced.
  TKuraErrorInfo info = LastError();
  info.ErrorCode = errorCode;
  return KuraErrorMessage(info);
}

TKuraErrorInfo TKuraErrorState::LastError() const {
  std::lock_guard<std::mutex> guard(FErrorSection);
  return FLast;
}

uint16_t TKuraErrorState::ConvertExceptionToCode(const std::exception& e) {
  // Any other std::exception becomes KURA_OSUNKNOWN (11047).
  if (const auto* engine = dynamic_cast<const EKuraEngineError*>(&e)) return engine->ErrorCode();
  return KURA_OSUNKNOWN;
}

uint16_t TKuraErrorState::ConvertExceptionToCode(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ConvertExceptionToCode(ex);
  } catch (...) {
    return KURA_OSUNKNOWN;
  }
}

std::string_view TKuraErrorState::TranslateErrorConstant(uint16_t errorCode) {
  const TKuraErrorCodeInfo* entry = FindKuraErrorCode(errorCode);
  return entry ? entry->ConstantName : std::string_view{};
}

TKuraErrorState& KuraErrors() {
  // A function-local static, built on first use; C++ makes that first initialisation thread-safe.
  static TKuraErrorState state;
  return state;
}

void KuraRaise(uint16_t errorCode, const TKuraErrorContext& context) {
  KuraErrors().RaiseError(errorCode, context);
}

}  // namespace kura
