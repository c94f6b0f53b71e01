// TDBNotifyLink: a data link for controls that only need to know that
// something changed (the navigators): the state, the position or the data.
// Every notification calls OnChange.
#pragma once

#include <functional>

#include "data/framework/TDataLink.h"

class TDBNotifyLink : public kura::TDataLink {
 public:
  std::function<void()> OnChange;

 protected:
  void ActiveChanged() override { Notify(); }
  void EditingChanged() override { Notify(); }
  void DataSetChanged() override { Notify(); }
  void DataSetScrolled(int /*distance*/) override { Notify(); }

 private:
  void Notify() {
    if (OnChange) OnChange();
  }
};
