// IKuraCursorHooks: how a cursor reaches the layer above it while it
// writes: record triggers, record-lock events and the error event that
// may ask for a retry. Each method defaults to doing nothing.
//
// Trigger kinds: 0 before insert, 1 after insert, 2 before update, 3 after
// update, 4 before delete, 5 after delete. Record-lock kinds: 0 lock,
// 1 unlock. Error kinds: 0 insert, 1 update, 3 delete.
//
// Error responses: reFail (the default) lets the exception propagate,
// reAbort ends the operation with EKuraAbort, reRetry runs the whole
// operation again from its before-trigger.
//
// A hook that throws ends the operation with its exception (locks are
// released and the index restored as for any failure).
#pragma once

#include <cstdint>
#include <exception>
#include <span>

namespace kura {

class TKuraCursor;

enum TKuraRecordTriggerKind : int {
  rtBeforeInsert = 0,
  rtAfterInsert = 1,
  rtBeforeUpdate = 2,
  rtAfterUpdate = 3,
  rtBeforeDelete = 4,
  rtAfterDelete = 5
};

enum TKuraRecordLockKind : int { rlLock = 0, rlUnlock = 1 };

enum TKuraRecordErrorKind : int { reInsert = 0, reUpdate = 1, reDelete = 3 };

enum TKuraCursorErrorResponse : int { crFail = 0, crAbort = 1, crRetry = 2 };

class IKuraCursorHooks {
 public:
  virtual ~IKuraCursorHooks() = default;
  virtual void RecordTrigger(TKuraRecordTriggerKind, TKuraCursor&,
                             std::span<const uint8_t> /*oldImage*/,
                             std::span<const uint8_t> /*newImage*/, int32_t /*recordNumber*/) {}
  virtual void RecordLockTrigger(TKuraRecordLockKind, TKuraCursor&, uint32_t /*recordNumber*/) {}
  virtual TKuraCursorErrorResponse RecordError(TKuraRecordErrorKind, TKuraCursor&,
                                               const std::exception_ptr&,
                                               std::span<const uint8_t> /*record*/,
                                               int32_t /*recordNumber*/) {
    return crFail;
  }
};

}  // namespace kura
