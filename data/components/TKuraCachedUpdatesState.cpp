#include "data/components/TKuraCachedUpdatesState.h"

#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraTableCreateParams.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/textio/TKuraCachedUpdates.h"

namespace kura {

TKuraCachedUpdatesState::TKuraCachedUpdatesState(TKuraCursor& table)
    : FTable(table), FTempDatabase(table.DatabaseManager().OpenTempDatabase()) {
  try {
    CreateCache();
    TKuraCachedUpdates::PopulateCachedUpdates(FTable, *FCachedHandle);
  } catch (...) {
    DropCache();
    throw;
  }
}

TKuraCachedUpdatesState::~TKuraCachedUpdatesState() {
  DropCache();
}

// The cache cursor keeps the record IDs it is given (the copies keep their
// source's) and fires no triggers: the table's triggers fire when the
// changes are applied.
void TKuraCachedUpdatesState::CreateCache() {
  FCacheName = FTempDatabase.GetTempTableName();
  const std::string& extension = FTempDatabase.Extensions().DataTemp;
  if (FCacheName.ends_with(extension)) FCacheName.erase(FCacheName.size() - extension.size());
  TKuraTableCreateParams params = FTable.TableManager().DescribeTable();
  params.Temporary = true;
  params.Overwrite = true;
  params.OpenAfterCreate = false;
  FTempDatabase.CreateTable(FCacheName, std::move(params));
  TKuraCursorOptions options;
  options.Exclusive = true;
  options.Temporary = true;
  options.SuppressRecordIDs = true;
  options.SuppressTriggers = true;
  FCachedHandle = std::make_unique<TKuraCursor>(FTempDatabase, FCacheName, options);
  FCachedHandle->OpenCursor();
  FCachedHandle->SetIndexPos(FTable.IndexPos());
}

void TKuraCachedUpdatesState::DropCache() noexcept {
  if (FCachedHandle) {
    try {
      FCachedHandle->CloseCursor(true);
    } catch (...) {  // the cache goes away whatever its files say
    }
    FCachedHandle.reset();
  }
  if (!FCacheName.empty()) {
    try {
      if (FTempDatabase.FindTable(FCacheName) != nullptr) {
        FTempDatabase.DeleteTable(FCacheName);
      } else if (FTempDatabase.TableExists(FCacheName, false, true)) {
        TKuraTableManager(FTempDatabase, FCacheName, {}, true).DeleteTable();
      }
    } catch (...) {  // a file another process still holds stays behind
    }
    FCacheName.clear();
  }
  try {
    FTempDatabase.Session().CloseDatabase(FTempDatabase);
  } catch (...) {
  }
}

}  // namespace kura
