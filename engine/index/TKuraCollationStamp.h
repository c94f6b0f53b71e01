// TKuraCollationStamp: guards locale indexes against collation drift.
//
// An index whose keys are ordered by a locale collator (a string key field
// under a non-zero table locale, or the full-text index) is only valid for
// the collation that built it: a newer ICU may order two strings the other
// way round, and a search would then miss keys that are there. So every
// such index records the collator's version when it is created or rebuilt,
// and an index whose recorded version differs from the running collator's
// at open is reported as needing a rebuild (REPAIR) instead of trusted.
//
// Where the version lives: the index definition's reserved foreign-table
// name (KeyForeignTable, 61 bytes, otherwise empty: the engine never sets
// KeyForeign), as the text
//
//   "collation:<ICU collator version a.b.c.d>"   e.g. "collation:153.120.0.0"
//
// It travels with the definition (encrypted with it, moved down with it
// when an earlier index is removed) and costs no format change. An index
// without a stamp (made before stamps existed, or by another writer) is
// treated as stale too: there is no way to know what built it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/format/TKuraIndexDefinition.h"
#include "engine/index/TKuraKeyLayout.h"

namespace kura {

class TKuraCollationStamp {
 public:
  static constexpr const char* Prefix = "collation:";

  // The ICU collator version of a Windows locale id ("" for locale 0 or a
  // locale ICU does not know).
  static std::string CollatorVersion(uint32_t localeID);
  // Stamps `definition` when `layout` depends on the locale; clears any
  // stamp otherwise.
  static void Stamp(TKuraIndexDefinition& definition, const TKuraKeyLayout& layout,
                    uint32_t localeID);
  // True when `layout` depends on the locale and the definition's stamp is
  // missing or differs from the running collator's version.
  static bool IsStale(const TKuraIndexDefinition& definition, const TKuraKeyLayout& layout,
                      uint32_t localeID);
};

}  // namespace kura
