/*
 * Answers the evaluator's lookups for a result row. Names resolve to registered result columns or
 * fall through to the row source, and numbers are routed by range to aggregates, results, the
 * snapshot or the live source row.
 */
#include "sql/select/TKuraOutputRecord.h"

#include "engine/format/KuraNameRules.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {

void TKuraOutputRecord::AddResultColumn(const std::string& name, const TKuraExprFieldInfo& info) {
  FNames.push_back(name);
  FInfos.push_back(info);
  // The third name added gets 20002.
  FInfos.back().FieldNumber = int16_t(ResultBase + int16_t(FNames.size() - 1));
}

bool TKuraOutputRecord::FindField(std::string_view name, std::string_view tableAlias,
                                  TKuraExprFieldInfo& info) const {
  // Qualified names never match a result column, and the first of duplicate names wins.
  if (tableAlias.empty()) {
    for (size_t i = 0; i < FNames.size(); ++i) {
      if (!KuraSameName(FNames[i], name)) continue;
      info = FInfos[i];
      return true;
    }
  }
  return FSource.FindField(name, tableAlias, info);
}

TKuraValue TKuraOutputRecord::GetFieldValue(int16_t fieldNumber) const {
  // The higher base is tested first. Unset vectors and indexes out of range give an empty
  // TKuraValue.
  if (fieldNumber >= AggregateBase) {
    const size_t k = size_t(fieldNumber - AggregateBase);
    return FAggregates != nullptr && k < FAggregates->size() ? (*FAggregates)[k] : TKuraValue{};
  }
  if (fieldNumber >= ResultBase) {
    const size_t i = size_t(fieldNumber - ResultBase);
    return FResults != nullptr && i < FResults->size() ? (*FResults)[i] : TKuraValue{};
  }
  if (FSnapshot != nullptr) {
    const size_t i = size_t(fieldNumber - 1);
    return i < FSnapshot->size() ? (*FSnapshot)[i] : TKuraValue{};
  }
  return FSource.GetFieldValue(fieldNumber);
}

uint32_t TKuraOutputRecord::LocaleID() const {
  return FSource.LocaleID();
}

}  // namespace kura
