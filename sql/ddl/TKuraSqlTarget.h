// TKuraSqlTarget: the table a data definition statement names, resolved to
// a database and a bare table name.
//
//   name with a '\', '/' or drive colon   its path part names the database:
//                                         "Memory" (any case, without
//                                         leading/trailing separators) is
//                                         the session's in-memory database,
//                                         anything else a folder, opened
//                                         through the session for as long
//                                         as the target lives
//   any other name                        a table of the statement's own
//                                         database
//
// The table name is the file-name part with the data extension removed
// (compared without regard to case).
#pragma once

#include <string>

namespace kura {

class TKuraDatabaseManager;

class TKuraSqlTarget {
 public:
  TKuraSqlTarget(TKuraDatabaseManager& own, const std::string& name);
  ~TKuraSqlTarget();
  TKuraSqlTarget(const TKuraSqlTarget&) = delete;
  TKuraSqlTarget& operator=(const TKuraSqlTarget&) = delete;

  TKuraDatabaseManager& Database() const { return *FDatabase; }
  const std::string& TableName() const { return FTableName; }

 private:
  TKuraDatabaseManager* FDatabase;
  bool FOpened = false;  // the session's database use count was raised here
  std::string FTableName;
};

}  // namespace kura
