/*
 * Builds the engine's locale list from the locales ICU reports, then answers lookups by identifier
 * and by name and hands out character maps.
 */
#include "engine/manager/TKuraLocaleList.h"

#include <unicode/coll.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <set>

#include "engine/file/TKuraFileRegistry.h"
#include "engine/types/IKuraCollator.h"

namespace kura {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// One ICU locale as a list entry; false when it has no identifier or no
// three-letter abbreviation.
bool Describe(const char* icuName, uint32_t& id, std::string& name, std::string& shortName) {
  // Only the low 16 bits of the ICU identifier are kept; locales with identifier 0 or without a
  // three-letter code are skipped.
  id = uloc_getLCID(icuName) & 0xFFFF;
  shortName = Upper(uloc_getISO3Language(icuName));
  if (id == 0 || shortName.size() != 3) return false;
  UChar display[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayName(icuName, "en", display, 256, &status);
  if (U_FAILURE(status) || length <= 0) return false;
  name.clear();
  icu::UnicodeString(display, length).toUTF8String(name);
  return true;
}

void SortByName(std::vector<std::unique_ptr<TKuraLocale>>& locales) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) collator.reset();
  std::stable_sort(locales.begin(), locales.end(), [&](const auto& a, const auto& b) {
    // Without a root collator, plain byte order of the names is used.
    if (!collator) return a->Name() < b->Name();
    UErrorCode s = U_ZERO_ERROR;
    return collator->compareUTF8(a->Name(), b->Name(), s) == UCOL_LESS;
  });
}

}  // namespace

void TKuraLocaleList::Build() {
  FLocales.clear();
  std::set<uint32_t> seen;
  for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
    uint32_t id = 0;
    std::string name, shortName;
    // With duplicate identifiers, the first ICU locale wins.
    if (!Describe(uloc_getAvailable(i), id, name, shortName) || !seen.insert(id).second) continue;
    FLocales.push_back(std::make_unique<TKuraLocale>(id, name, shortName));
    // The extra entry goes in right after the locale with identifier 0x0407; the sort below
    // decides its final place.
    if (id == 0x0407) {
      FLocales.push_back(
          std::make_unique<TKuraLocale>(GermanPhoneBookID, "German (German Phone Book)", "DEP"));
    }
  }
  SortByName(FLocales);
  // Inserted after sorting, so ANSI Standard is always the first entry.
  FLocales.insert(FLocales.begin(), std::make_unique<TKuraLocale>(0, "ANSI Standard", "ANSI"));
}

bool TKuraLocaleList::IsValidLocale(uint32_t localeID) {
  // Asks KuraIsLocaleAvailable rather than the list, so the answer does not depend on Build having
  // run.
  return localeID == 0 || KuraIsLocaleAvailable(localeID);
}

const TKuraLocale* TKuraLocaleList::FindByID(uint32_t localeID) const {
  for (const auto& locale : FLocales) {
    if (locale->LocaleID() == localeID) return locale.get();
  }
  return nullptr;
}

const TKuraLocale* TKuraLocaleList::FindByName(const std::string& name) const {
  for (const auto& locale : FLocales) {
    if (KuraCompareNames(locale->Name(), name) == 0) return locale.get();
  }
  return nullptr;
}

bool TKuraLocaleList::IsValidLocaleConstant(const std::string& name) const {
  return FindByName(name) != nullptr;
}

uint32_t TKuraLocaleList::ConvertLocaleConstantToID(const std::string& name) const {
  const TKuraLocale* locale = FindByName(name);
  // An unknown name gives 0, the same as ANSI Standard; IsValidLocaleConstant tells the two apart.
  return locale ? locale->LocaleID() : 0;
}

std::string TKuraLocaleList::ConvertIDToLocaleConstant(uint32_t localeID) const {
  const TKuraLocale* locale = FindByID(localeID);
  return locale ? locale->Name() : std::string();
}

std::vector<std::pair<std::string, uint32_t>> TKuraLocaleList::GetLocaleNames() const {
  std::vector<std::pair<std::string, uint32_t>> names;
  for (const auto& locale : FLocales) names.emplace_back(locale->Name(), locale->LocaleID());
  return names;
}

const std::array<uint8_t, 256>& TKuraLocaleList::GetLocaleCharMap(uint32_t localeID) const {
  static const TKuraLocale ansi(0, "ANSI Standard", "ANSI");
  const TKuraLocale* locale = FindByID(localeID);
  // An unknown identifier falls back to the first entry (ANSI Standard after Build), or to the
  // static ANSI locale when the list is empty.
  if (locale == nullptr) locale = FLocales.empty() ? &ansi : FLocales.front().get();
  return locale->CharMap();
}

}  // namespace kura
