/*
 * Turns the argument list into TKuraShellOptions. Each word is first tried as a known option,
 * which may consume the following word. A word that is no option and starts with '-' is an unknown
 * option; any other word is kept as positional. The positional count is then checked against the
 * mode: one folder without --memory, none with it, plus at most one script file.
 */
#include "tools/kura/TKuraShellOptions.h"

namespace kura {

namespace {

// One option; false when the word is not an option this shell knows.
bool ParseOption(const std::vector<std::string>& args, size_t& i, TKuraShellOptions& o) {
  const std::string& word = args[i];
  const bool hasNext = i + 1 < args.size();
  if (word == "--memory") {
    o.Memory = true;
  } else if (word == "--tsv") {
    o.Tsv = true;
  } else if (word == "--changes") {
    o.Changes = true;
  } else if (word == "--keep-going") {
    o.KeepGoing = true;
  } else if (word == "--timer") {
    o.Timer = true;
  } else if (word == "--plan") {
    o.Plan = true;
  } else if (word == "-h" || word == "--help") {
    o.Help = true;
  } else if (word == "-c") {
    if (!hasNext) o.Error = "-c needs an SQL text";
    // With no following word, only the error is set, and the loop then stops because Error is
    // non-empty.
    if (hasNext) o.Command = args[++i];
  } else if (word == "--blob") {
    // A missing style word gives an empty string, which falls to the error below.
    const std::string style = hasNext ? args[++i] : std::string();
    if (style == "hex" || style == "len") {
      o.Blobs = style == "hex" ? TKuraBlobStyle::Hex : TKuraBlobStyle::Length;
    } else {
      o.Error = "--blob needs hex or len";
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

TKuraShellOptions TKuraShellOptions::Parse(const std::vector<std::string>& arguments) {
  TKuraShellOptions o;
  std::vector<std::string> positional;
  // Parsing stops at the first error, so only that one is reported.
  for (size_t i = 0; i < arguments.size() && o.Error.empty(); ++i) {
    if (ParseOption(arguments, i, o)) continue;
    // A lone "-" is kept as a positional word, not taken as an unknown option.
    if (arguments[i].size() > 1 && arguments[i][0] == '-') {
      o.Error = "unknown option " + arguments[i];
    } else {
      positional.push_back(arguments[i]);
    }
  }
  // Help skips the positional checks, so "kura -h" needs no folder.
  if (!o.Error.empty() || o.Help) return o;
  // Example: "kura --memory a.sql" gives wanted 0 and ScriptFile a.sql; "kura db a.sql" gives
  // Directory db and ScriptFile a.sql.
  const size_t wanted = o.Memory ? 0 : 1;
  if (positional.size() < wanted) {
    o.Error = "a database folder or --memory is needed";
  } else if (positional.size() > wanted + 1) {
    o.Error = "too many arguments";
  } else {
    if (!o.Memory) o.Directory = positional[0];
    if (positional.size() > wanted) o.ScriptFile = positional[wanted];
    if (!o.ScriptFile.empty() && o.Command) o.Error = "-c and a script file exclude each other";
  }
  return o;
}

const char* TKuraShellOptions::Usage() {
  return "usage: kura [options] DIR [SCRIPT]\n"
         "       kura [options] --memory [SCRIPT]\n"
         "SQL comes from SCRIPT, from -c or from standard input.\n"
         "  -c SQL          run SQL (statements and dot-commands)\n"
         "  --tsv           tab-separated output with a header line\n"
         "  --blob hex|len  blobs as hexadecimal bytes or as their length\n"
         "  --changes       print the rows each changing statement affected\n"
         "  --keep-going    go on after a failed statement (exit status stays 1)\n"
         "  --timer         print each statement's time\n"
         "  --plan          print each statement's plan\n";
}

}  // namespace kura
