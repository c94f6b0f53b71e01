// TKuraOutputRecord: the values an output row is computed from, for the
// expressions that look at a result row rather than a source row (HAVING,
// ORDER BY, the select list of a grouped query).
//
// Column numbers:
//
//   | number                | value                                          |
//   |-----------------------|------------------------------------------------|
//   | 1 .. source columns   | the row source's current row, or the snapshot  |
//   |                       | of the group's first row when one is set       |
//   | ResultBase + i        | result column i of the row being produced      |
//   | AggregateBase + k     | aggregate k of the group                       |
//
// FindField resolves a result name first (without regard to case and
// without qualifier), then a source column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr/IKuraExprRecord.h"

namespace kura {

class TKuraRowSource;

class TKuraOutputRecord : public IKuraExprRecord {
 public:
  static constexpr int16_t ResultBase = 20000;
  static constexpr int16_t AggregateBase = 30000;

  explicit TKuraOutputRecord(const TKuraRowSource& source) : FSource(source) {}

  // Result columns that names may refer to: name and type.
  void AddResultColumn(const std::string& name, const TKuraExprFieldInfo& info);
  void SetSnapshot(const std::vector<TKuraValue>* snapshot) { FSnapshot = snapshot; }
  void SetResults(const std::vector<TKuraValue>* results) { FResults = results; }
  void SetAggregates(const std::vector<TKuraValue>* aggregates) { FAggregates = aggregates; }

  bool FindField(std::string_view name, std::string_view tableAlias,
                 TKuraExprFieldInfo& info) const override;
  TKuraValue GetFieldValue(int16_t fieldNumber) const override;
  uint32_t LocaleID() const override;

 private:
  const TKuraRowSource& FSource;
  std::vector<std::string> FNames;
  std::vector<TKuraExprFieldInfo> FInfos;
  const std::vector<TKuraValue>* FSnapshot = nullptr;
  const std::vector<TKuraValue>* FResults = nullptr;
  const std::vector<TKuraValue>* FAggregates = nullptr;
};

}  // namespace kura
