// Small fixtures shared by the dataset framework tests.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "data/framework/TDataLink.h"
#include "data/framework/TDataSource.h"
#include "data/framework/TFieldDataLink.h"
#include "data/framework/TMemDataSet.h"

#include <ostream>

// Lets GoogleTest print texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace kura::test {

// Runs `action` and expects EDatabaseError with exactly `message`.
template <class F>
void ExpectDatabaseError(F&& action, const QString& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected: " << message.toStdString();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), message);
  }
}

// A to-do like table: Done, Content (80 bytes, required), Deadline,
// Disporder, filled with the given contents (Deadline = 2026-01-<i+1>).
inline void DefineTodoColumns(TMemDataSet& dataSet) {
  dataSet.FieldDefs().Add("Done", TFieldType::ftBoolean);
  dataSet.FieldDefs().Add("Content", TFieldType::ftString, 80, true);
  dataSet.FieldDefs().Add("Deadline", TFieldType::ftDate);
  dataSet.FieldDefs().Add("Disporder", TFieldType::ftSmallint);
}

inline void FillRows(TMemDataSet& dataSet, const QStringList& contents) {
  for (int i = 0; i < contents.size(); ++i) {
    dataSet.AppendRecord({false, contents.at(i), QDate(2026, 1, i + 1), i + 1});
  }
}

// Reads the Content column of every visible row from the first one.
inline QStringList Contents(TDataSet& dataSet) {
  QStringList out;
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
    out << dataSet.FieldByName(u"Content").AsString();
  return out;
}

// A data link that writes down each notification it gets.
class TRecordingLink : public TDataLink {
 public:
  std::vector<QString> Log;
  void Clear() { Log.clear(); }

 protected:
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not-editing"); }
  void DataSetChanged() override { Log.push_back("dataset-changed"); }
  void DataSetScrolled(int distance) override {
    Log.push_back(QString("scrolled %1").arg(distance));
  }
  void RecordChanged(TField* field) override {
    Log.push_back(field ? "record-changed " + field->FieldName() : QString("record-changed"));
  }
  void UpdateData() override { Log.push_back("update-data"); }
};

}  // namespace kura::test
