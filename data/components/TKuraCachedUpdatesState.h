// TKuraCachedUpdatesState: what a dataset holds while it caches updates.
//
// The cache is a temporary table of the same structure (fields, indexes,
// text index) made in the engine's temporary-table place for the table's
// database (OpenTempDatabase) and filled with the records the table's
// cursor shows (PopulateCachedUpdates: each copy remembers its source
// record number and the hash it had, which is what applying checks
// against). Its cursor (the cache cursor) is exclusive, keeps the copied
// record IDs, fires no record triggers and starts on the table cursor's
// index. Nothing reaches the table until the changes are applied.
//
// The state also keeps what the dataset put aside: the table's cursor,
// the filter text, options and Filtered flag, and whether any row was
// changed in the cache. Destroying the state drops the cache table (its
// files, when it has any) and gives the temporary database back.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TKuraCursor;
class TKuraDatabaseManager;

class TKuraCachedUpdatesState {
 public:
  // Raises (leaving nothing behind) when the cache cannot be made.
  explicit TKuraCachedUpdatesState(TKuraCursor& table);
  ~TKuraCachedUpdatesState();
  TKuraCachedUpdatesState(const TKuraCachedUpdatesState&) = delete;
  TKuraCachedUpdatesState& operator=(const TKuraCachedUpdatesState&) = delete;

  TKuraCursor& Table() const { return FTable; }
  TKuraCursor& Cache() const { return *FCachedHandle; }

  // The filter settings in force when caching began.
  QString SaveFilter;
  TFilterOptions SaveFilterOptions;
  bool SaveFiltered = false;
  // A row was posted or deleted in the cache.
  bool Modified = false;

 private:
  void CreateCache();
  void DropCache() noexcept;

  TKuraCursor& FTable;
  TKuraDatabaseManager& FTempDatabase;
  std::string FCacheName;
  std::unique_ptr<TKuraCursor> FCachedHandle;
};

}  // namespace kura
