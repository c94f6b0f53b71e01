// Enter-key controls: Enter / Shift+Enter and Shift+Down / Shift+Up walk
// the window's tab order; other keys keep their usual meaning.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "controls/TReturnCheckBox.h"
#include "controls/TReturnRadioButton.h"

// Checks that the Return-aware check box and radio button move focus along the window's tab order
// on Enter, keypad Enter, Shift+Enter, Shift+Down and Shift+Up, and that Space still toggles. Each
// test builds a fresh TForm, focuses one control, sends a single key with QTest, and then waits
// for focus to settle on the expected widget. Other cases switch Enter off or hide and disable
// controls.
class ReturnControlsTest : public QObject {
  Q_OBJECT

  // A dialog like the work-days dialog: Mon, Tue, a line edit, then Wed.
  struct TForm {
    // Declared before the child pointers so it is built first; each child is created with &window
    // as parent and is deleted with it, so the raw pointers need no cleanup.
    QWidget window;
    TReturnCheckBox* mon = new TReturnCheckBox(QStringLiteral("月曜日"), &window);
    TReturnCheckBox* tue = new TReturnCheckBox(QStringLiteral("火曜日"), &window);
    QLineEdit* note = new QLineEdit(&window);
    TReturnRadioButton* wed = new TReturnRadioButton(QStringLiteral("水曜日"), &window);
    TForm() {
      auto* layout = new QVBoxLayout(&window);
      // With no explicit tab order, Qt follows creation order, so the order is mon, tue, note,
      // wed, the same as the order array in the test.
      for (QWidget* w : std::initializer_list<QWidget*>{mon, tue, note, wed}) {
        w->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(w);
      }
      // Focus only goes to widgets of the active window, so the window is shown and activated
      // before any test calls setFocus.
      window.show();
      QApplication::setActiveWindow(&window);
    }
  };

 private slots:
  void keysMoveAlongTheTabOrder_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    // from and to index the order array: 0 mon, 1 tue, 2 note, 3 wed.
    QTest::newRow("Enter: next") << 0 << int(Qt::Key_Return) << 0 << 1;
    // The keypad key arrives as Key_Enter with KeypadModifier, not as Key_Return, so both must be
    // handled.
    QTest::newRow("keypad Enter: next") << 0 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Shift+Enter: previous")
        << 1 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
    QTest::newRow("Shift+Down: next") << 0 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 1;
    QTest::newRow("Shift+Up: previous") << 1 << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 0;
    QTest::newRow("into a plain edit") << 1 << int(Qt::Key_Return) << 0 << 2;
    QTest::newRow("radio: Shift+Enter back over the edit")
        << 3 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 2;
    // From wed, the last control, Enter wraps round to mon.
    QTest::newRow("radio: Enter wraps to the first") << 3 << int(Qt::Key_Return) << 0 << 0;
  }
  void keysMoveAlongTheTabOrder() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    TForm form;
    QWidget* order[] = {form.mon, form.tue, form.note, form.wed};
    order[from]->setFocus();
    // setFocus can take effect through queued events, so the check retries until focus arrives.
    QTRY_VERIFY(order[from]->hasFocus());
    QTest::keyClick(order[from], Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // On failure the message names the class of whichever widget took focus, or none.
    QTRY_VERIFY2(order[to]->hasFocus(),
                 qPrintable(QApplication::focusWidget()
                                ? QApplication::focusWidget()->metaObject()->className()
                                : QStringLiteral("none")));
  }

  void spaceStillToggles() {
    TForm form;
    form.mon->setFocus();
    QTRY_VERIFY(form.mon->hasFocus());
    QTest::keyClick(form.mon, Qt::Key_Space);
    QVERIFY(form.mon->isChecked());
    QVERIFY(form.mon->hasFocus());
  }

  void withoutReturnNextEnterIsNotConsumed() {
    TForm form;
    form.mon->SetReturnNext(false);
    form.mon->setFocus();
    QTRY_VERIFY(form.mon->hasFocus());
    QTest::keyClick(form.mon, Qt::Key_Return);
    QVERIFY(form.mon->hasFocus());
    QTest::keyClick(form.mon, Qt::Key_Down, Qt::ShiftModifier);  // still moves
    QTRY_VERIFY(form.tue->hasFocus());
  }

  // With tue disabled and note hidden, Enter from mon must pass over both and land on wed.
  void skipsHiddenAndDisabledControls() {
    TForm form;
    form.tue->setEnabled(false);
    form.note->hide();
    form.mon->setFocus();
    QTRY_VERIFY(form.mon->hasFocus());
    QTest::keyClick(form.mon, Qt::Key_Return);
    QTRY_VERIFY(form.wed->hasFocus());
  }
};

QTEST_MAIN(ReturnControlsTest)
#include "ReturnControlsTest.moc"
