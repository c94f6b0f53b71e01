// TKuraAlterStructure: the new structure of a table under ALTER TABLE,
// built from the table's current description and the statement's actions
// and options.
//
// Fields keep the number of the old field whose values they take (0 for a
// new field), which is what the table rebuilder copies by. Index keys are
// held by column name while the actions run, so that renaming, moving and
// dropping columns need no renumbering, and are resolved against the final
// field list at the end:
//   - an existing index whose column was dropped goes with it (the primary
//     index falls back to the automatic one on the record ID);
//   - a key column of a new PRIMARY KEY clause that names no column is the
//     syntax error "Expected column name ..." at that column.
// Errors of the actions (11949, at the clause's position in the script):
//   ADD of an existing column without IF NOT EXISTS: "Duplicate <name>
//   column not allowed"; REDEFINE or DROP of a missing column without IF
//   EXISTS: "Expected column name but instead found <name>"; ADD PRIMARY
//   KEY over a primary index other than the automatic one: "Cannot
//   REDEFINE an existing primary index using the ADD keyword".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/table/TKuraTableCreateParams.h"
#include "sql/core/TKuraSqlParser.h"
#include "sql/ddl/TKuraAlterAction.h"
#include "sql/ddl/TKuraTableOptions.h"

namespace kura {

class TKuraAlterStructure {
 public:
  TKuraAlterStructure(const TKuraTableCreateParams& current, const TKuraSqlParser& parser);

  void Apply(const TKuraAlterAction& action);
  void ApplyOptions(const TKuraTableOptions& options);
  bool Changed() const { return FChanged; }
  TKuraTableCreateParams Result() const;

 private:
  struct TIndex {
    TKuraIndexDefinition Definition;
    std::vector<TKuraCreateIndexField> Keys;  // by name
    bool FromStatement = false;
  };

  TIndex FromTable(const TKuraIndexDefinition& definition) const;
  TIndex FromClause(const TKuraCreateIndex& clause) const;
  std::optional<TKuraIndexDefinition> Resolve(
      const TIndex& index, const std::vector<TKuraFieldDefinition>& fields) const;
  int Find(const std::string& name) const;
  void Add(const TKuraAlterAction& action);
  void Redefine(const TKuraAlterAction& action);
  void Drop(const TKuraAlterAction& action);
  void Move(size_t from, int32_t atPos);
  void RenameKeys(const std::string& from, const std::string& to);
  void SetPrimary(const TKuraAlterAction& action);
  [[noreturn]] void Error(const std::string& message, int32_t line, int32_t column) const;

  const TKuraSqlParser& FParser;
  TKuraTableCreateParams FParams;  // options; fields and indexes below
  std::vector<TKuraFieldDefinition> FFields;
  std::optional<TIndex> FPrimary;  // none: the automatic primary index
  std::vector<TIndex> FSecondary;
  std::vector<std::string> FTextFields;
  bool FChanged = false;
};

}  // namespace kura
