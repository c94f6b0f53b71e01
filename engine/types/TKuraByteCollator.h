// TKuraByteCollator: the "ANSI Standard" locale 0. Texts compare byte by
// byte, a shorter text that is a prefix of the other sorting first (as the
// stored terminator would); case-insensitive comparison compares upper-case
// copies.
#pragma once

#include "engine/types/IKuraCollator.h"
#include "engine/types/TKuraCaseMapper.h"

namespace kura {

class TKuraByteCollator : public IKuraCollator {
 public:
  TKuraByteCollator() : FCase("") {}

  uint32_t LocaleID() const override { return 0; }
  int Compare(std::string_view a, std::string_view b, bool caseInsensitive,
              size_t partialLength = 0) const override;
  std::string SortKey(std::string_view text, bool caseInsensitive) const override;
  std::string Upper(std::string_view text) const override { return FCase.Upper(text); }
  std::string Lower(std::string_view text) const override { return FCase.Lower(text); }

 private:
  TKuraCaseMapper FCase;
};

}  // namespace kura
