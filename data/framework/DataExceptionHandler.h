// DataExceptionHandler: where the framework sends exceptions that must not
// stop the operation that met them (an OnFilterRecord handler that throws,
// a blob stream whose write-back fails while it is destroyed). The
// application installs its default handler; without one the message is
// logged as a warning.
#pragma once

#include <exception>
#include <functional>

namespace kura {

using TDataExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs `handler` (an empty function restores the logging default) and
// returns the previous one.
TDataExceptionHandler SetDataExceptionHandler(TDataExceptionHandler handler);
// Hands `error` to the installed handler; never throws.
void HandleDataException(std::exception_ptr error) noexcept;

}  // namespace kura
