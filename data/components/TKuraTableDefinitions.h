// TKuraTableDefinitions: a table component's field, index and table
// settings turned into the engine's table description, and read back from
// an open table.
//
// Fields (component -> engine), in collection order, numbered by position:
//   | framework type                         | size must be | engine gets    |
//   |----------------------------------------|--------------|----------------|
//   | String, WideString, FixedChar, Bytes,   | 1..512       | Length = size  |
//   | VarBytes                               |              |                |
//   | Guid                                   | 0 or 38      | Length 38      |
//   | BCD                                    | 0..32        | Decimals = size|
//   | every other type                       | 0            |                |
// A size outside its rule raises the invalid-field-size message; types
// without a column type, names, values and limits are the engine's to
// check when the table is made.
//
// Indexes: at most one may carry ixPrimary ("Only one primary index
// allowed per table"); it becomes slot 0 wherever it stands, the others the
// secondary slots in collection order; without one slot 0 stays empty and
// the engine makes its automatic primary index on the record ID. Key fields
// resolve by name without regard to case ("RecordID" -1, "RecordHash" -2);
// an unknown name raises the field-not-found message. ixDescending without
// descending fields makes every key field descending.
//
// Reading back: columns that are not hidden become TKuraFieldDef items with
// their field number, framework type and size, the required flag as stored
// (an auto-increment column included) and the texts, case and compression;
// slot 0 and the secondary slots become TKuraIndexDef items (slot 0 with
// ixPrimary; ixUnique, ixDescending, ixCaseInsensitive from the definition;
// fields and descending fields as names joined by ';'; compression and
// key-statistics flag). Texts are UTF-8 in the engine.
#pragma once

#include <vector>

#include "data/components/TKuraFieldDefs.h"
#include "data/components/TKuraIndexDefs.h"
#include "data/components/TKuraTableSettings.h"
#include "engine/table/TKuraTableCreateParams.h"

namespace kura {

class TKuraIndexFile;
class TKuraTableManager;

class TKuraTableDefinitions {
 public:
  // --- component -> engine
  static TKuraTableCreateParams Build(const TKuraFieldDefs& fields, const TKuraIndexDefs& indexes,
                                      const TKuraTableSettings& settings);
  static std::vector<TKuraFieldDefinition> FieldDefinitions(const TKuraFieldDefs& fields);
  static TKuraIndexDefinition IndexDefinition(const TIndexDef& index,
                                              const std::vector<TKuraFieldDefinition>& fields);
  // The settings put into `params` (sizes, versions, texts, full-text).
  static void ApplySettings(const TKuraTableSettings& settings, TKuraTableCreateParams& params);

  // --- engine -> component
  static void LoadFieldDefs(const std::vector<TKuraFieldDefinition>& fields, TKuraFieldDefs& defs);
  static void LoadIndexDefs(TKuraIndexFile& file, const std::vector<TKuraFieldDefinition>& fields,
                            TKuraIndexDefs& defs);
  static TKuraTableSettings LoadSettings(TKuraTableManager& table);

 private:
  static TKuraFieldDefinition FieldDefinition(const TFieldDef& def, int16_t position);
  static void CheckSize(const TFieldDef& def);
  static int16_t KeyField(const QString& name, const std::vector<TKuraFieldDefinition>& fields);
  static QString KeyFieldName(int16_t number, const std::vector<TKuraFieldDefinition>& fields);
};

}  // namespace kura
