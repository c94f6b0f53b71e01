// IKuraEngineHooks: how the engine reaches the layer above it while it
// works: transaction hooks now; record triggers, error events and the SQL
// hook go through the same object once cursors and statements call them.
// Each method defaults to doing nothing.
//
// Exceptions: an engine error thrown by a hook passes through unchanged;
// any other exception is turned into an engine error by the engine manager
// (11315 for transaction hooks).
#pragma once

#include <string>
#include <vector>

namespace kura {

class TKuraSessionManager;
class TKuraDatabaseManager;

enum TKuraTransactionTriggerKind : int { ttStart = 0, ttCommit = 1, ttRollback = 2 };

class IKuraEngineHooks {
 public:
  virtual ~IKuraEngineHooks() = default;
  virtual void TransactionTrigger(TKuraTransactionTriggerKind, TKuraSessionManager&,
                                  const std::vector<std::string>& /*tables*/,
                                  TKuraDatabaseManager&) {}
};

}  // namespace kura
