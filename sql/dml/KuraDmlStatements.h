// KuraDmlStatements: the statement object of a data manipulation kind (2
// INSERT, 3 UPDATE, 4 DELETE), created by the query manager once it has
// read the leading keyword.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/core/TKuraSqlStatement.h"

namespace kura {

// Null for any other kind.
std::unique_ptr<TKuraSqlStatement> KuraNewDmlStatement(TKuraSqlContext& context, uint8_t kind);

}  // namespace kura
