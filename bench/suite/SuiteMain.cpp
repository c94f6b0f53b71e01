// kura_bench_suite: the benchmark suite against SQLite. Writes the results
// table to bench/results.md (or the file given with --out).
//
//   kura_bench_suite [--quick] [--only SUBSTRING] [--out FILE]
//
// --quick (or KURA_BENCH_QUICK=1 in the environment) runs a tenth of the
// work, for a smoke run in CI. --only runs just the cases whose operation
// text contains SUBSTRING (for example --only "Full scan"); such a partial
// run writes its table only where --out says. The suite runs itself again with
// --scan-child for the full scans (TSuiteScanChild.h).
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "bench/suite/TSuiteRunner.h"
#include "bench/suite/TSuiteScanChild.h"

using kura::bench::TSuiteRunner;

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc == 5 && std::strcmp(argv[1], kura::bench::TSuiteScanChild::Option) == 0) {
    return kura::bench::TSuiteScanChild::Main(argv[2], argv[3], argv[4]);
  }
  bool quick = std::getenv("KURA_BENCH_QUICK") && std::strcmp(std::getenv("KURA_BENCH_QUICK"), "0");
  std::string out;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  if (out.empty() && only.empty()) out = KURA_SUITE_RESULTS;
  try {
    TSuiteRunner runner(quick, only);
    runner.Run();
    runner.Report().Print();
    if (out.empty()) return 0;
    runner.Report().Write(out, quick ? "Kura against SQLite (quick run)" : "Kura against SQLite");
    std::cout << "written to " << out << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "kura_bench_suite: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
