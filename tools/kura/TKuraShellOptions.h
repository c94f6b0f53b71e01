// TKuraShellOptions: what the command line of the kura shell asks for.
//
//   kura [options] DIR [SCRIPT]      the database folder DIR (created when
//   kura [options] --memory [SCRIPT]  missing) or the in-memory database
//
//   -c SQL            run SQL (statements and dot-commands) instead of a
//                     script file or standard input
//   --tsv             tab-separated output with a header line
//   --blob hex|len    blobs as hexadecimal bytes or as "<n bytes>"
//   --changes         print the rows each changing statement affected
//   --keep-going      go on after a failed statement (exit status stays 1)
//   --timer, --plan   as .timer on / .plan on
//   -h, --help        usage
//
// Parse() never exits: a bad command line comes back as Error text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kura {

enum class TKuraBlobStyle { Hex, Length };

struct TKuraShellOptions {
  std::string Directory;  // empty with Memory
  bool Memory = false;
  std::optional<std::string> Command;  // -c
  std::string ScriptFile;
  bool Tsv = false;
  TKuraBlobStyle Blobs = TKuraBlobStyle::Hex;
  bool Changes = false;
  bool KeepGoing = false;
  bool Timer = false;
  bool Plan = false;
  bool Help = false;
  std::string Error;  // non-empty: the command line is wrong

  static TKuraShellOptions Parse(const std::vector<std::string>& arguments);
  static const char* Usage();
};

}  // namespace kura
