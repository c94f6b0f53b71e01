// TMessageLog: answers the program's message boxes without showing them
// and writes each one to a file, for runs with no one at the screen (the
// start-up tests run the real program offscreen).
//
// Installed only when the environment variable TORIVELLE_MESSAGE_LOG names
// a file. Each box appends one line, UTF-8:
//   <kind> TAB <buttons> TAB <text>
// kind: warning, error, information, confirmation; buttons: ok, yesno;
// in the text CR is written "\r", LF "\n" and "\" as "\\". An OK box is
// answered OK, a Yes/No box No.
#pragma once

#include <QString>

struct TMessageRequest;

class TMessageLog {
 public:
  static constexpr char KEnvironmentVariable[] = "TORIVELLE_MESSAGE_LOG";

  // True when the variable was set and the log installed.
  static bool InstallFromEnvironment();
  static QString FormatLine(const TMessageRequest& request);
};
