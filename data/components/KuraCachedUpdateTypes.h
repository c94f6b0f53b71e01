// The kinds, answers and events of a dataset's cached updates.
//
// Applying a cache hands each change (a row inserted, modified or deleted
// in the cache) first to OnUpdateRecord, whose answer decides:
//
//   | answer    | effect                                                  |
//   |-----------|---------------------------------------------------------|
//   | uaApply   | the change is written to the table (default), by the    |
//   |           | dataset's UpdateObject when one is set                  |
//   | uaApplied | the handler wrote it itself: nothing more is written    |
//   | uaSkip    | the change is left out                                  |
//   | uaAbort   | applying ends quietly; nothing of it stays in the table |
//
// A change the table refuses (a key violation, a record someone else
// changed or deleted since it was cached: 8708) goes to
// OnCachedUpdateError, which answers with the framework's TDataAction:
// daFail (default) raises the error, daAbort ends quietly, daRetry writes
// the same change again. Either way a failed or aborted apply leaves the
// table as it was and the cache as it is, so the changes can be applied
// again. An exception thrown by a handler fails the apply the same way.
#pragma once

#include <functional>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TKuraDataSet;
class TKuraCachedRecord;
class EKuraEngineError;

enum class TKuraUpdateKind { ukModify, ukInsert, ukDelete };
enum class TKuraUpdateAction { uaApply, uaApplied, uaSkip, uaAbort };

using TKuraUpdateRecordEvent = std::function<void(TKuraDataSet&, TKuraUpdateKind,
                                                  const TKuraCachedRecord&, TKuraUpdateAction&)>;
using TKuraUpdateErrorEvent =
    std::function<void(TKuraDataSet&, const EKuraEngineError&, TKuraUpdateKind,
                       const TKuraCachedRecord&, TDataAction& action)>;

}  // namespace kura
