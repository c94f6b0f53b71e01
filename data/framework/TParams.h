// TParams: the parameters of a statement, owned, in the order their markers
// stand in the text. A parameter is reached by position (Items) or by name
// (ParamByName: the first one of that name, without regard to case; names
// may repeat, and then each occurrence is its own parameter).
#pragma once

#include <QStringView>
#include <memory>
#include <vector>

#include "data/framework/TParam.h"

namespace kura {

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  TParam& CreateParam(TFieldType dataType, const QString& name, TParamType paramType);
  TParam& Add(const QString& name) {
    return CreateParam(TFieldType::ftUnknown, name, TParamType::ptUnknown);
  }
  void Clear() { FItems.clear(); }
  void Remove(int index);

  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& operator[](int index) const { return Items(index); }
  TParam& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TParam* FindParam(QStringView name) const;
  // Raises "Parameter '<name>' not found" when there is none.
  TParam& ParamByName(QStringView name) const;
  // Gives every parameter of this list whose name is also in `source` the
  // type and value of the first such parameter there (used when a statement
  // text changes and the parameters are rebuilt).
  void AssignValues(const TParams& source);
  bool IsEqual(const TParams& other) const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

}  // namespace kura
