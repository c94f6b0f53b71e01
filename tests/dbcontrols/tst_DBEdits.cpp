// The single-field controls against an in-memory diary table: binding in
// both directions, posting and cancelling, Enter-key moves, the caret on
// entry, the byte limit on Japanese input, the date edit and the picture.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "TMessageRecorder.h"
#include "TestTyping.h"
#include "data/framework/TDataSource.h"
#include "data/framework/TField.h"
#include "data/framework/TMemDataSet.h"
#include "dbcontrols/TDBDateEdit.h"
#include "dbcontrols/TDBImage.h"
#include "dbcontrols/TDBMemo.h"
#include "dbcontrols/TDBRetEdit.h"

using namespace kura;

namespace {

// A diary table of two dates; Weather holds at most 10 bytes of UTF-8.
struct TDiaryFixture {
  // Declared first, so it is destroyed last: the replaced message handlers stay in place until the
  // source and table are gone.
  TMessageRecorder Messages;
  TMemDataSet Table;
  // Table is declared before Source, so it already exists when Source binds to it.
  TDataSource Source{&Table};
  TDiaryFixture() {
    Table.FieldDefs().Add("Date", TFieldType::ftDate);
    // The field size of 10 is the byte limit that the edit reports as MaxBytes.
    Table.FieldDefs().Add("Weather", TFieldType::ftString, 10);
    Table.FieldDefs().Add("Diary", TFieldType::ftMemo);
    Table.FieldDefs().Add("Picture", TFieldType::ftGraphic);
    Table.Open();
    // The picture starts empty; ImageShowsClearsAndSaves stores one itself.
    Table.AppendRecord({QDate(2026, 3, 1), QStringLiteral("晴れ"), QStringLiteral("一日目"), {}});
    Table.AppendRecord({QDate(2026, 3, 2), QStringLiteral("雨"), QStringLiteral("二日目"), {}});
    // Each test starts on the first record, 2026-03-01, with the weather 晴れ.
    Table.First();
  }
};

// Encodes a solid 8x6 image as PNG bytes, so a test can compare the stored bytes exactly.
QByteArray PngBytes(const QColor& colour) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// Each private slot runs as one QtTest case. The _data slot supplies rows to the case of the same
// name.
class TestDBEdits : public QObject {
  Q_OBJECT

