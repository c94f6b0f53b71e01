// TKuraSqlOpenTable: a table opened through its database for the length of
// one statement step, closed again when the scope ends (also on errors).
#pragma once

#include <string>

namespace kura {

class TKuraDatabaseManager;
class TKuraTableManager;

class TKuraSqlOpenTable {
 public:
  TKuraSqlOpenTable(TKuraDatabaseManager& database, const std::string& tableName, bool exclusive);
  ~TKuraSqlOpenTable();
  TKuraSqlOpenTable(const TKuraSqlOpenTable&) = delete;
  TKuraSqlOpenTable& operator=(const TKuraSqlOpenTable&) = delete;

  TKuraTableManager& Table() const { return *FTable; }
  // Closes now, letting a close failure surface (the destructor swallows it).
  void Close();

 private:
  TKuraDatabaseManager& FDatabase;
  TKuraTableManager* FTable;
};

}  // namespace kura
