/*
 * Holds one index description and splits its ';'-joined field list into names.
 */
#include "data/framework/TIndexDef.h"

namespace kura {

TIndexDef::TIndexDef(const QString& name, const QString& fields, TIndexOptions options)
    : FName(name), FFields(fields), FOptions(options) {}

TIndexDef::~TIndexDef() = default;

QStringList TIndexDef::FieldList() const {
  return SplitFieldNames(FFields);
}

QStringList TIndexDef::SplitFieldNames(const QString& fields) {
  QStringList names;
  // Splitting on ';' and trimming each part gives "a;;b " as ["a","b"]. Empty parts are dropped
  // and the letter case is kept.
  for (const QString& part : fields.split(QLatin1Char(';'))) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) names << name;
  }
  return names;
}

}  // namespace kura