 private slots:
  void EditShowsFieldAndFollowsTheRow();
  void TypingEditsAndPostWritesTheField();
  void EscapeAndCancelDropTheChange();
  void ReadOnlyDataSetRefusesTyping();
  void EnterMovesBetweenEdits();
  void CarretEndPutsCaretAfterText();
  void OverLongJapaneseInputIsRefusedWhole_data();
  void OverLongJapaneseInputIsRefusedWhole();
  void MemoBindsBothWays();
  void DateEditBindsBothWays();
  void ImageShowsClearsAndSaves();
};

void TestDBEdits::EditShowsFieldAndFollowsTheRow() {
  TDiaryFixture f;
  TDBRetEdit edit;
  edit.SetDataSource(&f.Source);
  edit.SetDataField("Weather");
  QCOMPARE(edit.text(), QStringLiteral("晴れ"));
  f.Table.Next();
  // Moving to the next row refreshes the text.
  QCOMPARE(edit.text(), QStringLiteral("雨"));
  f.Table.Edit();
  f.Table.FieldByName(u"Weather").SetAsString(QStringLiteral("曇り"));
  // A field set while editing shows in the edit at once.
  QCOMPARE(edit.text(), QStringLiteral("曇り"));
  f.Table.Close();
  // Closing the dataset empties the edit and makes it read-only.
  QCOMPARE(edit.text(), QString());
  QVERIFY(edit.isReadOnly());
}

void TestDBEdits::TypingEditsAndPostWritesTheField() {
  TDiaryFixture f;
  TDBRetEdit edit;
  edit.SetDataSource(&f.Source);
  edit.SetDataField("Weather");
  edit.show();
  edit.setFocus();
  // end(false) puts the caret at the end without selecting, so the typed character is appended
  // instead of replacing a selection.
  edit.end(false);
  TypeText(&edit, QStringLiteral("後"));
  // The first keystroke puts the dataset into edit state.
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  QCOMPARE(edit.text(), QStringLiteral("晴れ後"));
  f.Table.Post();  // collects the pending text from the edit
  QCOMPARE(f.Table.FieldByName(u"Weather").AsString(), QStringLiteral("晴れ後"));
  f.Table.Next();
  // Leaving the row and coming back reloads the text from the record, proving it was stored.
  f.Table.Prior();
  QCOMPARE(edit.text(), QStringLiteral("晴れ後"));
}

void TestDBEdits::EscapeAndCancelDropTheChange() {
  TDiaryFixture f;
  TDBRetEdit edit;
  edit.SetDataSource(&f.Source);
  edit.SetDataField("Weather");
  edit.show();
  edit.setFocus();
  TypeText(&edit, QStringLiteral("x"));
  QVERIFY(edit.Modified());
  // Escape puts back the field value and clears Modified without any dataset call.
  QTest::keyClick(&edit, Qt::Key_Escape);
  QCOMPARE(edit.text(), QStringLiteral("晴れ"));
  QVERIFY(!edit.Modified());

  TypeText(&edit, QStringLiteral("y"));
  // Cancelling the dataset also reverts the control.
  f.Table.Cancel();
  QCOMPARE(edit.text(), QStringLiteral("晴れ"));
  QCOMPARE(f.Table.FieldByName(u"Weather").AsString(), QStringLiteral("晴れ"));
}

void TestDBEdits::ReadOnlyDataSetRefusesTyping() {
  TDiaryFixture f;
  f.Table.SetReadOnly(true);
  TDBRetEdit edit;
  edit.SetDataSource(&f.Source);
  edit.SetDataField("Weather");
  edit.show();
  edit.setFocus();
  TypeText(&edit, QStringLiteral("x"));
  // On a read-only dataset, typing changes neither the text nor the dataset state.
  QCOMPARE(edit.text(), QStringLiteral("晴れ"));
  QCOMPARE(f.Table.State(), TDataSetState::dsBrowse);
}

void TestDBEdits::EnterMovesBetweenEdits() {
  TDiaryFixture f;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  std::array<TDBRetEdit*, 3> edits{};
  for (auto*& edit : edits) {
    edit = new TDBRetEdit(&window);
    edit->SetDataSource(&f.Source);
    edit->SetDataField("Weather");
    layout->addWidget(edit);
  }
  // Only the third edit keeps focus on Return.
  edits[2]->SetReturnNext(false);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  edits[0]->setFocus();
  struct TStep {
    int From;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int To;
  };
  // Each step focuses From, sends Key with Modifiers, and expects focus on To. Return and keypad
  // Enter go forward, Shift+Return goes back, and Shift+Down and Shift+Up move even where Return
  // does not.
  const TStep steps[] = {
      {0, Qt::Key_Return, Qt::NoModifier, 1},    {1, Qt::Key_Return, Qt::ShiftModifier, 0},
      {0, Qt::Key_Enter, Qt::KeypadModifier, 1}, {1, Qt::Key_Down, Qt::ShiftModifier, 2},
      {2, Qt::Key_Return, Qt::NoModifier, 2},  // ReturnNext off
      {2, Qt::Key_Up, Qt::ShiftModifier, 1}};
  for (const TStep& step : steps) {
    // Focus is set again at every step, so each step starts from its own From whatever the last
    // step did.
    edits[static_cast<size_t>(step.From)]->setFocus();
    QTest::keyClick(edits[static_cast<size_t>(step.From)], step.Key, step.Modifiers);
    QCOMPARE(QApplication::focusWidget(), edits[static_cast<size_t>(step.To)]);
  }
}

void TestDBEdits::CarretEndPutsCaretAfterText() {
  TDiaryFixture f;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new TDBRetEdit(&window);
  auto* weather = new TDBRetEdit(&window);
  auto* plain = new TDBRetEdit(&window);
  for (TDBRetEdit* edit : {first, weather, plain}) {
    edit->SetDataSource(&f.Source);
    edit->SetDataField("Weather");
    layout->addWidget(edit);
  }
  // Only the middle edit puts the caret after the text on entry.
  weather->SetCarretEnd(true);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), weather);
  // On entry the caret sits after the last character with nothing selected.
  QCOMPARE(weather->cursorPosition(), static_cast<int>(weather->text().size()));
  QVERIFY(!weather->hasSelectedText());
  QTest::keyClick(weather, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), plain);
  QVERIFY(plain->hasSelectedText());  // the default entry selects all
}

void TestDBEdits::OverLongJapaneseInputIsRefusedWhole_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<bool>("refused");
  // Weather holds 10 bytes: three kana (9 bytes) fit, a fourth does not.
  QTest::newRow("fits exactly with ascii") << ""
                                           << "あいうa"
                                           << "あいうa" << false;
  // Three kana take 9 bytes and a fourth would make 12, so only the fourth is refused.
  QTest::newRow("fourth kana refused") << ""
                                       << "あいうえ"
                                       << "あいう" << true;
  // Inserted in one call, the five kana come to 15 bytes, and the whole run is refused, leaving
  // the text empty.
  QTest::newRow("pasted run refused whole") << ""
                                            << "PASTE:あいうえお"
                                            << "" << true;
  // Five ASCII bytes plus か make 8, and き would make 11, so only き is refused.
  QTest::newRow("mixed after ascii") << ""
                                     << "abcdeかき"
                                     << "abcdeか" << true;
}

