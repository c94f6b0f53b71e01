// The navigators: enabled states following the dataset, clicks with their
// failures, and the caption navigator's captions, glyphs, layout, hover
// colours and border.
#include <QImage>
#include <QMouseEvent>
#include <QtTest>

#include "TMessageRecorder.h"
#include "data/framework/TDataSource.h"
#include "data/framework/TField.h"
#include "data/framework/TMemDataSet.h"
#include "dbcontrols/TCaptionDBNavi.h"
#include "dbcontrols/TDBNavigator.h"

using namespace kura;

namespace {

using B = TNavigateBtn;

// A task table of three rows; content is required.
struct TTaskFixture {
  // Declared first, so the recorder exists before the table and data source and outlives them.
  TMessageRecorder Messages;
  TMemDataSet Table;
  TDataSource Source{&Table};
  explicit TTaskFixture(int rows = 3) {
    Table.FieldDefs().Add("content", TFieldType::ftString, 40, true);
    Table.Open();
    for (int i = 0; i < rows; ++i) Table.AppendRecord({QStringLiteral("task %1").arg(i)});
    Table.First();
  }
};

// The enabled buttons as a string in button order ("first prior ..."),
// so a failing comparison shows the whole row.
QString Enabled(const TDBNavigator& navigator) {
  // The names must follow the button enum in order, one for each of kButtonCount buttons, or the
  // string names the wrong buttons.
  static const char* const names[] = {"first",  "prior", "next", "last",   "insert",
                                      "delete", "edit",  "post", "cancel", "refresh"};
  QStringList on;
  for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
    if (navigator.Button(static_cast<B>(i)).isEnabled()) on << QString::fromLatin1(names[i]);
  return on.join(QLatin1Char(' '));
}

void MoveMouse(QWidget* target, QPoint at) {
  // A plain move with no button pressed and Shift held, sent straight to the widget. The hover
  // test checks that both the position and the modifier reach OnMouseMove.
  QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::ShiftModifier);
  QApplication::sendEvent(target, &move);
}

}  // namespace

class TestDBNavigator : public QObject {
  Q_OBJECT

 private slots:
  void EnabledStatesFollowTheDataSet_data();
  void EnabledStatesFollowTheDataSet();
  void ClicksActOnTheDataSet();
  void DeleteAsksFirst();
  void FailedPostIsShownAndKeepsTheEdit();
  void CaptionsDefaultsAndOverrides();
  void GlyphsBuiltInCustomAndHidden();
  void LayoutAppliesToEveryButton();
  void HoverLightsOneCaption();
  void FrameBorderIsEtched();
};

// Each row names a dataset situation and the buttons expected enabled. On the first row, first and
// prior are off; on the last, next and last are off. While editing or inserting, post and cancel
// are on, and edit and refresh are off. A read-only set keeps only movement and refresh; an empty
// one offers insert, edit and refresh; a closed set or a disabled source enables none.
void TestDBNavigator::EnabledStatesFollowTheDataSet_data() {
  QTest::addColumn<QString>("situation");
  QTest::addColumn<QString>("expected");
  QTest::newRow("first row") << "first"
                             << "next last insert delete edit refresh";
  QTest::newRow("middle row") << "middle"
                              << "first prior next last insert delete edit refresh";
  QTest::newRow("last row") << "last"
                            << "first prior insert delete edit refresh";
  QTest::newRow("editing") << "edit"
                           << "next last insert delete post cancel";
  QTest::newRow("inserting") << "insert"
                             << "first prior next last insert delete post cancel";
  QTest::newRow("read-only") << "readonly"
                             << "next last refresh";
  QTest::newRow("empty") << "empty"
                         << "insert edit refresh";
  QTest::newRow("closed") << "closed"
                          << "";
  QTest::newRow("source disabled") << "disabled"
                                   << "";
}

void TestDBNavigator::EnabledStatesFollowTheDataSet() {
  QFETCH(QString, situation);
  QFETCH(QString, expected);
  TTaskFixture f(situation == "empty" ? 0 : 3);
  TDBNavigator navigator;
  navigator.SetDataSource(&f.Source);
  if (situation == "middle") f.Table.Next();
  if (situation == "last") f.Table.Last();
  if (situation == "edit") f.Table.Edit();
  if (situation == "insert") f.Table.Insert();
  // The read-only set is closed, marked read-only and opened again, so it starts on its first row.
  if (situation == "readonly") {
    f.Table.Close();
    f.Table.SetReadOnly(true);
    f.Table.Open();
  }
  if (situation == "closed") f.Table.Close();
  if (situation == "disabled") f.Source.SetEnabled(false);
  QCOMPARE(Enabled(navigator), expected);
}

