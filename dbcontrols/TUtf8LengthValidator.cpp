/*
 * Refuses text whose UTF-8 size exceeds a positive MaxBytes.
 */
#include "dbcontrols/TUtf8LengthValidator.h"

QValidator::State TUtf8LengthValidator::validate(QString& input, int& /*pos*/) const {
  if (FMaxBytes > 0 && ByteLength(input) > FMaxBytes) return Invalid;
  return Acceptable;
}