void TestDBEdits::OverLongJapaneseInputIsRefusedWhole() {
  QFETCH(QString, start);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QFETCH(bool, refused);
  TDiaryFixture f;
  const QStringList& errors = f.Messages.Errors;
  // Empties Weather so every row starts typing into a blank field.
  f.Table.Edit();
  f.Table.FieldByName(u"Weather").Clear();
  f.Table.Post();
  TDBRetEdit edit;
  edit.SetDataSource(&f.Source);
  edit.SetDataField("Weather");
  QCOMPARE(edit.MaxBytes(), 10);
  edit.show();
  edit.setFocus();
  // The "PASTE:" prefix inserts the rest in a single call, as a paste would; other rows are typed
  // key by key.
  if (input.startsWith(QStringLiteral("PASTE:"))) {
    edit.insert(input.mid(6));
  } else {
    TypeText(&edit, input);
  }
  QCOMPARE(edit.text(), expected);
  // An error is recorded exactly when input is refused, and its text names the 10-byte limit.
  QCOMPARE(!errors.isEmpty(), refused);
  if (refused) QVERIFY(errors.first().contains(QStringLiteral("10バイト")));
  // Posts only if typing put the dataset into edit.
  if (f.Table.State() != TDataSetState::dsBrowse) f.Table.Post();
  const QByteArray stored = f.Table.FieldByName(u"Weather").AsString().toUtf8();
  QCOMPARE(QString::fromUtf8(stored), expected);
  // Whatever was accepted is stored within the 10-byte limit.
  QVERIFY(stored.size() <= 10);
}

void TestDBEdits::MemoBindsBothWays() {
  TDiaryFixture f;
  TDBMemo memo;
  memo.SetDataSource(&f.Source);
  memo.SetDataField("Diary");
  QCOMPARE(memo.toPlainText(), QStringLiteral("一日目"));
  QCOMPARE(f.Table.State(), TDataSetState::dsBrowse);  // showing is no edit
  memo.show();
  memo.setFocus();
  memo.moveCursor(QTextCursor::End);
  TypeText(&memo, QStringLiteral("です"));
  // In the memo, Return inserts a line break instead of moving focus, so the field receives "\n".
  QTest::keyClick(&memo, Qt::Key_Return);
  TypeText(&memo, QStringLiteral("次"));
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  f.Table.Next();  // leaving the row posts the text
  f.Table.Prior();
  QCOMPARE(f.Table.FieldByName(u"Diary").AsString(), QStringLiteral("一日目です\n次"));
  TypeText(&memo, QStringLiteral("X"));
  // Cancel drops only the unposted X; the text posted by leaving the row stays.
  f.Table.Cancel();
  QCOMPARE(memo.toPlainText(), QStringLiteral("一日目です\n次"));
}

void TestDBEdits::DateEditBindsBothWays() {
  TDiaryFixture f;
  TDBDateEdit edit;
  edit.SetDataSource(&f.Source);
  edit.SetDataField("Date");
  QCOMPARE(edit.Value(), QDate(2026, 3, 1));
  f.Table.Next();
  QCOMPARE(edit.Value(), QDate(2026, 3, 2));
  edit.setDate(QDate(2026, 4, 5));  // as the user picking a date
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  f.Table.Post();
  QCOMPARE(f.Table.FieldByName(u"Date").AsDateTime().date(), QDate(2026, 4, 5));
  f.Table.Edit();
  f.Table.FieldByName(u"Date").Clear();
  // Clearing the field gives an invalid Value and a blank text.
  QVERIFY(!edit.Value().isValid());
  QCOMPARE(edit.text().trimmed(), QString());
  f.Table.Cancel();
  // Cancel brings back the posted date.
  QCOMPARE(edit.Value(), QDate(2026, 4, 5));
}

void TestDBEdits::ImageShowsClearsAndSaves() {
  TDiaryFixture f;
  const QByteArray red = PngBytes(Qt::red);
  f.Table.Edit();
  f.Table.FieldByName(u"Picture").SetAsBytes(red);
  f.Table.Post();
  TDBImage image;
  image.SetDataSource(&f.Source);
  image.SetDataField("Picture");
  // The picture is decoded from the stored PNG bytes.
  QCOMPARE(image.Picture().size(), QSize(8, 6));
  QCOMPARE(image.Picture().pixelColor(0, 0), QColor(Qt::red));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("写真.png"));
  QVERIFY(image.SaveToFile(path));
  QFile saved(path);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), red);  // the stored bytes, unchanged

  // Clearing the picture puts the dataset into edit state and empties the image.
  QVERIFY(image.ClearPicture());
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  QVERIFY(image.Picture().isNull());
  QVERIFY(!image.SaveToFile(path));  // nothing to save
  f.Table.Cancel();                  // the old picture comes back
  QCOMPARE(image.Picture().size(), QSize(8, 6));

  // Loading the saved file writes its bytes back into the field unchanged.
  QVERIFY(image.LoadFromFile(path));
  QCOMPARE(f.Table.FieldByName(u"Picture").AsBytes(), red);
  QVERIFY(!image.LoadFromFile(dir.filePath(QStringLiteral("ない.jpg"))));
  // Only the missing file gave an error in the whole test, so exactly one is recorded.
  QCOMPARE(f.Messages.Errors.size(), 1);
}

// QTEST_MAIN creates the application that the widgets need. The .moc include is required because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestDBEdits)
#include "tst_DBEdits.moc"