void TestDBNavigator::ClicksActOnTheDataSet() {
  TTaskFixture f;
  TDBNavigator navigator;
  navigator.SetDataSource(&f.Source);
  QList<B> clicked;
  // OnClick fires for every button action, whether it comes from a real mouse click or from
  // BtnClick, in the order they happen.
  navigator.OnClick = [&clicked](TDBNavigator&, B button) { clicked << button; };
  QTest::mouseClick(&navigator.Button(B::nbLast), Qt::LeftButton);
  QCOMPARE(f.Table.RecNo(), 3);
  QVERIFY(navigator.BtnClick(B::nbPrior));
  QCOMPARE(f.Table.RecNo(), 2);
  QVERIFY(navigator.BtnClick(B::nbEdit));
  f.Table.FieldByName(u"content").SetAsString(QStringLiteral("changed"));
  // Cancelling the edit throws away the typed text, and record 2 reads "task 1" again.
  QVERIFY(navigator.BtnClick(B::nbCancel));
  QCOMPARE(f.Table.FieldByName(u"content").AsString(), QStringLiteral("task 1"));
  QVERIFY(navigator.BtnClick(B::nbInsert));
  f.Table.FieldByName(u"content").SetAsString(QStringLiteral("new"));
  // Posting the insert adds a fourth record.
  QVERIFY(navigator.BtnClick(B::nbPost));
  QCOMPARE(f.Table.RecordCount(), 4);
  QVERIFY(navigator.BtnClick(B::nbFirst));
  QCOMPARE(f.Table.RecNo(), 1);
  QCOMPARE(clicked, (QList<B>{B::nbLast, B::nbPrior, B::nbEdit, B::nbCancel, B::nbInsert, B::nbPost,
                              B::nbFirst}));
}

void TestDBNavigator::DeleteAsksFirst() {
  TTaskFixture f;
  TDBNavigator navigator;
  navigator.SetDataSource(&f.Source);
  // The confirm handler decides the question: refusing leaves all three records, yet BtnClick
  // still returns true.
  TDBMessagePresenter::SetConfirmHandler([](QWidget*, const QString&) { return false; });
  QVERIFY(navigator.BtnClick(B::nbDelete));
  QCOMPARE(f.Table.RecordCount(), 3);
  TDBMessagePresenter::SetConfirmHandler([](QWidget*, const QString&) { return true; });
  QVERIFY(navigator.BtnClick(B::nbDelete));
  QCOMPARE(f.Table.RecordCount(), 2);
  navigator.SetConfirmDelete(false);
  // With ConfirmDelete off, the handler must never be asked; if it is, qFatal stops the test run.
  TDBMessagePresenter::SetConfirmHandler(
      [](QWidget*, const QString&) -> bool { qFatal("asked although ConfirmDelete is off"); });
  QVERIFY(navigator.BtnClick(B::nbDelete));
  QCOMPARE(f.Table.RecordCount(), 1);
}

void TestDBNavigator::FailedPostIsShownAndKeepsTheEdit() {
  TTaskFixture f;
  TDBNavigator navigator;
  navigator.SetDataSource(&f.Source);
  QVERIFY(navigator.BtnClick(B::nbInsert));
  // The inserted record has no content, which is required, so the post fails and BtnClick returns
  // false.
  QVERIFY(!navigator.BtnClick(B::nbPost));  // content is required
  QCOMPARE(f.Messages.Errors.size(), 1);
  QVERIFY(f.Messages.Errors.first().contains(QStringLiteral("content")));
  QCOMPARE(f.Table.State(), TDataSetState::dsInsert);
  // The dataset stays in insert and post stays enabled, so the user can fill in the value and try
  // again.
  QVERIFY(navigator.Button(B::nbPost).isEnabled());
  f.Table.FieldByName(u"content").SetAsString(QStringLiteral("fixed"));
  QVERIFY(navigator.BtnClick(B::nbPost));
  QCOMPARE(f.Table.RecordCount(), 4);
}

