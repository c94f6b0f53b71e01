/*
 * Keeps a statement's parameters as heap-allocated TParam objects in a vector and finds them by
 * position or by a name compared without regard to case.
 */
#include "data/framework/TParams.h"

#include "data/framework/DatabaseError.h"

namespace kura {

TParam& TParams::CreateParam(TFieldType dataType, const QString& name, TParamType paramType) {
  FItems.push_back(std::make_unique<TParam>(name, dataType, paramType));
  // Each parameter lives in its own allocation, so the returned reference stays valid when later
  // additions make the vector grow.
  return *FItems.back();
}

void TParams::Remove(int index) {
  FItems.erase(FItems.begin() + index);
}

TParam* TParams::FindParam(QStringView name) const {
  for (auto& p : FItems) {
    // The first match wins, so for a repeated name the later occurrences can be reached only by
    // position.
    if (name.compare(p->Name(), Qt::CaseInsensitive) == 0) return p.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(QStringView name) const {
  TParam* param = FindParam(name);
  if (!param) DatabaseErrorFmt(SMsg::ParamNotFound, name.toString());
  return *param;
}

void TParams::AssignValues(const TParams& source) {
  for (auto& p : FItems) {
    const TParam* from = source.FindParam(p->Name());
    if (!from) continue;
    // The type is always copied. The value is copied only when the source parameter is bound, so
    // an unbound source leaves this parameter's value as it was.
    p->SetDataType(from->DataType());
    if (from->Bound()) {
      p->SetValue(from->Value());
    }
  }
}

bool TParams::IsEqual(const TParams& other) const {
  // Unlike FindParam, this compares position by position, with case-sensitive names, so the same
  // parameters in another order are unequal.
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam& a = Items(i);
    const TParam& b = other.Items(i);
    if (a.Name() != b.Name() || a.DataType() != b.DataType() || a.Value() != b.Value())
      return false;
  }
  return true;
}

}  // namespace kura
