/*
 * Builds a number field's text from its display format or edit format, falling back to the field's
 * plain text.
 */
#include "data/framework/TNumericField.h"

#include "data/framework/TDisplayFormat.h"

namespace kura {

QString TNumericField::FormatText(const QVariant& native, bool displayText) const {
  // The display text always uses DisplayFormat. The edit text uses EditFormat, or DisplayFormat
  // when EditFormat is empty.
  const QString& format = displayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
  if (format.isEmpty()) return GetAsString(native);
  return TDisplayFormat::FormatFloat(format, GetAsFloat(native), Locale());
}

}  // namespace kura
