/*
 * Keeps an ordered list of grid columns and reads and writes it as an indented JSON object tagged
 * with a format string and a version. Saving serialises every column through ToJson. Loading
 * checks the tag, the version and the columns array, then parses every entry with FromJson into a
 * temporary vector. FItems is replaced only when all entries parse, so a failed load leaves the
 * list unchanged.
 */
#include "dbcontrols/TDBGridColumns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString kFormat = QStringLiteral("Torivelle grid columns");
constexpr int kVersion = 1;

QJsonObject ToJson(const TDBGridColumn& column) {
  return QJsonObject{{QStringLiteral("field"), column.FieldName},
                     {QStringLiteral("title"), column.Title},
                     {QStringLiteral("width"), column.Width},
                     {QStringLiteral("visible"), column.Visible}};
}

bool FromJson(const QJsonValue& value, TDBGridColumn& column) {
  if (!value.isObject()) return false;
  const QJsonObject object = value.toObject();
  column.FieldName = object.value(QStringLiteral("field")).toString();
  column.Title = object.value(QStringLiteral("title")).toString();
  // A missing width defaults to 100, as in the struct, and a negative width is clamped to 0.
  column.Width = std::max(0, object.value(QStringLiteral("width")).toInt(100));
  column.Visible = object.value(QStringLiteral("visible")).toBool(true);
  // An entry without a field name fails, and that fails the whole load.
  return !column.FieldName.isEmpty();
}

}  // namespace

TDBGridColumn& TDBGridColumns::Add(const QString& fieldName, const QString& title, int width) {
  FItems.push_back({fieldName, title, width, true});
  return FItems.back();
}

int TDBGridColumns::IndexOfField(const QString& fieldName) const {
  // Case-insensitive match; of duplicate names, the first one wins.
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TDBGridColumns::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  // The column is copied before the erase, and to is its final index: Move(0, 2) on A,B,C gives
  // B,C,A.
  TDBGridColumn column = FItems[static_cast<size_t>(from)];
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, column);
}

QByteArray TDBGridColumns::SaveToBytes() const {
  QJsonArray columns;
  for (const TDBGridColumn& column : FItems) columns.append(ToJson(column));
  const QJsonObject root{{QStringLiteral("format"), kFormat},
                         {QStringLiteral("version"), kVersion},
                         {QStringLiteral("columns"), columns}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool TDBGridColumns::LoadFromBytes(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject root = document.object();
  // Any other version, including a missing one (read as 0), is refused.
  if (root.value(QStringLiteral("format")).toString() != kFormat ||
      root.value(QStringLiteral("version")).toInt() != kVersion ||
      !root.value(QStringLiteral("columns")).isArray())
    return false;
  std::vector<TDBGridColumn> items;
  for (const QJsonValue& value : root.value(QStringLiteral("columns")).toArray()) {
    TDBGridColumn column;
    if (!FromJson(value, column)) return false;
    items.push_back(column);
  }
  FItems = std::move(items);
  return true;
}

bool TDBGridColumns::SaveToFile(const QString& path) const {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a short write
  // returns false and leaves any existing file untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = SaveToBytes();
  return file.write(bytes) == bytes.size() && file.commit();
}

bool TDBGridColumns::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return LoadFromBytes(file.readAll());
}
