/*
 * Keeps the whole settings file as a parsed TIniDocument in memory. Construction loads it. Typed
 * reads look a value up by its catalog section and name and fall back to the catalog default.
 * Typed writes turn values into text and mark the store dirty. Close serializes the document back
 * to disk only when something was written.
 */
#include "app/TSettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>
#include <stdexcept>

#include "app/TColorText.h"

QString TSettingsStore::PathFor(const QString& exeName) {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Marrowby/Torivelle/") + exeName + QStringLiteral(".ini");
}

QString TSettingsStore::DefaultPath() {
  return PathFor(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

// A missing or unreadable file leaves FDocument empty, so every read yields its default until a
// value is written.
TSettingsStore::TSettingsStore(QString path) : FPath(std::move(path)) {
  QFile file(FPath);
  if (file.open(QIODevice::ReadOnly)) FDocument = TIniDocument::Parse(file.readAll());
}

// A destructor must not let the exception from Close escape, so it is caught and only logged here;
// call Close directly to learn about a failed write.
TSettingsStore::~TSettingsStore() {
  try {
    Close();
  } catch (const std::exception& e) {
    qWarning() << e.what();
  }
}

std::optional<QString> TSettingsStore::Value(QStringView section, QStringView name) const {
  return FDocument.Value(section, name);
}

void TSettingsStore::SetValue(QStringView section, QStringView name, const QString& text) {
  FDocument.SetValue(section, name, text);
  FDirty = true;
}

QString TSettingsStore::ReadText(TSetting id) const {
  return Stored(id).value_or(DefaultText(id));
}

bool TSettingsStore::ReadBool(TSetting id) const {
  return ReadInteger(id) != 0;
}

// Stored text that ParseInt rejects falls through to the default just like missing text does. When
// the default fails to parse as well, the result is 0.
int TSettingsStore::ReadInteger(TSetting id) const {
  if (auto stored = Stored(id))
    if (auto value = ParseInt(*stored)) return *value;
  return ParseInt(DefaultText(id)).value_or(0);
}

QColor TSettingsStore::ReadColor(TSetting id) const {
  return TColorText::ToColor(ReadText(id));
}

QTime TSettingsStore::ReadTime(TSetting id) const {
  if (auto stored = Stored(id))
    if (auto value = ParseTime(*stored)) return *value;
  // Uses the same fallback chain as ReadInteger, ending at 00:00 when neither the stored text nor
  // the default text gives a valid time.
  return ParseTime(DefaultText(id)).value_or(QTime(0, 0));
}

void TSettingsStore::WriteText(TSetting id, const QString& value) {
  const TSettingDefinition& def = TSettingsCatalog::Definition(id);
  SetValue(QString::fromLatin1(def.Section), QString::fromLatin1(def.Name), value);
}

void TSettingsStore::WriteBool(TSetting id, bool value) {
  WriteText(id, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsStore::WriteInteger(TSetting id, int value) {
  WriteText(id, QString::number(value));
}

void TSettingsStore::WriteColor(TSetting id, const QColor& value) {
  WriteText(id, TColorText::FromColor(value));
}

void TSettingsStore::WriteTime(TSetting id, QTime value) {
  WriteText(id, value.toString(QStringLiteral("hh:mm")));
}

void TSettingsStore::Close() {
  if (!FDirty) return;
  FDirty = false;  // one attempt: a failure is reported once, not again on destruction
  // Creates the directories above the file on the first save; a directory that cannot be made
  // surfaces as the open below failing.
  QDir().mkpath(QFileInfo(FPath).absolutePath());
  QSaveFile file(FPath);
  const QByteArray text = FDocument.Serialize();
  // QSaveFile writes to a temporary file and commit() moves it over FPath, so a failed open, a
  // short write or a failed commit leaves the previous file untouched. Any of the three raises.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw std::runtime_error(
        QStringLiteral("設定ファイル %1 に書き込めませんでした。").arg(FPath).toStdString());
}

std::optional<QString> TSettingsStore::Stored(TSetting id) const {
  const TSettingDefinition& def = TSettingsCatalog::Definition(id);
  return FDocument.Value(QString::fromLatin1(def.Section), QString::fromLatin1(def.Name));
}

QString TSettingsStore::DefaultText(TSetting id) {
  const char* text = TSettingsCatalog::Definition(id).Default;
  // Defaults are decoded as UTF-8 so that non-ASCII defaults keep their characters; a nullptr
  // default becomes an empty string.
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

std::optional<int> TSettingsStore::ParseInt(const QString& text) {
  const auto value = TColorText::ParseInteger(text);
  // The parsed value is range-checked before the narrowing cast, so a number outside 32 bits
  // counts as unparsable and the caller gets the default rather than a wrapped value.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return int(*value);
}

std::optional<QTime> TSettingsStore::ParseTime(const QString& text) {
  // Tries h:mm first and then h:mm:ss on the trimmed text, and returns the first valid time.
  for (const char* format : {"h:mm", "h:mm:ss"}) {
    const QTime time = QTime::fromString(text.trimmed(), QLatin1String(format));
    if (time.isValid()) return time;
  }
  return std::nullopt;
}