void TestDBNavigator::CaptionsDefaultsAndOverrides() {
  TCaptionDBNavi navigator;
  // The default size and the default captions, each with its mnemonic marker, are part of what the
  // caption navigator must show.
  QCOMPARE(navigator.size(), QSize(451, 40));
  QCOMPARE(navigator.Button(B::nbFirst).text(), QStringLiteral("&First"));
  QCOMPARE(navigator.Button(B::nbRefresh).text(), QStringLiteral("&Refresh"));
  // The diary window's list: the blanks are part of the captions.
  navigator.SetCaptions({QStringLiteral(" 最初"), QString(), QStringLiteral(" 次の日"), "", "", "",
                         "", QStringLiteral(" 登録"), "", "", QStringLiteral("eleventh")});
  QCOMPARE(navigator.Button(B::nbFirst).text(), QStringLiteral(" 最初"));
  QCOMPARE(navigator.Button(B::nbPrior).text(), QStringLiteral("&Prior"));
  QCOMPARE(navigator.Button(B::nbNext).text(), QStringLiteral(" 次の日"));
  QCOMPARE(navigator.Button(B::nbPost).text(), QStringLiteral(" 登録"));
  QCOMPARE(navigator.Button(B::nbRefresh).text(), QStringLiteral("&Refresh"));
  // Hiding captions empties every button's text but keeps the glyphs; showing them again restores
  // the custom captions, not the defaults.
  navigator.SetShowCaption(false);
  for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
    QVERIFY(navigator.Button(static_cast<B>(i)).text().isEmpty());
  QVERIFY(!navigator.Button(B::nbFirst).Glyph().isNull());  // glyphs only
  navigator.SetShowCaption(true);
  QCOMPARE(navigator.Button(B::nbFirst).text(), QStringLiteral(" 最初"));
}

void TestDBNavigator::GlyphsBuiltInCustomAndHidden() {
  TCaptionDBNavi navigator;
  const QImage builtIn = navigator.Button(B::nbPost).Glyph().toImage();
  QVERIFY(!builtIn.isNull());
  // Each button has its own built-in glyph, so post and cancel must differ.
  QVERIFY(builtIn != navigator.Button(B::nbCancel).Glyph().toImage());
  QPixmap custom(12, 12);
  custom.fill(Qt::green);
  navigator.SetCustomGlyph(B::nbPost, custom);
  QCOMPARE(navigator.Button(B::nbPost).Glyph().toImage(), custom.toImage());
  // Hiding glyphs clears them on every button, custom or built-in; showing them again brings back
  // the custom glyph.
  navigator.SetShowGlyph(false);
  QVERIFY(navigator.Button(B::nbPost).Glyph().isNull());
  QVERIFY(navigator.Button(B::nbFirst).Glyph().isNull());
  navigator.SetShowGlyph(true);
  QCOMPARE(navigator.Button(B::nbPost).Glyph().toImage(), custom.toImage());
  // A null pixmap removes the custom glyph, and the built-in one comes back.
  navigator.SetCustomGlyph(B::nbPost, QPixmap());
  QCOMPARE(navigator.Button(B::nbPost).Glyph().toImage(), builtIn);
}

void TestDBNavigator::LayoutAppliesToEveryButton() {
  TCaptionDBNavi navigator;
  // The navigator starts with cbBottom; setting a layout on the navigator sets it on every button.
  QCOMPARE(navigator.CaptionLayout(), TCaptionLayout::cbBottom);
  navigator.SetCaptionLayout(TCaptionLayout::cbLeft);
  for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
    QCOMPARE(navigator.Button(static_cast<B>(i)).Layout(), TCaptionLayout::cbLeft);
  // Glyph beside the caption makes a wider, lower button than glyph above it.
  const QSize beside = navigator.Button(B::nbFirst).sizeHint();
  navigator.SetCaptionLayout(TCaptionLayout::cbTop);
  const QSize above = navigator.Button(B::nbFirst).sizeHint();
  QVERIFY(beside.width() > above.width());
  QVERIFY(beside.height() < above.height());
}

