#include <QTest>

#include "SchedulerFixture.h"

class SchedulerEditingTest : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_MAIN(SchedulerEditingTest)
#include "SchedulerEditingTest.moc"
