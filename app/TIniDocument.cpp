/*
 * Holds the settings text as an ordered list of sections of name and value entries. Parse splits
 * lines and feeds them to SetValue, lookups go through FindSection and SectionFor with
 * case-insensitive names, and Serialize writes every section back with escaped values.
 */
#include "app/TIniDocument.h"

#include <QList>
#include <algorithm>

namespace {

bool SameName(QStringView a, QStringView b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

TIniDocument TIniDocument::Parse(const QByteArray& text) {
  TIniDocument document;
  // Lines before the first header are dropped, since current stays empty until a header is read.
  std::optional<QString> current;  // name of the section being read
  for (const QByteArray& rawLine : text.split('\n')) {
    QString line = QString::fromUtf8(rawLine);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    // A header is any trimmed line in brackets, with its inner text trimmed too, so "[ Font ]"
    // names section Font. An empty section is still created, so it is written out again.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      current = QStringView(trimmed).sliced(1, trimmed.size() - 2).trimmed().toString();
      document.SectionFor(*current);
      continue;
    }
    // A negative index means the line has no '=', and 0 means the line starts with it. For " =x"
    // the '=' is at 1, so the line passes here and is dropped by the empty-name check.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (!current || equals <= 0 || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')))
      continue;
    const QString name = line.left(equals).trimmed();
    if (name.isEmpty()) continue;
    // The value is everything after the first '=', untrimmed, so "Name= a=b" stores " a=b". A
    // repeated name overwrites the earlier value.
    document.SetValue(*current, name, Unescape(QStringView(line).sliced(equals + 1)));
  }
  return document;
}

QByteArray TIniDocument::Serialize() const {
  QString text;
  for (const TSection& section : FSections) {
    // A blank line separates sections, with none before the first.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QLatin1Char('[') + section.Name + QLatin1String("]\n");
    for (const TEntry& entry : section.Entries)
      text += entry.Name + QLatin1Char('=') + Escape(entry.Value) + QLatin1Char('\n');
  }
  return text.toUtf8();
}

std::optional<QString> TIniDocument::Value(QStringView section, QStringView name) const {
  const TSection* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  for (const TEntry& entry : found->Entries)
    if (SameName(entry.Name, name)) return entry.Value;
  return std::nullopt;
}

void TIniDocument::SetValue(QStringView section, QStringView name, const QString& value) {
  TSection& target = SectionFor(section);
  auto it = std::find_if(target.Entries.begin(), target.Entries.end(),
                         [name](const TEntry& entry) { return SameName(entry.Name, name); });
  if (it != target.Entries.end()) {
    it->Value = value;
    return;
  }
  // A new entry keeps the caller's spelling; an existing one keeps its first spelling and takes
  // only the new value.
  target.Entries.push_back({name.toString(), value});
}

bool TIniDocument::HasSection(QStringView section) const {
  return FindSection(section) != nullptr;
}

const TIniDocument::TSection* TIniDocument::FindSection(QStringView name) const {
  for (const TSection& section : FSections)
    if (SameName(section.Name, name)) return &section;
  return nullptr;
}

TIniDocument::TSection& TIniDocument::SectionFor(QStringView name) {
  for (TSection& section : FSections)
    if (SameName(section.Name, name)) return section;
  FSections.push_back({name.toString(), {}});
  return FSections.back();
}

QString TIniDocument::Escape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    if (c == QLatin1Char('\\'))
      out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n'))
      out += QLatin1String("\\n");
    else if (c == QLatin1Char('\r'))
      out += QLatin1String("\\r");
    else
      out += c;
  }
  return out;
}

QString TIniDocument::Unescape(QStringView value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A lone backslash at the very end is copied unchanged.
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value[++i];
    if (next == QLatin1Char('n'))
      out += QLatin1Char('\n');
    else if (next == QLatin1Char('r'))
      out += QLatin1Char('\r');
    else
      out += next;  // "\\" and any unknown escape give the character itself
  }
  return out;
}
