/*
 * Keeps one process-wide exception handler behind a mutex. SetDataExceptionHandler swaps it in and
 * returns the old one. HandleDataException copies it under the lock and calls it outside the lock,
 * so a handler may install another handler without deadlocking. When no handler is set, or the
 * handler itself throws, the message is logged as a warning.
 */
#include "data/framework/DataExceptionHandler.h"

#include <QtGlobal>
#include <mutex>
#include <utility>

namespace kura {

namespace {

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

TDataExceptionHandler& InstalledHandler() {
  static TDataExceptionHandler handler;
  return handler;
}

void LogException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning("Unhandled data exception: %s", e.what());
  } catch (...) {
    qWarning("Unhandled data exception of unknown type");
  }
}

}  // namespace

TDataExceptionHandler SetDataExceptionHandler(TDataExceptionHandler handler) {
  std::lock_guard guard(HandlerLock());
  return std::exchange(InstalledHandler(), std::move(handler));
}

void HandleDataException(std::exception_ptr error) noexcept {
  TDataExceptionHandler handler;
  {
    std::lock_guard guard(HandlerLock());
    handler = InstalledHandler();
  }
  // Everything thrown here is caught and logged, so the noexcept promise holds even when the
  // installed handler throws.
  try {
    if (handler) {
      handler(error);
    } else {
      LogException(error);
    }
  } catch (...) {
    LogException(std::current_exception());
  }
}

}  // namespace kura
