/*
 * Describes one column of a table and turns that description into a field object. Negative sizes
 * are rejected both at construction and in SetSize. CreateFieldOfType maps each column type to its
 * field class and passes the size only to the classes that take one. CreateField builds on it,
 * then copies the column's required flag and read-only attribute onto the new field. Types with no
 * field class give null at both levels, and the caller must check for it.
 */
#include "data/framework/TFieldDef.h"

#include "data/framework/DatabaseError.h"
#include "data/framework/TAutoIncField.h"
#include "data/framework/TBCDField.h"
#include "data/framework/TBlobField.h"
#include "data/framework/TBooleanField.h"
#include "data/framework/TCurrencyField.h"
#include "data/framework/TDateField.h"
#include "data/framework/TFixedCharField.h"
#include "data/framework/TGraphicField.h"
#include "data/framework/TGuidField.h"
#include "data/framework/TLargeintField.h"
#include "data/framework/TMemoField.h"
#include "data/framework/TSmallintField.h"
#include "data/framework/TTimeField.h"
#include "data/framework/TVarBytesField.h"
#include "data/framework/TWideStringField.h"
#include "data/framework/TWordField.h"

namespace kura {

TFieldDef::TFieldDef(const QString& name, TFieldType dataType, int size, bool required)
    : FName(name), FDataType(dataType), FSize(size), FRequired(required) {
  // The check runs after the members are initialised, so the size error is raised on a fully built
  // object.
  if (size < 0) DatabaseError(SMsg::InvalidFieldSize);
}

TFieldDef::~TFieldDef() = default;

void TFieldDef::SetSize(int size) {
  if (size < 0) DatabaseError(SMsg::InvalidFieldSize);
  FSize = size;
  // Changed runs only after the size has passed the check, so a subclass is never told about a
  // rejected size.
  Changed();
}

std::unique_ptr<TField> TFieldDef::CreateFieldOfType(TFieldType type, const QString& name,
                                                     int size) {
  using F = TFieldType;
  switch (type) {
    case F::ftString:
      return std::make_unique<TStringField>(name, size);
    case F::ftFixedChar:
      return std::make_unique<TFixedCharField>(name, size);
    case F::ftWideString:
      return std::make_unique<TWideStringField>(name, size);
    case F::ftGuid:
      return std::make_unique<TGuidField>(name);
    case F::ftSmallint:
      return std::make_unique<TSmallintField>(name);
    case F::ftInteger:
      return std::make_unique<TIntegerField>(name);
    case F::ftWord:
      return std::make_unique<TWordField>(name);
    case F::ftAutoInc:
      return std::make_unique<TAutoIncField>(name);
    case F::ftLargeint:
      return std::make_unique<TLargeintField>(name);
    case F::ftBoolean:
      return std::make_unique<TBooleanField>(name);
    case F::ftFloat:
      return std::make_unique<TFloatField>(name);
    case F::ftCurrency:
      return std::make_unique<TCurrencyField>(name);
    case F::ftBCD:
      return std::make_unique<TBCDField>(name, size);
    case F::ftDate:
      return std::make_unique<TDateField>(name);
    case F::ftTime:
      return std::make_unique<TTimeField>(name);
    case F::ftDateTime:
      return std::make_unique<TDateTimeField>(name);
    case F::ftBytes:
      return std::make_unique<TBytesField>(name, size);
    case F::ftVarBytes:
      return std::make_unique<TVarBytesField>(name, size);
    // Every memo variant, including the formatted and Oracle ones, becomes a plain memo field.
    case F::ftMemo:
    case F::ftFmtMemo:
    case F::ftOraClob:
      return std::make_unique<TMemoField>(name);
    case F::ftGraphic:
      return std::make_unique<TGraphicField>(name);
    // Every one of these binary types shares the generic blob field; only the picture type has its
    // own class.
    case F::ftBlob:
    case F::ftParadoxOle:
    case F::ftDBaseOle:
    case F::ftTypedBinary:
    case F::ftOraBlob:
      return std::make_unique<TBlobField>(name);
    default:
      // Any type not listed here, such as a future enum value, gives null instead of raising an
      // error.
      return nullptr;
  }
}

std::unique_ptr<TField> TFieldDef::CreateField() const {
  auto field = CreateFieldOfType(FDataType, FName, FSize);
  // A column type without a field class gives null here, so callers must check the result before
  // using it.
  if (!field) return nullptr;
  // An autoincrement column is never marked required, even when its definition sets the flag. For
  // example, an ftAutoInc column with required true yields a field with SetRequired(false).
  field->SetRequired(FRequired && FDataType != TFieldType::ftAutoInc);
  // Read-only comes only from the faReadonly attribute bit, not from the column's type.
  field->SetReadOnly(FAttributes.testFlag(faReadonly));
  return field;
}

}  // namespace kura
