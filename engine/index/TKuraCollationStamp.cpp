/*
 * Records and checks which ICU collator version ordered a locale-dependent index. CollatorVersion
 * maps a Windows locale id to an ICU locale, opens a collator and reads its version text, caching
 * the result per id for the life of the process. Stamp writes the prefix plus that version into
 * the definition's KeyForeignTable, and IsStale compares the stored text with the version the
 * running ICU gives now.
 */
#include "engine/index/TKuraCollationStamp.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <map>
#include <memory>
#include <mutex>

namespace kura {

namespace {

std::string QueryVersion(uint32_t localeID) {
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  // The LCID is turned into an ICU locale name; a failure or an empty name yields "".
  uloc_getLocaleForLCID(localeID, locale, sizeof locale, &status);
  if (U_FAILURE(status) || locale[0] == '\0') return "";
  status = U_ZERO_ERROR;
  // The deleter closes the collator on every return path.
  std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open(locale, &status),
                                                             &ucol_close);
  if (U_FAILURE(status) || !collator) return "";
  UVersionInfo version;
  ucol_getVersion(collator.get(), version);
  char text[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(version, text);
  return text;
}

}  // namespace

std::string TKuraCollationStamp::CollatorVersion(uint32_t localeID) {
  // Locale 0 gets "" without calling ICU.
  if (localeID == 0) return "";
  static std::mutex lock;
  static std::map<uint32_t, std::string> versions;
  std::lock_guard guard(lock);
  auto it = versions.find(localeID);
  // Failed lookups are cached as "" as well, so each id is queried at most once per process.
  if (it == versions.end()) it = versions.emplace(localeID, QueryVersion(localeID)).first;
  return it->second;
}

void TKuraCollationStamp::Stamp(TKuraIndexDefinition& definition, const TKuraKeyLayout& layout,
                                uint32_t localeID) {
  // Cleared first, so an index that does not depend on the locale carries no stamp.
  definition.KeyForeignTable.clear();
  if (layout.LocaleDependent()) definition.KeyForeignTable = Prefix + CollatorVersion(localeID);
}

bool TKuraCollationStamp::IsStale(const TKuraIndexDefinition& definition,
                                  const TKuraKeyLayout& layout, uint32_t localeID) {
  if (!layout.LocaleDependent()) return false;
  // When the running version is "", the expected stamp is the prefix alone.
  return definition.KeyForeignTable != Prefix + CollatorVersion(localeID);
}

}  // namespace kura
