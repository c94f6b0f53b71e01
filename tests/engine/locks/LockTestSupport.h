// Helpers for the lock tests: child processes that report through their
// exit code and talk to the parent over pipes, and one session's view of a
// table (database lock manager, data file, table locks) built on a file
// registry of its own, as a separate process or session would have.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/locks/TKuraDatabaseLockManager.h"
#include "engine/locks/TKuraTableLocks.h"

namespace kura::test {

// Exit codes of children: 0 success, an engine error's code is reported as
// code % 200 + 50 (10225 -> 75, 10227 -> 77, 10229 -> 79, 10258 -> 108),
// anything else as 250.
inline int ExitCodeOf(uint16_t code) {
  return code % 200 + 50;
}

// A forked child. The body runs inside a try block and ends with _exit;
// no assertion ever runs in it.
class TChild {
 public:
  explicit TChild(const std::function<int(TChild&)>& body);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // Parent side.
  char Receive();  // next byte from the child, 0 when it is gone
  void Send(char c);
  int Wait();  // exit code, or 255 when killed
  void Kill();
  // Child side.
  void Tell(char c);
  char Listen();  // next byte from the parent, 0 when the parent closed

 private:
  pid_t FPid = -1;
  int FToChild[2] = {-1, -1};
  int FToParent[2] = {-1, -1};
  bool FWaited = false;
  int FStatus = 255;
};

// Settings with short waits for tests.
TKuraLockSettings ShortSettings(uint32_t timeoutMs = 150);

// Counts detections and answers "changed" as told.
class TFakeDetection : public IKuraChangeDetection {
 public:
  bool PerformChangeDetection() override {
    ++Calls;
    return Changed;
  }
  int Calls = 0;
  bool Changed = false;
};

// One session's open table: its database lock manager, the table's lock
// manager, the data file and the table locks.
class TSessionTable {
 public:
  TSessionTable(TKuraFileRegistry& registry, const std::string& folder, const std::string& table,
                const TKuraLockSettings& settings, IKuraChangeDetection* detection = nullptr,
                bool readOnlyTable = false);

  TKuraDatabaseLockManager Database;
  TKuraTableLockManager* Manager = nullptr;
  TKuraEngineFile DataFile;
  TFakeDetection Detection;
  std::unique_ptr<TKuraTableLocks> Locks;
};

// The code of the engine error `call` raised; 0 when it raised none.
template <class TCall>
uint16_t ErrorOf(TCall call) {
  try {
    call();
  } catch (const EKuraEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Creates an empty file.
void Touch(const std::string& path);

// Runs `body`, mapping an engine error to ExitCodeOf(code).
int Guarded(const std::function<int()>& body);

}  // namespace kura::test
