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

namespace {

constexpr const char* kUsage =
    "usage: kura_bench_suite [--quick] [--only SUBSTRING] [--out FILE]\n"
    "  --quick          a tenth of the work (also KURA_BENCH_QUICK=1)\n"
    "  --only SUBSTRING just the cases whose operation text contains SUBSTRING\n"
    "  --out FILE       where the results table goes (default: bench/results.md,\n"
    "                   none for a partial run without --out)\n";

struct TSuiteOptions {
  bool Quick = false;
  std::string Out;
  std::string Only;
};

// Parses the command line; an unknown word or a flag without its value is a
// usage error (exit 2), so a typo never runs the whole suite and overwrites
// the committed results table.
int ParseOptions(int argc, char** argv, TSuiteOptions& options) {
  const char* quick = std::getenv("KURA_BENCH_QUICK");
  options.Quick = quick && std::strcmp(quick, "0") != 0;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    if (word == "--quick") {
      options.Quick = true;
    } else if (word == "--out" && hasValue) {
      options.Out = argv[++i];
    } else if (word == "--only" && hasValue) {
      options.Only = argv[++i];
    } else if (word == "--help" || word == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "kura_bench_suite: unknown or incomplete option '" << word << "'\n" << kUsage;
      return 2;
    }
  }
  if (options.Out.empty() && options.Only.empty()) options.Out = KURA_SUITE_RESULTS;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc == 5 && std::strcmp(argv[1], kura::bench::TSuiteScanChild::Option) == 0) {
    return kura::bench::TSuiteScanChild::Main(argv[2], argv[3], argv[4]);
  }
  TSuiteOptions options;
  if (const int status = ParseOptions(argc, argv, options); status >= 0) return status;
  try {
    TSuiteRunner runner(options.Quick, options.Only);
    runner.Run();
    runner.Report().Print();
    if (options.Out.empty()) return 0;
    runner.Report().Write(
        options.Out, options.Quick ? "Kura against SQLite (quick run)" : "Kura against SQLite");
    std::cout << "written to " << options.Out << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "kura_bench_suite: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
