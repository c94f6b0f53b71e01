// The worker process of the crash tests: it appends and changes records of
// the crash table through a cursor, with every flush forced to the disk,
// and journals each post to a pipe, until it is killed.
#pragma once

#include <string>

namespace kura::test {

// Runs until killed; returns only when the table cannot be opened.
int RunCrashWorker(const std::string& folder, int journalFd, unsigned seed);

}  // namespace kura::test
