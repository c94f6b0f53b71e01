/*
 * Converts between a font as the settings keep it and the QFont the controls use. Read and Write
 * move the four values through the settings store. DisplayFont builds a QFont through
 * DisplayFamily. TakeFrom folds a chosen QFont back in without overwriting a stored family that is
 * merely not installed.
 */
#include "app/TFontSetting.h"

#include <QFontDatabase>

#include "app/EConvertError.h"
#include "app/TSettingsStore.h"

namespace {

// Tried in order when the stored family is not installed.
constexpr const char* KJapaneseFamilies[] = {"Noto Sans CJK JP", "Noto Sans JP", "IPAexGothic",
                                             "IPAGothic", "TakaoPGothic"};

}  // namespace

// Lookup order: the stored name if installed, then the first installed entry of KJapaneseFamilies,
// then the first family the font database lists for Japanese; with none of these, the name comes
// back unchanged.
QString TFontSetting::DisplayFamily(const QString& name) {
  const QStringList installed = QFontDatabase::families();
  if (installed.contains(name, Qt::CaseInsensitive)) return name;
  for (const char* family : KJapaneseFamilies)
    if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
      return QString::fromLatin1(family);
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  return japanese.isEmpty() ? name : japanese.first();
}

QFont TFontSetting::DisplayFont() const {
  QFont font(DisplayFamily(Name));
  // A stored size of zero or less falls back to 11 points.
  font.setPointSize(Size > 0 ? Size : 11);
  font.setBold(Style & Bold);
  font.setItalic(Style & Italic);
  font.setUnderline(Style & Underline);
  font.setStrikeOut(Style & StrikeOut);
  return font;
}

void TFontSetting::TakeFrom(const QFont& font, const QColor& color) {
  // If Meiryo UI is absent and Noto Sans CJK JP is installed, a font of Noto Sans CJK JP equals
  // what is displayed for Name, so Name stays Meiryo UI; any other family replaces it.
  if (font.family().compare(DisplayFamily(Name), Qt::CaseInsensitive) != 0) Name = font.family();
  Size = font.pointSize() > 0 ? font.pointSize() : Size;
  Color = color;
  Style = (font.bold() ? Bold : 0) | (font.italic() ? Italic : 0) |
          (font.underline() ? Underline : 0) | (font.strikeOut() ? StrikeOut : 0);
}

TFontSetting TFontSetting::Read(const TSettingsStore& store) {
  TFontSetting setting;
  setting.Name = store.ReadText(TSetting::FontName);
  setting.Size = store.ReadInteger(TSetting::FontSize);
  setting.Style = store.ReadInteger(TSetting::FontStyle);
  try {
    setting.Color = store.ReadColor(TSetting::FontColor);
  } catch (const EConvertError&) {
    setting.Color = Qt::black;
  }
  return setting;
}

void TFontSetting::Write(TSettingsStore& store) const {
  store.WriteText(TSetting::FontName, Name);
  store.WriteInteger(TSetting::FontSize, Size);
  store.WriteColor(TSetting::FontColor, Color);
  store.WriteInteger(TSetting::FontStyle, Style);
}
