/*
 * Implements the child and session helpers. A TChild forks in its constructor with one pipe in
 * each direction. The child closes the ends it does not use, runs the body and leaves through
 * _exit with its result, or 250 for any exception. The parent keeps only its write end to the
 * child and its read end from the child. Wait reaps the child once and caches the code, and the
 * destructor kills and reaps a child that was never waited for.
 */
#include "LockTestSupport.h"

#include <fstream>

namespace kura::test {

TChild::TChild(const std::function<int(TChild&)>& body) {
  // Without both pipes nothing forks: FPid stays -1, so Wait returns 255 and the destructor kills
  // nothing.
  if (pipe(FToChild) != 0 || pipe(FToParent) != 0) return;
  FPid = fork();
  if (FPid == 0) {
    close(FToChild[1]);
    close(FToParent[0]);
    int code = 250;
    try {
      code = body(*this);
    } catch (...) {
      code = 250;
    }
    // _exit skips the exit handlers and static destructors copied from the parent; only the low 8
    // bits of the code reach it.
    _exit(code);
  }
  close(FToChild[0]);
  close(FToParent[1]);
  FToChild[0] = FToParent[1] = -1;
}

TChild::~TChild() {
  for (int fd : {FToChild[1], FToParent[0]}) {
    if (fd >= 0) close(fd);
  }
  if (FPid > 0 && !FWaited) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
}

char TChild::Receive() {
  char c = 0;
  return read(FToParent[0], &c, 1) == 1 ? c : 0;
}

void TChild::Send(char c) {
  (void)!write(FToChild[1], &c, 1);
}

int TChild::Wait() {
  if (!FWaited && FPid > 0) {
    int status = 0;
    waitpid(FPid, &status, 0);
    // A child ended by a signal, as after Kill, reports 255.
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    FWaited = true;
  }
  return FStatus;
}

void TChild::Kill() {
  if (FPid > 0 && !FWaited) kill(FPid, SIGKILL);
  Wait();
}

void TChild::Tell(char c) {
  (void)!write(FToParent[1], &c, 1);
}

char TChild::Listen() {
  char c = 0;
  return read(FToChild[0], &c, 1) == 1 ? c : 0;
}

TKuraLockSettings ShortSettings(uint32_t timeoutMs) {
  TKuraLockSettings settings;
  settings.ReadLockTimeoutMs = timeoutMs;
  settings.WriteLockTimeoutMs = timeoutMs;
  settings.TransLockTimeoutMs = timeoutMs;
  settings.OpenWindowMs = 200;
  settings.LockRetries = 3;
  settings.LockWaitMs = 5;
  return settings;
}

TSessionTable::TSessionTable(TKuraFileRegistry& registry, const std::string& folder,
                             const std::string& table, const TKuraLockSettings& settings,
                             IKuraChangeDetection* detection, bool readOnlyTable)
    : Database({.SessionID = 1, .DatabaseName = folder}, folder + "/", false, settings, registry),
      DataFile(registry) {
  Database.Open();
  // A read-only table adds no table, so Manager stays null.
  Manager = readOnlyTable ? nullptr : &Database.AddTable(table);
  DataFile.SetFileName(folder + "/" + table + ".dat");
  DataFile.OpenFile();
  Locks = std::make_unique<TKuraTableLocks>(Database, Manager, DataFile,
                                            detection != nullptr ? *detection : Detection, table,
                                            readOnlyTable);
}

void Touch(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
}

int Guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const EKuraEngineError& e) {
    return ExitCodeOf(e.ErrorCode());
  }
}

}  // namespace kura::test
