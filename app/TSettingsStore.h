// TSettingsStore: the per-user settings key, kept as an INI file
//
//   $XDG_CONFIG_HOME/Marrowby/Torivelle/<exe>.ini   (~/.config when unset)
//
// where <exe> is the running program's file name without extension. Each
// section of the file is a section of the key (see TSettingsCatalog for
// every value, its kind and default); names compare without regard to case.
//
// Use: a handler opens the store (construction reads the file), reads or
// writes the values it owns and closes it again. Reading never creates the
// file; Close() writes it, atomically through a temporary file, only when a
// value was written. Every value is written as text:
//   bool "1"/"0", integer decimal, colour TColorText, time "hh:mm".
// Read rules: a missing or unparsable bool, integer or time gives the
// default; a colour text that does not convert raises EConvertError.
//
// Not thread-safe; the windows use it on the user-interface thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QTime>

#include "app/TIniDocument.h"
#include "app/TSettingsCatalog.h"

class TSettingsStore {
 public:
  // The settings file of the program named `exeName` (default: this one).
  static QString PathFor(const QString& exeName);
  static QString DefaultPath();

  explicit TSettingsStore(QString path = DefaultPath());
  ~TSettingsStore();  // closes; a write failure here is only logged
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  const QString& Path() const { return FPath; }

  // Raw stored text, or nothing when section or value is missing.
  std::optional<QString> Value(QStringView section, QStringView name) const;
  void SetValue(QStringView section, QStringView name, const QString& text);

  QString ReadText(TSetting id) const;
  bool ReadBool(TSetting id) const;
  int ReadInteger(TSetting id) const;
  QColor ReadColor(TSetting id) const;  // throws EConvertError
  QTime ReadTime(TSetting id) const;

  void WriteText(TSetting id, const QString& value);
  void WriteBool(TSetting id, bool value);
  void WriteInteger(TSetting id, int value);
  void WriteColor(TSetting id, const QColor& value);
  void WriteTime(TSetting id, QTime value);

  // Writes pending changes; throws std::runtime_error when the file cannot
  // be written. Harmless to call twice.
  void Close();

 private:
  std::optional<QString> Stored(TSetting id) const;
  static QString DefaultText(TSetting id);
  static std::optional<int> ParseInt(const QString& text);
  static std::optional<QTime> ParseTime(const QString& text);

  QString FPath;
  TIniDocument FDocument;
  bool FDirty = false;
};
