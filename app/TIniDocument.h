// TIniDocument: the text of the settings file, sections of name=value lines.
//
//   [Section]
//   Name=Value
//
// Section and value names compare without regard to case; the spelling of
// the first write is kept. Sections and values keep their file order, new
// ones are appended. Values are UTF-8 text taken verbatim after the first
// '='; a backslash escapes itself and the line breaks (\\ \n \r), so any
// text survives a round trip. Lines that are blank, start with ';' or '#',
// or have no '=' are comments: kept in place only as far as the parser
// skips them (they are dropped when the file is written again).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class TIniDocument {
 public:
  static TIniDocument Parse(const QByteArray& text);
  QByteArray Serialize() const;

  std::optional<QString> Value(QStringView section, QStringView name) const;
  void SetValue(QStringView section, QStringView name, const QString& value);
  bool HasSection(QStringView section) const;

 private:
  struct TEntry {
    QString Name;
    QString Value;
  };
  struct TSection {
    QString Name;
    std::vector<TEntry> Entries;
  };

  const TSection* FindSection(QStringView name) const;
  TSection& SectionFor(QStringView name);
  static QString Escape(const QString& value);
  static QString Unescape(QStringView value);

  std::vector<TSection> FSections;
};
