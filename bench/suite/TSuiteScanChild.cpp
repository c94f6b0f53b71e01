/*
 * Measures a full scan in a separate process and returns its result to the parent. Run forks,
 * connects the child's stdout to a pipe and re-executes the running binary with Option. It then
 * reads to end of file, waits for the child and parses four numbers. Main and Scan form the child
 * side: they open the engine, take the resident size, time the scan and print exactly the line Run
 * parses.
 */
#include "bench/suite/TSuiteScanChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench/suite/TSuiteKura.h"
#include "bench/suite/TSuiteMeasure.h"
#include "bench/suite/TSuiteSqlite.h"

namespace kura::bench {

TSuiteScanResult TSuiteScanChild::Run(const std::string& engine, const std::string& path,
                                      const std::string& table) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("scan child: no pipe");
  // Flushing before fork means no unwritten parent output is copied into the child's buffer.
  std::cout.flush();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("scan child: fork failed");
  if (pid == 0) {
    close(fds[0]);
    // The child's stdout becomes the pipe's write end, so whatever Main prints reaches the parent.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    std::vector<std::string> words{"kura_bench_suite", Option, engine, path, table};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    // _exit skips flushing the state copied from the parent when exec fails; status 127 makes Run
    // throw.
    _exit(127);
  }
  close(fds[1]);
  // The parent's write end is closed first; otherwise read would never see end of file while the
  // parent itself holds it open.
  const std::string output = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TSuiteScanResult result;
  std::istringstream line(output);
  line >> result.Rows >> result.Seconds >> result.ResidentBefore >> result.Peak;
  // A line such as "error: ..." fails to parse as numbers, so either a failed parse or a nonzero
  // status throws with the child's text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !line) {
    throw std::runtime_error("scan child for " + engine + " failed: " + output);
  }
  return result;
}

std::string TSuiteScanChild::ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

TSuiteScanResult TSuiteScanChild::Scan(const std::string& engine, const std::string& path,
                                       const std::string& table) {
  TSuiteScanResult result;
  if (engine == "kura") {
    TSuiteKura kura(path);
    std::unique_ptr<TKuraTable> dataset = kura.OpenTable(table);
    // The resident size is taken after the table is open and before the scan starts, so opening
    // costs stay out of the growth figure.
    result.ResidentBefore = TSuiteMeasure::ResidentBytes();
    result.Seconds = TSuiteMeasure::Seconds([&] { result.Rows = kura.FullScan(*dataset); });
  } else if (engine == "sqlite") {
    TSuiteSqlite sqlite(path);
    result.ResidentBefore = TSuiteMeasure::ResidentBytes();
    result.Seconds = TSuiteMeasure::Seconds([&] { result.Rows = sqlite.FullScan(table); });
  } else {
    throw std::runtime_error("unknown engine " + engine);
  }
  result.Peak = TSuiteMeasure::PeakBytes();
  return result;
}

int TSuiteScanChild::Main(const std::string& engine, const std::string& path,
                          const std::string& table) {
  try {
    const TSuiteScanResult r = Scan(engine, path, table);
    // The order matches the extraction in Run: rows, seconds, resident bytes before, peak bytes.
    std::printf("%lld %.6f %lld %lld\n", static_cast<long long>(r.Rows), r.Seconds,
                static_cast<long long>(r.ResidentBefore), static_cast<long long>(r.Peak));
    return 0;
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
}

}  // namespace kura::bench
