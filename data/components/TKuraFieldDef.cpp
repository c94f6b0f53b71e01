/*
 * Stores the engine-specific column settings. Each setter goes through Assign, which reports the
 * change through Changed to the callback the owning collection installed.
 */
#include "data/components/TKuraFieldDef.h"

namespace kura {

// Stores and reports even when the value is unchanged, so a repeated set still fires the notify.
template <class T>
void TKuraFieldDef::Assign(T& member, const T& value) {
  member = value;
  Changed();
}

void TKuraFieldDef::SetDefaultValue(const QString& value) {
  Assign(FDefaultValue, value);
}

void TKuraFieldDef::SetMinValue(const QString& value) {
  Assign(FMinValue, value);
}

void TKuraFieldDef::SetMaxValue(const QString& value) {
  Assign(FMaxValue, value);
}

void TKuraFieldDef::SetDescription(const QString& value) {
  Assign(FDescription, value);
}

void TKuraFieldDef::SetCharCase(TFieldCharCase value) {
  Assign(FCharCase, value);
}

void TKuraFieldDef::SetCompression(uint8_t value) {
  Assign(FCompression, value);
}

void TKuraFieldDef::Changed() {
  if (FOnChange) FOnChange();
}

}  // namespace kura
