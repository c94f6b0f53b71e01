// TIndexDefs: the index descriptions of a table, owned, in order.
//
// The index for a field list (FindIndexForFields): expression indexes are
// skipped; first an index whose field list equals the given one without
// regard to case, else one whose field list starts with the given fields
// followed by more fields. GetIndexForFields raises the no-index error.
#pragma once

#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

#include "data/framework/TIndexDef.h"

namespace kura {

class TIndexDefs {
 public:
  TIndexDefs() = default;
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = {});
  TIndexDef& AddDef(std::unique_ptr<TIndexDef> def);
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  TIndexDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TIndexDef* Find(QStringView name) const;
  int IndexOf(QStringView name) const;
  TIndexDef* FindIndexForFields(const QString& fields) const;
  TIndexDef& GetIndexForFields(const QString& fields) const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  std::function<void()> OnChange;

 private:
  std::vector<std::unique_ptr<TIndexDef>> FItems;
};

}  // namespace kura
