/*
 * Raises framework messages as EDatabaseError, filling a single %1 first when one is given.
 */
#include "data/framework/DatabaseError.h"

namespace kura {

void DatabaseError(const QString& message) {
  throw EDatabaseError(message.toStdString());
}

void DatabaseErrorFmt(const char* format, const QString& argument) {
  DatabaseError(QString::fromUtf8(format).arg(argument));
}

}  // namespace kura
