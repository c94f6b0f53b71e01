// TKuraInterrupt: Ctrl-C for the shell. The SIGINT handler only sets a
// flag (async-signal-safe); the running statement sees it in its progress
// callback, the result printer between rows. Either stops the statement
// with EKuraAbort, never the shell. The flag is cleared before each
// statement.
#pragma once

#include <atomic>

namespace kura {

class TKuraInterrupt {
 public:
  // Installs the SIGINT handler (without SA_RESTART, so that a blocking
  // read returns and the prompt comes back).
  static void Install();
  static void Raise() { Flag().store(true); }
  static void Clear() { Flag().store(false); }
  static bool Pending() { return Flag().load(); }
  // Throws EKuraAbort when an interrupt is pending.
  static void Check();

 private:
  static std::atomic<bool>& Flag();
};

}  // namespace kura