// Only the button under the mouse shows its caption in the move colour; the other captions keep
// the font colour.
void TestDBNavigator::HoverLightsOneCaption() {
  TCaptionDBNavi navigator;
  navigator.SetOnMoveColor(QColor(Qt::blue));
  navigator.show();
  QVERIFY(QTest::qWaitForWindowExposed(&navigator));
  struct TMove {
    TNaviButton* Button;
    QPoint Position;
    Qt::KeyboardModifiers Modifiers;
  };
  QList<TMove> moves;
  navigator.OnMouseMove = [&moves](TCaptionDBNavi&, Qt::KeyboardModifiers modifiers,
                                   const QPoint& position, TNaviButton* button) {
    moves.append({button, position, modifiers});
  };
  const QColor font = navigator.FontColor();
  TNaviButton& first = navigator.Button(B::nbFirst);
  TNaviButton& prior = navigator.Button(B::nbPrior);
  // Buttons are laid out at the navigator's ButtonWidth.
  QCOMPARE(navigator.ButtonWidth(), first.width());
  MoveMouse(&first, QPoint(3, 4));
  QCOMPARE(first.CaptionColor(), QColor(Qt::blue));
  QCOMPARE(prior.CaptionColor(), font);
  MoveMouse(&prior, QPoint(2, 2));
  QCOMPARE(first.CaptionColor(), font);
  QCOMPARE(prior.CaptionColor(), QColor(Qt::blue));
  // One OnMouseMove call per move, giving the button under the mouse, the position in navigator
  // coordinates and the modifiers held.
  QCOMPARE(moves.size(), 2);
  QCOMPARE(moves[1].Button, &prior);
  QCOMPARE(moves[1].Position, prior.mapTo(&navigator, QPoint(2, 2)));  // navigator coordinates
  QCOMPARE(moves[1].Modifiers, Qt::ShiftModifier);
  // Leaving the navigator puts every caption back to the font colour.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&navigator, &leave);
  for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
    QCOMPARE(navigator.Button(static_cast<B>(i)).CaptionColor(), font);
}

void TestDBNavigator::FrameBorderIsEtched() {
  TCaptionDBNavi navigator;
  // The navigator is made 20 by 10 pixels larger than its size hints, so its border and its middle
  // are well apart.
  navigator.resize(navigator.minimumSizeHint().expandedTo(navigator.sizeHint()) + QSize(20, 10));
  const int w = navigator.width(), h = navigator.height();
  // Dark, Light and Window get three distinct colours, so each sampled pixel shows whether it is
  // shadow, light or background.
  QPalette colours = navigator.palette();
  colours.setColor(QPalette::Dark, Qt::darkGray);
  colours.setColor(QPalette::Light, Qt::white);
  colours.setColor(QPalette::Window, Qt::red);
  navigator.setPalette(colours);
  navigator.setAutoFillBackground(true);
  struct TCase {
    TNaviBorders Borders;
    QPoint Shadow, Light, Untouched;
  };
  // For each border style, one pixel is expected in the shadow colour, one in the light colour,
  // and one left as red background. A full frame has shadow at the top-left and light at the
  // bottom-right. Top-and-bottom has shadow one line above the bottom and light one line below the
  // top, and leaves the side edges red. Left-and-right does the same across the sides.
  const TCase cases[] = {{TNaviBorders::nbFrame, {0, 0}, {w - 1, h - 1}, {w / 2, h / 2}},
                         {TNaviBorders::nbTopBottom, {w / 2, h - 2}, {w / 2, 1}, {0, h / 2}},
                         {TNaviBorders::nbLeftRight, {w - 2, h / 2}, {1, h / 2}, {w / 2, 0}}};
  for (const TCase& c : cases) {
    navigator.SetNaviBorders(c.Borders);
    QImage image(navigator.size(), QImage::Format_RGB32);
    // DrawWindowBackground fills the image with the red window colour first, so any pixel the
    // border does not paint stays red.
    navigator.render(&image, {}, {}, QWidget::DrawWindowBackground);
    QCOMPARE(image.pixelColor(c.Shadow), QColor(Qt::darkGray));
    QCOMPARE(image.pixelColor(c.Light), QColor(Qt::white));
    QCOMPARE(image.pixelColor(c.Untouched), QColor(Qt::red));
  }
}

QTEST_MAIN(TestDBNavigator)
#include "tst_DBNavigator.moc"
