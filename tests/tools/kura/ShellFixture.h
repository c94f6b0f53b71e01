// A shell on a fresh database folder whose output and errors are caught.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/manager/TKuraDatabaseManager.h"
#include "tests/support/TempDir.h"
#include "tools/kura/TKuraShell.h"
#include "tools/kura/TKuraShellDatabase.h"

namespace kura::test {

struct TShellRun {
  std::string Out;
  std::string Err;
  bool Failed = false;
};

class ShellFixture : public ::testing::Test {
 protected:
  TShellRun Run(const std::string& script, TKuraShellSettings settings = {}) {
    std::ostringstream out, err;
    TKuraShell shell(Db.Database(), settings, out, err);
    shell.RunScript(script);
    return {out.str(), err.str(), shell.Failed()};
  }

  TempDir Dir;
  TKuraShellDatabase Db{Dir.Path().string()};
};

}  // namespace kura::test
