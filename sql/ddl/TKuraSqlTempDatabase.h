// TKuraSqlTempDatabase: the database where OPTIMIZE, ALTER and UPGRADE
// build their new table, opened through the session for one statement step
// and closed again at scope end; with the first free temporary table name
// in it (without the temporary extension).
#pragma once

#include <string>

namespace kura {

class TKuraDatabaseManager;

class TKuraSqlTempDatabase {
 public:
  explicit TKuraSqlTempDatabase(TKuraDatabaseManager& database);
  ~TKuraSqlTempDatabase();
  TKuraSqlTempDatabase(const TKuraSqlTempDatabase&) = delete;
  TKuraSqlTempDatabase& operator=(const TKuraSqlTempDatabase&) = delete;

  TKuraDatabaseManager& Database() const { return FTemp; }
  const std::string& TempName() const { return FTempName; }

 private:
  TKuraDatabaseManager& FTemp;
  std::string FTempName;
};

}  // namespace kura
