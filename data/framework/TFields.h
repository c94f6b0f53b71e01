// TFields: the fields of one dataset, in order, owned by it.
//
// Names are unique without regard to case. Fields are added and removed
// only while the dataset is closed; persistent fields are the ones added by
// the program, default fields the ones the dataset creates from its field
// definitions when it opens without persistent fields (and frees at close).
#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "data/framework/TField.h"

namespace kura {

class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
  ~TFields();
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  // Adds a field of class T made from `args` and returns it.
  template <class T, class... TArgs>
  T* Add(TArgs&&... args) {
    auto field = std::make_unique<T>(std::forward<TArgs>(args)...);
    T* raw = field.get();
    Add(std::move(field));
    return raw;
  }
  TField* Add(std::unique_ptr<TField> field);
  void Remove(TField* field);
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  TField* Field(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TField* operator[](int index) const { return Field(index); }
  TField* FindField(QStringView name) const;
  // Raises the field-not-found error when there is no such field.
  TField& FieldByName(QStringView name) const;
  TField* FieldByNumber(int fieldNo) const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  friend class TDataSet;
  TField* AddInternal(std::unique_ptr<TField> field);
  void Reindex();

  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TField>> FItems;
};

}  // namespace kura
