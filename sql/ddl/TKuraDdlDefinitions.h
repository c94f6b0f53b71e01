// TKuraDdlDefinitions: the engine's definition records built from parsed
// columns and index clauses.
//
// Index columns resolve by name without regard to case against the table's
// fields; "RecordID" is key field -1 and "RecordHash" -2 even without a
// column of that name. A name that matches nothing is the syntax error
// "Expected column name but instead found <column as written>" at the
// column's position.
//
// Full-text settings: STOP WORDS is split at blanks; SPACE CHARS and
// INCLUDE CHARS are the sets of their texts' bytes. Settings are passed
// only when at least one of the three was written (the engine fills in
// the defaults of those left out).
#pragma once

#include <optional>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "engine/index/TKuraTextIndexer.h"
#include "sql/core/TKuraSqlParser.h"
#include "sql/ddl/TKuraCreateField.h"
#include "sql/ddl/TKuraCreateIndex.h"
#include "sql/ddl/TKuraTableOptions.h"

namespace kura {

class TKuraDdlDefinitions {
 public:
  static TKuraFieldDefinition FieldDefinition(const TKuraCreateField& field, int16_t fieldNum);
  static TKuraIndexDefinition IndexDefinition(const TKuraCreateIndex& index,
                                              const std::vector<TKuraFieldDefinition>& fields,
                                              const TKuraSqlParser& parser);
  static int16_t KeyField(const TKuraCreateIndexField& column,
                          const std::vector<TKuraFieldDefinition>& fields,
                          const TKuraSqlParser& parser);
  static std::optional<TKuraTextIndexParams> TextIndexParams(const TKuraTableOptions& options);
};

}  // namespace kura
