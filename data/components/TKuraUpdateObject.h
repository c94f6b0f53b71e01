// TKuraUpdateObject: writes a dataset's cached changes to its table in a
// way of its own (another table, a log, an SQL statement) instead of the
// engine's record-by-record write. Set as a dataset's UpdateObject, it is
// called for each change that OnUpdateRecord leaves at uaApply; an
// exception fails the apply (nothing of it stays in the table).
#pragma once

#include "data/components/KuraCachedUpdateTypes.h"

namespace kura {

class TKuraUpdateObject {
 public:
  virtual ~TKuraUpdateObject() = default;
  virtual void Apply(TKuraDataSet& dataSet, TKuraUpdateKind kind,
                     const TKuraCachedRecord& record) = 0;
};

}  // namespace kura
