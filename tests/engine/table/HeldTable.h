// THeldTable: another process holding a table exclusively. A forked child
// opens the table (as session 2, on its own registry) and keeps it open
// until Release(); Held() tells whether it got the table.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/table/TKuraTableManager.h"
#include "tests/support/TestDatabase.h"

namespace kura::test {

class THeldTable {
 public:
  explicit THeldTable(const std::string& folder, const std::string& name = "T") {
    if (pipe(FToParent) != 0 || pipe(FToChild) != 0) return;
    FChild = fork();
    if (FChild == 0) Hold(folder, name);
    char c = 0;
    FHeld = FChild > 0 && read(FToParent[0], &c, 1) == 1 && c == 'y';
  }
  ~THeldTable() { Release(); }
  THeldTable(const THeldTable&) = delete;
  THeldTable& operator=(const THeldTable&) = delete;

  bool Held() const { return FHeld; }
  // Lets the child close the table and end; its exit status.
  int Release() {
    if (FChild > 0) {
      const char c = 'x';
      (void)!write(FToChild[1], &c, 1);
      int status = 0;
      waitpid(FChild, &status, 0);
      FStatus = WEXITSTATUS(status);
      FChild = -1;
    }
    for (int* fd : {&FToParent[0], &FToParent[1], &FToChild[0], &FToChild[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    return FStatus;
  }

 private:
  [[noreturn]] void Hold(const std::string& folder, const std::string& name) {
    char c = 'n';
    try {
      TKuraFileRegistry registry;
      TTestDatabase database(folder, registry, false, 2);
      TKuraTableManager table(database, name);
      table.SetExclusive(true);
      table.OpenTable(false, true);
      c = 'y';
      (void)!write(FToParent[1], &c, 1);
      (void)!read(FToChild[0], &c, 1);  // hold the table until the parent is done
    } catch (...) {
      (void)!write(FToParent[1], &c, 1);
    }
    _exit(0);
  }

  int FToParent[2] = {-1, -1};
  int FToChild[2] = {-1, -1};
  pid_t FChild = -1;
  bool FHeld = false;
  int FStatus = -1;
};

}  // namespace kura::test
