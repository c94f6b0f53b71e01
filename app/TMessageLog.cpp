/*
 * Formats a message request as one tab-separated, escaped line and, when the environment variable
 * holds a path, installs a presenter that appends that line to the file and answers without any
 * dialog.
 */
#include "app/TMessageLog.h"

#include <QFile>

#include "app/TMessageDialog.h"

namespace {

QString KindName(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Warning:
      return QStringLiteral("warning");
    case TMessageKind::Error:
      return QStringLiteral("error");
    case TMessageKind::Information:
      return QStringLiteral("information");
    case TMessageKind::Confirmation:
      break;
  }
  return QStringLiteral("confirmation");
}

QString Escaped(const QString& text) {
  QString out = text;
  // Backslashes are doubled first, so the ones added for CR and LF are not doubled again: "a", LF,
  // "b" becomes a\nb.
  out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  return out;
}

}  // namespace

QString TMessageLog::FormatLine(const TMessageRequest& request) {
  const QString buttons =
      request.Buttons == TMessageButtons::Ok ? QStringLiteral("ok") : QStringLiteral("yesno");
  return KindName(request.Kind) + QLatin1Char('\t') + buttons + QLatin1Char('\t') +
         Escaped(request.Text) + QLatin1Char('\n');
}

bool TMessageLog::InstallFromEnvironment() {
  const QString path = qEnvironmentVariable(KEnvironmentVariable);
  if (path.isEmpty()) return false;
  TMessageDialog::SetPresenter([path](const TMessageRequest& request) {
    QFile file(path);
    // The file is reopened for each message; when it cannot be opened the line is dropped but the
    // box is still answered.
    if (file.open(QIODevice::Append)) file.write(FormatLine(request).toUtf8());
    return request.Buttons == TMessageButtons::Ok ? TMessageResult::Ok : TMessageResult::No;
  });
  return true;
}
