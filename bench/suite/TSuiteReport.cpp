/*
 * Collects result rows, echoing each to stdout as it arrives, and renders them as a Markdown table
 * for the console or a file with a title and trailing notes. Rows without a unit stand for
 * unavailable cases: Figure and Ratio print them as "n/a", and Worst passes over them.
 */
#include "bench/suite/TSuiteReport.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace kura::bench {

void TSuiteReport::Add(TSuiteResult result) {
  std::cout << result.Operation << ": Kura " << Figure(result.Kura, result.Unit) << ", SQLite "
            << Figure(result.Sqlite, result.Unit) << ", ratio " << Ratio(result) << std::endl;
  FResults.push_back(std::move(result));
}

void TSuiteReport::AddMissing(const std::string& operation, const std::string& reason) {
  std::cout << operation << ": not available (" << reason << ")" << std::endl;
  // Empty unit and zero figures mark the row as unavailable for Figure, Ratio and Worst.
  FResults.push_back({operation, 0, 0, "", "not available: " + reason});
}

double TSuiteReport::Ratio(const TSuiteResult& result) {
  // Returns 0 for a row without a unit or with a non-positive SQLite figure, so no division by
  // zero occurs.
  return result.Unit.empty() || result.Sqlite <= 0 ? 0 : result.Kura / result.Sqlite;
}

const TSuiteResult* TSuiteReport::Worst() const {
  const TSuiteResult* worst = nullptr;
  for (const TSuiteResult& result : FResults) {
    if (result.Unit.empty()) continue;
    // Strictly greater, so among equal ratios the first row added wins.
    if (!worst || Ratio(result) > Ratio(*worst)) worst = &result;
  }
  return worst;
}

std::string TSuiteReport::Figure(double value, const std::string& unit) {
  if (unit.empty()) return "n/a";
  char text[64];
  // 250 gives "250 ms", 12.5 gives "12.50 ms", 0.5 gives "0.500 MB".
  std::snprintf(text, sizeof text,
                value >= 100 ? "%.0f %s"
                : value >= 1 ? "%.2f %s"
                             : "%.3f %s",
                value, unit.c_str());
  return text;
}

std::string TSuiteReport::Table() const {
  std::string table = "| Operation | Kura | SQLite | Ratio | Notes |\n|---|---|---|---|---|\n";
  for (const TSuiteResult& r : FResults) {
    char ratio[32] = "n/a";
    if (!r.Unit.empty()) std::snprintf(ratio, sizeof ratio, "%.2f", Ratio(r));
    table += "| " + r.Operation + " | " + Figure(r.Kura, r.Unit) + " | " +
             Figure(r.Sqlite, r.Unit) + " | " + std::string(ratio) + " | " + r.Notes + " |\n";
  }
  return table;
}

void TSuiteReport::Print() const {
  std::cout << '\n' << Table();
}

void TSuiteReport::Write(const std::string& fileName, const std::string& title) const {
  std::ofstream out(fileName);
  // Throws when the file cannot be opened, which main reports with exit status 1.
  if (!out) throw std::runtime_error("cannot write " + fileName);
  out << "# " << title << "\n\n" << Table() << '\n';
  // Each note follows the table as its own paragraph, separated by a blank line.
  for (const std::string& note : FNotes) out << note << "\n\n";
}

}  // namespace kura::bench
