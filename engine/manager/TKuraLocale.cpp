/*
 * Builds a locale's character map lazily: the first CharMap call runs BuildCharMap exactly once,
 * even across threads.
 */
#include "engine/manager/TKuraLocale.h"

#include <algorithm>
#include <numeric>

#include "engine/types/IKuraCollator.h"

namespace kura {

namespace {

// The UTF-8 form of the Latin-1 character `code`.
std::string Latin1(uint8_t code) {
  if (code < 0x80) return std::string(1, char(code));
  // Example: 0xE9 becomes the two bytes 0xC3 0xA9.
  return {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
}

}  // namespace

const std::array<uint8_t, 256>& TKuraLocale::CharMap() const {
  std::call_once(FCharMapBuilt, [this] { BuildCharMap(); });
  return FCharMap;
}

void TKuraLocale::BuildCharMap() const {
  std::iota(FCharMap.begin(), FCharMap.end(), uint8_t(0));
  const std::shared_ptr<const IKuraCollator> collator =
      FLocaleID == 0 ? nullptr : KuraCollatorForLocale(FLocaleID);
  if (!collator) return;
  // The stable sort keeps characters that compare equal in code order, and codes 0..31 are never
  // moved.
  std::stable_sort(FCharMap.begin() + 32, FCharMap.end(), [&](uint8_t a, uint8_t b) {
    return collator->Compare(Latin1(a), Latin1(b), false) < 0;
  });
}

}  // namespace kura
