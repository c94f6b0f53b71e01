/*
 * Wraps the table's record expression view so a qualified column is found only under the table's
 * name or correlation name; a blob reader, built only when a blob file exists, is passed to that
 * view.
 */
#include "sql/dml/TKuraDmlTargetRecord.h"

#include "engine/table/TKuraTableManager.h"

namespace kura {
namespace {

// Compares ASCII letters without case and other bytes exactly: "Emp" matches "EMP", and differing
// lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

TKuraDmlTargetRecord::TKuraDmlTargetRecord(TKuraTableManager& table, std::string tableName,
                                           std::string aliasName)
    : FTableName(std::move(tableName)), FAliasName(std::move(aliasName)) {
  if (table.BlobFile()) {
    FBlobs = std::make_unique<TKuraRecordBlobs>(table.DataFile(), *table.BlobFile());
  }
  FRecord = std::make_unique<TKuraRecordExprRecord>(table.DataFile().Fields(),
                                                    table.IndexFile().LocaleID(), FBlobs.get());
}

bool TKuraDmlTargetRecord::FindField(std::string_view name, std::string_view tableAlias,
                                     TKuraExprFieldInfo& info) const {
  // An empty qualifier skips this test and leaves the lookup to the wrapped record.
  if (!tableAlias.empty() && !SameName(tableAlias, FAliasName) &&
      !SameName(tableAlias, FTableName)) {
    return false;
  }
  return FRecord->FindField(name, tableAlias, info);
}

}  // namespace kura
