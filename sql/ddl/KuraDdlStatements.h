// KuraDdlStatements: the statement object of a data definition kind (5 to
// 17), created by the query manager once it has read the leading keywords.
// `leadWord` is the keyword after CREATE (TABLE, INDEX, UNIQUE or NOCASE).
#pragma once

#include <memory>
#include <string>

#include "sql/core/TKuraSqlStatement.h"

namespace kura {

// Null for a kind that is not a data definition kind.
std::unique_ptr<TKuraSqlStatement> KuraNewDdlStatement(TKuraSqlContext& context, uint8_t kind,
                                                       const std::string& leadWord);

}  // namespace kura
