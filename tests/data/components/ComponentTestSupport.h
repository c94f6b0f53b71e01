// Helpers shared by the component tests.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <ostream>

#include "engine/error/EDatabaseError.h"

// Lets GoogleTest print texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace kura::test {

// The message of the EDatabaseError `action` raises; empty when none.
template <class F>
QString DatabaseErrorOf(F&& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace kura::test
