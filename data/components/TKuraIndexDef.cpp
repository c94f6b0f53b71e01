/*
 * These setters store the index setting and report it through the owning collection's callback.
 */
#include "data/components/TKuraIndexDef.h"

namespace kura {

void TKuraIndexDef::SetCompression(TIndexCompression value) {
  FCompression = value;
  Changed();
}

void TKuraIndexDef::SetNoKeyStatistics(bool value) {
  FNoKeyStatistics = value;
  Changed();
}

void TKuraIndexDef::Changed() {
  if (FOnChange) FOnChange();
}

}  // namespace kura
