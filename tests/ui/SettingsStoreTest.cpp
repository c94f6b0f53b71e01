// The settings store: file location, case rules, value encodings, defaults
// and colour texts.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>
#include <QTest>

#include "UiTestEnvironment.h"
#include "app/EConvertError.h"
#include "app/TColorText.h"
#include "app/TFontSetting.h"
#include "app/TIniDocument.h"
#include "app/TSettingsStore.h"

// Tests TSettingsStore and its helpers: where the ini file lives, case-insensitive section and key
// names, how bools, integers, times, colours and texts are written as text and read back, and
// which default a missing or unparsable value gives. Most tests run inside a TTestConfigHome, so
// the store reads and writes a fresh temporary file. WriteFile seeds that file before a store is
// built, and ReadFile inspects it after Close. Writes reach the disk only on Close, and Close is
// also where a write failure surfaces as an exception.
class SettingsStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void fileLiesUnderXdgConfigHomeNamedAfterTheProgram() {
    TTestConfigHome home;
    // PathFor nests the file as Marrowby/Torivelle/<name>.ini under XDG_CONFIG_HOME, keeping the
    // name's case.
    QCOMPARE(TSettingsStore::PathFor(QStringLiteral("Torivelle")),
             home.Path() + QStringLiteral("/Marrowby/Torivelle/Torivelle.ini"));
    QVERIFY(TSettingsStore::DefaultPath().endsWith(QStringLiteral("/test_ui_settings.ini")));
  }

  void fallsBackToDotConfigWithoutXdgConfigHome() {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString path = TSettingsStore::PathFor(QStringLiteral("x"));
    // The variable is put back before the check, so a failing QVERIFY cannot leave it unset for
    // later tests.
    qputenv("XDG_CONFIG_HOME", old);
    QVERIFY2(path.endsWith(QStringLiteral("/.config/Marrowby/Torivelle/x.ini")), qPrintable(path));
  }

  void freshUserReadsEveryDefault_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("expected");
    // The row name doubles as the Section/Name key, and the expected value is kept as text and
    // converted with toInt in the test.
    auto row = [](const char* name, TSetting s, const QString& text) {
      QTest::newRow(name) << int(s) << text;
    };
    row("Position/Top", TSetting::PositionTop, "0");
    row("Position/Height", TSetting::PositionHeight, "748");
    row("Position/Width", TSetting::PositionWidth, "1024");
    row("Position/DiaryWidth", TSetting::PositionDiaryWidth, "704");
    row("Position/ToDoHeight", TSetting::PositionToDoHeight, "338");
    row("DateNavigator/RowCount", TSetting::DateNavigatorRowCount, "2");
    row("DateNavigator/ColCount", TSetting::DateNavigatorColCount, "1");
    row("Font/Size", TSetting::FontSize, "11");
    row("ToDoList2/ContentWidth", TSetting::ToDoList2ContentWidth, "352");
    row("GazouSize/destWidth", TSetting::GazouSizeDestWidth, "1024");
  }
  void freshUserReadsEveryDefault() {
    QFETCH(int, setting);
    QFETCH(QString, expected);
    TTestConfigHome home;
    const TSettingsStore store;
    QCOMPARE(store.ReadInteger(TSetting(setting)), expected.toInt());
  }

  void freshUserHasNoWorkDaysWhiteDeadlinesAndDefaultHours() {
    TTestConfigHome home;
    const TSettingsStore store;
    for (TSetting day : {TSetting::WorkDaysSun, TSetting::WorkDaysMon, TSetting::WorkDaysSat})
      QVERIFY(!store.ReadBool(day));
    for (TSetting color : {TSetting::ToDoColor1Week, TSetting::ToDoColor6Month})
      QCOMPARE(store.ReadColor(color), QColor(Qt::white));
    QCOMPARE(store.ReadTime(TSetting::WorkingTimeWorkStart), QTime(8, 0));
    QCOMPARE(store.ReadTime(TSetting::WorkingTimeWorkFinish), QTime(17, 0));
    // Label texts keep a colour and a caption in one comma-separated default, returned as is.
    QCOMPARE(store.ReadText(TSetting::LabelsLabel10), QStringLiteral("$00C4CEA4,記念日"));
    // A setting with no default reads as an empty string.
    QCOMPARE(store.ReadText(TSetting::SchedulerKiViewMethod), QString());
    QVERIFY(store.ReadBool(TSetting::GazouSizeSiteiSize));
  }

  // A typo in a default would silently give 0, black or midnight.
  void everyCatalogueDefaultReadsAsItsKindAndNamesAreUnique() {
    // Names are kept lower-cased, so two entries that differ only in case count as duplicates,
    // matching the case-insensitive lookup tested below.
    QSet<QString> seen;
    for (const TSettingDefinition& def : TSettingsCatalog::All()) {
      const QString where = QString::fromLatin1(def.Section) + QLatin1Char('/') + def.Name;
      QVERIFY2(!seen.contains(where.toLower()), qPrintable(where));
      seen.insert(where.toLower());
      // A null Default means the setting has no default text to check.
      if (def.Default == nullptr) continue;
      const QString text = QString::fromUtf8(def.Default);
      switch (def.Kind) {
        case TSettingKind::Bool:
          QVERIFY2(text == QLatin1String("0") || text == QLatin1String("1"), qPrintable(where));
          break;
        case TSettingKind::Integer:
          QVERIFY2(TColorText::ParseInteger(text).has_value(), qPrintable(where));
          break;
        case TSettingKind::Color:
          TColorText::ToColor(text);  // throws on a bad default
          break;
        case TSettingKind::Time:
          // Times are stored as two-digit hh:mm; for example, 08:00 parses, while 25:99 does not.
          QVERIFY2(QTime::fromString(text, QStringLiteral("hh:mm")).isValid(), qPrintable(where));
          break;
        case TSettingKind::Text:
          break;
      }
    }
    // Pinning the count and the last name makes an added, dropped or reordered Options entry show
    // up here.
    QCOMPARE(TSettingsCatalog::Options().size(), size_t(25));
    QCOMPARE(TSettingsCatalog::Options().back().Name, "Alldayeventsonly1");
  }

  void readingDoesNotCreateTheFile() {
    TTestConfigHome home;
    {
      TSettingsStore store;
      // The store only reads and is destroyed without Close or any write, so no file may appear.
      store.ReadInteger(TSetting::PositionTop);
    }
    QVERIFY(!QFile::exists(home.SettingsFile()));
  }

  void valuesAreWrittenAsTextAndComeBack() {
    TTestConfigHome home;
    {
      TSettingsStore store;
      store.WriteBool(TSetting::OptionsNTimeScale10, true);
      store.WriteInteger(TSetting::PositionLeft, -120);
      store.WriteTime(TSetting::WorkingTimeWorkStart, QTime(9, 5));
      store.WriteColor(TSetting::FontColor, QColor(0x12, 0x34, 0x56));
      // Commas, a blank after a comma, a newline and non-ASCII text must all survive the round
      // trip unchanged.
      store.WriteText(TSetting::LabelsLabel1, QStringLiteral("clRed,会議, 午後\n二行目"));
      store.Close();
    }
    QFile file(home.SettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Bools are written as 1 or 0 under their section header, with plain newline line ends.
    QVERIFY(text.contains(QStringLiteral("[Options]\nNTimeScale10=1\n")));
    QVERIFY(text.contains(QStringLiteral("Left=-120")));
    QVERIFY(text.contains(QStringLiteral("WorkStart=09:05")));
    // Colours are written as $00 followed by blue, green and red hex bytes, so QColor(0x12, 0x34,
    // 0x56) becomes $00563412.
    QVERIFY(text.contains(QStringLiteral("Color=$00563412")));
    const TSettingsStore again;
    QVERIFY(again.ReadBool(TSetting::OptionsNTimeScale10));
    QCOMPARE(again.ReadInteger(TSetting::PositionLeft), -120);
    QCOMPARE(again.ReadTime(TSetting::WorkingTimeWorkStart), QTime(9, 5));
    QCOMPARE(again.ReadColor(TSetting::FontColor), QColor(0x12, 0x34, 0x56));
    QCOMPARE(again.ReadText(TSetting::LabelsLabel1), QStringLiteral("clRed,会議, 午後\n二行目"));
  }

  void namesCompareWithoutRegardToCase() {
    TTestConfigHome home;
    // The file spells its sections and keys in lower and upper case, unlike the catalogue's names.
    WriteFile(home, "[position]\ntop=42\n[OPTIONS]\nntimescale30=0\n");
    TSettingsStore store;
    QCOMPARE(store.ReadInteger(TSetting::PositionTop), 42);
    QVERIFY(!store.ReadBool(TSetting::OptionsNTimeScale30));
    store.WriteInteger(TSetting::PositionTop, 7);  // replaces, keeps the file's spelling
    store.Close();
    const TIniDocument doc = TIniDocument::Parse(ReadFile(home));
    // Looking up upper-cased names still finds the lower-case entry, so TIniDocument lookups
    // ignore case too.
    QCOMPARE(doc.Value(u"POSITION", u"TOP"), std::optional<QString>(QStringLiteral("7")));
    QVERIFY(ReadFile(home).contains("[position]\ntop=7\n"));
  }

  void unparsableNumbersGiveTheDefault_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    // Every row that cannot be read as an integer falls back to the PositionHeight default.
    QTest::newRow("empty") << QByteArray("") << 748;
    QTest::newRow("words") << QByteArray("tall") << 748;
    QTest::newRow("trailing junk") << QByteArray("12px") << 748;
    // A value too large for an int counts as unparsable and gives the default, not a wrapped
    // number.
    QTest::newRow("overflow") << QByteArray("99999999999") << 748;
    // A leading $ marks hex, so $2F reads as 47.
    QTest::newRow("hex") << QByteArray("$2F") << 47;
    QTest::newRow("negative") << QByteArray("-3") << -3;
    // Surrounding blanks are trimmed before parsing, so " 500 " reads as 500.
    QTest::newRow("blanks") << QByteArray(" 500 ") << 500;
  }
  void unparsableNumbersGiveTheDefault() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    TTestConfigHome home;
    WriteFile(home, "[Position]\nHeight=" + stored + "\n");
    QCOMPARE(TSettingsStore().ReadInteger(TSetting::PositionHeight), expected);
  }

  void unparsableBooleanAndTimeGiveTheDefault() {
    TTestConfigHome home;
    WriteFile(home, "[Options]\nShowEvents=yes\nWorktimeonly=2\n[WorkingTime]\nWorkStart=25:99\n");
    const TSettingsStore store;
    QVERIFY(store.ReadBool(TSetting::OptionsShowEvents));    // default true
    QVERIFY(store.ReadBool(TSetting::OptionsWorktimeonly));  // non-zero is true
    // 25:99 is not a valid time, so the WorkStart default of 08:00 is returned.
    QCOMPARE(store.ReadTime(TSetting::WorkingTimeWorkStart), QTime(8, 0));
  }

  void colorTextsConvertBothWays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("clRed") << "clRed" << QColor(255, 0, 0);
    QTest::newRow("clNavy") << "clNavy" << QColor(0, 0, 128);
    QTest::newRow("clSkyBlue") << "clSkyBlue" << QColor(0xA6, 0xCA, 0xF0);
    QTest::newRow("clMedGray") << "clMedGray" << QColor(0xA0, 0xA0, 0xA4);
    // Custom colours reverse the byte order: $008496FC is red FC, green 96, blue 84.
    QTest::newRow("custom") << "$008496FC" << QColor(0xFC, 0x96, 0x84);
    // A colour one step off a named colour is written in hex, not as the nearby name.
    QTest::newRow("near red") << "$000000FE" << QColor(0xFE, 0, 0);
  }
  void colorTextsConvertBothWays() {
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QCOMPARE(TColorText::ToColor(text), color);
    QCOMPARE(TColorText::FromColor(color), text);
  }

  void colorReadingAcceptsOtherForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("lower-case name") << "clred" << QColor(255, 0, 0);
    // A decimal number is read as the same packed value as the hex form, so 255 is pure red.
    QTest::newRow("decimal") << "255" << QColor(255, 0, 0);
    QTest::newRow("lower-case hex") << "$00ff0000" << QColor(0, 0, 255);
    QTest::newRow("0x hex") << "0x00FF00" << QColor(0, 255, 0);
    QTest::newRow("system colour")
        << "clWindow" << QGuiApplication::palette().color(QPalette::Base);
    // A high byte of FF marks a system colour index, resolved through the current palette.
    QTest::newRow("system colour value")
        << "$FF00000F" << QGuiApplication::palette().color(QPalette::Button);
  }
  void colorReadingAcceptsOtherForms() {
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QCOMPARE(TColorText::ToColor(text), color);
  }

  void unconvertibleColorTextRaises_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown name") << "clRedd";
    QTest::newRow("empty") << "";
    QTest::newRow("lone dollar") << "$";
    QTest::newRow("bad hex") << "$00GG0000";
    // Nine hex digits exceed 32 bits and are rejected rather than truncated.
    QTest::newRow("too large") << "$1FFFFFFFF";
  }
  void unconvertibleColorTextRaises() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(EConvertError, TColorText::ToColor(text));
  }

  void storedBadDeadlineColourRaisesButBadFontColourReadsBlack() {
    TTestConfigHome home;
    WriteFile(home, "[ToDoColor]\n1Week=pink\n[Font]\nColor=pink\nSize=14\nStyle=3\n");
    const TSettingsStore store;
    // A plain ReadColor lets EConvertError escape for a bad stored colour.
    QVERIFY_THROWS_EXCEPTION(EConvertError, store.ReadColor(TSetting::ToDoColor1Week));
    // TFontSetting::Read turns the same bad text into black and still reads Size and Style; Style
    // 3 comes back as both bold and italic.
    const TFontSetting font = TFontSetting::Read(store);
    QCOMPARE(font.Color, QColor(Qt::black));
    QCOMPARE(font.Size, 14);
    QVERIFY(font.DisplayFont().bold() && font.DisplayFont().italic());
  }

  void uninstalledFontFallsBackForDisplayButKeepsItsName() {
    const TFontSetting font;  // "Meiryo UI", not installed here
    const QFont shown = font.DisplayFont();
    QVERIFY(QFontDatabase::families().contains(shown.family()));
    // The fallback is an installed family that supports Japanese.
    QVERIFY(QFontDatabase::writingSystems(shown.family()).contains(QFontDatabase::Japanese));
    TFontSetting taken = font;
    // TakeFrom copies from the fallback font, yet the stored name stays as it was.
    taken.TakeFrom(shown, Qt::black);
    QCOMPARE(taken.Name, QStringLiteral("Meiryo UI"));
  }

  void closeReportsAFileThatCannotBeWritten() {
    TTestConfigHome home;
    QFile blocker(home.Path() + QStringLiteral("/Marrowby"));
    // A file named Marrowby stands where the store needs a folder, so the settings folder cannot
    // be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    TSettingsStore store;
    // The write itself does not throw; the failure is only reported when Close writes the file.
    store.WriteInteger(TSetting::PositionTop, 1);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.Close());
  }

 private:
  static void WriteFile(const TTestConfigHome& home, const QByteArray& text) {
    // The settings folder does not yet exist in a fresh temporary home, so it is made first.
    QDir().mkpath(QFileInfo(home.SettingsFile()).absolutePath());
    QFile file(home.SettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  static QByteArray ReadFile(const TTestConfigHome& home) {
    QFile file(home.SettingsFile());
    // Returns an empty array when the file is missing or cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

QTEST_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
