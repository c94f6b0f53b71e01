// EConvertError: a settings text that cannot be turned into the value its
// reader expects (a colour text that is neither a colour name nor an
// integer literal). It reaches the application's default handler, which
// shows its message.
#pragma once

#include <QString>
#include <stdexcept>

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
