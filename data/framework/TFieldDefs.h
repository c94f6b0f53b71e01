// TFieldDefs: the column descriptions of a dataset, owned, in column order.
// Names are unique without regard to case. OnChange fires after every
// change (a table component uses it to know its stored definitions changed).
#pragma once

#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

#include "data/framework/TFieldDef.h"

namespace kura {

class TFieldDefs {
 public:
  TFieldDefs() = default;
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  // Adds a column; its field number is its 1-based position.
  TFieldDef& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
  TFieldDef& AddDef(std::unique_ptr<TFieldDef> def);
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TFieldDef* Find(QStringView name) const;
  int IndexOf(QStringView name) const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  std::function<void()> OnChange;

 private:
  std::vector<std::unique_ptr<TFieldDef>> FItems;
};

}  // namespace kura
