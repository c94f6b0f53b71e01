// TSuiteReport: the rows of the results table and the Markdown file made
// of them.
//
//   | Operation | Kura | SQLite | Ratio | Notes |
//
// Ratio is Kura over SQLite (time, or memory growth): at most 1.0 is the
// target. A case that cannot run yet has no figures and says why.
#pragma once

#include <string>
#include <vector>

namespace kura::bench {

struct TSuiteResult {
  std::string Operation;
  double Kura = 0;
  double Sqlite = 0;
  std::string Unit;  // "ms" or "MB"; empty: not available
  std::string Notes;
};

class TSuiteReport {
 public:
  void Add(TSuiteResult result);
  void AddMissing(const std::string& operation, const std::string& reason);
  void AddNote(const std::string& note) { FNotes.push_back(note); }
  // The row with the highest ratio; nullptr when none has figures.
  const TSuiteResult* Worst() const;
  void Print() const;
  void Write(const std::string& fileName, const std::string& title) const;

  static double Ratio(const TSuiteResult& result);
  // "12.3 ms", "0.512 MB"; "n/a" without a unit.
  static std::string Figure(double value, const std::string& unit);

 private:
  std::string Table() const;

  std::vector<TSuiteResult> FResults;
  std::vector<std::string> FNotes;
};

}  // namespace kura::bench
