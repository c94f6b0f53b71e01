// IKuraEngineHooks: how the engine reaches the layer above it while it
// works. Each method defaults to doing nothing; the engine manager calls
// them (TKuraEngineManager::Trigger and the others) with the session's
// InsideEngine flag set.
//
//   | hook               | kinds                              | called by          |
//   |--------------------|------------------------------------|--------------------|
//   | Trigger            | 0/1 before/after insert,           | cursors            |
//   |                    | 2/3 update, 4/5 delete             |                    |
//   | Error              | 0 insert, 1 update, 3 delete;      | cursors            |
//   |                    | the answer goes back to the cursor |                    |
//   | RecordLockTrigger  | 0 lock, 1 unlock                   | table managers     |
//   | TransactionTrigger | 0 start, 1 commit, 2 rollback      | database managers  |
//   | SQLTrigger         | statement kind                     | statements         |
//   | CustomFunction     | -                                  | expressions        |
//
// Exceptions: an engine error thrown by a hook passes through unchanged;
// any other exception is turned into an engine error by the engine manager:
// 11314 (record, error and lock hooks, with the table name), 11315
// (transaction hooks, with the database name), 11316 (SQL hook, with the
// database name); custom functions likewise give 11314 naming the function.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/types/TKuraValue.h"

namespace kura {

class TKuraSessionManager;
class TKuraDatabaseManager;
class EKuraEngineError;

enum TKuraTransactionTriggerKind : int { ttStart = 0, ttCommit = 1, ttRollback = 2 };
enum TKuraTriggerKind : int {
  tkBeforeInsert = 0,
  tkAfterInsert = 1,
  tkBeforeUpdate = 2,
  tkAfterUpdate = 3,
  tkBeforeDelete = 4,
  tkAfterDelete = 5
};
enum TKuraErrorHookKind : int { ehInsert = 0, ehUpdate = 1, ehDelete = 3 };
// The answer of an error hook: let the error go on, end quietly, try again.
enum TKuraErrorResponse : int { erFail = 0, erAbort = 1, erRetry = 2 };
enum TKuraLockTriggerKind : int { ltLock = 0, ltUnlock = 1 };

// The record a record hook is about.
struct TKuraHookRecord {
  std::string TableName;
  std::span<const uint8_t> OldRecord;  // updates: the record before the change
  std::span<uint8_t> Record;           // the record image (before hooks may change it)
  uint32_t RecordNumber = 0;
};

class IKuraEngineHooks {
 public:
  virtual ~IKuraEngineHooks() = default;
  virtual void Trigger(TKuraTriggerKind, TKuraSessionManager&, const TKuraHookRecord&,
                       TKuraDatabaseManager&) {}
  virtual TKuraErrorResponse Error(TKuraErrorHookKind, TKuraSessionManager&,
                                   const EKuraEngineError&, const TKuraHookRecord&,
                                   TKuraDatabaseManager&) {
    return erFail;
  }
  virtual void RecordLockTrigger(TKuraLockTriggerKind, TKuraSessionManager&,
                                 uint32_t /*recordNumber*/, const std::string& /*tableName*/,
                                 TKuraDatabaseManager&) {}
  virtual void TransactionTrigger(TKuraTransactionTriggerKind, TKuraSessionManager&,
                                  const std::vector<std::string>& /*tables*/,
                                  TKuraDatabaseManager&) {}
  virtual void SQLTrigger(TKuraSessionManager&, TKuraDatabaseManager&, int64_t /*rowsAffected*/,
                          double /*executionSeconds*/, const std::string& /*statement*/,
                          int /*statementKind*/) {}
  // Fills `result` (null or a value of any type); false: no handler.
  virtual bool CustomFunction(const std::string& /*name*/,
                              const std::vector<TKuraValue>& /*params*/, TKuraValue& /*result*/) {
    return false;
  }
};

}  // namespace kura
