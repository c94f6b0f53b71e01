#include <QTest>

#include "SchedulerFixture.h"

class SchedulerViewsTest : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_MAIN(SchedulerViewsTest)
#include "SchedulerViewsTest.moc"
