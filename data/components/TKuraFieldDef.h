// TKuraFieldDef: a column description of a table component, with what the
// engine keeps for a column beyond name, type, size and required flag: the
// default, minimum and maximum texts (in the engine's canonical constant
// forms), the description, the character case and the blob compression
// level (0..9).
//
// Every change is reported to the owning collection (TKuraFieldDefs), which
// tells its table that the definitions were changed by hand.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "data/framework/TFieldDef.h"

namespace kura {

enum class TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

class TKuraFieldDef : public TFieldDef {
 public:
  using TFieldDef::TFieldDef;

  const QString& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const QString& value);
  const QString& MinValue() const { return FMinValue; }
  void SetMinValue(const QString& value);
  const QString& MaxValue() const { return FMaxValue; }
  void SetMaxValue(const QString& value);
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& value);
  TFieldCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TFieldCharCase value);
  uint8_t Compression() const { return FCompression; }
  void SetCompression(uint8_t value);

  // Set by the owning collection.
  void SetOnChange(std::function<void()> notify) { FOnChange = std::move(notify); }

 protected:
  void Changed() override;

 private:
  template <class T>
  void Assign(T& member, const T& value);

  QString FDefaultValue, FMinValue, FMaxValue, FDescription;
  TFieldCharCase FCharCase = TFieldCharCase::fcNoChange;
  uint8_t FCompression = 0;
  std::function<void()> FOnChange;
};

}  // namespace kura
